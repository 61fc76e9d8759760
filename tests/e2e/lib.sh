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

E2E_T0=${EPOCHREALTIME/./}
# A line of the run's log, with the seconds since the run started.
e2e_log() { printf '[%s %5.1fs] %s\n' "$E2E_NAME" "$(( (${EPOCHREALTIME/./} - E2E_T0) / 100000 ))e-1" "$*"; }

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

# The one way these runs wait: for a window, a title, a file, a sound, a
# process. e2e_wait SECONDS CHECK [ARGS...] runs the check (a command, in
# this shell, so that what it sets stays set) every E2E_POLL seconds until it
# succeeds, for at most SECONDS (fractions allowed); prints what its
# succeeding run printed, and fails when the time is up. Nothing else here
# sleeps to let something happen.
E2E_POLL="${E2E_POLL:-0.05}"
e2e_wait() {
  local end out="$E2E_WORK/.wait-$BASHPID"
  end=$(( ${EPOCHREALTIME/./} + $(e2e_us "$1") )); shift
  while :; do
    if "$@" >"$out" 2>/dev/null; then
      cat "$out"
      return 0
    fi
    [ "${EPOCHREALTIME/./}" -lt "$end" ] || return 1
    sleep "$E2E_POLL"
  done
}

# e2e_holds SECONDS CHECK [ARGS...]: the check keeps succeeding for that long
# and once more after it (a close that must be refused, a window that must
# stay); fails as soon as it does not. Only for what must not happen: what
# must happen is waited for.
e2e_holds() {
  local seconds="$1"; shift
  "$@" >/dev/null 2>&1 && ! e2e_wait "$seconds" e2e_not "$@" && "$@" >/dev/null 2>&1
}
e2e_not() { ! "$@"; }

# Microseconds in a number of seconds ("0.6" gives 600000).
e2e_us() {
  local whole="${1%%.*}" part=""
  [[ "$1" == *.* ]] && part="${1#*.}"
  part="${part}000000"
  echo $(( 10#${whole:-0} * 1000000 + 10#${part:0:6} ))
}

# Seconds in a number of microseconds ("600000" gives 0.600000).
e2e_seconds() { printf '%d.%06d' $(( $1 / 1000000 )) $(( $1 % 1000000 )); }

# Milliseconds since a moment taken with e2e_now.
e2e_now() { echo "${EPOCHREALTIME/./}"; }
e2e_ms_since() { echo $(( ($(e2e_now) - $1) / 1000 )); }

# Starts a private X server (E2E_SCREEN, 1024x768x24 unless set; more
# arguments in E2E_XVFB_ARGS); sets DISPLAY.
e2e_start_x() {
  local fdfile="$E2E_WORK/display"
  exec 9>"$fdfile"
  # shellcheck disable=SC2086
  Xvfb -displayfd 9 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp ${E2E_XVFB_ARGS:-} >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  e2e_wait 30 test -s "$fdfile"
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
  E2E_APP_START=$(e2e_now)
}

# Checks for e2e_wait. A visible window whose title matches: prints its id.
e2e_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
  [ -n "$id" ] && echo "$id"
}
# No visible window's title matches.
e2e_no_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# "x y w h" of a window on the screen.
e2e_geometry() {
  local id="$1"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# Clicks at a point relative to a window's top-left corner.
e2e_click() {
  local id="$1" x="$2" y="$3" button="${4:-1}"
  xdotool mousemove --window "$id" "$x" "$y" click "$button"
}

e2e_move() { xdotool mousemove --window "$1" "$2" "$3"; }

# Where a player clicks, in a window's client area (the windows' layouts).
E2E_MENU_BUTTON="40 18"   # the main window's menu button
E2E_PLAY_BUTTON="745 19"  # its play button
E2E_ABOUT_OK="201 152"    # the about window's "&OK"
E2E_OVER_ADD="92 256"     # the game-over window's "Add to Local High Score Board..."
E2E_OVER_OK="320 256"     # its "&OK"
E2E_BOARD_RESET="70 356"  # the score board's "&Reset Score-board"
E2E_BOARD_OK="468 356"    # its "&Ok"

# A point of the above at a scale: e2e_scaled 2 $E2E_ABOUT_OK.
e2e_scaled() { echo "$(( $1 * $2 )) $(( $1 * $3 ))"; }

# e2e_wait_steady SECONDS CMD [ARGS...]: waits until what the command prints
# (a window's place) has stayed the same for E2E_STEADY_S seconds (0.2
# unless set); prints it.
e2e_wait_steady() {
  local seconds="$1"; shift
  E2E_STEADY_SEEN="" E2E_STEADY_SINCE=0
  e2e_wait "$seconds" e2e_steady "$@"
}
e2e_steady() {
  local now
  now=$("$@" 2>/dev/null) || return 1
  if [ "$now" != "$E2E_STEADY_SEEN" ]; then
    E2E_STEADY_SEEN=$now E2E_STEADY_SINCE=${EPOCHREALTIME/./}
    return 1
  fi
  [ $(( ${EPOCHREALTIME/./} - E2E_STEADY_SINCE )) -ge "$(e2e_us "${E2E_STEADY_S:-0.2}")" ] && echo "$now"
}

# A check: the program's popup menu is open (a window of its own on the root
# window, named after the application). Keys sent before it opens go to the
# main window; once it shows, the toolkit hands every key to it.
e2e_menu_open() { [ "$(e2e_menus | wc -l)" -ge "${1:-1}" ]; }

# The ids of the program's open popup menus, one a line.
e2e_menus() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Pelmar Quandel".*/\1/p'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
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
  e2e_wait "${1:-10}" e2e_exited && return 0
  E2E_RC=timeout
  # Where a program that does not end is waiting, kept with the artifacts.
  if command -v gdb >/dev/null && kill -0 "$E2E_APP_PID" 2>/dev/null; then
    timeout 60 gdb -p "$E2E_APP_PID" -batch -ex "thread apply all bt" >"$E2E_WORK/stacks-not-ended.txt" 2>&1
    e2e_log "the program's threads, as it failed to end: $E2E_ARTIFACTS/stacks-not-ended.txt"
  fi
  return 1
}

# A check: the program has ended (E2E_RC is its status).
e2e_exited() {
  kill -0 "$E2E_APP_PID" 2>/dev/null && return 1
  wait "$E2E_APP_PID"
  E2E_RC=$?
  E2E_APP_PID=""
}

# A check: the program runs.
e2e_running() { kill -0 "$E2E_APP_PID" 2>/dev/null; }

# Reads the header off a screenshot: sets SCORE, HITS and TIME.
e2e_read_header() {
  local shot="$1" x="$2" y="$3" line
  line=$("$E2E_READER" "$shot" "$x" "$y" 2>/dev/null) || return 1
  eval "$(echo "$line" | sed -e 's/score=/SCORE=/' -e 's/hits=/HITS=/' -e 's/time=/TIME=/')"
}

# A check: the blue "GAME OVER" caption on the display of the main window
# whose client area is at x y, in a screenshot.
e2e_game_over_caption() {
  local blue
  blue=$(convert "$1" -crop "640x110+$(($2 + 70))+$(($3 + 40 + 110))" +repage -fill black +opaque "#0000FF" \
    -format "%[fx:mean*w*h]" info:) && awk -v b="$blue" 'BEGIN { exit !(b > 500) }'
}

# Samples in one of the game's sounds (its resource id).
e2e_sound_length() { stat -c %s "$(dirname "$0")/../../resources/SFX/$1.u8"; }

# Samples the captured audio holds so far (the disk driver writes in real
# time, 11025 a second): the capture's clock.
e2e_audio_now() { stat -c %s "$E2E_AUDIO_FILE" 2>/dev/null || echo 0; }

# The capture's position at this moment, to a few milliseconds: the capture
# grows in blocks (SDL's disk driver writes through a buffer of 4096 bytes,
# a third of a second), so this waits for the next block and counts back
# the time waited. Call it right after the event it marks.
e2e_audio_mark() {
  local t0 s0 s t1
  t0=${EPOCHREALTIME/./}
  s0=$(e2e_audio_now)
  if read -r s t1 < <(E2E_POLL=0.005 e2e_wait 1 e2e_audio_beyond "$s0"); then
    echo $(( s - (t1 - t0) * 11025 / 1000000 ))
  else
    echo "$s0"
  fi
}

# A check: the capture holds more than `samples`; prints its length and the
# moment it was seen (microseconds).
e2e_audio_beyond() {
  local s
  s=$(e2e_audio_now)
  [ "$s" -gt "$1" ] && echo "$s ${EPOCHREALTIME/./}"
}

# Looks for sounds in the captured audio: sets AUDIO_AT (sample offset, -1
# when not found) and AUDIO_SCORE. Args: from to ids exact|similar
e2e_audio_find() {
  local line
  line=$("$E2E_READER" --audio "$E2E_AUDIO_FILE" "$1" "$2" "$3" "$4" 2>/dev/null) || return 1
  AUDIO_AT=${line%% *}
  AUDIO_SCORE=${line##* }
}

# Checks that a sound started between lo and hi samples after `since`. An
# `exact` sound that the output broke up (on a busy machine the ring can run
# dry for a moment, and silence fills the gap) is looked for again byte for
# byte with those gaps (`gaps`), and the log says so.
e2e_expect_sound() {
  local what="$1" since="$2" lo="$3" hi="$4" ids="$5" mode="$6" min="${7:-0.5}"
  e2e_audio_find $((since + lo)) $((since + hi)) "$ids" "$mode" || e2e_fail "cannot search the audio for $what"
  if [ "$AUDIO_AT" -lt 0 ] && [ "$mode" = exact ]; then
    e2e_audio_find $((since + lo)) $((since + hi)) "$ids" gaps || e2e_fail "cannot search the audio for $what"
    [ "$AUDIO_AT" -ge 0 ] && e2e_log "($what broken up by the output running dry: found byte for byte with gaps)"
  fi
  [ "$AUDIO_AT" -ge 0 ] || e2e_fail "$what not heard between $lo and $hi samples after its event"
  awk -v s="$AUDIO_SCORE" -v m="$min" 'BEGIN { exit !(s >= m) }' || e2e_fail "$what: only a weak match ($AUDIO_SCORE)"
  e2e_log "$what heard $(( (AUDIO_AT - since) * 1000 / 11025 )) ms after its event (match $AUDIO_SCORE)"
}

# Checks that the game-over jingle, found at sample `jingle`, came at the end
# of the game, in the frame that shows "00": a second after the countdown
# warning that "01" started (the one at "00" is cut off at once by the end).
# Both are on the capture, so a busy machine's lag in the sound's way, which
# only grows during a game, shifts both alike; the moment the window was
# seen on the screen is no measure of it. `second`: samples in a second of
# the game on the capture (11025 unless given: a starved disk driver writes
# fewer).
e2e_expect_jingle_at_the_end() {
  local jingle="$1" second="${2:-11025}"
  e2e_expect_sound "the countdown warning at \"01\"" "$jingle" $((-16 * second / 10)) $((-5 * second / 10)) 106 similar 0.5
  # Nearer to one second than to none or two (a game that ended a second
  # early or late): a busy machine's recording is a little uneven.
  local gap=$(( (jingle - AUDIO_AT) * 1000 / second ))
  [ "$gap" -ge 500 ] && [ "$gap" -le 1500 ] ||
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
