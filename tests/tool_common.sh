# What the tool's test scripts share, sourced by them once they have set $work, the folder of
# their own: it is emptied, the tool keeps its logs inside it, and $failures counts what failed.
# POSIX sh: the scripts run under dash.
rm -rf "$work"
mkdir -p "$work"
export XDG_DATA_HOME="$work/data"
failures=0

# fail WHY...: counts a failure and says why.
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# expected WANT GOT PATTERN WHAT [UNWANTED]: whether the run of WHAT, whose output is in
# $work/output.txt, exited WANT (it exited GOT) and printed what the extended regular expression
# PATTERN matches, its lines joined by spaces, and nothing the basic one UNWANTED matches. When
# not, counts a failure, shows the output and returns 1.
expected() {
  if [ "$2" -ne "$1" ] || ! tr "\n" " " <"$work/output.txt" | grep -Eq -- "$3" ||
    { [ -n "${5:-}" ] && grep -q -- "$5" "$work/output.txt"; }; then
    echo "FAILED: $4 exited $2 (wanted $1), output:"
    cat "$work/output.txt"
    echo "(wanted to find: $3)"
    failures=$((failures + 1))
    return 1
  fi
}

# own_user: sets $as_user to the words that run a command as a user of the test's own, for runs
# under a limit on a user's processes (ulimit -u). That limit is the system's to apply, never to
# root, and counts every process and thread of the user on the machine: a user that anything else
# runs as (nobody: daemons, other tests) would make the verdict depend on what else runs. Empty
# where the test does not run as root (its runs are bound already); "none" where root cannot run
# a command as another user. The runs as that user must be able to reach $work.
own_user() {
  as_user=""
  if [ "$(id -u)" -eq 0 ]; then
    uid=$((3000000000 + $$ % 1000000))
    while getent passwd "$uid" >/dev/null ||
      awk '/^Uid:/ { print $2 }' /proc/[0-9]*/status 2>/dev/null | grep -qx "$uid"; do
      uid=$((uid + 1))
    done
    as_user="setpriv --reuid=$uid --regid=$uid --clear-groups"
    if ! $as_user true 2>/dev/null; then
      as_user=none
    fi
  fi
}
