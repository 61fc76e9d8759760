# Shared by the end-to-end runs on a desktop as a player has one: Xvfb with
# a window manager (openbox) and a sound server (PulseAudio with a null sink,
# whose output is recorded). Source it after lib.sh.
#
# The program finds the sound server by itself, through XDG_RUNTIME_DIR as a
# player's session sets it; nothing tells SDL which driver to use. What the
# server plays is recorded from the sink's monitor as unsigned 8-bit mono at
# 11025 samples a second, the program's own format, into E2E_AUDIO_FILE, so
# the sounds are found there as in the runs on bare Xvfb.

E2E_WM_PID=""
E2E_PULSE_PID=""
E2E_REC_PID=""
E2E_PULSE_DIR=""
E2E_PW_PID=""
E2E_WP_PID=""
E2E_PWPULSE_PID=""
# The sound server e2e_start_desktop starts: "pulseaudio", or "pipewire"
# (with WirePlumber; e2e_start_pipewire_pulse adds its PulseAudio service).
E2E_SOUND_SERVER="${E2E_SOUND_SERVER:-pulseaudio}"

# Ends a process started by this shell and waits for it.
e2e_end_pid() {
  local pid="$1"
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  return 0
}

# Stops the recorder and the sound server (the X server stays); the
# server's folder stays, as a stopped server leaves it to its session.
e2e_stop_sound_server() {
  e2e_end_pid "$E2E_REC_PID"; E2E_REC_PID=""
  e2e_end_pid "$E2E_PULSE_PID"; E2E_PULSE_PID=""
  e2e_end_pid "$E2E_PWPULSE_PID"; E2E_PWPULSE_PID=""
  e2e_end_pid "$E2E_WP_PID"; E2E_WP_PID=""
  e2e_end_pid "$E2E_PW_PID"; E2E_PW_PID=""
}

# Called by lib.sh's clean-up, on success and on failure alike.
e2e_stop_desktop() {
  e2e_stop_sound_server
  [ -n "$E2E_PULSE_DIR" ] && rm -rf "$E2E_PULSE_DIR"
  E2E_PULSE_DIR=""
  e2e_end_pid "$E2E_WM_PID"; E2E_WM_PID=""
}

# Starts PulseAudio with one null sink "out" in a runtime folder of its own,
# then records the sink's monitor into E2E_AUDIO_FILE.
e2e_start_sound_server() {
  E2E_PULSE_DIR="$(mktemp -d /tmp/pelmar-pulse.XXXXXX)"
  chmod 700 "$E2E_PULSE_DIR"
  export XDG_RUNTIME_DIR="$E2E_PULSE_DIR"
  # A client never starts a server of its own (the run with the server
  # stopped relies on it).
  printf 'autospawn = no\n' >"$E2E_WORK/client.conf"
  export PULSE_CLIENTCONFIG="$E2E_WORK/client.conf"
  unset PULSE_SERVER SDL_AUDIODRIVER SDL_DISKAUDIOFILE
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=out rate=11025 format=u8 channels=1" \
    >"$E2E_WORK/pulse.log" 2>&1 &
  E2E_PULSE_PID=$!
  e2e_wait 10 pactl info >/dev/null || e2e_fail "the sound server does not answer"
  : >"$E2E_AUDIO_FILE"
  parec -d out.monitor --format=u8 --rate=11025 --channels=1 --latency-msec=20 --raw \
    >"$E2E_AUDIO_FILE" 2>"$E2E_WORK/parec.log" &
  E2E_REC_PID=$!
  e2e_wait 5 test -s "$E2E_AUDIO_FILE" || e2e_fail "nothing recorded from the sound server"
  e2e_log "sound server at $XDG_RUNTIME_DIR/pulse/native, recording its output"
}

# PipeWire with WirePlumber, as a desktop without its PulseAudio service has
# them, in a runtime folder of its own; the graph runs at the program's rate,
# 11025 a second, on one null sink "out", so the recording of the sink's
# monitor (pw-record) is the program's samples unchanged. Needs a session bus
# (the run is started under dbus-run-session).
e2e_start_pipewire() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || e2e_fail "PipeWire needs a session bus (run under dbus-run-session)"
  E2E_PULSE_DIR="$(mktemp -d /tmp/pelmar-pipewire.XXXXXX)"
  chmod 700 "$E2E_PULSE_DIR"
  export XDG_RUNTIME_DIR="$E2E_PULSE_DIR"
  unset PULSE_SERVER PIPEWIRE_REMOTE SDL_AUDIODRIVER SDL_DISKAUDIOFILE
  printf 'autospawn = no\n' >"$E2E_WORK/client.conf"
  export PULSE_CLIENTCONFIG="$E2E_WORK/client.conf"
  local conf="$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
  mkdir -p "$conf"
  cat >"$conf/pelmar-out.conf" <<'CONF'
context.properties = {
  default.clock.rate          = 11025
  default.clock.allowed-rates = [ 11025 ]
}
context.objects = [
  { factory = adapter
    args = {
      factory.name     = support.null-audio-sink
      node.name        = out
      node.description = "Null output"
      media.class      = Audio/Sink
      audio.position   = [ MONO ]
      audio.rate       = 11025
      object.linger    = true
      monitor.channel-volumes = true
    }
  }
]
CONF
  pipewire >"$E2E_WORK/pipewire.log" 2>&1 &
  E2E_PW_PID=$!
  e2e_wait 10 pw-cli info 0 >/dev/null || e2e_fail "PipeWire does not answer"
  wireplumber >"$E2E_WORK/wireplumber.log" 2>&1 &
  E2E_WP_PID=$!
  # WirePlumber makes "out" the default sink.
  e2e_wait 10 e2e_pw_default_sink_is out ||
    e2e_fail "WirePlumber did not take the null sink as the default output"
  : >"$E2E_AUDIO_FILE"
  # Raw samples to stdout: newer pw-record writes through libsndfile, which
  # takes "-" for a sound file of a known kind unless told --raw (older
  # ones write raw samples there and know no --raw).
  local raw=()
  pw-record --help 2>&1 | grep -q -- '--raw' && raw=(--raw)
  pw-record "${raw[@]}" --target out -P '{ stream.capture.sink = true }' --latency 20ms \
    --rate 11025 --channels 1 --format u8 - >"$E2E_AUDIO_FILE" 2>"$E2E_WORK/pw-record.log" &
  E2E_REC_PID=$!
  e2e_wait 5 test -s "$E2E_AUDIO_FILE" || e2e_fail "nothing recorded from PipeWire"
  e2e_log "PipeWire at $XDG_RUNTIME_DIR/pipewire-0, recording its output"
}

# A check: PipeWire's default output is the sink named.
e2e_pw_default_sink_is() { pw-metadata 0 default.audio.sink 2>/dev/null | grep -q "\"$1\""; }

# PipeWire's PulseAudio service (pipewire-pulse) beside a running PipeWire.
e2e_start_pipewire_pulse() {
  pipewire-pulse >"$E2E_WORK/pipewire-pulse.log" 2>&1 &
  E2E_PWPULSE_PID=$!
  e2e_wait 10 pactl info >/dev/null || e2e_fail "pipewire-pulse does not answer"
  e2e_log "PipeWire's PulseAudio service: $(pactl info | sed -n 's/^Server Name: //p')"
}

# The game's sound as the desktop's volume mixer shows it: named after the
# application ("Pelmar Quandel", as the task bar names it), with the icon
# of its desktop entry.
E2E_STREAM_NAME="Pelmar Quandel"
E2E_STREAM_ICON="pelmar-quandle"

# Checks: the stream, through a PulseAudio server (PulseAudio, or PipeWire's
# service), or on PipeWire itself, carries that name and icon.
e2e_stream_named_pulse() {
  local inputs
  inputs=$(pactl list sink-inputs 2>/dev/null) &&
    grep -q "application.name = \"$E2E_STREAM_NAME\"" <<<"$inputs" &&
    grep -q "application.icon_name = \"$E2E_STREAM_ICON\"" <<<"$inputs" &&
    grep -q "media.name = \"$E2E_STREAM_NAME\"" <<<"$inputs"
}
e2e_stream_named_pipewire() {
  local dump
  dump=$(pw-dump 2>/dev/null) &&
    grep -q "\"application.name\": \"$E2E_STREAM_NAME\"" <<<"$dump" &&
    grep -q "\"application.icon-name\": \"$E2E_STREAM_ICON\"" <<<"$dump" &&
    grep -q "\"node.name\": \"$E2E_STREAM_NAME\"" <<<"$dump"
}

# e2e_expect_stream_named pulse|pipewire <where>: the game's stream, while
# it plays, named and with its icon in the mixer.
e2e_expect_stream_named() {
  local server="$1" where="$2" seen
  if e2e_wait 5 "e2e_stream_named_$server"; then
    e2e_log "the sound is \"$E2E_STREAM_NAME\" with the icon $E2E_STREAM_ICON in the mixer ($where)"
  elif [ "$server" = pulse ]; then
    seen=$(pactl list sink-inputs 2>/dev/null | grep -E 'application.(name|icon_name)|media.name' | tr -s ' \t' ' ')
    e2e_miss "the sound is not named in the mixer ($where): $seen"
  else
    seen=$(pw-dump 2>/dev/null | grep -E '"(application.name|application.icon-name|node.name)"' | tr -s ' ')
    e2e_miss "the sound is not named in the mixer ($where): $seen"
  fi
}

# Stops pipewire-pulse alone: PipeWire and the recording go on.
e2e_stop_pipewire_pulse() {
  e2e_end_pid "$E2E_PWPULSE_PID"; E2E_PWPULSE_PID=""
}

e2e_wm_up_or_gone() { wmctrl -m || ! kill -0 "$E2E_WM_PID"; }

# Xvfb, the window manager (E2E_WM: openbox unless "kwin") and the sound
# server (E2E_SOUND_SERVER); HOME and the configuration folder are the run's
# own.
e2e_start_desktop() {
  export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
  mkdir -p "$XDG_CONFIG_HOME"
  e2e_start_x
  e2e_wait 10 xdpyinfo >/dev/null || e2e_fail "the X server on $DISPLAY does not answer"
  local try
  for try in 1 2 3; do
    case "${E2E_WM:-openbox}" in
      # KWin on X11, without compositing; it needs the run's session bus.
      kwin) KWIN_COMPOSE=N kwin_x11 >>"$E2E_WORK/wm.log" 2>&1 & ;;
      *) openbox --sm-disable >>"$E2E_WORK/wm.log" 2>&1 & ;;
    esac
    E2E_WM_PID=$!
    # Until it answers, or has ended (then it is tried again at once).
    e2e_wait 30 e2e_wm_up_or_gone >/dev/null
    wmctrl -m >/dev/null 2>&1 && break
    e2e_log "the window manager did not start (try $try): $(tail -n1 "$E2E_WORK/wm.log")"
    e2e_end_pid "$E2E_WM_PID"; E2E_WM_PID=""
  done
  [ -n "$E2E_WM_PID" ] || e2e_fail "the window manager did not start"
  e2e_log "window manager: $(wmctrl -m | sed -n 's/^Name: //p')"
  case "$E2E_SOUND_SERVER" in
    pipewire) e2e_start_pipewire ;;
    *) e2e_start_sound_server ;;
  esac
}

# Starts the program in an empty folder of its own, as a player would.
e2e_start_app_on_desktop() {
  mkdir -p "$E2E_WORK/cwd"
  ( cd "$E2E_WORK/cwd" && exec "$E2E_BIN" ) >"$E2E_WORK/app.log" 2>&1 &
  E2E_APP_PID=$!
  E2E_APP_START=$(e2e_now)
}

# --- What the window manager is asked for and what it does ---------------

# A check that failed while the run can go on: it is told, a screenshot is
# kept, and e2e_finish fails the run at its end. Checks after which the run
# cannot go on use e2e_fail.
E2E_MISSES=0
e2e_miss() {
  E2E_MISSES=$((E2E_MISSES + 1))
  E2E_FAILED=1
  e2e_log "FAIL: $*"
  e2e_shot "miss-$E2E_MISSES" >/dev/null || true
}

e2e_finish() {
  if [ "$E2E_MISSES" -gt 0 ]; then
    e2e_log "FAILED: $E2E_MISSES checks"
    exit 1
  fi
  e2e_log "passed"
}

# _MOTIF_WM_HINTS bits.
declare -A E2E_MWM_FUNC=([resize]=2 [move]=4 [minimize]=8 [maximize]=16 [close]=32)
declare -A E2E_MWM_DECOR=([border]=2 [resizeh]=4 [title]=8 [menu]=16 [minimize]=32 [maximize]=64)

# The functions and decorations a window asks for, as the window manager
# reads them: "functions decorations" with every bit that is in effect (a
# field that is not flagged, or says "all but", is turned into its bits).
e2e_motif_effective() {
  local v f fn dec
  v=$(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/^_MOTIF_WM_HINTS([^)]*) = //p')
  if [ -z "$v" ]; then echo "126 126"; return; fi
  IFS=', ' read -r f fn dec _ <<<"$v"
  f=$((f)); fn=$((fn)); dec=$((dec))
  (( f & 1 )) || fn=1
  (( f & 2 )) || dec=1
  (( fn & 1 )) && fn=$(( ~fn & 126 ))
  (( dec & 1 )) && dec=$(( ~dec & 126 ))
  echo "$fn $dec"
}

# Checks a window's hints: the functions it must and must not allow, the
# decorations it must and must not have (space-separated names).
e2e_expect_motif() {
  local id="$1" what="$2" fn_on="$3" fn_off="$4" dec_on="$5" dec_off="$6" fn dec n raw bad=""
  read -r fn dec < <(e2e_motif_effective "$id")
  raw=$(xprop -id "$id" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/^_MOTIF_WM_HINTS([^)]*) = //p')
  for n in $fn_on; do (( fn & E2E_MWM_FUNC[$n] )) || bad+=" does not allow $n;"; done
  for n in $fn_off; do (( fn & E2E_MWM_FUNC[$n] )) && bad+=" allows $n;"; done
  for n in $dec_on; do (( dec & E2E_MWM_DECOR[$n] )) || bad+=" has no $n decoration;"; done
  for n in $dec_off; do (( dec & E2E_MWM_DECOR[$n] )) && bad+=" has the $n decoration;"; done
  if [ -n "$bad" ]; then
    e2e_miss "$what${bad%;} (_MOTIF_WM_HINTS ${raw:-unset})"
  else
    e2e_log "$what asks for _MOTIF_WM_HINTS $raw"
  fi
}

# The first window type a window names, without its _NET_WM_WINDOW_TYPE_ prefix.
e2e_window_type() {
  xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/^.* = _NET_WM_WINDOW_TYPE_\([A-Z_]*\).*$/\1/p'
}

# The window a window is transient for, in decimal, or nothing.
e2e_transient_for() {
  local v
  v=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/^.*window id # \(0x[0-9a-fA-F]*\).*$/\1/p')
  [ -n "$v" ] && echo $((v))
}

# Checks a dialog's type and that it is transient for `owner` (itself
# transient for the main window, or the main window).
e2e_expect_dialog_of() {
  local id="$1" what="$2" owner="$3" type t
  type=$(e2e_window_type "$id")
  [ "$type" = DIALOG ] || e2e_miss "$what is of type '${type:-none}', not DIALOG"
  t=$(e2e_transient_for "$id")
  [ "${t:-none}" = "$owner" ] || e2e_miss "$what is transient for ${t:-nothing}, not for $owner"
}

# What the window manager lets a player do with a window (its
# _NET_WM_ALLOWED_ACTIONS, without the prefixes), one a line.
e2e_allowed_actions() {
  xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | sed -e 's/^[^=]*= //' | tr ',' '\n' |
    sed -e 's/^ *//' -e 's/^_NET_WM_ACTION_//'
}

e2e_expect_actions() {
  local id="$1" what="$2" on="$3" off="$4" acts a
  acts=$(e2e_allowed_actions "$id")
  local bad=""
  for a in $on; do grep -qx "$a" <<<"$acts" || bad+=" $a"; done
  [ -z "$bad" ] || e2e_miss "the window manager does not offer$bad on $what ($(echo $acts))"
  bad=""
  for a in $off; do grep -qx "$a" <<<"$acts" && bad+=" $a"; done
  [ -z "$bad" ] || e2e_miss "the window manager offers$bad on $what ($(echo $acts))"
  return 0
}

# "x y w h" of a window's client area on the screen. (Under a window manager
# that puts a frame around it, `xdotool getwindowgeometry` tells the frame's
# corner, not the client area's.)
e2e_geometry() {
  xwininfo -id "$1" | sed -n -e 's/^ *Absolute upper-left [XY]: *\(-*[0-9]*\)/\1/p' \
    -e 's/^ *Width: *\([0-9]*\)/\1/p' -e 's/^ *Height: *\([0-9]*\)/\1/p' | tr '\n' ' ' | sed 's/ $/\n/'
}

# "x y w h" of a window with the frame the window manager adds.
e2e_frame() {
  local id="$1" x y w h l r t b
  eval "$(xwininfo -id "$id" | sed -n -e 's/^ *Absolute upper-left X: *\(-*[0-9]*\)/x=\1/p' \
    -e 's/^ *Absolute upper-left Y: *\(-*[0-9]*\)/y=\1/p' -e 's/^ *Width: *\([0-9]*\)/w=\1/p' \
    -e 's/^ *Height: *\([0-9]*\)/h=\1/p')"
  read -r l r t b < <(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^.* = //p' | tr -d ',')
  echo "$((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))"
}

# Checks that a window, with its frame, is centred on the screen ("screen")
# or over another window's frame, to a pixel.
e2e_expect_centred() {
  local id="$1" what="$2" over="$3" x y w h ox oy ow oh dx dy
  read -r x y w h < <(e2e_frame "$id")
  if [ "$over" = screen ]; then
    read -r ow oh < <(xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
    ox=0; oy=0
  else
    read -r ox oy ow oh < <(e2e_frame "$over")
  fi
  # Twice the offsets of the centres, so that half pixels stay whole.
  dx=$(( (2 * x + w) - (2 * ox + ow) )); dy=$(( (2 * y + h) - (2 * oy + oh) ))
  e2e_log "$what with its frame at $x,$y ${w}x${h}; centre off by $((dx / 2)),$((dy / 2)) from the $( [ "$over" = screen ] && echo screen || echo "window below")'s"
  [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
    e2e_miss "$what is not centred over the $( [ "$over" = screen ] && echo screen || echo "main window"): frame $x,$y ${w}x${h}, the other $ox,$oy ${ow}x${oh}"
}

# A check: window `id` is stacked above window `below`.
e2e_is_above() {
  local id="$1" below="$2" w i=0 pos_id=-1 pos_below=-1
  while read -r w; do
    [ -n "$w" ] || continue
    [ $((w)) = "$id" ] && pos_id=$i
    [ $((w)) = "$below" ] && pos_below=$i
    i=$((i + 1))
  done < <(e2e_stacking)
  [ "$pos_id" -gt "$pos_below" ] && [ "$pos_below" -ge 0 ]
}

# The window manager's stacking order, bottom first, one id a line.
e2e_stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed -e 's/^[^#]*# //' | tr ',' '\n'; }

# Checks that window `id` is stacked above window `below` (the main window).
e2e_expect_above() {
  e2e_is_above "$1" "$3" || e2e_miss "$2 is not above the main window (stacking: $(echo $(e2e_stacking)))"
}

# (xwininfo with no id waits for a click: never call it so.)
e2e_viewable() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The window manager's close request, as a panel or `wmctrl -c` sends it.
e2e_close_request() { wmctrl -i -c "$1"; }

# A check: the window manager's active window is `id`.
e2e_active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Makes a window the active one, as a click on it would; fails if the window
# manager does not.
e2e_activate() {
  e2e_active_is "$1" && return 0
  wmctrl -i -a "$1"
  e2e_wait 5 e2e_active_is "$1"
}

# Alt+F4 on a window: made the active one first, the keys go to the focus
# (the window manager takes them).
e2e_alt_f4() {
  e2e_activate "$1" || e2e_log "(the window manager did not make $1 active)"
  xdotool key alt+F4
}

# A check: the window manager has taken the window in (framed it and said
# what a player may do with it).
e2e_managed() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q ' = '; }

# A check: the program runs and the window is still shown.
e2e_still_shown() { e2e_running && e2e_viewable "$1"; }

# Checks that a window is still there, and the program still runs, for
# 600 ms after a close request ("request") or Alt+F4 ("keys"): a close
# that is refused leaves nothing to wait for.
e2e_expect_close_refused() {
  local id="$1" what="$2" how="$3"
  case "$how" in
    request) e2e_close_request "$id" ;;
    keys) e2e_alt_f4 "$id" ;;
  esac
  e2e_holds 0.6 e2e_still_shown "$id" && { e2e_log "$what stays on the window manager's close request ($how)"; return 0; }
  e2e_running || e2e_fail "the program ended on a close request to $what"
  e2e_miss "$what closed on the window manager's close request ($how)"
  return 1
}
