#!/usr/bin/env bash
# Regenerates every picture, cursor, icon and sound of the game (resources/)
# from the drawings and note lists in tools/artgen. Needs only Debian
# packages: cmake, ninja-build, g++ and qt6-base-dev. The results are
# committed, so a normal build of the game never runs this.
#   tools/make-resources.sh [--preview scene.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ARTGEN_BUILD:-build-artgen}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S tools/artgen -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" >/dev/null
"$build/artgen" resources "$@"
