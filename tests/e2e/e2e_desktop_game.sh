#!/usr/bin/env bash
# A whole game on a desktop (openbox, PulseAudio): the sound reaches the
# sound server, named after the game and with its icon in the mixer, and
# each sound is found in its recording at its moment; the
# game-over window (title only, over the main window) refuses Alt+F4 and the
# close request before and after its buttons appear, and Enter still closes
# it; the name entry (title only, centred on the screen) refuses them too;
# the score board closes on the close request with the new row saved; Alt+F4
# on the main window ends the program with status 0.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/desktop_lib.sh"

MAIN_TITLE="^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$"
ABOUT_TITLE="^About Pelmar Tovo Quandle$"
OVER_TITLE="^Game Over!$"
NAME_TITLE="^Local HighScore Board$"
BOARD_TITLE="^Local Highscore Table...$"

# A check: the buttons of the game-over window at ox oy show on a fresh
# screenshot; sets late (the shot) and late_after (ms since it showed).
over_buttons_seen() {
  late=$(e2e_shot over-late) || return 1
  late_after=$(e2e_ms_since "$t_over")
  b_late=$(e2e_crop "$late" $((ox + 4)) $((oy + 244)) 405 25)
  e2e_buttons_shown "$b_late"
}

e2e_start_desktop
e2e_start_app_on_desktop

main=$(e2e_wait 15 e2e_window "$MAIN_TITLE") || e2e_fail "no main window"
read -r wx0 wy0 ww wh < <(e2e_geometry "$main")

about=$(e2e_wait 5 e2e_window "$ABOUT_TITLE") || e2e_fail "no about window after start-up"
a_about=$(e2e_audio_now)
e2e_expect_stream_named pulse PulseAudio
# Where the window manager has put the main window for good.
read -r wx wy ww wh < <(e2e_wait_steady 5 e2e_geometry "$main")
[ "$wx,$wy" = "$wx0,$wy0" ] || e2e_log "the main window moved from $wx0,$wy0 to $wx,$wy after it showed"
e2e_click "$about" $E2E_ABOUT_OK
e2e_wait 5 e2e_no_window "$ABOUT_TITLE" || e2e_fail "about window did not close"

# A whole game, following the target.
e2e_click "$main" $E2E_PLAY_BUTTON
a_play=$(e2e_audio_mark)
t_play=$(e2e_now)
e2e_move "$main" 400 300
# The player throws only once the game-start sound has ended in the
# recording: the first hit's sound is then looked for over the background
# loop alone, not over a second effect that started elsewhere.
# (Byte for byte, with gaps where the output ran dry on a busy machine.)
start_heard() { e2e_audio_find $((a_play + 500)) $((a_play + 5000)) 107+104 gaps && [ "$AUDIO_AT" -ge 0 ]; }
e2e_wait 10 start_heard || e2e_fail "the game-start sounds are not in the recording"
e2e_wait 10 e2e_audio_beyond $((AUDIO_AT + $(e2e_sound_length 107))) >/dev/null ||
  e2e_fail "the recording stopped during the game-start sounds"
read -r throws blank shown hit_after hit_by < <("$E2E_READER" --play "$wx" "$wy" "$(e2e_ms_since "$t_play")" 2>/dev/null | sed 's/[a-z]*=//g')
e2e_log "${throws:-0} throws; the first hit seen between ${hit_after:-?} and ${hit_by:-?} ms after Play"
[ "${hit_by:--1}" -ge 0 ] || e2e_fail "no hit seen in a whole game that followed the target"

# The game-over window: nothing closes it in its first two seconds, nor
# after them but its own buttons.
over=$(e2e_wait 2 e2e_window "$OVER_TITLE") || e2e_fail "no game-over window"
t_over=$(e2e_now)
# (Where the recording is when the window is seen: the recorder, starved on
# a busy machine, writes late, and the mark counts that back.)
a_over=$(e2e_audio_mark)
early=$(e2e_shot over-early)
read -r ox oy ow oh < <(e2e_geometry "$over")
e2e_wait 5 e2e_managed "$over" || e2e_fail "the window manager did not take in the game-over window"
e2e_expect_close_refused "$over" "the game-over window, $(e2e_ms_since "$t_over") ms after it showed," keys || e2e_fail "the run cannot go on"
e2e_expect_close_refused "$over" "the game-over window, $(e2e_ms_since "$t_over") ms after it showed," request || e2e_fail "the run cannot go on"
[ "$(e2e_ms_since "$t_over")" -lt 2000 ] || e2e_log "(the close requests came late: the machine is busy)"
e2e_expect_motif "$over" "the game-over window" "move" "close resize minimize maximize" \
  "title" "resizeh menu minimize maximize"
e2e_expect_actions "$over" "the game-over window" "MOVE" "RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT"
e2e_expect_dialog_of "$over" "the game-over window" "$main"
e2e_expect_centred "$over" "the game-over window" "$main"
e2e_expect_above "$over" "the game-over window" "$main"
b_early=$(e2e_crop "$early" $((ox + 4)) $((oy + 244)) 405 25)
e2e_wait 6 over_buttons_seen || e2e_fail "the game-over window shows no buttons"
# Judged once the jingle has been found: on a busy machine the window may be
# seen only after its buttons have come.
e2e_expect_close_refused "$over" "the game-over window, with its buttons," keys || e2e_fail "the run cannot go on"
e2e_expect_close_refused "$over" "the game-over window, with its buttons," request || e2e_fail "the run cannot go on"
e2e_read_header "$early" "$wx" "$wy" || e2e_fail "cannot read the header"
e2e_log "the game ended at $SCORE points, $HITS hits"
[ "$TIME" = 00 ] || e2e_fail "the game ended with the time at $TIME"

# The name entry: title only, centred on the screen, refuses the close.
e2e_click "$over" $E2E_OVER_ADD
leader=$(e2e_wait 5 e2e_window "$NAME_TITLE") || e2e_fail "no name window"
e2e_wait 5 e2e_managed "$leader" || e2e_fail "the window manager did not take in the name window"
e2e_expect_motif "$leader" "the name entry" "move" "close resize minimize maximize" \
  "title" "resizeh menu minimize maximize"
e2e_expect_actions "$leader" "the name entry" "MOVE" "RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT"
e2e_expect_dialog_of "$leader" "the name entry" "$main"
e2e_expect_centred "$leader" "the name entry" screen
e2e_expect_above "$leader" "the name entry" "$main"
e2e_expect_close_refused "$leader" "the name entry" request || e2e_fail "the run cannot go on"
e2e_expect_close_refused "$leader" "the name entry" keys || e2e_fail "the run cannot go on"
e2e_activate "$leader" || e2e_fail "the name window cannot be made active"
xdotool type --delay 30 "Tester"
xdotool key Return

# The score board with the new row: centred; the close request closes it
# and leaves the row in the file.
board=$(e2e_wait 5 e2e_window "$BOARD_TITLE") || e2e_fail "no score board after the name"
e2e_wait 5 e2e_managed "$board" || e2e_fail "the window manager did not take in the score board"
e2e_expect_centred "$board" "the score board" screen
e2e_expect_above "$board" "the score board" "$main"
file="$E2E_WORK/cwd/PelmarQuandle.dat"
expected="$("$E2E_READER" --scoreline "$((10#$SCORE))" Tester 2>/dev/null)"
e2e_close_request "$board"
e2e_wait 5 e2e_no_window "$BOARD_TITLE" || e2e_fail "the score board did not close on the close request"
[ "$(cat "$file")" = "$(printf '%s\r' "$expected")" ] || e2e_miss "the file holds '$(od -c "$file" | head -3)', not the row '$expected'"
e2e_log "the score board closed on the close request; the file holds the row"

# Back on the game-over window, Enter closes it.
e2e_viewable "$over" || e2e_fail "the game-over window is gone"
if ! e2e_wait 2 e2e_active_is "$over"; then
  e2e_log "(the game-over window was not active again)"
  e2e_activate "$over" || e2e_fail "the game-over window cannot be made active"
fi
xdotool key Return
e2e_wait 5 e2e_no_window "$OVER_TITLE" || e2e_miss "Enter did not close the game-over window"

# What the sound server played, each sound at its moment. The recording's
# length is its clock; the sound server adds its own latency to the ring's.
e2e_expect_sound "the about tune" "$a_about" "-$a_about" 5000 101 exact 1
e2e_expect_sound "the game-start sounds" "$a_play" 500 5000 107+104 exact 1
started=$AUDIO_AT
# The first hit: its sound (with the other channels playing) from the look
# before it was seen to a second after the look that saw it: the ring's
# latency (a quarter of a second), the sound server's, and on a busy machine
# the wait for the processor on the sound's way.
e2e_expect_sound "the first hit" "$a_play" $((hit_after * 11025 / 1000)) $(( (hit_by + 1000) * 11025 / 1000 )) 103+105 similar 0.5
# Looked for from the start of the game, later when a busy machine starves
# the sound's ring; when it came is judged against the warning before it.
e2e_expect_sound "the game-over jingle" "$started" $((29 * 11025)) $((34 * 11025)) 102 exact 1
jingle=$AUDIO_AT
e2e_expect_jingle_at_the_end "$jingle"
# The buttons come two seconds after the window (and its jingle).
seen_after=$(( (a_over - jingle) * 1000 / 11025 ))
e2e_expect_buttons_later "$b_early" "$b_late" "$late_after" "$seen_after"
e2e_log "(the game-over jingle $(( (jingle - a_over) * 1000 / 11025 )) ms after the window was seen, on the recording's clock)"

# Alt+F4 on the main window ends the program as "&Quit" does.
e2e_alt_f4 "$main"
e2e_wait_exit 10 || e2e_fail "the program did not end on Alt+F4 on its main window"
[ "$E2E_RC" = 0 ] || e2e_miss "exit status $E2E_RC after Alt+F4 on the main window"
e2e_finish
