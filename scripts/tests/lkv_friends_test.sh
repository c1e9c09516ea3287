#!/bin/sh
# The social windows played as a player plays them: `lkv` with the tour's opening and --social,
# every key and click played into the window under X (scripts/tests/lkv_drive.py), against the local
# stand-in web service. The tour signs in, joins This PC and enters the lobby; it opens FRIENDS
# from the menu bar and asks "Bee" by code name; Bee, a second account that a helper beside the
# run plays through the service's routes, accepts and leaves a message; the tour whispers Bee,
# opens the Inbox, right-clicks a soldier in the lobby list and takes the menu's Whisper, answers
# an invitation no, makes a room and opens the invite dialog. Checks the exit code, the pictures
# (the FRIENDS window with its rows, the Inbox, the soldier menu, the invitation and the invite
# dialog) in a few regions, and what the service saw. Skipped without an X display or xdotool.
#   lkv_friends_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_friends_test
tour_args="--social"

# Bee: made before the game starts; once the tour has asked her, she accepts and writes.
before_tour() {
    /usr/bin/python3 - "$kesl" "$work/stub.out" "$log" >"$work/bee.out" 2>&1 <<'PY' &
import json, sys, time, urllib.request
base, hello, log = sys.argv[1], sys.argv[2], sys.argv[3]
admin = json.loads(open(hello).read().splitlines()[0])["admin_token"]

def call(method, path, body, headers):
    req = urllib.request.Request(base.rstrip("/") + path, method=method, data=json.dumps(body).encode(),
                                 headers=dict(headers, **{"Content-Type": "application/json"}))
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read() or b"{}")

bee = call("POST", "/_stub/account", {"username": "bee", "password": "Bee-pass#1", "code_name": "Bee"},
           {"X-Stub-Token": admin})
auth = {"Authorization": "Bearer " + bee["token"]}
print("Bee is account", bee["id"], flush=True)
give_up = time.time() + 240
while time.time() < give_up:
    if "Tour: asked Bee to be friends" in open(log, encoding="utf-8", errors="replace").read():
        break
    time.sleep(0.2)
else:
    sys.exit("the tour never asked Bee")
print(call("POST", "/v1/friends", {"op": "accept", "code_name": "tour"}, auth)["text"], flush=True)
print(call("POST", "/v1/mail", {"op": "send", "to": "tour", "text": "Welcome aboard. Meet me in Alpha."},
           auth)["text"], flush=True)
PY
    bee_pid=$!
}

. "$(dirname "$0")/lkv_tour_run.sh"
wait "${bee_pid:-}" 2>/dev/null || fail "Bee's helper failed: $(cat "$work/bee.out")"

for shot in friends friends_inbox soldier_menu invitation invite; do
    [ -s "$work/tour/$shot.png" ] || fail "no picture $shot.png"
done
# A few regions of each picture, in pixels of the 1600 x 900 window (page units times 1.5625
# across and 1.171875 down): titles, rows and texts drawn where the windows put them.
shot() { name=$1; shift; /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/$name.png" 1600 900 "$@"; }
shot friends --lit "window title" 245 108 400 136 --lit "the chosen tab" 247 145 372 176 \
    --lit "Bee's row" 322 262 380 282 || fail "the FRIENDS window shows no rows"
shot friends_inbox --lit "Bee's name" 278 250 330 266 --lit "Bee's message" 280 270 480 287 ||
    fail "the Inbox shows no message"
shot soldier_menu --lit "the menu" 1195 220 1330 320 || fail "the soldier menu is not drawn"
shot invitation --lit "invitation text" 728 355 900 372 --lit "map picture" 503 354 703 465 ||
    fail "the invitation shows no text"
shot invite --lit "invite title" 483 176 700 201 --lit "nobody free" 505 307 800 322 ||
    fail "the invite dialog shows no title"

grep -q "Tour: FAIL" "$log" && fail "the tour failed"
grep -q "Tour: click .* (Friends)" "$log" || fail "the Friends button was never clicked"
grep -q "Tour: Bee is a friend and left a message" "$log" || fail "Bee's yes never arrived"
grep -q "Tour: whispered Bee" "$log" || fail "the whisper never went out"
grep -q "Tour: right-click .* (soldier:Bee)" "$log" || fail "the lobby list was never right-clicked"
grep -q "Tour: the menu's Whisper set the chat to Bee" "$log" || fail "the menu's Whisper did nothing"
grep -q "Tour: the invitation was answered no" "$log" || fail "the invitation was not answered"
grep -q "Tour: the social windows ended in the room" "$log" || fail "the tour did not end in the room"
if grep -qF "$pass" "$log"; then fail "the password is in the log"; fi
ended=$(sed -n 's/.*Tour: \(.*\)/\1/p' "$log" | tail -n 1)
echo "lkv_friends_test: $work/tour/{friends,friends_inbox,soldier_menu,invitation,invite}.png ($ended)"
