#!/usr/bin/env bash
# The Windows build and its checks, all on this machine: cross-builds what the checks run in
# build-win with mingw-w64, runs device_check --test on the Direct3D back ends under Wine (a
# private prefix inside build-win, booted once) and Xvfb, draws every device scene there and with
# the OpenGL ES back end of the Linux build, and compares each pair of pictures; the game scenes
# draw with the committed DXBC of the game's bundles, which it checks against a fresh compile
# (hlsl_compile, built by the Linux build's hlsl_compile target); then runs the game server,
# lkvs.exe, under Wine, lists it with the stand-in, joins it from the Linux join tool and plays a
# match with bots on it from the Linux game, and plays the tour's main run with the game, lkv.exe,
# on Direct3D 11.
# Needs scripts/setup.sh --windows (the compilers, Wine and the compiler's build tools), a
# configured Linux build and, once, the network for Debian's sources of Dear ImGui, pugixml and
# the HLSL compiler (scripts/fetch-debian-source.sh).
#   KINDS="d3d11 d3d12"  the Direct3D back ends to run
#   TOLERANCE=8 FRACTION=0.01   a pixel differs when a channel is off by more than TOLERANCE;
#                       at most FRACTION of a picture's pixels may (edges rasterised apart)
#   JOBS=N              build jobs (all cores unless set)
# Direct3D 12 under Wine 8's vkd3d binds no descriptor table (it logs "Invalid heap for base
# descriptor" for handles inside the heaps the list has set, Dear ImGui's own back end's too), so
# whatever samples a texture reads black there (the game scenes' skinning reads its bones from a
# texture, so their figures fold to a point too). Those checks and scenes are listed below: they
# are run and reported as "known", and do not fail the script; any other failure does, and so
# does a listed one that starts passing (the list is then out of date).
set -euo pipefail
cd "$(dirname "$0")/.."
win="${WIN_BUILD_DIR:-build-win}"
linux="${BUILD_DIR:-build}"
kinds="${KINDS:-d3d11 d3d12}"
tolerance="${TOLERANCE:-8}"
fraction="${FRACTION:-0.01}"
jobs="${JOBS:-$(nproc)}"
known_d3d12="textured_quads targets_depth_resolve cube many_tables ui_library scene:textured scene:targets scene:cube scene:ui scene:ui_layer scene:world scene:post"
size=256
start=$SECONDS

for tool in x86_64-w64-mingw32-g++-posix wine xvfb-run; do
  command -v "$tool" >/dev/null || { echo "test-windows: $tool is missing: run scripts/setup.sh --windows"; exit 1; }
done
[ -f "$linux/build.ninja" ] || { echo "test-windows: no Linux build in $linux: run scripts/setup.sh"; exit 1; }

# Dear ImGui's core for the UI back ends: Debian's source, fetched once into the build tree.
scripts/fetch-imgui-source.sh "$PWD/$win/imgui"
imgui_source="$(dirname "$(ls "$PWD/$win"/imgui/imgui-*/imgui.cpp | head -1)")"
# pugixml's, for the sound tables (no mingw package of it), the version of the Linux package.
pugixml_version="$(dpkg-query -W -f='${Version}' libpugixml-dev | sed 's/+b[0-9]*$//')"
scripts/fetch-debian-source.sh "$PWD/$win/pugixml" "pugixml=$pugixml_version" 'pugixml-*/src/pugixml.cpp'
pugixml_source="$(dirname "$(ls "$PWD/$win"/pugixml/pugixml-*/src/pugixml.cpp | head -1)")"
if [ ! -f "$win/build.ninja" ]; then
  cmake -S . -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLKV_DEBUG_INFO=OFF -DLKV_IMGUI_SOURCE="$imgui_source" \
    -DLKV_PUGIXML_SOURCE="$pugixml_source" >/dev/null
fi
# Only what runs here: the device check, the game server, the shader generator and its compiler.
cmake --build "$win" -j "$jobs" --target device_check lkvs
cmake --build "$linux" -j "$jobs" --target device_check shaders_gen hlsl_compile make_client_folder lkv_packjoin
# The game, and the Linux game whose tour pictures the Windows tour's are compared with.
cmake --build "$win" -j "$jobs" --target lkv windows_check
cmake --build "$linux" -j "$jobs" --target lkv
built=$SECONDS

# No debugger on a crash: it would wait for a terminal and hold the run.
export WINEPREFIX="$PWD/$win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 wineboot -i >/dev/null 2>&1
  timeout 60 wineserver -w
fi
# No window manager runs under Xvfb, and Wine would wait two seconds for one whenever a window
# it manages is hidden or destroyed (each check program's end, the window check's second window).
if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  timeout 60 wineserver -w
fi
# Wine's own Tahoma faces (fonts-wine) in the prefix's font folder, where a Windows system keeps
# its fonts: the UI font check then loads two faces from files and the rest by fall-back.
for face in tahoma.ttf tahomabd.ttf; do
  [ -f "/usr/share/wine/fonts/$face" ] && cp -n "/usr/share/wine/fonts/$face" "$WINEPREFIX/drive_c/windows/Fonts/"
done
booted=$SECONDS

pictures="$win/pictures"
rm -rf "$pictures"
mkdir -p "$pictures"
exe="$win/Tools/device_check/device_check.exe"
scenes="$("$linux/Tools/device_check/device_check" --gles --size ${size}x${size} --all-scenes "$pictures/gles_" \
  >/dev/null && cd "$pictures" && ls gles_*.png | sed 's/^gles_//; s/\.png$//' | tr '\n' ' ')"

# One X server and one Wine session for every Direct3D run; each back end runs its checks and
# draws its scenes in one process.
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -u
  exe=$1 pictures=$2 size=$3 kinds=$4 linux=$5 win=$6
  for kind in $kinds; do
    # A hang guard only: a run takes seconds.
    timeout 300 wine "$exe" --$kind --size ${size}x${size} --test --all-scenes "$pictures/${kind}_" \
      >"$pictures/$kind.txt" 2>&1
    echo "exit $?" >>"$pictures/$kind.txt"
  done
  timeout 60 wineserver -w
' _ "$exe" "$pictures" "$size" "$kinds" "$linux" "$win" || status=1
ran=$SECONDS
# The committed DXBC is what the compiler makes of the committed HLSL, every entry with code.
timeout 300 "$linux/Tools/shaders_gen/shaders_gen" --root . --check \
  --dxbc "$linux/Tools/shaders_gen/hlsl-compiler/hlsl_compile" >"$pictures/dxbc.txt" 2>&1
echo "exit $?" >>"$pictures/dxbc.txt"

known() {  # kind, name
  [ "$1" = d3d12 ] && [[ " $known_d3d12 " == *" $2 "* ]]
}
report() {  # kind, name, passed (0/1), why
  if [ "$3" = 1 ]; then
    if known "$1" "$2"; then echo "NOW PASSES $1 $2: take it off the known list"; status=1; fi
  elif known "$1" "$2"; then
    echo "known $1 $2: $4"
  else
    echo "FAIL $1 $2: $4"
    status=1
  fi
}
for kind in $kinds; do
  echo "== $kind"
  out="$pictures/$kind.txt"
  grep -m1 " on " "$out" || true
  if ! grep -q "check(s) failed" "$out"; then
    echo "FAIL $kind: the checks did not run to the end:"; tail -5 "$out"; status=1
  fi
  echo "$(grep -c '^ok ' "$out" || true) checks passed, $(grep -c '^skip ' "$out" || true) skipped"
  grep -E "^(UI fonts|game bundles):" "$out" || true
  while read -r word name rest; do
    case "$word" in
      ok) report "$kind" "$name" 1 "" ;;
      FAIL) report "$kind" "${name%:}" 0 "$rest" ;;
    esac
  done < <(grep -E "^(ok|FAIL) " "$out")
  for scene in $scenes; do
    why="$(/usr/bin/python3 scripts/tests/png_check.py "$pictures/${kind}_$scene.png" $size $size \
      --same-as "$pictures/gles_$scene.png" "$tolerance" "$fraction" 2>&1)" && ok=1 || ok=0
    report "$kind" "scene:$scene" "$ok" "$why"
    [ "$ok" = 1 ] && echo "ok $kind scene:$scene ($why)"
  done
done
echo "== the game server under Wine"
timeout 300 /usr/bin/python3 scripts/tests/windows_server_check.py "$win/Game/Server/Core/lkvs.exe" "$linux" \
  Tools/webstub/webstub.py || status=1
# Each program starts on a Wine session that has ended, not on one still closing down (with its
# desktop on an X server that is gone).
timeout 60 wineserver -w || true
echo "== the platform's Windows halves under Wine"
rm -rf "$win/windows_check"
timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  'set -o pipefail; wine "$1" Engine/Platform/testdata "$2" 2>/dev/null | tr -d "\r"; s=$?; timeout 60 wineserver -w; exit $s' \
  _ "$win/Tools/windows_check/windows_check.exe" "$win/windows_check" || status=1
echo "== the game under Wine: the tour's main run on Direct3D 11"
# The Linux run's pictures: the display runs' own when they are there, else a run of its own.
tour_expect="$(/usr/bin/python3 -c '
import re, sys
text = open(sys.argv[1]).read()
names = []
for m in re.finditer(r"(?:set|list)\((?:APPEND )?tour_main_pictures([^)]*)\)", text):
    names += m.group(1).split()
print(",".join(names))' Game/Autotest/CMakeLists.txt)"
linux_tour="${LINUX_TOUR:-$linux/Game/Autotest/tour_main/tour}"
if [ ! -f "$linux_tour/11_match.png" ]; then
  linux_tour="$win/linux_tour/tour"
  tour_expect="$tour_expect" xvfb-run -a -s "-screen 0 1280x1024x24" timeout 900 scripts/tests/lkv_tour_main_test.sh \
    "$linux/Tools/make_client_folder/make_client_folder" "$linux/Game/Program/lkv" "$win/linux_tour" \
    >"$win/linux_tour.txt" 2>&1 || { echo "FAIL the Linux tour the pictures are compared with:"; tail -5 "$win/linux_tour.txt"; status=1; }
fi
tour_expect="$tour_expect" tour_compare="01_boot 06_lobby 08_room 11_match" tour_known="06_lobby 08_room 11_match" \
  xvfb-run -a -s "-screen 0 1280x1024x24" scripts/tests/windows_tour_check.sh \
  "$linux/Tools/make_client_folder/make_client_folder" "$win/Game/Program/lkv.exe" "$win/tour" \
  "$linux_tour" "$tolerance" "$fraction" || status=1
toured=$SECONDS
echo "== DXBC of the game's bundles"
cat "$pictures/dxbc.txt"
grep -q "^exit 0$" "$pictures/dxbc.txt" || status=1
echo "stage windows: build $((built - start)) s, prefix $((booted - built)) s, runs $((ran - booted)) s, compare $((SECONDS - ran)) s (the tour $((toured - ran)) s)"
exit $status
