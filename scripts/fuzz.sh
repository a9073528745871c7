#!/usr/bin/env bash
# Builds the replay fuzz target (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) with clang in build-fuzz and runs it for a
# bounded time over a seed corpus of generated replays.
#
#   scripts/fuzz.sh [seconds]      (default 60; FUZZ_CXX picks the compiler)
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
ninja -C "$build" replay_fuzz audit_fuzz rpywriter

seeds="$build/seeds"
corpus="$build/corpus"
mkdir -p "$seeds" "$corpus" "$build/artifacts"
rpy="$build/bin/rpywriter"
"$rpy" --cars 2 --seconds 0.2 --out "$seeds/small16.rpy" >/dev/null
"$rpy" --cars 3 --seconds 0.3 --stream-pad 12 --spectator --out "$seeds/small12.rpy" >/dev/null
"$rpy" --cars 2 --seconds 0.2 --no-schema --seed 7 --out "$seeds/noschema.rpy" >/dev/null
for g in "$root"/testdata/golden/*/*.rpy; do
  [[ -f "$g" ]] && head -c 65536 "$g" >"$seeds/golden-$(basename "$g")"
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$build/internal/replay/replay_fuzz" -max_total_time="$seconds" -max_len=32768 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$corpus" "$seeds"
# The same seeds through the reader and the whole audit, with its own corpus.
mkdir -p "$build/corpus-audit"
"$build/internal/audit/audit_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/audit-" \
  "$build/corpus-audit" "$seeds"
