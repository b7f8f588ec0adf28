#!/bin/sh
# orvane-host render refuses before rendering what the GPU cannot take: an input layer or an
# output (the layer with its glow) wider or higher than its largest texture, with both sizes
# named, at the downsample; up to the limit itself it renders. Layers that stay on the CPU (lens
# dirt, mask, iris) may be larger. A frame too large is refused from its file's header, before
# its pixels take memory. An output the GPU takes but OUT's format cannot hold (WebP: 16383
# pixels a side) is refused before rendering too.
# Usage: tool_render_gpu_limits.sh ORVANE_HOST MODULE MAKE_SCENE GPU_LIMIT MAKE_EXR WORKDIR
#   [SANITIZER]
set -u
tool=$1
module=$2
make_scene=$3
gpu_limit=$4
make_exr=$5
work=$6
sanitizer=${7:-}
. "$(dirname "$0")/tool_common.sh"

# expect CODE PATTERN ARGS...: runs the tool's render with ARGS, wants exit CODE and PATTERN in
# its output, and no GL call failing on the way.
expect() {
  want=$1
  pattern=$2
  shift 2
  LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$@" \
    >"$work/output.txt" 2>&1
  expected "$want" $? "$pattern" "render $*" "OpenGL Error\|OGL ARB error"
}

# The last line: the context's making prints notes of its own first.
limit=$(LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$gpu_limit") || { echo "FAILED: no GPU limit"; exit 1; }
limit=$(printf '%s\n' "$limit" | tail -n 1)
width=${limit%x*}
height=${limit#*x}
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

# Exactly at the limit, in width and in height. The glow always reaches past the layer, by as
# much whatever the layer's size (at radius 0 too), so a layer exactly as long as the limit
# passes the layer's check and is refused for its output, one pixel longer for itself; and a
# layer whose output is exactly as long as the limit renders, one pixel longer is refused.
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" prerender --plugin "$module" --width 64 --height 1 \
  --set Radius=0 >"$work/output.txt" 2>&1
rect=$(sed -n 's/^result_rect: (\(-*[0-9]*\), \(-*[0-9]*\), \(-*[0-9]*\), \(-*[0-9]*\))$/\1 \2 \3 \4/p' \
  "$work/output.txt")
[ -n "$rect" ] || { cat "$work/output.txt"; echo "FAILED: no output rectangle"; exit 1; }
set -- $rect
glow_x=$(($3 - $1 - 64))
glow_y=$(($4 - $2 - 1))
for side in wide tall; do
  # layer N and output N: the sizes of a layer N long and of its output, as the tool prints them.
  if [ $side = wide ]; then
    at=$width; glow=$glow_x
    layer() { echo "${1}x1"; }; output() { echo "$(($1 + glow_x))x$((1 + glow_y))"; }
  else
    at=$height; glow=$glow_y
    layer() { echo "1x${1}"; }; output() { echo "$((1 + glow_x))x$(($1 + glow_y))"; }
  fi
  edge=$((at - glow))
  for n in "$at" "$((at + 1))" "$edge" "$((edge + 1))"; do
    "$make_scene" scene "$work/$side-$n.png" $(layer "$n" | tr x ' ') || exit 1
  done
  output_refused="the output \(the layer and the glow around it\) is"
  expect 2 "Cannot render [^ ]*/$side-$at.png: $output_refused $(output "$at") pixels, $too_large" \
    "$work/$side-$at.png" "$work/out.png" --set Radius=0
  grep -q "the input layer" "$work/output.txt" && fail "a $(layer "$at") layer was refused"
  expect 2 "Cannot render [^ ]*/$side-$((at + 1)).png: the input layer is $(layer $((at + 1))) pixels, $too_large" \
    "$work/$side-$((at + 1)).png" "$work/out.png" --set Radius=0
  expect 0 "Output rectangle: .*Result: 0" "$work/$side-$edge.png" "$work/out.png" --set Radius=0
  rect=$(sed -n 's/^Output rectangle: (\(-*[0-9]*\), \(-*[0-9]*\), \(-*[0-9]*\), \(-*[0-9]*\))$/\1 \2 \3 \4/p' \
    "$work/output.txt")
  [ -n "$rect" ] && set -- $rect && [ "$(($3 - $1))x$(($4 - $2))" = "$(output "$edge")" ] ||
    fail "the output of a $(layer "$edge") layer is ($rect), not $(output "$edge")"
  expect 2 "Cannot render [^ ]*/$side-$((edge + 1)).png: $output_refused $(output $((edge + 1))) pixels, $too_large" \
    "$work/$side-$((edge + 1)).png" "$work/out.png" --set Radius=0
done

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

# A frame of 30000 x 30000 with 4 pixels in it is refused from its header, alone and in a
# sequence: its pixels would take 14 GB. The address space is held to 4 GB, far below that and
# well above what a render takes (the sanitizers' runtimes need more than any such limit).
if [ "$width" -ge 30000 ] && [ "$height" -ge 30000 ]; then
  echo "The GPU takes the largest frame a file may have: no frame is too large for it"
else
  "$make_exr" "$work/frame.1.exr" 48 32 || exit 1
  "$make_exr" "$work/frame.2.exr" 30000 30000 100 200 2 2 || exit 1
  limited=""
  [ -z "$sanitizer" ] && limited="ulimit -v 4000000 &&"
  huge="the input layer is 30000x30000 pixels, $too_large"
  (eval "$limited true" && expect 2 "Cannot render [^ ]*/frame.2.exr: $huge" \
    "$work/frame.2.exr" "$work/out.png") || failures=$((failures + 1))
  (eval "$limited true" && expect 1 "frame 1: wrote .*Frame 2: cannot render [^ ]*/frame.2.exr: $huge" \
    "$work/frame.#.exr" "$work/seq.#.png" --frames 1-2 --set Radius=8) ||
    failures=$((failures + 1))
fi

# One texture may also be too many bytes for the driver within the sides (llvmpipe takes about
# 1.5 GB: a 16000 x 16000 texture of GL_RGB16F, the passes' format with Half Float on, is
# 2 GB, one of 11600 x 11600 of GL_RGB32F with it off 1.6 GB). Such a frame is refused from its
# header too, with its size, the format and the rows the GPU takes at that width, alone and in a
# sequence; 4 pixels in it keep the file small, the address space is held as above.
if [ "$width" -ge 16000 ] && [ "$height" -ge 16000 ]; then
  "$make_exr" "$work/bytes.1.exr" 48 32 || exit 1
  "$make_exr" "$work/bytes.2.exr" 16000 16000 100 200 2 2 || exit 1
  "$make_exr" "$work/full.exr" 11600 11600 100 200 2 2 || exit 1
  limited=""
  [ -z "$sanitizer" ] && limited="ulimit -v 4000000 &&"
  holds="more than one texture of the GPU \([^)]*\)+ holds in"
  half="the input layer is 16000x16000 pixels, $holds GL_RGB16F \(Half Float on\): 16000 pixels wide, it takes at most [0-9]+ rows"
  (eval "$limited true" && expect 2 "Cannot render [^ ]*/bytes.2.exr: $half" \
    "$work/bytes.2.exr" "$work/out.png" --set Radius=0) || failures=$((failures + 1))
  (eval "$limited true" && expect 2 "Cannot render [^ ]*/full.exr: the input layer is 11600x11600 pixels, $holds GL_RGB32F \(Half Float off\): 11600 pixels wide, it takes at most [0-9]+ rows" \
    "$work/full.exr" "$work/out.png" --set Radius=0 --set "Half Float=off") ||
    failures=$((failures + 1))
  (eval "$limited true" && expect 1 "frame 1: wrote .*Frame 2: cannot render [^ ]*/bytes.2.exr: $half" \
    "$work/bytes.#.exr" "$work/seq.#.png" --frames 1-2 --set Radius=0) ||
    failures=$((failures + 1))
fi

# Exactly at that edge, as for the sides: an output of 16384 pixels wide with as many rows as one
# texture of the passes' format takes at that width (asked of the driver at that width alone)
# passes the check, one row more is refused for its bytes, with Half Float on and off. Nothing
# renders: WebP holds 16383 pixels a side, so the frame that passes is refused next for OUT.
if [ "$width" -ge 16384 ]; then
  set -- $(LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$gpu_limit" 16384 | tail -n 1)
  limited=""
  [ -z "$sanitizer" ] && limited="ulimit -v 4000000 &&"
  for case in "on GL_RGB16F $1" "off GL_RGB32F $2"; do
    set -- $case
    if [ "$3" -ge "$height" ]; then
      echo "16384 pixels wide, the GPU takes every row in $2: no edge of its bytes to try"
      continue
    fi
    edge=$(($3 - glow_y))
    "$make_exr" "$work/rows-$1.exr" $((16384 - glow_x)) "$edge" 100 200 2 2 || exit 1
    "$make_exr" "$work/rows-$1-over.exr" $((16384 - glow_x)) $((edge + 1)) 100 200 2 2 || exit 1
    (eval "$limited true" && expect 2 "Cannot write [^ ]*/rows.webp: the image is 16384x$3 pixels; WebP files hold at most 16383 pixels a side" \
      "$work/rows-$1.exr" "$work/rows.webp" --set Radius=0 --set "Half Float=$1" --overscan) ||
      failures=$((failures + 1))
    (eval "$limited true" && expect 2 "Cannot render [^ ]*/rows-$1-over.exr: the output \(the layer and the glow around it\) is 16384x$(($3 + 1)) pixels, more than one texture of the GPU \([^)]*\)+ holds in $2 \(Half Float $1\): 16384 pixels wide, it takes at most $3 rows" \
      "$work/rows-$1-over.exr" "$work/rows.webp" --set Radius=0 --set "Half Float=$1" --overscan) ||
      failures=$((failures + 1))
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "All GPU size checks passed"
