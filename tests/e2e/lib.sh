# Shared by the end-to-end runs: a private X server, the real program, and
# what a person does and sees (xdotool, screenshots). Source it.
set -u

E2E_BIN="${1:?usage: $0 path/to/pelmar-quandle path/to/pelmar-readheader}"
E2E_READER="${2:?usage: $0 path/to/pelmar-quandle path/to/pelmar-readheader}"
E2E_NAME="$(basename "$0" .sh)"
E2E_WORK="$(mktemp -d "/tmp/${E2E_NAME}.XXXXXX")"
E2E_ARTIFACTS="${E2E_ARTIFACTS:-$(cd "$(dirname "$E2E_BIN")" && pwd)/e2e-artifacts/${E2E_NAME}}"
E2E_XVFB_PID=""
E2E_APP_PID=""
E2E_FAILED=0
E2E_SHOTS=()
# The captured sound: SDL's disk driver writes it on bare Xvfb, the sound
# server's recorder on the desktop (desktop_lib.sh).
E2E_AUDIO_FILE="$E2E_WORK/audio.raw"

e2e_log() { echo "[$E2E_NAME] $*"; }

e2e_fail() {
  e2e_log "FAIL: $*"
  E2E_FAILED=1
  e2e_shot "failure" || true
  exit 1
}

e2e_cleanup() {
  local rc=$?
  if [ -n "$E2E_APP_PID" ] && kill -0 "$E2E_APP_PID" 2>/dev/null; then kill -9 "$E2E_APP_PID" 2>/dev/null; fi
  # The window manager and the sound server of the desktop runs, if any.
  if declare -F e2e_stop_desktop >/dev/null; then e2e_stop_desktop; fi
  if [ -n "$E2E_XVFB_PID" ]; then kill "$E2E_XVFB_PID" 2>/dev/null; wait "$E2E_XVFB_PID" 2>/dev/null; fi
  if [ "$rc" -ne 0 ] || [ "$E2E_FAILED" -ne 0 ]; then
    mkdir -p "$E2E_ARTIFACTS"
    cp -r "$E2E_WORK"/. "$E2E_ARTIFACTS"/ 2>/dev/null
    e2e_log "screenshots and captured audio kept in $E2E_ARTIFACTS"
  fi
  rm -rf "$E2E_WORK"
  exit "$rc"
}
trap e2e_cleanup EXIT

# Writes a score file of two rows (Ann 1500, Bob 320) into the folder the
# program starts in, and prints its path; fails if it could not.
e2e_starting_table() {
  mkdir -p "$E2E_WORK/cwd"
  local file="$E2E_WORK/cwd/PelmarQuandle.dat"
  {
    printf '%s\r\n' "$("$E2E_READER" --scoreline 1500 Ann 2>/dev/null)"
    printf '%s\r\n' "$("$E2E_READER" --scoreline 320 Bob 2>/dev/null)"
  } >"$file"
  [ "$(stat -c %s "$file")" = 46 ] || return 1
  echo "$file"
}

# Starts a private X server (E2E_SCREEN, 1024x768x24 unless set); sets DISPLAY.
e2e_start_x() {
  local fdfile="$E2E_WORK/display"
  exec 9>"$fdfile"
  Xvfb -displayfd 9 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  exec 9>&-
  [ -s "$fdfile" ] || e2e_fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$fdfile")"
  e2e_log "X server on $DISPLAY"
}

# Starts the program in the work folder (an empty folder of its own), its
# sound going to a file through SDL's disk driver.
e2e_start_app() {
  mkdir -p "$E2E_WORK/cwd"
  export SDL_AUDIODRIVER=disk
  export SDL_DISKAUDIOFILE="$E2E_AUDIO_FILE"
  ( cd "$E2E_WORK/cwd" && exec "$E2E_BIN" ) >"$E2E_WORK/app.log" 2>&1 &
  E2E_APP_PID=$!
  E2E_APP_START=$(date +%s%N)
}

# Waits for a window whose title matches; prints its id.
e2e_wait_window() {
  local pattern="$1" timeout="${2:-10}" id="" end
  end=$(( $(date +%s) + timeout ))
  while [ "$(date +%s)" -le "$end" ]; do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Waits until no visible window matches.
e2e_wait_gone() {
  local pattern="$1" end
  end=$(( $(date +%s) + ${2:-10} ))
  while [ "$(date +%s)" -le "$end" ]; do
    xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  return 1
}

# "x y w h" of a window on the screen.
e2e_geometry() {
  local id="$1"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Clicks at a point relative to a window's top-left corner.
e2e_click() {
  local id="$1" x="$2" y="$3" button="${4:-1}"
  xdotool mousemove --window "$id" "$x" "$y" sleep 0.05 click "$button"
}

e2e_move() { xdotool mousemove --window "$1" "$2" "$3"; }

# Waits until the program's popup menu is open (a window of its own on the
# root window, named after the application), instead of a fixed pause that a
# busy machine outlasts: keys sent before it opens go to the main window.
e2e_wait_menu() {
  local end id
  end=$(( $(date +%s) + ${1:-10} ))
  while [ "$(date +%s)" -le "$end" ]; do
    for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Pelmar Quandel".*/\1/p'); do
      xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && { sleep 0.1; return 0; }
    done
    sleep 0.05
  done
  return 1
}

# Retries a command (a check that reads the screen) for up to `timeout`
# seconds until it succeeds.
e2e_until() {
  local end
  end=$(( $(date +%s) + $1 )); shift
  while :; do
    "$@" && return 0
    [ "$(date +%s)" -le "$end" ] || return 1
    sleep 0.2
  done
}

# Saves a screenshot of the whole screen; prints its path.
e2e_shot() {
  local name="$1" file="$E2E_WORK/${1}.png"
  # Quick compression, no filtering (-quality 10): a full screen of a
  # desktop's gradient takes 0.3 s instead of about 2 s at the default, and
  # the runs take hundreds of them.
  import -window root -quality 10 "$file" 2>/dev/null || return 1
  E2E_SHOTS+=("$file")
  echo "$file"
}

# Crops a region (screen coordinates) of a screenshot; prints the new path.
e2e_crop() {
  local shot="$1" x="$2" y="$3" w="$4" h="$5" out="${1%.png}-${2}-${3}.png"
  convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage "$out"
  echo "$out"
}

# Number of differing pixels between two images of one size.
e2e_diff() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# Waits for the program to end; sets E2E_RC to its exit status (call it
# directly, not in $(...): only this shell can wait for the program).
e2e_wait_exit() {
  local end
  end=$(( $(date +%s) + ${1:-10} ))
  while [ "$(date +%s)" -le "$end" ]; do
    if ! kill -0 "$E2E_APP_PID" 2>/dev/null; then
      wait "$E2E_APP_PID"; E2E_RC=$?
      E2E_APP_PID=""
      return 0
    fi
    sleep 0.05
  done
  E2E_RC=timeout
  # Where a program that does not end is waiting, kept with the artifacts.
  if command -v gdb >/dev/null && kill -0 "$E2E_APP_PID" 2>/dev/null; then
    timeout 60 gdb -p "$E2E_APP_PID" -batch -ex "thread apply all bt" >"$E2E_WORK/stacks-not-ended.txt" 2>&1
    e2e_log "the program's threads, as it failed to end: $E2E_ARTIFACTS/stacks-not-ended.txt"
  fi
  return 1
}

# Reads the header off a screenshot: sets SCORE, HITS and TIME.
e2e_read_header() {
  local shot="$1" x="$2" y="$3" line
  line=$("$E2E_READER" "$shot" "$x" "$y" 2>/dev/null) || return 1
  eval "$(echo "$line" | sed -e 's/score=/SCORE=/' -e 's/hits=/HITS=/' -e 's/time=/TIME=/')"
}

# Samples the captured audio holds so far (the disk driver writes in real
# time, 11025 a second): the capture's clock.
e2e_audio_now() { stat -c %s "$E2E_AUDIO_FILE" 2>/dev/null || echo 0; }

# The capture's position at this moment, to a few milliseconds: the capture
# grows in blocks (SDL's disk driver writes through a buffer of 4096 bytes,
# a third of a second), so this waits for the next block and counts back
# the time waited. Call it right after the event it marks.
e2e_audio_mark() {
  local t0 s0 s t1
  t0=$(date +%s%N)
  s0=$(e2e_audio_now)
  while :; do
    s=$(e2e_audio_now)
    t1=$(date +%s%N)
    [ "$s" != "$s0" ] && break
    if [ $(( (t1 - t0) / 1000000 )) -gt 1000 ]; then echo "$s0"; return; fi
    sleep 0.005
  done
  echo $(( s - (t1 - t0) * 11025 / 1000000000 ))
}

# Looks for sounds in the captured audio: sets AUDIO_AT (sample offset, -1
# when not found) and AUDIO_SCORE. Args: from to ids exact|similar
e2e_audio_find() {
  local line
  line=$("$E2E_READER" --audio "$E2E_AUDIO_FILE" "$1" "$2" "$3" "$4" 2>/dev/null) || return 1
  AUDIO_AT=${line%% *}
  AUDIO_SCORE=${line##* }
}

# Checks that a sound started between lo and hi samples after `since`.
e2e_expect_sound() {
  local what="$1" since="$2" lo="$3" hi="$4" ids="$5" mode="$6" min="${7:-0.5}"
  e2e_audio_find $((since + lo)) $((since + hi)) "$ids" "$mode" || e2e_fail "cannot search the audio for $what"
  [ "$AUDIO_AT" -ge 0 ] || e2e_fail "$what not heard between $lo and $hi samples after its event"
  awk -v s="$AUDIO_SCORE" -v m="$min" 'BEGIN { exit !(s >= m) }' || e2e_fail "$what: only a weak match ($AUDIO_SCORE)"
  e2e_log "$what heard $(( (AUDIO_AT - since) * 1000 / 11025 )) ms after its event (match $AUDIO_SCORE)"
}

# Checks that the game-over jingle, found at sample `jingle`, came at the end
# of the game, in the frame that shows "00": a second after the countdown
# warning that "01" started (the one at "00" is cut off at once by the end).
# Both are on the capture, so a busy machine's lag in the sound's way, which
# only grows during a game, shifts both alike; the moment the window was
# seen on the screen is no measure of it.
e2e_expect_jingle_at_the_end() {
  local jingle="$1"
  e2e_expect_sound "the countdown warning at \"01\"" "$jingle" $((-16 * 1103)) $((-5 * 1103)) 106 similar 0.5
  local gap=$(( (jingle - AUDIO_AT) * 1000 / 11025 ))
  [ "$gap" -ge 850 ] && [ "$gap" -le 1500 ] ||
    e2e_fail "the game-over jingle came $gap ms after the warning at \"01\", not at \"00\""
  e2e_log "the game-over jingle $gap ms after the warning at \"01\""
}

# Whether a crop of the game-over window's button row (25 lines) shows its
# buttons: without them the row is the window's shading, one colour a line
# (25 colours); the buttons' faces and texts bring hundreds.
e2e_buttons_shown() {
  local n
  n=$(convert "$1" -format %k info: 2>/dev/null) || return 1
  [ "${n:-0}" -gt 60 ]
}

# Checks that the game-over window's buttons came after the window showed,
# from two crops of the button row (the first look, a later one), the ms
# after the first look at which the later one differed (empty if never), and
# the ms the first look came after the window showed (on the sound's clock).
# A first look that already has the buttons passes only when it came so late
# that they were due.
e2e_expect_buttons_later() {
  local early="$1" late="$2" shown_after="$3" seen_after="$4"
  e2e_buttons_shown "$late" || e2e_fail "the game-over window shows no buttons"
  if e2e_buttons_shown "$early"; then
    [ "$seen_after" -ge 1500 ] ||
      e2e_fail "the game-over window had its buttons at once (seen $seen_after ms after it showed)"
    e2e_log "(the game-over window was first seen $seen_after ms after it showed, with its buttons: they were due)"
    return 0
  fi
  [ -n "$shown_after" ] || e2e_fail "the buttons did not appear"
  [ $(( shown_after + (seen_after > 0 ? seen_after : 0) )) -ge 1000 ] ||
    e2e_fail "the buttons showed $shown_after ms after the window was seen, $seen_after ms after it showed"
  e2e_log "the buttons appeared $shown_after ms after the window was seen ($seen_after ms after it showed)"
}
