#!/usr/bin/env bash
# Builds the saved-state fuzzer with clang (libFuzzer + AddressSanitizer + UBSan) and runs it on
# its seed corpus for a while. A crash, a sanitizer report, a failed check or an input that
# takes longer than the timeout fails the leg; the input is kept in the artifacts directory.
#   FUZZ_SECONDS=<s>   how long to fuzz (default 60)
#   FUZZ_SEED=<n>      the fuzzer's random seed (default 1, so that CI runs repeat)
#   FUZZ_JOBS=<n>      fuzzing processes side by side (default 1; more runs libFuzzer's fork mode,
#                      which shares one corpus and stops at the first failure)
#   QUILLMAR_JOBS=<n>  parallel build jobs (default: all cores)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${QUILLMAR_JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-60}
build="$root/build/ci-fuzz"

bash "$root/scripts/setup-debian.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLMAR_BUILD_FUZZER=ON -DQUILLMAR_SANITIZE=address,undefined,fuzzer-no-link \
  -DQUILLMAR_WERROR=OFF -DQUILLMAR_BUILD_BENCHMARKS=OFF -DQUILLMAR_BUILD_ARTWORK_GENERATOR=OFF
cmake --build "$build" --parallel "$jobs" --target quillmar_state_fuzzer quillmar_state_corpus

corpus="$build/fuzz/seeds"
found="$build/fuzz/found"
artifacts="$build/fuzz/artifacts"
rm -rf "$corpus" "$artifacts"
mkdir -p "$corpus" "$found" "$artifacts"
"$build/tests/fuzz/quillmar_state_corpus" "$corpus"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Inputs up to 1 MiB and a little more reach every limit of the reader and one past it, the text
# limit included; the dictionary gives the mutations whole XML tokens.
parallel=()
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
  parallel=(-fork="$FUZZ_JOBS")
fi
"$build/tests/fuzz/quillmar_state_fuzzer" "${parallel[@]}" -seed="${FUZZ_SEED:-1}" -max_total_time="$seconds" \
  -timeout=10 -rss_limit_mb=4096 -max_len=1048600 -dict="$root/tests/fuzz/state.dict" \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$found" "$corpus"
