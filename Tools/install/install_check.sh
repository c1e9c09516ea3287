#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and checks that what an owner runs is there and
# starts from there: the game and the server, the stand-in web service through its starter, the
# unit and the documents. Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/lkv-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in lkv lkvs lkv_packjoin lkvs_navdump kv_models lkv_show lkv-webstub; do
  [ -x "$prefix/bin/$program" ] || { echo "install_check: bin/$program is missing"; exit 1; }
done
for file in share/lkv/webstub/webstub.py \
            share/doc/lkv/lkvs.service share/doc/lkv/server.cfg share/doc/lkv/server.md share/doc/lkv/README.md; do
  [ -f "$prefix/$file" ] || { echo "install_check: $file is missing"; exit 1; }
done
"$prefix/bin/lkvs" --help 2>&1 | grep -q "usage: lkvs" || { echo "install_check: lkvs --help printed no usage"; exit 1; }
# The starter finds the service it was installed with, also when the tree is moved.
moved="$prefix/moved"
mkdir "$moved"
cp -a "$prefix/bin" "$prefix/share" "$moved/"
"$moved/bin/lkv-webstub" --help | grep -q -- "--seed-account" ||
  { echo "install_check: the moved lkv-webstub did not start the stand-in"; exit 1; }
grep -q '^ExecStart=/usr/local/bin/lkvs ' "$prefix/share/doc/lkv/lkvs.service" ||
  { echo "install_check: the unit does not start the installed lkvs"; exit 1; }
if command -v systemd-analyze >/dev/null && [ -d /run/systemd/system ]; then
  systemd-analyze verify "$prefix/share/doc/lkv/lkvs.service" 2>&1 | grep -v "Command /usr/local/bin/lkvs is not executable" || true
fi
echo "install check passed"
