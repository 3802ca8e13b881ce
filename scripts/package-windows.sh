#!/usr/bin/env bash
# Builds the Windows installer and the portable zip into dist/:
#   dist/VarnookVelquistClient-<version>-setup.exe   (NSIS, per-machine, Program Files)
#   dist/VarnookVelquistClient-<version>-win64.zip   (runs from the unpacked folder)
# The programs come from the Windows build (scripts/windows-build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh nsis
build="${VVC_WIN_BUILD_DIR:-build-windows}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
VVC_WIN_BUILD_DIR="$build" bash scripts/windows-build.sh
mkdir -p dist
(cd "$build" && cpack -C RelWithDebInfo >/dev/null)
rm -rf dist/_CPack_Packages
ls -l dist/VarnookVelquistClient-*
