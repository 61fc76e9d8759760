#!/usr/bin/env bash
# A whole game as a player plays it: the about window at start, a game that
# follows the target with the mouse, the game-over window, a name entered
# into the score board, the file on disk, and what was heard.
. "$(dirname "$0")/lib.sh"

e2e_start_x
e2e_start_app

main=$(e2e_wait 15 e2e_window "^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$") || e2e_fail "no main window"
read -r wx wy ww wh < <(e2e_geometry "$main")

# 1. The about window opens by itself shortly after the start, with the icon.
about=$(e2e_wait 5 e2e_window "^About Pelmar Tovo Quandle$") || e2e_fail "no about window after start-up"
a_about=$(e2e_audio_now)
e2e_log "about window after $(e2e_ms_since "$E2E_APP_START") ms"
read -r ax ay aw ah < <(e2e_geometry "$about")
[ "$aw" = 402 ] && [ "$ah" = 194 ] || e2e_fail "about window ${aw}x${ah}"
shot=$(e2e_shot about)
colours=$(convert "$shot" -crop "32x32+$((ax + 13))+$((ay + 17))" +repage -format %k info:)
[ "$colours" -gt 8 ] || e2e_fail "no icon in the about window ($colours colours)"
e2e_click "$about" $E2E_ABOUT_OK
e2e_wait 5 e2e_no_window "^About Pelmar Tovo Quandle$" || e2e_fail "about window did not close"

# The idle window: "GAME OVER" and the first header, once the main window
# has drawn again where the about window was.
idle_shown() {
  shot=$(e2e_shot idle) && e2e_read_header "$shot" "$wx" "$wy" && [ "$SCORE $HITS $TIME" = "000000 00 00" ] &&
    e2e_game_over_caption "$shot" "$wx" "$wy"
}
if ! e2e_wait 5 idle_shown; then
  [ "${SCORE:-} ${HITS:-} ${TIME:-}" = "000000 00 00" ] || e2e_fail "idle header: ${SCORE:-} ${HITS:-} ${TIME:-}"
  e2e_fail "no blue GAME OVER caption on the idle window"
fi

# 2. Play: the cursor points from the thrower to the mouse.
e2e_click "$main" $E2E_PLAY_BUTTON
a_play=$(e2e_audio_mark)
t_play=$(e2e_now)
cursor_is() { [ "$("$E2E_READER" --cursor 2>/dev/null)" = "$1" ]; }
e2e_move "$main" 20 300
e2e_wait 2 cursor_is left || e2e_fail "the cursor does not point left"
e2e_move "$main" 770 300
e2e_wait 2 cursor_is right || e2e_fail "the cursor does not point right"

# Follow the target: aim where it will be, and throw, until the game ends.
read -r throws blank shown _ _ < <("$E2E_READER" --play "$wx" "$wy" "$(e2e_ms_since "$t_play")" 2>/dev/null | sed 's/[a-z]*=//g')
e2e_log "${throws:-0} throws; in the last seconds the time read blank ${blank:-0} and shown ${shown:-0} times"
[ "${blank:-0}" -ge 1 ] && [ "${shown:-0}" -ge 1 ] || e2e_fail "the time display did not blink in the last seconds"

# 3. The game-over window, with the message of this game.
over=$(e2e_wait 2 e2e_window "^Game Over!$") || e2e_fail "no game-over window"
t_over=$(e2e_now)
# (Where the capture is when the window is seen: the disk driver writes in
# blocks, late when it is starved, and the mark counts that back.)
a_over=$(e2e_audio_mark)
early=$(e2e_shot over-early)
read -r ox oy ow oh < <(e2e_geometry "$over")
[ "$ow" = 412 ] && [ "$oh" = 289 ] || e2e_fail "game-over window ${ow}x${oh}"

# Its buttons appear after two seconds (to the millisecond in the unit
# tests; here, as a player sees it: not at once, and then they are there).
# Judged once the jingle is found: on a busy machine the window may be seen
# only after its buttons have come.
b_early=$(e2e_crop "$early" $((ox + 4)) $((oy + 244)) 405 25)
row_changed() {
  late=$(e2e_shot over-late) && b_late=$(e2e_crop "$late" $((ox + 4)) $((oy + 244)) 405 25) &&
    [ "$(e2e_diff "$b_early" "$b_late")" -gt 500 ]
}
shown_after=""
e2e_wait 4 row_changed && shown_after=$(e2e_ms_since "$t_over")

# The message is the one of this game.
e2e_read_header "$early" "$wx" "$wy" || e2e_fail "cannot read the header"
e2e_log "the game ended at $SCORE points, $HITS hits"
[ "$TIME" = 00 ] || e2e_fail "the game ended with the time at $TIME"
[ "$((10#$HITS))" -ge 1 ] || e2e_fail "no hit in a whole game that followed the target"
[ "$((10#$SCORE))" -ge "$((10#$HITS))" ] || e2e_fail "score $SCORE below hits $HITS"
verdict=$("$E2E_READER" --gameover-text "$early" "$ox" "$oy" "$((10#$HITS))" "$((10#$SCORE))" 2>/dev/null)
[ "$verdict" = match ] || e2e_fail "the game-over message is not the one of $HITS hits and $SCORE points"

# Enter a name; the score board shows the new row; the file holds it.
e2e_click "$over" $E2E_OVER_ADD
leader=$(e2e_wait 5 e2e_window "^Local HighScore Board$") || e2e_fail "no name window"
xdotool type --delay 30 "Tester"
xdotool key Return
board=$(e2e_wait 5 e2e_window "^Local Highscore Table...$") || e2e_fail "no score board after the name"
e2e_shot board >/dev/null
file="$E2E_WORK/cwd/PelmarQuandle.dat"
expected="$("$E2E_READER" --scoreline "$((10#$SCORE))" Tester 2>/dev/null)"
[ "$(cat "$file")" = "$(printf '%s\r' "$expected")" ] || e2e_fail "the file holds '$(od -c "$file" | head -3)', not the row '$expected'"
e2e_click "$board" $E2E_BOARD_OK
e2e_wait 5 e2e_no_window "^Local Highscore Table...$" || e2e_fail "the score board did not close"
e2e_click "$over" $E2E_OVER_OK
e2e_wait 5 e2e_no_window "^Game Over!$" || e2e_fail "the game-over window did not close"
e2e_log "the score board and the file hold the row"

# 5. What was heard, each at its moment (the ring holds 2640 to 3080 samples).
# The disk driver's clock drifts a little from the wall clock, so each sound
# is timed from the capture's length at its own event.
# The about window is seen late on a busy machine: look from the start.
e2e_expect_sound "the about tune" "$a_about" "-$a_about" 5000 101 exact 1
e2e_expect_sound "the game-start sounds" "$a_play" 1000 5000 107+104 exact 1
started=$AUDIO_AT
e2e_expect_sound "a hit" "$a_play" 5000 $((31 * 11025)) 103+105 similar 0.5
# The game-over window is seen up to a second late while the player looks
# at the screen; the jingle is looked for from the start of the game instead:
# 30 s on the capture's clock, later when a busy machine starves the sound's
# ring, and earlier when it starves the disk driver, which then writes less
# than a second of samples a second (27.7 s were seen beside two processors'
# worth of other work). When it came is judged against the countdown
# warnings before it.
e2e_expect_sound "the game-over jingle" "$started" $((20 * 11025)) $((34 * 11025)) 102 exact 1
jingle=$AUDIO_AT
# The capture's clock: the game's 30 s from the game-start sounds to the
# jingle (fewer samples where the disk driver was starved).
capture_second=$(( (jingle - started) / 30 ))
e2e_expect_jingle_at_the_end "$jingle" "$capture_second"
seen_after=$(( (a_over - jingle) * 1000 / capture_second ))
e2e_log "(the game-over window was seen $seen_after ms after the jingle on the capture's clock)"
e2e_expect_buttons_later "$b_early" "$b_late" "$shown_after" "$seen_after"
# The first warning sounds at "05", five seconds before the end at "00".
e2e_expect_sound "the first countdown warning" "$((jingle - 5 * capture_second))" -2800 1200 106 similar 0.5

# 4 is e2e_menu.sh. Quit.
e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 10 e2e_menu_open || e2e_fail "the menu did not open"
xdotool key q
e2e_wait_exit 10 || e2e_fail "the program did not end after Quit"
[ "$E2E_RC" = 0 ] || e2e_fail "exit status $E2E_RC after Quit"
e2e_log "passed"
