#!/usr/bin/env bash
# The Windows setup as a user runs it: installs silently (/S) under Wine, the program
# is in Program Files with its Start menu shortcut and its Add/Remove Programs entry,
# starts from there on a screen (Xvfb, Qt's windows platform) and shows its window;
# then the uninstaller removes it and leaves nothing behind in Program Files.
#   install_test.sh SETUP.exe WORK_FOLDER
set -euo pipefail
setup="$(realpath "$1")"
work="$2"
mkdir -p "$work"
bash "$(dirname "$0")/../../scripts/deps.sh" wine64 fonts-wine xvfb x11-utils
. "$(dirname "$0")/../../scripts/wine-machine.sh" "$work" wine-install
fail() { echo "FAILED: $*" >&2; exit 1; }
wine_screen 1280x800x24
wine_machine_start

"$wine" "$setup" /S </dev/null >/dev/null 2>&1 || fail "the setup ended with an error"
# wine may hand back before the setup is done (and the server was started persistent,
# so "wineserver -w" would wait for ever): wait for the uninstaller, written last.
dir="$WINEPREFIX/drive_c/Program Files/Varnook Velquist Client"
for _ in $(seq 600); do [ -f "$dir/Uninstall.exe" ] && break; sleep 0.2; done
sleep 1
[ -f "$dir/varnook-client.exe" ] || fail "varnook-client.exe is not in Program Files"
for f in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
  [ -f "$dir/$f" ] || fail "$f was not installed"
done
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" -name '*.lnk' |
  grep -q "Varnook Velquist Client" || fail "no Start menu shortcut for all users"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnook Velquist Client'
"$wine" reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ *2.1.0" ||
  fail "no Add/Remove Programs entry with the version"

# A client installation's registry values, so the program opens its first window.
"$wine" reg add 'HKLM\SOFTWARE\OpenVPN-GUI' /v inst_dir /t REG_SZ /d 'C:\Program Files\OpenVPN' /f >/dev/null 2>&1
"$wine" reg add 'HKLM\SOFTWARE\OpenVPN-GUI' /v config_dir /t REG_SZ /d 'C:\Program Files\OpenVPN\config' /f >/dev/null 2>&1
mkdir -p "$WINEPREFIX/drive_c/Program Files/OpenVPN/config"
"$wine" "C:\\Program Files\\Varnook Velquist Client\\varnook-client.exe" </dev/null >/dev/null 2>&1 &
seen=""
for _ in $(seq 120); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Varnook Velquist Client"'; then seen=1; break; fi
  sleep 0.5
done
[ -n "$seen" ] || fail "the installed program showed no window"
if [ -n "${VVC_SHOTS_DIR:-}" ]; then
  sleep 2
  mkdir -p "$VVC_SHOTS_DIR"
  import -window root "$VVC_SHOTS_DIR/installed_program.png" 2>/dev/null || true
fi
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true

"$wine" "C:\\Program Files\\Varnook Velquist Client\\Uninstall.exe" /S </dev/null >/dev/null 2>&1 ||
  fail "the uninstaller ended with an error"
# The uninstaller runs on from a copy of itself in the temporary folder: wait for its work.
for _ in $(seq 600); do [ -e "$dir" ] || break; sleep 0.2; done
[ ! -e "$dir" ] || { find "$dir" >&2; fail "the uninstaller left files in Program Files"; }
"$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the Add/Remove Programs entry is still there"
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" -name '*.lnk' |
  grep -q "Varnook Velquist Client" && fail "the Start menu shortcut is still there"
echo "install test: 1 passed, 0 failed"
