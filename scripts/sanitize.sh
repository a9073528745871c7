#!/usr/bin/env bash
# Sanitizer runs anyone can start:
#   asan  AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer:
#         builds build-asan and runs the whole suite;
#   tsan  ThreadSanitizer: builds build-tsan and runs the Studio, uploader
#         and capture tests (the code with threads of its own) three times.
#
#   scripts/sanitize.sh [asan|tsan|all] [--fast] [ctest arguments...]
#
# "all" (the default) runs both; --fast leaves the slow end-to-end suites
# out of the asan run (`ctest -LE slow`). Two tests skip themselves where
# their sanitizer cannot host them: AuditCommand.OutOfMemoryIsAnErrorNotAnAbort
# (the sanitizer's shadow memory does not fit under `ulimit -v`) and
# ReadmeExamples.RunAsWrittenAndPrintWhatTheyShow (LeakSanitizer cannot read
# /proc inside the examples' `unshare -p`). Any report fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

which="all"
case "${1:-}" in asan|tsan|all) which="$1"; shift ;; esac
fast=0
if [[ "${1:-}" == "--fast" ]]; then fast=1; shift; fi

jobs=$(nproc)
(( jobs > 8 )) && jobs=8  # a shared machine
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# build DIR FLAGS: configures and builds everything with the flags. Line
# tables only (-g1): reports still name files and lines, and the
# instrumented program stays below the 128 MiB that self-update accepts
# (the update tests release the program itself).
build() {
  local dir="$1" flags="$2"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTEWDESK_WERROR=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DSTEWDESK_BUILD_BENCHMARKS=OFF "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

if [[ "$which" == asan || "$which" == all ]]; then
  start=$(date +%s)
  build build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  args=(--output-on-failure -j "$jobs")
  (( fast )) && args+=(-LE slow)
  ctest --test-dir build-asan "${args[@]}" "$@"
  echo "sanitize: asan+ubsan build and tests took $(( $(date +%s) - start )) s"
fi

if [[ "$which" == tsan || "$which" == all ]]; then
  start=$(date +%s)
  # The simulator stand-in orders its shared-memory telemetry for another
  # process with a fence, which ThreadSanitizer does not model (GCC warns).
  build build-tsan "-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan"
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
  for run in 1 2 3; do
    echo "sanitize: tsan run $run of 3"
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^(localui|uploader|capture)\.' "$@"
  done
  echo "sanitize: tsan build and tests took $(( $(date +%s) - start )) s"
fi
