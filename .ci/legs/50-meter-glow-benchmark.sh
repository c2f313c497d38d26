#!/usr/bin/env bash
# Prints what the meter and the glow cost per paint, and what building the glow's distance mask
# costs, from the JUCE 7 build. Figures only: speed never fails CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/ci-juce7"
cmake --build "$build" --target MeterGlowBenchmark
"$build/benchmarks/MeterGlowBenchmark"
