#!/bin/sh
# A long run at many render threads: renders a generated scene as a long image sequence through
# orvane-host render and says whether the run held (every frame written, exit 0) or how it died.
# Not part of the tests or CI: at the defaults (8 threads, 20000 frames of 320x180, radius 20) it
# takes about an hour on llvmpipe, more with other work beside it.
#
#   scripts/soak-threads.sh [--threads T] [--frames N] [--size WxH] [--radius R] [--keep-core]
#
# The build: when build/ is already configured, only the tool, the module, the iris library and
# the scene maker are built there, with the options it was configured with (it is never
# configured again); otherwise build-soak/ is configured and built, a folder of the script's own.
# The programs are copied into a temporary folder before the run, so the build may be rebuilt
# while a soak runs; the frames go there too, and the folder is removed afterwards.
#
# A run that dies by a signal leaves its core in the temporary folder when the kernel writes
# cores to the current folder (/proc/sys/kernel/core_pattern is "core" or "core.%p"...) and
# --keep-core is given: the folder is then kept and named, with the gdb command to read it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
threads=8
frames=20000
size=320x180
radius=20
keep_core=no
while [ $# -gt 0 ]; do
  case "$1" in
    --threads) threads=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --radius) radius=$2; shift 2 ;;
    --keep-core) keep_core=yes; shift ;;
    *) echo "usage: $0 [--threads T] [--frames N] [--size WxH] [--radius R] [--keep-core]" >&2
       exit 2 ;;
  esac
done
width=${size%x*}
height=${size#*x}

build="$root/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  build="$root/build-soak"
  cmake -S "$root" -B "$build" -G Ninja -DORVANE_WERROR=ON >/dev/null
fi
cmake --build "$build" --parallel --target orvane-host orvane_module iris_blur orvane_make_scene
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-soak.XXXXXX")
keep=no
trap '[ "$keep" = yes ] || rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$work/bin" "$work/libexec" "$work/out"
cp "$build/bin/orvane-host" "$build/bin/orvane_make_scene" "$work/bin/"
cp "$build/libexec/orvane-host-program" "$work/libexec/"
cp -R "$build/plugin" "$work/plugin"
export XDG_DATA_HOME="$work/data"
"$work/bin/orvane_make_scene" scene "$work/in.png" "$width" "$height"

echo "Rendering $frames frames of ${width}x$height at radius $radius on $threads threads"
start=$(date +%s)
set +e
(
  cd "$work"
  [ "$keep_core" = yes ] && ulimit -c unlimited
  exec "$work/bin/orvane-host" render "$work/in.png" "$work/out/f.######.png" \
    --frames "1-$frames" --threads "$threads" --set "Radius=$radius" >"$work/run.txt" \
    2>"$work/err.txt"
)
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
core=$(ls "$work"/core* 2>/dev/null | head -1 || true)
if [ -n "$core" ]; then
  keep=yes
  rm -rf "$work/out"
  echo "Core kept: gdb $work/libexec/orvane-host-program $core"
fi
exit 1
