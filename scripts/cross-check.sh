#!/usr/bin/env bash
# Compiles the Windows side with the MinGW-w64 cross compiler: every
# *_win32.cpp file and every platform-independent source whose third-party
# headers exist for Windows here (header-only ones are made visible through
# a shim include folder). Sources that need libraries only built for Linux
# here (OpenSSL, libcurl, RE2, X11, libpng, libjpeg-turbo, GoogleTest) are
# listed as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=x86_64-w64-mingw32-g++-posix
shim=build/mingw-shim
mkdir -p "$shim"
ln -sfn /usr/include/nlohmann "$shim/nlohmann"
ln -sfn /usr/include/fmt "$shim/fmt"
out=build/mingw-obj
mkdir -p "$out"
fails=0; built=0; skipped=0
while IFS= read -r src; do
  if grep -qE '#include <(openssl|curl|re2|X11|png\.h|turbojpeg|gtest|gmock|benchmark|httplib)' "$src"; then
    skipped=$((skipped + 1)); continue
  fi
  obj="$out/$(echo "$src" | tr / _).o"
  if ! $CXX -std=c++23 -Wall -Wextra -Wno-missing-field-initializers -Werror -DSTEWDESK_VERSION='"0.1.9"' \
      -DSTEWDESK_SOURCE_DIR='"."' -DSTEWDESK_RELEASE_PUBLIC_KEYS='""' -DFMT_HEADER_ONLY -I. -isystem "$shim" -c "$src" -o "$obj"; then
    echo "cross-check: FAILED $src"; fails=$((fails + 1))
  else
    built=$((built + 1))
  fi
done < <(find internal cmd -name '*.cpp' ! -name '*_test.cpp' ! -name '*_bench.cpp' ! -name '*_fuzz.cpp' ! -name '*_posix.cpp' | sort)
echo "cross-check: $built compiled, $skipped skipped (Linux-only libraries), $fails failed"
[ "$fails" = 0 ]
