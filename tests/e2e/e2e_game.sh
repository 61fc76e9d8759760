#!/usr/bin/env bash
# A whole game as a player plays it: the about window at start, a game that
# follows the target with the mouse, the game-over window, a name entered
# into the score board, the file on disk, and what was heard.
. "$(dirname "$0")/lib.sh"

e2e_start_x
e2e_start_app

main=$(e2e_wait_window "^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$" 15) || e2e_fail "no main window"
read -r wx wy ww wh < <(e2e_geometry "$main")

# 1. The about window opens by itself shortly after the start, with the icon.
about=$(e2e_wait_window "^About Pelmar Tovo Quandle$" 5) || e2e_fail "no about window after start-up"
a_about=$(e2e_audio_now)
e2e_log "about window after $(( ($(date +%s%N) - E2E_APP_START) / 1000000 )) ms"
read -r ax ay aw ah < <(e2e_geometry "$about")
[ "$aw" = 402 ] && [ "$ah" = 194 ] || e2e_fail "about window ${aw}x${ah}"
shot=$(e2e_shot about)
colours=$(convert "$shot" -crop "32x32+$((ax + 13))+$((ay + 17))" +repage -format %k info:)
[ "$colours" -gt 8 ] || e2e_fail "no icon in the about window ($colours colours)"
e2e_click "$about" 201 152
e2e_wait_gone "^About Pelmar Tovo Quandle$" 5 || e2e_fail "about window did not close"

# The idle window: "GAME OVER" and the first header.
sleep 0.2
shot=$(e2e_shot idle)
e2e_read_header "$shot" "$wx" "$wy" || e2e_fail "cannot read the header"
[ "$SCORE $HITS $TIME" = "000000 00 00" ] || e2e_fail "idle header: $SCORE $HITS $TIME"
blue=$(convert "$shot" -crop "640x110+$((wx + 70))+$((wy + 40 + 110))" +repage -fill black +opaque "#0000FF" \
  -format "%[fx:mean*w*h]" info:)
awk -v b="$blue" 'BEGIN { exit !(b > 500) }' || e2e_fail "no blue GAME OVER caption on the idle window"

# 2. Play: the cursor points from the thrower to the mouse.
e2e_click "$main" 745 19
a_play=$(e2e_audio_mark)
t_play=$(date +%s%N)
e2e_move "$main" 20 300; sleep 0.15
[ "$("$E2E_READER" --cursor 2>/dev/null)" = left ] || e2e_fail "the cursor does not point left"
e2e_move "$main" 770 300; sleep 0.15
[ "$("$E2E_READER" --cursor 2>/dev/null)" = right ] || e2e_fail "the cursor does not point right"

# Follow the target: aim where it will be, and throw, until the game ends.
read -r throws blank shown _ _ < <("$E2E_READER" --play "$wx" "$wy" $(( ($(date +%s%N) - t_play) / 1000000 )) 2>/dev/null | sed 's/[a-z]*=//g')
e2e_log "${throws:-0} throws; in the last seconds the time read blank ${blank:-0} and shown ${shown:-0} times"
[ "${blank:-0}" -ge 1 ] && [ "${shown:-0}" -ge 1 ] || e2e_fail "the time display did not blink in the last seconds"

# 3. The game-over window, with the message of this game.
over=$(e2e_wait_window "^Game Over!$" 2) || e2e_fail "no game-over window"
t_over=$(date +%s%N)
a_over=$(e2e_audio_now)
early=$(e2e_shot over-early)
read -r ox oy ow oh < <(e2e_geometry "$over")
[ "$ow" = 412 ] && [ "$oh" = 289 ] || e2e_fail "game-over window ${ow}x${oh}"

# Its buttons appear after two seconds (to the millisecond in the unit
# tests; here, as a player sees it: not at once, and then they are there).
# Judged once the jingle is found: on a busy machine the window may be seen
# only after its buttons have come.
b_early=$(e2e_crop "$early" $((ox + 4)) $((oy + 244)) 405 25)
shown_after=""
while [ $(( ($(date +%s%N) - t_over) / 1000000 )) -lt 4000 ]; do
  late=$(e2e_shot over-late)
  b_late=$(e2e_crop "$late" $((ox + 4)) $((oy + 244)) 405 25)
  if [ "$(e2e_diff "$b_early" "$b_late")" -gt 500 ]; then
    shown_after=$(( ($(date +%s%N) - t_over) / 1000000 )); break
  fi
  sleep 0.1
done

# The message is the one of this game.
e2e_read_header "$early" "$wx" "$wy" || e2e_fail "cannot read the header"
e2e_log "the game ended at $SCORE points, $HITS hits"
[ "$TIME" = 00 ] || e2e_fail "the game ended with the time at $TIME"
[ "$((10#$HITS))" -ge 1 ] || e2e_fail "no hit in a whole game that followed the target"
[ "$((10#$SCORE))" -ge "$((10#$HITS))" ] || e2e_fail "score $SCORE below hits $HITS"
verdict=$("$E2E_READER" --gameover-text "$early" "$ox" "$oy" "$((10#$HITS))" "$((10#$SCORE))" 2>/dev/null)
[ "$verdict" = match ] || e2e_fail "the game-over message is not the one of $HITS hits and $SCORE points"

# Enter a name; the score board shows the new row; the file holds it.
e2e_click "$over" 92 256
leader=$(e2e_wait_window "^Local HighScore Board$" 5) || e2e_fail "no name window"
xdotool type --delay 30 "Tester"
xdotool key Return
board=$(e2e_wait_window "^Local Highscore Table...$" 5) || e2e_fail "no score board after the name"
e2e_shot board >/dev/null
file="$E2E_WORK/cwd/PelmarQuandle.dat"
expected="$("$E2E_READER" --scoreline "$((10#$SCORE))" Tester 2>/dev/null)"
[ "$(cat "$file")" = "$(printf '%s\r' "$expected")" ] || e2e_fail "the file holds '$(od -c "$file" | head -3)', not the row '$expected'"
e2e_click "$board" 468 356
e2e_wait_gone "^Local Highscore Table...$" 5 || e2e_fail "the score board did not close"
e2e_click "$over" 320 256
e2e_wait_gone "^Game Over!$" 5 || e2e_fail "the game-over window did not close"
e2e_log "the score board and the file hold the row"

# 5. What was heard, each at its moment (the ring holds 2640 to 3080 samples).
sleep 0.5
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
# ring. When it came is judged against the countdown warning before it.
e2e_expect_sound "the game-over jingle" "$started" $((29 * 11025)) $((34 * 11025)) 102 exact 1
jingle=$AUDIO_AT
e2e_expect_jingle_at_the_end "$jingle"
seen_after=$(( (a_over - jingle) * 1000 / 11025 ))
e2e_log "(the game-over window was seen $seen_after ms after the jingle on the capture's clock)"
e2e_expect_buttons_later "$b_early" "$b_late" "$shown_after" "$seen_after"
# The first warning sounds at "05", five seconds before the end at "00".
e2e_expect_sound "the first countdown warning" "$((jingle - 5 * 11025))" -2800 1200 106 similar 0.5

# 4 is e2e_menu.sh. Quit.
e2e_click "$main" 40 18
e2e_wait_menu || e2e_fail "the menu did not open"
xdotool key q
e2e_wait_exit 10 || e2e_fail "the program did not end after Quit"
[ "$E2E_RC" = 0 ] || e2e_fail "exit status $E2E_RC after Quit"
e2e_log "passed"
