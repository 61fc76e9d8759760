#!/usr/bin/env bash
# Runs clang-tidy, with the checks in .clang-tidy, over every C++ file that a
# build folder compiles (and the game's headers they include), two at a time
# per core. Any finding fails the run.
#
#   tools/tidy.sh [BUILD]          BUILD defaults to build/; it must have been
#                                  built (Qt's generated files) with
#                                  compile_commands.json, which CMakeLists.txt
#                                  asks for
#   tools/tidy.sh BUILD FILE...    only the files named
set -eo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build="${1:-build}"
[ $# -gt 0 ] && shift
case "$build" in /*) ;; *) build="$root/$build" ;; esac
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy.sh: no $build/compile_commands.json; build first: . tools/setup.sh && pelmar_build ${build#"$root"/}" >&2
  exit 2
fi

tidy="${CLANG_TIDY:-}"
if [ -z "$tidy" ]; then
  for candidate in clang-tidy-14 clang-tidy; do
    if command -v "$candidate" >/dev/null; then tidy="$candidate"; break; fi
  done
fi
if [ -z "$tidy" ]; then
  echo "tidy.sh: clang-tidy is not installed (. tools/setup.sh && pelmar_install_deps PELMAR_TEST_PACKAGES)" >&2
  exit 2
fi

files=()
if [ $# -gt 0 ]; then
  for f in "$@"; do files+=("$(realpath "$f")"); done
else
  # The game's own sources in the compilation database: not what the build
  # generates (moc, resources), which lies below the build folder.
  mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
    grep "^$root/" | grep -v "^$root/build" | sort -u)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy.sh: no files to check in $build/compile_commands.json" >&2
  exit 2
fi

# Findings in the game's own headers count; those in Qt's or the system's do not.
filter="^$root/(app|bench|dialogs|main|platform|tests|tools|widgets)/"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
start=$SECONDS
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -r -n 1 -P "$(nproc)" "$tidy" -p "$build" --quiet --header-filter="$filter" \
    --warnings-as-errors='*' >"$log" 2>&1 || status=$?
# clang-tidy counts its suppressed warnings on stderr; only findings matter.
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^[0-9]+ warnings? treated as errors$' "$log" || true
if [ $status -ne 0 ]; then
  echo "tidy.sh: findings above ($(( SECONDS - start )) s). Reproduce with:  tools/tidy.sh ${build#"$root"/}" >&2
  echo "(one file:  tools/tidy.sh ${build#"$root"/} FILE)" >&2
  exit 1
fi
echo "tidy.sh: ${#files[@]} files, no findings ($(( SECONDS - start )) s)"
