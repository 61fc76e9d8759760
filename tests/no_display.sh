#!/usr/bin/env bash
# Started with no usable display, the program says in one line of stderr
# that it needs a graphical desktop and names every display it tried (X,
# then Wayland; only the ones the player's QT_QPA_PLATFORM names, in its
# order), and ends with status 1 (not the toolkit's abort).
# Usage: no_display.sh <pelmar-quandle>
set -u
PROGRAM="$1"
fail=0
work=$(mktemp -d /tmp/pelmar-nodisplay.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A display number nothing listens on.
free=987
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

# check <name> <expected line> <env settings...>
check() {
  local name="$1" want="$2"; shift 2
  local status
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM "$@" \
    timeout 20 "$PROGRAM" >"$work/out" 2>"$work/err"
  status=$?
  local lines
  lines=$(wc -l <"$work/err")
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [ "$(cat "$work/err")" != "$want" ] || [ -s "$work/out" ]; then
    echo "FAIL $name: status $status, stderr ($lines lines):"
    sed 's/^/  | /' "$work/err"
    echo "  expected: $want"
    fail=1
  else
    echo "ok   $name"
  fi
  [ -e "$work/PelmarQuandle.dat" ] && { echo "FAIL $name: wrote the score file"; fail=1; }
}

none='the X display (DISPLAY is not set)'
nowl='a Wayland display (WAYLAND_DISPLAY is not set)'
head='pelmar-quandle: needs a graphical desktop, but could not open'
check "no display at all" "$head $none nor $nowl"
check "DISPLAY empty" "$head $none nor $nowl" DISPLAY=
check "DISPLAY pointing nowhere" "$head the X display \":$free\" (DISPLAY) nor $nowl" DISPLAY=":$free"
check "xcb asked for by name" "$head the X display \":$free\" (DISPLAY)" DISPLAY=":$free" QT_QPA_PLATFORM=xcb
# Wayland: every display tried is named, the X one first.
mkdir -m 700 "$work/runtime"
check "WAYLAND_DISPLAY pointing nowhere" \
  "$head the X display \":$free\" (DISPLAY) nor the Wayland display \"pelmar-none\" (WAYLAND_DISPLAY, no answer)" \
  DISPLAY=":$free" WAYLAND_DISPLAY=pelmar-none XDG_RUNTIME_DIR="$work/runtime" XDG_SESSION_TYPE=wayland
check "WAYLAND_DISPLAY alone, pointing nowhere" \
  "$head $none nor the Wayland display \"pelmar-none\" (WAYLAND_DISPLAY, no answer)" \
  WAYLAND_DISPLAY=pelmar-none XDG_RUNTIME_DIR="$work/runtime"
check "WAYLAND_DISPLAY without XDG_RUNTIME_DIR" \
  "$head $none nor the Wayland display \"pelmar-none\" (WAYLAND_DISPLAY, XDG_RUNTIME_DIR is not set)" \
  WAYLAND_DISPLAY=pelmar-none XDG_RUNTIME_DIR=
check "wayland asked for by name" \
  "$head the Wayland display \"pelmar-none\" (WAYLAND_DISPLAY, no answer)" \
  DISPLAY=":$free" WAYLAND_DISPLAY=pelmar-none XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=wayland
# A list of platforms: every entry tried in its order, each named.
check "a list, wayland first" \
  "$head the Wayland display \"pelmar-none\" (WAYLAND_DISPLAY, no answer) nor the X display \":$free\" (DISPLAY)" \
  DISPLAY=":$free" WAYLAND_DISPLAY=pelmar-none XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM="wayland;xcb"
check "a list, xcb first, with empty entries" \
  "$head the X display \":$free\" (DISPLAY) nor the Wayland display \"pelmar-none\" (WAYLAND_DISPLAY, no answer)" \
  DISPLAY=":$free" WAYLAND_DISPLAY=pelmar-none XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=";xcb;;wayland;"
exit $fail
