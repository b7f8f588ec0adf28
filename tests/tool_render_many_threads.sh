#!/bin/sh
# orvane-host render on many render threads (by default the most it takes): a short sequence of
# tiny frames, every thread with a context of its own on the one display, comes out whole and the
# same picture in every frame. A long run at such a count is scripts/soak-threads.sh.
# Usage: tool_render_many_threads.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR [THREADS]
set -u
tool=$1
module=$2
make_scene=$3
work=$4
threads=${5:-64}
frames=$((threads * 2))
. "$(dirname "$0")/tool_common.sh"

"$make_scene" scene "$work/in.png" 24 16 || exit 1
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/in.png" \
  "$work/out.###.png" --frames "1-$frames" --threads "$threads" --set Radius=4 >"$work/run.txt" 2>&1
code=$?
[ "$code" -eq 0 ] || { fail "the run on $threads threads exited $code"; tail -20 "$work/run.txt"; }
grep -q "^Rendered $frames of $frames frames on $threads threads" "$work/run.txt" ||
  fail "no summary of $frames frames on $threads threads"
f=1
while [ "$f" -le "$frames" ]; do
  out=$(printf '%s/out.%03d.png' "$work" "$f")
  if [ ! -s "$out" ]; then
    fail "frame $f missing"
  elif ! cmp -s "$out" "$work/out.001.png"; then
    fail "frame $f differs from frame 1"
  fi
  f=$((f + 1))
done

[ "$failures" -eq 0 ] || exit 1
echo "$frames frames on $threads threads came out whole"
