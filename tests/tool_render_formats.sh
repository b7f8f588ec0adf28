#!/bin/sh
# orvane-host render into every format it writes: a glow pass of soft alpha, decoded by another
# program (ImageMagick), shows the colour over black the PNG shows, within the format's own
# precision; --overscan never crashes and keeps the origin only where the format records it; a
# straight WebP reads as the same PNG does; formats that cannot hold the output are refused first.
# Usage: tool_render_formats.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR
set -u
tool=$1
module=$2
make_scene=$3
work=$4
. "$(dirname "$0")/tool_common.sh"
# The real ImageMagick, whatever a convert earlier on PATH may be.
convert=/usr/bin/convert

# render ARGS...: runs the tool's render with ARGS; its output is in $work/output.txt, its exit
# code in $code.
render() {
  LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$@" \
    >"$work/output.txt" 2>&1
  code=$?
}

# over_black FILE HOW: the file's pixels over black as 8-bit RGB bytes, one number a line, top
# row first (a Targa's rows lie bottom-up: -auto-orient turns them as the file says).
# "flatten": the file's own alpha, as ImageMagick takes it. "stored": the colour as stored,
# without colour conversion, for files whose colour is premultiplied (EXR, DPX: ImageMagick
# takes it as straight) or linear without alpha (HDR).
over_black() {
  if [ "$2" = flatten ]; then
    "$convert" "$1" -auto-orient -background black -flatten -depth 8 rgb:-
  else
    "$convert" "$1" -auto-orient -set colorspace sRGB -alpha off -depth 8 rgb:-
  fi | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$'
}

# difference A B MAX MEAN: whether two lists of numbers differ, line by line, by at most MAX and
# on average by at most MEAN; says by how much when not.
difference() {
  if [ "$(wc -l <"$1")" -ne "$(wc -l <"$2")" ]; then
    echo "$(wc -l <"$2") samples, not $(wc -l <"$1")"
    return 1
  fi
  paste "$1" "$2" | awk -v max="$3" -v mean="$4" '
    {d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d; sum += d}
    END {
      if (m > max || sum / NR > mean) {printf "by %d at most, %.2f on average\n", m, sum / NR; exit 1}
    }'
}

"$make_scene" scene "$work/in.png" 48 32 || exit 1

# Each format gets the whole output world (--overscan) of the glow alone, no source under it,
# unmultiplied: alpha from a few hundredths to about half. EXR records the world's origin, left
# of and above the layer's frame (ImageMagick shows the EXR's frame, with the glow in place); the
# others, TIFF among them, cannot record one there: they get the world from 0,0 and say so.
# rendered EXT DEPTH TITLE: renders into pass$depth.$ext and checks the file's size and that
# line, which names the format by TITLE.
rendered() {
  render "$work/in.png" "$work/pass$2.$1" --set Radius=8 --set "Source Opacity=0" --overscan \
    --depth "$2"
  if [ "$code" -ne 0 ]; then
    fail "the $1 pass at depth $2 exited $code: $(cat "$work/output.txt")"
    return 1
  fi
  origin=$(sed -n 's/^Output rectangle: (-\([0-9]*\), -\([0-9]*\), .*/\1+\2/p' "$work/output.txt")
  size=$(sed -n 's/^Wrote .* (\([0-9]*x[0-9]*\))$/\1/p' "$work/output.txt")
  note=$(grep -c "^The output world's origin (-[0-9]*, -[0-9]*) is not kept: $3 files cannot record [a-z ]*, so the world is written with its top-left at 0,0$" \
    "$work/output.txt")
  if [ "$1" = exr ]; then
    [ "$note" -eq 0 ] || fail "EXR said it kept no origin"
    size=48x32
  else
    [ "$note" -eq 1 ] || fail "the $1 pass did not say the origin was not kept: $(cat "$work/output.txt")"
  fi
  [ "$("$convert" "$work/pass$2.$1" -format "%wx%h" info:)" = "$size" ] ||
    fail "pass$2.$1 is not $size"
}
for depth in 8 32; do
  rendered png $depth PNG && over_black "$work/pass$depth.png" flatten >"$work/pass$depth.txt"
done
"$convert" "$work/pass8.png" -format "%[fx:minima.a] %[fx:maxima.a]" info: |
  awk '{exit !($1 < 0.1 && $2 > 0.3 && $2 < 0.9)}' || fail "the pass's alpha is not soft"
# The layer's frame inside the world, for EXR.
"$convert" "$work/pass32.png" -crop "48x32+$origin" +repage "$work/frame32.png"
over_black "$work/frame32.png" flatten >"$work/frame32.txt"

# EXT DEPTH TITLE HOW MAX MEAN: the largest and the mean difference from the PNG over black allowed,
# in 8-bit levels. Faults this catches: alpha dropped (a faint edge at full colour, 100 levels
# and more) and straight colour divided by alpha again (20 levels and more at half alpha).
# GIF's palette and JPEG's and WebP's losses stay below these on this small image.
while read -r ext depth title how max mean; do
  rendered "$ext" "$depth" "$title" || continue
  over_black "$work/pass$depth.$ext" "$how" >"$work/pass$depth.$ext.txt"
  reference="$work/pass$depth.txt"
  [ "$ext" = exr ] && reference="$work/frame32.txt"
  if ! how_much=$(difference "$reference" "$work/pass$depth.$ext.txt" "$max" "$mean"); then
    fail "the $ext pass at depth $depth differs from the PNG over black $how_much"
  fi
done <<EOF
tga 8 Targa flatten 1 1
bmp 8 BMP flatten 1 1
tif 8 TIFF flatten 1 1
tif 32 TIFF flatten 1 1
exr 32 EXR stored 1 1
dpx 8 DPX stored 1 1
ppm 8 PNM flatten 1 1
hdr 32 HDR stored 2 1
gif 8 GIF flatten 64 1
jpg 8 JPEG flatten 24 1
webp 8 WebP flatten 16 0.5
EOF

# A sequence says it once.
render "$work/in.png" "$work/seq-#.gif" --set Radius=8 --overscan --frames 1-2
[ "$code" -eq 0 ] && [ "$(grep -c "is not kept" "$work/output.txt")" -eq 1 ] ||
  fail "a GIF sequence with --overscan: $(cat "$work/output.txt")"

# A WebP holds straight colour; the reader premultiplies it, and says nothing: read, it is the
# colour of the same pixels in a PNG, not half of it.
"$convert" -size 8x8 "xc:rgba(200,100,50,0.50196)" "$work/half.png"
cwebp -quiet -lossless -exact "$work/half.png" -o "$work/half.webp" || fail "cwebp failed"
for ext in png webp; do
  render "$work/half.$ext" "$work/half-$ext.png" --set Exposure=0
  [ "$code" -eq 0 ] || fail "rendering half.$ext exited $code: $(cat "$work/output.txt")"
  over_black "$work/half-$ext.png" flatten >"$work/half-$ext.txt"
done
how_much=$(difference "$work/half-png.txt" "$work/half-webp.txt" 3 3) ||
  fail "a WebP reads unlike the same PNG: they differ over black $how_much"

# Formats whose writers fail unseen, or whose colour no other program here reads to check, are
# refused before anything renders.
for refusal in "jp2:jpeg2000 writer reports no failure" "iff:does not write iff files"; do
  ext=${refusal%%:*}
  render "$work/in.png" "$work/out.$ext" --set Radius=8
  if [ "$code" -ne 2 ] || ! grep -q "Cannot write .*out.$ext: .*${refusal#*:}" "$work/output.txt" ||
    grep -q "Output rectangle" "$work/output.txt"; then
    fail "out.$ext was not refused before the render: exit $code, $(cat "$work/output.txt")"
  fi
done

echo "tool_render_formats: $failures failed"
[ "$failures" -eq 0 ]
