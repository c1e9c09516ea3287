#!/usr/bin/env bash
# Fetches Debian's source of Dear ImGui (the version of the installed libimgui-dev headers) into
# the given folder, for the Windows build's UI back ends. The archives are the system's own: its
# apt sources (whatever mirror they name) are copied as source entries into a private sources
# folder, whose lists apt keeps beside it; the system's apt configuration is not touched.
set -euo pipefail
dest="$1"
# A binary-only rebuild (+bN) keeps the source's version.
version="$(dpkg-query -W -f='${Version}' libimgui-dev | sed 's/+b[0-9]*$//')"
if compgen -G "$dest/imgui-*/imgui.cpp" >/dev/null; then exit 0; fi
apt="$dest/apt"
rm -rf "$apt/sources"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources"
# Where this system's apt reads its sources, as its own configuration says.
eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
# One-line entries become deb-src lines; deb822 stanzas ask for the source type alone.
one_line() { sed -En 's/^[[:space:]]*deb(-src)?([[:space:]])/deb-src\2/p' "$@"; }
n=0
for f in "${list:-}" "${parts:-/nonexistent/}"*.list "${parts:-/nonexistent/}"*.sources; do
  [ -f "$f" ] && [ -r "$f" ] || continue
  n=$((n + 1))
  case "$f" in
    *.sources) sed -E 's/^Types:.*/Types: deb-src/I' "$f" >"$apt/sources/system-$n.sources" ;;
    *) one_line "$f" >"$apt/sources/system-$n.list" ;;
  esac
done
grep -qs . "$apt"/sources/* || { echo "fetch-imgui-source: this system's apt lists no sources"; exit 1; }
opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
      -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1)
apt-get "${opts[@]}" update -qq
(cd "$dest" && apt-get "${opts[@]}" source -qq --only-source "imgui=$version" >/dev/null)
compgen -G "$dest/imgui-*/imgui.cpp" >/dev/null || { echo "fetch-imgui-source: no imgui.cpp in $dest"; exit 1; }
