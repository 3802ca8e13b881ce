#!/usr/bin/env bash
# Builds the program and the benchmarks and runs them: one table, each figure
# against a peer measured in the same run on the same data (see README, Performance).
set -euo pipefail
cd "$(dirname "$0")/.."
# The peers of export and import.
bash scripts/deps.sh zip unzip
bash scripts/build.sh --target varnook-client varnook >&2
build="${VVC_BUILD_DIR:-build}"
bench="${VVC_BENCH_DIR:-build-bench}"
cmake -S bench -B "$bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$bench" -j"$(nproc)" --target vvc_bench empty_window >/dev/null
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs || true)
echo "$(date +%Y-%m-%d), ${cpu:-unknown processor}, $(nproc) cores, $(free -g | awk '/^Mem:/{print $2}') GiB, work folder on $(df -T "${TMPDIR:-/tmp}" | awk 'NR==2{print $2}')"
"$bench/vvc_bench" --client "$build/src/app/varnook-client" --varnook "$build/tools/varnook" --empty "$bench/empty_window" "$@"
