#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and demos with.
# Idempotent: runs apt-get only when something is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcpp-httplib-dev libcurl4-openssl-dev libssl-dev libfmt-dev
  libre2-dev libturbojpeg0-dev libpng-dev libzip-dev libx11-dev libxrandr-dev openssl
  ffmpeg xvfb x11-utils fonts-dejavu-core iproute2 g++-mingw-w64-x86-64 clang clang-16 libclang-rt-16-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 unicode-data python3-six perl xz-utils
  nodejs chromium hyperfine linux-perf
)
# Debian's npm, unless node came with its own npm (NodeSource's nodejs does).
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Studio browser test: playwright-core as pinned by its lock file. It
# drives Debian's chromium, so no browser is downloaded.
browsertest="$(dirname "$0")/../tools/browsertest"
if ! cmp -s "$browsertest/package-lock.json" "$browsertest/node_modules/.installed-lock.json" 2>/dev/null; then
  echo "setup: installing the browser test's node packages"
  (cd "$browsertest" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error &&
    cp package-lock.json node_modules/.installed-lock.json)
fi
