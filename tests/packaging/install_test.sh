#!/usr/bin/env bash
# The Windows packages as an administrator uses them, under Wine (a throwaway machine,
# a private screen):
# - the setup installs silently (/S): the staged files in Program Files, the Start menu
#   shortcut, one Add/Remove Programs entry; the installed program starts and shows
#   its window; while it runs, the setup and the uninstaller stop with exit code 3 and
#   change nothing, and the setup's dialogs ask to close it (Cancel ends the setup,
#   Retry goes on once it is closed); the uninstaller then leaves nothing behind;
# - an upgrade: a setup of a raised version installed over an older one (which had a
#   file the new one lacks and another with other bytes) leaves one entry, the new
#   files and no stale one; the same with the MSIs;
# - the MSI installs with msiexec /i /qn, the installed program starts, msiexec /x /qn
#   leaves nothing.
#   install_test.sh SETUP STAGE WORK_FOLDER
# STAGE is the staged installation the setup and the MSI beside it were made from.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
setup="$(realpath "$1")"
stage="$(realpath "$2")"
work="$3"
mkdir -p "$work"
work="$(realpath "$work")"
bash "$here/../../scripts/deps.sh" wine64 fonts-wine xvfb x11-utils xdotool nsis wixl msitools zip
version="$(basename "$setup" | sed 's/^VarnookVelquistClient-\(.*\)-setup\.exe$/\1/')"
msi="$(dirname "$setup")/VarnookVelquistClient-$version-x64.msi"
[ -f "$msi" ] || { echo "FAILED: no MSI beside $setup" >&2; exit 1; }
. "$here/../../scripts/wine-machine.sh" "$work" wine-install
fail() { echo "FAILED: $*" >&2; exit 1; }
wine_screen 1280x800x24
wine_machine_start

product="Varnook Velquist Client"
dir="$WINEPREFIX/drive_c/Program Files/$product"
programs="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
windir='C:\Program Files\Varnook Velquist Client'

# The Add/Remove Programs entries of the product, one "version" line each.
entries() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk -v p="$product" 'function done() { if (name == p) print version; name = ""; version = "" }
      /^HKEY/ { done() }
      $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
      $1 == "DisplayVersion" { version = $3 }
      END { done() }'
}
shortcut() { find "$programs" -name '*.lnk' | grep -F "$product" || true; }
# Wine's msiexec puts an MSI's ProgramMenuFolder shortcuts into the user's Start menu
# even for a per-machine package (ALLUSERS=1, which Windows honours): looked for there too.
user_programs="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
msi_shortcut() { find "$programs" "$user_programs" -name '*.lnk' 2>/dev/null | grep -F "$product" || true; }
# What an installation is: its files with their bytes, its entries, its shortcut.
state() { (cd "$dir" 2>/dev/null && find . -type f -exec md5sum {} + | sort); entries; shortcut; }
# The installed files are the staged ones (besides the uninstaller).
same_as() {
  diff -r -x Uninstall.exe "$1" "$dir" >/dev/null || { diff -rq -x Uninstall.exe "$1" "$dir" >&2 || true; return 1; }
}
nothing_left() {
  [ ! -e "$dir" ] || { find "$dir" >&2; fail "$1: files left in Program Files"; }
  [ -z "$(entries)" ] || fail "$1: an Add/Remove Programs entry is left"
  [ -z "$(msi_shortcut)" ] || fail "$1: the Start menu shortcut is left"
  ! "$wine" reg query 'HKLM\Software\Varnook' >/dev/null 2>&1 || fail "$1: HKLM\\Software\\Varnook is left"
}
# The uninstaller, waited for: run in place ("_?="), as the setup runs an older one; it
# cannot remove itself then, which is done after it. Its exit code in $rc.
uninstall() {
  printf '@"%s\\Uninstall.exe" /S _?=%s\r\n@exit /b %%errorlevel%%\r\n' "$windir" "$windir" \
    >"$WINEPREFIX/drive_c/uninstall-test.cmd"
  rc=0
  "$wine" cmd /c 'C:\uninstall-test.cmd' </dev/null >/dev/null 2>&1 || rc=$?
  if [ "$rc" = 0 ]; then rm -f "$dir/Uninstall.exe"; rmdir "$dir" 2>/dev/null || true; fi
}
install_setup() { rc=0; "$wine" "$1" /S </dev/null >/dev/null 2>&1 || rc=$?; }
msiexec() { rc=0; "$wine" msiexec "$@" /qn </dev/null >/dev/null 2>&1 || rc=$?; }
# Starts the installed program and waits for its window.
start_program() {
  "$wine" "$windir\\varnook-client.exe" </dev/null >/dev/null 2>&1 &
  program_pid=$!
  disown "$program_pid"  # ended by the test itself: no job report
  for _ in $(seq 120); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"$product\"" && return 0
    sleep 0.5
  done
  fail "$1: the installed program showed no window"
}
# Ends the running program (the wine process started for it) but not the setup.
stop_program() {
  kill "$program_pid" 2>/dev/null || true
  for _ in $(seq 60); do
    xwininfo -root -tree 2>/dev/null | grep -q "\"$product\":" || return 0
    sleep 0.5
  done
  fail "the program did not end"
}
stop_programs() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  wine_machine_start
}

# A client installation's registry values, so the program opens its first window.
"$wine" reg add 'HKLM\SOFTWARE\OpenVPN-GUI' /v inst_dir /t REG_SZ /d 'C:\Program Files\OpenVPN' /f >/dev/null 2>&1
"$wine" reg add 'HKLM\SOFTWARE\OpenVPN-GUI' /v config_dir /t REG_SZ /d 'C:\Program Files\OpenVPN\config' /f >/dev/null 2>&1
mkdir -p "$WINEPREFIX/drive_c/Program Files/OpenVPN/config"
passed=0

# ---- the setup
install_setup "$setup"
[ "$rc" = 0 ] || fail "the setup ended with exit code $rc"
same_as "$stage" || fail "the setup did not install the staged files"
[ -f "$dir/Uninstall.exe" ] || fail "no uninstaller"
[ -n "$(shortcut)" ] || fail "no Start menu shortcut for all users"
[ "$(entries)" = "$version" ] || fail "not one Add/Remove Programs entry with the version: $(entries)"
start_program "setup"
if [ -n "${VVC_SHOTS_DIR:-}" ]; then
  sleep 2
  mkdir -p "$VVC_SHOTS_DIR"
  import -window root "$VVC_SHOTS_DIR/installed_program.png" 2>/dev/null || true
fi
passed=$((passed + 1))

# ---- a running program: setup and uninstaller stop and change nothing
before="$(state)"
install_setup "$setup"
[ "$rc" = 3 ] || fail "the setup beside the running program ended with $rc, not 3"
[ "$(state)" = "$before" ] || fail "the setup beside the running program changed the installation"
uninstall
[ "$rc" = 3 ] || fail "the uninstaller beside the running program ended with $rc, not 3"
[ "$(state)" = "$before" ] || fail "the uninstaller beside the running program changed the installation"
# In the dialogs the setup asks to close the program: Cancel ends it (exit code 1),
# changing nothing; Retry once the program is closed goes on to the setup's pages.
setup_window() { # the width of the setup's window, "" while there is none
  xwininfo -root -tree 2>/dev/null | sed -n "s/.*\"$product Setup\": ([^)]*)  *\([0-9]*\)x.*/\1/p" | head -1
}
wait_setup_window() {
  for _ in $(seq 60); do [ -n "$(setup_window)" ] && return 0; sleep 0.5; done
  fail "$1"
}
press() { xdotool search --name "^$product Setup\$" key --window %1 "$1" 2>/dev/null; }
"$wine" "$setup" </dev/null >/dev/null 2>&1 &
setup_pid=$!
wait_setup_window "the setup beside the running program showed no question"
sleep 1
press Escape
rc=0
wait "$setup_pid" || rc=$?
[ "$rc" = 1 ] || fail "the setup's question answered Cancel ended with $rc, not 1"
[ "$(state)" = "$before" ] || fail "the setup's question answered Cancel changed the installation"
"$wine" "$setup" </dev/null >/dev/null 2>&1 &
setup_pid=$!
wait_setup_window "the setup beside the running program showed no question"
question_width="$(setup_window)"
stop_program
sleep 1
press Return
for _ in $(seq 60); do
  width="$(setup_window)"
  [ -n "$width" ] && [ "$width" != "$question_width" ] && break
  sleep 0.5
done
[ -n "$width" ] && [ "$width" != "$question_width" ] || fail "Retry after the program was closed did not go on to the setup's pages"
stop_programs
passed=$((passed + 1))

uninstall
[ "$rc" = 0 ] || fail "the uninstaller ended with exit code $rc"
nothing_left "uninstall"
# The uninstaller as Add/Remove Programs starts it: it runs on from a copy of itself.
install_setup "$setup"
"$wine" "$windir\\Uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller ended with an error"
for _ in $(seq 600); do [ -e "$dir" ] || break; sleep 0.2; done
nothing_left "uninstall from Add/Remove Programs"
passed=$((passed + 1))

# ---- upgrades: an older version with a file the new one lacks and one with other bytes
old_stage="$work/stage-old"
rm -rf "$old_stage" "$work/packages"
cp -a "$stage" "$old_stage"
echo "a DLL the new version no longer ships" >"$old_stage/stale-old.dll"
mkdir -p "$old_stage/plugins-old" && echo "old plugin" >"$old_stage/plugins-old/gone.dll"
printf 'older bytes\r\n' >>"$old_stage/licenses/THIRD-PARTY.txt"
IFS=. read -r major minor patch <<<"$version"
raised="$major.$minor.$((patch + 1))"
bash "$here/../../packaging/windows/make-packages.sh" "$old_stage" "$version" "$work/packages" "setup msi"
bash "$here/../../packaging/windows/make-packages.sh" "$stage" "$raised" "$work/packages" "setup msi"

install_setup "$work/packages/VarnookVelquistClient-$version-setup.exe"
[ "$rc" = 0 ] && same_as "$old_stage" || fail "the older setup did not install"
install_setup "$work/packages/VarnookVelquistClient-$raised-setup.exe"
[ "$rc" = 0 ] || fail "the newer setup over the older one ended with exit code $rc"
same_as "$stage" || fail "after the upgrade the installed files are not the new version's"
[ "$(entries)" = "$raised" ] || fail "after the upgrade not one Add/Remove Programs entry of $raised: $(entries)"
[ "$(shortcut | wc -l)" = 1 ] || fail "after the upgrade not one shortcut"
uninstall
[ "$rc" = 0 ] || fail "the upgraded installation's uninstaller ended with $rc"
nothing_left "uninstall after the upgrade"
passed=$((passed + 1))

msiexec /i "$work/packages/VarnookVelquistClient-$version-x64.msi"
[ "$rc" = 0 ] && same_as "$old_stage" || fail "the older MSI did not install (exit code $rc)"
# A rebuild of the same version (another product code) replaces it too.
msiexec /i "$msi"
[ "$rc" = 0 ] || fail "a rebuilt MSI of the same version ended with exit code $rc"
same_as "$stage" && [ "$(entries)" = "$version" ] || fail "a rebuilt MSI of the same version did not replace the installed one: $(entries)"
msiexec /i "$work/packages/VarnookVelquistClient-$raised-x64.msi"
[ "$rc" = 0 ] || fail "the newer MSI over the older one ended with exit code $rc"
same_as "$stage" || fail "after the MSI upgrade the installed files are not the new version's"
[ "$(entries)" = "$raised" ] || fail "after the MSI upgrade not one Add/Remove Programs entry of $raised: $(entries)"
msiexec /x "$work/packages/VarnookVelquistClient-$raised-x64.msi"
[ "$rc" = 0 ] || fail "msiexec /x after the upgrade ended with $rc"
nothing_left "MSI removal after the upgrade"
passed=$((passed + 1))

# ---- the MSI
msiinfo export "$msi" Property | tr -d '\r' | grep -qx $'ALLUSERS\t1' || fail "the MSI is not a per-machine package"
msiexec /i "$msi"
[ "$rc" = 0 ] || fail "msiexec /i ended with exit code $rc"
same_as "$stage" || fail "the MSI did not install the staged files"
[ -n "$(msi_shortcut)" ] || fail "the MSI made no Start menu shortcut"
[ "$(entries)" = "$version" ] || fail "the MSI made not one Add/Remove Programs entry: $(entries)"
start_program "MSI"
stop_programs
msiexec /x "$msi"
[ "$rc" = 0 ] || fail "msiexec /x ended with exit code $rc"
nothing_left "msiexec /x"
passed=$((passed + 1))

echo "install test: $passed passed, 0 failed"
