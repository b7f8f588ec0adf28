#!/bin/sh
# The tool on damaged copies of the module and of the iris library beside it, each damage one
# the system's loader dies of (tests/support/DamagedElf.h). A damaged module is refused with the
# reason; beside a damaged library the effect sets up without it (info, for the first damage) and
# a render says GPU renders are not possible. A signal is a failure. Then files that are not
# regular ones in their place. Every damage is tried on both files by the file check itself
# (tests/host/ModuleFileTest.cpp); the tool answers each alike, so it is run here on two: the
# first, a file cut short, and the last, one in the dynamic section.
# Usage: tool_damaged_elf.sh ORVANE_HOST MODULE DAMAGE_ELF MAKE_SCENE WORKDIR
set -u
tool=$1
module=$2
damage=$3
make_scene=$4
work=$5
. "$(dirname "$0")/tool_common.sh"
mkdir -p "$work/module" "$work/library"
library="$(dirname "$module")/IrisBlurSDK.dll"
cp "$library" "$work/module/"
cp "$module" "$work/library/Orvane.aex"
"$make_scene" scene "$work/in.png" 16 12 || exit 1

# expect LABEL CODE PATTERN ARGS...: runs the tool with ARGS, wants exit CODE and PATTERN in its
# output.
expect() {
  label=$1
  want=$2
  pattern=$3
  shift 3
  timeout 120 env LD_PRELOAD="${ORVANE_TOOL_PRELOAD:-}" "$tool" "$@" >"$work/output.txt" 2>&1
  expected "$want" $? "$pattern" "$label: $*"
}

# Both damages find what they damage in both files.
count=$("$damage") || exit 1
for i in 0 $((count - 1)); do
  what=$("$damage" "$module" "$work/module/Orvane.aex" "$i") &&
    "$damage" "$library" "$work/library/IrisBlurSDK.dll" "$i" >/dev/null ||
    { echo "FAILED: damage $i did not damage both files"; exit 1; }
  expect "module $what" 1 "Cannot load [^ ]*/Orvane.aex: [^ ]*/Orvane.aex is damaged: " \
    info --plugin "$work/module/Orvane.aex"
  echo "module $what: $(sed -n 's/^Cannot load [^:]*: [^ ]* is //p' "$work/output.txt")"
  # info sets the effect up and lists its panel as render does; once is enough to see it.
  if [ "$i" -eq 0 ]; then
    expect "library $what" 0 "Global setup result: 0 .*Global setup message: IrisBlurSDK DLL Cannot be Loaded!.*Update params UI result: 0" \
      info --plugin "$work/library/Orvane.aex"
  fi
  expect "library $what" 1 "GPU renders are not possible: IrisBlurSDK DLL Cannot be Loaded! \([^ ]*/IrisBlurSDK.dll is damaged: [^)]*\).*Render failed with code 512" \
    render --plugin "$work/library/Orvane.aex" "$work/in.png" "$work/out.png"
  echo "library $what: $(sed -n 's/^GPU renders are not possible: .*IrisBlurSDK.dll is //p' "$work/output.txt")"
done

# Files that are not regular ones, as the module and as the library: a FIFO (no writer ever
# comes), a device that never ends and a folder are refused at once. The tool runs under a
# timeout, so a regression fails here instead of hanging.
mkfifo "$work/fifo" || exit 1
mkdir "$work/folder"
for other in "$work/fifo" /dev/zero "$work/folder"; do
  expect "module $other" 1 "Cannot load $other: $other is not a regular file" \
    info --plugin "$other"
  rm -rf "$work/library/IrisBlurSDK.dll"
  ln -s "$other" "$work/library/IrisBlurSDK.dll"
  expect "library $other" 1 "GPU renders are not possible: IrisBlurSDK DLL Cannot be Loaded! \([^ ]*/IrisBlurSDK.dll is not a regular file\).*Render failed with code 512" \
    render --plugin "$work/library/Orvane.aex" "$work/in.png" "$work/out.png"
done
rm "$work/library/IrisBlurSDK.dll"

echo "tool_damaged_elf: 2 of $count damages, $failures failed"
[ "$failures" -eq 0 ]
