#!/usr/bin/env bash
# On a desktop whose sound server has stopped: the program starts as usual,
# greys both audio switches and plays silently, saying so in one line on
# stderr and in nothing else (no complaints of the sound libraries it tried);
# SIGTERM still ends it while a modal window is open.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/desktop_lib.sh"

MAIN_TITLE="^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$"
ABOUT_TITLE="^About Pelmar Tovo Quandle$"

e2e_start_desktop
e2e_stop_sound_server
pactl info >/dev/null 2>&1 && e2e_fail "the sound server still answers"
e2e_log "the sound server is stopped"
e2e_start_app_on_desktop

main=$(e2e_wait 15 e2e_window "$MAIN_TITLE") || e2e_fail "no main window"
about=$(e2e_wait 5 e2e_window "$ABOUT_TITLE") || e2e_fail "no about window after start-up"
e2e_log "about window $(e2e_ms_since "$E2E_APP_START") ms after the start"
read -r wx wy ww wh < <(e2e_wait_steady 5 e2e_geometry "$main")
e2e_click "$about" $E2E_ABOUT_OK
e2e_wait 5 e2e_no_window "$ABOUT_TITLE" || e2e_fail "about window did not close"

# The open Audio submenu on a fresh screenshot, once it is drawn (mostly
# the menu's light face): prints the path of its picture. The menus are
# windows of their own, straight on the root window; the submenu is the one
# further right.
audio_submenu() {
  local shot id best="" bx=-1 x y w h crop
  for id in $(e2e_menus); do
    read -r x y w h < <(e2e_geometry "$id")
    [ "$x" -gt "$bx" ] && { best="$id"; bx=$x; }
  done
  [ -n "$best" ] || return 1
  read -r x y w h < <(e2e_geometry "$best")
  shot=$(e2e_shot audio-menu) || return 1
  crop=$(e2e_crop "$shot" "$x" "$y" "$w" "$h")
  [ "$(convert "$crop" -colorspace gray -format '%[fx:mean > 0.7]' info:)" = 1 ] && echo "$crop"
}

e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 5 e2e_menu_open || e2e_fail "the menu did not open"
e2e_move "$main" 120 31             # over "Audio": its submenu opens
e2e_wait 5 e2e_menu_open 2 || e2e_fail "the Audio submenu did not open"
submenu=$(e2e_wait 5 audio_submenu) || e2e_fail "the Audio submenu is not drawn"
# Dark pixels (text, check marks): none when both of its items are greyed.
dark=$(convert "$submenu" -colorspace gray -threshold 30% -negate -format '%[fx:round(mean*w*h)]' info:)
e2e_log "the Audio submenu shows $dark dark pixels"
[ "$dark" -lt 10 ] || e2e_miss "the audio switches are not greyed with no sound server ($dark dark pixels)"
xdotool key Escape Escape
e2e_wait 5 e2e_not e2e_menu_open || e2e_fail "the menu did not close"

# A silent game runs: the time display counts down.
e2e_click "$main" $E2E_PLAY_BUTTON
counted_down() { e2e_read_header "$(e2e_shot playing)" "$wx" "$wy" && [ "${TIME#0}" -le 28 ]; }
if e2e_wait 5 counted_down; then
  [ "${TIME#0}" -ge 26 ] || e2e_miss "the game does not run without sound: time $TIME"
else
  e2e_miss "the game does not run without sound: time ${TIME:-unread}"
fi
kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the program ended"
e2e_log "the game runs without sound"

# The about window from the menu (it refuses the window manager's close);
# SIGTERM ends the program all the same.
e2e_click "$main" $E2E_MENU_BUTTON
e2e_wait 5 e2e_menu_open || e2e_fail "the menu did not open"
xdotool key Down Down Down Return
e2e_wait 5 e2e_window "$ABOUT_TITLE" >/dev/null || e2e_fail "no about window from the menu"
kill -TERM "$E2E_APP_PID"
e2e_wait_exit 5 || e2e_fail "SIGTERM did not end the program while the about window was open"
[ "$E2E_RC" = 143 ] || e2e_miss "status $E2E_RC after SIGTERM, not 143 (ended by the signal)"
e2e_log "SIGTERM ended the program with the about window open"

said=$(grep -c . "$E2E_WORK/app.log")
grep -q '^No sound: ' "$E2E_WORK/app.log" || e2e_miss "the program did not say that it has no sound"
[ "$said" -le 1 ] || e2e_miss "$said lines on stderr, not one: $(head -c 400 "$E2E_WORK/app.log")"
e2e_log "on stderr: $(cat "$E2E_WORK/app.log")"
e2e_finish
