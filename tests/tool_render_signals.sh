#!/bin/sh
# orvane-host render over a sequence on 8 threads, ended by a signal at a random (seeded) moment
# while frames are being written: the tool ends by that signal, leaves no new file behind and
# prints no failure; every frame in place is whole. The same with its output piped into
# `head -1`. A signal the shell ignores stays ignored, and the run goes on to its end.
# Usage: tool_render_signals.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR [SEED]
set -u
tool=$1
module=$2
make_scene=$3
work=$4
seed=${5:-7}
. "$(dirname "$0")/tool_common.sh"
# SIGQUIT ends the tool as it asks, without leaving a core file here.
ulimit -c 0

"$make_scene" scene "$work/in.png" 32 18 || exit 1

# run OUT FRAMES: the tool renders in.png as frames FRAMES of OUT on 8 threads, in the background
# with the signals' default actions, its output in $work/log.txt and $work/errors.txt.
run() {
  fresh_log
  env --default-signal=INT,QUIT LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render \
    --plugin "$module" "$work/in.png" "$1" --frames "$2" --threads 8 --set Radius=6 \
    >"$work/log.txt" 2>"$work/errors.txt" &
  pid=$!
}

# fresh_log: empties the log before a start. The background job opens it only once it runs, which
# under load is after `written` has looked: the previous run's progress line would be taken for
# this one's, and the signal sent before the tool has written anything (or, for the ignored SIGINT,
# before the shell has set it to be ignored).
fresh_log() {
  : >"$work/log.txt"
}

# written: waits until the run has written a frame (or ended).
written() {
  tries=0
  while ! grep -q '^\[' "$work/log.txt" && kill -0 "$pid" 2>/dev/null && [ $tries -lt 1200 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
}

# left FOLDER WHAT: no new file is left in FOLDER, and every frame there is the reference.
left() {
  ls -A "$1" | grep '^\.' | sed "s/^/$2: left /"
  ls -A "$1" | grep -q '^\.' && fail "$2 left new files"
  for f in "$1"/*.png; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$work/reference.0001.png" || fail "$2: $f is not a whole frame"
  done
}

# The reference frame: every frame of a run is the same picture.
run "$work/reference.####.png" 1-1
wait "$pid" || fail "the reference frame exited $?"

# The moments: seeded, from the first frame written to 1.5 s after it.
delays=$(awk -v seed="$seed" 'BEGIN { srand(seed); for (i = 0; i < 5; i++) printf "%.3f ", rand() * 1.5 }')
i=0
for case in INT:2 TERM:15 HUP:1 QUIT:3 PIPE:13; do
  sig=${case%:*}
  i=$((i + 1))
  delay=$(echo "$delays" | cut -d' ' -f"$i")
  what="$sig after ${delay}s"
  mkdir "$work/$i"
  run "$work/$i/out.#####.png" 1-20000
  written
  sleep "$delay"
  kill -s "$sig" "$pid"
  wait "$pid"
  code=$?
  want=$((128 + ${case#*:}))
  [ "$code" -eq "$want" ] || fail "$what: exited $code, not $want"
  [ -s "$work/errors.txt" ] && { fail "$what: printed a failure"; cat "$work/errors.txt"; }
  left "$work/$i" "$what"
done

# Piped into head -1: the first progress line, then SIGPIPE ends the tool.
mkdir "$work/head"
code=$({
  env LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/in.png" \
    "$work/head/out.#####.png" --frames 1-20000 --threads 8 --set Radius=6 2>"$work/errors.txt"
  echo $? >"$work/head-code.txt"
} | head -1 >/dev/null; cat "$work/head-code.txt")
[ "$code" -eq 141 ] || fail "| head -1: exited $code, not 141 (SIGPIPE)"
[ -s "$work/errors.txt" ] && { fail "| head -1: printed a failure"; cat "$work/errors.txt"; }
left "$work/head" "| head -1"

# Started in the background by this shell, the tool ignores SIGINT as the shell set it up to:
# the signal ends nothing and every frame is written.
mkdir "$work/ignored"
fresh_log
LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$module" "$work/in.png" \
  "$work/ignored/out.####.png" --frames 1-40 --threads 8 --set Radius=6 >"$work/log.txt" 2>&1 &
pid=$!
written
kill -s INT "$pid"
wait "$pid" || fail "an ignored SIGINT: exited $?"
grep -q "Rendered 40 of 40 frames" "$work/log.txt" || fail "an ignored SIGINT stopped the run"
left "$work/ignored" "an ignored SIGINT"

[ "$failures" -eq 0 ] || exit 1
echo "all signal checks passed"
