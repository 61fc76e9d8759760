#!/usr/bin/env bash
# "cmake --install" puts the game, its desktop entry, its icon, its AppStream
# file and its manual page where a desktop, a software centre and man look for
# them, and the entry names the installed program and icon.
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
metainfo="$prefix/share/metainfo/io.github.pelmar_quandle.pelmar_quandle.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream file"
grep -q '<launchable type="desktop-id">pelmar-quandle.desktop</launchable>' "$metainfo" ||
  fail "the AppStream file launches another desktop entry"
[ -f "$prefix/share/man/man6/pelmar-quandle.6" ] || fail "no manual page in section 6"
echo "installed layout is complete"
