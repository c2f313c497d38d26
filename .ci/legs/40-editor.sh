#!/usr/bin/env bash
# The editor in a real window: the Standalone app under Xvfb, pictured without and with a value
# bubble (the two must differ where the bubble shows), then what the window costs: the editor's
# per-tick figures and, next to them, the Standalone app's CPU use while its window stands idle.
# Runs after scripts/test.sh has built build/ci-juce7. Figures only: speed never fails CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/ci-juce7}
out="$root/build/screenshots"

BUILD_DIR="$build" OUT_DIR="$out" bash "$root/scripts/screenshot.sh"
for picture in "$out/quillmar.png" "$out/quillmar-bubble.png"; do
  size=$(identify -format '%wx%h' "$picture")
  echo "editor: $picture $size"
done
# Only the attack bubble's place is compared (the glow moves elsewhere). The editor fills the
# bottom 400 x 400 of the window; the bubble lies at about (175, 133, 50, 20) in it.
size=$(identify -format '%w %h' "$out/quillmar.png")
width=${size% *}
height=${size#* }
crop="64x28+$((width - 400 + 168))+$((height - 400 + 129))"
# compare prints the number of differing pixels and exits 1 when there are any.
convert "$out/quillmar.png" -crop "$crop" +repage "$out/plain-crop.png"
convert "$out/quillmar-bubble.png" -crop "$crop" +repage "$out/bubble-crop.png"
differing=$(compare -metric AE "$out/plain-crop.png" "$out/bubble-crop.png" null: 2>&1 || true)
differing=${differing%% *}
echo "editor: the bubble changed $differing of the pixels in $crop"
if ! [ "${differing%.*}" -gt 300 ] 2>/dev/null; then
  echo "editor: hovering the attack knob showed no bubble" >&2
  exit 1
fi

cmake --build "$build" --target EditorBenchmark
echo "editor: cost of the window per tick of its timer, 30 ticks a second"
"$build/benchmarks/EditorBenchmark"
echo "editor: the Standalone app under Xvfb, window open and idle"
BUILD_DIR="$build" bash "$root/scripts/standalone-cpu.sh"
