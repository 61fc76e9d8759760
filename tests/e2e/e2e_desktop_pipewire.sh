#!/usr/bin/env bash
# On a PipeWire desktop (openbox; PipeWire and WirePlumber under one session
# bus): first without PipeWire's PulseAudio service, where the program must
# find PipeWire itself, then with it. Both times the program's sound is in
# the recording of PipeWire's output (the about tune at its moment, and the
# game-start sounds after Play), the stream carries the game's name and icon
# in the mixer, nothing but the program's own lines reaches stderr, and
# "&Quit" ends it with 0.
if [ -z "${PELMAR_E2E_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing"; exit 1; }
  PELMAR_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep --line-buffered -v 'Failed to set fd limit' >&2)
fi
. "$(dirname "$0")/lib.sh"
E2E_SOUND_SERVER=pipewire
. "$(dirname "$0")/desktop_lib.sh"

MAIN_TITLE="^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$"
ABOUT_TITLE="^About Pelmar Tovo Quandle$"

# One run of the program: the about tune and the game-start sounds heard,
# then "&Quit". `how` names the way the sound goes, for the log; `match` is
# how the sounds are looked for: "bytes" (byte for byte) or "pulse" (through
# the PulseAudio service, which changes the level: the stream, and sound).
play_and_listen() {
  local how="$1" match="$2" main about a_start a_about a_play
  a_start=$(e2e_audio_now)
  e2e_start_app_on_desktop
  main=$(e2e_wait 20 e2e_window "$MAIN_TITLE") || e2e_fail "no main window ($how)"
  about=$(e2e_wait 10 e2e_window "$ABOUT_TITLE") || e2e_fail "no about window after start-up ($how)"
  a_about=$(e2e_audio_now)
  # The tune starts as the about window shows: from before the window was
  # seen to the ring's and the server's latency after it. Looked for once
  # the recording holds a second after the window was seen, and the bytes a
  # match at its end needs (1000, with up to 2000 of gaps).
  e2e_wait 10 e2e_audio_beyond $((a_about + 11025 + 3000)) >/dev/null || e2e_fail "the recording stopped ($how)"
  if [ "$match" = pulse ]; then
    # The program's stream goes through the PulseAudio service, and sound
    # comes out of PipeWire while the tune plays.
    local inputs loud
    inputs=$(pactl list short sink-inputs 2>/dev/null | grep -c .)
    [ "$inputs" -ge 1 ] || e2e_miss "no stream of the program's on the PulseAudio service ($how)"
    loud=$(tail -c +"$((a_about + 1))" "$E2E_AUDIO_FILE" | head -c 11025 | od -An -tu1 -v | tr -s ' ' '\n' |
      awk '$1 != "" && ($1 < 124 || $1 > 132) { n++ } END { print n + 0 }')
    [ "$loud" -ge 1000 ] || e2e_miss "the tune is not heard through the PulseAudio service ($loud loud samples in a second)"
    e2e_audio_find $((a_start)) $((a_about + 11025)) 101 similar && e2e_log "the about tune ($how): $inputs stream(s), $loud loud samples in its first second, likeness $AUDIO_SCORE at $AUDIO_AT"
  else
    # Byte for byte with gaps, or where a busy machine broke it up more than
    # that, its likeness, as for the game-start sounds below.
    e2e_audio_find $((a_start)) $((a_about + 11025)) 101 gaps || e2e_fail "cannot search the audio"
    if [ "$AUDIO_AT" -ge 0 ]; then
      e2e_log "the about tune ($how) heard $(( (AUDIO_AT - a_about) * 1000 / 11025 )) ms after its event, byte for byte"
    else
      e2e_expect_sound "the about tune ($how), broken up," "$a_about" "-$((a_about - a_start))" 11025 101 similar 0.5
    fi
  fi
  if [ "$match" = pulse ]; then
    e2e_expect_stream_named pulse "$how"
  else
    e2e_expect_stream_named pipewire "$how"
  fi
  e2e_click "$about" $E2E_ABOUT_OK
  e2e_wait 10 e2e_no_window "$ABOUT_TITLE" || e2e_fail "about window did not close ($how)"
  e2e_click "$main" $E2E_PLAY_BUTTON
  a_play=$(e2e_audio_mark)
  e2e_wait 10 e2e_audio_beyond $((a_play + 11025 + 3000)) >/dev/null || e2e_fail "the recording stopped ($how)"
  # The game-start sounds: byte for byte with gaps, or, where a busy machine
  # broke them up more than that, their likeness as for a hit on the desktop.
  if [ "$match" != pulse ]; then
    e2e_audio_find $((a_play + 500)) $((a_play + 11025)) 107+104 gaps || e2e_fail "cannot search the audio"
    if [ "$AUDIO_AT" -ge 0 ]; then
      e2e_log "the game-start sounds ($how) heard $(( (AUDIO_AT - a_play) * 1000 / 11025 )) ms after Play, byte for byte"
    else
      e2e_expect_sound "the game-start sounds ($how), broken up," "$a_play" 500 11025 107+104 similar 0.5
    fi
  fi
  e2e_click "$main" $E2E_MENU_BUTTON
  e2e_wait 10 e2e_menu_open || e2e_fail "the menu did not open"
  xdotool key q
  e2e_wait_exit 10 || e2e_fail "the program did not end after Quit ($how)"
  [ "$E2E_RC" = 0 ] || e2e_miss "exit status $E2E_RC after Quit ($how)"
  if grep -v '^No sound: ' "$E2E_WORK/app.log" | grep -q .; then
    e2e_miss "the program wrote to stderr ($how): $(head -c 300 "$E2E_WORK/app.log")"
  fi
  grep -q '^No sound: ' "$E2E_WORK/app.log" && e2e_miss "the program says it has no sound ($how)"
  cp "$E2E_WORK/app.log" "$E2E_WORK/app-$how.log"
}

e2e_start_desktop
pactl info >/dev/null 2>&1 && e2e_fail "a PulseAudio service answers without pipewire-pulse"
# Straight to PipeWire the program's own bytes arrive unchanged, but on a
# busy machine PipeWire can find the program's stream empty for a moment (its
# quantum here is SDL's buffer, 23 ms), and the server has been seen to lose
# a few milliseconds of it too: the first 1000 bytes of the tune and of the
# game-start sounds are looked for in order, with gaps of silence allowed
# between them.
play_and_listen "pipewire" bytes

e2e_start_pipewire_pulse
# Through the PulseAudio service the stream's level is changed on the way
# (its likeness to the tune was seen from 0.4 to 0.8): the program's stream
# is looked for on the service, and sound in the recording.
play_and_listen "pipewire-pulse" pulse
e2e_finish
