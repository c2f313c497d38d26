#!/usr/bin/env bash
# Builds the Standalone app, runs it on a virtual display and saves two pictures of its window:
#   <out>/quillmar.png         the window, the opening sweep and flash over
#   <out>/quillmar-bubble.png  the same with the pointer resting on the attack knob
#   QUILLMAR_JUCE_DIR=<JUCE source tree>  build against that JUCE instead of Debian's
#   BUILD_DIR=<dir>   build directory      OUT_DIR=<dir>   where the pictures go (default build/screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/screenshot}
out=${OUT_DIR:-$root/build/screenshots}

bash "$root/scripts/setup-debian.sh"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# The same options as scripts/test.sh, so that its build directory can be reused.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  ${QUILLMAR_JUCE_DIR:+-DQUILLMAR_JUCE_DIR="$QUILLMAR_JUCE_DIR"} >/dev/null
cmake --build "$build" --target Quillmar_Standalone
app=$(find "$build" -type f -path '*Standalone/QUILLMAR' | head -n 1)
[ -x "$app" ] || { echo "screenshot: no Standalone app under $build" >&2; exit 1; }

mkdir -p "$out"
export OUT="$out"

# Everything below runs inside the virtual display, with the app's window open.
bash "$root/scripts/in-standalone-window.sh" "$app" '
  sleep 2 # the opening sweep and flash take about a second

  eval "$(xdotool getwindowgeometry --shell "$WINDOW")" # X, Y, WIDTH, HEIGHT
  # The editor fills the bottom 400 x 400 of the window, under the app'\''s title bar.
  ex=$((X + WIDTH - 400)); ey=$((Y + HEIGHT - 400))

  # Park the pointer away from the controls first, so the first picture shows no bubble.
  xdotool mousemove $((ex + 20)) $((ey + 380))
  sleep 0.5
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/quillmar.png"

  # Over the attack knob; the bubble appears at the next 33 ms tick.
  xdotool mousemove $((ex + 200)) $((ey + 190))
  sleep 0.5
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/quillmar-bubble.png"
'

echo "screenshot: $out/quillmar.png $out/quillmar-bubble.png"
