#!/bin/sh
# orvane-host render at the limits of the machine: where the system will not make a thread the
# tool needs, the work fails with exit 1 and one line on standard error that says so, and
# leaves no file behind; where the thread that removes unfinished files on a signal cannot be
# made, nothing renders at all.
# Usage: tool_render_limits.sh ORVANE_HOST MODULE MAKE_SCENE WORKDIR [FAIL_THREADS]
# (FAIL_THREADS: the preloaded stand-in that fails the threads chosen; the sanitizer builds, whose
# runtimes take pthread_create first, go without those cases.)
set -u
tool=$1
module=$2
make_scene=$3
work=$4
fail_threads=${5:-}
. "$(dirname "$0")/tool_common.sh"

"$make_scene" scene "$work/in.png" 24 16 || exit 1
for f in 1 2 3 4 5 6 7 8; do
  cp "$work/in.png" "$work/seq.$f.png"
done

# one_line WHAT PATTERN: whether the run's standard error ($work/errors.txt) is one line that
# the extended regular expression PATTERN matches.
one_line() {
  if [ "$(wc -l <"$work/errors.txt")" -ne 1 ] || ! grep -Eq -- "$2" "$work/errors.txt"; then
    fail "$1 did not say in one line what it should (wanted: $2); standard error:"
    cat "$work/errors.txt"
  fi
}

# left_behind WHAT: fails when the run left a new file not yet in place in the output folder,
# or wrote the one frame it was given.
left_behind() {
  if [ -n "$(ls -A "$work/out" | grep '^\.')" ] || [ -e "$work/out/o.png" ]; then
    fail "$1 left files behind:" $(ls -A "$work/out")
  fi
}

if [ -n "$fail_threads" ]; then
  # The pool of the stand-in host has one worker or more (two to four threads): "in part" makes
  # its first worker and fails the next, where there is a next.
  workers=$(($(getconf _NPROCESSORS_ONLN) < 3 ? 1 : 2))
  # Refused with EAGAIN under a limit, EPERM under a policy, ENOMEM where the system says so.
  for error in EAGAIN EPERM ENOMEM; do
    case $error in
      EAGAIN) message="Resource temporarily unavailable" ;;
      EPERM) message="Operation not permitted" ;;
      ENOMEM) message="Cannot allocate memory" ;;
    esac
    no_thread="cannot make a thread: $message"
    # name | frames ("" for one) | threads chosen: made in, run in, made before the rest fail |
    # the line wanted
    while IFS='|' read -r name frames made_in run_in after pattern; do
      [ -n "$name" ] || continue
      if [ "$name" = "host pool in part" ] && [ "$workers" -lt 2 ]; then
        continue
      fi
      name="$name, $error"
      rm -rf "$work/out"
      mkdir "$work/out"
      if [ -n "$frames" ]; then
        set -- "$work/seq.#.png" "$work/out/o.#.png" --frames "$frames" --threads 8
      else
        set -- "$work/in.png" "$work/out/o.png"
      fi
      env LD_PRELOAD="$fail_threads" ORVANE_FAIL_THREADS_MADE_IN="$made_in" \
        ORVANE_FAIL_THREADS_RUN_IN="$run_in" ORVANE_FAIL_THREADS_AFTER="$after" \
        ORVANE_FAIL_THREADS_ERROR="$error" "$tool" render --plugin "$module" "$@" \
        --set Radius=2 >"$work/output.txt" 2>"$work/errors.txt"
      code=$?
      [ "$code" -eq 1 ] || fail "$name: exited $code, not 1"
      one_line "$name" "$pattern"
      left_behind "$name"
    done <<CASES
a library's pool before main||liblog4cplus||0|^Cannot make a thread: $message: the command was stopped$
OpenImageIO's pool||libOpenImageIO||0|^Cannot make a thread: $message: the command was stopped$
stand-in host's pool||orvane-host|libstdc++|0|^Cannot make a thread: $message: the command was stopped$
host pool in part||orvane-host|libstdc++|1|^Cannot make a thread: $message: the command was stopped$
a render thread|1-8|orvane-host|libstdc++|4|^Render thread [2-8] of 8: $no_thread$
the sweep, one frame|||orvane-host|0|^Cannot render: the thread that removes unfinished files when a signal ends the tool cannot be made: $message$
the sweep, a sequence|1-8||orvane-host|0|^Cannot render: the thread that removes unfinished files when a signal ends the tool cannot be made: $message$
CASES
  done

  # Under a data-segment limit that the stand-in fills, the system itself refuses the sweep's
  # stack, and the line names that limit; a limit on the user's processes set too is not named
  # for it. Refused with EPERM, as by a policy, no limit is named. Run as a user of the test's own
  # (see own_user), since the limit on processes is never put down for root's refusals.
  own_user
  if [ "$as_user" = none ]; then
    echo "Cannot run as another user: the refusals under a limit on processes are not tried"
    as_user=""
  fi
  chmod -R a+rwX "$work"
  sweep_line="^Cannot render: the thread that removes unfinished files when a signal ends the tool cannot be made"
  cause="ulimit -d 204800: 200 MB of data segment, [0-9]+ MB in use, a stack takes 2 MB"
  # name | the stand-in's error | whether it fills the data segment | the line wanted
  while IFS='|' read -r name error fill pattern; do
    [ -n "$name" ] || continue
    rm -rf "$work/out"
    mkdir -m 777 "$work/out"
    # shellcheck disable=SC2086  # the command's words
    prlimit --data=$((200 * 1048576)) --nproc=1000 $as_user env LD_PRELOAD="$fail_threads" \
      ORVANE_FAIL_THREADS_RUN_IN=orvane-host ORVANE_FAIL_THREADS_ERROR="$error" \
      ${fill:+ORVANE_FAIL_THREADS_FILL_DATA=1} "$tool" render --plugin "$module" "$work/in.png" \
      "$work/out/o.png" --set Radius=2 >"$work/output.txt" 2>"$work/errors.txt"
    code=$?
    [ "$code" -eq 1 ] || fail "$name: exited $code, not 1"
    one_line "$name" "$pattern"
    left_behind "$name"
  done <<CASES
the sweep under a full data segment|EAGAIN|yes|$sweep_line: Resource temporarily unavailable \($cause\)$
the sweep refused by a policy|EPERM||$sweep_line: Operation not permitted$
CASES
fi

# No GL driver to load (as under a small address-space limit, where it cannot be mapped): one
# line says so and why, before the effect tries a context; EGL's loader and the effect say
# nothing of their own.
rm -rf "$work/out" "$work/no-drivers"
mkdir "$work/out" "$work/no-drivers"
env LIBGL_DRIVERS_PATH="$work/no-drivers" LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render \
  --plugin "$module" "$work/in.png" "$work/out/o.png" --set Radius=2 >"$work/output.txt" \
  2>"$work/errors.txt"
code=$?
[ "$code" -eq 1 ] || fail "no GL driver: exited $code, not 1"
one_line "no GL driver" "^No OpenGL context can be made, so nothing renders: EGL cannot initialise its display \(EGL error 0x[0-9A-F]{4}\): the GL driver cannot be loaded\.$"
[ -s "$work/output.txt" ] && fail "no GL driver: printed on standard output:" "$(cat "$work/output.txt")"
left_behind "no GL driver"

[ "$failures" -eq 0 ] || exit 1
echo "Every limit ended the work with its reason"
