#!/usr/bin/env bash
# The document check catches a broken pointer: a document with four broken
# and three sound pointers gets exactly the four findings and status 1.
# Usage: check_docs_catches.sh CHECK_DOCS SOURCE_DIR
set -u
check="$1" src="$2"
doc="$(mktemp --suffix=.md)"
trap 'rm -f "$doc"' EXIT
cat >"$doc" <<'DOC'
# A document

`FrameGateMs` in `main/gameplay/clock.cpp` and `ArmDelayMs` in
`main/QuandelMain.h` are right; `ArmDelayMs` in `main/gameplay/clock.cpp`
is only used there. `tools/nothing.sh` is not there.

`RenderFrame` (`hits.cpp`) is wrong.

| folder | files |
|---|---|
| `platform/toolkit/` | `random.h` (`TRandom`), `timer.h` (`TRandom`) |
DOC
out="$("$check" "$src" "$doc")"
status=$?
expected="$doc:4: \`ArmDelayMs\` is not defined in \`main/gameplay/clock.cpp\`
$doc:5: \`tools/nothing.sh\`: no such file or folder in the tree
$doc:7: \`RenderFrame\` is not defined in \`hits.cpp\`
$doc:11: \`TRandom\` is not defined in \`timer.h\`"
found="$(grep -v ' checked$\| to nothing$' <<<"$out")"
if [ "$status" != 1 ] || [ "$found" != "$expected" ]; then
  echo "status $status (1 wanted); findings:"
  echo "$found"
  echo "wanted:"
  echo "$expected"
  exit 1
fi
echo "the four broken pointers found, and only they"
