#!/usr/bin/env bash
# Fetches Debian's source of Dear ImGui (the version of the installed libimgui-dev headers) into
# the given folder, for the Windows build's UI back ends.
set -euo pipefail
# A binary-only rebuild (+bN) keeps the source's version.
version="$(dpkg-query -W -f='${Version}' libimgui-dev | sed 's/+b[0-9]*$//')"
exec "$(dirname "$0")/fetch-debian-source.sh" "$1" "imgui=$version" 'imgui-*/imgui.cpp'
