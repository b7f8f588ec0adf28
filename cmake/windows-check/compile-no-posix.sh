#!/bin/sh
# Compiler launcher of the Windows check: runs the compile it is given and fails it when one of
# the project's own files includes a POSIX header. mingw-w64 carries many of those (unistd.h,
# pthread.h, sys/time.h, ...) that Windows compilers do not, so a compile alone would let them by.
# The system's own headers may include them; only the includer under the project's folder counts.
# Usage: compile-no-posix.sh PROJECT_ROOT COMPILER ARGS...
set -u
root=$1
shift
source=""
previous=""
for arg in "$@"; do
  [ "$previous" = "-c" ] && source=$arg
  previous=$arg
done
tree=$(mktemp)
status=0
"$@" -H 2>"$tree" || status=$?
awk -v root="$root/" -v source="$source" '
  /^Multiple include guards may be useful for:/ { listing_guards = 1 }
  listing_guards { next }
  /^\.+ / {
    depth = index($0, " ") - 1
    path = substr($0, depth + 2)
    stack[depth] = path
    parent = depth > 1 ? stack[depth - 1] : source
    ours = depth == 1 || (index(parent, root) == 1 && index(parent, root "build/") != 1)
    if (ours && path ~ /\/(unistd|pthread|dirent|dlfcn|strings|libgen|sched|semaphore|getopt|fnmatch|glob|poll|termios|pwd|grp|syslog)\.h$/ ||
        ours && path ~ /\/sys\/(time|mman|wait|socket|param|file|resource|ioctl|select|un|uio|utsname|statvfs)\.h$/) {
      printf "error: %s includes %s, a POSIX header that Windows compilers do not have\n", \
        parent, path > "/dev/stderr"
      failed = 1
    }
    next
  }
  { print > "/dev/stderr" }
  END { exit failed }
' "$tree" || status=1
rm -f "$tree"
exit "$status"
