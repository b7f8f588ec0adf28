#!/bin/sh
# orvane-host render when the system refuses one thread and makes the others, as under a limit
# on a user's processes that the user's other processes cross and leave again, or a policy that
# refuses a thread with EPERM: every thread of the run is refused in turn, through the libraries'
# start, global setup and the first frame, and each gives what its place in the run says. A
# thread refused before the GL driver starts stops the run with that thread's line; a rasteriser
# thread of the driver (its every scene waits for them all) stops it with the line that says how
# many of them were made; the driver's other threads refused, it renders the very pixels it
# renders when nothing is refused; a render thread of a sequence stops it with that thread's line.
# A stop is exit 1, one line and no unfinished file left behind; never a wait without end.
# Single frames at two counts of rasteriser threads and a sequence on 2 render threads, each
# refused with another error.
# Usage: tool_render_thread_refusals.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR FAIL_THREADS
# (FAIL_THREADS: the preloaded stand-in that refuses the thread chosen, preloaded with the
# sanitizer build's own preload, ORVANE_TOOL_PRELOAD. ThreadSanitizer's build does not run this.)
set -u
tool=$1
module=$2
make_scene=$3
work=$4
fail_threads=$5
. "$(dirname "$0")/tool_common.sh"

preload="$fail_threads ${ORVANE_TOOL_PRELOAD:-}"
# The stand-in comes before AddressSanitizer's runtime, whose pthread_create hands on a start
# function of its own: so the stand-in lists where each thread really runs, as in the plain build.
if [ -n "${ORVANE_TOOL_PRELOAD:-}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
fi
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
# with LP_NUM_THREADS=RASTERISERS and the stand-in's settings ENV into $work/out; a run that has
# not ended after 60 s is killed. The stand-in is preloaded into the tool alone (timeout would
# count too). Leaves the exit code in $code.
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

# expect K WANT: the run with thread K refused (exit $code, standard error in $work/errors.txt)
# gave WANT: "render" (the files of the run that refused nothing, byte for byte) or the one line
# the extended regular expression WANT matches, exit 1 and no unfinished file. Fails otherwise;
# false where the run had not ended.
expect() {
  if [ "$code" -eq 137 ]; then
    fail "$what, thread $1 refused: had not ended after 60 s"
    return 1
  fi
  if [ "$2" = render ]; then
    if [ "$code" -ne 0 ] || ! diff -r "$work/reference" "$work/out" >/dev/null; then
      fail "$what, thread $1 refused: exited $code and did not render what it renders" \
        "when nothing is refused:" "$(tail -n 3 "$work/errors.txt")"
    fi
    return 0
  fi
  if [ "$code" -ne 1 ] || [ "$(wc -l <"$work/errors.txt")" -ne 1 ] ||
    ! grep -Eq -- "$2" "$work/errors.txt"; then
    fail "$what, thread $1 refused: exited $code, wanted 1 and one line ($2); standard error:" \
      "$(tail -n 3 "$work/errors.txt")"
  fi
  # Frames of a sequence written whole before the stop stay; nothing unfinished does.
  if [ -n "$(ls -A "$work/out" | grep '^\.')" ] || [ -e "$work/out/o.png" ]; then
    fail "$what, thread $1 refused: left files behind:" $(ls -A "$work/out")
  fi
  return 0
}

rendered=0
stopped=0
while IFS='|' read -r what lp frames error message; do
  [ -n "$what" ] || continue
  # Every thread a run makes when none is refused, and what it renders.
  rm -f "$work/threads.txt"
  run "$lp" "$frames" ORVANE_FAIL_THREADS_AFTER=1000000 \
    ORVANE_FAIL_THREADS_LIST_TO="$work/threads.txt"
  if [ "$code" -ne 0 ] || ! [ -s "$work/threads.txt" ]; then
    fail "$what, nothing refused: exited $code:" "$(cat "$work/errors.txt")"
    continue
  fi
  rm -rf "$work/reference"
  mv "$work/out" "$work/reference"
  # What each thread refused must give, from which code asked for it and where it runs.
  driver=0
  render_threads=0
  : >"$work/wanted.txt"
  while IFS='|' read -r k maker start; do
    case ${start##*/} in
      swrast_dri.so | libgallium*)
        driver=$((driver + 1))
        if [ "$driver" -le "$lp" ]; then
          wanted="^Cannot render: the system made $((driver - 1)) of the $lp rasteriser threads of the GL driver \(llvmpipe \([^)]*\)\), whose every scene would wait for the others for ever: $message$"
        else
          wanted=render
        fi ;;
      orvane-host)
        wanted="^Cannot render: the thread that removes unfinished files when a signal ends the tool cannot be made: $message$" ;;
      *)
        if [ "$driver" -eq 0 ]; then
          wanted="^Cannot make a thread: $message: the command was stopped$"
        elif [ -n "$frames" ] && [ "${maker##*/}|${start##*/}" = "orvane-host|libstdc++.so.6" ]; then
          render_threads=$((render_threads + 1))
          wanted="^Render thread $render_threads of 2: cannot make a thread: $message$"
        else
          fail "$what: thread $k, made in $maker to run in $start, is not known to this test"
          wanted=render
        fi ;;
    esac
    echo "$k|$wanted" >>"$work/wanted.txt"
  done <"$work/threads.txt"
  threads=$(wc -l <"$work/threads.txt")
  echo "$((threads + 1))|render" >>"$work/wanted.txt"
  while IFS='|' read -r k wanted; do
    run "$lp" "$frames" ORVANE_FAIL_THREADS_ONLY="$k" ORVANE_FAIL_THREADS_ERROR="$error"
    expect "$k" "$wanted" || break
    if [ "$code" -eq 0 ]; then
      rendered=$((rendered + 1))
    else
      stopped=$((stopped + 1))
    fi
  done <"$work/wanted.txt"
  echo "$what: each of its $threads threads refused in turn with $error, and one past them"
done <<CASES
one frame, 2 rasteriser threads|2||EAGAIN|Resource temporarily unavailable
one frame, 4 rasteriser threads|4||EPERM|Operation not permitted
a sequence on 2 threads, 2 rasteriser threads|2|1-4|ENOMEM|Cannot allocate memory
CASES

[ "$failures" -eq 0 ] || exit 1
echo "Every refused thread gave what its place says: $rendered rendered, $stopped stopped with one line"
