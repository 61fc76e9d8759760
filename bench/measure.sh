#!/usr/bin/env bash
# Measures the game as a player runs it, under a private X server, with its
# sound going through SDL's file-writing driver:
#   - CPU time of the process over a whole game, as a share of one core;
#   - time from the process start to its window on screen, beside a bare Qt
#     window started the same way in the same run;
#   - peak resident memory over a whole game, beside the bare window.
# Then runs the benchmarks of the drawing and the mixer.
# Usage: bench/measure.sh [build dir]   (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
GAME="$BUILD/pelmar-quandle"
BARE="$BUILD/bench/bare_window"
RUNS=5
for p in "$GAME" "$BARE"; do
  [ -x "$p" ] || { echo "missing $p: build with -DPELMAR_BENCH=ON" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/pelmar-measure.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT

exec 9>"$WORK/display"
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 1 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
exec 9>&-
export DISPLAY=":$(head -n1 "$WORK/display")"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"
mkdir -p "$WORK/cwd"; cd "$WORK/cwd"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Milliseconds from the start of a program to its window being mapped.
time_to_window() {
  local prog="$1" title="$2" t0 t1 pid
  t0=$(date +%s%N)
  "$prog" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do sleep 0.005; done
  t1=$(date +%s%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $(( (t1 - t0) / 1000000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

game_start=$(for _ in $(seq $RUNS); do time_to_window "$OLDPWD/$GAME" "Welcome to Pelmar Quandle V1.01 - Created by The Quillfen"; done | median)
bare_start=$(for _ in $(seq $RUNS); do time_to_window "$OLDPWD/$BARE" "Bare Qt window"; done | median)

# Peak memory of the bare window after a second on screen.
"$OLDPWD/$BARE" >/dev/null 2>&1 &
bare_pid=$!
sleep 1.5
bare_hwm=$(awk '/VmHWM/ {print $2}' /proc/$bare_pid/status)
kill $bare_pid; wait $bare_pid 2>/dev/null || true

# A whole game: CPU and peak memory. (The about window opens by itself.)
"$OLDPWD/$GAME" >/dev/null 2>&1 &
pid=$!
until xdotool search --onlyvisible --name "^About Pelmar Tovo Quandle\$" >/dev/null 2>&1; do sleep 0.05; done
xdotool key Return
sleep 0.5
main=$(xdotool search --name "^Welcome to Pelmar Quandle" | head -n1)
ticks=$(getconf CLK_TCK)
cpu0=$(awk '{print $14 + $15}' /proc/$pid/stat); t0=$(now_ms)
xdotool mousemove --window "$main" 745 19 click 1
# Keep the mouse busy: aim back and forth and throw, as a player does.
for i in $(seq 1 60); do
  xdotool mousemove --window "$main" $(( (i * 137) % 760 + 10 )) 300 click 1
  sleep 0.5
done
until xdotool search --onlyvisible --name "^Game Over!\$" >/dev/null 2>&1; do sleep 0.05; done
cpu1=$(awk '{print $14 + $15}' /proc/$pid/stat); t1=$(now_ms)
game_hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
kill $pid; wait $pid 2>/dev/null || true

cpu_share=$(awk -v c=$(( cpu1 - cpu0 )) -v hz="$ticks" -v ms=$(( t1 - t0 )) 'BEGIN { printf "%.2f", 100 * (c / hz) / (ms / 1000) }')
echo "CPU over a whole game:        ${cpu_share} % of one core ($(( t1 - t0 )) ms of play; goal under 3 %)"
echo "Start to window on screen:    game ${game_start} ms, bare Qt window ${bare_start} ms, ratio $(awk -v a="$game_start" -v b="$bare_start" 'BEGIN { printf "%.2f", a / b }') (goal within 1.3)"
echo "Peak resident memory:         game $(( game_hwm / 1024 )) MB, bare Qt window $(( bare_hwm / 1024 )) MB, difference $(( (game_hwm - bare_hwm) / 1024 )) MB (goal 20 MB at most)"

cd "$OLDPWD"
for b in "$BUILD"/bench/bench_render "$BUILD"/bench/bench_mixer; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.2 2>/dev/null
done
