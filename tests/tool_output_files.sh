#!/bin/sh
# orvane-host's output files: what the write would refuse is refused before anything renders or
# is drawn, with the reason, for one frame, every frame of a sequence and ui's picture alike; ui
# writes its picture whole or not at all; a failed sync of the folder is reported; a write past
# the file-size limit fails with the reason.
# Usage: tool_output_files.sh ORVANE_HOST MODULE MAKE_SCENE FAIL_FOLDER_SYNC WORKDIR
set -u
tool=$1
module=$2
make_scene=$3
fail_folder_sync=$4
work=$5
# A folder a run left append-only cannot be removed until the attribute is cleared.
chattr -a "$work/append-only" 2>/dev/null
. "$(dirname "$0")/tool_common.sh"

# expect CODE PATTERN COMMAND ARGS...: runs the tool's COMMAND with ARGS (through $runner when
# set), wants exit CODE and PATTERN in its output.
expect() {
  want=$1
  pattern=$2
  command=$3
  shift 3
  ${runner:-} env LD_PRELOAD="${preload:-${ORVANE_TOOL_PRELOAD:-}}" "$tool" "$command" \
    --plugin "$module" "$@" >"$work/output.txt" 2>&1
  expected "$want" $? "$pattern" "$command $*"
}

"$make_scene" scene "$work/in.png" 40 24 || exit 1
for f in 1 2 3; do
  cp "$work/in.png" "$work/shot.$f.png"
done

# refused PATTERN OUT: render refuses OUT with exit 2 and PATTERN, and renders nothing.
refused() {
  expect 2 "Cannot write $2: $1" render "$work/in.png" "$2" --set Radius=6
  grep -q "Output rectangle" "$work/output.txt" && fail "$2 was refused only after a render"
}
# The longest name the folder takes is written; one byte more is refused.
name_max=$(getconf NAME_MAX "$work")
longest=$(printf "%0$((name_max - 4))d.png" 0)
expect 0 "Wrote " render "$work/in.png" "$work/$longest" --set Radius=6
[ -s "$work/$longest" ] || fail "the longest name was not written"
refused "its name is $((name_max + 1)) bytes long; the folder .* takes names of up to $name_max bytes" \
  "$work/1$longest"
# OpenImageIO's null writer takes any image and writes nothing, failing without a word.
refused "OpenImageIO's null writer writes no file" "$work/out.null"
# A link to itself, and two that name each other.
ln -s loop.png "$work/loop.png"
refused "its symbolic links run in a loop" "$work/loop.png"
ln -s ring-b.png "$work/ring-a.png"
ln -s ring-a.png "$work/ring-b.png"
refused "its symbolic links run in a loop" "$work/ring-a.png"
# A link that names no file yet: the file it names is made, the link stays.
ln -s made.png "$work/dangling.png"
expect 0 "Wrote " render "$work/in.png" "$work/dangling.png" --set Radius=6
[ -L "$work/dangling.png" ] && [ -s "$work/made.png" ] ||
  fail "a link that named no file was not written through"

# Every frame's OUT is checked before the first renders: frame 2's is a folder.
mkdir "$work/seq.2.png"
expect 2 "Cannot write .*/seq.2.png: it is a folder" render "$work/shot.#.png" "$work/seq.#.png" \
  --frames 1-3 --set Radius=6
grep -q "wrote" "$work/output.txt" && fail "frames were written before frame 2's folder was seen"
[ -e "$work/seq.1.png" ] && fail "frame 1 was written although frame 2 cannot be"
# The same rule for links in a sequence: frame 3 loops.
ln -s loop-frame.3.png "$work/loop-frame.3.png"
expect 2 "Cannot write .*/loop-frame.3.png: its symbolic links run in a loop" render \
  "$work/shot.#.png" "$work/loop-frame.#.png" --frames 1-3 --set Radius=6

# ui checks FILE before anything is drawn, by the same rules.
expect 2 "Cannot write .*/missing/panel.png: the folder .*/missing does not exist" ui \
  --png "$work/missing/panel.png"
grep -q "Draw event" "$work/output.txt" && fail "ui drew before it refused its file"
expect 2 "Cannot write .*/loop.png: its symbolic links run in a loop" ui --png "$work/loop.png"
expect 0 "Saved the panel \(240x160\)" ui --png "$work/panel.png"

# ui on a full disk (files limited to one block, the signal for a bigger one ignored): the
# picture it would replace stays as it was, and no new file is left.
limited() {
  sh -c 'trap "" XFSZ; ulimit -f 1 && exec "$@"' limited "$@"
}
cp "$work/in.png" "$work/full-panel.png"
runner=limited
expect 1 "Cannot write .*/full-panel.png: File too large" ui --png "$work/full-panel.png"
runner=
cmp -s "$work/in.png" "$work/full-panel.png" || fail "a failed ui write changed the file"

# A folder whose sync fails after the rename: the new file is in place, and the command says
# the rename may yet be lost and exits 1.
preload="${ORVANE_TOOL_PRELOAD:+$ORVANE_TOOL_PRELOAD }$fail_folder_sync"
cp "$work/in.png" "$work/synced.png"
expect 1 "Cannot write .*/synced.png: Input/output error while syncing the folder .*; the new file is in place, but a crash may yet lose it" \
  render "$work/in.png" "$work/synced.png" --set Radius=6
cmp -s "$work/in.png" "$work/synced.png" && fail "the new file is not in place"
expect 1 "Cannot write .*/synced.png: Input/output error while syncing the folder" ui \
  --png "$work/synced.png"
preload=

# The file-size limit's signal at its default action: the tool ignores it, so a write past the
# limit fails as on a full disk, with the reason, instead of ending the tool without a word.
size_limited() {
  sh -c 'ulimit -f 1 && exec env --default-signal=XFSZ "$@"' size_limited "$@"
}
cp "$work/in.png" "$work/size-limited.png"
runner=size_limited
expect 1 "Cannot write .*/size-limited.png: File too large while writing; the file is left as it was" \
  render "$work/in.png" "$work/size-limited.png" --set Radius=6
expect 1 "Cannot write .*/size-limited.png: File too large while writing" ui \
  --png "$work/size-limited.png"
runner=
cmp -s "$work/in.png" "$work/size-limited.png" || fail "a write past the size limit changed the file"

# A link another user planted in a sticky, world-writable folder is not followed (the system's
# own rule for such folders), for one frame, a sequence and ui alike; one's own link there is.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 1777 "$work/shared"
  echo notes >"$work/notes.txt"
  for name in out.png frame.2.png; do
    ln -s "$work/notes.txt" "$work/shared/$name"
    chown -h 65534 "$work/shared/$name"
  done
  planted="the symbolic link .*/shared/NAME is not followed: it lies in the sticky, world-writable folder .*/shared and belongs to user 65534"
  refused "$(echo "$planted" | sed 's/NAME/out.png/')" "$work/shared/out.png"
  expect 2 "Cannot write .*/shared/frame.2.png: $(echo "$planted" | sed 's/NAME/frame.2.png/')" \
    render "$work/shot.#.png" "$work/shared/frame.#.png" --frames 1-3 --set Radius=6
  grep -q "wrote" "$work/output.txt" && fail "frames were written before frame 2's link was seen"
  expect 2 "Cannot write .*/shared/out.png: $(echo "$planted" | sed 's/NAME/out.png/')" ui \
    --png "$work/shared/out.png"
  grep -q "Draw event" "$work/output.txt" && fail "ui drew before it refused a planted link"
  [ "$(cat "$work/notes.txt")" = notes ] || fail "a planted link was followed"
  ln -s "$work/mine.png" "$work/shared/mine.png"
  expect 0 "Wrote " render "$work/in.png" "$work/shared/mine.png" --set Radius=6
  [ -s "$work/mine.png" ] || fail "one's own link in a sticky folder was not followed"
else
  echo "skipped the links in a sticky folder: giving a link to another user needs root"
fi

# A folder that takes new files but lets none be renamed or removed (append-only) is refused
# before anything renders or is drawn.
mkdir "$work/append-only"
if chattr +a "$work/append-only" 2>/dev/null; then
  refused "the folder .*/append-only is append-only: a new file in it can be neither renamed nor removed" \
    "$work/append-only/out.png"
  expect 2 "Cannot write .*/append-only/out.1.png: the folder .*/append-only is append-only" \
    render "$work/shot.#.png" "$work/append-only/out.#.png" --frames 1-3 --set Radius=6
  expect 2 "Cannot write .*/append-only/panel.png: the folder .*/append-only is append-only" ui \
    --png "$work/append-only/panel.png"
  grep -q "Draw event" "$work/output.txt" && fail "ui drew before it refused an append-only folder"
  [ -z "$(ls -A "$work/append-only")" ] || fail "a file was left in the append-only folder"
  chattr -a "$work/append-only"
else
  echo "skipped the append-only folder: chattr +a needs root and a file system that keeps it"
fi

ls -A "$work" | grep '\.tmp$' && fail "a write left its new file behind"

echo "tool_output_files: $failures failed"
[ "$failures" -eq 0 ]
