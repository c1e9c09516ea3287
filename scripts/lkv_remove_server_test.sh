#!/bin/sh
# "Remove this server" sticks: a server the player added answers the list's query under another
# name; the player right-clicks its row, picks "Remove this server" and quits (real X input through
# xdotool); the game started again (a screenshot run) lists it no more and its settings keep it
# no more. Skipped without an X display or xdotool.
#   lkv_remove_server_test.sh <make_client_folder> <lkv> <lkvs> <work folder>
set -eu
make_folder=$1
lkv=$2
lkvs=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
    echo "lkv_remove_server_test: needs an X display and xdotool"
    exit 77
fi
"$make_folder" "$work/client" >/dev/null

# The added server: a game server on this machine that calls itself something else.
printf 'name = Renamed Server\nport = 0\nbind_address = 127.0.0.1\n' >"$work/server.cfg"
"$lkvs" --config "$work/server.cfg" --folder "$work/srv" >"$work/lkvs.out" 2>"$work/lkvs.err" &
lkvs_pid=$!
lkv_pid=
cleanup() {
    kill "$lkvs_pid" 2>/dev/null || true
    [ -n "$lkv_pid" ] && kill "$lkv_pid" 2>/dev/null || true
}
trap cleanup EXIT
port=
for _ in $(seq 1 300); do
    port=$(sed -n 's/^lkvs: running on UDP port \([0-9]*\)$/\1/p' "$work/lkvs.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the game server did not start"; cat "$work/lkvs.err"; exit 1; }
printf 'servers = Attic@127.0.0.1:%s\n' "$port" >"$work/s.cfg"

log="$(dirname "$lkv")/game.log"
fail() { echo "$1"; cat "$log"; exit 1; }
run_game() {
    LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" \
        --settings "$work/s.cfg" --kesl "http://127.0.0.1:9/" --size 1600x900 "$@"
}

# The player's run: the list, then the row's menu once the server has answered.
run_game &
lkv_pid=$!
for _ in $(seq 1 600); do
    grep -q "Screen: boot -> servers" "$log" 2>/dev/null && break
    sleep 0.1
done
grep -q "Screen: boot -> servers" "$log" || fail "the server list never showed"
window=
for _ in $(seq 1 100); do
    window=$(xdotool search --name "Quorvane Brackenfall Dazudad" | tail -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no game window"
sleep 3  # the list's query and its answer
# The second row of the list (This PC is the first), and the first entry of its menu.
xdotool mousemove --window "$window" 203 269
sleep 0.3
xdotool click 3
sleep 0.5
xdotool mousemove --window "$window" 240 281
sleep 0.3
xdotool click 1
sleep 1
kill -TERM "$lkv_pid"
wait "$lkv_pid" || fail "the game ended with $? after SIGTERM"
lkv_pid=
grep -q "Attic" "$work/s.cfg" && fail "the removed server is still in the settings: $(grep servers "$work/s.cfg")"

# Started again: the list holds This PC alone.
run_game --shot "$work/after.png" --shot-frames 90 || fail "the screenshot run failed"
grep -q "Attic" "$work/s.cfg" && fail "the removed server came back into the settings"
/usr/bin/python3 "$(dirname "$0")/png_check.py" "$work/after.png" 1600 900 || fail "the picture is wrong"
echo "lkv_remove_server_test: the removed server stays gone ($work/after.png)"
