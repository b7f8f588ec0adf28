#!/bin/sh
# The ThreadSanitizer build makes only the test programs meant for threaded tests: a test labelled
# "threads" in any other program would never run there. Lists such tests and fails.
# Usage: check_threads_programs.sh PATTERN PROGRAM...
set -u
pattern=$1
shift
status=0
for program in "$@"; do
  listed=$("$program" --gtest_list_tests --gtest_filter="$pattern") || exit 1
  # Test names are the indented lines, under their suite's.
  if printf '%s\n' "$listed" | grep -q '^  '; then
    echo "$(basename "$program") holds tests labelled threads; move their files into a threads program (tests/CMakeLists.txt):"
    printf '%s\n' "$listed"
    status=1
  fi
done
exit $status
