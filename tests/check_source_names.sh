#!/bin/sh
# The modules name no source or build folder outside their debug information: messages name
# files relative to the project ("gl/glrender.cpp"). The debug information keeps full paths on
# purpose (gdb, sanitizer reports), so it is stripped from a copy before the search.
# Usage: check_source_names.sh SOURCE_DIR BUILD_DIR FILE...
set -u
source_dir=$1
build_dir=$2
shift 2
copy=$(mktemp)
trap 'rm -f "$copy"' EXIT
status=0
for file in "$@"; do
  objcopy --strip-debug "$file" "$copy" || exit 1
  for folder in "$source_dir/" "$build_dir/"; do
    if grep -aq -- "$folder" "$copy"; then
      echo "FAILED: $(basename "$file") names $folder:"
      strings -n 8 "$copy" | grep -- "$folder" | head -5
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "No source or build folder named in: $*"
exit "$status"
