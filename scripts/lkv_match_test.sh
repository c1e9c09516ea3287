#!/bin/sh
# The game's match run as ctest runs it: a synthetic client folder, the local stand-in web
# service with one account, and `lkv` with the tour's opening (--autotest) and --map, whose every
# key and click the driver plays into the window under X (scripts/lkv_drive.py): it signs in,
# starts the server on This PC, joins it, sets up a room in the NEW ROOM window (Team Deathmatch
# on the arena, 2 minutes, 4 bots), starts the match with the room's start button, waits on the
# loading page and plays 20 s on the match page, whose picture it keeps. Checks the exit code,
# the pictures of the room and match screens (1600 x 900, not of one colour), the world's
# ready line, the screens passed and a kill in the HUD's feed. Skipped without an X display or
# xdotool.
#   lkv_match_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
    echo "lkv_match_test: needs an X display and xdotool"
    exit 77
fi
if ! /usr/bin/python3 -c "import cryptography" 2>/dev/null; then
    echo "lkv_match_test: the stand-in web service needs python3-cryptography"
    exit 77
fi
"$make_folder" "$work/client" >/dev/null

user=tour
pass='Tour-pass#7'
here=$(cd "$(dirname "$0")/.." && pwd)
/usr/bin/python3 "$here/Tools/webstub/webstub.py" --port 0 --seed-account "$user:$pass" \
    >"$work/stub.out" 2>"$work/stub.err" &
stub_pid=$!
cleanup() { kill "$stub_pid" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 1 100); do
    [ -s "$work/stub.out" ] && break
    sleep 0.1
done
kesl=$(sed -n 's/.*"url": *"\([^"]*\)".*/\1/p' "$work/stub.out" | head -n 1)
[ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }

log="$work/tour/game.log"
mkdir -p "$work/tour"
: >"$log"
LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" \
    --kesl "$kesl" --settings "$work/s.cfg" --autotest "$work/tour" --user "$user" \
    --map arena --size 1600x900 &
lkv_pid=$!
drive_status=0
/usr/bin/python3 "$here/scripts/lkv_drive.py" "$log" "$lkv_pid" --user "$user" --password "$pass" \
    >"$work/drive.out" 2>&1 || drive_status=$?
status=0
wait "$lkv_pid" || status=$?
fail() { echo "$1"; cat "$log"; cat "$work/drive.out"; exit 1; }
[ "$status" -eq 0 ] || fail "lkv ended with $status"
[ "$drive_status" -eq 0 ] || fail "the driver could not play an input"
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
# The loading page passes in well under its picture's settling second here: only its line is checked.
for screen in room match; do
    /usr/bin/python3 "$here/scripts/png_check.py" "$work/tour/$screen.png" 1600 900 ||
        fail "the picture of the $screen screen is wrong"
done
grep -q "Tour: click .* (AI Bots >)" "$log" || fail "the tour never added bots in the NEW ROOM window"
grep -q "Tour: click .* (Main)" "$log" || fail "the tour never pressed the room's start button"
grep -q "Screen: room -> loading" "$log" || fail "the match never began to load"
grep -q "Match world ready: arena" "$log" || fail "the match world never became ready"
grep -q "Screen: loading -> match" "$log" || fail "the match page was never reached"
grep -q "Tour: played the match on arena" "$log" || fail "the tour never played the match"
grep -q "Tour: HUD: Time left" "$log" || fail "the match page shows no clock"
grep -q "Tour: HUD: Kill: " "$log" || fail "no kill reached the HUD's feed"
ended=$(sed -n 's/.*Tour: \(.*\)/\1/p' "$log" | tail -n 1)
echo "lkv_match_test: $work/tour/{room,match}.png ($ended)"
