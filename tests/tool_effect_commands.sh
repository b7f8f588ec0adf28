#!/bin/sh
# The commands that reach the effect as orvane-host runs, logged by a module that stands between
# the tool and the effect (tests/support/CommandLog.cpp) and hands each one on. PART is
# - render: one smart pre-render a frame and the render from its answer, as a host sends them,
#   whatever the tool checks before the render (the GPU's limits, OUT's format under --overscan),
#   for a single frame and for each frame of a sequence on one thread or several; each --repeat
#   is a frame as a host renders it;
# - set-up: every command sets the effect up the same way and fails the same way: when global
#   setup or parameter set-up fails (the module answers it with an error instead of handing it
#   on), the command says which failed, sends the effect nothing more but the global setdown that
#   a set-up effect is owed, and exits 1.
# Usage: tool_effect_commands.sh ORVANE_HOST MODULE COMMAND_LOG_MODULE MAKE_SCENE WORKDIR PART
set -u
tool=$1
module=$2
logger=$3
make_scene=$4
work=$5
part=$6
. "$(dirname "$0")/tool_common.sh"
# The effect loads the iris library from the folder of the module the host names.
cp "$logger" "$work/Logged.aex" || exit 1
cp "$(dirname "$module")/IrisBlurSDK.dll" "$work/" || exit 1
"$make_scene" scene "$work/in.png" 64 48 || exit 1

# run ARGS...: the tool with ARGS and the logging module, its output in $work/output.txt and the
# commands that reached the effect in $work/commands.txt.
run() {
  rm -f "$work/commands.txt"
  ORVANE_LOGGED_MODULE="$module" ORVANE_COMMAND_LOG="$work/commands.txt" \
    LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" "$@" --plugin "$work/Logged.aex" \
    >"$work/output.txt" 2>&1
}

# The commands' numbers in $work/commands.txt, each followed by a space.
received() {
  sed 's/^command //' "$work/commands.txt" | tr '\n' ' '
}

# renders LABEL PRE-RENDERS RENDERS ARGS...: renders ARGS and wants that many smart pre-renders
# and smart renders (commands 23 and 24) to have reached the effect.
renders() {
  label=$1
  want="$2 pre-renders, $3 renders"
  shift 3
  run render "$@" --set Radius=6
  expected 0 $? "[Ww]rote " "$label" || return 1
  got="$(grep -c '^command 23$' "$work/commands.txt") pre-renders, $(grep -c '^command 24$' \
    "$work/commands.txt") renders"
  [ "$got" = "$want" ] || { fail "$label: $got reached the effect, wanted $want"; return 1; }
  echo "$label: $got"
}

case "$part" in
render)
  cp "$work/in.png" "$work/shot.1.png"
  cp "$work/in.png" "$work/shot.2.png"
  # A single frame: global setup, parameter set-up, the pre-render, the render from its answer
  # and global setdown, in that order.
  if renders "one frame" 1 1 "$work/in.png" "$work/one.png"; then
    [ "$(received)" = "1 4 23 24 3 " ] || fail "one frame: the effect received $(received)"
  fi
  renders "one frame, --overscan" 1 1 "$work/in.png" "$work/overscan.exr" --overscan
  renders "--repeat 3" 3 3 "$work/in.png" "$work/repeat.png" --repeat 3
  renders "--frames 1-2" 2 2 "$work/shot.#.png" "$work/two.#.png" --frames 1-2
  renders "--frames 1-2 --threads 2" 2 2 "$work/shot.#.png" "$work/threads.#.png" \
    --frames 1-2 --threads 2
  ;;
set-up)
  # The failing command's number, the line the tool says and the commands that reach the effect
  # (global setup 1, parameter set-up 4, global setdown 3; info asks About, 0, between the two,
  # a step of its own, left out here).
  for failure in "1|Global setup failed with code 512|1 " \
    "4|Parameter set-up failed with code 512|1 4 3 "; do
    failing=${failure%%|*}
    export ORVANE_FAILING_COMMAND="$failing"
    rest=${failure#*|}
    message=${rest%|*}
    want=${rest#*|}
    # Each command's words, split at |.
    for command in "info" "change|Swap Colors" "ui" "prerender|--width|64|--height|48" \
      "render|$work/in.png|$work/out.png"; do
      label="${command%%|*} with command $failing failing"
      rm -f "$work/out.png"
      old_ifs=$IFS
      IFS='|'
      # shellcheck disable=SC2086
      set -- $command
      IFS=$old_ifs
      run "$@"
      expected 1 $? "$message" "$label" || continue
      got=$(received | sed 's/^1 0 /1 /')
      [ "$got" = "$want" ] || fail "$label: the effect received $got, wanted $want"
      [ -e "$work/out.png" ] && fail "$label: wrote OUT"
    done
  done
  ;;
*)
  fail "no part $part"
  ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "all $part checks passed"
