#!/bin/sh
# The benchmark: installs what it needs, builds in release mode into build-bench/, renders a
# generated scene through orvane-host render in every case and writes bench/results.md and
# bench/results.png. --quick takes about a minute; the full run takes about 20 minutes on
# llvmpipe. Not part of the tests or CI.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
quick=""
for arg in "$@"; do
  case "$arg" in
    --quick) quick="--quick" ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
  esac
done
"$root/scripts/deps.sh"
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
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON \
  -DORVANE_BENCH=ON >/dev/null
cmake --build "$build" --parallel 4 --target orvane-host orvane_module iris_blur \
  orvane_make_scene orvane_pyramid_cost
mkdir -p "$root/bench"
python3 "$root/scripts/bench.py" --bin "$build/bin" --work "$build/bench-work" \
  --out "$root/bench" $quick
