#!/usr/bin/env bash
# The program as the only client of an X server (a bare server, or one that
# xinit started for it alone): an X server resets when its last client goes,
# and refuses connections while it does. Started eight times over, each time
# with nothing else connected, the program must show its window every time.
. "$(dirname "$0")/lib.sh"

e2e_start_x
mkdir -p "$E2E_WORK/cwd"
export SDL_AUDIODRIVER=dummy
for run in 1 2 3 4 5 6 7 8; do
  ( cd "$E2E_WORK/cwd" && exec "$E2E_BIN" ) >"$E2E_WORK/app.log" 2>&1 &
  E2E_APP_PID=$!
  # No one else connects until the program has had time to connect itself.
  sleep 1.5
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "run $run: the program ended: $(head -n1 "$E2E_WORK/app.log")"
  xdotool search --onlyvisible --name "^Welcome to Pelmar Quandle" >/dev/null 2>&1 || e2e_fail "run $run: no main window"
  kill "$E2E_APP_PID"
  wait "$E2E_APP_PID" 2>/dev/null
  E2E_APP_PID=""
  sleep 0.2
done
e2e_log "the window showed in all 8 runs"
