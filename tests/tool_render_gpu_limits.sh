#!/bin/sh
# orvane-host render refuses before rendering what the GPU cannot take: an input layer or an
# output (the layer with its glow) wider or higher than its largest texture, with both sizes
# named, at the downsample. Layers that stay on the CPU (lens dirt, mask, iris) may be larger.
# An output the GPU takes but OUT's format cannot hold (WebP: 16383 pixels a side) is refused
# before rendering too.
# Usage: tool_render_gpu_limits.sh ORVANE_HOST MODULE MAKE_SCENE GPU_LIMIT WORKDIR
set -u
tool=$1
module=$2
make_scene=$3
gpu_limit=$4
work=$5
rm -rf "$work"
mkdir -p "$work"
export XDG_DATA_HOME="$work/data"
failures=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# expect CODE PATTERN ARGS...: runs the tool's render with ARGS, wants exit CODE and PATTERN in
# its output, and no GL call failing on the way.
expect() {
  want=$1
  pattern=$2
  shift 2
  LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$@" \
    >"$work/output.txt" 2>&1
  got=$?
  if [ "$got" -ne "$want" ] || ! tr "\n" " " <"$work/output.txt" | grep -Eq -- "$pattern" ||
    grep -q "OpenGL Error\|OGL ARB error" "$work/output.txt"; then
    echo "FAILED: render $* exited $got (wanted $want), output:"
    cat "$work/output.txt"
    echo "(wanted to find: $pattern)"
    failures=$((failures + 1))
  fi
}

# The last line: the context's making prints notes of its own first.
limit=$(LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$gpu_limit") || { echo "FAILED: no GPU limit"; exit 1; }
limit=$(printf '%s\n' "$limit" | tail -n 1)
width=${limit%x*}
over=$((width + 1))
echo "The GPU renders at most $limit"

"$make_scene" scene "$work/wide.png" "$over" 1 || exit 1
"$make_scene" scene "$work/fits.png" "$((width - 400))" 16 || exit 1
"$make_scene" scene "$work/small.png" 48 32 || exit 1

# A layer one pixel too wide: refused before anything renders, naming its size and the GPU's.
too_large="larger than the $limit pixels that the GPU \([^)]*\)+ renders at most"
expect 2 "Cannot render [^ ]*/wide.png: the input layer is ${over}x1 pixels, $too_large" \
  "$work/wide.png" "$work/out.png"
grep -q "Output rectangle" "$work/output.txt" && fail "the wide layer was refused only after a render"
# A layer that fits, whose glow reaches past the limit.
expect 2 "Cannot render [^ ]*/fits.png: the output \(the layer and the glow around it\) is [0-9]+x[0-9]+ pixels, $too_large" \
  "$work/fits.png" "$work/out.png" --set Radius=1000
# The sizes that count are those after the downsample: at 1/2 the wide layer renders.
expect 0 "Result: 0.*Wrote [^ ]*/half.png \($(((over + 1) / 2))x1\)" \
  "$work/wide.png" "$work/half.png" --downsample 2 --set Radius=0

# Lens dirt, mask and iris layers never become textures: one wider than the GPU's limit renders.
expect 0 "Result: 0" "$work/small.png" "$work/out.png" --set Radius=8 \
  --layer "dirt=$work/wide.png" --layer "mask=$work/wide.png"
expect 0 "Result: 0" "$work/small.png" "$work/out.png" --set Radius=8 \
  --set "Glow Mode=Lens Iris" --layer "iris=$work/wide.png"

# In a sequence the frame that does not fit fails before it renders; the others are written.
cp "$work/small.png" "$work/shot.1.png"
cp "$work/wide.png" "$work/shot.2.png"
expect 1 "frame 1: wrote .*Frame 2: cannot render [^ ]*/shot.2.png: the input layer is ${over}x1 pixels, $too_large" \
  "$work/shot.#.png" "$work/seq.#.png" --frames 1-2 --set Radius=8
[ -f "$work/seq.2.png" ] && fail "the frame that does not fit was written"

# WebP holds at most 16383 pixels a side: an --overscan world one wider or higher than that,
# which the GPU renders, is refused before the render with the format's limit and the size; one
# of 16383 is written. The world is the layer and the glow's margin around it.
margins=$(LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" prerender --plugin "$module" --width 100 \
  --height 1 --set Radius=8 | sed -n 's/^result_rect: (\(-*[0-9]*\), \(-*[0-9]*\), \(-*[0-9]*\), \(-*[0-9]*\))$/\1 \2 \3 \4/p')
set -- $margins
across=$(($3 - $1 - 100))
down=$(($4 - $2 - 1))
if [ "$width" -ge 16384 ] && [ "${limit#*x}" -ge 16384 ]; then
  "$make_scene" scene "$work/webp-wide.png" $((16384 - across)) 1 || exit 1
  "$make_scene" scene "$work/webp-fits.png" $((16383 - across)) 1 || exit 1
  "$make_scene" scene "$work/webp-tall.png" 1 $((16384 - down)) || exit 1
  webp_limit="WebP files hold at most 16383 pixels a side"
  expect 2 "Cannot write [^ ]*/wide.webp: the image is 16384x$((down + 1)) pixels; $webp_limit" \
    "$work/webp-wide.png" "$work/wide.webp" --set Radius=8 --overscan
  grep -q "Output rectangle" "$work/output.txt" && fail "a world too wide for WebP was refused only after a render"
  expect 2 "Cannot write [^ ]*/tall.webp: the image is $((across + 1))x16384 pixels; $webp_limit" \
    "$work/webp-tall.png" "$work/tall.webp" --set Radius=8 --overscan
  expect 0 "Wrote [^ ]*/fits.webp \(16383x$((down + 1))\)" \
    "$work/webp-fits.png" "$work/fits.webp" --set Radius=8 --overscan
  # In a sequence that frame fails before it renders.
  cp "$work/webp-wide.png" "$work/webp.1.png"
  expect 1 "Frame 1: cannot write [^ ]*/webp.1.webp: the image is 16384x$((down + 1)) pixels; $webp_limit" \
    "$work/webp.#.png" "$work/webp.#.webp" --frames 1-1 --set Radius=8 --overscan
  [ -f "$work/webp.1.webp" ] && fail "the frame too large for WebP was written"
else
  echo "The GPU renders less than 16384 pixels a side: WebP's limit is not tried"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "All GPU size checks passed"
