#!/usr/bin/env bash
# Trials by hand, not a test of ./test: every modal window of the game (about,
# game over, name entry, score board) minimised again and again with Super+H
# on GNOME's compositor (mutter, nested) with the game on Wayland itself, each
# time followed by what a player tries to get it back: a click on the main
# window, a click on the window under it, Alt+Tab. Each trial must end with
# the window on the screen again, where it stays.
#
#   tests/e2e/trials_minimised_dialogs.sh build/pelmar-quandle build/pelmar-readheader [trials]
#
# Put load beside it (a build) to try it on a loaded machine. It prints one
# line a trial and a count a window; the exit status is 0 when every window
# came back every time. E2E_TRIALS_PLATFORM=xcb runs the game through XWayland.
. "$(dirname "$0")/lib.sh" "$1" "$2"
. "$(dirname "$0")/wayland_lib.sh"
. "$(dirname "$0")/wayland_run.sh"

TRIALS="${3:-20}"
name=trials
platform="${E2E_TRIALS_PLATFORM:-wayland}"
file="$E2E_WORK/cwd/PelmarQuandle.dat"
LOST=0

# trial_window <what> <finder> <inert x y> <under: "x y" of a point of the
# window under it, screen coordinates>: the trials of one window.
trial_window() {
  local what="$1" finder="$2" ix="$3" iy="$4" ux="$5" uy="$6" i action x y t0 back gone ok=0
  for i in $(seq 1 "$TRIALS"); do
    read -r _ x y < <(e2e_wait_steady 30 e2e_on_screen "$finder") || { e2e_log "$what: not on the screen before trial $i"; LOST=1; return 1; }
    # A click on a spot of it that does nothing gives it the keyboard.
    e2e_click_in "$x" "$y" "$ix" "$iy"
    e2e_pointer_away
    e2e_key super+h
    gone=no
    e2e_wait 2 e2e_on_screen e2e_not "$finder" >/dev/null && gone=yes
    case $(( i % 3 )) in
      0) action="click on the main window"; e2e_click_at $(( mx + 300 )) $(( my + 20 )); e2e_pointer_away ;;
      1) action="Alt+Tab"; e2e_key alt+Tab ;;
      2) action="click on the window under it"; e2e_click_at "$ux" "$uy"; e2e_pointer_away ;;
    esac
    t0=$(e2e_now)
    back=""
    if e2e_wait 15 e2e_on_screen "$finder" >/dev/null; then
      back="seen back $(e2e_ms_since "$t0") ms after it"
      e2e_holds 1 e2e_on_screen "$finder" || back="$back, but it went again"
    fi
    if [[ "$back" == "seen back"*"after it" ]]; then
      ok=$(( ok + 1 ))
    else
      back="LOST (${back:-not on the screen 15 s after the $action})"
      LOST=1
    fi
    e2e_log "$what $i: minimised (seen gone: $gone), $action: $back"
    [ "$LOST" = 0 ] || { e2e_shot "lost-$what-$i" >/dev/null; return 1; }
  done
  e2e_log "$what: $ok of $TRIALS came back"
}

e2e_start_compositor mutter
if [ "$platform" = wayland ]; then
  e2e_start_game_as trials QT_QPA_PLATFORM=wayland ${E2E_TRIALS_ENV:-}
else
  e2e_start_game_as trials ${E2E_TRIALS_ENV:-}
fi
e2e_wait 60 e2e_on_screen e2e_about_at >/dev/null || e2e_fail "no about window seen"
read -r _ ax ay mx my < <(e2e_wait_steady 30 e2e_on_screen e2e_about_and_main_at) || e2e_fail "no about and main window"
# The window under the about window: the main window's title bar.
trial_window about e2e_about_at 30 75 $(( mx + 400 )) $(( my - 12 )) || exit 1
read -r _ ax ay < <(e2e_on_screen e2e_about_at)
player_presses_about_ok
player_plays_a_game
read -r _ ox oy < <(e2e_wait 120 e2e_on_screen e2e_over_at) || e2e_fail "no game-over window"
e2e_wait 60 e2e_on_screen e2e_over_buttons_at "$ox" "$oy" >/dev/null || e2e_fail "no buttons"
trial_window game-over e2e_over_at 206 30 $(( mx + 400 )) $(( my - 12 )) || exit 1
read -r _ ox oy < <(e2e_on_screen e2e_over_at)
e2e_click_in "$ox" "$oy" $E2E_OVER_ADD
e2e_pointer_away
read -r _ nx ny < <(e2e_wait 60 e2e_on_screen e2e_name_at) || e2e_fail "no name window"
e2e_shot name-and-over >/dev/null
trial_window name e2e_name_at 40 14 $(( ox + 206 )) $(( oy + 150 )) || exit 1
read -r _ nx ny < <(e2e_on_screen e2e_name_at)
e2e_click_in "$nx" "$ny" 200 16
e2e_key ctrl+a
e2e_type "Trials"
e2e_key Return
read -r _ bx by < <(e2e_wait 60 e2e_on_screen e2e_board_at) || e2e_fail "no score board"
e2e_shot board-and-over >/dev/null
trial_window board e2e_board_at 260 8 $(( ox + 206 )) $(( oy + 150 )) || exit 1
e2e_key Return
e2e_wait 10 e2e_on_screen e2e_no_board >/dev/null || e2e_fail "Return did not close the board"
e2e_log "every window came back in every trial"
