#!/usr/bin/env bash
# The program as the only client of an X server (a bare server, or one that
# xinit started for it alone): an X server resets when its last client goes,
# and refuses connections while it does. Started eight times over, each time
# with nothing else connected, the program must show its window every time.
. "$(dirname "$0")/lib.sh"

# The server notes each client's connection in its log (with its process):
# the run connects only once the program holds its own.
E2E_XVFB_ARGS="-audit 4"
e2e_start_x
mkdir -p "$E2E_WORK/cwd"
export SDL_AUDIODRIVER=dummy

# A check: the program has made its second connection to the server (the
# display check's, then the toolkit's), or has ended.
connected_twice() {
  ! kill -0 "$E2E_APP_PID" 2>/dev/null ||
    [ "$(grep -c "connected from .*pid=$E2E_APP_PID )" "$E2E_WORK/xvfb.log")" -ge 2 ]
}

for run in 1 2 3 4 5 6 7 8; do
  ( cd "$E2E_WORK/cwd" && exec "$E2E_BIN" ) >"$E2E_WORK/app.log" 2>&1 &
  E2E_APP_PID=$!
  # No one else connects until the program has connected itself.
  e2e_wait 20 connected_twice || e2e_fail "run $run: the program did not connect to the X server"
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "run $run: the program ended: $(head -n1 "$E2E_WORK/app.log")"
  e2e_wait 10 e2e_window "^Welcome to Pelmar Quandle" >/dev/null || e2e_fail "run $run: no main window"
  kill "$E2E_APP_PID"
  wait "$E2E_APP_PID" 2>/dev/null
  E2E_APP_PID=""
done
e2e_log "the window showed in all 8 runs"
