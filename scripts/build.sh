#!/usr/bin/env bash
# Configures and builds into build/ (or $VVC_BUILD_DIR), warnings as errors (the
# test and CI build; a plain cmake configure leaves them warnings).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build-essential cmake pkg-config qt6-base-dev libzip-dev libssl-dev libgtest-dev libgmock-dev nlohmann-json3-dev libcli11-dev
build="${VVC_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVVC_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
