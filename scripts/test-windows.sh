#!/usr/bin/env bash
# Builds the Windows program (scripts/build-windows.sh) and runs its tests
# under Debian's Wine: the Windows test executables (ctest in
# build-windows/), and `stewdesk.exe audit` of every golden replay, whose
# output must be the same bytes as the Linux build's (build/bin/stewdesk,
# when it exists) and as the golden report. Then the recording flows, with
# the Windows ffmpeg.exe that scripts/mingw-deps.sh builds: `capture`
# through gdigrab and its Ctrl-C (wine_e2e_tests of the Linux build in
# build/), and the Studio in chromium planning, rendering and previewing a
# protest (tools/browsertest/wine.test.mjs); STEWDESK_WINE_FLOWS=0 leaves
# them out.
# Each run gets its own Wine prefix in a temporary folder; a private Xvfb
# gives Wine a display for the stand-in simulator's window. Wine's own
# messages go to a log that is shown only when something failed.
# Extra arguments go to ctest (for example: -R kvsim).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
start=$(date +%s)
bash scripts/build-windows.sh
# The dependency prefix the build was configured with (it holds ffmpeg.exe).
prefix=$(cat build-windows/.mingw-prefix)
echo "windows: built in $(($(date +%s) - start)) s"

tmp=$(mktemp -d /tmp/stewdesk-wine.XXXXXX)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all
xvfb_pid=""
service_pid=""
status=0
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ "$status" != 0 ] && [ -s "$tmp/wine.log" ]; then
    echo "windows: Wine's own messages of this run:" >&2
    cat "$tmp/wine.log" >&2
  fi
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the pipe.
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$tmp/displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 display <"$tmp/displayfd" || { echo "windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display

# One Wine server for the whole run (it stays 10 minutes after the last
# program). The first start in a new prefix sets it up (and says so on
# standard error); do it once here so the tests see a quiet Wine.
wineboot_start=$(date +%s)
mkdir -p "$WINEPREFIX"
# The server's state dump at its end (and any other message of Wine's own)
# goes to the log, not into the test output.
# Wine finds a prefix's server by the folder's device and inode; a server
# an earlier, killed run left for its deleted prefix can hold the inode the
# new folder reuses, and would serve this run a prefix that is gone.
wineserver -k 2>/dev/null || true
wineserver -p 600 2>>"$tmp/wine.log"
# A loaded machine can make the first start fail half-way through setting
# the prefix up ("could not load kernel32.dll"); the next start finishes
# it. Until the program answers, the prefix is not ready.
prefix_ready=""
for _ in 1 2 3 4 5; do
  answer=$(tools/wine/run.sh build-windows/bin/stewdesk.exe version 2>>"$tmp/wine.log" || true)
  if [[ "$answer" == stewdesk\ * ]]; then
    prefix_ready=1
    break
  fi
  sleep 1
done
if [ -z "$prefix_ready" ]; then
  echo "windows: the Wine prefix could not be set up (stewdesk.exe version never answered)" >&2
  status=1
fi
# Captions need a font where Windows keeps them; the prefix has none of
# those the program looks for, so Debian's DejaVu Sans stands in. Without
# it the capture records no captions, which the capture flow reports.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
if [ ! -e "$fonts/segoeui.ttf" ]; then
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$fonts/segoeui.ttf" || {
    echo "windows: no caption font for the prefix (fonts-dejavu-core; scripts/setup.sh installs it)" >&2
    status=1
  }
fi
echo "windows: Wine prefix ready in $(($(date +%s) - wineboot_start)) s"

# Binary-identical audit reports.
for dir in testdata/golden/*/; do
  [ -f "$dir/audit.json" ] || continue
  replay=$(cd "$dir" && ls *.rpy)
  got=$tmp/$(basename "$dir").audit.json
  (cd "$dir" && "$repo/tools/wine/run.sh" "$repo/build-windows/bin/stewdesk.exe" audit "$replay" >"$got")
  if ! cmp -s "$got" "$dir/audit.json"; then
    echo "windows: stewdesk.exe audit $dir$replay differs from the golden report" >&2
    status=1
  fi
  if [ -x build/bin/stewdesk ]; then
    linux=$tmp/$(basename "$dir").linux.json
    (cd "$dir" && "$repo/build/bin/stewdesk" audit "$replay" >"$linux")
    if ! cmp -s "$got" "$linux"; then
      echo "windows: stewdesk.exe audit $dir$replay differs from the Linux build's output" >&2
      status=1
    fi
  fi
done
[ "$status" = 0 ] && echo "windows: audit of the golden replays matches byte for byte"

# stewdesk.exe against the service stand-in running as a Linux program:
# sign in with a one-time code, submit the fixture package (upload, AI
# precheck, submit), sign out; each over real sockets through Wine.
if [ -x build/bin/kvservice ]; then
  svc=$tmp/service
  mkdir -p "$svc"
  cp -r testdata/packages/pkg_00000000d3e0 "$svc/"
  build/bin/kvservice -port 0 -codes WINE-CODE >"$svc/url" 2>"$svc/err" &
  service_pid=$!
  for _ in $(seq 100); do [ -s "$svc/url" ] && break; sleep 0.1; done
  url=$(head -n1 "$svc/url")
  exe=("$repo/tools/wine/run.sh" "$repo/build-windows/bin/stewdesk.exe")
  if (cd "$svc" &&
      "${exe[@]}" env set members --worker-url "$url" &&
      "${exe[@]}" login --code WINE-CODE &&
      "${exe[@]}" submit --package pkg_00000000d3e0 &&
      "${exe[@]}" logout) >"$svc/log" 2>&1 &&
    grep -q '"remote_protest_id": "prot_1"' "$svc/log" &&
    grep -q '"remote_protest_id": "prot_1"' "$svc/pkg_00000000d3e0/protest.json"; then
    echo "windows: sign-in, submit and sign-out against the Linux service stand-in"
  else
    echo "windows: stewdesk.exe against the Linux service stand-in failed:" >&2
    cat "$svc/log" "$svc/err" >&2
    status=1
  fi
  kill "$service_pid" 2>/dev/null || true
fi

jobs=$(nproc)
((jobs > 8)) && jobs=8
suite_start=$(date +%s)
ctest --test-dir build-windows --output-on-failure -j "$jobs" "$@" || status=1
echo "windows: test executables in $(($(date +%s) - suite_start)) s"

# The recording flows, one after another: the prefix has room for one
# simulator (its named mapping), and the Windows tests above are done.
if [ "${STEWDESK_WINE_FLOWS:-1}" != 0 ]; then
  ffmpeg_exe=$prefix/bin/ffmpeg.exe
  flow_env=(STEWDESK_WINE_BIN="$repo/build-windows/bin" STEWDESK_WINE_FFMPEG="$ffmpeg_exe"
    STEWDESK_BIN_DIR="$repo/build/bin" STEWDESK_BROWSER_ARTEFACTS="$repo/build-windows/browsertest")
  if [ ! -f "$ffmpeg_exe" ]; then
    echo "windows: $ffmpeg_exe is missing (scripts/mingw-deps.sh builds it)" >&2
    status=1
  elif [ ! -f build/CMakeCache.txt ]; then
    echo "windows: the recording flows need the Linux build in build/ (scripts/test.sh makes it)" >&2
    status=1
  else
    cmake --build build --target wine_e2e_tests rpywriter >/dev/null || status=1
    flow_start=$(date +%s)
    if env "${flow_env[@]}" build/bin/wine_e2e_tests 2>>"$tmp/wine.log" >"$tmp/capture.log"; then
      echo "windows: capture through gdigrab under Wine, and its Ctrl-C, in $(($(date +%s) - flow_start)) s"
    else
      cat "$tmp/capture.log" >&2
      echo "windows: the capture flow under Wine failed" >&2
      status=1
    fi
    flow_start=$(date +%s)
    if [ ! -d tools/browsertest/node_modules/playwright-core ] || ! command -v node >/dev/null; then
      echo "windows: the browser flow needs node and playwright-core (scripts/setup.sh installs them)" >&2
      status=1
    elif (cd tools/browsertest && env "${flow_env[@]}" node wine.test.mjs) 2>>"$tmp/wine.log" >"$tmp/browser.log"; then
      echo "windows: the Studio under Wine planned, rendered and previewed a protest in $(($(date +%s) - flow_start)) s"
    else
      cat "$tmp/browser.log" >&2
      echo "windows: the browser flow against the Windows Studio failed" >&2
      status=1
    fi
  fi
fi
echo "windows: finished in $(($(date +%s) - start)) s"
exit "$status"
