#!/usr/bin/env bash
# Runs the Standalone app on a virtual display, waits for its window, runs the given commands
# there with APP_PID and WINDOW set, and ends the app. The app gets an empty HOME of its own, so
# that no saved window position or audio setting of an earlier run plays a part.
#   scripts/in-standalone-window.sh <app> '<commands>'
set -euo pipefail
export APP="$1" COMMANDS="$2"

xvfb-run -a -s "-screen 0 800x600x24" bash -euo pipefail -c '
  home=$(mktemp -d)
  HOME="$home" "$APP" >/dev/null 2>&1 &
  export APP_PID=$!
  trap "kill $APP_PID 2>/dev/null || true; wait $APP_PID 2>/dev/null || true; rm -rf \"$home\"" EXIT

  WINDOW=$(timeout 60 xdotool search --sync --onlyvisible --name QUILLMAR | head -n 1)
  [ -n "$WINDOW" ] || { echo "$(basename "$APP"): the Standalone app opened no window" >&2; exit 1; }
  export WINDOW
  bash -euo pipefail -c "$COMMANDS"
'
