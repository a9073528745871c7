#!/usr/bin/env bash
# Builds the Windows program with MinGW-w64: the third-party libraries once
# (scripts/mingw-deps.sh, cached outside the clone), then stewdesk.exe (one
# static executable), the test executables and the Windows stand-ins into
# build-windows/ (stewdesk.exe in build-windows/bin/).
# Extra arguments go to ninja (for example: stewdesk).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
prefix=$(bash scripts/mingw-deps.sh | tail -1)
# The library paths CMake found are cached: a build folder made against
# another dependency prefix (say, before a dependency changed) starts over.
if [ -d build-windows ] && [ "$(cat build-windows/.mingw-prefix 2>/dev/null)" != "$prefix" ]; then
  rm -rf build-windows
fi
jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DSTEWDESK_MINGW_PREFIX="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/tools/wine/run.sh" \
  -DSTEWDESK_BUILD_BENCHMARKS=OFF -DSTEWDESK_WERROR=ON >/dev/null
echo "$prefix" >build-windows/.mingw-prefix
ninja -C build-windows -j "$jobs" "$@"
