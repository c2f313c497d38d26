#!/usr/bin/env bash
# What the open window costs in a real app: runs the Standalone app on a virtual display with no
# audio device and the pointer parked away from the window, and prints the share of one core
# that its process uses (user + system time from /proc) over a quiet stretch.
#   BUILD_DIR=<dir>   build directory holding the Standalone app (built here if missing)
#   SECONDS_MEASURED=<n>  length of the measured stretch (default 20)
#   RUNS=<n>          how many times to measure (default 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/test}
export SECONDS_MEASURED=${SECONDS_MEASURED:-20}
runs=${RUNS:-1}

app=$(find "$build" -type f -path '*Standalone/QUILLMAR' 2>/dev/null | head -n 1)
if [ -z "$app" ]; then
  cmake --build "$build" --target Quillmar_Standalone
  app=$(find "$build" -type f -path '*Standalone/QUILLMAR' | head -n 1)
fi
[ -x "$app" ] || { echo "standalone-cpu: no Standalone app under $build" >&2; exit 1; }

for _ in $(seq "$runs"); do
  bash "$root/scripts/in-standalone-window.sh" "$app" '
    # Pointer in a corner of the screen, off the window; then let the opening sweep, the flash
    # and the pointer glow settle.
    xdotool mousemove 799 599
    sleep 5

    # Fields 14 and 15 of /proc/<pid>/stat: user and system time in clock ticks. The command
    # name (field 2) holds no spaces here.
    cpu_ticks() { awk "{ print \$14 + \$15 }" "/proc/$APP_PID/stat"; }
    start=$(cpu_ticks)
    sleep "$SECONDS_MEASURED"
    end=$(cpu_ticks)
    hz=$(getconf CLK_TCK)
    awk -v d=$((end - start)) -v hz="$hz" -v s="$SECONDS_MEASURED" \
      "BEGIN { printf \"standalone-cpu: idle window, %d s: %.2f %% of one core (%d ticks of 1/%d s)\n\", s, 100 * d / hz / s, d, hz }"
  '
done
