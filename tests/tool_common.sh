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
