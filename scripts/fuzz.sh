#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined behaviour
# sanitizers; the Qt-free core only) into build-fuzz/ and runs each one, starting
# from its corpus in fuzz/corpus/<target>/.
#   bash scripts/fuzz.sh            # FUZZ_SECONDS (default 300) per target
#   bash scripts/fuzz.sh --short    # FUZZ_SHORT_SECONDS (default 5) per target: the test command's run
# New inputs go to a scratch folder; a crash is kept as build-fuzz/crashes/<target>-crash-*
# (add it to the corpus once fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang libclang-rt-14-dev cmake pkg-config libzip-dev libssl-dev nlohmann-json3-dev
seconds="${FUZZ_SECONDS:-300}"
[ "${1:-}" = "--short" ] && seconds="${FUZZ_SHORT_SECONDS:-5}"
dir="${VVC_FUZZ_DIR:-build-fuzz}"
cmake -S fuzz -B "$dir" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" -j"$(nproc)" >/dev/null
# New inputs and the targets' own scratch folders (TMPDIR) go here, in memory when
# there is some, and are removed at the end.
if [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/crashes"
failed=0
for corpus in fuzz/corpus/*/; do
  t=$(basename "$corpus")
  mkdir -p "$work/$t"
  if TMPDIR="$work" "$dir/fuzz_$t" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$dir/crashes/$t-" "$work/$t" "$corpus" >"$work/$t.log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/{print $2}' "$work/$t.log")
    echo "fuzz_$t: ${runs:-?} inputs in ${seconds} s, no failure"
  else
    echo "fuzz_$t: FAILED"
    tail -n 60 "$work/$t.log"
    failed=1
  fi
done
exit $failed
