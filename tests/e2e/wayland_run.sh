# The checks of one game on a Wayland desktop, sourced by e2e_wayland_*.sh
# after lib.sh and wayland_lib.sh; e2e_start_compositor has run.
#
# e2e_wayland_pass <name> <expected platform> [env settings...]: starts the
# game and checks, as a player sees them: the about window over the main
# window; the close refused on it, and on the main window while it is open;
# the about window minimised and brought back; a game with a hit; the close
# refused on the game-over and name windows; the score saved; the main
# window's close refused with the score board open; the main window's close
# (or, with E2E_PASS_END=altf4, Alt+F4 during a second game) ending the
# program with status 0.

# Where each compositor draws the close button of the main window, from the
# top-right corner of its client area.
e2e_close_button_offset() {
  case "$E2E_COMPOSITOR/$1" in
    */xcb | kwin/wayland) echo "-18 -19" ;;
    mutter/wayland) echo "-13 -13" ;; # the toolkit's own title bar
  esac
}

# Whether a screenshot shows no about window, no game-over window.
e2e_about_gone() { ! e2e_about_centre "$1"; }
e2e_over_gone() { ! e2e_over_at "$1"; }

# Whether the game-over window whose caption e2e_over_at found at
# E2E_OVER_X E2E_OVER_TOP shows its buttons.
e2e_over_buttons_at() {
  e2e_buttons_shown "$(e2e_crop "$1" $(( E2E_OVER_X - 206 + 4 )) $(( E2E_OVER_TOP + 244 )) 405 25)"
}

# e2e_click_main_close mx my: a click on the main window's close button (mx
# my as e2e_main_at prints them; bx by from e2e_close_button_offset), then
# the pointer off the windows, where it covers neither the play button nor
# anything else the checks look for.
e2e_click_main_close() {
  e2e_click_at $(( $1 + 780 + bx )) $(( $2 + by ))
  DISPLAY="$E2E_OUTER_DISPLAY" xdotool mousemove 1020 764
}

e2e_wayland_pass() {
  local name="$1" want="$2"; shift 2
  local t0 shot platform mx my cx cy ax ay bx by
  e2e_log "--- $name: $*"
  e2e_start_game_as "$name" "$@"
  shot=$(e2e_wait_seen "about" e2e_about_centre 60) || e2e_fail "$name: no about window seen"
  sleep 0.5
  shot=$(e2e_wl_shot "$name-about")
  platform=$(e2e_game_platform)
  e2e_log "$name: the game runs on $platform, $(( ($(date +%s%N) - E2E_APP_START) / 1000000 )) ms after its start"
  [ "$platform" = "$want" ] || e2e_fail "$name: the game chose $platform, not $want"
  [ -n "${E2E_KEEP_SHOTS:-}" ] && mkdir -p "$E2E_KEEP_SHOTS" && cp "$shot" "$E2E_KEEP_SHOTS/$E2E_COMPOSITOR-$name-about.png"
  read -r mx my < <(e2e_main_at "$shot") || e2e_fail "$name: main window not seen"
  read -r cx cy ax ay < <(e2e_about_centre "$shot")
  local dx=$(( cx - (mx + 390) )) dy=$(( cy - (my + 278) ))
  if [ "${dx#-}" -le 20 ] && [ "${dy#-}" -le 40 ]; then
    e2e_log "$name: the about window is centred over the main window ($dx, $dy)"
  elif [ "$E2E_COMPOSITOR/$platform" = mutter/wayland ]; then
    # mutter places a Wayland client's dialogs where it likes (QUIRKS.md).
    e2e_log "$name: mutter put the about window $dx, $dy off the main window's centre"
  else
    e2e_fail "$name: the about window is $dx, $dy off the main window's centre"
  fi

  # Close requests on the about window and, while it is open, on the main window.
  e2e_key alt+F4
  sleep 0.5
  e2e_about_centre "$(e2e_wl_shot "$name-about-altf4")" >/dev/null || e2e_fail "$name: Alt+F4 closed the about window"
  read -r bx by < <(e2e_close_button_offset "$platform")
  e2e_click_main_close "$mx" "$my"
  sleep 0.5
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "$name: the main window's close ended the game with the about window open"
  shot=$(e2e_wl_shot "$name-main-close")
  e2e_main_at "$shot" >/dev/null || e2e_fail "$name: the main window's close hid it with the about window open"
  e2e_about_centre "$shot" >/dev/null || e2e_fail "$name: the about window is gone after the main window's close"
  e2e_log "$name: close refused on the about window and on the main window under it"

  # Minimised, and brought back by a click on the main window (or, where
  # the compositor minimised the whole game with it, from the task list).
  case "$E2E_COMPOSITOR/$platform" in
    kwin/xcb) e2e_click_at $(( ax + 402 - 25 )) $(( ay - 18 )) ;;     # its minimise button
    kwin/wayland) e2e_click_at $(( ax + 402 - 49 )) $(( ay - 19 )) ;; # beside its close button
    mutter/xcb) e2e_key super+h ;;
    mutter/wayland) e2e_click_at $(( ax + 402 - 59 )) $(( ay - 13 )) ;; # the toolkit's minimise button
  esac
  sleep 1
  # mutter on Wayland itself minimises it (late on a busy machine).
  [ "$E2E_COMPOSITOR/$platform" = mutter/wayland ] && e2e_wait_seen "about gone" e2e_about_gone 10 >/dev/null
  if e2e_about_centre "$(e2e_wl_shot "$name-minimised")" >/dev/null; then
    e2e_log "$name: the about window is still shown (the compositor refused the minimise, or it came back at once)"
  else
    if [ "$E2E_COMPOSITOR/$platform" = mutter/wayland ]; then
      # A Wayland client cannot unminimise a window, and mutter does not on
      # a click on the main window: its window switcher brings it back.
      e2e_key alt+Tab
    elif e2e_main_at "$(e2e_wl_shot "$name-minimised")" >/dev/null; then
      e2e_click_at $(( mx + 390 )) $(( my + 450 ))
    else
      e2e_log "$name: the main window went with it; restored from the task list"
      [ "$platform" = xcb ] || e2e_fail "$name: minimised with no way back"
      e2e_inner xdotool search --name "^Welcome to Pelmar Quandle" windowactivate 2>/dev/null
    fi
    e2e_wait_seen "about back" e2e_about_centre 5 >/dev/null || e2e_fail "$name: the minimised about window did not come back"
    e2e_log "$name: the minimised about window came back"
  fi
  read -r cx cy ax ay < <(e2e_about_centre "$(e2e_wl_shot "$name-about-back")") || e2e_fail "$name: about lost"
  # (A click may only focus the window: a second one, if it is still there.)
  local tries
  for tries in 1 2 3; do
    e2e_click_at $(( ax + 201 )) $(( ay + 152 ))
    sleep 1
    e2e_face_at "$(e2e_wl_shot "$name-about-ok")" "$ax" "$ay" || break
  done
  e2e_face_at "$(e2e_wl_shot "$name-about-ok")" "$ax" "$ay" && e2e_fail "$name: OK did not close the about window"

  # A game: Play, throws at the target until the time is up.
  read -r mx my < <(e2e_main_at "$(e2e_wl_shot "$name-idle")") || e2e_fail "$name: main window lost"
  e2e_click_at $(( mx + 745 )) $(( my + 19 ))
  local t_play
  t_play=$(date +%s%N)
  local throws blank shown hit_after hit_by
  read -r throws blank shown hit_after hit_by < <(DISPLAY="$E2E_OUTER_DISPLAY" PELMAR_E2E_GAME_MS=30200 \
    "$E2E_READER" --play "$mx" "$my" "$(( ($(date +%s%N) - t_play) / 1000000 ))" 2>/dev/null | sed 's/[a-z]*=//g')
  e2e_log "$name: ${throws:-0} throws, the first hit seen by ${hit_by:-?} ms"
  if [ "${hit_by:--1}" -lt 0 ]; then
    # The player stand-in looks at the screen before each throw; on a busy
    # machine it manages only a few looks in a game.
    [ "${throws:-0}" -lt 8 ] || e2e_fail "$name: no hit in $throws throws"
    e2e_log "$name: no hit in only ${throws:-0} throws (a busy machine): the score 0 is entered"
  fi
  shot=$(e2e_wait_seen "game over" e2e_over_at 30) || e2e_fail "$name: no game-over window"
  e2e_key alt+F4
  e2e_click_main_close "$mx" "$my"
  sleep 0.5
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "$name: a close request ended the game with the game-over window open"
  shot=$(e2e_wl_shot "$name-over-close")
  local ox otop
  read -r ox otop < <(e2e_over_at "$shot") || e2e_fail "$name: a close request closed the game-over window"
  # Its buttons show after two seconds.
  E2E_OVER_X=$ox E2E_OVER_TOP=$otop e2e_wait_seen "the game-over buttons" e2e_over_buttons_at 10 >/dev/null ||
    e2e_fail "$name: the game-over window shows no buttons"
  e2e_click_at $(( ox - 206 + 92 )) $(( otop + 256 ))
  sleep 1.5
  e2e_key alt+F4
  sleep 0.5
  e2e_key ctrl+a
  DISPLAY="$E2E_OUTER_DISPLAY" xdotool type --delay 40 "Wayland"
  e2e_key Return
  local file="$E2E_WORK/cwd/PelmarQuandle.dat"
  local end=$(( $(date +%s) + 10 ))
  while [ "$(date +%s)" -le "$end" ] && ! grep -q "Wayland" "$file" 2>/dev/null; do sleep 0.2; done
  grep -q "[0-9]Wayland" "$file" 2>/dev/null || e2e_fail "$name: the score was not saved (the name window closed by Alt+F4?)"
  e2e_log "$name: the close was refused on the name window, and the score saved"

  # The score board, opened by the name's entry, which saved the row: the
  # main window's close is refused while it is open, and the file stays as
  # it is.
  local lx ly lw lh saved="$E2E_WORK/saved-$name.dat"
  shot=$(e2e_wait_seen "score board" e2e_board_at 10) || e2e_fail "$name: no score board after the name's entry"
  cp "$file" "$saved"
  read -r mx my < <(e2e_main_at "$shot") || e2e_fail "$name: main window lost under the board"
  e2e_click_main_close "$mx" "$my"
  sleep 0.5
  kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "$name: the main window's close ended the game with the board open"
  e2e_board_at "$(e2e_wl_shot "$name-board-close")" >/dev/null || e2e_fail "$name: the main window's close closed the board"
  cmp -s "$file" "$saved" || e2e_fail "$name: the score file changed on the main window's refused close"
  # Alt+F4 where the main window can be given the focus (on X11; on Wayland
  # the focus cannot be read, and its close request is the one the close
  # button sent): refused alike.
  if [ "$platform" = xcb ]; then
    e2e_inner xdotool search --name "^Welcome to Pelmar Quandle" windowactivate 2>/dev/null
    sleep 0.5
    if e2e_inner xdotool getactivewindow getwindowname 2>/dev/null | grep -q "^Welcome to Pelmar Quandle"; then
      e2e_key alt+F4
      sleep 1
      kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "$name: Alt+F4 on the main window ended the game with the board open"
      e2e_board_at "$(e2e_wl_shot "$name-board-altf4")" >/dev/null || e2e_fail "$name: Alt+F4 on the main window closed the board"
      cmp -s "$file" "$saved" || e2e_fail "$name: the score file changed on Alt+F4 to the main window"
      e2e_log "$name: Alt+F4 on the main window refused with the board open"
    else
      e2e_log "$name: $E2E_COMPOSITOR kept the focus on the board: no Alt+F4 to the main window"
    fi
  fi
  e2e_log "$name: the main window's close refused with the board open, the file unchanged"
  # The board's "&Ok": Return (on X11 the board is activated first, as a
  # click on it would), or where the focus stayed elsewhere, a click on it.
  [ "$platform" = xcb ] && e2e_inner xdotool search --name "^Local Highscore Table" windowactivate 2>/dev/null
  sleep 0.3
  e2e_key Return
  sleep 1
  for tries in 1 2; do
    read -r lx ly lw lh < <(e2e_board_at "$(e2e_wl_shot "$name-board-ok")") || break
    e2e_log "$name: Return did not reach the board: its Ok clicked"
    e2e_click_at $(( lx + 462 )) $(( ly + 333 ))
    sleep 1
  done
  e2e_board_at "$(e2e_wl_shot "$name-board-ok")" >/dev/null && e2e_fail "$name: the board's Ok did not close it"
  grep -q "[0-9]Wayland" "$file" 2>/dev/null || e2e_fail "$name: the score row is lost after the board closed"
  cmp -s "$file" "$saved" || e2e_fail "$name: the board's close changed the saved file ($(od -c "$file" | head -5))"
  e2e_log "$name: the board's Ok closed it, the row kept"
  read -r ox otop < <(e2e_over_at "$(e2e_wl_shot "$name-over-again")") || e2e_fail "$name: the game-over window is gone"
  e2e_click_at $(( ox - 206 + 320 )) $(( otop + 256 )) # its "&OK"
  e2e_wait_seen "the game-over window gone" e2e_over_gone 10 >/dev/null || e2e_fail "$name: the game-over window is still open"

  # Without a modal window, the main window's close ends the program: its
  # close button, or (E2E_PASS_END=altf4) Alt+F4 during a second game.
  read -r mx my < <(e2e_main_at "$(e2e_wl_shot "$name-before-close")") || e2e_fail "$name: main window lost"
  rm -f "$file"
  if [ "${E2E_PASS_END:-close}" = altf4 ]; then
    e2e_altf4_during_game "$name" "$mx" "$my"
    return
  fi
  e2e_click_main_close "$mx" "$my"
  e2e_wait_exit 10 || e2e_fail "$name: the main window's close did not end the program"
  [ "$E2E_RC" = 0 ] || e2e_fail "$name: the program ended with status $E2E_RC"
  e2e_log "$name: the main window's close ended the program with status 0"
}

# e2e_altf4_during_game <name> <mx> <my>: with no dialog open (mx my as
# e2e_main_at prints them), Play, then Alt+F4 to the main window while the
# clock runs: the program ends as "&Quit" ends it, with status 0.
e2e_altf4_during_game() {
  local name="$1" mx="$2" my="$3"
  # Play (the click also gives the main window the focus), then a running
  # clock on the header.
  e2e_click_at $(( mx + 745 )) $(( my + 19 ))
  local running=0 end=$(( $(date +%s) + 10 ))
  while [ "$(date +%s)" -le "$end" ]; do
    # (The reader takes the client area's true corner.)
    if e2e_read_header "$(e2e_wl_shot "$name-playing")" $(( mx - 2 )) $(( my - 2 )) && [ "${TIME#0}" -ge 1 ] &&
      [ "${TIME#0}" -le 28 ]; then
      running=1
      break
    fi
    sleep 0.5
  done
  [ "$running" = 1 ] || e2e_fail "$name: no game running after Play (time ${TIME:-unread})"
  e2e_key alt+F4
  e2e_wait_exit 5 || e2e_fail "$name: Alt+F4 during a game did not end the program"
  [ "$E2E_RC" = 0 ] || e2e_fail "$name: Alt+F4 during a game ended the program with status $E2E_RC"
  e2e_log "$name: Alt+F4 at \"$TIME\" s of a game ended the program with status 0"
}

# e2e_sigterm_minimised <name> [env settings...]: SIGTERM while the about
# window is minimised ends the program at once, by the signal, as it does
# at any other time.
e2e_sigterm_minimised() {
  local name="$1" shot cx cy ax ay
  shift
  e2e_start_game_as "$name" "$@"
  e2e_wait_seen "about" e2e_about_centre 60 >/dev/null || e2e_fail "$name: no about window seen"
  sleep 0.5
  read -r cx cy ax ay < <(e2e_about_centre "$(e2e_wl_shot "$name-about")") || e2e_fail "$name: about lost"
  e2e_click_at $(( ax + 402 - 49 )) $(( ay - 19 )) # KWin's minimise button, beside its close
  sleep 1
  e2e_about_centre "$(e2e_wl_shot "$name-minimised")" >/dev/null && e2e_log "$name: (the about window did not minimise)"
  kill -TERM "$E2E_APP_PID"
  e2e_wait_exit 5 || e2e_fail "$name: SIGTERM did not end the program"
  [ "$E2E_RC" = 143 ] || e2e_fail "$name: ended with status $E2E_RC after SIGTERM, not by the signal (143)"
  e2e_log "$name: SIGTERM with the about window minimised ended the program by the signal"
}

# e2e_starts_on <name> <expected platform> [env settings...]: the game
# starts, shows its main window, and runs on the platform expected.
e2e_starts_on() {
  local name="$1" want="$2" platform
  shift 2
  e2e_start_game_as "$name" "$@"
  e2e_wait_seen "main" e2e_main_at 60 >/dev/null || e2e_fail "$name: no main window seen ($(head -c 300 "$E2E_WORK/app-$name.log"))"
  platform=$(e2e_game_platform)
  [ "$platform" = "$want" ] || e2e_fail "$name: the game chose $platform, not $want"
  kill "$E2E_APP_PID"; wait "$E2E_APP_PID" 2>/dev/null; E2E_APP_PID=""
  e2e_log "$name: started on $platform"
}
