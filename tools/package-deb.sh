#!/usr/bin/env bash
# Builds the Debian package of the game with Debian's own tools (debian/,
# dpkg-buildpackage, debhelper driving CMake). Installs what is missing, as
# ./play does; builds in a fresh copy of the tree under build-deb/, so the
# build/ folder is left alone and nothing left over from a developer's build
# reaches the package. The last line printed is the path of the .deb.
#
#   tools/package-deb.sh            # then: sudo apt install ./build-deb/<file>.deb
set -eo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
. tools/setup.sh
pelmar_install_deps PELMAR_PLAY_PACKAGES PELMAR_PACKAGING_PACKAGES

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
out="$root/build-deb"
src="$out/pelmar-quandle-${version%-*}"
log="$out/build.log"
rm -rf "$out"
mkdir -p "$src"

# The files git knows (committed or not, less what .gitignore leaves out),
# as they stand in the working tree; outside git, the tree less build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude='./build*' --exclude='./Testing' -cf - . | tar -xf - -C "$src"
fi

echo "Building pelmar-quandle $version (log: $log)" >&2
if ! (cd "$src" && dpkg-buildpackage -b -us -uc) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "package build failed; the whole log is in $log" >&2
  exit 1
fi
deb="$out/pelmar-quandle_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "no $deb after the build" >&2; exit 1; }
echo "$deb"
