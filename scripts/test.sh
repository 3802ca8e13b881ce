#!/usr/bin/env bash
# Builds everything and runs all tests. Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
# Independent archive readers the tests check our archives with, and Wine, whose
# reg and regedit read and write what the registry tool does.
bash scripts/deps.sh zip unzip p7zip-full wine64
bash scripts/build.sh
build="${VVC_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
# Short runs of every fuzz target (seconds each; scripts/fuzz.sh runs them longer).
# The fault injection and kill tests are among the tests CTest runs (tests/faults).
fuzz=0
bash scripts/fuzz.sh --short || fuzz=$?
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
bash scripts/test-windows.sh
exit "$fuzz"
