#!/bin/sh
# orvane-host render's refusals: values, options, OUT and its folder, each with its reason and
# exit 2 before anything renders, and text echoed in them escaped.
# Usage: tool_render_refusals.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR
set -u
tool=$1
module=$2
make_scene=$3
work=$4
. "$(dirname "$0")/tool_common.sh"

# expect CODE PATTERN ARGS...: runs the tool with ARGS (through $runner when set), wants exit CODE
# and PATTERN in its output.
expect() {
  want=$1
  pattern=$2
  shift 2
  ${runner:-} "$tool" render --plugin "$module" "$@" >"$work/output.txt" 2>&1
  expected "$want" $? "$pattern" "render $*"
}


"$make_scene" scene "$work/in.png" 48 32 || exit 1
"$make_scene" iris "$work/iris.png" 16 || exit 1
# Refusals name the parameter and its valid range in plain numbers.
expect 2 "Radius \(23\) takes 0 to 2000, not \"5000\"" "$work/in.png" "$work/out.png" --set Radius=5000
expect 2 "Radius \(23\) takes 0 to 2000, not \"nan\"" "$work/in.png" "$work/out.png" --set Radius=nan
expect 2 "Radius \(23\) takes 0 to 2000, not \"inf\"" "$work/in.png" "$work/out.png" --set Radius=inf
expect 2 "Quality Preset \([0-9]+\) takes a whole item number 1 to 8" "$work/in.png" "$work/out.png" --set "Quality Preset=2.5"
expect 2 "Iris Iterations \(49\) takes a whole number 1 to 20" "$work/in.png" "$work/out.png" --set "Iris Iterations=0"
expect 2 "No layer parameter is called lens" "$work/in.png" "$work/out.png" --layer "lens=$work/iris.png"
expect 2 "Cannot read layer iris" "$work/in.png" "$work/out.png" --layer "iris=$work/missing.png"
expect 2 "Cannot read input" "$work/missing.png" "$work/out.png"
expect 2 "downsample" "$work/in.png" "$work/out.png" --downsample 0
expect 2 "downsample" "$work/in.png" "$work/out.png" --downsample 30001
expect 2 "depth" "$work/in.png" "$work/out.png" --depth 16
# Refusals name the option's own range, never an int's: 4294967304 would wrap round to 8.
expect 2 "--depth: Value 4294967304 is not 8 or 32" "$work/in.png" "$work/out.png" --depth 4294967304
# A range left empty or half written is refused; spaces around its numbers are not.
expect 2 "--frames wants A-B, whole numbers with A <= B, not \"\"" "$work/in.png" "$work/out.png" --frames ""
expect 2 "--frames wants A-B, whole numbers with A <= B, not \"3-\"" "$work/in.png" "$work/out.png" --frames 3-
expect 2 "--frames wants A-B, whole numbers with A <= B, not \"1-2-3\"" "$work/in.png" "$work/out.png" --frames 1-2-3
# A frame number past nine digits is refused as that, not as a range written wrong.
expect 2 "--frames takes frame numbers 0 to 999999999, not \"1-1000000000\"" "$work/in.png" "$work/out.#.png" --frames 1-1000000000
expect 0 "Rendered 1 of 1 frames" "$work/in.png" "$work/out.png" --set Radius=8 --frames " 3 - 3 "

# OUT is checked before anything renders: its format and its folder.
# refused PATTERN OUT: the tool refuses OUT with exit 2 and PATTERN, and renders nothing.
refused() {
  expect 2 "Cannot write $2: .*$1" "$work/in.png" "$2" --set Radius=8
  grep -q "Output rectangle" "$work/output.txt" && fail "$2 was refused only after a render"
}
refused "the folder .*/missing does not exist" "$work/missing/out.png"
refused ".*/in.png is not a folder" "$work/in.png/out.png"
refused "could not find a format writer" "$work/out.pgn"
refused "sgi writer cannot encode into memory" "$work/out.sgi"
mkdir -p "$work/folder.png"
refused "it is a folder" "$work/folder.png"
# A folder that takes no new files; root may write anywhere, so the check runs as nobody.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}
# The locked folder lies where nobody may enter, whichever folder the build is in.
shared=$(mktemp -d /tmp/orvane-locked-XXXXXX)
chmod 755 "$shared"
mkdir "$shared/locked"
chmod 555 "$shared/locked"
# A checkout in a folder that others may not enter leaves nobody unable to start the tool at all.
if as_user "$tool" --help >/dev/null 2>&1; then
  runner=as_user
  refused "the folder .*/locked takes no new files: Permission denied" "$shared/locked/out.png"
  runner=
else
  echo "skipped: the locked folder, as nobody cannot run $tool from here"
fi
rm -rf "$shared"
ls -A "$work" | grep '\.tmp$' && fail "a write left its new file behind"

# Text echoed in a message shows its control characters as escapes, never raw, whoever reads it
# (the tool's own checks, CLI11's, the file checks): a value or file name ending in a carriage
# return would send the cursor back over the message.
cr=$(printf '\r')
escaped() {
  expect "$@"
  if grep -q "$cr" "$work/output.txt"; then
    fail "a carriage return was printed raw where the output should match: $2"
  fi
}
escaped 2 "Radius \(23\) takes 0 to 2000, not \"5000\\\\r\"" "$work/in.png" "$work/out.png" --set "Radius=5000$cr"
escaped 2 "no parameter with a value is called Radius\\\\r" "$work/in.png" "$work/out.png" --set "Radius$cr=5"
escaped 2 "No layer parameter is called lens\\\\r" "$work/in.png" "$work/out.png" --layer "lens$cr=$work/iris.png"
escaped 2 "--frames wants A-B, whole numbers with A <= B, not \"1-2\\\\r\"" "$work/in.png" "$work/out.png" --frames "1-2$cr"
escaped 2 "--threads takes 1 to 64, not 2\\\\r" "$work/in.png" "$work/out.png" --threads "2$cr"
escaped 2 "--depth: Value \"8\\\\r\" is not a whole number 8 or 32" "$work/in.png" "$work/out.png" --depth "8$cr"
escaped 2 "The following argument was not expected: --bogus\\\\r" "$work/in.png" "$work/out.png" "--bogus$cr"
escaped 2 "Cannot read input [^ ]*/missing.png\\\\r: No such file" "$work/missing.png$cr" "$work/out.png"
escaped 2 "Cannot write [^ ]*/gone\\\\r/out.png: the folder [^ ]*/gone\\\\r does not exist" \
  "$work/in.png" "$work/gone$cr/out.png"
escaped 0 "Wrote [^ ]*/out\\\\r.png \(48x32\)" "$work/in.png" "$work/out$cr.png" --set Radius=8

echo "tool_render_refusals: $failures failed"
[ "$failures" -eq 0 ]
