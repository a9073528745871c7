#!/usr/bin/env bash
# Cross-compiles the third-party libraries of the Windows build (OpenSSL,
# curl with Schannel, RE2, libpng, libjpeg-turbo, libzip, GoogleTest, and the
# header-only cpp-httplib that Debian ships compiled) with MinGW-w64
# from Debian's own sources, and prints the folder they were installed in.
# It also builds the ffmpeg.exe the Windows tests record with (bin/ffmpeg.exe
# in that folder): Debian's ffmpeg with the gdigrab input, the drawtext
# filter (FreeType) and H.264 through libx264, one static executable.
#
# Sources come only from Debian: the source packages of the bookworm suite
# (fetched by apt-get through a private deb-src list, checked against the
# signed archive index, with Debian's patch series applied), Debian's MinGW
# zlib and /usr/src/googletest. The result is cached outside the clone in
# $STEWDESK_MINGW_CACHE (default /var/cache/stewdesk-mingw, else
# ~/.cache/stewdesk-mingw) under a key made of the package versions, the
# compiler and this script, so a second run reuses it.
#
# Progress goes to standard error; the last line on standard output is the
# prefix folder.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${STEWDESK_MINGW_JOBS:-$(nproc)}
((jobs > 8)) && jobs=8
triple=x86_64-w64-mingw32
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
source_packages=(openssl curl re2 libpng1.6 libjpeg-turbo cpp-httplib x264 freetype ffmpeg)
# libzip writes the export archive for a league's protest form.
source_packages+=(libzip)

log() { echo "mingw-deps: $*" >&2; }

default_cache=/var/cache/stewdesk-mingw
if ! mkdir -p "$default_cache" 2>/dev/null || [ ! -w "$default_cache" ]; then
  default_cache=${XDG_CACHE_HOME:-$HOME/.cache}/stewdesk-mingw
fi
cache=${STEWDESK_MINGW_CACHE:-$default_cache}
mkdir -p "$cache/src"

# A private deb-src list: the system's apt configuration is left unchanged.
apt_dir=$cache/apt
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial"
sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt_dir/sources/debian.sources"
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o "APT::Sandbox::User=root")
if [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null | head -1)" ]; then
  log "updating the source package lists"
  apt-get "${apt_opts[@]}" update -qq >&2
fi

# The .dsc names of the chosen versions ("NAME/bookworm" takes the main
# suite, whose files are always all there).
dscs=()
for p in "${source_packages[@]}"; do
  dsc=$(apt-get "${apt_opts[@]}" source --print-uris -qq "$p/bookworm" | grep -o "'[^']*\.dsc'" | tr -d "'")
  [ -n "$dsc" ] || { log "no source package found for $p"; exit 1; }
  dsc=$(basename "$dsc")
  dscs+=("$(printf '%b' "${dsc//%/\\x}")")  # the URL's %7e and %2b back to ~ and +
done
versions=$(printf '%s\n' "${dscs[@]}"
  dpkg-query -W -f='${Package} ${Version}\n' googletest libz-mingw-w64-dev mingw-w64-x86-64-dev unicode-data
  $triple-g++-posix --version | head -1
  sha256sum <"$0")
key=$(sha256sum <<<"$versions" | cut -c1-16)
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
  log "reusing $prefix"
  echo "$prefix"
  exit 0
fi

log "building into $prefix (${dscs[*]})"
work=$(mktemp -d "$cache/work.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/prefix
mkdir -p "$stage"

# Unpacks the upstream tarball of a source package and applies Debian's
# patch series (up to the marker after which Debian keeps patches for
# other flavours of the package).
unpack() {
  local name=$1 dir=$work/$1
  (cd "$cache/src" && apt-get "${apt_opts[@]}" source --download-only -qq "$name/bookworm" >&2)
  local dsc
  dsc=$(printf '%s\n' "${dscs[@]}" | grep "^${name}_")
  local base=${dsc%.dsc} upstream
  upstream=${base%-*}
  mkdir -p "$dir"
  tar xf "$(ls "$cache/src/$upstream".orig.tar.* | grep -v '\.asc$')" -C "$dir" --strip-components=1
  # Further upstream tarballs (NAME.orig-COMPONENT.tar.*) go into a folder
  # named after the component, as dpkg-source lays them out.
  local extra component
  for extra in "$cache/src/$upstream".orig-*.tar.*; do
    [ -e "$extra" ] || continue
    case $extra in *.asc) continue ;; esac
    component=${extra#"$cache/src/$upstream".orig-}
    component=${component%%.tar.*}
    mkdir -p "$dir/$component"
    tar xf "$extra" -C "$dir/$component" --strip-components=1
  done
  if [ -f "$cache/src/$base.debian.tar.xz" ]; then
    tar xf "$cache/src/$base.debian.tar.xz" -C "$dir"
    if [ -f "$dir/debian/patches/series" ]; then
      local patch
      while read -r patch _; do
        case $patch in "" | \#*) continue ;; esac
        patch -d "$dir" -p1 -s -N <"$dir/debian/patches/$patch" >&2
      done < <(sed '/Do not add patches below/q' "$dir/debian/patches/series")
    fi
  fi
  echo "$dir"
}

cmake_build() {
  local src=$1
  shift
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DSTEWDESK_MINGW_PREFIX="$stage" -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include "$@" >"$src/_build.log" 2>&1 || { tail -30 "$src/_build.log" >&2; return 1; }
  ninja -C "$src/_build" -j "$jobs" install >>"$src/_build.log" 2>&1 || { tail -30 "$src/_build.log" >&2; return 1; }
}

start=$(date +%s)
log "x264"
src=$(unpack x264)
# No assembly: x264's needs nasm, which the build machine may not have.
(cd "$src" && ./configure --host=$triple --cross-prefix=$triple- --prefix="$stage" --enable-static \
  --disable-cli --disable-asm --disable-opencl >"$src/_build.log" 2>&1 &&
  make -j "$jobs" >>"$src/_build.log" 2>&1 && make install-lib-static >>"$src/_build.log" 2>&1) ||
  { tail -30 "$src/_build.log" >&2; exit 1; }

log "FreeType"
src=$(unpack freetype)
cmake_build "$src" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
  -DFT_DISABLE_BROTLI=ON

log "ffmpeg"
ffmpeg_start=$(date +%s)
src=$(unpack ffmpeg)
# Autodetection is off so that nothing of the build machine slips in; the
# Windows threads are asked for by name. No
# assembly: the external kind needs nasm, and the inline kind turns the
# colour planes of swscale's RGB to YUV conversion to garbage in a MinGW
# build (the grey of a captured window came out magenta and green).
(cd "$src" && PKG_CONFIG_LIBDIR="$stage/lib/pkgconfig" ./configure --prefix="$stage" --arch=x86_64 \
  --target-os=mingw32 --cross-prefix=$triple- --pkg-config=pkg-config --pkg-config-flags=--static \
  --enable-gpl --enable-libx264 --enable-libfreetype --enable-w32threads --disable-x86asm \
  --disable-inline-asm --disable-autodetect \
  --disable-doc --disable-ffplay --disable-debug --extra-cflags="-I$stage/include" \
  --extra-ldflags="-static -L$stage/lib" >"$src/_build.log" 2>&1 &&
  make -j "$jobs" >>"$src/_build.log" 2>&1 && make install >>"$src/_build.log" 2>&1) ||
  { tail -30 "$src/_build.log" >&2; exit 1; }
$triple-strip "$stage/bin/ffmpeg.exe" "$stage/bin/ffprobe.exe"
log "ffmpeg built in $(($(date +%s) - ffmpeg_start)) s"

log "OpenSSL"
src=$(unpack openssl)
(cd "$src" && ./Configure mingw64 no-shared no-tests no-dso --cross-compile-prefix=$triple- \
  --prefix="$stage" --libdir=lib --openssldir="$stage/ssl" >"$src/_build.log" 2>&1 &&
  make -j "$jobs" build_libs >>"$src/_build.log" 2>&1 && make install_dev >>"$src/_build.log" 2>&1) ||
  { tail -30 "$src/_build.log" >&2; exit 1; }

log "curl (Schannel)"
src=$(unpack curl)
cmake_build "$src" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON \
  -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON -DENABLE_MANUAL=OFF

log "RE2"
src=$(unpack re2)
# Debian's source leaves out the generated tables; make them as Debian's
# build does, from the Unicode data of Debian's unicode-data package.
(cd "$src" && perl re2/make_perl_groups.pl >re2/perl_groups.cc &&
  for t in groups casefold; do python3 re2/make_unicode_$t.py >re2/unicode_$t.cc; done)
cmake_build "$src" -DRE2_BUILD_TESTING=OFF

log "libpng"
src=$(unpack libpng1.6)
cmake_build "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF

log "libjpeg-turbo"
src=$(unpack libjpeg-turbo)
# No SIMD: it needs an assembler (nasm) the build machine may not have.
# Its own GNUInstallDirs takes a relative LIBDIR as relative to the source.
cmake_build "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_SIMD=OFF -DCMAKE_INSTALL_LIBDIR="$stage/lib"

log "libzip"
# Over MinGW's zlib only: no other compression, no encryption, no tools.
src=$(unpack libzip)
cmake_build "$src" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

log "cpp-httplib"
# Debian's httplib.h is split from a compiled library; the upstream header
# (with Debian's patches) is the whole library.
src=$(unpack cpp-httplib)
cp "$src/httplib.h" "$stage/include/httplib.h"

log "GoogleTest"
mkdir -p "$work/googletest"
cp -r /usr/src/googletest/. "$work/googletest"
cmake_build "$work/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

printf '%s\n' "$versions" >"$stage/versions.txt"
touch "$stage/.complete"
# Publish whole or not at all: a run stopped half-way leaves no prefix.
rm -rf "$prefix"
mv "$stage" "$prefix"
log "built in $(($(date +%s) - start)) s"
echo "$prefix"
