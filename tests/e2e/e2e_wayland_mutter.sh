#!/usr/bin/env bash
# GNOME's compositor, mutter on Wayland: the game as the desktop starts
# it (both displays set, a Wayland session), which picks XWayland, and the
# game started on Wayland itself by the player's QT_QPA_PLATFORM, each
# through the whole pass of wayland_run.sh (the first ending with Alt+F4
# during a game); then starts with only the Wayland display, with only the
# X display, and with a Wayland display that does not answer, also with a
# platform list in QT_QPA_PLATFORM.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wayland_lib.sh"
. "$(dirname "$0")/wayland_run.sh"

e2e_start_compositor mutter
E2E_PASS_END=altf4 e2e_wayland_pass picked xcb
# On Wayland itself mutter puts the about window at the screen's top-left
# corner, over the main window's menu button (the main window is found by
# its play button then), and the toolkit draws the title bars.
e2e_wayland_pass native wayland QT_QPA_PLATFORM=wayland
e2e_starts_on wayland-only wayland DISPLAY=
e2e_starts_on x-only xcb WAYLAND_DISPLAY= XDG_SESSION_TYPE=x11
# A Wayland socket that does not answer: the X display is taken.
mkdir -p "$E2E_WORK/mute" && mkfifo "$E2E_WORK/mute/wl" 2>/dev/null
e2e_starts_on mute-wayland xcb WAYLAND_DISPLAY="$E2E_WORK/mute/wl"
e2e_platform_lists
e2e_log "passed"
