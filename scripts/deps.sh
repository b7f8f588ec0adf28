#!/bin/sh
# Installs the Debian packages the build, the tests, the demo and the Windows build check need;
# skips what is there.
set -eu
packages="cmake ninja-build g++ pkg-config clang-format googletest libgtest-dev libcli11-dev
  libcairo2-dev libpng-dev libglew-dev libglm-dev libegl-dev libgl-dev libegl-mesa0
  libgl1-mesa-dri fontconfig fonts-dejavu-core binutils g++-mingw-w64-x86-64
  libopenimageio-dev libtiff-dev imagemagick libmagickcore-6.q16-6-extra webp time"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
  else
    SUDO=
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
