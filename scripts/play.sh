#!/bin/sh
# Starts the game as a player would on this machine: the synthetic Stonewatch client folder
# (written by make_client_folder the first time), the local stand-in web service beside it, and
# `lkv` on that folder. Without a display it plays on a virtual one (Xvfb, xdotool): it signs in,
# starts the server on This PC, joins it, makes a room with bots, starts the match, plays a few
# seconds and says where its pictures of the match and of the result are; without those two a
# screenshot run instead.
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
lkv=$build/Game/Program/lkv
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
elif command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    # No display: the game runs on a virtual one and plays the tour's opening there, its clicks and
    # keys played into the window by the driver: signs in as "tester", starts the server on This
    # PC, joins it, makes a room with bots on the arena, starts the match, walks and fires a few
    # seconds, and saves its picture of the match in progress, with the HUD up, and of the result
    # screen beside it.
    picture=${TMPDIR:-/tmp}/lkv-play.png
    result=${TMPDIR:-/tmp}/lkv-play-result.png
    mkdir -p "$work/run"
    : >"$work/run/game.log"
    status=0
    LKV=$lkv DATA=$data KESL=$kesl WORK=$work PICTURE=$picture DRIVE=$root/scripts/tests/lkv_drive.py \
        xvfb-run -a -s "-screen 0 1600x900x24" sh -c '
        "$LKV" --data "$DATA" --kesl "$KESL" --settings "$WORK/settings.cfg" --drive "$WORK/run" \
            --user tester --map arena --size 1600x900 --shot "$PICTURE" --shot-frames 10 "$@" &
        pid=$!
        /usr/bin/python3 "$DRIVE" "$WORK/run/game.log" "$pid" --user tester --password secret123 \
            >"$WORK/drive.out" 2>&1 || echo "play.sh: the driver could not play an input: $(tail -n 1 "$WORK/drive.out")"
        wait "$pid"' play "$@" || status=$?
    sed -n '/Tour: \(click\|type\|hold\) /d; s/.*Tour: /play.sh: /p' "$work/run/game.log"
    cp "$work/run/game.log" "${TMPDIR:-/tmp}/lkv-play.log"
    [ "$status" -eq 0 ] || { echo "play.sh: the game ended with $status (its log: ${TMPDIR:-/tmp}/lkv-play.log)"; exit "$status"; }
    echo "play.sh: no display here, so the game played on a virtual one; its picture of the match: $picture; of the result: $result"
else
    # The screenshot run plays the opening itself: signs in as "tester", starts the server on This
    # PC, joins it and takes the picture there.
    picture=${TMPDIR:-/tmp}/lkv-play.png
    "$lkv" --data "$data" --kesl "$kesl" --settings "$work/settings.cfg" \
        --drive "$work/run" --user tester --pass secret123 \
        --shot "$picture" --shot-frames 30 "$@"
    sed -n 's/.*Tour: /play.sh: /p' "$work/run/game.log"
    echo "play.sh: no display here, so the game took a screenshot instead: $picture"
fi
