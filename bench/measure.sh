#!/usr/bin/env bash
# Measures the game as a player runs it:
#   - time from the process start to its first paint on screen (and, beside
#     it, to its window being mapped), beside a bare Qt window and a bare Qt
#     window that shows one label in the game's fonts, started the same way
#     in the same run, interleaved; on three set-ups:
#       bare:    a private X server alone, the sound through SDL's
#                file-writing driver;
#       desktop: a private X server with openbox as the window manager and
#                a private PulseAudio server playing into a null sink;
#       kwin:    KDE Plasma's compositor on Wayland (nested in a private X
#                server), the game started as that session starts it;
#   - on the bare set-up, in GAME_RUNS rounds (default 3), each of them
#     interleaved: the CPU time of a whole game as a share of one core, the
#     player's mouse aiming and throwing twice a second; beside it a bare Qt
#     window that shows a whole frame of the display's size 25 times a second
#     (bare_window --frames), driven by the same mouse over the same time:
#     what any Qt program pays to show the game's frames; the game's CPU share
#     while it stands idle with no game running (5 s after the about window is
#     closed); and the peak resident memory of the game over a whole game
#     beside the bare window's.
#   - from a click on Play! to the game-start sound, with the games silent
#     before it, on PulseAudio and on PipeWire (click_rounds, below), in
#     CLICK_RUNS rounds (default 15), the games interleaved, each beside the
#     others in the same recording: the medians and spreads, and this
#     build's difference to each BASELINE round by round; then, the games
#     idle and silent, the wake-ups of each game's main thread a second
#     (the kernel's count) and its CPU.
# Then runs the benchmarks of the drawing and the mixer.
# The first paint is what a player sees: a window is mapped blank, and shows
# anything only once its first paint reaches the X server. Each program
# starts with bench/first_paint_probe preloaded, which notes that moment.
# Last, the score board on large files (bench/bench_scores), each case in a
# process of its own, so that the peak memory it reports is its own.
# BASELINE=path/to/another/pelmar-quandle measures that program too, in the
# same rounds, interleaved with this build's (before and after a change, side
# by side: build the other version's game in a tree of its own); several
# programs, separated by blanks, are measured each in turn.
# START_ONLY=1 measures the start-up alone; GAME_ONLY=1 the whole games
# alone; CLICKS_ONLY=1 the clicks to the sound alone (CLICK_SERVERS: "pulse
# pipewire" by default); SCORES_ONLY=1 the score board alone (no X server needed); SETUPS
# names the set-ups of the start-up (default "bare desktop kwin"); RUNS sets
# the rounds of the start-up (default 7), GAME_RUNS those of the whole game.
# Needs Xvfb, xdotool, openbox, pulseaudio, pipewire with wireplumber, xev,
# xwininfo and python3 (tools/setup.sh installs them).
# Usage: [BASELINE=program] bench/measure.sh [build dir]   (default: build)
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
GAME_RUNS=${GAME_RUNS:-3}
# The game programs measured: this build's ("game"), and those BASELINE
# names ("baseline", "baseline2", ...).
declare -A PROGRAM=([game]="$GAME")
GAMES=(game)
n=0
for b in ${BASELINE:-}; do
  [ -x "$b" ] || { echo "BASELINE $b is no program" >&2; exit 1; }
  n=$(( n + 1 ))
  label=baseline; [ "$n" -gt 1 ] && label="baseline$n"
  PROGRAM[$label]=$(cd "$(dirname "$b")" && pwd)/$(basename "$b")
  GAMES+=("$label")
done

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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

program_of() { echo "${PROGRAM[$1]}"; }

# start_up <set-up name>: RUNS rounds of the bare windows and the games,
# interleaved; prints the medians and the ratios, to the first paint and to
# the mapping.
start_up() {
  local name="$1" i g
  : >"$WORK/bare.ms"; : >"$WORK/text.ms"
  for g in "${GAMES[@]}"; do : >"$WORK/$g.ms"; done
  # (BARE_QPA: the platform the bare windows are put on, where the game
  # picks one that Qt would not pick by itself)
  local pre=(env)
  [ -n "${BARE_QPA:-}" ] && pre=(env QT_QPA_PLATFORM="$BARE_QPA")
  for i in $(seq "$RUNS"); do
    time_to_window "Bare Qt window" "${pre[@]}" "$BARE" >>"$WORK/bare.ms"
    time_to_window "Bare Qt window with text" "${pre[@]}" "$BARE" --text >>"$WORK/text.ms"
    for g in "${GAMES[@]}"; do
      time_to_window "Welcome to Pelmar Quandle V1.01 - Created by The Quillfen" "$(program_of "$g")" >>"$WORK/$g.ms"
    done
  done
  local col what bare text game line
  for col in 2 1; do
    [ "$col" = 2 ] && what="first paint on screen" || what="window mapped"
    bare=$(cut -d' ' -f$col "$WORK/bare.ms" | median)
    text=$(cut -d' ' -f$col "$WORK/text.ms" | median)
    line=$(printf 'Start to %s, %-8s bare Qt window %s ms, with text %s ms;' "$what" "$name:" "$bare" "$text")
    for g in "${GAMES[@]}"; do
      game=$(cut -d' ' -f$col "$WORK/$g.ms" | median)
      line+=" $g $game ms: $(ratio "$game" "$text") x the window with text, $(ratio "$game" "$bare") x the bare window;"
    done
    echo "$line (medians of $RUNS)"
  done
}

# The processor time of a process's threads in nanoseconds (the scheduler's
# own count, finer than the clock ticks of /proc/PID/stat; the threads of the
# game and the bare window live as long as they do).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }
# share <ns> <ms>: a share of one core, in per cent.
share() { awk -v c="$1" -v ms="$2" 'BEGIN { printf "%.2f", 100 * (c / 1e6) / ms }'; }

# The player: over the display of window <id>, aims at a place that moves
# back and forth and throws, twice a second, until <ms> have passed since
# <start ms> or, with a title, a window of that title shows.
play_mouse() {
  local win="$1" start="$2" ms="$3" until_title="${4:-}" i=0
  while [ $(( $(now_ms) - start )) -lt "$ms" ]; do
    i=$(( i + 1 ))
    xdotool mousemove --window "$win" $(( (i * 137) % 760 + 10 )) 300 click 1
    if [ -n "$until_title" ] && xdotool search --onlyvisible --name "^$until_title\$" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.5
  done
}

# whole_game <program>: the game idle for 5 s once its about window is
# closed, then a whole game with the player's mouse; prints "idle share,
# game share, game ms, peak kB".
whole_game() {
  local pid main c0 t0 c1 t1 idle
  "$1" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "^About Pelmar Tovo Quandle\$" >/dev/null 2>&1; do sleep 0.05; done
  xdotool key Return # to the about window, which has the focus
  sleep 1
  main=$(xdotool search --onlyvisible --name "^Welcome to Pelmar Quandle" 2>/dev/null | head -n1)
  c0=$(cpu_ns "$pid"); t0=$(now_ms)
  sleep 5
  c1=$(cpu_ns "$pid"); t1=$(now_ms)
  idle=$(share $(( c1 - c0 )) $(( t1 - t0 )))
  c0=$(cpu_ns "$pid"); t0=$(now_ms)
  xdotool mousemove --window "$main" 745 19 click 1 # Play!
  play_mouse "$main" "$t0" 60000 "Game Over!"
  until xdotool search --onlyvisible --name "^Game Over!\$" >/dev/null 2>&1; do sleep 0.05; done
  c1=$(cpu_ns "$pid"); t1=$(now_ms)
  echo "$idle $(share $(( c1 - c0 )) $(( t1 - t0 ))) $(( t1 - t0 )) $(peak_kb "$pid")"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

# frames_for <ms>: the bare window with frames, driven by the same mouse for
# <ms>; prints "share, peak kB".
frames_for() {
  local pid win c0 t0 c1 t1
  "$BARE" --frames >/dev/null 2>&1 &
  pid=$!
  until win=$(xdotool search --onlyvisible --name "^Bare Qt window with frames\$" 2>/dev/null); do sleep 0.05; done
  sleep 1
  c0=$(cpu_ns "$pid"); t0=$(now_ms)
  play_mouse "$(echo "$win" | head -n1)" "$t0" "$1"
  c1=$(cpu_ns "$pid"); t1=$(now_ms)
  echo "$(share $(( c1 - c0 )) $(( t1 - t0 ))) $(peak_kb "$pid")"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

# GAME_RUNS rounds of whole games and the window with frames, interleaved;
# prints the medians and the ratios.
whole_games() {
  local i g out ms
  : >"$WORK/frames.cpu"
  for g in "${GAMES[@]}"; do : >"$WORK/$g.cpu"; done
  for i in $(seq "$GAME_RUNS"); do
    for g in "${GAMES[@]}"; do
      out=$(whole_game "$(program_of "$g")")
      echo "$out" >>"$WORK/$g.cpu"
      [ "$g" = game ] && ms=$(echo "$out" | cut -d' ' -f3)
    done
    frames_for "$ms" >>"$WORK/frames.cpu"
  done
  # Peak memory of the bare window after a second and a half on screen.
  local bare_pid bare_hwm
  "$BARE" >/dev/null 2>&1 &
  bare_pid=$!
  sleep 1.5
  bare_hwm=$(peak_kb "$bare_pid")
  kill "$bare_pid"; wait "$bare_pid" 2>/dev/null || true

  local frames game idle hwm
  frames=$(cut -d' ' -f1 "$WORK/frames.cpu" | median)
  echo "CPU over a whole game (medians of $GAME_RUNS rounds; the window with frames over the same time): window with frames $frames % of one core"
  for g in "${GAMES[@]}"; do
    game=$(cut -d' ' -f2 "$WORK/$g.cpu" | median)
    idle=$(cut -d' ' -f1 "$WORK/$g.cpu" | median)
    hwm=$(cut -d' ' -f4 "$WORK/$g.cpu" | median)
    echo "  $g: $game % of one core, $(ratio "$game" "$frames") x the window with frames (goal 1.3 x at most); idle $idle %; peak memory $(( hwm / 1024 )) MB, bare Qt window $(( bare_hwm / 1024 )) MB, difference $(( (hwm - bare_hwm) / 1024 )) MB"
  done
  echo "  each round (idle %, game %, ms of play, peak kB; window with frames %, peak kB):"
  for g in "${GAMES[@]}"; do sed "s/^/    $g: /" "$WORK/$g.cpu"; done
  sed 's/^/    window with frames: /' "$WORK/frames.cpu"
}

ROOT=$PWD
mkdir -p "$WORK/cwd"; cd "$WORK/cwd"

# The desktop: openbox on an X server of its own, PulseAudio with a null sink.
measure_desktop() {
  start_x "$WORK/display-desktop"
  local desktop_x=$X_PID pulse_pid openbox_pid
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
  XDG_RUNTIME_DIR="$WORK/runtime" start_up desktop
  kill "$openbox_pid" "$pulse_pid" "$desktop_x" 2>/dev/null || true
  wait "$openbox_pid" "$pulse_pid" "$desktop_x" 2>/dev/null || true
}

# KDE Plasma's Wayland session: KWin nested in an X server of its own, the
# programs started as the session starts them (both displays, a Wayland
# session). The game picks XWayland; the bare windows are put there too,
# where the probe sees their paints.
measure_kwin() {
  start_x "$WORK/display-kwin"
  local kwin_x=$X_PID kwin_pid xwayland c kwin_children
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
  DISPLAY="$xwayland" WAYLAND_DISPLAY=pelmar-wl XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$WORK/runtime-kwin" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio-kwin.raw" BARE_QPA=xcb start_up kwin
  kwin_children=$(ps -o pid= --ppid "$kwin_pid" | tr '\n' ' ')
  kill $kwin_children "$kwin_pid" 2>/dev/null || true
  kill "$kwin_x" 2>/dev/null || true
  wait "$kwin_pid" "$kwin_x" 2>/dev/null || true
}

# --- From a click on Play! to the game-start sound -------------------------
# The games (this build's and the BASELINE ones) side by side on an X server
# of their own, their sound going to one server: "pulse", a PulseAudio null
# sink; "pipewire", PipeWire's null sink (SDL's PipeWire driver), the sink's
# output recorded unchanged (U8 mono, 11025 a second). In each of CLICK_RUNS
# rounds (default 15) every game in turn, silent for two seconds, gets a
# click on Play!, and a second click 1.5 s later stops its game again. The
# click is stamped by the X server: the same xdotool call sets a property on
# the root window right after the button's release (the game starts on the
# release), and the server's PropertyNotify carries its time, a millisecond
# of the system's monotonic clock. The recording's sample 0 is placed on
# that clock by watching the file grow (the earliest moment its size allows).
# The sound's onset is the first sample 3 or more from silence (128) after
# the click. Then, the games idle and silent, the kernel's count of each
# game's main-thread wake-ups (voluntary context switches) and its CPU over
# 10 s.
ONSET_PY='
import os, sys, time
RATE = 11025
def now_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0
cmd = sys.argv[1]
if cmd == "origin":  # file seconds: the moment of sample 0, in monotonic ms
    path, until = sys.argv[2], now_ms() + float(sys.argv[3]) * 1000
    best = None
    while now_ms() < until:
        t = now_ms()
        size = os.stat(path).st_size
        t = (t + now_ms()) / 2
        o = t - size * 1000.0 / RATE
        best = o if best is None or o < best else best
        time.sleep(0.002)
    print("%.1f" % best)
elif cmd == "onset":  # file origin click-ms: ms from the click to the sound, or "none"
    path, origin, click = sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
    data = open(path, "rb").read()
    start = max(0, int((click - origin) * RATE / 1000))
    for i in range(start, min(len(data), start + RATE * 2)):
        if abs(data[i] - 128) >= 3:
            print("%.1f" % (origin + i * 1000.0 / RATE - click))
            break
    else:
        print("none")
elif cmd == "now":
    print("%.1f" % now_ms())
'
onset_py() { python3 -c "$ONSET_PY" "$@"; }

# Prints "median (q1 to q3)" of the numbers on stdin.
spread() {
  sort -n | awk '{ a[NR] = $1 } END { if (NR == 0) { print "none"; exit }
    printf "%s (%s to %s)", a[int((NR + 1) / 2)], a[int((NR + 3) / 4)], a[int((3 * NR + 3) / 4)] }'
}

# click_rounds <pulse|pipewire>: the rounds on that server; prints the
# figures.
click_rounds() {
  local server="$1" rec="$WORK/clicks-$1.raw" xev_log="$WORK/xev-$1.log" rec_pid server_pids=() g i pid w
  local -A pid_of win_of
  exec 9>"$WORK/display-clicks-$1"
  Xvfb -displayfd 9 -screen 0 $(( 800 * ${#GAMES[@]} ))x700x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  local x_pid=$!
  for _ in $(seq 1 100); do [ -s "$WORK/display-clicks-$1" ] && break; sleep 0.05; done
  exec 9>&-
  export DISPLAY=":$(head -n1 "$WORK/display-clicks-$1")"
  local runtime="$WORK/runtime-clicks-$1"
  mkdir -m 700 "$runtime"
  export XDG_RUNTIME_DIR="$runtime"
  unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE PULSE_SERVER
  printf 'autospawn = no\n' >"$WORK/client.conf"
  export PULSE_CLIENTCONFIG="$WORK/client.conf"
  if [ "$server" = pulse ]; then
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --load=module-native-protocol-unix \
      --load="module-null-sink sink_name=out rate=11025 format=u8 channels=1" >"$WORK/pulse-clicks.log" 2>&1 &
    server_pids+=($!)
    for _ in $(seq 1 200); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
    parec -d out.monitor --format=u8 --rate=11025 --channels=1 --latency-msec=10 --raw >"$rec" 2>/dev/null &
    rec_pid=$!
  else
    dbus-daemon --session --nofork --nopidfile --print-address=1 >"$WORK/bus-address" 2>/dev/null &
    server_pids+=($!)
    for _ in $(seq 1 100); do [ -s "$WORK/bus-address" ] && break; sleep 0.05; done
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus-address")
    export XDG_CONFIG_HOME="$WORK/config-clicks"
    mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
    cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/pelmar-out.conf" <<'CONF'
context.properties = { default.clock.rate = 11025  default.clock.allowed-rates = [ 11025 ] }
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink  node.name = out  media.class = Audio/Sink
             audio.position = [ MONO ]  audio.rate = 11025  object.linger = true
             monitor.channel-volumes = true } }
]
CONF
    pipewire >"$WORK/pipewire-clicks.log" 2>&1 &
    server_pids+=($!)
    for _ in $(seq 1 100); do pw-cli info 0 >/dev/null 2>&1 && break; sleep 0.05; done
    wireplumber >"$WORK/wireplumber-clicks.log" 2>&1 &
    server_pids+=($!)
    for _ in $(seq 1 200); do pw-metadata 0 default.audio.sink 2>/dev/null | grep -q '"out"' && break; sleep 0.05; done
    local raw=()
    pw-record --help 2>&1 | grep -q -- '--raw' && raw=(--raw)
    pw-record "${raw[@]}" --target out -P '{ stream.capture.sink = true }' --latency 10ms \
      --rate 11025 --channels 1 --format u8 - >"$rec" 2>/dev/null &
    rec_pid=$!
  fi
  for _ in $(seq 1 100); do [ -s "$rec" ] && break; sleep 0.05; done
  [ -s "$rec" ] || { echo "nothing recorded from $server" >&2; kill "$rec_pid" "${server_pids[@]}" "$x_pid"; return 1; }
  local root
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  xev -root -event property >"$xev_log" 2>/dev/null &
  local xev_pid=$!

  # The games, one beside the other, their about windows closed, their
  # tunes stopped (a game started and stopped).
  i=0
  for g in "${GAMES[@]}"; do
    "$(program_of "$g")" >"$WORK/clicks-$g.log" 2>&1 &
    pid=$!
    pid_of[$g]=$pid
    for _ in $(seq 1 600); do
      w=$(xdotool search --onlyvisible --pid "$pid" --name "^About Pelmar Tovo Quandle\$" 2>/dev/null | head -n1) && [ -n "$w" ] && break
      sleep 0.05
    done
    # Closed with Return, as whole_game does (it has the focus), until it
    # has gone.
    for _ in $(seq 1 100); do
      xdotool search --onlyvisible --pid "$pid" --name "^About Pelmar Tovo Quandle\$" >/dev/null 2>&1 || break
      xdotool key Return
      sleep 0.3
    done
    w=$(xdotool search --onlyvisible --pid "$pid" --name "^Welcome to Pelmar Quandle" 2>/dev/null | head -n1)
    xdotool windowmove "$w" $(( 800 * i )) 0
    win_of[$g]=$w
    sleep 0.5
    xdotool mousemove --window "$w" 745 19 click 1
    sleep 0.5
    xdotool mousemove --window "$w" 745 19 click 1
    i=$(( i + 1 ))
  done

  local n=0 marks stamp
  for g in "${GAMES[@]}"; do : >"$WORK/clicks-$server-$g.stamps"; done
  for i in $(seq "$CLICK_RUNS"); do
    for g in "${GAMES[@]}"; do
      sleep 2
      n=$(( n + 1 ))
      marks=$(grep -c 'PropertyNotify' "$xev_log" || true)
      xdotool mousemove --window "${win_of[$g]}" 745 19 click 1 set_window --name "pelmar-click-$n" "$root"
      for _ in $(seq 1 100); do [ "$(grep -c 'PropertyNotify' "$xev_log" || true)" -gt "$marks" ] && break; sleep 0.01; done
      stamp=$(grep -A1 'PropertyNotify' "$xev_log" | sed -n 's/.*time \([0-9]*\),.*/\1/p' | tail -n1)
      echo "$i $stamp" >>"$WORK/clicks-$server-$g.stamps"
      sleep 1.5
      xdotool mousemove --window "${win_of[$g]}" 745 19 click 1 # the game stopped again
    done
  done

  # Idle and silent: the main thread's wake-ups and the CPU over 10 s.
  sleep 3
  local -A woke0 cpu0
  for g in "${GAMES[@]}"; do
    woke0[$g]=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/${pid_of[$g]}/task/${pid_of[$g]}/status")
    cpu0[$g]=$(cpu_ns "${pid_of[$g]}")
  done
  local t0 t1
  t0=$(now_ms)
  sleep 10
  t1=$(now_ms)
  local origin clock_check
  origin=$(onset_py origin "$rec" 3)
  clock_check=$(onset_py now)

  echo "Click on Play! to the game-start sound, $server (ms; median (q1 to q3) of $CLICK_RUNS rounds):"
  local base_line="" d
  for g in "${GAMES[@]}"; do
    while read -r i stamp; do
      echo "$i $(onset_py onset "$rec" "$origin" "$stamp")"
    done <"$WORK/clicks-$server-$g.stamps" >"$WORK/clicks-$server-$g.ms"
    echo "  $g: $(awk '$2 != "none" { print $2 }' "$WORK/clicks-$server-$g.ms" | spread)" \
      "($(grep -c none "$WORK/clicks-$server-$g.ms" || true) without a sound found)"
  done
  for g in "${GAMES[@]}"; do
    [ "$g" = game ] && continue
    d=$(join "$WORK/clicks-$server-game.ms" "$WORK/clicks-$server-$g.ms" |
      awk '$2 != "none" && $3 != "none" { print $2 - $3 }' | spread)
    echo "  game - $g, round by round: $d ms"
  done
  echo "Idle and silent, $server, over $(( t1 - t0 )) ms: wake-ups of the main thread a second; CPU % of one core:"
  for g in "${GAMES[@]}"; do
    local woke1 cpu1
    woke1=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/${pid_of[$g]}/task/${pid_of[$g]}/status")
    cpu1=$(cpu_ns "${pid_of[$g]}")
    echo "  $g: $(awk -v w=$(( woke1 - ${woke0[$g]} )) -v ms=$(( t1 - t0 )) 'BEGIN { printf "%.1f", w * 1000 / ms }') wake-ups/s, $(share $(( cpu1 - ${cpu0[$g]} )) $(( t1 - t0 ))) % CPU"
  done
  [ -n "${CLICK_KEEP:-}" ] && { cp "$rec" "$WORK"/clicks-*.stamps "$CLICK_KEEP"/; echo "$origin" >"$CLICK_KEEP/origin-$server"; }
  for g in "${GAMES[@]}"; do kill "${pid_of[$g]}" 2>/dev/null; wait "${pid_of[$g]}" 2>/dev/null; done
  kill "$xev_pid" "$rec_pid" 2>/dev/null
  kill "${server_pids[@]}" 2>/dev/null
  kill "$x_pid" 2>/dev/null
  wait "$xev_pid" "$rec_pid" "${server_pids[@]}" "$x_pid" 2>/dev/null
  true
}
CLICK_RUNS=${CLICK_RUNS:-15}
if [ "${CLICKS_ONLY:-0}" = 1 ]; then
  for server in ${CLICK_SERVERS:-pulse pipewire}; do (click_rounds "$server"); done
  exit 0
fi

# Which set-ups the start-up is measured on (kwin only with kwin_wayland).
SETUPS=${SETUPS:-bare desktop kwin}
command -v kwin_wayland >/dev/null || SETUPS=${SETUPS//kwin/}
starts=""
if [ "${GAME_ONLY:-0}" != 1 ]; then
  case " $SETUPS " in *" desktop "*) starts+="$(measure_desktop)"$'\n' ;; esac
  case " $SETUPS " in *" kwin "*) starts+="$(measure_kwin)"$'\n' ;; esac
fi

# The bare X server, the sound into a file; the rest of the figures too.
start_x "$WORK/display"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/audio.raw"
if [ "${GAME_ONLY:-0}" != 1 ]; then
  case " $SETUPS " in *" bare "*) starts="$(start_up bare)"$'\n'"$starts" ;; esac
fi
if [ "${START_ONLY:-0}" = 1 ]; then
  printf '%s' "$starts"
  exit 0
fi
whole_games
[ "${GAME_ONLY:-0}" = 1 ] && exit 0
printf '%s' "$starts"
for server in ${CLICK_SERVERS:-pulse pipewire}; do (click_rounds "$server"); done

cd "$ROOT"
for b in "$BUILD"/bench/bench_render "$BUILD"/bench/bench_mixer; do
  [ -x "$b" ] && "$b" --benchmark_min_time=0.2 2>/dev/null
done
measure_scores
