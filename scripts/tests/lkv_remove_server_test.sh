#!/bin/sh
# "Remove this server" sticks. The player's settings hold a server he added, "Attic": a game
# server on this machine that answers the list's query as "Renamed Server". `lkv --drive
# --remove-server` waits for its answer and asks the driver (scripts/tests/lkv_drive.py) for the
# player's input as real X events: a right click on its row, then "Remove this server" in the
# row's menu; the game ends by itself. Started again with the same settings, the tour finds no
# server the player added. Checks both runs' exit codes and endings, the settings file after each,
# and the pictures: the row's menu open over the list, the list after the removal and after the
# restart (1600 x 900, not of one colour; the row below This PC empty after the restart).
# The local stand-in web service serves the list (the game asks the servers on it, the player's
# own among them, once the list has come). Skipped without an X display, xdotool or
# python3-cryptography.
#   lkv_remove_server_test.sh <make_client_folder> <lkv> <lkvs> <work folder>
set -eu
make_folder=$1
lkv=$2
lkvs=$3
work=$4
test_name=lkv_remove_server_test
. "$(dirname "$0")/webstub_start.sh"
webstub_usable || skip "the stand-in web service needs python3-cryptography"
"$make_folder" "$work/client" >/dev/null

start_webstub
[ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }
printf 'name = Renamed Server\nport = 0\nbind_address = 127.0.0.1\n' >"$work/server.cfg"
lkvs_pid=
cleanup() {
    kill "$stub_pid" 2>/dev/null || true
    [ -n "$lkvs_pid" ] && kill "$lkvs_pid" 2>/dev/null || true
}
start_lkvs "$lkvs" "$work/server.cfg" "$work/srv"
printf 'servers = Attic@127.0.0.1:%s\n' "$port" >>"$work/s.cfg"

# One run of the tour into its own folder: $log is its log; fails unless the game and the driver
# both end with 0.
fail() { echo "$1"; cat "$log" "$drive_out"; exit 1; }
run_tour() {
    log="$work/$1/game.log"
    drive_out="$work/$1/drive.out"
    mkdir -p "$work/$1"
    : >"$log"
    LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" \
        --settings "$work/s.cfg" --kesl "$kesl" --drive "$work/$1" --remove-server \
        --size 1600x900 &
    lkv_pid=$!
    drive_status=0
    /usr/bin/python3 "$here/scripts/tests/lkv_drive.py" "$log" "$lkv_pid" >"$drive_out" 2>&1 || drive_status=$?
    status=0
    wait "$lkv_pid" || status=$?
    [ "$status" -eq 0 ] || fail "lkv ended with $status"
    [ "$drive_status" -eq 0 ] || fail "the driver could not play an input"
}

run_tour first
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
grep -q "Tour: .* at 127.0.0.1:$port answered" "$log" || fail "the added server never answered"
grep -q "Tour: right-click .* (row:" "$log" || fail "the tour never right-clicked the server's row"
grep -q "Tour: click .* (Remove this server)" "$log" || fail "the tour never picked Remove this server"
grep -q "Servers: 127.0.0.1:$port removed" "$log" || fail "the game never removed the server"
grep -q "Tour: removed the server at 127.0.0.1:$port" "$log" || fail "the tour never saw the server go"
grep -q "Attic" "$work/s.cfg" && fail "the removed server is still in the settings: $(grep servers "$work/s.cfg")"
for picture in servers_menu servers; do
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/first/$picture.png" 1600 900 ||
        fail "the picture $picture of the first run is wrong"
done
row=$(sed -n 's/.*Tour: right-click \([0-9]*\) \([0-9]*\) (row:.*/\1 \2/p' "$log" | head -n 1)

# Started again with the same settings: the list holds no server the player added.
run_tour second
grep -q "Tour: FAIL" "$log" && fail "the tour failed after the restart"
grep -q "Tour: the list holds no server the player added" "$log" || fail "the removed server came back"
grep -q "Attic" "$work/s.cfg" && fail "the removed server came back into the settings"
# Where Attic's name was drawn, nothing is now.
set -- $row
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/second/servers.png" 1600 900 \
    --dark "row below This PC" "$(($1 - 60))" "$(($2 - 8))" "$(($1 + 60))" "$(($2 + 8))" ||
    fail "the picture of the list after the restart is wrong"
echo "lkv_remove_server_test: $work/first/{servers_menu,servers}.png, $work/second/servers.png"
