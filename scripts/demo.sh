#!/bin/sh
# Installs what is missing, builds, and shows the effect loaded in the stand-in host.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
"$root/build/bin/orvane-host" info
