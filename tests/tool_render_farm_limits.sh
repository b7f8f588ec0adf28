#!/bin/sh
# orvane-host render under the limits a render farm sets on a job: on its address space
# (ulimit -v), on its data segment (ulimit -d) and on a user's processes and threads (ulimit -u).
# At every limit a single frame and a sequence on 8 render threads either render or stop with
# exit 1 and a line that names the limit; never a signal, never a wait without end. Below what
# the GL driver needs to start, that is one line and nothing more. The driver's rasteriser
# threads are fixed at 8 (LP_NUM_THREADS), so that the limits swept cross every step of its start
# on any machine.
# Usage: tool_render_farm_limits.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR [SANITIZER]
# (the sanitizers' runtimes need more address space than any limit here leaves, and take
# pthread_create first: their builds skip this.)
set -u
tool=$1
module=$2
make_scene=$3
work=$4
sanitizer=${5:-}
. "$(dirname "$0")/tool_common.sh"

if [ -n "$sanitizer" ]; then
  echo "Skipped under the sanitizers"
  exit 0
fi
export LP_NUM_THREADS=8
"$make_scene" scene "$work/in.png" 64 48 || exit 1
for f in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do
  cp "$work/in.png" "$work/seq.$f.png"
done
mkdir "$work/out"
# The runs as another user read and write here.
chmod -R a+rwX "$work"

# run LIMIT SEQUENCE [AS...]: renders one frame (SEQUENCE empty) or the sequence under the limit
# LIMIT (prlimit's --as=BYTES, --data=BYTES or --nproc=COUNT), as the user that the command AS...
# runs it as; a run that has not ended after 120 s is killed. Leaves the exit code in $code and
# standard error in $work/errors.txt.
run() {
  limit=$1
  sequence=$2
  shift 2
  rm -f "$work"/out/*
  if [ -n "$sequence" ]; then
    set -- "$@" prlimit "$limit" "$tool" render --plugin "$module" "$work/seq.#.png" \
      "$work/out/o.#.png" --frames 1-16 --threads 8 --set Radius=4
  else
    set -- "$@" prlimit "$limit" "$tool" render --plugin "$module" "$work/in.png" \
      "$work/out/o.png" --set Radius=4
  fi
  timeout -s KILL 120 "$@" >"$work/output.txt" 2>"$work/errors.txt"
  code=$?
}

kind() {
  if [ -n "$1" ]; then echo "a sequence on 8 threads"; else echo "one frame"; fi
}

# ended WHAT NAME: whether the run rendered, or stopped with exit 1 and a line that names the
# limit NAME ("ulimit -v"); a run stopped before the driver started says so in one line alone.
ended() {
  case $code in
    0) return 0 ;;
    1)
      if ! grep -q -- "$2" "$work/errors.txt"; then
        fail "$1: exited 1 without naming $2:" "$(cat "$work/errors.txt")"
      elif grep -q "^Cannot start\|^Cannot render: the system made" \
        "$work/errors.txt" && [ "$(wc -l <"$work/errors.txt")" -ne 1 ]; then
        fail "$1: said more than one line:" "$(cat "$work/errors.txt")"
      fi ;;
    124 | 137)
      fail "$1: had not ended after 120 s"
      hung=yes ;;
    *) fail "$1: exited $code:" "$(tail -n 3 "$work/errors.txt")" ;;
  esac
  [ "$code" -eq 1 ]
}

# sweep OPTION NAME MB...: one frame and the sequence under prlimit's OPTION of each MB in turn,
# each rendering or naming the limit NAME ("ulimit -v"); at the last MB both must render.
sweep() {
  option=$1
  name=$2
  shift 2
  eval "most=\${$#}"
  for mb in "$@"; do
    for sequence in "" yes; do
      what="$name of $mb MB, $(kind "$sequence")"
      run "$option=$((mb * 1048576))" "$sequence"
      ended "$what" "$name"
      if [ "$mb" -eq "$most" ] && [ "$code" -ne 0 ]; then
        fail "$what did not render"
      fi
    done
  done
}

# The address space: below what the tool's libraries need to start (where one of them crashed on
# an allocation that failed), below what the GL driver's libraries need to be mapped, in steps
# across the driver's start (where it crashed when an allocation failed), then up to 1.5 GB,
# where both render.
sweep --as "ulimit -v" 400 500 600 640 680 720 760 800 840 880 920 960 1000 1100 1200 1300 1400 \
  1464

# The data segment: in steps across the tool's start (below what its libraries need), the
# driver's (where it crashed as it started, up to 140 MB), and what a frame and 8 render threads
# take (where they ran out of memory or aborted compiling a program), up to 700 MB, where both
# render.
sweep --data "ulimit -d" 60 90 110 120 130 140 160 200 240 280 400 500 640 700

# A sequence makes a render thread for each frame at the most, and is reckoned so: 8 frames on
# --threads 64 render where 8 render threads do.
rm -f "$work"/out/*
timeout -s KILL 120 prlimit --data=$((700 * 1048576)) "$tool" render --plugin "$module" \
  "$work/seq.#.png" "$work/out/o.#.png" --frames 1-8 --threads 64 --set Radius=4 \
  >"$work/output.txt" 2>"$work/errors.txt"
code=$?
[ "$code" -eq 0 ] ||
  fail "8 frames on --threads 64 under ulimit -d of 700 MB: exited $code:" \
    "$(cat "$work/errors.txt")"

# Where no GL driver can be loaded, the line that says so names the limit too, below what the
# driver would be reckoned to need (about 265 MB with its 17 threads) and above it; a command that
# goes on without the driver (prerender) is not refused for a driver that cannot start anyway.
mkdir -p "$work/no-drivers"
for mb in 200 300; do
  timeout -s KILL 120 prlimit --data=$((mb * 1048576)) env LIBGL_DRIVERS_PATH="$work/no-drivers" \
    "$tool" render --plugin "$module" "$work/in.png" "$work/out/o.png" --set Radius=4 \
    >"$work/output.txt" 2>"$work/errors.txt"
  code=$?
  named="The data segment is limited to $mb MB by ulimit -d $((mb * 1024))\.$"
  if [ "$code" -ne 1 ] || [ "$(wc -l <"$work/errors.txt")" -ne 1 ] ||
    ! grep -q "^No OpenGL context can be made.* $named" "$work/errors.txt"; then
    fail "no GL driver under ulimit -d of $mb MB: exited $code:" "$(cat "$work/errors.txt")"
  fi
  timeout -s KILL 120 prlimit --data=$((mb * 1048576)) env LIBGL_DRIVERS_PATH="$work/no-drivers" \
    "$tool" prerender --plugin "$module" --width 64 --height 48 >"$work/output.txt" \
    2>"$work/errors.txt"
  code=$?
  if [ "$code" -ne 0 ] || [ -s "$work/errors.txt" ]; then
    fail "prerender without a GL driver under ulimit -d of $mb MB: exited $code:" \
      "$(cat "$work/errors.txt")"
  fi
done

# The processes, as a user of the test's own (see own_user). Above what a render needs both
# render.
own_user
if [ "$as_user" = none ]; then
  echo "Cannot run as another user: the limit on processes is not tried"
fi
hung=""
if [ "$as_user" != none ]; then
  for count in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 22 24 26 28 30 34 38 42 60 100; do
    for sequence in "" yes; do
      # shellcheck disable=SC2086  # the command's words
      run --nproc="$count" "$sequence" $as_user
      ended "ulimit -u $count, $(kind "$sequence")" "ulimit -u"
      [ -z "$hung" ] || break 2
      # Run by a user other than root, that user's other processes count too.
      if [ "$count" -eq 100 ] && [ -n "$as_user" ] && [ "$code" -ne 0 ]; then
        fail "ulimit -u 100 did not render"
      fi
    done
  done
fi

[ "$failures" -eq 0 ] || exit 1
echo "Every limit rendered or was named"
