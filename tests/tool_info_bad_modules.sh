#!/bin/sh
# Runs the tool's info on damaged copies of the module and prints each run's exit status after
# what it said: a copy cut short, and a copy without its registration record.
set -u
tool="$1"
module="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
head -c 4096 "$module" >"$dir/Cut.aex"
objcopy --remove-section PIPL_16000 "$module" "$dir/NoPiPL.aex"
cp "$(dirname "$module")/IrisBlurSDK.dll" "$dir/"
for name in Cut NoPiPL; do
  XDG_DATA_HOME="$dir/data" LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" info --plugin "$dir/$name.aex" 2>&1
  echo "$name exit $?"
done
