#!/usr/bin/env bash
# Lays out every C++ file of the game (.cpp and .h; not the build folders)
# with clang-format and the rules in .clang-format.
#
#   tools/format.sh            rewrites the files that are not laid out yet
#   tools/format.sh --check    lists them and prints the command that fixes
#                              them; exits 1 if there are any
#   tools/format.sh FILE...    rewrites only the files named
set -eo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# clang-format 19.1, which Debian 12 and Debian 13 both carry (see
# .clang-format): another version lays out the same rules differently, so
# none other is taken in its place. CLANG_FORMAT names another one to try
# (its verdict is then that version's, not the check's).
want_major=19
formatter="${CLANG_FORMAT:-clang-format-$want_major}"
if ! command -v "$formatter" >/dev/null; then
  echo "format.sh: $formatter is not installed (. tools/setup.sh && pelmar_install_deps PELMAR_TEST_PACKAGES)" >&2
  exit 2
fi
version="$("$formatter" --version | sed -n 's/.*clang-format version \([0-9][0-9.]*\).*/\1/p')"
if [ -z "${CLANG_FORMAT:-}" ] && [ "${version%%.*}" != "$want_major" ]; then
  echo "format.sh: $formatter is version ${version:-unknown}, not $want_major" >&2
  exit 2
fi

check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi

files=()
if [ $# -gt 0 ]; then
  files=("$@")
else
  # Every .cpp and .h below the root, but the build folders and hidden ones.
  while IFS= read -r -d '' f; do files+=("${f#./}"); done < <(
    find . \( -path './build*' -o -path './Testing' -o -name '.*' ! -name . \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi

if [ ! -f .clang-format ]; then
  echo "format.sh: no .clang-format in $root" >&2
  exit 2
fi

if [ $check -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 16 -P "$(nproc)" "$formatter" -i --style=file
  exit 0
fi

# --dry-run warns once per place that would change; it fails only when it
# cannot do its work (a file it cannot read, rules it cannot parse).
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
if ! printf '%s\0' "${files[@]}" |
    xargs -0 -r -n 16 -P "$(nproc)" "$formatter" --dry-run --style=file >"$report" 2>&1; then
  cat "$report" >&2
  echo "format.sh: $formatter failed" >&2
  exit 2
fi
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' "$report" | sort -u)
if [ ${#bad[@]} -eq 0 ]; then
  echo "format.sh: all ${#files[@]} C++ files are laid out as .clang-format says"
  exit 0
fi
echo "format.sh: ${#bad[@]} of ${#files[@]} C++ files are not laid out as .clang-format says:"
printf '  %s\n' "${bad[@]}"
echo "Fix them with:  tools/format.sh"
echo "(only these:    tools/format.sh ${bad[*]})"
exit 1
