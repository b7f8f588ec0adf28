#!/bin/sh
# orvane-host render when the system refuses one thread and makes the others, as under a limit
# on a user's processes that the user's other processes cross and leave again: whichever thread
# is refused, through global setup and the first frame, the run ends within seconds. It renders,
# or stops with exit 1 and one line, leaving no unfinished file behind; never a wait without end (the GL
# driver's scenes wait for every rasteriser thread it counted on). Single frames at two counts of
# rasteriser threads and a sequence on 2 render threads, every thread of the run refused in turn.
# Usage: tool_render_thread_refusals.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR FAIL_THREADS
# (FAIL_THREADS: the preloaded stand-in that refuses the thread chosen, preloaded after the
# sanitizer build's own preload, ORVANE_TOOL_PRELOAD. ThreadSanitizer's build does not run this.)
set -u
tool=$1
module=$2
make_scene=$3
work=$4
fail_threads=$5
. "$(dirname "$0")/tool_common.sh"

preload="${ORVANE_TOOL_PRELOAD:-} $fail_threads"
# The GL driver frees the data of only the rasteriser threads it made when it is torn down: a
# run stopped after it was refused one leaks the rest inside the driver.
if [ -n "${ORVANE_TOOL_PRELOAD:-}" ]; then
  cat "$(dirname "$0")/sanitizers/lsan.supp" >"$work/lsan.supp"
  echo "leak:swrast_dri" >>"$work/lsan.supp"
  export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0"
fi
"$make_scene" scene "$work/in.png" 64 48 || exit 1
for f in 1 2 3 4; do
  cp "$work/in.png" "$work/seq.$f.png"
done

# run RASTERISERS FRAMES [ENV...]: renders one frame (FRAMES empty) or the sequence on 2 threads
# with LP_NUM_THREADS=RASTERISERS and the stand-in's settings ENV; a run that has not ended
# after 60 s is killed. The stand-in is preloaded into the tool alone (timeout would count too).
# Leaves the exit code in $code.
run() {
  lp=$1
  frames=$2
  shift 2
  set -- "$@" timeout -s KILL 60 env LD_PRELOAD="$preload" "$tool" render --plugin "$module"
  rm -rf "$work/out"
  mkdir "$work/out"
  if [ -n "$frames" ]; then
    set -- "$@" "$work/seq.#.png" "$work/out/o.#.png" --frames "$frames" --threads 2
  else
    set -- "$@" "$work/in.png" "$work/out/o.png"
  fi
  env LP_NUM_THREADS="$lp" "$@" --set Radius=2 >"$work/output.txt" 2>"$work/errors.txt"
  code=$?
}

rendered=0
stopped=0
while IFS='|' read -r what lp frames; do
  [ -n "$what" ] || continue
  # Every thread a run makes when none is refused, and one more.
  rm -f "$work/threads.txt"
  run "$lp" "$frames" ORVANE_FAIL_THREADS_AFTER=1000000 ORVANE_FAIL_THREADS_LIST_TO="$work/threads.txt"
  if [ "$code" -ne 0 ] || ! [ -s "$work/threads.txt" ]; then
    fail "$what, nothing refused: exited $code:" "$(cat "$work/errors.txt")"
    continue
  fi
  threads=$(wc -l <"$work/threads.txt")
  k=1
  while [ "$k" -le $((threads + 1)) ]; do
    run "$lp" "$frames" ORVANE_FAIL_THREADS_ONLY="$k"
    case $code in
      0)
        rendered=$((rendered + 1))
        [ -n "$frames" ] || [ -s "$work/out/o.png" ] || fail "$what, thread $k refused: no output" ;;
      1)
        stopped=$((stopped + 1))
        if [ "$(wc -l <"$work/errors.txt")" -ne 1 ]; then
          fail "$what, thread $k refused: more or less than one line:" "$(cat "$work/errors.txt")"
        fi
        # Frames of a sequence written whole before the stop stay; nothing unfinished does.
        if [ -n "$(ls -A "$work/out" | grep '^\.')" ] || [ -e "$work/out/o.png" ]; then
          fail "$what, thread $k refused: left files behind:" $(ls -A "$work/out")
        fi ;;
      137)
        fail "$what, thread $k refused: had not ended after 60 s"
        break ;;
      *) fail "$what, thread $k refused: exited $code:" "$(tail -n 3 "$work/errors.txt")" ;;
    esac
    k=$((k + 1))
  done
  echo "$what: each of its $threads threads refused in turn, and one past them"
done <<CASES
one frame, 2 rasteriser threads|2|
one frame, 4 rasteriser threads|4|
a sequence on 2 threads, 2 rasteriser threads|2|1-4
CASES

[ "$failures" -eq 0 ] || exit 1
echo "Every refused thread ended the run: $rendered rendered, $stopped stopped with one line"
