#!/usr/bin/env bash
# Under a window manager (openbox): the title bars each window asks for, where
# the windows open, and what the window manager's close does. The main window
# (system menu, minimise, maximise, close; no resizing by dragging) is centred
# on the screen and can be maximised; the about window (title only) opens
# centred over it, stays above it and refuses the close request and Alt+F4;
# the score board (only close) is centred on the screen, and its close saves
# like "&Ok", a reset included; the close request on the main window ends the
# program with status 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/desktop_lib.sh"

MAIN_TITLE="^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$"
ABOUT_TITLE="^About Pelmar Tovo Quandle$"
BOARD_TITLE="^Local Highscore Table...$"

e2e_start_desktop
file=$(e2e_starting_table) || e2e_fail "could not write the starting table"
e2e_start_app_on_desktop

main=$(e2e_wait 15 e2e_window "$MAIN_TITLE") || e2e_fail "no main window"
about=$(e2e_wait 5 e2e_window "$ABOUT_TITLE") || e2e_fail "no about window after start-up"
# Once the window manager has framed and placed both.
e2e_wait 5 e2e_managed "$main" && e2e_wait 5 e2e_managed "$about" || e2e_fail "the window manager did not take the windows in"

# The main window: a normal window with system menu, minimise, maximise and
# close, no resize handles; the window manager can maximise it.
type=$(e2e_window_type "$main")
[ "$type" = NORMAL ] || e2e_miss "the main window is of type '${type:-none}'"
[ -z "$(e2e_transient_for "$main")" ] || e2e_miss "the main window is transient for another window"
e2e_expect_motif "$main" "the main window" "move resize minimize maximize close" "" \
  "border title menu minimize maximize" "resizeh"
e2e_expect_actions "$main" "the main window" "CLOSE MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT MOVE" ""
e2e_expect_centred "$main" "the main window" screen
read -r wx wy ww wh < <(e2e_geometry "$main")
[ "$ww" = 780 ] && [ "$wh" = 556 ] || e2e_fail "client area ${ww}x${wh}, not 780x556"

# The about window: title only, over the main window and above it.
e2e_expect_motif "$about" "the about window" "move" "close resize minimize maximize" \
  "title" "resizeh menu minimize maximize"
e2e_expect_actions "$about" "the about window" "MOVE" "RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT"
e2e_expect_dialog_of "$about" "the about window" "$main"
e2e_expect_centred "$about" "the about window" "$main"
e2e_expect_above "$about" "the about window" "$main"
shot=$(e2e_shot about-openbox)
# A click on the main window (below the about window) leaves it above.
e2e_click "$main" 20 520
e2e_holds 0.3 e2e_is_above "$about" "$main" ||
  e2e_miss "the about window, after a click on the main window, is not above the main window (stacking: $(echo $(e2e_stacking)))"
if e2e_expect_close_refused "$about" "the about window" request ||
  about=$(e2e_wait 1 e2e_window "$ABOUT_TITLE"); then
  e2e_expect_close_refused "$about" "the about window" keys
fi
if e2e_viewable "$about"; then
  e2e_click "$about" $E2E_ABOUT_OK
  e2e_wait 5 e2e_no_window "$ABOUT_TITLE" || e2e_fail "\"&OK\" did not close the about window"
fi

# Maximised, the main window fills the screen; restored, it is as before.
# (A check: the main window's client area is larger than w x h.)
larger_than() { read -r mx my mw mh < <(e2e_geometry "$main") && [ "$mw" -gt "$1" ] && [ "$mh" -gt "$2" ]; }
wmctrl -i -r "$main" -b add,maximized_vert,maximized_horz
if e2e_wait 5 larger_than 900 650; then
  wmctrl -i -r "$main" -b remove,maximized_vert,maximized_horz
  e2e_wait 5 e2e_not larger_than 780 556
  [ "$mw" = 780 ] && [ "$mh" = 556 ] || e2e_miss "restored, the main window is ${mw}x${mh}"
  e2e_log "the main window maximises and restores"
else
  e2e_miss "maximised, the main window is ${mw}x${mh}"
fi

# The score board from the menu: only close; centred on the screen.
e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 5 e2e_menu_open || e2e_fail "the menu did not open"
xdotool key Down Down Return
board=$(e2e_wait 5 e2e_window "$BOARD_TITLE") || e2e_fail "no score board from the menu"
e2e_wait 5 e2e_managed "$board" || e2e_fail "the window manager did not take in the score board"
e2e_expect_motif "$board" "the score board" "move close" "resize minimize maximize" \
  "title" "resizeh minimize maximize"
e2e_expect_actions "$board" "the score board" "CLOSE MOVE" "RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT"
e2e_expect_dialog_of "$board" "the score board" "$main"
e2e_expect_centred "$board" "the score board" screen
e2e_expect_above "$board" "the score board" "$main"

# Reset, then the window manager's close: saved as "&Ok" saves, empty.
e2e_click "$board" $E2E_BOARD_RESET
e2e_wait 5 e2e_window "^Really delete score board\?$" >/dev/null || e2e_fail "no question before the reset"
xdotool key Return
e2e_wait 5 e2e_no_window "^Really delete score board\?$" || e2e_fail "the question did not close"
[ "$(stat -c %s "$file")" = 46 ] || e2e_fail "the reset touched the file before the board closed"
e2e_close_request "$board"
e2e_wait 5 e2e_no_window "$BOARD_TITLE" || e2e_fail "the score board did not close on the close request"
[ -f "$file" ] && [ "$(stat -c %s "$file")" = 0 ] || e2e_miss "after a reset and the close request the file holds $(stat -c %s "$file") bytes, not 0"
kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended with the score board"
e2e_log "the close request on the score board saved the emptied table"

# Alt+F4 on the board with no file: the close saves, a zero-byte file.
rm -f "$file"
e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 5 e2e_menu_open || e2e_fail "the menu did not open"
xdotool key Down Down Return
board=$(e2e_wait 5 e2e_window "$BOARD_TITLE") || e2e_fail "no score board from the menu"
e2e_wait 5 e2e_managed "$board" || e2e_fail "the window manager did not take in the score board"
e2e_alt_f4 "$board"
e2e_wait 5 e2e_no_window "$BOARD_TITLE" || e2e_fail "the score board did not close on Alt+F4"
[ -f "$file" ] && [ "$(stat -c %s "$file")" = 0 ] || e2e_miss "Alt+F4 on the score board did not save (no file)"
e2e_log "Alt+F4 on the score board saved it"

# The close request on the main window ends the program as "&Quit" does.
e2e_close_request "$main"
e2e_wait_exit 10 || e2e_fail "the program did not end on the close request to its main window"
[ "$E2E_RC" = 0 ] || e2e_miss "exit status $E2E_RC after the close request to the main window"
e2e_finish
