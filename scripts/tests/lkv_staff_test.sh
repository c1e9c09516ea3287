#!/bin/sh
# The staff panel under X, through keys and clicks the driver plays into the window
# (scripts/tests/lkv_drive.py): the tour's account is a global Game Master at the stand-in web service;
# it signs in, starts This PC, enters the lobby and opens the staff panel with F9. A second
# soldier, Bob (lkv_second_soldier, a session of his own), joins This PC and reports the tour's
# soldier; the tour marks the report actioned; on the Channels tab it makes a channel with New and
# Save, which the server then lists; it looks at the Servers tab; on the Accounts tab it finds Bob
# on this server and kicks him (his session sees the disconnection), then finds him on every
# server and mutes him, which the stand-in keeps. In the editors it makes a calendar event from the
# template and saves it (the stand-in keeps it), types a weapon's for-good price as twice the
# catalog's, makes it "Rentable 7 / 30 / 90 days" and saves the shop: a third soldier, Cara, then
# finds that weapon rented for 7 days at the new price and buys it, and is charged that. The stand-in then answers the next
# calendar save as it answers a global Moderator (a forced reply: a real demotion reaches the
# panel within seconds and takes the tab away): the refused save keeps its edits. Checks the
# log, the soldiers' output, the stand-in's answers and the pictures of the Reports, Channels,
# Servers and Accounts tabs, the calendar, the Boxes page, the Catalog and the capsule machine in a
# few regions. Skipped without an X display or xdotool.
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
buyer_pid=
demote_pid=
setup_staff() {
    stub_admin POST /_stub/account '{"username": "tour", "global_role": 2}' >/dev/null
    stub_admin POST /_stub/account '{"username": "bob", "password": "password1", "code_name": "Bob"}' >/dev/null
    mkdir -p "$work/tour" "$work/second"
    : >"$work/tour/game.log"
    "$second" "$kesl" bob password1 "$work/tour/game.log" "$work/second" tour >"$work/second.out" 2>&1 &
    second_pid=$!
    stub_admin POST /_stub/account '{"username": "cara", "password": "password1", "code_name": "Cara", "sp": 200000}' >/dev/null
    mkdir -p "$work/buyer"
    "$second" "$kesl" cara password1 "$work/tour/game.log" "$work/buyer" buy:7 >"$work/buyer.out" 2>&1 &
    buyer_pid=$!
    # Once the calendar is saved the stand-in refuses the next save as it refuses a global Moderator.
    (
        i=0
        while [ $i -lt 1200 ] && ! grep -q "Tour: staff: the calendar is saved" "$work/tour/game.log" 2>/dev/null; do
            sleep 0.25
            i=$((i + 1))
        done
        stub_admin POST /_stub/force '{"method": "POST", "path": "/v1/staff/rewards", "status": 403, "body": {"error": "Only QRVN OBT Game Masters and Admins may do that.", "code": "forbidden"}}' >/dev/null
    ) &
    demote_pid=$!
    # The EXIT trap's cleanup ends them too, whatever way the test ends.
    cleanup() {
        [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null || true
        [ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null || true
        [ -n "$buyer_pid" ] && kill "$buyer_pid" 2>/dev/null || true
        [ -n "$demote_pid" ] && kill "$demote_pid" 2>/dev/null || true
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
grep -q "Tour: staff: the calendar is saved" "$log" || fail "the calendar was never saved"
grep -q "Tour: staff: the shop rents" "$log" || fail "the shop never rented the weapon at the new prices"
grep -q "Tour: staff: the refused save kept its edits" "$log" || fail "the refused save lost its edits"
buyer_status=0
wait "$buyer_pid" || buyer_status=$?
cat "$work/buyer.out"
[ "$buyer_status" -eq 0 ] || fail "the third soldier did not buy the rented weapon"
grep -q "second soldier: bought it" "$work/buyer.out" || fail "the third soldier's purchase never came back"
week_price=$(sed -n 's/.*Tour: staff: the shop rents .* for 7 days at \([0-9]*\).*/\1/p' "$log" | head -n 1)
[ -n "$week_price" ] || fail "the tour never said what the weapon rents for"
grep -q "second soldier: buying .* for 7 days at $week_price\$" "$work/buyer.out" ||
    fail "the third soldier did not find the weapon at the new price ($week_price)"
# The stand-in's state and log: the saved calendar holds the template's event, Cara was charged the
# new price for 7 days, and the second save was refused.
stub_admin GET /_stub/state "" >"$work/stub_state.json"
stub_admin GET "/_stub/log?since=0" "" | /usr/bin/python3 -c '
import json, sys
state = json.load(open(sys.argv[1]))
entries = json.load(sys.stdin)["entries"]
events = (state.get("rewards_config") or {}).get("events") or []
saved = any(ev.get("name") == "Christmas" for ev in events)
charged = any(p.get("amount") == int(sys.argv[2]) and p.get("days") == 7
              for acc in state["accounts"].values() if acc.get("code_name") == "Cara"
              for p in acc.get("purchases", []))
refused = any(e.get("path") == "/v1/staff/rewards" and e.get("method") == "POST" and e.get("status") == 403
              for e in entries)
for ok, why in ((saved, "the stand-in never kept the saved event"),
                (charged, "Cara was never charged the new price for 7 days"),
                (refused, "the stand-in never refused the second save")):
    if not ok:
        print(why)
        sys.exit(1)' "$work/stub_state.json" "$week_price" || fail "the stand-in did not see the editors' saves as it should"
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
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_$tab.png" 1600 900 \
        --lit "title" 150 96 700 112 --lit "tab bar" 140 125 1450 150 ||
        fail "the picture of the staff panel's $tab tab is wrong"
done
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_reports.png" 1600 900 \
    --lit "the report's row" 178 218 260 234 --lit "its detail" 845 216 925 232 ||
    fail "the Reports tab shows no report"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_channels.png" 1600 900 \
    --lit "channel rows" 180 200 700 400 --lit "the editor" 740 190 1430 240 ||
    fail "the Channels tab shows no channels or no editor"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_servers.png" 1600 900 \
    --lit "server row" 180 219 255 235 || fail "the Servers tab lists no server"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_accounts.png" 1600 900 \
    --lit "the card" 170 260 660 480 || fail "the Accounts tab shows no card"
# The editors: page (x, y) is picture (1.5625 x, 1.171875 y).
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_events.png" 1600 900 \
    --lit "the calendar's rows" 169 211 637 305 --lit "the event's fields" 666 211 1431 258 ||
    fail "the calendar shows no event"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_rewards.png" 1600 900 \
    --lit "the boxes" 169 223 466 551 --lit "the prizes" 491 277 1431 352 || fail "the Boxes page shows no prizes"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_shop.png" 1600 900 \
    --lit "the wares" 169 286 684 469 --lit "the offers" 712 305 1431 445 || fail "the Catalog shows no offers"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/staff_capsules.png" 1600 900 \
    --lit "the capsules" 169 274 528 352 --lit "the capsule" 556 248 1431 305 ||
    fail "the capsule machine shows no capsule"
echo "lkv_staff_test: $work/tour/staff_{reports,channels,servers,accounts,events,rewards,shop,capsules}.png"
