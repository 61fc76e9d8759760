#!/usr/bin/env bash
# Measures the game as a player runs it:
#   - time from the process start to its first paint on screen (and, beside
#     it, to its window being mapped), beside a bare Qt window and a bare Qt
#     window that shows one label in the game's fonts, started the same way
#     in the same run, interleaved; on two set-ups:
#       bare:    a private X server alone, the sound through SDL's
#                file-writing driver;
#       desktop: a private X server with openbox as the window manager and
#                a private PulseAudio server playing into a null sink;
#       kwin:    KDE Plasma's compositor on Wayland (nested in a private X
#                server), the game started as that session starts it;
#   - CPU time of the process over a whole game, as a share of one core, and
#     peak resident memory over a whole game beside the bare window (on the
#     bare set-up).
# Then runs the benchmarks of the drawing and the mixer.
# The first paint is what a player sees: a window is mapped blank, and shows
# anything only once its first paint reaches the X server. Each program
# starts with bench/first_paint_probe preloaded, which notes that moment.
# Last, the score board on large files (bench/bench_scores), each case in a
# process of its own, so that the peak memory it reports is its own.
# START_ONLY=1 measures the start-up alone; SCORES_ONLY=1 the score board
# alone (no X server needed); RUNS sets the rounds (default 7).
# Needs Xvfb, xdotool, openbox and pulseaudio (tools/setup.sh installs them).
# Usage: bench/measure.sh [build dir]   (default: build)
set -eu
cd "$(dirname "$0")/.."
# The build folder as an absolute path (a relative one is taken from the top
# of the tree): the runs below start from a folder of their own.
BUILD="${1:-build}"
[ -d "$BUILD" ] || { echo "no build folder $BUILD" >&2; exit 1; }
BUILD=$(cd "$BUILD" && pwd)
GAME="$BUILD/pelmar-quandle"
BARE="$BUILD/bench/bare_window"
PROBE="$BUILD/bench/libfirst_paint_probe.so"
RUNS=${RUNS:-7}

measure_scores() {
  local b="$BUILD/bench/bench_scores" name
  [ -x "$b" ] || { echo "missing $b: build with -DPELMAR_BENCH=ON" >&2; return 1; }
  for name in $("$b" --benchmark_list_tests 2>/dev/null); do
    "$b" --benchmark_filter="^${name}\$" 2>/dev/null | grep '^BM_'
  done
}
if [ "${SCORES_ONLY:-0}" = 1 ]; then
  measure_scores
  exit 0
fi
for p in "$GAME" "$BARE" "$PROBE"; do
  [ -f "$p" ] || { echo "missing $p: build with -DPELMAR_BENCH=ON" >&2; exit 1; }
done
for tool in Xvfb xdotool openbox pulseaudio; do
  command -v "$tool" >/dev/null || { echo "missing $tool (tools/setup.sh installs it)" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/pelmar-measure.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT

# start_x <file>: a private X server; sets DISPLAY and X_PID.
start_x() {
  exec 9>"$1"
  # (-noreset: no pause between runs while the server resets after its
  # last client, as a desktop's window manager keeps it from doing)
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  X_PID=$!
  for _ in $(seq 1 100); do [ -s "$1" ] && break; sleep 0.05; done
  exec 9>&-
  export DISPLAY=":$(head -n1 "$1")"
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Milliseconds from the start of a program to its window being mapped, and
# to its first paint reaching the X server (noted by bench/first_paint_probe,
# preloaded into the program): prints "mapped painted".
time_to_window() {
  local title="$1" t0 t1 pid painted="$WORK/painted"
  shift
  rm -f "$painted"
  t0=$(date +%s%N)
  PELMAR_FIRST_PAINT_FILE="$painted" LD_PRELOAD="$PROBE" "$@" >/dev/null 2>&1 &
  pid=$!
  # (timeout: a search can hang while windows of the last run go away)
  until timeout 2 xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  t1=$(date +%s%N)
  for _ in $(seq 1 400); do [ -s "$painted" ] && break; sleep 0.005; done
  if kill "$pid" 2>/dev/null; then
    wait "$pid" 2>/dev/null || true
  else
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    echo "note: $(basename "$1") ended by itself (status $status) before it was stopped" >&2
  fi
  # The next run starts once this window is gone.
  for _ in $(seq 1 200); do
    timeout 2 xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 || break
    sleep 0.01
  done
  if [ -s "$painted" ]; then
    echo "$(( (t1 - t0) / 1000000 )) $(( ($(cat "$painted") - t0) / 1000000 ))"
  else
    echo "note: no paint of $(basename "$1") was seen" >&2
    echo "$(( (t1 - t0) / 1000000 )) 999999"
  fi
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# start_up <set-up name>: RUNS rounds of the three programs, interleaved;
# prints the medians and the ratios, to the first paint and to the mapping.
start_up() {
  local name="$1" i
  : >"$WORK/bare.ms"; : >"$WORK/text.ms"; : >"$WORK/game.ms"
  # (BARE_QPA: the platform the bare windows are put on, where the game
  # picks one that Qt would not pick by itself)
  local pre=(env)
  [ -n "${BARE_QPA:-}" ] && pre=(env QT_QPA_PLATFORM="$BARE_QPA")
  for i in $(seq "$RUNS"); do
    time_to_window "Bare Qt window" "${pre[@]}" "$BARE" >>"$WORK/bare.ms"
    time_to_window "Bare Qt window with text" "${pre[@]}" "$BARE" --text >>"$WORK/text.ms"
    time_to_window "Welcome to Pelmar Quandle V1.01 - Created by The Quillfen" "$GAME" >>"$WORK/game.ms"
  done
  local col what bare text game
  for col in 2 1; do
    [ "$col" = 2 ] && what="first paint on screen" || what="window mapped"
    bare=$(cut -d' ' -f$col "$WORK/bare.ms" | median)
    text=$(cut -d' ' -f$col "$WORK/text.ms" | median)
    game=$(cut -d' ' -f$col "$WORK/game.ms" | median)
    printf 'Start to %s, %-8s game %s ms, bare Qt window %s ms, with text %s ms: %s x the bare window with text, %s x the bare window (medians of %s)\n' \
      "$what" "$name:" "$game" "$bare" "$text" \
      "$(awk -v a="$game" -v b="$text" 'BEGIN { printf "%.2f", a / b }')" \
      "$(awk -v a="$game" -v b="$bare" 'BEGIN { printf "%.2f", a / b }')" "$RUNS"
  done
}

ROOT=$PWD
mkdir -p "$WORK/cwd"; cd "$WORK/cwd"

# The desktop: openbox on an X server of its own, PulseAudio with a null sink.
start_x "$WORK/display-desktop"
desktop_x=$X_PID
mkdir -m 700 "$WORK/runtime"
XDG_RUNTIME_DIR="$WORK/runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --load=module-native-protocol-unix --load="module-null-sink sink_name=out" >"$WORK/pulseaudio.log" 2>&1 &
pulse_pid=$!
openbox >/dev/null 2>&1 &
openbox_pid=$!
for _ in $(seq 1 200); do
  [ -S "$WORK/runtime/pulse/native" ] && xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.05
done
[ -S "$WORK/runtime/pulse/native" ] || { echo "PulseAudio did not start:" >&2; cat "$WORK/pulseaudio.log" >&2; exit 1; }
desktop=$(XDG_RUNTIME_DIR="$WORK/runtime" start_up desktop)
kill "$openbox_pid" "$pulse_pid" "$desktop_x" 2>/dev/null || true
wait "$openbox_pid" "$pulse_pid" "$desktop_x" 2>/dev/null || true

# KDE Plasma's Wayland session: KWin nested in an X server of its own, the
# programs started as the session starts them (both displays, a Wayland
# session). The game picks XWayland; the bare windows are put there too,
# where the probe sees their paints. Skipped without kwin_wayland.
kwin=""
if command -v kwin_wayland >/dev/null; then
  start_x "$WORK/display-kwin"
  kwin_x=$X_PID
  mkdir -m 700 "$WORK/runtime-kwin"
  cp "$(command -v kwin_wayland)" "$WORK/kwin_wayland" # without its file capability
  XDG_RUNTIME_DIR="$WORK/runtime-kwin" HOME="$WORK" dbus-run-session -- "$WORK/kwin_wayland" \
    --x11-display "$DISPLAY" --socket pelmar-wl --xwayland --width 1024 --height 768 >"$WORK/kwin.log" 2>&1 &
  kwin_pid=$!
  xwayland=""
  for _ in $(seq 1 300); do
    for c in $(ps -o pid= --ppid "$kwin_pid"); do
      xwayland=$(ps -o args= --ppid "$c" | sed -n 's/^.*Xwayland \(:[0-9]*\) .*$/\1/p' | head -n1)
      [ -n "$xwayland" ] && break
    done
    [ -n "$xwayland" ] && DISPLAY="$xwayland" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  kwin=$(DISPLAY="$xwayland" WAYLAND_DISPLAY=pelmar-wl XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$WORK/runtime-kwin" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio-kwin.raw" BARE_QPA=xcb start_up kwin)
  kwin_children=$(ps -o pid= --ppid "$kwin_pid" | tr '\n' ' ')
  kill $kwin_children "$kwin_pid" 2>/dev/null || true
  kill "$kwin_x" 2>/dev/null || true
  wait "$kwin_pid" "$kwin_x" 2>/dev/null || true
fi

# The bare X server, the sound into a file; the rest of the figures too.
start_x "$WORK/display"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"
bare=$(start_up bare)
if [ "${START_ONLY:-0}" = 1 ]; then
  echo "$bare"
  echo "$desktop"
  [ -n "$kwin" ] && echo "$kwin"
  exit 0
fi

# Peak memory of the bare window after a second on screen.
"$BARE" >/dev/null 2>&1 &
bare_pid=$!
sleep 1.5
bare_hwm=$(awk '/VmHWM/ {print $2}' /proc/$bare_pid/status)
kill $bare_pid; wait $bare_pid 2>/dev/null || true

# A whole game: CPU and peak memory. (The about window opens by itself.)
"$GAME" >/dev/null 2>&1 &
pid=$!
until xdotool search --onlyvisible --name "^About Pelmar Tovo Quandle\$" >/dev/null 2>&1; do sleep 0.05; done
xdotool key Return
sleep 0.5
main=$(xdotool search --onlyvisible --name "^Welcome to Pelmar Quandle" 2>/dev/null | head -n1)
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
echo "$bare"
echo "$desktop"
[ -n "$kwin" ] && echo "$kwin"
echo "Peak resident memory:         game $(( game_hwm / 1024 )) MB, bare Qt window $(( bare_hwm / 1024 )) MB, difference $(( (game_hwm - bare_hwm) / 1024 )) MB (goal 20 MB at most)"

cd "$ROOT"
for b in "$BUILD"/bench/bench_render "$BUILD"/bench/bench_mixer; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.2 2>/dev/null
done
measure_scores
