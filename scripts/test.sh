#!/usr/bin/env bash
# Builds QUILLMAR with its tests and runs the whole suite.
#   QUILLMAR_JUCE_DIR=<JUCE source tree>  build against that JUCE instead of Debian's
#   BUILD_DIR=<dir>                        build directory (one per JUCE version)
#   QUILLMAR_CMAKE_ARGS="..."              further CMake options (sanitizers, build type)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -n "${QUILLMAR_JUCE_DIR:-}" ]; then
  build=${BUILD_DIR:-$root/build/test-juce8}
else
  build=${BUILD_DIR:-$root/build/test}
fi

bash "$root/scripts/setup-debian.sh"

# JUCE 8 builds its helper tool while configuring: let it use every core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} \
  ${QUILLMAR_JUCE_DIR:+-DQUILLMAR_JUCE_DIR="$QUILLMAR_JUCE_DIR"} ${QUILLMAR_CMAKE_ARGS:-}
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" ${CTEST_ARGS:-}
