#!/usr/bin/env bash
# Fetches Debian's source of Dear ImGui (the version of the installed libimgui-dev headers) into
# the given folder, for the Windows build's UI back ends. apt reads a private sources list with
# one deb-src line and keeps its lists beside it: the system's apt configuration is not touched.
set -euo pipefail
dest="$1"
# A binary-only rebuild (+bN) keeps the source's version.
version="$(dpkg-query -W -f='${Version}' libimgui-dev | sed 's/+b[0-9]*$//')"
if compgen -G "$dest/imgui-*/imgui.cpp" >/dev/null; then exit 0; fi
mkdir -p "$dest/apt/lists/partial" "$dest/apt/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  >"$dest/apt/sources.list"
opts=(-o Dir::Etc::SourceList="$dest/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
      -o Dir::State::Lists="$dest/apt/lists" -o Dir::Cache="$dest/apt/cache" -o Debug::NoLocking=1)
apt-get "${opts[@]}" update -qq
(cd "$dest" && apt-get "${opts[@]}" source -qq --only-source "imgui=$version" >/dev/null)
compgen -G "$dest/imgui-*/imgui.cpp" >/dev/null || { echo "fetch-imgui-source: no imgui.cpp in $dest"; exit 1; }
