#!/bin/sh
# The game's screenshot run as ctest runs it: a synthetic client folder, the local stand-in web
# service when Python can run it, and `lkv --shot` with the tour's opening for a player without
# an account, whose clicks and keys the driver plays into the window under X (scripts/tests/lkv_drive.py):
# This PC's join button asks for a sign-in; Hangul is typed into the form's name field; Escape
# closes the form. Checks the exit code, the picture, that the picture was taken on the server
# list, that the click was answered, the Hangul and the form closed (the form's pictures, with its
# close box and with the Hangul, in the tour folder). Skipped without an X display or xdotool.
#   lkv_shot_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_shot_test
. "$(dirname "$0")/webstub_start.sh"

"$make_folder" "$work/client" >/dev/null
if webstub_usable; then start_webstub; fi

log="$work/tour/game.log"
mkdir -p "$work/tour"
: >"$log"
set -- --data "$work/client" --settings "$work/s.cfg" --drive "$work/tour" \
    --shot "$work/boot.png" --shot-frames 30
[ -n "$kesl" ] && set -- "$@" --kesl "$kesl"
# A UTF-8 locale, as a player typing Korean has: the window's text input reads keys through it.
LC_ALL=C.UTF-8 XDG_DATA_HOME="$work/data" "$lkv" "$@" &
lkv_pid=$!
drive_status=0
/usr/bin/python3 "$here/scripts/tests/lkv_drive.py" "$log" "$lkv_pid" >"$work/drive.out" 2>&1 || drive_status=$?
status=0
wait "$lkv_pid" || status=$?
if [ "$status" -ne 0 ] || [ "$drive_status" -ne 0 ]; then
    echo "lkv ended with $status, the driver with $drive_status"; cat "$log" "$work/drive.out"; exit 1
fi
# A PNG of the asked size, taken after the boot page handed over to the server list.
magic=$(od -An -tx1 -N8 "$work/boot.png" | tr -d ' \n')
[ "$magic" = "89504e470d0a1a0a" ] || { echo "boot.png is not a PNG"; exit 1; }
size=$(od -An -tu1 -j16 -N8 "$work/boot.png" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 6 64 0 0 3 132" ] || { echo "boot.png is not 1600 x 900: $size"; exit 1; }
grep -q "Screen: boot -> servers" "$log" || { echo "the server list never showed"; cat "$log"; exit 1; }
grep -q "Screenshot: $work/boot.png" "$log" || { echo "no screenshot line"; cat "$log"; exit 1; }
grep -q "Tour: asked to sign in before joining" "$log" || { echo "the join button did not answer"; cat "$log"; exit 1; }
grep -q "Tour: typed Hangul into the sign-in form" "$log" || { echo "the Hangul never reached the form"; cat "$log"; exit 1; }
grep -q "Tour: Escape closed the sign-in form" "$log" || { echo "Escape did not close the form"; cat "$log"; exit 1; }
echo "lkv_shot_test: $work/boot.png${kesl:+ (web service $kesl)}"
