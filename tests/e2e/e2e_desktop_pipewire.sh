#!/usr/bin/env bash
# On a PipeWire desktop (openbox; PipeWire and WirePlumber under one session
# bus): first without PipeWire's PulseAudio service, where the program must
# find PipeWire itself, then with it. Both times the program's sound is in
# the recording of PipeWire's output (the about tune at its moment, and the
# game-start sounds after Play), nothing but the program's own lines reaches
# stderr, and "&Quit" ends it with 0.
if [ -z "${PELMAR_E2E_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing"; exit 1; }
  PELMAR_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
. "$(dirname "$0")/lib.sh"
E2E_SOUND_SERVER=pipewire
. "$(dirname "$0")/desktop_lib.sh"

MAIN_TITLE="^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$"
ABOUT_TITLE="^About Pelmar Tovo Quandle$"

# One run of the program: the about tune and the game-start sounds heard,
# then "&Quit". `how` names the way the sound goes, for the log.
play_and_listen() {
  local how="$1" main about a_about a_play
  e2e_start_app_on_desktop
  main=$(e2e_wait_window "$MAIN_TITLE" 20) || e2e_fail "no main window ($how)"
  about=$(e2e_wait_window "$ABOUT_TITLE" 10) || e2e_fail "no about window after start-up ($how)"
  a_about=$(e2e_audio_now)
  # The tune starts as the about window shows: from before the window was
  # seen to the ring's and the server's latency after it.
  sleep 1.5
  # The program's own bytes arrive unchanged, but on a busy machine the ring
  # can run dry for a moment (a gap of silence) within the 4000 samples an
  # exact match takes: the first 600 of them are looked for.
  e2e_expect_sound "the about tune ($how)" "$a_about" "-$a_about" 11025 101 prefix 1
  e2e_click "$about" 201 152
  e2e_wait_gone "$ABOUT_TITLE" 10 || e2e_fail "about window did not close ($how)"
  sleep 0.3
  e2e_click "$main" 745 19
  a_play=$(e2e_audio_mark)
  sleep 1.5
  e2e_expect_sound "the game-start sounds ($how)" "$a_play" 500 11025 107+104 prefix 1
  e2e_click "$main" 40 18
  e2e_wait_menu || e2e_fail "the menu did not open"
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
play_and_listen "pipewire"

e2e_start_pipewire_pulse
play_and_listen "pipewire-pulse"
e2e_finish
