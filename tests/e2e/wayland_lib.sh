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
    e2e_wait 2 e2e_ended "$p" || kill -9 "$p" 2>/dev/null
  done
  E2E_COMPOSITOR_PID=""
  E2E_COMPOSITOR_CHILD=""
}

# A check: the process has ended.
e2e_ended() { ! kill -0 "$1" 2>/dev/null; }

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
  local log="$E2E_WORK/compositor.log"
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
  e2e_wait 30 e2e_compositor_up "$log" || e2e_fail "$E2E_COMPOSITOR did not start (log: $(tail -3 "$log" | tr '\n' ' '))"
  e2e_wait 30 e2e_inner xdpyinfo >/dev/null || e2e_fail "$E2E_COMPOSITOR's XWayland does not answer"
  e2e_log "$E2E_COMPOSITOR on $E2E_OUTER_DISPLAY: Wayland \"$E2E_WAYLAND\", XWayland $E2E_XWAYLAND"
}

# A check: the compositor listens on its Wayland socket and has started its
# XWayland; sets E2E_COMPOSITOR_CHILD (what dbus-run-session started: the
# session bus and the compositor), E2E_XWAYLAND and E2E_XWAYLAND_AUTH.
e2e_compositor_up() {
  local log="$1" c
  E2E_COMPOSITOR_CHILD=$(ps -o pid= --ppid "$E2E_COMPOSITOR_PID" | tr -d ' ' | tr '\n' ' ')
  [ -S "$XDG_RUNTIME_DIR/$E2E_WAYLAND" ] || return 1
  case "$E2E_COMPOSITOR" in
    kwin)
      # The X display whose lock file names the compositor or a process it
      # started: KWin 5 starts XWayland at once, which takes the display;
      # KWin 6 holds the display itself and starts XWayland when the first
      # X client connects.
      local lock owner
      for lock in /tmp/.X[0-9]*-lock; do
        [ -f "$lock" ] || continue
        owner=$(tr -dc '0-9' <"$lock")
        for c in $E2E_COMPOSITOR_CHILD; do
          if [ "$owner" = "$c" ] || [ "$(ps -o ppid= -p "$owner" 2>/dev/null | tr -d ' ')" = "$c" ]; then
            E2E_XWAYLAND=":$(basename "$lock" | tr -dc '0-9')"
          fi
        done
      done
      ;;
    mutter)
      E2E_XWAYLAND=$(sed -n 's/^.*Using public X11 display \(:[0-9]*\),.*$/\1/p' "$log" | head -n1)
      E2E_XWAYLAND_AUTH=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
      ;;
  esac
  [ -n "$E2E_XWAYLAND" ]
}

# The compositor's own process (of what dbus-run-session started, the one
# that is not the session bus).
e2e_compositor_process() {
  local c
  for c in $E2E_COMPOSITOR_CHILD; do
    [ "$(ps -o comm= -p "$c" 2>/dev/null)" = dbus-daemon ] || { echo "$c"; return 0; }
  done
  return 1
}

# What the task list does on KWin for a native Wayland window (which no X
# tool can reach): brings the game's minimised windows back (on the desktop
# of a run there are no others) and activates its main window. Through KWin's scripting over the session's bus (the
# script reads KWin 5's names or KWin 6's, whichever the compositor has).
e2e_kwin_activate_main() {
  local bus script="$E2E_WORK/activate.js" id
  bus=$(tr '\0' '\n' <"/proc/$(e2e_compositor_process)/environ" | sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p')
  cat >"$script" <<'JS'
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < all.length; ++i) {
  if (all[i].minimized) all[i].minimized = false;
}
for (var i = 0; i < all.length; ++i) {
  if (all[i].caption.indexOf("Welcome to Pelmar Quandle") === 0) {
    if (workspace.windowList) workspace.activeWindow = all[i]; else workspace.activeClient = all[i];
  }
}
JS
  id=$(DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply=literal --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript string:"$script" string:"pelmar-activate-$RANDOM" 2>/dev/null | tr -dc '0-9') &&
    DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --dest=org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run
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
  E2E_APP_START=$(e2e_now)
}

# Which platform the running program uses: "xcb" when it has a window on
# XWayland, else "wayland".
e2e_game_platform() {
  if e2e_inner xdotool search --onlyvisible --name "^Welcome to Pelmar Quandle" >/dev/null 2>&1; then echo xcb; else echo wayland; fi
}


# --- Finding the game's windows on the outer display's screen ------------
# On Wayland itself the windows cannot be listed; they are found on
# screenshots instead, by colours that only they show, so that the same
# checks serve both platforms. Every finder takes a screenshot's path,
# prints the top-left corner of the window's client area ("x y") and fails
# when it is not there: a check for e2e_wait through e2e_on_screen.

# The colours the windows are found by: the game's own, and the toolkit's
# theme (its dialog face and highlight).
E2E_BUTTON_PURPLE="#9930C5"  # the face of the main window's two buttons
E2E_OVER_FUCHSIA="#FF00FF"   # the game-over window's "Game Over!"
E2E_LIST_WHITE="#FFFFFF"     # the score board's list
E2E_DIALOG_FACE="#EFEFEF"    # the face of the about, name and board windows
E2E_HIGHLIGHT="#308CC6"      # the about window's bottom line, while active

# A screenshot of the outer display; prints its path.
e2e_wl_shot() { DISPLAY="$E2E_OUTER_DISPLAY" e2e_shot "$1"; }

# A check: a fresh screenshot on which `finder shot [args...]` succeeds;
# prints the shot's path and what the finder printed, on one line.
e2e_on_screen() {
  local finder="$1" shot out
  shift
  shot=$(e2e_wl_shot seen) || return 1
  out=$("$finder" "$shot" "$@") || return 1
  echo "$shot $out"
}

# "x y w h" of the first connected patch of exactly `colour` whose size lies
# in the ranges given (wmin wmax hmin hmax) in a screenshot.
e2e_patch() {
  local shot="$1" colour="$2" wmin="$3" wmax="$4" hmin="$5" hmax="$6" rgb
  rgb=$(convert xc:"$colour" -format '%[pixel:p{0,0}]' info: 2>/dev/null)
  convert "$shot" -alpha off -fill black +opaque "$colour" -fill white -opaque "$colour" \
    -define connected-components:verbose=true -define connected-components:area-threshold=$((wmin * hmin / 4)) \
    -connected-components 4 null: 2>/dev/null |
    awk -v wmin="$wmin" -v wmax="$wmax" -v hmin="$hmin" -v hmax="$hmax" '$NF == "srgb(255,255,255)" || $NF == "white" {
      split($2, g, /[x+]/)
      if (g[1] >= wmin && g[1] <= wmax && g[2] >= hmin && g[2] <= hmax) { print g[3], g[4], g[1], g[2]; found = 1; exit } }
      END { exit !found }'
}

# "x y w h" of all the pixels of exactly `colour` in a screenshot.
e2e_colour_box() {
  local box
  box=$(convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -format '%@' info: 2>/dev/null)
  # WxH+X+Y; an empty selection trims to the whole picture or 0x0.
  case "$box" in 0x0* | "") return 1 ;; esac
  local w=${box%%x*} rest=${box#*x}
  local h=${rest%%+*} x y
  rest=${rest#*+}; x=${rest%%+*}; y=${rest#*+}
  [ "$w" -lt 1024 ] || [ "$h" -lt 768 ] || return 1
  echo "$x $y $w $h"
}

# The main window: the purple of its two buttons (their third row, inside
# the bevel) runs from x=4 to x=776 of its client area at y=3. Counted from
# the play button's right end, so that a window over the menu button
# (mutter's about window on Wayland itself) does not move it.
e2e_main_at() {
  local x y w h
  read -r x y w h < <(e2e_colour_box "$1" "$E2E_BUTTON_PURPLE") || return 1
  # At least the play button's 61 px, at most both buttons and between.
  [ "$w" -ge 61 ] && [ "$w" -le 772 ] || return 1
  echo "$(( x + w - 776 )) $(( y - 3 ))"
}

# The about window (402 x 194): its face, where nothing else shows the face
# colour; else (the toolkit's title bars are of that colour on mutter's
# Wayland) its bottom line "This game was made for fun ...", centred, in the
# highlight colour while the window is active, 13 px above its bottom.
e2e_about_at() {
  local x y w h box
  if read -r x y w h < <(e2e_colour_box "$1" "$E2E_DIALOG_FACE") &&
    [ "$w" -ge 400 ] && [ "$w" -le 404 ] && [ "$h" -ge 192 ] && [ "$h" -le 196 ]; then
    echo "$x $y"
    return 0
  fi
  box=$(convert "$1" -alpha off -fuzz 5% -fill black +opaque "$E2E_HIGHLIGHT" -fill white -opaque "$E2E_HIGHLIGHT" \
    -format '%@' info: 2>/dev/null)
  case "$box" in 0x0* | "") return 1 ;; esac
  w=${box%%x*} box=${box#*x}
  h=${box%%+*} box=${box#*+}
  x=${box%%+*} y=${box#*+}
  [ "$w" -ge 300 ] && [ "$w" -le 420 ] && [ "$h" -le 80 ] || return 1
  echo "$(( x + w / 2 - 201 )) $(( y + h - 194 ))"
}

# The game-over window (412 x 289): its "Game Over!" in fuchsia, centred
# across the top band, its foot 54 px below the client area's top.
e2e_over_at() {
  local x y w h
  read -r x y w h < <(e2e_colour_box "$1" "$E2E_OVER_FUCHSIA") || return 1
  [ "$w" -ge 150 ] && [ "$w" -le 412 ] || return 1
  echo "$(( x + w / 2 - 206 )) $(( y + h - 54 ))"
}

# The score board: the white of its list below the list's header (about
# 525 x 312, at 6, 23 of its client area), the one large white patch.
e2e_board_at() {
  local x y w h
  read -r x y w h < <(e2e_patch "$1" "$E2E_LIST_WHITE" 515 535 280 335) || return 1
  echo "$(( x - 6 )) $(( y - 23 ))"
}

# The name entry: the white of its name box (293 x 21 at 128, 6 of its
# client area, inside a frame of a pixel), the one white patch of that size.
e2e_name_at() {
  local x y w h
  read -r x y w h < <(e2e_patch "$1" "$E2E_LIST_WHITE" 285 295 15 21) || return 1
  echo "$(( x - 129 )) $(( y - 7 ))"
}

# Whether the about window's face still covers its client area at x y:
# more than half of the 402 x 194 pixels there in the dialog face colour.
e2e_face_at() {
  local n
  n=$(convert "$1" -alpha off -crop "402x194+$2+$3" +repage -fill black +opaque "$E2E_DIALOG_FACE" \
    -fill white -opaque "$E2E_DIALOG_FACE" -format '%[fx:int(mean*w*h)]' info: 2>/dev/null) || return 1
  [ "${n:-0}" -gt $(( 402 * 194 / 2 )) ]
}

# Whether the game-over window at x y shows its buttons.
e2e_over_buttons_at() { e2e_buttons_shown "$(e2e_crop "$1" $(( $2 + 4 )) $(( $3 + 244 )) 405 25)"; }

# The negations, to wait for a window to go.
e2e_no_about() { ! e2e_about_at "$1"; }
e2e_no_over() { ! e2e_over_at "$1"; }
e2e_no_board() { ! e2e_board_at "$1"; }
e2e_no_name() { ! e2e_name_at "$1"; }
e2e_no_face_at() { ! e2e_face_at "$@"; }

# --- What the player does: keys to the focus, clicks on the outer display -

# A key to whatever window the compositor has focused (never --window: a
# window that closes on the key would leave it held down).
e2e_key() { DISPLAY="$E2E_OUTER_DISPLAY" xdotool key "$@"; }
e2e_type() { DISPLAY="$E2E_OUTER_DISPLAY" xdotool type --delay 40 "$@"; }

# A click at a point of the screen, or (e2e_click_in) at a point of a
# window's client area whose corner is x y.
e2e_click_at() { DISPLAY="$E2E_OUTER_DISPLAY" xdotool mousemove "$1" "$2" click 1; }
e2e_click_in() { e2e_click_at $(( $1 + $3 )) $(( $2 + $4 )); }

# The pointer off the windows, where it hides nothing the checks look for.
e2e_pointer_away() { DISPLAY="$E2E_OUTER_DISPLAY" xdotool mousemove 1020 764; }
