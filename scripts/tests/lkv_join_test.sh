#!/bin/sh
# The game's second screenshot run as ctest runs it: a synthetic client folder, the local
# stand-in web service with one account, and `lkv` with the drive (--drive), whose
# every key and click the driver plays into the window under X (scripts/tests/lkv_drive.py): it signs
# in, starts the server on This PC, joins it, enters the first channel, makes a room through the
# NEW ROOM window, types two chat lines in the room after one click and ends there, keeping a
# picture of every screen it passes. Checks the exit code, the pictures of the servers, channels,
# lobby and room screens (1600 x 900, not of one colour; soldiers on the channel page's force
# cards and in the room), the screens passed, the chat lines, the remembered sign-in in the user's
# data folder and that neither password nor token reached the log. Skipped without an X display
# or xdotool.
#   lkv_join_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_join_test
tour_args=""
. "$(dirname "$0")/lkv_tour_run.sh"
for screen in boot servers codename channels lobby room; do
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/$screen.png" 1600 900 ||
        fail "the picture of the $screen screen is wrong"
done
# The model stage's soldiers: on the channel page's two force cards and in the room.
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/channels.png" 1600 900 \
    --lit "first force card" 900 625 1030 740 --lit "second force card" 1290 625 1420 740 ||
    fail "the channel page's force cards show no soldiers"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/room.png" 1600 900 --lit "soldier" 100 250 230 600 ||
    fail "the room shows no soldier"

grep -q "Tour: FAIL" "$log" && fail "the tour failed"
grep -q "Server \"This PC\" (id [1-9][0-9]*) on UDP" "$log" || fail "the server on This PC never started"
grep -q "Screen: servers -> channels" "$log" || fail "the join never reached the channel list"
grep -q "Screen: channels -> lobby" "$log" || fail "the channel was never entered"
grep -q "Screen: lobby -> room" "$log" || fail "the room was never entered"
grep -q "Tour: in the room" "$log" || fail "the tour never ended in the room"
# Two chat lines typed after one click on the room's chat input, each sent with Enter.
grep -q "Tour: room chat: second line from the tour" "$log" || fail "the second chat line typed never went out"
grep -q "Tour: click .* (Room chat mode)" "$log" || fail "the tour never opened the chat-mode list"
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
