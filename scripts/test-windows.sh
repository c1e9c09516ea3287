#!/usr/bin/env bash
# The Windows build and its checks, all on this machine: cross-builds build-win with mingw-w64,
# runs device_check --test on the Direct3D back ends under Wine (a private prefix inside
# build-win, booted once) and Xvfb, draws every device scene there and with the OpenGL ES back
# end of the Linux build, and compares each pair of pictures.
# Needs scripts/setup.sh --windows (the compilers and Wine), a configured Linux build and, once,
# the network for Dear ImGui's Debian source (scripts/fetch-imgui-source.sh).
#   KINDS="d3d11"       the Direct3D back ends to run
#   TOLERANCE=8 FRACTION=0.01   a pixel differs when a channel is off by more than TOLERANCE;
#                       at most FRACTION of a picture's pixels may (edges rasterised apart)
set -euo pipefail
cd "$(dirname "$0")/.."
win="${WIN_BUILD_DIR:-build-win}"
linux="${BUILD_DIR:-build}"
kinds="${KINDS:-d3d11}"
tolerance="${TOLERANCE:-8}"
fraction="${FRACTION:-0.01}"
size=256
start=$SECONDS

for tool in x86_64-w64-mingw32-g++-posix wine xvfb-run; do
  command -v "$tool" >/dev/null || { echo "test-windows: $tool is missing: run scripts/setup.sh --windows"; exit 1; }
done
[ -f "$linux/build.ninja" ] || { echo "test-windows: no Linux build in $linux: run scripts/setup.sh"; exit 1; }

# Dear ImGui's core for the UI back ends: Debian's source, fetched once into the build tree.
scripts/fetch-imgui-source.sh "$PWD/$win/imgui"
imgui_source="$(dirname "$(ls "$PWD/$win"/imgui/imgui-*/imgui.cpp | head -1)")"
cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLKV_DEBUG_INFO=OFF -DLKV_IMGUI_SOURCE="$imgui_source" >/dev/null
cmake --build "$win" -j "$(nproc)"
cmake --build "$linux" -j "$(nproc)" --target device_check
built=$SECONDS

# No debugger on a crash: it would wait for a terminal and hold the run.
export WINEPREFIX="$PWD/$win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
booted=$SECONDS

pictures="$win/pictures"
rm -rf "$pictures"
mkdir -p "$pictures"
exe="$win/Tools/device_check/device_check.exe"
scenes="clear triangle textured targets cube"
for scene in $scenes; do
  "$linux/Tools/device_check/device_check" --gles --size ${size}x${size} --scene "$scene" \
    --out "$pictures/gles_$scene.png" >/dev/null
done

# One X server and one Wine session for every Direct3D run.
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -u
  exe=$1 pictures=$2 size=$3 kinds=$4 scenes=$5
  failed=0
  for kind in $kinds; do
    echo "== $kind checks"
    wine "$exe" --$kind --size ${size}x${size} --test || failed=1
    for scene in $scenes; do
      wine "$exe" --$kind --size ${size}x${size} --scene "$scene" --out "$pictures/${kind}_$scene.png" \
        >/dev/null || { echo "FAIL $kind scene $scene"; failed=1; }
    done
  done
  wineserver -w
  exit $failed
' _ "$exe" "$pictures" "$size" "$kinds" "$scenes" || status=1
ran=$SECONDS

for kind in $kinds; do
  for scene in $scenes; do
    /usr/bin/python3 scripts/png_check.py "$pictures/${kind}_$scene.png" $size $size \
      --same-as "$pictures/gles_$scene.png" "$tolerance" "$fraction" || status=1
  done
done
echo "stage windows: build $((built - start)) s, prefix $((booted - built)) s, runs $((ran - booted)) s, compare $((SECONDS - ran)) s"
exit $status
