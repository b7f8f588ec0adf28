#!/bin/sh
# orvane-host render over an image sequence: the same frames on 1 and on 8 threads are the same
# bytes, in each glow mode; a frame that cannot be read or written fails the run.
# Usage: tool_render_sequence.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR
set -u
tool=$1
module=$2
make_scene=$3
work=$4
. "$(dirname "$0")/tool_common.sh"

# same A B: the files hold the same bytes, apart from the date OpenEXR stamps into the header
# before its channel list.
same() {
  skip=0
  case "$1" in
    *.exr) skip=$(grep -abo channels "$1" | head -1 | cut -d: -f1) ;;
  esac
  cmp -s -i "$skip" "$1" "$2"
}

"$make_scene" scene "$work/in.png" 40 24 || exit 1
"$make_scene" iris "$work/iris.png" 12 || exit 1
for f in 1 2 3 4 5 6 7 8; do
  cp "$work/in.png" "$work/shot.$f.png"
done

# render NAME THREADS EXT ARGS...: frames 1-8 of shot.#.png into NAME.####.EXT.
render() {
  name=$1
  threads=$2
  ext=$3
  shift 3
  LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" "$work/$name.####.$ext" --frames 1-8 \
    --threads "$threads" --set Radius=6 "$@" >"$work/$name.txt" 2>&1 ||
    { fail "render $name on $threads threads exited $?"; cat "$work/$name.txt"; }
  grep -q "Rendered 8 of 8 frames on $threads threads" "$work/$name.txt" ||
    { fail "$name: no summary"; cat "$work/$name.txt"; }
  [ "$(grep -c '^\[[1-8]/8\] frame [1-8]: wrote ' "$work/$name.txt")" -eq 8 ] ||
    fail "$name: not one progress line per frame"
}

# Exponential in 8 bits and Lens Iris in float; the host tests cover the other two.
for variant in exp:8 iris:32; do
  mode=${variant%:*}
  depth=${variant#*:}
  ext=png
  [ "$depth" -eq 32 ] && ext=exr
  set -- --depth "$depth"
  [ "$mode" = iris ] && set -- "$@" --set "Glow Mode=Lens Iris" --layer "iris=$work/iris.png"
  render "$mode$depth-one" 1 "$ext" "$@"
  render "$mode$depth-eight" 8 "$ext" "$@"
  for f in 1 2 3 4 5 6 7 8; do
    one="$work/$mode$depth-one.000$f.$ext"
    eight="$work/$mode$depth-eight.000$f.$ext"
    [ -s "$one" ] || fail "$one missing"
    same "$one" "$eight" || fail "$mode $depth-bit frame $f differs between 1 and 8 threads"
    # Every frame of one run is the same picture, whichever thread drew it.
    same "$one" "$work/$mode$depth-eight.0001.$ext" || fail "$mode $depth-bit frame $f differs from frame 1"
  done
done

# A frame that cannot be read fails the run with 1, named as every frame's failure is; the
# frames before it are written.
rm "$work/shot.5.png"
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" "$work/gap.##.png" --frames 1-8 \
  --threads 1 --set Radius=6 >"$work/gap.txt" 2>&1
code=$?
[ "$code" -eq 1 ] || fail "a missing frame exited $code"
grep -q "^Frame 5: cannot read input .*/shot.5.png: No such file or directory$" "$work/gap.txt" ||
  { fail "a missing frame was not named as frame 5"; cat "$work/gap.txt"; }
[ -s "$work/gap.04.png" ] || fail "frame 4 was not written before the gap"

# Writes that fail, as on a full disk (files limited to one block, the signal for a bigger one
# ignored): the first stops the run with 1, every frame's file stays as it was and no new file
# is left behind, whichever thread wrote it. ThreadSanitizer's runtime maps a file of its own
# that outgrows the limit, so its build leaves this case to the others.
case "${ORVANE_TOOL_PRELOAD:-}" in
  *libtsan*) full_disk=no ;;
  *) full_disk=yes ;;
esac
for f in 1 2 3 4; do
  cp "$work/in.png" "$work/full.$f.png"
done
if [ "$full_disk" = yes ]; then
  sh -c 'trap "" XFSZ; ulimit -f 1 && exec env LD_PRELOAD="$0" "$@"' "${ORVANE_TOOL_PRELOAD:-}" \
    "$tool" render --plugin "$module" "$work/shot.#.png" "$work/full.#.png" --frames 1-4 \
    --threads 2 --set Radius=6 >"$work/full.txt" 2>&1
  code=$?
  [ "$code" -eq 1 ] || fail "a full disk exited $code"
  grep -q "Frame [1-4]: cannot write .*full.[1-4].png: File too large" "$work/full.txt" ||
    { fail "a full disk was not named"; cat "$work/full.txt"; }
fi
for f in 1 2 3 4; do
  cmp -s "$work/in.png" "$work/full.$f.png" || fail "a failed write changed frame $f's file"
done
ls -A "$work" | grep '\.tmp$' && fail "a failed write left its new file behind"
# The same with the file-size limit's signal at its default action: the tool ignores it, so the
# write fails as above instead of the signal ending the run without a word.
if [ "$full_disk" = yes ]; then
  sh -c 'ulimit -f 1 && exec env --default-signal=XFSZ LD_PRELOAD="$0" "$@"' \
    "${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" \
    "$work/full.#.png" --frames 1-4 --threads 2 --set Radius=6 >"$work/limit.txt" 2>&1
  code=$?
  [ "$code" -eq 1 ] || fail "the file-size limit exited $code"
  grep -q "Frame [1-4]: cannot write .*full.[1-4].png: File too large" "$work/limit.txt" ||
    { fail "the file-size limit was not named"; cat "$work/limit.txt"; }
  for f in 1 2 3 4; do
    cmp -s "$work/in.png" "$work/full.$f.png" || fail "the file-size limit changed frame $f's file"
  done
  ls -A "$work" | grep '\.tmp$' && fail "the file-size limit left a new file behind"
fi

# A folder for OUT that does not exist is refused before any frame renders.
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" \
  "$work/missing/x.#.png" --frames 1-8 >"$work/missing.txt" 2>&1
code=$?
[ "$code" -eq 2 ] || fail "a missing folder exited $code"
grep -q "Cannot write .*/missing/x.1.png: the folder .*/missing does not exist" "$work/missing.txt" ||
  fail "a missing folder was not named"
grep -q "Rendered" "$work/missing.txt" && fail "a missing folder was refused only after rendering"

# Names and ranges that do not fit together are refused before anything renders.
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" "$work/x.png" --frames 1-8 >/dev/null 2>&1
[ $? -eq 2 ] || fail "many frames into one file was not refused"
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" "$work/x.#.png" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a pattern without --frames was not refused"
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" "$work/x.#.png" --frames 5-2 >/dev/null 2>&1
[ $? -eq 2 ] || fail "a backward range was not refused"

# The driver sets no limit of its own: counts above the old one of 8, up to 64, are taken (never
# more threads than frames; tool_render_many_threads renders on 64). More than memory and the
# table of files being written allow, or none, are refused with the range before anything renders,
# however large the number (4294967297 would wrap round to 1 in an int).
cp "$work/in.png" "$work/shot.1.png"
cp "$work/in.png" "$work/shot.2.png"
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" \
  "$work/many.#.png" --frames 1-2 --threads 64 --set Radius=6 >"$work/many.txt" 2>&1 ||
  { fail "--threads 64 exited $?"; cat "$work/many.txt"; }
grep -q "^Rendered 2 of 2 frames on 2 threads" "$work/many.txt" ||
  { fail "--threads 64 did not render 2 frames on 2 threads"; cat "$work/many.txt"; }
for threads in 0 -1 65 1000 3000000000 4294967297; do
  rm -f "$work"/many.*.png
  LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/shot.#.png" \
    "$work/many.#.png" --frames 1-8 --threads "$threads" >"$work/many.txt" 2>&1
  code=$?
  [ "$code" -eq 2 ] || fail "--threads $threads exited $code"
  grep -q "^--threads takes 1 to 64, not $threads" "$work/many.txt" ||
    { fail "--threads $threads was not refused with the range"; cat "$work/many.txt"; }
  ls "$work" | grep -q '^many\.[0-9]*\.png$' &&
    fail "--threads $threads was refused only after rendering"
done

[ "$failures" -eq 0 ] || exit 1
echo "all sequence checks passed"
