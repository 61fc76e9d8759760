#!/usr/bin/env bash
# Where the windows open where it is hard to get right. First at a scale of 2
# (QT_SCALE_FACTOR=2) under openbox: the main window centred on the screen
# and the about window over it, each with its frame, to a pixel, and the
# display's cursor drawn for the scale (64 pixels, hot spot in its middle).
# Then under KWin on X11, which tells a window's frame only once the window
# is mapped: the same two windows centred all the same.
if [ -z "${PELMAR_E2E_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing"; exit 1; }
  # A bus that starts no services: KWin asks it for desktop services this
  # machine has only in part, and would wait for each.
  PELMAR_E2E_BUS=1 exec dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- bash "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/desktop_lib.sh"

MAIN_TITLE="^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$"
ABOUT_TITLE="^About Pelmar Tovo Quandle$"

both_frames() { echo "$(e2e_frame "$main") $(e2e_frame "$about")"; }

# Starts the program, checks the two windows' places, closes the about
# window with its button (at `scale`) and leaves the main window in `main`.
check_places() {
  local where="$1" scale="$2" about
  e2e_start_app_on_desktop
  main=$(e2e_wait 20 e2e_window "$MAIN_TITLE") || e2e_fail "no main window ($where)"
  about=$(e2e_wait 10 e2e_window "$ABOUT_TITLE") || e2e_fail "no about window after start-up ($where)"
  # The frames are in place once both windows keep still.
  e2e_wait_steady 6 both_frames >/dev/null || e2e_log "(the windows kept moving)"
  e2e_expect_centred "$main" "the main window ($where)" screen
  e2e_expect_centred "$about" "the about window ($where)" "$main"
  e2e_shot "about-$E2E_WM" >/dev/null
  e2e_click "$about" $(e2e_scaled "$scale" $E2E_ABOUT_OK)
  e2e_wait 10 e2e_no_window "$ABOUT_TITLE" || e2e_fail "about window did not close ($where)"
}

quit_by_menu() {
  local scale="$1"
  e2e_click "$main" $(e2e_scaled "$scale" $E2E_MENU_BUTTON)
  e2e_wait 10 e2e_menu_open || e2e_fail "the menu did not open"
  xdotool key q
  e2e_wait_exit 10 || e2e_fail "the program did not end after Quit"
  [ "$E2E_RC" = 0 ] || e2e_miss "exit status $E2E_RC after Quit"
}

# At a scale of 2, on a screen that holds the doubled window.
E2E_WM=openbox E2E_SCREEN=2048x1536x24
e2e_start_desktop
export QT_SCALE_FACTOR=2
check_places "openbox, scale 2" 2
read -r wx wy ww wh < <(e2e_geometry "$main")
[ "$ww" = 1560 ] && [ "$wh" = 1112 ] || e2e_miss "client area ${ww}x${wh} at a scale of 2, not 1560x1112"
# The display's cursor, drawn for the scale: 64 pixels, hot spot in the middle.
e2e_move "$main" 200 600
e2e_move "$main" 220 600
cursor_is() { cursor=$("$E2E_READER" --cursor-size 2>/dev/null) && [ "$cursor" = "$1" ]; }
cursor=""
e2e_wait 2 cursor_is "64x64 32,32" || e2e_miss "the display's cursor at a scale of 2 is $cursor, not 64x64 32,32"
e2e_log "the display's cursor at a scale of 2: $cursor"
quit_by_menu 2
unset QT_SCALE_FACTOR
e2e_stop_desktop
kill "$E2E_XVFB_PID" 2>/dev/null; wait "$E2E_XVFB_PID" 2>/dev/null; E2E_XVFB_PID=""

# KWin on X11, at a scale of 1.
if command -v kwin_x11 >/dev/null; then
  E2E_WM=kwin E2E_SCREEN=1024x768x24
  e2e_start_desktop
  check_places "KWin" 1
  quit_by_menu 1
else
  e2e_miss "kwin_x11 is not installed (tools/setup.sh installs kwin-x11)"
fi
e2e_finish
