#!/bin/sh
# Installs what is missing, builds, makes a night scene, an iris and a lens-dirt texture of our
# own and renders the scene through the effect in both glow modes, and once with the dirt, into
# out/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
bin="$root/build/bin"
out="$root/out"
mkdir -p "$out"
"$bin/orvane_make_scene" scene "$out/night-scene.png" 640 360
"$bin/orvane_make_scene" iris "$out/iris.png" 64
"$bin/orvane_make_scene" dirt "$out/dirt.png" 640 360
echo "Exponential glow:"
"$bin/orvane-host" render "$out/night-scene.png" "$out/glow-exponential.png" \
  --set "Glow Mode=Exponential" --set Radius=100
echo "Lens Iris glow:"
"$bin/orvane-host" render "$out/night-scene.png" "$out/glow-lens-iris.png" \
  --set "Glow Mode=Lens Iris" --set Radius=100 --layer "iris=$out/iris.png"
echo "Exponential glow lighting a lens-dirt texture:"
"$bin/orvane-host" render "$out/night-scene.png" "$out/glow-lens-dirt.png" \
  --set "Glow Mode=Exponential" --set Radius=100 --layer "dirt=$out/dirt.png"
echo
echo "The scene:            $out/night-scene.png"
echo "The iris:             $out/iris.png"
echo "Exponential glow:     $out/glow-exponential.png"
echo "Lens Iris glow:       $out/glow-lens-iris.png"
echo "The lens dirt:        $out/dirt.png"
echo "Glow with lens dirt:  $out/glow-lens-dirt.png"
