#!/usr/bin/env bash
# "cmake --install" puts the game, its desktop entry and its icon where a
# desktop looks for them, and the entry names the installed program and icon.
set -eu
build="$1"
prefix=$(mktemp -d /tmp/pelmar-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$prefix/bin/pelmar-quandle" ] || fail "no program in bin/"
entry="$prefix/share/applications/pelmar-quandle.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx 'Exec=pelmar-quandle' "$entry" || fail "the entry does not start the program"
grep -qx 'Icon=pelmar-quandle' "$entry" || fail "the entry names another icon"
grep -qx 'Type=Application' "$entry" || fail "the entry is not an application"
grep -q '^Categories=.*Game;' "$entry" || fail "the entry is not in the Games menu"
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/pelmar-quandle.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done
echo "installed layout is complete"
