#!/usr/bin/env bash
# KDE Plasma's compositor, KWin on Wayland: the game as the desktop starts
# it (both displays set, a Wayland session), which picks XWayland, and the
# game forced onto Wayland itself by the player's QT_QPA_PLATFORM, each
# through the whole pass of wayland_run.sh (the second ending with Alt+F4
# during a game); then SIGTERM with the about window minimised, and starts
# with a platform list in QT_QPA_PLATFORM.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wayland_lib.sh"
. "$(dirname "$0")/wayland_run.sh"

e2e_start_compositor kwin
e2e_wayland_pass picked xcb
E2E_PASS_END=altf4 e2e_wayland_pass native wayland QT_QPA_PLATFORM=wayland
e2e_sigterm_minimised sigterm QT_QPA_PLATFORM=wayland
e2e_platform_lists
e2e_log "passed"
