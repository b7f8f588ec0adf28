#!/bin/sh
# The commands that reach the effect as orvane-host renders: one smart pre-render a frame and the
# render from its answer, as a host sends them, whatever the tool checks before the render (the
# GPU's limits, OUT's format under --overscan), for a single frame and for each frame of a
# sequence on one thread or several; each --repeat is a frame as a host renders it. A module
# between the tool and the effect (tests/support/CommandLog.cpp) logs every command it hands on.
# Usage: tool_render_commands.sh ORVANE_HOST MODULE COMMAND_LOG_MODULE MAKE_SCENE WORKDIR
set -u
tool=$1
module=$2
logger=$3
make_scene=$4
work=$5
. "$(dirname "$0")/tool_common.sh"
# The effect loads the iris library from the folder of the module the host names.
cp "$logger" "$work/Logged.aex" || exit 1
cp "$(dirname "$module")/IrisBlurSDK.dll" "$work/" || exit 1
"$make_scene" scene "$work/in.png" 64 48 || exit 1
cp "$work/in.png" "$work/shot.1.png"
cp "$work/in.png" "$work/shot.2.png"

# commands LABEL PRE-RENDERS RENDERS ARGS...: renders ARGS through the logging module and wants
# that many smart pre-renders and smart renders (commands 23 and 24) to have reached the effect.
commands() {
  label=$1
  want="$2 pre-renders, $3 renders"
  shift 3
  rm -f "$work/commands.txt"
  ORVANE_LOGGED_MODULE="$module" ORVANE_COMMAND_LOG="$work/commands.txt" \
    LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" render --plugin "$work/Logged.aex" "$@" --set Radius=6 \
    >"$work/output.txt" 2>&1
  expected 0 $? "[Ww]rote " "$label" || return 1
  got="$(grep -c '^command 23$' "$work/commands.txt") pre-renders, $(grep -c '^command 24$' \
    "$work/commands.txt") renders"
  [ "$got" = "$want" ] || { fail "$label: $got reached the effect, wanted $want"; return 1; }
  echo "$label: $got"
}

# A single frame: global setup, parameter set-up, the pre-render, the render from its answer and
# global setdown, in that order.
if commands "one frame" 1 1 "$work/in.png" "$work/one.png"; then
  order=$(sed 's/^command //' "$work/commands.txt" | tr '\n' ' ')
  [ "$order" = "1 4 23 24 3 " ] || fail "one frame: the effect received commands $order"
fi
commands "one frame, --overscan" 1 1 "$work/in.png" "$work/overscan.exr" --overscan
commands "--repeat 3" 3 3 "$work/in.png" "$work/repeat.png" --repeat 3
commands "--frames 1-2" 2 2 "$work/shot.#.png" "$work/two.#.png" --frames 1-2
commands "--frames 1-2 --threads 2" 2 2 "$work/shot.#.png" "$work/threads.#.png" --frames 1-2 \
  --threads 2

[ "$failures" -eq 0 ] || exit 1
echo "all command counts passed"
