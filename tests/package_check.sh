#!/usr/bin/env bash
# The Debian package, checked without installing it: lintian finds nothing to
# report, the desktop entry and the AppStream file validate and agree with the
# package, everything a desktop and a software centre look for is in place, and
# the program of the unpacked package, started the way the menu starts it (the
# desktop entry's command, in the player's home folder), opens its window and
# keeps its score file in that home folder.
#
#   tests/package_check.sh [path/to/pelmar-quandle_*.deb]
# Without an argument it builds the package first (tools/package-deb.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "FAIL: $*" >&2; exit 1; }
log() { echo "[package] $*"; }

if [ $# -ge 1 ]; then
  deb="$1"
else
  start=$SECONDS
  deb=$(tools/package-deb.sh | tail -n1)
  log "package built in $(( SECONDS - start )) s: $deb"
fi
[ -f "$deb" ] || fail "no package at $deb"

work=$(mktemp -d /tmp/pelmar-package.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- lintian: no errors and no warnings (the one override is explained in
# debian/pelmar-quandle.lintian-overrides).
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || { echo "$report" >&2; fail "lintian"; }
[ -z "$report" ] || echo "$report" | grep -v 'running with root privileges' || true
log "lintian: no errors, no warnings"

# --- The package's fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pelmar-quandle ] || fail "package name $(field Package)"
upstream=$(sed -n 's/^project(PelmarQuandle VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(field Version)" = "$upstream-1" ] || fail "package version $(field Version), the game is $upstream"
[ "$(field Section)" = games ] || fail "section $(field Section)"
depends=$(field Depends)
# Debian 13 renamed some libraries for its 64-bit time_t (libqt6core6t64).
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libsdl2-2.0-0 libstdc++6 fonts-comic-neue fonts-liberation qt6-qpa-plugins; do
  [[ ", $depends," == *", $dep"[\ ,]* || ", $depends," == *", ${dep}t64"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
done
log "Depends: $depends"
# On a Wayland desktop without XWayland the game runs on Wayland itself.
[[ ", $(field Recommends)," == *", qt6-wayland"[\ ,]* ]] || fail "Recommends lacks qt6-wayland: $(field Recommends)"

# --- What the package puts in place.
root="$work/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/games/pelmar-quandle"
entry="$root/usr/share/applications/pelmar-quandle.desktop"
metainfo="$root/usr/share/metainfo/io.github.pelmar_quandle.pelmar_quandle.metainfo.xml"
[ -x "$program" ] || fail "no program in /usr/games"
[ -f "$entry" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no AppStream file"
for f in usr/share/man/man6/pelmar-quandle.6.gz usr/share/doc/pelmar-quandle/copyright \
  usr/share/doc/pelmar-quandle/changelog.Debian.gz; do
  [ -f "$root/$f" ] || fail "no /$f"
done
for size in 16 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/pelmar-quandle.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done
cmp -s LICENSE /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the text of the GPL version 3"

# --- The desktop entry and the AppStream file validate and agree.
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
xml() { xmllint --xpath "$1" "$metainfo"; }
[ "$(xml 'string(/component/launchable[@type="desktop-id"])')" = "$(basename "$entry")" ] ||
  fail "the AppStream file launches another desktop entry"
[ "$(xml 'string(/component/releases/release[1]/@version)')" = "$upstream" ] ||
  fail "the newest release in the AppStream file is not $upstream"
[ "$(xml 'string(/component/project_license)')" = GPL-3.0-or-later ] || fail "the AppStream file names another licence"
[ "$(xml 'count(/component/content_rating[@type="oars-1.1"]/content_attribute)')" -gt 0 ] ||
  fail "no content rating"
shown=$(xml '/component/screenshots/screenshot/image/text()' | sed 's|.*/||' | sort | tr '\n' ' ')
have=$(cd docs/screenshots && ls -1 -- *.png | sort | tr '\n' ' ')
[ "$shown" = "$have" ] || fail "AppStream screenshots ($shown) are not those of docs/screenshots ($have)"
log "desktop entry and AppStream file validate"

# --- Started as the menu starts it: the entry's command (field codes
# dropped), found through PATH, in the player's home folder.
export HOME="$work/home"
mkdir -p "$HOME"
command_line=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[fFuUick]//g')
read -r -a command <<<"$command_line"
resolved=$(PATH="$root/usr/games:$PATH" command -v "${command[0]}") || fail "the entry's command ${command[0]} is not found"
[ "$resolved" = "$program" ] || fail "the entry's command runs $resolved, not the packaged program"

exec 9>"$work/display"
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
exec 9>&-
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

(cd "$HOME" && PATH="$root/usr/games:$PATH" SDL_AUDIODRIVER=dummy exec "${command[@]}") >"$work/app.log" 2>&1 &
app_pid=$!
window() { timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1; }
gone() {
  local end=$(( SECONDS + $2 ))
  while [ $SECONDS -le $end ]; do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  return 1
}
main=$(window '^Welcome to Pelmar Quandle V1.01 - Created by The Quillfen$' 20) || true
[ -n "$main" ] || { cat "$work/app.log" >&2; fail "the packaged program opened no window"; }
[ "$(readlink "/proc/$app_pid/cwd")" = "$HOME" ] || fail "the program does not run in the home folder"
log "the packaged program opened its window"

# The about window, then the score board from the menu: closing the board
# writes the score file.
about=$(window '^About Pelmar Tovo Quandle$' 10) || true
[ -n "$about" ] || fail "no about window"
xdotool mousemove --window "$about" 200 152 sleep 0.05 click 1
gone '^About Pelmar Tovo Quandle$' 10 || fail "the about window did not close"
xdotool mousemove --window "$main" 40 18 sleep 0.05 click 1
sleep 0.5
xdotool key Down Down Return
board=$(window '^Local Highscore Table...$' 10) || true
[ -n "$board" ] || fail "no score board from the menu"
xdotool mousemove --window "$board" 468 356 sleep 0.05 click 1
gone '^Local Highscore Table...$' 10 || fail "the score board did not close"
[ -f "$HOME/PelmarQuandle.dat" ] || fail "no score file in the home folder"

# "&Quit" from the menu ends it with status 0.
xdotool mousemove --window "$main" 40 18 sleep 0.05 click 1
sleep 0.5
xdotool key q
for _ in $(seq 1 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end after Quit"; fi
rc=0; wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" = 0 ] || fail "exit status $rc after Quit"
log "started from the menu's command it keeps its score file in the home folder"
log "passed"
