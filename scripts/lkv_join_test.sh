#!/bin/sh
# The game's second screenshot run as ctest runs it: a synthetic client folder, the local
# stand-in web service with one account, and `lkv` with the tour's opening (--autotest), whose
# every key and click the driver plays into the window under X (scripts/lkv_drive.py): it signs
# in, starts the server on This PC, joins it, enters the first channel, makes a room through the
# NEW ROOM window and ends in the room, keeping a picture of every screen it passes. Checks the
# exit code, the pictures of the servers, channels, lobby and room screens (1600 x 900, not of one
# colour), the screens passed, the remembered sign-in in the user's data folder and that neither
# password nor token reached the log. Skipped without an X display or xdotool.
#   lkv_join_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
    echo "lkv_join_test: needs an X display and xdotool"
    exit 77
fi
if ! /usr/bin/python3 -c "import cryptography" 2>/dev/null; then
    echo "lkv_join_test: the stand-in web service needs python3-cryptography"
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

# This PC keeps its files under the cache root, the remembered sign-in lives in the user's data
# folder: both here, inside the work folder.
log="$work/tour/game.log"
mkdir -p "$work/tour"
: >"$log"
LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" \
    --kesl "$kesl" --settings "$work/s.cfg" --autotest "$work/tour" --user "$user" \
    --size 1600x900 &
lkv_pid=$!
drive_status=0
/usr/bin/python3 "$here/scripts/lkv_drive.py" "$log" "$lkv_pid" --user "$user" --password "$pass" \
    >"$work/drive.out" 2>&1 || drive_status=$?
status=0
wait "$lkv_pid" || status=$?
fail() { echo "$1"; cat "$log"; cat "$work/drive.out"; exit 1; }
[ "$status" -eq 0 ] || fail "lkv ended with $status"
[ "$drive_status" -eq 0 ] || fail "the driver could not play an input"
for screen in boot servers codename channels lobby room; do
    /usr/bin/python3 "$here/scripts/png_check.py" "$work/tour/$screen.png" 1600 900 ||
        fail "the picture of the $screen screen is wrong"
done
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
grep -q "Server \"This PC\" (id [1-9][0-9]*) on UDP" "$log" || fail "the server on This PC never started"
grep -q "Screen: servers -> channels" "$log" || fail "the join never reached the channel list"
grep -q "Screen: channels -> lobby" "$log" || fail "the channel was never entered"
grep -q "Screen: lobby -> room" "$log" || fail "the room was never entered"
grep -q "Tour: in the room" "$log" || fail "the tour never ended in the room"
[ -d "$work/appdata/Quorvane/thispc" ] || fail "This PC's folder is not under the cache root"
if grep -qF "$pass" "$log"; then fail "the password is in the log"; fi
grep -q "Tour: click .* (row:This PC" "$log" || fail "the tour never picked This PC in the list"
grep -q "Tour: click .* (Make the room)" "$log" || fail "the tour never made a room"
# The remembered sign-in of test runs: in the user's data folder, for its owner alone, never
# beside the program, and its token not in the log.
token_file="$work/data/Quorvane/Quorvane/session-test.dat"
[ -s "$token_file" ] || fail "no remembered sign-in at $token_file"
mode=$(stat -c %a "$token_file")
[ "$mode" = "600" ] || fail "the remembered sign-in has mode $mode, not 600"
[ ! -e "$(dirname "$lkv")/session-test.dat" ] || fail "a sign-in file lies beside the program"
if grep -qF "$(cat "$token_file")" "$log"; then fail "the token is in the log"; fi
ended=$(sed -n 's/.*Tour: \(.*\)/\1/p' "$log" | tail -n 1)
echo "lkv_join_test: $work/tour/{boot,servers,codename,channels,lobby,room}.png ($ended)"
