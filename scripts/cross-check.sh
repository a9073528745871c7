#!/usr/bin/env bash
# Compiles the Windows side with the MinGW-w64 cross compiler: every
# *_win32.cpp file and every platform-independent source whose third-party
# headers exist for Windows here (header-only ones are made visible through
# a shim include folder). Sources that need libraries only built for Linux
# here (OpenSSL, libcurl, RE2, X11, libpng, libjpeg-turbo, GoogleTest) are
# counted as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
export CXX=x86_64-w64-mingw32-g++-posix
shim=build/mingw-shim
mkdir -p "$shim"
ln -sfn /usr/include/nlohmann "$shim/nlohmann"
ln -sfn /usr/include/fmt "$shim/fmt"
export OUT=build/mingw-obj SHIM="$shim"
mkdir -p "$OUT"

compile() {
  local src=$1
  local obj="$OUT/$(echo "$src" | tr / _).o"
  if $CXX -std=c++23 -Wall -Wextra -Wno-missing-field-initializers -Werror -DSTEWDESK_VERSION='"0.1.9"' \
      -DSTEWDESK_SOURCE_DIR='"."' -DSTEWDESK_RELEASE_PUBLIC_KEYS='""' -DFMT_HEADER_ONLY -I. -isystem "$SHIM" \
      -c "$src" -o "$obj"; then
    echo "ok $src"
  else
    echo "FAILED $src"
  fi
}
export -f compile

sources=()
skipped=0
while IFS= read -r src; do
  if grep -qE '#include <(openssl|curl|re2|X11|png\.h|turbojpeg|gtest|gmock|benchmark|httplib)' "$src"; then
    skipped=$((skipped + 1))
  else
    sources+=("$src")
  fi
done < <(find internal cmd -name '*.cpp' ! -name '*_test.cpp' ! -name '*_bench.cpp' ! -name '*_fuzz.cpp' ! -name '*_posix.cpp' | sort)

results=$(printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} bash -c 'compile "$@"' _ {})
built=$(grep -c '^ok ' <<<"$results" || true)
failed=$(grep '^FAILED ' <<<"$results" || true)
[ -n "$failed" ] && echo "$failed" | sed 's/^/cross-check: /'
nfailed=$(grep -c '^FAILED ' <<<"$results" || true)
echo "cross-check: $built compiled, $skipped skipped (Linux-only libraries), $nfailed failed"
[ "$nfailed" = 0 ]
