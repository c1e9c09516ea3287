#!/bin/sh
# The staff panel under X, through keys and clicks the driver plays into the window
# (scripts/lkv_drive.py): the tour's account is a global Game Master at the stand-in web service;
# it signs in, starts This PC, enters the lobby and opens the staff panel with F9. A second
# soldier, Bob (lkv_second_soldier, a session of his own), joins This PC and reports the tour's
# soldier; the tour marks the report actioned; on the Channels tab it makes a channel with New and
# Save, which the server then lists; it looks at the Servers tab; on the Accounts tab it finds Bob
# on this server and kicks him (his session sees the disconnection), then finds him on every
# server and mutes him, which the stand-in keeps. Checks the log, the second soldier's output, the
# stand-in's answer and the pictures of the Reports, Channels, Servers and Accounts tabs in a few
# regions. Skipped without an X display or xdotool.
#   lkv_staff_test.sh <make_client_folder> <lkv> <lkv_second_soldier> <work folder>
set -eu
make_folder=$1
lkv=$2
second=$3
work=$4
test_name=lkv_staff_test
tour_args="--staff"

# The stand-in's own calls: the tour's account made a Game Master, and a second account to act on.
stub_admin() {
    /usr/bin/python3 - "$kesl" "$work/stub.out" "$1" "$2" "$3" <<'PY'
import json, sys, urllib.request
url, hello, method, path, body = sys.argv[1:6]
token = json.loads(open(hello).readline())["admin_token"]
ask = urllib.request.Request(url.rstrip("/") + path, method=method, data=body.encode() if body else None,
                             headers={"X-Stub-Token": token, "Content-Type": "application/json"})
print(urllib.request.urlopen(ask).read().decode())
PY
}
second_pid=
setup_staff() {
    stub_admin POST /_stub/account '{"username": "tour", "global_role": 2}' >/dev/null
    stub_admin POST /_stub/account '{"username": "bob", "password": "password1", "code_name": "Bob"}' >/dev/null
    mkdir -p "$work/tour" "$work/second"
    : >"$work/tour/game.log"
    "$second" "$kesl" bob password1 "$work/tour/game.log" "$work/second" tour >"$work/second.out" 2>&1 &
    second_pid=$!
    # The EXIT trap's cleanup ends him too, whatever way the test ends.
    cleanup() {
        [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null || true
        [ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null || true
    }
}
tour_setup=setup_staff
. "$(dirname "$0")/lkv_tour_run.sh"

second_status=0
wait "$second_pid" || second_status=$?
cat "$work/second.out"
[ "$second_status" -eq 0 ] || fail "the second soldier did not end as he should"
grep -q "second soldier: reported tour" "$work/second.out" || fail "the second soldier never reported"
grep -q "second soldier: put off" "$work/second.out" || fail "the second soldier's session never saw the kick"
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
grep -q "Tour: staff: the report is actioned" "$log" || fail "the report was never actioned"
grep -q "Tour: staff: Bob is off the server" "$log" || fail "Bob was never kicked"
grep -q "Tour: press F9" "$log" || fail "the tour never pressed F9"
grep -q "Tour: staff: the server lists the new channel" "$log" || fail "the new channel was never listed"
grep -q "Tour: staff: bob is muted on every server" "$log" || fail "the every-server mute never came back"
grep -q "Tour: in the staff panel" "$log" || fail "the tour never ended in the staff panel"
# The stand-in muted Bob's account: its answer to the panel's call carries the account as kept.
stub_admin GET "/_stub/log?since=0" "" | /usr/bin/python3 -c '
import json, sys
entries = json.load(sys.stdin)["entries"]
muted = False
for e in entries:
    if e.get("path") != "/v1/staff/action":
        continue
    reply = e.get("reply")
    reply = json.loads(reply) if isinstance(reply, str) else reply or {}
    card = reply.get("card") or {}
    muted = muted or (card.get("code_name") == "Bob" and card.get("muted_until", 0) > 0)
sys.exit(0 if muted else 1)' || fail "the stand-in did not mute Bob's account"

# Pictures of 1600 x 900; the page of 1024 x 768 over them. The panel's window and its tab
# bar are drawn on each; the lists' rows on the Channels and Servers tabs.
for tab in reports channels servers accounts; do
    /usr/bin/python3 "$here/scripts/png_check.py" "$work/tour/staff_$tab.png" 1600 900 \
        --lit "title" 150 96 700 112 --lit "tab bar" 140 125 1450 150 ||
        fail "the picture of the staff panel's $tab tab is wrong"
done
/usr/bin/python3 "$here/scripts/png_check.py" "$work/tour/staff_reports.png" 1600 900 \
    --lit "the report's row" 178 218 260 234 --lit "its detail" 845 216 925 232 ||
    fail "the Reports tab shows no report"
/usr/bin/python3 "$here/scripts/png_check.py" "$work/tour/staff_channels.png" 1600 900 \
    --lit "channel rows" 180 200 700 400 --lit "the editor" 740 190 1430 240 ||
    fail "the Channels tab shows no channels or no editor"
/usr/bin/python3 "$here/scripts/png_check.py" "$work/tour/staff_servers.png" 1600 900 \
    --lit "server row" 180 219 255 235 || fail "the Servers tab lists no server"
/usr/bin/python3 "$here/scripts/png_check.py" "$work/tour/staff_accounts.png" 1600 900 \
    --lit "the card" 170 260 660 480 || fail "the Accounts tab shows no card"
echo "lkv_staff_test: $work/tour/staff_{reports,channels,servers,accounts}.png"
