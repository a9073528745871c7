#!/usr/bin/env bash
# Builds the libFuzzer targets (with AddressSanitizer and
# UndefinedBehaviorSanitizer) with clang in build-fuzz and runs each for a
# bounded time: the replay reader and the whole audit over generated and
# golden replays, then the telemetry mapping, the session text, JSON, URL
# and option readers, the signed manifest, the setup file reader and the
# Studio's request handling (one seed request per route) over the small
# seeds in testdata/fuzz/.
#
#   scripts/fuzz.sh [seconds]      (default 60; FUZZ_CXX picks the compiler)
#
# The replay and audit targets run for the given seconds each, every other
# target for a quarter of it (at least 5 s): "fuzz.sh 30" takes about
# 3 minutes after the build.
#
# Exits non-zero when the build fails or the fuzzer finds a crash, a leak or
# undefined behaviour; the failing input is left in build-fuzz/artifacts/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-${FUZZ_SECONDS:-60}}"

cxx="${FUZZ_CXX:-}"
if [[ -z "$cxx" ]]; then
  for c in clang++-16 clang++; do
    if command -v "$c" >/dev/null; then cxx="$c"; break; fi
  done
fi
[[ -n "$cxx" ]] || { echo "fuzz.sh: no clang++ found (scripts/setup.sh installs it)" >&2; exit 1; }

# libstdc++ 12 offers <expected> only when the compiler reports C++20
# concepts at level 202002L; clang up to 16 reports 201907L although it
# handles the header. Raise the macro when the header is otherwise hidden.
probe='#include <expected>
std::expected<int, int> e = 1;'
extra=""
if ! printf '%s\n' "$probe" | "$cxx" -std=c++2b -x c++ -fsyntax-only - 2>/dev/null; then
  extra="-U__cpp_concepts -D__cpp_concepts=202002L"
  printf '%s\n' "$probe" | "$cxx" -std=c++2b $extra -x c++ -fsyntax-only - ||
    { echo "fuzz.sh: $cxx cannot compile std::expected" >&2; exit 1; }
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$extra" -DSTEWDESK_FUZZ=ON \
  -DSTEWDESK_BUILD_TESTS=OFF -DSTEWDESK_BUILD_BENCHMARKS=OFF >/dev/null
targets=(replay_fuzz audit_fuzz kvsdk_fuzz session_yaml_fuzz json_fuzz url_fuzz flags_fuzz manifest_fuzz
         setups_read_fuzz request_fuzz)
jobs=$(nproc)
(( jobs > 8 )) && jobs=8  # a shared machine
ninja -C "$build" -j "$jobs" "${targets[@]}" rpywriter

seeds="$build/seeds"
rm -rf "$seeds" "$seeds-whole"
mkdir -p "$seeds" "$seeds-whole" "$build/artifacts" "$build/tmp"
rpy="$build/bin/rpywriter"
"$rpy" --cars 2 --seconds 0.2 --out "$seeds/small16.rpy" >/dev/null
"$rpy" --cars 3 --seconds 0.3 --stream-pad 12 --spectator --out "$seeds/small12.rpy" >/dev/null
"$rpy" --cars 2 --seconds 0.2 --no-schema --seed 7 --out "$seeds/noschema.rpy" >/dev/null
cp "$seeds"/*.rpy "$seeds-whole/"
for g in "$root"/testdata/golden/*/*.rpy; do
  [[ -f "$g" ]] || continue
  # The reader's fuzzer works on the first 64 KiB; the audit gets whole
  # replays (the detectors need many frames to reach their deeper paths).
  head -c 65536 "$g" >"$seeds/golden-$(basename "$g")"
  cp "$g" "$seeds-whole/golden-$(basename "$g")"
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TMPDIR="$build/tmp"  # the setup reader's fixture folder
short=$(( seconds / 4 < 5 ? 5 : seconds / 4 ))

# fuzz TARGET SECONDS MAX_LEN SEED_DIR...: one bounded run with its own
# corpus; a crash, leak or undefined behaviour fails the script.
fuzz() {
  local target="$1" secs="$2" maxlen="$3"
  shift 3
  local exe
  exe="$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)"
  [[ -n "$exe" ]] || { echo "fuzz.sh: $target was not built" >&2; return 1; }
  mkdir -p "$build/corpus-$target"
  echo "fuzz.sh: $target for ${secs} s"
  "$exe" -max_total_time="$secs" -max_len="$maxlen" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$build/corpus-$target" "$@"
}

fuzz replay_fuzz "$seconds" 32768 "$seeds"
fuzz audit_fuzz "$seconds" 1048576 "$seeds-whole"
fuzz kvsdk_fuzz "$short" 65536
fuzz session_yaml_fuzz "$short" 65536 "$root/testdata/fuzz/session_yaml"
fuzz json_fuzz "$short" 16384 "$root/testdata/fuzz/json"
fuzz url_fuzz "$short" 4096 "$root/testdata/fuzz/url"
fuzz flags_fuzz "$short" 4096 "$root/testdata/fuzz/flags"
fuzz manifest_fuzz "$short" 16384 "$root/testdata/fuzz/manifest"
fuzz setups_read_fuzz "$short" 1024 "$root/testdata/fuzz/setups_read"
fuzz request_fuzz "$short" 8192 "$root/testdata/fuzz/request"
