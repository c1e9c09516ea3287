#!/usr/bin/env bash
# Builds hlsl_compile, shaders_gen's HLSL to DXBC compiler, into OUT: vkd3d-shader from the copy
# bundled in Debian's wine source of the next release (this release's vkd3d is older and refuses
# the game's HLSL), a static library of its own sources, and our driver around it. The source is
# fetched once and kept in OUT. Needs flex, bison and libwine-dev (its Windows type headers).
#   build-hlsl-compiler.sh OUT DRIVER.cpp
set -euo pipefail
out="$(mkdir -p "$1" && cd "$1" && pwd)"
driver="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
here="$(cd "$(dirname "$0")/../.." && pwd)"
jobs="${JOBS:-4}"
for tool in flex bison gcc g++ ar; do
  command -v "$tool" >/dev/null || { echo "build-hlsl-compiler: $tool is missing: run scripts/setup.sh --windows"; exit 1; }
done
[ -f /usr/include/wine/wine/windows/windows.h ] ||
  { echo "build-hlsl-compiler: libwine-dev is missing: run scripts/setup.sh --windows"; exit 1; }

"$here/scripts/fetch-debian-source.sh" --next --download-only "$out/src" wine 'wine_*.orig.tar.*'
orig="$(ls "$out"/src/wine_*.orig.tar.* | head -1)"
dsc="$(ls "$out"/src/wine_*.dsc | head -1)"
version="$(basename "$dsc" .dsc)"
version="${version#wine_}"
tree="$out/vkd3d-$version"
if [ ! -f "$tree/libs/vkd3d/include/vkd3d_shader.h" ]; then
  rm -rf "$tree" && mkdir -p "$tree"
  tar xf "$orig" -C "$tree" --strip-components=1 --wildcards \
    '*/libs/vkd3d/*' '*/include/wine/list.h' '*/include/wine/rbtree.h'
fi
src="$tree/libs/vkd3d"

lib="$out/lib"
mkdir -p "$lib"
if [ ! -f "$lib/libvkd3d-shader.a" ]; then
  (cd "$lib" &&
   bison -d -o hlsl.tab.c "$src/libs/vkd3d-shader/hlsl.y" &&
   flex -o hlsl.yy.c "$src/libs/vkd3d-shader/hlsl.l" &&
   bison -d -o preproc.tab.c "$src/libs/vkd3d-shader/preproc.y" &&
   flex -o preproc.yy.c "$src/libs/vkd3d-shader/preproc.l")
  # The shader library and the common helpers it uses; blob.c and error.c serve the COM front ends.
  # Its own warnings are not ours to mend. Unoptimised: it compiles the game's few dozen shaders in
  # a second or two, and builds in a third of the time.
  flags=(-O0 -std=gnu99 -w -DLIBVKD3D_SHADER_SOURCE -DWINE_NO_NAMELESS_EXTENSION
         -DHAVE_SYNC_ADD_AND_FETCH=1 -DHAVE_SYNC_BOOL_COMPARE_AND_SWAP=1 -DHAVE_ATOMIC_EXCHANGE_N=1
         -I"$lib" -I"$src" -I"$src/include" -I"$src/include/private" -I"$src/libs/vkd3d-shader"
         -I"$tree/include" -I/usr/include/wine/wine/windows)
  ls "$src"/libs/vkd3d-common/*.c "$src"/libs/vkd3d-shader/*.c "$lib"/*.tab.c "$lib"/*.yy.c |
    grep -v -e '/blob\.c$' -e '/error\.c$' |
    xargs -P "$jobs" -I{} sh -c 'gcc -c "$@" "$0" -o "'"$lib"'/$(basename "$0" .c).o"' {} "${flags[@]}"
  ar rcs "$lib/libvkd3d-shader.a.part" "$lib"/*.o
  mv "$lib/libvkd3d-shader.a.part" "$lib/libvkd3d-shader.a"
fi
g++ -std=c++20 -O2 -Wall -Wextra -DLKV_COMPILER_SOURCE="\"Debian's wine $version source\"" \
  -I"$src/include" "$driver" "$lib/libvkd3d-shader.a" -lm -o "$out/hlsl_compile.part"
mv "$out/hlsl_compile.part" "$out/hlsl_compile"
