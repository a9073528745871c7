#!/usr/bin/env bash
# Sets up the machine, builds the program and runs its main job on the
# built-in demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target stewdesk >/dev/null
./build/bin/stewdesk version
