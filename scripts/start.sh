#!/usr/bin/env bash
# Builds the program and starts it. On first use the sample installation is laid
# into the prefix (VARNOOK_PREFIX, else ~/.local/share/varnook-client).
# Without a display, the program runs on a private Xvfb served by x11vnc on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --target varnook-client varnook-reg
build="${VVC_BUILD_DIR:-build}"
exe="$build/src/app/varnook-client"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" "$@"
fi
bash scripts/deps.sh xvfb x11vnc
disp=":$(( 50 + RANDOM % 100 ))"
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb ${vnc:-} 2>/dev/null || true' EXIT
sleep 1
port=$(( 5900 + ${disp#:} ))
x11vnc -display "$disp" -localhost -rfbport "$port" -forever -shared -nopw -quiet >/dev/null 2>&1 &
vnc=$!
echo "No display here: the program runs on Xvfb $disp."
echo "Watch it with a VNC viewer at localhost:$port (from another machine: ssh -L $port:localhost:$port <this host>)."
DISPLAY="$disp" "$exe" "$@"
