#!/usr/bin/env bash
# The menu as a player uses it: it stops a running game, shows the score
# board, whose reset empties the file once the board closes, and "&Quit"
# ends the program with status 0.
. "$(dirname "$0")/lib.sh"

e2e_start_x
file=$(e2e_starting_table) || e2e_fail "could not write the starting table"
e2e_start_app

main=$(e2e_wait 15 e2e_window "^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$") || e2e_fail "no main window"
read -r wx wy ww wh < <(e2e_geometry "$main")
about=$(e2e_wait 5 e2e_window "^About Pelmar Tovo Quandle$") || e2e_fail "no about window"
e2e_click "$about" $E2E_ABOUT_OK
e2e_wait 5 e2e_no_window "^About Pelmar Tovo Quandle$" || e2e_fail "about window did not close"

# A running game; the menu stops it and leaves a fresh header.
e2e_click "$main" $E2E_PLAY_BUTTON
counted_down() { e2e_read_header "$(e2e_shot playing)" "$wx" "$wy" && [ "${TIME#0}" -le 28 ]; }
e2e_wait 5 counted_down || e2e_fail "the game did not run: time ${TIME:-unread}"
e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 10 e2e_menu_open || e2e_fail "the menu did not open"
xdotool key Escape
# The fresh header and the "GAME OVER" caption, once the frames after the
# menu are drawn.
after_menu() {
  shot=$(e2e_shot after-menu)
  e2e_read_header "$shot" "$wx" "$wy" || return 1
  [ "$SCORE $HITS $TIME" = "000000 00 30" ] || return 1
  e2e_game_over_caption "$shot" "$wx" "$wy"
}
if ! e2e_wait 10 after_menu; then
  [ "$SCORE $HITS $TIME" = "000000 00 30" ] || e2e_fail "header after the menu: $SCORE $HITS $TIME"
  e2e_fail "the menu left a game running (no GAME OVER)"
fi
e2e_log "the menu stopped the game"

# "View Local Scoreboard..." shows the table; reset with OK, then "&Ok".
e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 10 e2e_menu_open || e2e_fail "the menu did not open"
xdotool key Down Down Return
board=$(e2e_wait 5 e2e_window "^Local Highscore Table...$") || e2e_fail "no score board from the menu"
read -r bx by bw bh < <(e2e_geometry "$board")
[ "$bw" = 535 ] && [ "$bh" = 375 ] || e2e_fail "score board ${bw}x${bh}"
e2e_shot board >/dev/null
e2e_click "$board" $E2E_BOARD_RESET
e2e_wait 5 e2e_window "^Really delete score board\?$" >/dev/null || e2e_fail "no question before the reset"
xdotool key Return
e2e_wait 5 e2e_no_window "^Really delete score board\?$" || e2e_fail "the question did not close"
[ "$(stat -c %s "$file")" = 46 ] || e2e_fail "the reset touched the file before the board closed"
e2e_shot board-reset >/dev/null
e2e_click "$board" $E2E_BOARD_OK
e2e_wait 5 e2e_no_window "^Local Highscore Table...$" || e2e_fail "the score board did not close"
[ -f "$file" ] && [ "$(stat -c %s "$file")" = 0 ] || e2e_fail "the file is not empty after the reset"
e2e_log "the reset left a zero-byte file"

# "&Quit".
e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 10 e2e_menu_open || e2e_fail "the menu did not open"
xdotool key q
e2e_wait_exit 10 || e2e_fail "the program did not end after Quit"
[ "$E2E_RC" = 0 ] || e2e_fail "exit status $E2E_RC after Quit"
e2e_log "passed"
