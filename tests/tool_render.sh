#!/bin/sh
# orvane-host render end to end: a small PNG in, files out, exit codes and the failures of a
# render and of its write (tool_render_refusals.sh has what is refused before a render).
# Usage: tool_render.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR [FAIL_ALIGNED_ALLOCATIONS]
set -u
tool=$1
module=$2
make_scene=$3
work=$4
fail_aligned=${5:-}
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

"$make_scene" scene "$work/wide.png" 30001 1 2>/dev/null && { echo "FAILED: a 30001-wide scene was made"; failures=$((failures + 1)); }

echo "tool_render: $failures failed"
[ "$failures" -eq 0 ]
