#!/bin/sh
# orvane-host render end to end: a small PNG in, files out, exit codes and refusals. PART is
# "renders" (renders, and the failures of a render and of its write) or "refusals" (what is
# refused before a render); the two run as tests of their own, at once.
# Usage: tool_render.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR PART [FAIL_ALIGNED_ALLOCATIONS
#        [FAIL_READ_PIXELS_ALLOCATIONS]]
set -u
tool=$1
module=$2
make_scene=$3
work=$4
part=$5
fail_aligned=${6:-}
fail_read_pixels=${7:-}
case $part in
  renders | refusals) ;;
  *) echo "PART is renders or refusals, not $part"; exit 2 ;;
esac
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

# The PNG header's width and height.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'
}

"$make_scene" scene "$work/in.png" 48 32 || exit 1
"$make_scene" iris "$work/iris.png" 16 || exit 1

if [ "$part" = renders ]; then

expect 0 "Output rectangle: \(-[0-9]+, -[0-9]+, [0-9]+, [0-9]+\).*Result: 0.*Render time: [0-9.]+ ms" \
  "$work/in.png" "$work/out.png" --set Radius=8
[ "$(png_size "$work/out.png")" = "48x32" ] || { echo "FAILED: out.png is $(png_size "$work/out.png")"; failures=$((failures + 1)); }

# --overscan writes the whole output world; at 1/2 the frame is half the size.
expect 0 "Wrote .*out-overscan.png \(([6-9][0-9]|[1-9][0-9][0-9])x" "$work/in.png" "$work/out-overscan.png" --set Radius=8 --overscan
expect 0 "Wrote .*out-half.png \(24x16\)" "$work/in.png" "$work/out-half.png" --set Radius=8 --downsample 2
expect 0 "Wrote .*out.exr \(48x32\)" "$work/in.png" "$work/out.exr" --set Radius=8 --depth 32
expect 0 "median [0-9.]+ ms over 3 renders.*parameter check-outs: .*fill: .*effect \(GPU work and the rest\)" \
  "$work/in.png" "$work/out.png" --set Radius=8 --repeat 3
expect 0 "Result: 0" "$work/in.png" "$work/out-iris.png" --set "Glow Mode=Lens Iris" --set Radius=8 \
  --layer "iris=$work/iris.png" --layer mask=none

# The dirt file lies behind the texture parameter: its input view shows it, where without it the
# view shows the missing-layer warning.
expect 0 "Result: 0" "$work/in.png" "$work/dirt-view.png" --set "View=Lens Dirt Input" --set Radius=8 \
  --layer "dirt=$work/iris.png"
expect 0 "Result: 0" "$work/in.png" "$work/dirt-warning.png" --set "View=Lens Dirt Input" --set Radius=8
cmp -s "$work/dirt-view.png" "$work/dirt-warning.png" && { echo "FAILED: the dirt view ignored --layer dirt"; failures=$((failures + 1)); }

# A name two parameters share means the one shown in the current mode, whatever the order.
expect 0 "Result: 0" "$work/in.png" "$work/out.png" --set "View=View Iris" --set "Glow Mode=Lens Iris" --set Radius=8
expect 2 "View \(115\) takes a whole item number 1 to 6" "$work/in.png" "$work/out.png" --set "View=View Iris"
# Hidden parameters give way to the one a user sees; two alike are refused with their indices.
expect 0 "Result: 0" "$work/in.png" "$work/out.png" --set "Blend Mode=Add" --set "Gamma Correction=50" --set Radius=8
expect 2 "\"Enable\" names parameters 148, 150; give the index instead" "$work/in.png" "$work/out.png" --set Enable=on

# A render the effect fails: the module alone, without the iris library, refuses GPU renders.
# The tool says so first, then exits 1 with the effect's code and message.
mkdir -p "$work/alone"
cp "$module" "$work/alone/"
module_saved=$module
module="$work/alone/$(basename "$module_saved")"
expect 1 "GPU renders are not possible: IrisBlurSDK DLL Cannot be Loaded! \(cannot read [^ ]*/alone/IrisBlurSDK.dll\).*Render failed with code 512: Orvane 1.0.2: error on local_render_data" \
  "$work/in.png" "$work/out-failed.png" --set Radius=8
module=$module_saved

# A write that fails, as on a full disk (files limited to one block, the signal for a bigger one
# ignored), leaves OUT as it was and no file of its own, and exits 1 with the reason.
limited() {
  sh -c 'trap "" XFSZ; ulimit -f 1 && exec "$@"' limited "$@"
}
runner=limited
for ext in png bmp gif exr tif jpg; do
  cp "$work/in.png" "$work/full.$ext"
  expect 1 "Cannot write .*/full.$ext: File too large" "$work/in.png" "$work/full.$ext" --set Radius=8
  grep -q "Render time" "$work/output.txt" || fail "the $ext write failed before the render"
  cmp -s "$work/in.png" "$work/full.$ext" || fail "a failed $ext write changed the file it was to replace"
done
runner=

# A GL allocation that fails for want of memory (the driver's textures of 1 MB and more, as under
# a memory limit) fails the render with code 4, which the tool's line names as out of memory,
# alone and in a sequence.
if [ -n "$fail_aligned" ]; then
  "$make_scene" scene "$work/mid.png" 640 480 || exit 1
  runner="env LD_PRELOAD=$fail_aligned ORVANE_FAIL_ALIGNED_FROM=1000000"
  expect 1 "Render failed with code 4 \(out of memory\)" "$work/mid.png" "$work/gl-memory.png" \
    --set Radius=20
  expect 1 "Frame 1: render failed with code 4 \(out of memory\)" "$work/mid.png" \
    "$work/gl-memory.png" --set Radius=20 --frames 1-1
  runner=
fi

# The driver's memory running out in the read-back, with every target made (its float copy of
# the pixels for an 8-bit read), is out of memory too, not a failed call.
if [ -n "$fail_read_pixels" ]; then
  "$make_scene" scene "$work/read.png" 128 96 || exit 1
  runner="env LD_PRELOAD=$fail_read_pixels ORVANE_FAIL_READ_PIXELS_FROM=65536"
  expect 1 "glReadPixels\(.*\): 4 .*Render failed with code 4 \(out of memory\)" "$work/read.png" \
    "$work/read-memory.png" --set Radius=8
  runner=
fi

fi

if [ "$part" = refusals ]; then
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
# At most 100,000 frames in one run, one more is refused. As many are taken: here OUT's folder is
# missing, so the run ends at once on that, before the module loads.
expect 2 "^Cannot write [^ ]*/missing/out.00001.png: the folder [^ ]*/missing does not exist $" \
  "$work/in.png" "$work/missing/out.#####.png" --frames 1-100000
expect 2 "^--frames names more than 100000 frames $" "$work/in.png" "$work/missing/out.#####.png" \
  --frames 1-100001

# OUT is checked before anything renders: its format and its folder.
# refused PATTERN OUT: the tool refuses OUT with exit 2 and PATTERN, and renders nothing.
refused() {
  expect 2 "Cannot write $2: .*$1" "$work/in.png" "$2" --set Radius=8
  grep -q "Output rectangle" "$work/output.txt" && fail "$2 was refused only after a render"
}
# A name missing, empty, or taken for an option is said as that.
expect 2 "^OUT is empty: it names no file $" "$work/in.png" ""
expect 2 "^IN is empty: it names no file $" "" "$work/out.png"
expect 2 "^OUT is required" "$work/in.png"
expect 2 "^The following argument was not expected: -x.png Run with --help" "$work/in.png" -x.png
refused "the folder .*/missing does not exist" "$work/missing/out.png"
refused ".*/in.png is not a folder" "$work/in.png/out.png"
refused "could not find a format writer" "$work/out.pgn"
refused "sgi writer cannot encode into memory" "$work/out.sgi"
# A folder whose file system makes no files, which root's access() passes.
refused "the folder /proc takes no new files" /proc/out.png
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
# A sequence's lines do the same: a frame's file read through the pattern (the reader's reason
# names it too), and the module alone without the iris library beside it.
printf 'not an image' >"$work/bad$cr.1.exr"
escaped 1 "Frame 1: cannot read input [^ ]*/bad\\\\r.1.exr: \"[^ ]*/bad\\\\r.1.exr\"" \
  "$work/bad$cr.#.exr" "$work/seq.#.png" --frames 1-1
mkdir -p "$work/alone$cr"
cp "$module" "$work/alone$cr/"
module_saved=$module
module="$work/alone$cr/$(basename "$module_saved")"
escaped 1 "GPU renders are not possible: IrisBlurSDK DLL Cannot be Loaded! \(cannot read [^ ]*/alone\\\\r/IrisBlurSDK.dll\).*Frame 1: render failed with code 512" \
  "$work/in.png" "$work/seq.#.png" --frames 1-1
module=$module_saved

"$make_scene" scene "$work/wide.png" 30001 1 2>/dev/null && { echo "FAILED: a 30001-wide scene was made"; failures=$((failures + 1)); }
fi

echo "tool_render $part: $failures failed"
[ "$failures" -eq 0 ]
