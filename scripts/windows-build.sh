#!/usr/bin/env bash
# Configures and builds the Windows programs and tests with mingw-w64 into
# build-windows/ (or $VVC_WIN_BUILD_DIR), with Qt and libzip for Windows from the
# cache scripts/windows-deps.sh fills and OpenSSL's libcrypto from the one
# scripts/windows-openssl.sh fills (each built on the first run). Extra arguments go
# to the build (e.g. --target varnook-client).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh cmake g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev libcli11-dev
deps="$(bash scripts/windows-deps.sh)"
openssl="$(bash scripts/windows-openssl.sh)"
build="${VVC_WIN_BUILD_DIR:-build-windows}"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVVC_WERROR=ON -DVVC_WINDOWS_DEPS="$deps" \
  -DVVC_WINDOWS_OPENSSL="$openssl" >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
