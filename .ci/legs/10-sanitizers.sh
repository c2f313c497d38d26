#!/usr/bin/env bash
# The whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer, then under
# ThreadSanitizer (JUCE 7). Any sanitizer report fails the leg: the builds stop at the first
# error (-fno-sanitize-recover=all, halt_on_error) and CTest sees the failing test.
#   SANITIZERS="address,undefined thread"  which builds to run (default: both)
#   QUILLMAR_JOBS=<n>                        parallel build and test jobs (default: all cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${QUILLMAR_JOBS:-$(nproc)}

bash "$root/scripts/setup-debian.sh"

# No suppressions: nothing in JUCE's code or ours has needed one.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

for sanitizer in ${SANITIZERS:-address,undefined thread}; do
  build="$root/build/ci-sanitize-${sanitizer//,/-}"
  echo "--- suite under -fsanitize=$sanitizer ($build)"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLMAR_SANITIZE="$sanitizer" -DQUILLMAR_BUILD_BENCHMARKS=OFF -DQUILLMAR_BUILD_ARTWORK_GENERATOR=OFF
  cmake --build "$build" --parallel "$jobs"
  ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
done
