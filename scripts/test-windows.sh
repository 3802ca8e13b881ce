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

# A fresh Wine machine, removed afterwards: no display, no Mono or Gecko installers,
# the Western code page. It lives in the build folder rather than /tmp because Wine
# keeps file attributes (hidden, system) in extended attributes, which a tmpfs may lack.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
WINEPREFIX="$(mktemp -d "$build/wine-XXXXXX")"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# One wineserver for the whole run, and the prefix made before the first test: a
# Wine process started by CTest would otherwise pay for both, and the server it
# leaves behind would hold CTest's output pipes. Their output goes nowhere, so
# nothing that stays running holds ours either.
"$wineserver" -p </dev/null >/dev/null 2>&1
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
# The Wine prefix is thrown away afterwards: tests that must change the machine's
# registry (varnook's) may run in it.
export VVC_SCRATCH_MACHINE=1
rc=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || rc=1
cleanup
trap - EXIT

# The program on a desktop (Xvfb, Qt's windows platform), and the installer as a
# user runs it: installed silently, started, uninstalled.
VVC_WIN_BUILD_DIR="$build" bash scripts/desktop-check.sh || rc=1
VVC_WIN_BUILD_DIR="$build" bash scripts/package-windows.sh >/dev/null || rc=1
bash tests/packaging/install_test.sh dist/VarnookVelquistClient-*-setup.exe "$build" || rc=1
exit "$rc"
