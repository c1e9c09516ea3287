#!/bin/sh
# The game's shop run as ctest runs it: a synthetic client folder, the local stand-in web
# service with one account (given SP, coins and a reward box before the game starts), and `lkv`
# with the drive's shop road (--drive --shop), whose every click the driver plays into the
# window under X (scripts/tests/lkv_drive.py): it signs in, starts the server on This PC, opens the
# Weapon Shop from the menu bar, rents a weapon through the buy dialog, looks at the weapon
# inventory, turns a capsule of the machine, opens the reward box from the Gift tab and collects
# today's reward in the REWARDS window, keeping a picture of each. Checks the exit code, the
# pictures (1600 x 900, not of one colour, a few regions drawn), the clicks and that the
# stand-in's ledger holds the rental, the capsule and the box once each. Skipped without an X
# display or xdotool.
#   lkv_shop_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_shop_test
tour_args="--shop"
# The account's SP, coins and a gift box (index 4), set through the stand-in's admin route (stub_admin_call).
seed_shop_account() {
    stub_admin_call POST '{"username": "tour", "sp": 500000, "coins": 6, "rewards": {"day": 0, "signed": false, "play": 0, "quests": [], "all": false, "week_at": 0, "minutes": 0, "boxes": [0, 0, 0, 0, 1, 0, 0, 0, 0, 0]}}' >/dev/null
}
tour_setup=seed_shop_account
. "$(dirname "$0")/lkv_tour_run.sh"

for shot in shop_buy shop_weapons capsule_shaking capsule_revealed shop_gifts box_reveal rewards; do
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/$shot.png" 1600 900 ||
        fail "the picture $shot is wrong"
done
# A few regions, in window pixels of 1600 x 900 (page units times 1.5625 by 1.171875): the buy
# dialog's window, the weapon cards, the machine, the result window, the Gift tab's cards, the
# box's window and the REWARDS window's day cells.
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/shop_buy.png" 1600 900 --lit "buy dialog" 480 235 1125 645 ||
    fail "the buy dialog is not drawn"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/shop_weapons.png" 1600 900 --lit "weapon cards" 562 225 1560 400 ||
    fail "the weapon inventory shows no cards"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/capsule_shaking.png" 1600 900 --lit "machine" 100 655 240 785 ||
    fail "the capsule machine is not drawn"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/capsule_revealed.png" 1600 900 --lit "result window" 475 235 1125 655 ||
    fail "the capsule's result window is not drawn"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/shop_gifts.png" 1600 900 --lit "gift cards" 562 178 1560 345 ||
    fail "the Gift tab shows no cards"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/box_reveal.png" 1600 900 --lit "box window" 490 235 1110 605 ||
    fail "the box window is not drawn"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/rewards.png" 1600 900 --lit "day cells" 255 258 1345 365 ||
    fail "the REWARDS window shows no days"

grep -q "Tour: FAIL" "$log" && fail "the tour failed"
for spot in "bar:1" "Weapon to rent" "Buy confirm" "bar:3" "bar:2" "Capsule tab" "Turn it" "Capsule close" \
    "Gift tab" "Open a box" "Box close" "Rewards" "Collect today's"; do
    grep -qF "($spot)" "$log" || fail "the tour never clicked $spot"
done
grep -q "Tour: rented a weapon, turned a capsule, opened a box and collected today's reward" "$log" ||
    fail "the tour did not finish the shop road"
# Each charge once in the stand-in's ledger: the rental (a server sale), the capsule and the box.
stub_admin_call GET "" >"$work/state.json"
/usr/bin/python3 - "$work/state.json" <<'PY' || fail "the ledger is not as the tour made it"
import json, sys
state = json.load(open(sys.argv[1]))
acc = next(a for a in state["accounts"].values() if a.get("username") == "tour")
kinds = [e["kind"] for e in acc.get("ledger", [])]
want = {"ware": 1, "capsule": 1, "box_open": 1}
got = {k: kinds.count(k) for k in want}
if got != want or len(kinds) != 3:
    print("ledger kinds:", kinds)
    sys.exit(1)
PY
echo "lkv_shop_test: $work/tour/{shop_buy,shop_weapons,capsule_shaking,capsule_revealed,shop_gifts,box_reveal,rewards}.png"
