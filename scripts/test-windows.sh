#!/usr/bin/env bash
# Builds the Windows programs and their tests with mingw-w64 (scripts/windows-build.sh)
# and runs the tests under Wine (a throwaway Wine prefix, no display). Build folder:
# build-windows/ (or $VVC_WIN_BUILD_DIR). VVC_SKIP_WINDOWS=1 skips it all.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${VVC_SKIP_WINDOWS:-}" = 1 ]; then
  echo "Windows tests skipped (VVC_SKIP_WINDOWS=1)."
  exit 0
fi
# Wine, the font the offscreen windows draw with, and the archive readers the tests
# check our archives with.
bash scripts/deps.sh wine64 fonts-dejavu-core unzip p7zip-full
build="${VVC_WIN_BUILD_DIR:-build-windows}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
VVC_WIN_BUILD_DIR="$build" bash scripts/windows-build.sh

# A fresh Wine machine with no display, removed afterwards.
. scripts/wine-machine.sh "$build" wine
wine_machine_start
# The Wine prefix is thrown away afterwards: tests that must change the machine's
# registry (varnook's) may run in it.
export VVC_SCRATCH_MACHINE=1
rc=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || rc=1
wine_machine_end
trap - EXIT

# The program on a desktop (Xvfb, Qt's windows platform); the packages as an
# administrator uses them (setup, upgrade, MSI, a running program) and signed.
VVC_WIN_BUILD_DIR="$build" bash scripts/desktop-check.sh || rc=1
VVC_WIN_BUILD_DIR="$build" bash scripts/package-windows.sh >/dev/null || rc=1
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
setup="dist/VarnookVelquistClient-$version-setup.exe"
bash tests/packaging/install_test.sh "$setup" "$build/package-stage" "$build" || rc=1
bash tests/packaging/signing_test.sh "$build/package-stage" "$version" "$build" "$setup" || rc=1
exit "$rc"
