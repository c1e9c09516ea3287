#!/usr/bin/env bash
# Fetches one Debian source package into a folder, unless a file of it is there already.
#   fetch-debian-source.sh [--next] [--download-only] DEST PACKAGE[=VERSION] GLOB
# GLOB (relative to DEST, e.g. 'imgui-*/imgui.cpp') tells that the source is there;
# --download-only keeps the package's files unpacked (GLOB then names one of them). The archive is
# the one the system's own apt configuration names for its release; --next takes the release
# after it instead (distro-info-data's table). apt reads a private sources list with one deb-src
# line and keeps its lists beside it: the system's apt configuration is not touched.
set -euo pipefail
next=0 download=()
while [ $# -gt 3 ]; do
  case "$1" in
    --next) next=1 ;;
    --download-only) download=(--download-only) ;;
    *) break ;;
  esac
  shift
done
[ $# = 3 ] || { echo "usage: fetch-debian-source.sh [--next] [--download-only] DEST PACKAGE[=VERSION] GLOB" >&2; exit 2; }
dest="$1" package="$2" glob="$3"
if compgen -G "$dest/$glob" >/dev/null; then exit 0; fi

# shellcheck disable=SC1091
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
# The archive's address: the first source whose suites hold the release itself (not -updates or
# -security), in one-line (.list) or deb822 (.sources) form.
# Where this system's apt reads its sources, as its own configuration says.
eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
list="${list:-/etc/apt/sources.list}" parts="${parts:-/etc/apt/sources.list.d/}"
archive=""
for f in "$list" "$parts"*.list; do
  [ -f "$f" ] || continue
  archive="$(awk -v s="$codename" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++;
    if ($2 ~ /^\[/) i++; if ($(i + 1) == s) { print $i; exit } }' "$f")"
  [ -n "$archive" ] && break
done
if [ -z "$archive" ]; then
  for f in "$parts"*.sources; do
    [ -f "$f" ] || continue
    archive="$(awk -v s="$codename" 'BEGIN { RS = ""; FS = "\n" }
      { uri = ""; ok = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, u, " "); uri = u[2] }
          if ($i ~ /^Suites:/) { n = split($i, w, " "); for (k = 2; k <= n; k++) if (w[k] == s) ok = 1 }
        }
        if (ok && uri != "") { print uri; exit } }' "$f")"
    [ -n "$archive" ] && break
  done
fi
[ -n "$archive" ] || { echo "fetch-debian-source: no apt source for $codename" >&2; exit 1; }
suite="$codename"
if [ "$next" = 1 ]; then
  suite="$(awk -F, -v s="$codename" 'found && $1 != "" { print $3; exit } $3 == s { found = 1 }' \
    /usr/share/distro-info/debian.csv)"
  [ -n "$suite" ] || { echo "fetch-debian-source: no release after $codename" >&2; exit 1; }
fi

apt_dir="$dest/apt-$suite"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" \
  >"$apt_dir/sources.list"
opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
      -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1
      -o APT::Sandbox::User=root)
apt-get "${opts[@]}" update -qq
(cd "$dest" && apt-get "${opts[@]}" source -qq "${download[@]}" --only-source "$package" >/dev/null)
compgen -G "$dest/$glob" >/dev/null || { echo "fetch-debian-source: no $glob in $dest" >&2; exit 1; }
