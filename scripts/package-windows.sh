#!/usr/bin/env bash
# Builds the Windows packages into dist/:
#   dist/VarnookVelquistClient-<version>-setup.exe   (NSIS, per machine, Program Files)
#   dist/VarnookVelquistClient-<version>-x64.msi     (wixl, for deployment tools)
#   dist/VarnookVelquistClient-<version>-win64.zip   (runs from the unpacked folder)
# The programs come from the Windows build (scripts/windows-build.sh), installed
# stripped into a staging folder (<build>/package-stage) the packages are made from
# (packaging/windows/make-packages.sh). VVC_SIGN_PFX and VVC_SIGN_PASSWORD_FILE sign
# them (see the README, "Windows").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh nsis wixl osslsigncode zip
build="${VVC_WIN_BUILD_DIR:-build-windows}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
VVC_WIN_BUILD_DIR="$build" bash scripts/windows-build.sh
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
stage="$build/package-stage"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" --component program --strip >/dev/null
bash packaging/windows/make-packages.sh "$stage" "$version" dist
ls -l dist/VarnookVelquistClient-"$version"-*
