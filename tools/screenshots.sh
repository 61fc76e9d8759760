#!/usr/bin/env bash
# Plays one game under a private X server and keeps what a player sees: the
# about window, the idle window, a frame every 0.7 s of play (g01.png ...),
# the game-over window, the name entry and the score board.
# Usage: tools/screenshots.sh OUTDIR [build dir]
# Pick the frames for docs/screenshots/ by hand: the target in each row, with
# flour on it.
set -eu
out="$(mkdir -p "$1" && cd "$1" && pwd)"
build="$(cd "${2:-build}" && pwd)"
reader="$build/tests/pelmar-readheader"
work=$(mktemp -d /tmp/pelmar-shots.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
exec 9>"$work/display"
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
exec 9>&-
export DISPLAY=":$(head -n1 "$work/display")" SDL_AUDIODRIVER=dummy

window() { # title pattern -> id, waiting for it
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window $1" >&2; exit 1
}
shoot() { # window id, file
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$2"
}

cd "$work"
"$build/pelmar-quandle" >/dev/null 2>&1 &
about=$(window "^About Pelmar Tovo Quandle$"); sleep 0.3; shoot "$about" "$out/about.png"
xdotool key Return; sleep 0.5
main=$(window "^Welcome to Pelmar Quandle"); shoot "$main" "$out/idle.png"
eval "$(xdotool getwindowgeometry --shell "$main")"; mx=$X; my=$Y
xdotool mousemove --window "$main" 745 19 click 1
"$reader" --play "$mx" "$my" 0 >/dev/null 2>&1 &
for i in $(seq -w 1 40); do sleep 0.7; shoot "$main" "$out/g$i.png"; done
over=$(window "^Game Over!$"); sleep 2.5; shoot "$over" "$out/game-over.png"
xdotool mousemove --window "$over" 92 256 click 1
leader=$(window "^Local HighScore Board$"); xdotool type "Ada"; shoot "$leader" "$out/name-entry.png"
xdotool key Return
board=$(window "^Local Highscore Table...$"); sleep 0.3; shoot "$board" "$out/score-board.png"
