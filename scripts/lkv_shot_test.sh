#!/bin/sh
# The game's screenshot run as ctest runs it: a synthetic client folder, the local stand-in web
# service when Python can run it, and `lkv --shot`; checks the exit code, the picture and that
# the picture was taken on the server list.
#   lkv_shot_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

"$make_folder" "$work/client" >/dev/null

stub_pid=
kesl=
cleanup() { [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null || true; }
trap cleanup EXIT
here=$(cd "$(dirname "$0")/.." && pwd)
if /usr/bin/python3 -c "import cryptography" 2>/dev/null; then
    /usr/bin/python3 "$here/Tools/webstub/webstub.py" --port 0 >"$work/stub.out" 2>"$work/stub.err" &
    stub_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/stub.out" ] && break
        sleep 0.1
    done
    kesl=$(sed -n 's/.*"url": *"\([^"]*\)".*/\1/p' "$work/stub.out" | head -n 1)
fi

log="$(dirname "$lkv")/game.log"
set -- --data "$work/client" --settings "$work/s.cfg" --shot "$work/boot.png" --shot-frames 30
[ -n "$kesl" ] && set -- "$@" --kesl "$kesl"
status=0
"$lkv" "$@" || status=$?
if [ "$status" -ne 0 ]; then
    echo "lkv ended with $status"; cat "$log"; exit 1
fi
# A PNG of the asked size, taken after the boot page handed over to the server list.
magic=$(od -An -tx1 -N8 "$work/boot.png" | tr -d ' \n')
[ "$magic" = "89504e470d0a1a0a" ] || { echo "boot.png is not a PNG"; exit 1; }
size=$(od -An -tu1 -j16 -N8 "$work/boot.png" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 6 64 0 0 3 132" ] || { echo "boot.png is not 1600 x 900: $size"; exit 1; }
grep -q "Screen: boot -> servers" "$log" || { echo "the server list never showed"; cat "$log"; exit 1; }
grep -q "Screenshot: $work/boot.png" "$log" || { echo "no screenshot line"; cat "$log"; exit 1; }
echo "lkv_shot_test: $work/boot.png${kesl:+ (web service $kesl)}"
