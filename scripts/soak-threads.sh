#!/bin/sh
# A long run at many render threads: renders a generated scene as a long image sequence through
# orvane-host render and says whether the run held (every frame written, exit 0) or how it died.
# The frames go into a temporary folder that is removed afterwards. Not part of the tests or CI:
# at the defaults (8 threads, 20000 frames of 320x180) it takes about 40 minutes on llvmpipe.
#
#   scripts/soak-threads.sh [--threads T] [--frames N] [--size WxH] [--radius R]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
threads=8
frames=20000
size=320x180
radius=20
while [ $# -gt 0 ]; do
  case "$1" in
    --threads) threads=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --radius) radius=$2; shift 2 ;;
    *) echo "usage: $0 [--threads T] [--frames N] [--size WxH] [--radius R]" >&2; exit 2 ;;
  esac
done
width=${size%x*}
height=${size#*x}

build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DORVANE_WERROR=ON >/dev/null
cmake --build "$build" --parallel --target orvane-host orvane_module iris_blur orvane_make_scene
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_DATA_HOME="$work/data"
"$build/bin/orvane_make_scene" scene "$work/in.png" "$width" "$height"
mkdir "$work/out"

echo "Rendering $frames frames of ${width}x$height at radius $radius on $threads threads"
start=$(date +%s)
set +e
"$build/bin/orvane-host" render "$work/in.png" "$work/out/f.######.png" --frames "1-$frames" \
  --threads "$threads" --set "Radius=$radius" >"$work/run.txt" 2>"$work/err.txt"
code=$?
set -e
seconds=$(($(date +%s) - start))
written=$(grep -c '^\[[0-9]*/[0-9]*\] frame ' "$work/run.txt" || true)
if [ "$code" -eq 0 ] && [ "$written" -eq "$frames" ]; then
  echo "HELD: $frames of $frames frames on $threads threads in $seconds s"
  exit 0
fi
if [ "$code" -gt 128 ]; then
  how="killed by signal $((code - 128))"
else
  how="exit $code"
fi
echo "FAILED: $how after $written of $frames frames on $threads threads in $seconds s"
tail -5 "$work/err.txt"
exit 1
