#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with, then configures and builds.
# Idempotent: packages already present are not fetched again.
#   --windows   also the mingw-w64 compilers, Wine (with its fonts) and Mesa's Vulkan drivers that
#               scripts/test-windows.sh builds and runs the Direct3D back ends with (players
#               who only play never need them)
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    *) echo "usage: setup.sh [--windows]"; exit 2 ;;
  esac
done

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev openssl libcurl4-openssl-dev
  libsdl2-dev libimgui-dev libstb-dev libmpg123-dev libpugixml-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  python3 python3-cryptography xvfb xauth xdotool fonts-dejavu-core fonts-nanum
  rapidjson-dev libenet-dev libembree-dev clang libclang-rt-14-dev lld
  glslang-dev glslang-tools spirv-tools libspirv-cross-c-shared-dev
)
if [ "$windows" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev wine wine64 libwine fonts-wine mesa-vulkan-drivers libvulkan1)
  # The HLSL compiler's build (Tools/shaders_gen/build-hlsl-compiler.sh): its grammar and the Windows
  # type headers it is written against.
  packages+=(flex bison libwine-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build_dir="${BUILD_DIR:-build}"
start=$SECONDS
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_EXTRA:-} >/dev/null
configured=$SECONDS
cmake --build "$build_dir" -j "$(nproc)"
echo "stage $build_dir: configure $((configured - start)) s, build $((SECONDS - configured)) s"
