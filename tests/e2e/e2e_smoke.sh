#!/usr/bin/env bash
# The program starts, shows its window at 780 x 556 and the about window,
# plays (the header counts down), and "&Quit" on the menu ends it with 0.
. "$(dirname "$0")/lib.sh"

e2e_start_x
e2e_start_app

main=$(e2e_wait 15 e2e_window "^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$") || e2e_fail "no main window"
read -r wx wy ww wh < <(e2e_geometry "$main")
[ "$ww" = 780 ] && [ "$wh" = 556 ] || e2e_fail "client area ${ww}x${wh}, not 780x556"
e2e_log "main window ${ww}x${wh} at $wx,$wy"

about=$(e2e_wait 5 e2e_window "^About Pelmar Tovo Quandle$") || e2e_fail "no about window after start-up"
e2e_shot about >/dev/null
e2e_click "$about" $E2E_ABOUT_OK
e2e_wait 5 e2e_no_window "^About Pelmar Tovo Quandle$" || e2e_fail "about window did not close"

# Play: the time display counts down from 30.
# The first look that shows the game started (a busy machine may take a
# moment over the click) reads 30 or a little less, no score and no hits.
e2e_click "$main" $E2E_PLAY_BUTTON
started() {
  s1=$(e2e_shot play1) && e2e_read_header "$s1" "$wx" "$wy" && [ "$TIME" != 00 ]
}
e2e_wait 5 started || e2e_fail "the game did not start on Play"
t1=$(e2e_crop "$s1" $((wx + 676)) "$wy" 31 38)
# The next second on the time display.
time_changed() {
  s2=$(e2e_shot play2) && t2=$(e2e_crop "$s2" $((wx + 676)) "$wy" 31 38) && [ "$(e2e_diff "$t1" "$t2")" -gt 20 ]
}
e2e_wait 3 time_changed || e2e_fail "the time display did not change after a second of play"
{ [ "$TIME" -ge 28 ] && [ "$TIME" -le 30 ]; } && [ "$SCORE" = 000000 ] && [ "$HITS" = 00 ] ||
  e2e_fail "header just after Play: $SCORE $HITS $TIME"
first=$TIME
e2e_read_header "$s2" "$wx" "$wy" || e2e_fail "cannot read the header"
[ "$TIME" -lt "$first" ] && [ "$TIME" -ge 26 ] || e2e_fail "time a second after $first: $TIME"
sc1=$(e2e_crop "$s1" $((wx + 528)) "$wy" 89 38)
sc2=$(e2e_crop "$s2" $((wx + 528)) "$wy" 89 38)
[ "$(e2e_diff "$sc1" "$sc2")" -eq 0 ] || e2e_fail "the score changed without a throw"
e2e_log "the header counts down"

# The menu, then "&Quit": the program ends with status 0.
e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 10 e2e_menu_open || e2e_fail "the menu did not open"
e2e_shot menu >/dev/null
xdotool key q
e2e_wait_exit 10 || e2e_fail "the program did not end after Quit"
[ "$E2E_RC" = 0 ] || e2e_fail "exit status $E2E_RC after Quit"
e2e_log "passed"
