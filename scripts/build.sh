#!/bin/sh
# Configures and builds everything into build/ (the module lands in build/plugin/).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -G Ninja -DORVANE_WERROR=ON >/dev/null
cmake --build "$root/build" --parallel
