#!/usr/bin/env bash
# The Windows program on a desktop: the window tests that take pictures run under Wine
# on a private Xvfb screen with Qt's windows platform (native windows and style, not
# offscreen): a whole session (first start, layout, an SSL/TLS and an IPsec tunnel,
# export, import) against the installation laid into the Wine machine, and the
# pictures of every window. The pictures go to build-windows/shots/ (or
# $VVC_SHOTS_DIR), outside the sources. Needs the Windows build (scripts/windows-build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh wine64 fonts-wine xvfb x11-utils imagemagick fonts-dejavu-core fonts-liberation
build="${VVC_WIN_BUILD_DIR:-build-windows}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
shots="${VVC_SHOTS_DIR:-$build/shots}"
mkdir -p "$shots"
shots="$(realpath "$shots")"
. scripts/wine-machine.sh "$build" wine-desktop
wine_screen 1280x900x24
wine_machine_start
# A fresh Wine machine has none of Windows' own faces: Qt would fall back to a serif
# face. Wine draws Arial with Liberation Sans (the same widths, so labels are cut
# where they would be on Windows); the dialog faces get a sans-serif face too.
for face in "Segoe UI" "MS Shell Dlg" "MS Shell Dlg 2" "MS Sans Serif"; do
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v "$face" /t REG_SZ /d "DejaVu Sans" /f </dev/null >/dev/null 2>&1
done
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d "Liberation Sans" /f \
  </dev/null >/dev/null 2>&1

# Windows sees the Linux folder through drive Z:.
winshots="Z:$(printf '%s' "$shots" | tr '/' '\\')"
# The Wine machine is thrown away afterwards: the tests may lay the installation into it.
export QT_QPA_PLATFORM=windows VVC_DESKTOP_SHOTS="$winshots" VVC_SHOTS_DIR="$winshots" VVC_SCRATCH_MACHINE=1
failed=0
# A program that ends without a line of output never reached its main (Wine, its
# messages off, did not start it: seen once beside the previous program's exit); it is
# started once more, saying so. One that ran and failed prints, and fails the check.
run() {
  echo "== $*"
  local out rc=0
  out="$(sh cmake/wine-run.sh "$wine" "$@" 2>&1)" || rc=$?
  if [ "$rc" -ne 0 ] && [ -z "$out" ]; then
    echo "(exit code $rc before any output: started once more)"
    rc=0
    out="$(sh cmake/wine-run.sh "$wine" "$@" 2>&1)" || rc=$?
  fi
  [ -z "$out" ] || printf '%s\n' "$out"
  [ "$rc" -eq 0 ] || failed=1
}
run "$build/bin/flows_desktop.exe"
run "$build/bin/flows_screenshots.exe"
run "$build/bin/ssltls_editor_flow.exe" --gtest_filter='*Screenshots*'
run "$build/bin/archive_windows_test.exe" --gtest_filter='ArchiveShots.*'
ls "$shots"
exit "$failed"
