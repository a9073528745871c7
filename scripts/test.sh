#!/usr/bin/env bash
# Sets up the machine, builds everything from scratch into build/ and runs
# every test; then builds the Windows program and runs its tests under Wine
# (scripts/test-windows.sh). Extra arguments go to the Linux ctest (for
# example: -R replay, or -LE slow for the fast set alone).
# STEWDESK_SKIP_WINDOWS=1 leaves out the Windows part for a quick local run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTEWDESK_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
if [ "${STEWDESK_SKIP_WINDOWS:-0}" != 1 ]; then
  bash scripts/test-windows.sh
fi
