# The checks of one game on a Wayland desktop, sourced by e2e_wayland_*.sh
# after lib.sh and wayland_lib.sh; e2e_start_compositor has run.
#
# e2e_wayland_pass <name> <expected platform> [env settings...] plays one
# game as a player does, one step a function (player_...), each checking
# what the player sees. The steps share the pass's variables: name and
# platform; the client areas' corners of the main window (mx my), the about
# window (ax ay), the game-over window (ox oy) and the score board (bx by);
# the score file and its copy as the name's entry saved it.

# Where the compositor (on mutter's Wayland, the toolkit) draws a title
# bar's button: "dx dy" from the top-right corner of the window's client
# area. e2e_title_button close|minimise
e2e_title_button() {
  case "$E2E_COMPOSITOR/$platform/$1" in
    */xcb/close | kwin/wayland/close) echo "-16 -17" ;;
    mutter/wayland/close) echo "-11 -11" ;;
    kwin/xcb/minimise) echo "-25 -18" ;;
    kwin/wayland/minimise) echo "-49 -19" ;;
    mutter/wayland/minimise) echo "-59 -13" ;;
    *) return 1 ;;
  esac
}

# A click on a title bar's button of the window whose client area's corner
# is x y and which is w wide; then the pointer off the windows.
e2e_click_title_button() {
  local which="$1" x="$2" y="$3" w="$4" dx dy
  read -r dx dy < <(e2e_title_button "$which") || e2e_fail "$name: no $which button known on $E2E_COMPOSITOR/$platform"
  e2e_click_at $(( x + w + dx )) $(( y + dy ))
  e2e_pointer_away
}

# Checks for e2e_holds: the program runs, and the window a finder finds is
# on a fresh screenshot.
e2e_running_with() { e2e_running && e2e_on_screen "$@" >/dev/null; }

# A close the program must refuse (just asked for): nothing may end or go
# for that long. The windows are looked for until they are seen again (the
# pointer, on its way off them, may hide what a finder looks for at first),
# then for the rest of the time.
# e2e_expect_kept <seconds> <what> <finder...>
e2e_expect_kept() {
  local seconds="$1" what="$2" t0=${EPOCHREALTIME/./} left
  shift 2
  if e2e_wait 30 e2e_running_with "$@" >/dev/null; then
    left=$(( $(e2e_us "$seconds") - (${EPOCHREALTIME/./} - t0) ))
    [ "$left" -le 0 ] && return 0
    e2e_holds "$(e2e_seconds "$left")" e2e_running_with "$@" && return 0
  fi
  e2e_running || e2e_fail "$name: the program ended on $what"
  e2e_fail "$name: $what closed a window it must not close"
}

# A close the program must refuse, on a window a modal window blocks or on
# the modal window itself: as e2e_expect_kept, but on Wayland itself the
# modal window that the refused close brings back is put up again as a new
# one (a program can neither raise nor activate a window there), so it may
# be gone for a moment: there the program must run throughout, and the
# window be there again after it.
# e2e_expect_refused <seconds> <what> <finder...>
e2e_expect_refused() {
  [ "$platform" = wayland ] || { e2e_expect_kept "$@"; return; }
  local seconds="$1" what="$2"
  shift 2
  e2e_holds "$seconds" e2e_running || e2e_fail "$name: the program ended on $what"
  e2e_wait 30 e2e_on_screen "$@" >/dev/null || e2e_fail "$name: $what closed a window it must not close"
}

e2e_wayland_pass() {
  local name="$1" want="$2"
  shift 2
  local platform mx my ax ay ox oy bx by file="$E2E_WORK/cwd/PelmarQuandle.dat" saved="$E2E_WORK/saved-$name.dat"
  e2e_log "--- $name: $*"
  player_starts_the_game "$@"
  player_closes_the_about_window_and_the_main_window
  player_minimises_the_about_window
  player_presses_about_ok
  player_plays_a_game
  player_closes_the_game_over_window
  player_enters_a_name
  player_closes_the_main_window_over_the_board
  player_presses_board_ok
  player_presses_game_over_ok
  # Without a modal window, the main window's close ends the program: its
  # close button, or (E2E_PASS_END=altf4) Alt+F4 during a second game.
  read -r _ mx my < <(e2e_on_screen e2e_main_at) || e2e_fail "$name: main window lost"
  rm -f "$file"
  if [ "${E2E_PASS_END:-close}" = altf4 ]; then
    player_presses_alt_f4_during_a_game
  else
    player_closes_the_main_window
  fi
}

# The game starts on the platform expected and shows the about window over
# the main window (where the compositor places dialogs).
player_starts_the_game() {
  local shot
  e2e_start_game_as "$name" "$@"
  e2e_wait 60 e2e_on_screen e2e_about_at >/dev/null || e2e_fail "$name: no about window seen"
  # Once both windows keep their places (KWin moves each once, when it
  # tells its frame).
  read -r shot ax ay mx my < <(e2e_wait_steady 30 e2e_on_screen e2e_about_and_main_at) ||
    e2e_fail "$name: the about window and the main window not seen together"
  platform=$(e2e_game_platform)
  e2e_log "$name: the game runs on $platform, $(e2e_ms_since "$E2E_APP_START") ms after its start"
  [ "$platform" = "$want" ] || e2e_fail "$name: the game chose $platform, not $want"
  # E2E_KEEP_SHOTS=DIR keeps each run's screenshot of the about window there.
  if [ -n "${E2E_KEEP_SHOTS:-}" ]; then
    mkdir -p "$E2E_KEEP_SHOTS" && cp "$shot" "$E2E_KEEP_SHOTS/$E2E_COMPOSITOR-$name-about.png"
  fi
  # Centres: the about window's (402 x 194) over the main window's (780 x 556).
  local dx=$(( ax + 201 - (mx + 390) )) dy=$(( ay + 97 - (my + 278) ))
  if [ "${dx#-}" -le 20 ] && [ "${dy#-}" -le 40 ]; then
    e2e_log "$name: the about window is centred over the main window ($dx, $dy)"
  elif [ "$E2E_COMPOSITOR/$platform" = mutter/wayland ]; then
    # mutter places a Wayland client's dialogs where it likes (QUIRKS.md).
    e2e_log "$name: mutter put the about window $dx, $dy off the main window's centre"
  else
    e2e_fail "$name: the about window is $dx, $dy off the main window's centre"
  fi
}

# A finder: the about window's and the main window's corners, "ax ay mx my".
e2e_about_and_main_at() {
  local a m
  a=$(e2e_about_at "$1") && m=$(e2e_main_at "$1") && echo "$a $m"
}

# Alt+F4 on the about window, then the main window's close under it: both
# refused while the about window is open.
player_closes_the_about_window_and_the_main_window() {
  e2e_key alt+F4
  e2e_expect_refused 0.5 "Alt+F4 to the about window" e2e_about_at
  e2e_click_title_button close "$mx" "$my" 780
  e2e_expect_refused 0.5 "the main window's close with the about window open" e2e_about_and_main_at
  e2e_log "$name: close refused on the about window and on the main window under it"
}

# The about window minimised: by its title bar's button, or on mutter
# through XWayland, which gives it none, by Super+H.
# - KWin through XWayland minimises the whole game with it: the player's
#   minimise is respected, both stay minimised until the player brings the
#   game back (from the task list), and come back together;
# - KWin and mutter on Wayland itself minimise the dialog alone: it comes
#   back at once, without the player;
# - mutter through XWayland does not minimise a dialog.
player_minimises_the_about_window() {
  case "$E2E_COMPOSITOR/$platform" in
    mutter/xcb) e2e_key super+h ;;
    *) e2e_click_title_button minimise "$ax" "$ay" 402 ;;
  esac
  case "$E2E_COMPOSITOR/$platform" in
    kwin/xcb)
      e2e_wait 30 e2e_on_screen e2e_game_gone >/dev/null || e2e_fail "$name: the game was not minimised"
      e2e_holds 1 e2e_on_screen e2e_game_gone || e2e_fail "$name: the minimised game came back by itself"
      e2e_log "$name: KWin minimised the whole game with the about window, and it stayed minimised"
      e2e_inner xdotool search --name "^Welcome to Pelmar Quandle" windowactivate 2>/dev/null
      e2e_wait 30 e2e_on_screen e2e_about_and_main_at >/dev/null ||
        e2e_fail "$name: the game, brought back from the task list, did not come back with its about window"
      e2e_log "$name: brought back from the task list, the main window came back with the about window"
      ;;
    mutter/xcb)
      e2e_expect_kept 1 "Super+H on the about window" e2e_about_at
      e2e_log "$name: mutter does not minimise the about window"
      ;;
    kwin/wayland)
      # KWin 6 minimises the whole game with its dialog, as KWin does
      # through XWayland; KWin 5 the dialog alone. Told by what it does:
      # whether the main window goes too.
      if e2e_wait 10 e2e_on_screen e2e_game_gone >/dev/null && e2e_holds 1 e2e_on_screen e2e_game_gone; then
        e2e_log "$name: KWin minimised the whole game with the about window, and it stayed minimised"
        e2e_kwin_activate_main || e2e_fail "$name: KWin's scripting did not answer"
        e2e_wait 30 e2e_on_screen e2e_about_and_main_at >/dev/null ||
          e2e_fail "$name: the game, brought back from the task list, did not come back with its about window"
        e2e_log "$name: brought back from the task list, the main window came back with the about window"
      else
        player_sees_the_about_window_come_back
      fi
      ;;
    */wayland) player_sees_the_about_window_come_back ;;
  esac
  read -r _ ax ay < <(e2e_wait_steady 30 e2e_on_screen e2e_about_at) || e2e_fail "$name: about lost"
}

# The about window, minimised on its own, comes back by itself.
player_sees_the_about_window_come_back() {
  # (Seen gone only if a look falls into the moment it is away.)
  if e2e_wait 2 e2e_on_screen e2e_no_about >/dev/null; then e2e_log "$name: the about window went"; fi
  e2e_wait 30 e2e_on_screen e2e_about_and_main_at >/dev/null || e2e_fail "$name: the minimised about window did not come back"
  e2e_expect_kept 1 "the about window, back" e2e_about_and_main_at
  e2e_log "$name: the about window, minimised on its own, came back by itself"
}

# A finder that fails while the about window or the main window shows.
e2e_game_gone() { ! e2e_about_at "$1" && ! e2e_main_at "$1"; }

# "&OK" closes the about window.
player_presses_about_ok() {
  e2e_click_in "$ax" "$ay" $E2E_ABOUT_OK
  e2e_wait 30 e2e_on_screen e2e_no_face_at "$ax" "$ay" >/dev/null || e2e_fail "$name: OK did not close the about window"
}

# Play, and throws at the target until the time is up.
player_plays_a_game() {
  local t_play throws hit_by
  read -r _ mx my < <(e2e_on_screen e2e_main_at) || e2e_fail "$name: main window lost"
  e2e_click_in "$mx" "$my" $E2E_PLAY_BUTTON
  t_play=$(e2e_now)
  # (On Wayland itself the player stand-in cannot list the windows: it
  # stops when the game is over, 30 s after Play.)
  read -r throws _ _ _ hit_by < <(DISPLAY="$E2E_OUTER_DISPLAY" PELMAR_E2E_GAME_MS=30200 \
    "$E2E_READER" --play "$mx" "$my" "$(e2e_ms_since "$t_play")" 2>/dev/null | sed 's/[a-z]*=//g')
  e2e_log "$name: ${throws:-0} throws, the first hit seen by ${hit_by:-?} ms"
  if [ "${hit_by:--1}" -lt 0 ]; then
    # The player stand-in looks at the screen before each throw; on a busy
    # machine it manages only a few looks in a game.
    [ "${throws:-0}" -lt 8 ] || e2e_fail "$name: no hit in $throws throws"
    e2e_log "$name: no hit in only ${throws:-0} throws (a busy machine): the score 0 is entered"
  fi
}

# Alt+F4 and the main window's close with the game-over window open: both
# refused. Its buttons show after two seconds.
player_closes_the_game_over_window() {
  e2e_wait 60 e2e_on_screen e2e_over_at >/dev/null || e2e_fail "$name: no game-over window"
  e2e_key alt+F4
  e2e_click_title_button close "$mx" "$my" 780
  e2e_expect_refused 0.5 "a close request with the game-over window open" e2e_over_at
  read -r _ ox oy < <(e2e_on_screen e2e_over_at) || e2e_fail "$name: the game-over window is gone"
  e2e_wait 30 e2e_on_screen e2e_over_buttons_at "$ox" "$oy" >/dev/null ||
    e2e_fail "$name: the game-over window shows no buttons"
}

# "Add to Local High Score Board...": the name window refuses Alt+F4; on
# GNOME, minimised with Super+H while the game-over window is open, it comes
# back (mutter on Wayland itself hands the focus to a window it blocks; on
# XWayland mutter does not minimise it); a name and Return save the score.
player_enters_a_name() {
  e2e_click_in "$ox" "$oy" $E2E_OVER_ADD
  e2e_pointer_away
  e2e_wait 30 e2e_on_screen e2e_name_at >/dev/null || e2e_fail "$name: no name window"
  e2e_key alt+F4
  e2e_expect_refused 0.5 "Alt+F4 to the name window" e2e_name_at
  if [ "$E2E_COMPOSITOR" = mutter ]; then
    e2e_key super+h
    if e2e_wait 2 e2e_on_screen e2e_no_name >/dev/null; then e2e_log "$name: Super+H minimised the name window"; fi
    e2e_wait 30 e2e_on_screen e2e_name_at >/dev/null || e2e_fail "$name: the name window, minimised, did not come back"
    e2e_expect_kept 1 "the name window, back" e2e_name_at
    e2e_log "$name: the name window is shown after Super+H"
    [ "$platform" = wayland ] && player_minimises_the_name_window_on_a_stalled_desktop
  fi
  e2e_key ctrl+a
  e2e_type "Wayland"
  e2e_key Return
  e2e_wait 30 grep -q "[0-9]Wayland" "$file" || e2e_fail "$name: the score was not saved (the name window closed by Alt+F4?)"
  e2e_log "$name: the close was refused on the name window, and the score saved"
}

# Super+H on the name window on a loaded desktop, made sure: the game does
# not run while mutter minimises the window and hands the focus on, and
# mutter then stalls for a second while the game goes on (it holds back the
# window's frames, so that the toolkit counts it as not exposed, and the
# hand-off of the focus comes after that). The window comes back all the
# same, at the latest when the player clicks the main window; not the new
# window the game put it up as, nor the old one, may be lost.
player_minimises_the_name_window_on_a_stalled_desktop() {
  local compositor
  compositor=$(e2e_compositor_process) || e2e_fail "$name: no compositor process"
  kill -STOP "$E2E_APP_PID"
  e2e_key super+h
  e2e_wait 30 e2e_on_screen e2e_no_name >/dev/null
  kill -STOP "$compositor"
  kill -CONT "$E2E_APP_PID"
  e2e_holds 1 e2e_running
  kill -CONT "$compositor"
  e2e_pointer_away
  if ! e2e_wait 5 e2e_on_screen e2e_name_at >/dev/null; then
    e2e_click_in "$mx" "$my" 390 500
    e2e_pointer_away
    e2e_wait 30 e2e_on_screen e2e_name_at >/dev/null ||
      e2e_fail "$name: the name window, minimised on a stalled desktop, did not come back after a click on the main window"
  fi
  e2e_expect_kept 1 "the name window, back" e2e_name_at
  e2e_log "$name: the name window, minimised on a stalled desktop, came back"
}

# The score board, opened by the name's entry, which saved the row: the
# main window's close is refused while it is open, and the file stays as
# it is.
player_closes_the_main_window_over_the_board() {
  local board_mx board_my
  read -r _ bx by board_mx board_my < <(e2e_wait 30 e2e_on_screen e2e_board_and_main_at) ||
    e2e_fail "$name: no score board (with the main window) after the name's entry"
  mx=$board_mx my=$board_my
  cp "$file" "$saved"
  e2e_click_title_button close "$mx" "$my" 780
  e2e_expect_refused 0.5 "the main window's close with the board open" e2e_board_at
  cmp -s "$file" "$saved" || e2e_fail "$name: the score file changed on the main window's refused close"
  # Alt+F4 where the main window can be given the focus (on X11; on Wayland
  # the focus cannot be read, and its close request is the one the close
  # button sent): refused alike.
  if [ "$platform" = xcb ]; then
    e2e_inner xdotool search --name "^Welcome to Pelmar Quandle" windowactivate 2>/dev/null
    if e2e_wait 1 e2e_inner_active_is "^Welcome to Pelmar Quandle"; then
      e2e_key alt+F4
      e2e_expect_refused 1 "Alt+F4 on the main window with the board open" e2e_board_at
      cmp -s "$file" "$saved" || e2e_fail "$name: the score file changed on Alt+F4 to the main window"
      e2e_log "$name: Alt+F4 on the main window refused with the board open"
    else
      e2e_log "$name: $E2E_COMPOSITOR kept the focus on the board: no Alt+F4 to the main window"
    fi
  fi
  e2e_log "$name: the main window's close refused with the board open, the file unchanged"
}

# A finder: the score board's and the main window's corners, "bx by mx my".
e2e_board_and_main_at() {
  local b m
  b=$(e2e_board_at "$1") && m=$(e2e_main_at "$1") && echo "$b $m"
}

# A check: on XWayland the active window's title matches.
e2e_inner_active_is() { e2e_inner xdotool getactivewindow getwindowname 2>/dev/null | grep -q "$1"; }

# Return, after the refused closes: the keyboard is where the eye is, on
# the board, and Return is its "&Ok".
player_presses_board_ok() {
  e2e_key Return
  e2e_wait 30 e2e_on_screen e2e_no_board >/dev/null ||
    e2e_fail "$name: Return after the main window's refused close did not reach the board"
  grep -q "[0-9]Wayland" "$file" 2>/dev/null || e2e_fail "$name: the score row is lost after the board closed"
  cmp -s "$file" "$saved" || e2e_fail "$name: the board's close changed the saved file ($(od -c "$file" | head -5))"
  e2e_log "$name: the board's Ok closed it, the row kept"
}

# The main window's close, refused once more with the game-over window and
# its buttons shown; then Return: the keyboard is where the eye is, and
# Return presses the game-over window's default button, "&OK", which closes
# it (not "Add to Local High Score Board...", which would ask for a name
# again).
player_presses_game_over_ok() {
  e2e_wait 30 e2e_on_screen e2e_over_at >/dev/null || e2e_fail "$name: the game-over window is gone"
  e2e_click_title_button close "$mx" "$my" 780
  e2e_expect_refused 0.5 "the main window's close with the game-over window open" e2e_over_at
  e2e_key Return
  if ! e2e_wait 30 e2e_on_screen e2e_no_over >/dev/null; then
    e2e_on_screen e2e_name_at >/dev/null && e2e_fail "$name: Return on the game-over window asked for a name again"
    e2e_fail "$name: Return did not close the game-over window"
  fi
  e2e_log "$name: Return on the game-over window pressed its \"&OK\""
}

# The main window's close, with no modal window open, ends the program
# with status 0.
player_closes_the_main_window() {
  e2e_click_title_button close "$mx" "$my" 780
  e2e_wait_exit 10 || e2e_fail "$name: the main window's close did not end the program"
  [ "$E2E_RC" = 0 ] || e2e_fail "$name: the program ended with status $E2E_RC"
  e2e_log "$name: the main window's close ended the program with status 0"
}

# With no dialog open: Play, then Alt+F4 to the main window while the
# clock runs; the program ends as "&Quit" ends it, with status 0.
player_presses_alt_f4_during_a_game() {
  # Play (the click also gives the main window the focus), then a running
  # clock on the header.
  e2e_click_in "$mx" "$my" $E2E_PLAY_BUTTON
  e2e_wait 20 e2e_clock_running "$mx" "$my" || e2e_fail "$name: no game running after Play (time ${TIME:-unread})"
  e2e_key alt+F4
  e2e_wait_exit 5 || e2e_fail "$name: Alt+F4 during a game did not end the program"
  [ "$E2E_RC" = 0 ] || e2e_fail "$name: Alt+F4 during a game ended the program with status $E2E_RC"
  e2e_log "$name: Alt+F4 at \"$TIME\" s of a game ended the program with status 0"
}

# A check: the header of the main window at x y shows a running clock
# (sets TIME).
e2e_clock_running() {
  e2e_read_header "$(e2e_wl_shot "$name-playing")" "$1" "$2" && [ "${TIME#0}" -ge 1 ] && [ "${TIME#0}" -le 28 ]
}

# e2e_sigterm_minimised <name> [env settings...]: SIGTERM while the about
# window is minimised ends the program at once, by the signal, as it does
# at any other time.
e2e_sigterm_minimised() {
  local name="$1" platform=wayland ax ay
  shift
  e2e_start_game_as "$name" "$@"
  read -r _ ax ay < <(e2e_wait 60 e2e_on_screen e2e_about_at) || e2e_fail "$name: no about window seen"
  read -r _ ax ay < <(e2e_wait_steady 30 e2e_on_screen e2e_about_at) || e2e_fail "$name: about lost"
  e2e_click_title_button minimise "$ax" "$ay" 402
  e2e_wait 1 e2e_on_screen e2e_no_about >/dev/null || e2e_log "$name: (the about window did not minimise)"
  kill -TERM "$E2E_APP_PID"
  e2e_wait_exit 5 || e2e_fail "$name: SIGTERM did not end the program"
  [ "$E2E_RC" = 143 ] || e2e_fail "$name: ended with status $E2E_RC after SIGTERM, not by the signal (143)"
  e2e_log "$name: SIGTERM with the about window minimised ended the program by the signal"
}

# The player's platform list honoured entry by entry: the first display
# that works is taken, whatever the order, and one that does not answer is
# passed over (X only, in a session of X11; a Wayland socket that never
# answers; an X display nobody listens on).
e2e_platform_lists() {
  mkdir -p "$E2E_WORK/mute" && [ -p "$E2E_WORK/mute/wl" ] || mkfifo "$E2E_WORK/mute/wl"
  e2e_starts_on list-x-only xcb WAYLAND_DISPLAY= XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM="wayland;xcb"
  e2e_starts_on list-mute-wayland xcb WAYLAND_DISPLAY="$E2E_WORK/mute/wl" QT_QPA_PLATFORM=";wayland;;xcb;"
  e2e_starts_on list-dead-x wayland DISPLAY=:"$(e2e_free_display)" QT_QPA_PLATFORM="xcb;wayland"
}

# A display number nothing listens on.
e2e_free_display() {
  local n=987
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo "$n"
}

# e2e_starts_on <name> <expected platform> [env settings...]: the game
# starts, shows its main window, and runs on the platform expected.
e2e_starts_on() {
  local name="$1" want="$2" platform
  shift 2
  e2e_start_game_as "$name" "$@"
  e2e_wait 60 e2e_on_screen e2e_main_at >/dev/null ||
    e2e_fail "$name: no main window seen ($(head -c 300 "$E2E_WORK/app-$name.log"))"
  platform=$(e2e_game_platform)
  [ "$platform" = "$want" ] || e2e_fail "$name: the game chose $platform, not $want"
  kill "$E2E_APP_PID"
  wait "$E2E_APP_PID" 2>/dev/null
  E2E_APP_PID=""
  e2e_log "$name: started on $platform"
}
