#!/bin/sh
# The benchmark: installs what it needs, builds in release mode into build-bench/, renders a
# generated scene through orvane-host render in every case and writes bench/results.md and
# bench/results.png. --quick takes about a minute; the full run takes about 20 minutes on
# llvmpipe. Not part of the tests or CI.
#
#   scripts/bench.sh [--quick] [--against BIN] [--repeat N]
#   scripts/bench.sh --threads [--repeat N] [--against BIN]
#
# --threads measures only frames per second of a 240-frame sequence of 320x180 at radius 20 on
# 1, 2, 4 and 8 render threads, N runs of each (5 by default), and prints the medians as a table
# (bench/results.md is left alone). --against BIN runs the same cases with another build's
# programs (its bin/, the module in plugin/ beside it), alternating with this build's. Without
# --threads, --against runs the presets, the radius and size sweeps and the render threads' cases
# with both builds, case by case, and puts both builds' figures and their ratio into
# bench/results.md in a section of their own (the plain run's sections stay); --repeat sets the
# renders of each case (3, quick: 2).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
quick=""
threads=""
sweep_args=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick="--quick"; shift ;;
    --threads) threads=yes; shift ;;
    --repeat) sweep_args="$sweep_args --repeat $2"; shift 2 ;;
    --against) sweep_args="$sweep_args --against $(cd "$2" && pwd)"; shift 2 ;;
    *) echo "usage: $0 [--quick] [--against BIN] [--repeat N] | --threads [--repeat N]" \
      "[--against BIN]" >&2; exit 2 ;;
  esac
done
"$root/scripts/deps.sh"
build="$root/build-bench"
if [ -n "$threads" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON \
    -DORVANE_BENCH=ON >/dev/null
  cmake --build "$build" --parallel 4 --target orvane-host orvane_module iris_blur \
    orvane_make_scene >&2
  # shellcheck disable=SC2086  # the options are words of their own
  exec python3 "$root/scripts/bench_threads.py" --bin "$build/bin" \
    --work "$build/bench-threads-work" $sweep_args
fi
missing=""
for p in gnuplot-nox time python3; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# A python3 outside Debian's packages will do as well.
if [ -n "$missing" ] && ! { [ "$missing" = " python3" ] && command -v python3 >/dev/null; }; then
  echo "Installing:$missing"
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON \
  -DORVANE_BENCH=ON >/dev/null
cmake --build "$build" --parallel 4 --target orvane-host orvane_module iris_blur \
  orvane_make_scene orvane_pyramid_cost
mkdir -p "$root/bench"
# shellcheck disable=SC2086  # the options are words of their own
python3 "$root/scripts/bench.py" --bin "$build/bin" --work "$build/bench-work" \
  --out "$root/bench" $quick $sweep_args
