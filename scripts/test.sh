#!/usr/bin/env bash
# Sets up the machine, builds everything from scratch into build/ and runs
# every test. Extra arguments go to ctest (for example: -R replay).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTEWDESK_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
