# The end-to-end runs on a Wayland desktop: a compositor (KWin or mutter)
# nested in the private Xvfb of lib.sh, with its own XWayland, driven with
# xdotool on the outer Xvfb, whose screen the compositor's output fills at
# 0,0. Source it after lib.sh.
#
# The game's windows are found on screenshots, so that one script serves
# both the XWayland and the native Wayland runs: the about window by its
# face colour, the main window by its two purple buttons.

E2E_COMPOSITOR=""       # kwin or mutter
E2E_COMPOSITOR_PID=""   # dbus-run-session, and the compositor below it
E2E_COMPOSITOR_CHILD=""
E2E_OUTER_DISPLAY=""    # the Xvfb: screenshots and input
E2E_XWAYLAND=""         # the compositor's XWayland display
E2E_XWAYLAND_AUTH=""
E2E_WAYLAND=""          # the compositor's Wayland socket name

e2e_stop_desktop() {
  if [ -n "$E2E_APP_PID" ] && kill -0 "$E2E_APP_PID" 2>/dev/null; then kill -9 "$E2E_APP_PID" 2>/dev/null; fi
  local p
  for p in $E2E_COMPOSITOR_CHILD $E2E_COMPOSITOR_PID; do
    kill "$p" 2>/dev/null
  done
  for p in $E2E_COMPOSITOR_CHILD $E2E_COMPOSITOR_PID; do
    for _ in $(seq 1 40); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$p" 2>/dev/null
  done
  E2E_COMPOSITOR_PID=""
  E2E_COMPOSITOR_CHILD=""
}

# e2e_start_compositor kwin|mutter: Xvfb, then the compositor in it; sets
# E2E_XWAYLAND and E2E_WAYLAND. Fresh HOME and XDG_RUNTIME_DIR.
e2e_start_compositor() {
  E2E_COMPOSITOR="$1"
  e2e_start_x
  E2E_OUTER_DISPLAY="$DISPLAY"
  export HOME="$E2E_WORK/home" XDG_RUNTIME_DIR="$E2E_WORK/runtime" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
  mkdir -p "$XDG_CONFIG_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORM XAUTHORITY
  E2E_WAYLAND="pelmar-wl"
  local log="$E2E_WORK/compositor.log" i
  case "$E2E_COMPOSITOR" in
    kwin)
      # No screen locker, no idle dimming, in a session that lasts minutes.
      printf '[Daemon]\nAutolock=false\nLockOnResume=false\nTimeout=0\n' >"$XDG_CONFIG_HOME/kscreenlockerrc"
      # The installed kwin_wayland carries a file capability that a
      # container refuses: a plain copy runs.
      cp /usr/bin/kwin_wayland "$E2E_WORK/kwin_wayland"
      dbus-run-session -- "$E2E_WORK/kwin_wayland" --x11-display "$E2E_OUTER_DISPLAY" --socket "$E2E_WAYLAND" \
        --xwayland --width 1024 --height 768 >"$log" 2>&1 &
      ;;
    mutter)
      MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768 dbus-run-session -- mutter --nested --wayland \
        --wayland-display="$E2E_WAYLAND" >"$log" 2>&1 &
      ;;
  esac
  E2E_COMPOSITOR_PID=$!
  for i in $(seq 1 300); do
    # What dbus-run-session started: the session bus and the compositor.
    E2E_COMPOSITOR_CHILD=$(ps -o pid= --ppid "$E2E_COMPOSITOR_PID" | tr -d ' ' | tr '\n' ' ')
    if [ -S "$XDG_RUNTIME_DIR/$E2E_WAYLAND" ]; then
      case "$E2E_COMPOSITOR" in
        kwin)
          local c
          for c in $E2E_COMPOSITOR_CHILD; do
            E2E_XWAYLAND=$(ps -o args= --ppid "$c" 2>/dev/null | sed -n 's/^.*Xwayland \(:[0-9]*\) .*$/\1/p' | head -n1)
            [ -n "$E2E_XWAYLAND" ] && break
          done
          ;;
        mutter)
          E2E_XWAYLAND=$(sed -n 's/^.*Using public X11 display \(:[0-9]*\),.*$/\1/p' "$log" | head -n1)
          E2E_XWAYLAND_AUTH=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
          ;;
      esac
      [ -n "$E2E_XWAYLAND" ] && break
    fi
    sleep 0.1
  done
  [ -n "$E2E_XWAYLAND" ] || e2e_fail "$E2E_COMPOSITOR did not start (log: $(tail -3 "$log" | tr '\n' ' '))"
  # XWayland answers once its display is ready.
  for i in $(seq 1 100); do
    DISPLAY="$E2E_XWAYLAND" XAUTHORITY="$E2E_XWAYLAND_AUTH" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  e2e_log "$E2E_COMPOSITOR on $E2E_OUTER_DISPLAY: Wayland \"$E2E_WAYLAND\", XWayland $E2E_XWAYLAND"
}

# xdotool and friends on the compositor's XWayland display.
e2e_inner() { DISPLAY="$E2E_XWAYLAND" XAUTHORITY="$E2E_XWAYLAND_AUTH" "$@"; }

# e2e_start_game_as <name> [env settings...]: the program in the desktop's
# own environment (both displays, a Wayland session), plus the settings
# given; its sound to a file.
e2e_start_game_as() {
  local name="$1"; shift
  mkdir -p "$E2E_WORK/cwd"
  E2E_AUDIO_FILE="$E2E_WORK/audio-$name.raw"
  (
    cd "$E2E_WORK/cwd" &&
      exec env DISPLAY="$E2E_XWAYLAND" XAUTHORITY="$E2E_XWAYLAND_AUTH" WAYLAND_DISPLAY="$E2E_WAYLAND" \
        XDG_SESSION_TYPE=wayland SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$E2E_AUDIO_FILE" "$@" "$E2E_BIN"
  ) >"$E2E_WORK/app-$name.log" 2>&1 &
  E2E_APP_PID=$!
  E2E_APP_START=$(date +%s%N)
}

# Which platform the running program uses: "xcb" when it has a window on
# XWayland, else "wayland".
e2e_game_platform() {
  if e2e_inner xdotool search --onlyvisible --name "^Welcome to Pelmar Quandle" >/dev/null 2>&1; then echo xcb; else echo wayland; fi
}

# A screenshot of the outer display.
e2e_wl_shot() { DISPLAY="$E2E_OUTER_DISPLAY" e2e_shot "$1"; }

# "x y w h" of the pixels of exactly `colour` in a screenshot; fails when
# there are none.
e2e_colour_box() {
  local shot="$1" colour="$2" box
  box=$(convert "$shot" -alpha off -fill black +opaque "$colour" -fill white -opaque "$colour" -format '%@' info: 2>/dev/null)
  # WxH+X+Y; an empty selection trims to the whole picture or 0x0.
  case "$box" in
    0x0*|"") return 1 ;;
  esac
  local w=${box%%x*} rest=${box#*x}
  local h=${rest%%+*} x y
  rest=${rest#*+}; x=${rest%%+*}; y=${rest#*+}
  [ "$w" -lt 1024 ] || [ "$h" -lt 768 ] || return 1
  echo "$x $y $w $h"
}

# The colours the windows are found by.
E2E_DIALOG_FACE="${E2E_DIALOG_FACE:-#EFEFEF}"
E2E_BUTTON_PURPLE="${E2E_BUTTON_PURPLE:-#9930C5}"

# The main window on a screenshot: "x y", 2 px left of and 1 px above the
# exact purple of its two buttons (the third row of each, inside the bevel):
# that is 2 px right of and below the client area's top-left corner. The
# menu button stands at client x=2, the play button (65 px) ends 2 px from
# the right edge of the 780 px client area, so the purple runs from x=4 to
# 776. Counted from the play button's right end, so that a window over the
# menu button (mutter's about window on Wayland itself) does not move it.
e2e_main_at() {
  local box
  box=$(e2e_colour_box "$1" "$E2E_BUTTON_PURPLE") || return 1
  set -- $box
  # At least the play button's 61 px, at most both buttons and between.
  [ "$3" -ge 61 ] && [ "$3" -le 772 ] || return 1
  echo "$(( $1 + $3 - 774 )) $(( $2 - 1 ))"
}

# The score board on a screenshot: "x y w h" of the white of its list, below
# the list's header (about 525 x 312), found as the one large white patch.
e2e_board_at() {
  convert "$1" -alpha off -fill black +opaque white -fill white -opaque white \
    -define connected-components:verbose=true -define connected-components:area-threshold=60000 \
    -connected-components 4 null: 2>/dev/null |
    awk '$NF == "srgb(255,255,255)" { split($2, g, /[x+]/);
      if (g[1] >= 515 && g[1] <= 535 && g[2] >= 280 && g[2] <= 335) { print g[3], g[4], g[1], g[2]; found = 1; exit } }
      END { exit !found }'
}

# The about window's client area: "x y w h" of its face.
e2e_about_at() { e2e_colour_box "$1" "$E2E_DIALOG_FACE"; }

# Waits until `test_fn shot` succeeds on a fresh screenshot; prints the
# screenshot's path.
e2e_wait_seen() {
  local what="$1" fn="$2" timeout="${3:-10}" end shot
  end=$(( $(date +%s) + timeout ))
  while [ "$(date +%s)" -le "$end" ]; do
    shot=$(e2e_wl_shot "seen") || true
    if [ -n "$shot" ] && "$fn" "$shot" >/dev/null 2>&1; then echo "$shot"; return 0; fi
    sleep 0.2
  done
  return 1
}

# The about window's client area on a screenshot: "cx cy" of its centre,
# "left top" of it. Found by its face colour, or where the toolkit draws
# title bars in that colour too (mutter on Wayland), by its bottom line
# ("This game was made for fun ...", centred, in the highlight colour) and
# the focus frame of its button.
E2E_HIGHLIGHT="${E2E_HIGHLIGHT:-#308CC6}"
e2e_about_centre() {
  local box
  # Where nothing else on the screen has the dialog face colour, its face is
  # the client area exactly (the bottom line takes the highlight colour only
  # while the window is active).
  if box=$(e2e_colour_box "$1" "$E2E_DIALOG_FACE"); then
    set -- "$1" $box
    if [ "$4" -ge 400 ] && [ "$4" -le 404 ] && [ "$5" -ge 192 ] && [ "$5" -le 196 ]; then
      echo "$(( $2 + 201 )) $(( $3 + 97 )) $2 $3"
      return 0
    fi
  fi
  box=$(convert "$1" -alpha off -fuzz 5% -fill black +opaque "$E2E_HIGHLIGHT" -fill white -opaque "$E2E_HIGHLIGHT" \
    -format '%@' info: 2>/dev/null)
  case "$box" in 0x0*|"") return 1 ;; esac
  local w=${box%%x*} rest=${box#*x}
  local h=${rest%%+*} x y
  rest=${rest#*+}; x=${rest%%+*}; y=${rest#*+}
  [ "$w" -ge 300 ] && [ "$w" -le 420 ] && [ "$h" -le 80 ] || return 1
  local cx=$(( x + w / 2 )) bottom=$(( y + h ))
  echo "$cx $(( bottom - 97 )) $(( cx - 201 )) $(( bottom - 194 ))"
}

# The game-over window: its "Game Over!" caption in fuchsia, centred across
# the top band. "cx top" of its client area.
e2e_over_at() {
  local box
  box=$(e2e_colour_box "$1" "#FF00FF") || return 1
  set -- $box
  [ "$3" -ge 150 ] && [ "$3" -le 412 ] || return 1
  echo "$(( $1 + $3 / 2 )) $(( $2 + $4 - ${E2E_OVER_CAPTION_BOTTOM:-54} ))"
}

# A key to whatever window the compositor has focused (never --window: a
# window that closes on the key would leave it held down).
e2e_key() { DISPLAY="$E2E_OUTER_DISPLAY" xdotool key "$@"; }
e2e_click_at() { DISPLAY="$E2E_OUTER_DISPLAY" xdotool mousemove "$1" "$2" sleep 0.1 click 1; }

# Whether the about window's face still covers its client area at x y:
# more than half of the 402 x 194 pixels there in the dialog face colour.
e2e_face_at() {
  local n
  n=$(convert "$1" -alpha off -crop "402x194+$2+$3" +repage -fill black +opaque "$E2E_DIALOG_FACE" \
    -fill white -opaque "$E2E_DIALOG_FACE" -format '%[fx:int(mean*w*h)]' info: 2>/dev/null) || return 1
  [ "${n:-0}" -gt $(( 402 * 194 / 2 )) ]
}
