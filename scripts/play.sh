#!/bin/sh
# Starts the game as a player would on this machine: the synthetic Stonewatch client folder
# (written by make_client_folder the first time), the local stand-in web service beside it, and
# `lkv` on that folder. Without a display it takes a screenshot run instead: it signs in, starts
# the server on This PC, joins it, and says where the picture is.
#   scripts/play.sh [more lkv switches...]
# BUILD_DIR (build), LKV_DATA (the client folder), LKV_WEBSTUB_PORT (8787) choose other places.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
share=${XDG_DATA_HOME:-$HOME/.local/share}
data=${LKV_DATA:-$share/lkv-client}
state=$share/lkv-webstub
port=${LKV_WEBSTUB_PORT:-8787}
lkv=$build/Game/Client/App/lkv
make_folder=$build/Tools/make_client_folder/make_client_folder

if [ ! -x "$lkv" ] || [ ! -x "$make_folder" ]; then
    [ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target lkv make_client_folder
fi

if [ ! -d "$data/area" ] || [ ! -d "$data/lobby" ]; then
    "$make_folder" "$data"
fi

# The stand-in web service, on its usual port, or on any free one when that is taken.
work=$(mktemp -d "${TMPDIR:-/tmp}/lkv-play.XXXXXX")
stub_pid=
cleanup() {
    if [ -n "$stub_pid" ]; then kill "$stub_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
start_stub() {
    : >"$work/stub.out"
    /usr/bin/python3 "$root/Tools/webstub/webstub.py" --port "$1" --state "$state" \
        --seed-account tester:secret123 >"$work/stub.out" 2>"$work/stub.err" &
    stub_pid=$!
    i=0
    while [ $i -lt 100 ]; do
        [ -s "$work/stub.out" ] && return 0
        kill -0 "$stub_pid" 2>/dev/null || { stub_pid=; return 1; }
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}
start_stub "$port" || start_stub 0 || { echo "play.sh: the stand-in web service did not start:"; cat "$work/stub.err"; exit 1; }
kesl=$(sed -n 's/.*"url": *"\([^"]*\)".*/\1/p' "$work/stub.out" | head -n 1)
echo "play.sh: client folder $data; web service $kesl (account \"tester\", password \"secret123\")"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$lkv" --data "$data" --kesl "$kesl" "$@"
else
    # The screenshot run plays the opening itself: signs in as "tester", starts the server on This
    # PC, joins it and takes the picture there.
    picture=${TMPDIR:-/tmp}/lkv-play.png
    "$lkv" --data "$data" --kesl "$kesl" --settings "$work/settings.cfg" \
        --autotest "$work/run" --user tester --pass secret123 \
        --shot "$picture" --shot-frames 30 "$@"
    sed -n 's/.*Tour: /play.sh: /p' "$work/run/game.log"
    echo "play.sh: no display here, so the game took a screenshot instead: $picture"
fi
