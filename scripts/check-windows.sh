#!/bin/sh
# The Windows build check: compiles every source of the effect and of the iris library for 64-bit
# Windows with mingw-w64, links Orvane.aex and IrisBlurSDK.dll, and checks what each exports.
# Nothing here runs on Windows; the README says what the check proves. Output: build/windows/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"

# The logo image is decoded by a program of the Linux build; only that step of it is needed.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DORVANE_WERROR=ON >/dev/null
fi
cmake --build "$root/build" --target orvane_logo_pixels >/dev/null

out="$root/build/windows"
cmake -S "$root/cmake/windows-check" -B "$out" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DORVANE_NATIVE_BUILD="$root/build" >/dev/null
cmake --build "$out"

# The names in a DLL's export table, one a line, sorted.
exports() {
  x86_64-w64-mingw32-objdump -p "$1" |
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | LC_ALL=C sort
}

expect_exports() {
  file=$1
  shift
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  actual=$(exports "$file")
  if [ "$actual" != "$expected" ]; then
    echo "$(basename "$file") exports:" >&2
    echo "$actual" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    exit 1
  fi
}

expect_exports "$out/Orvane.aex" EffectMain PluginDataEntryFunction
expect_exports "$out/IrisBlurSDK.dll" CreateIrisPipelineOBJ CreateIrisBlurImageCacheGL IrisBlurGL \
  IrisBlurDisposeBlurCacheGL DeletePipelineCtx
# Messages name source files relative to the project (the build maps __FILE__), never the folders
# this build was made in.
for dll in "$out/Orvane.aex" "$out/IrisBlurSDK.dll"; do
  if grep -aq -- "$root/" "$dll"; then
    echo "$(basename "$dll") names the folder $root/:" >&2
    strings -n 8 "$dll" | grep -- "$root/" | head -5 >&2
    exit 1
  fi
done
echo "Windows build check passed: $out/Orvane.aex and $out/IrisBlurSDK.dll"
