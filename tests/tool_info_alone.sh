#!/bin/sh
# Runs the tool's info on a copy of the module alone in a folder of its own (no iris library
# beside it) with a fresh log folder, then prints the error log the run left.
set -eu
tool="$1"
module="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$module" "$dir/"
XDG_DATA_HOME="$dir/data" LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" info --plugin "$dir/$(basename "$module")"
echo "Error log:"
cat "$dir/data/Vantrel/orvane_error_log.txt"
