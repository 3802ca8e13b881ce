# Sourced by the scripts that run Windows programs under Wine:
#   . scripts/wine-machine.sh FOLDER NAME   a throwaway Wine machine FOLDER/NAME-XXXXXX
#   wine_screen WxHxD                       (optional) a private Xvfb screen for it
#   wine_machine_start                      its server and prefix, before the first program
# The machine (and the screen) go when the script ends, or at wine_machine_end. Sets
# wine, wineserver and WINEPREFIX. The machine has no Mono or Gecko installers and the
# Western code page; it lives in a build folder rather than /tmp because Wine keeps
# file attributes (hidden, system) in extended attributes, which a tmpfs may lack.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
WINEPREFIX="$(mktemp -d "$(realpath "$1")/$2-XXXXXX")"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
wine_xvfb_pid=""

wine_machine_end() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  if [ -n "$wine_xvfb_pid" ]; then kill "$wine_xvfb_pid" 2>/dev/null || true; fi
  wine_xvfb_pid=""
  rm -rf "$WINEPREFIX"
}
trap wine_machine_end EXIT

wine_screen() {
  local n display=""
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
  wine_xvfb_pid=$!
  export DISPLAY="$display"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# One server for the whole run, started persistent (so "wineserver -w" would wait
# for ever while the machine lives), and the prefix made before the first program:
# a program started by CTest would otherwise pay for both, and a server it left
# behind would hold CTest's output pipes. Their output goes nowhere, so nothing that
# stays running holds ours either.
wine_machine_start() {
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
}
