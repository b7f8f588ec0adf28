#!/bin/sh
# orvane-host render with files it cannot take: headers claiming impossible sizes, as the input
# and behind each layer parameter, and memory running out; one line of reason, never a signal.
# Paths that are no regular file (a folder, a named pipe, a device) are refused at once: the
# image library's open of a pipe would wait for a writer forever, and a device never ends, so
# each run is stopped after a minute rather than hang the test.
# And a windowed EXR output read back as input keeps its frame.
# Usage: tool_render_bad_files.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR [SANITIZER]
set -u
tool=$1
module=$2
make_scene=$3
work=$4
sanitizer=${5:-}
. "$(dirname "$0")/tool_common.sh"

# expect CODE PATTERN ARGS...: runs the tool with ARGS, wants exit CODE and PATTERN in its output.
expect() {
  want=$1
  pattern=$2
  shift 2
  timeout 60 env LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$@" \
    >"$work/output.txt" 2>&1 </dev/null
  expected "$want" $? "$pattern" "render $*"
}

# PNGs of 66 bytes: a signature, a header claiming 100000 x 100000 (and 16000 x 12000) 8-bit
# RGB pixels with its checksum, a scrap of image data and the end.
printf '\211PNG\015\012\032\012\000\000\000\015IHDR\000\001\206\240\000\001\206\240\010\002\000\000\000\047\060\234\237\000\000\000\011IDAT\170\234\143\000\000\000\001\000\001\136\377\175\371\000\000\000\000IEND\256\102\140\202' >"$work/huge.png"
printf '\211PNG\015\012\032\012\000\000\000\015IHDR\000\000\076\200\000\000\056\340\010\002\000\000\000\241\066\333\035\000\000\000\011IDAT\170\234\143\000\000\000\001\000\001\136\377\175\371\000\000\000\000IEND\256\102\140\202' >"$work/large.png"
"$make_scene" scene "$work/in.png" 48 32 || exit 1

too_large="the image is 100000x100000 pixels; width and height must be 1 to 30000"
expect 2 "Cannot read input [^ ]*huge.png: $too_large" "$work/huge.png" "$work/out.png"
for layer in iris dirt mask; do
  expect 2 "Cannot read layer $layer [^ ]*huge.png: $too_large" "$work/in.png" "$work/out.png" \
    --set Radius=8 --layer "$layer=$work/huge.png"
done

# PNGs that libpng itself refuses (a header wider than it takes, a file cut short inside its
# image data or after it, a damaged byte) are refused with one line of reason, and libpng prints
# nothing.
printf '\211PNG\015\012\032\012\000\000\000\015IHDR\000\036\204\200\000\000\000\012\010\002\000\000\000\321\146\271\335\000\000\000\011IDAT\170\234\143\000\000\000\001\000\001\136\377\175\371\000\000\000\000IEND\256\102\140\202' >"$work/wider.png"
size=$(wc -c <"$work/in.png")
head -c $((size / 2)) "$work/in.png" >"$work/cut.png"
# An interlaced PNG of one pixel cut after its image data: the reader reads such an image whole
# and then on to its end chunk, after the driver has started.
printf '\211PNG\015\012\032\012\000\000\000\015IHDR\000\000\000\001\000\000\000\001\010\000\000\000\001My\253\303\000\000\000\012IDATx\234c\140\000\000\000\002\000\001H\257\244q' >"$work/interlaced-cut.png"
for png in "wider.png:the image is 2000000x10 pixels; width and height must be 1 to 30000" \
  "cut.png:the PNG file ends early, inside its IDAT chunk" \
  "interlaced-cut.png:the PNG file ends early, before its end chunk \(IEND\)"; do
  expect 2 "Cannot read input [^ ]*/${png%%:*}: ${png#*:} " "$work/${png%%:*}" "$work/out.png" &&
    [ "$(grep -cv "^Supporting Arb output" "$work/output.txt")" -ne 1 ] &&
    fail "not one line for ${png%%:*}: $(cat "$work/output.txt")"
done

# A JPEG cut in half, whose decoder only warns and gives grey rows for what is missing, is
# refused in one line as the input, behind each layer parameter and as a frame of a sequence,
# and OUT is left as it was. (ImageRefusalTest covers every format, cut and overwritten.)
expect 0 "Wrote [^ ]*whole.jpg" "$work/in.png" "$work/whole.jpg" --set Radius=0
size=$(wc -c <"$work/whole.jpg")
head -c $((size / 2)) "$work/whole.jpg" >"$work/cut.jpg"
echo "as it was" >"$work/kept.png"
damaged="the file is damaged or ends early: JPEG error: Premature end of JPEG file"
expect 2 "Cannot read input [^ ]*/cut.jpg: $damaged" "$work/cut.jpg" "$work/kept.png" &&
  [ "$(grep -cv "^Supporting Arb output" "$work/output.txt")" -ne 1 ] &&
  fail "not one line: $(cat "$work/output.txt")"
for layer in iris dirt mask; do
  expect 2 "Cannot read layer $layer [^ ]*/cut.jpg: $damaged" "$work/in.png" "$work/kept.png" \
    --set Radius=8 --layer "$layer=$work/cut.jpg"
done
cp "$work/whole.jpg" "$work/shot.1.jpg"
cp "$work/cut.jpg" "$work/shot.2.jpg"
expect 1 "Frame 2: cannot read input [^ ]*/shot.2.jpg: $damaged" "$work/shot.#.jpg" \
  "$work/kept.#.png" --frames 1-2 --threads 1 --set Radius=8
[ -e "$work/kept.2.png" ] && fail "the damaged frame was written"
[ "$(cat "$work/kept.png")" = "as it was" ] || fail "kept.png was not left as it was"

# What is no regular file, as the input and behind a layer parameter; a link is followed.
mkfifo "$work/pipe.png" || exit 1
mkdir -p "$work/folder.png"
ln -s "$work/pipe.png" "$work/pipe-link.png"
for path in "$work/pipe.png" "$work/pipe-link.png" /dev/zero "$work/folder.png"; do
  case $path in
    */folder.png) kind="a folder" ;;
    /dev/*) kind="a device" ;;
    *) kind="a named pipe" ;;
  esac
  why="it is $kind, not a regular file"
  expect 2 "Cannot read input $path: $why " "$path" "$work/out.png"
  expect 2 "Cannot read layer iris $path: $why " "$work/in.png" "$work/out.png" \
    --layer "iris=$path"
done
expect 2 "Cannot read layer dirt /dev/zero: it is a device" "$work/in.png" "$work/out.png" \
  --layer "dirt=/dev/zero"

# Memory running out while a file is read ends the command with a reason. The input's pixels are
# read once the effect is set up and the GPU is known to take the layer (at radius 0 its glow
# keeps the output inside the GPU's limits, the bytes of one texture too), so the limit leaves
# room for OpenGL (a small frame renders in under 1 GB) and the file claims more than the rest
# (3 GB as float). The sanitizers' runtimes need
# more address space than any limit here leaves, so their builds skip this.
if [ -z "$sanitizer" ]; then
  (ulimit -v 3500000 && expect 1 "Out of memory: the command was stopped" "$work/large.png" \
    "$work/out.png" --set Radius=0) || failures=$((failures + 1))
fi

# What --overscan wrote, read back, is the layer's frame again with the glow in place.
expect 0 "Wrote .*over.exr \(([6-9][0-9]|[1-9][0-9][0-9])x" "$work/in.png" "$work/over.exr" \
  --set Radius=8 --overscan --depth 32
expect 0 "Wrote .*again.exr \(48x32\)" "$work/over.exr" "$work/again.exr" --set Radius=8

echo "tool_render_bad_files: $failures failed"
[ "$failures" -eq 0 ]
