#!/bin/sh
# Money as a player meets it, with real clicks (scripts/tests/lkv_drive.py) against the local stand-in
# web service: `lkv` with the drive's money road (--drive --money) signs in, joins This PC and
# enters the lobby. "Ash", a second soldier, has sent the tour an AK-74 (left in the tour's record
# as the service keeps a gift, before the game starts); the tour opens it from the Gift tab and
# finds it on the weapon page; buys the Name Colour in the Item Shop, uses it with a colour picked
# and waits for the colour on its profile; buys the PSU for good in the character shop and sells
# it back from the character page; then the lobby, which lists the tour in its colour. Checks the
# exit code, the pictures, the clicks and the stand-in's record: the gift gone and the AK-74 held,
# the colour kept, the PSU no longer owned and paid back once. Skipped without an X display or
# xdotool.
#   lkv_money_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_money_test
tour_args="--money"
seed_money_accounts() {
    stub_admin_call POST '{"username": "ash", "password": "Ash-pass#1", "code_name": "Ash", "sp": 100000}' >/dev/null
    stub_admin_call POST '{"username": "tour", "sp": 500000, "record": {"gifts": [{"id": 1, "kind": 0, "item": "A002", "days": 0, "from": "Ash"}]}}' >/dev/null
}
tour_setup=seed_money_accounts
tour_wares=1
. "$(dirname "$0")/lkv_tour_run.sh"

shot() { name=$1; shift; /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/$name.png" 1600 900 "$@"; }
for name in money_gift money_weapons money_use_colour money_forces money_force_sold money_lobby; do
    shot "$name" || fail "the picture $name is wrong"
done
# A few regions, in window pixels of 1600 x 900 (page units times 1.5625 by 1.171875): the gift's
# card, the weapon cards, the use dialog's swatches, the character page's cards, the lobby's list.
shot money_gift --lit "gift card" 562 178 1560 345 || fail "the Gift tab shows no gift"
shot money_weapons --lit "weapon cards" 562 225 1560 400 || fail "the weapon page shows no cards"
shot money_use_colour --lit "swatches" 490 345 1120 390 || fail "the use dialog shows no colours"
shot money_forces --lit "force cards" 562 225 1560 400 || fail "the character page shows no cards"

grep -q "Tour: FAIL" "$log" && fail "the tour failed"
for spot in "bar:3" "Gift tab" "Open a gift" "Inventory tab 1" "bar:2" "Name Colour buy" "Buy confirm" \
    "Inventory tab 2" "Name Colour use" "Colour 3" "Use confirm" "bar:0" "Force tab:psu" "Force to buy:psu" \
    "Force to sell:psu" "Deal confirm" "Inventory back"; do
    grep -qF "($spot)" "$log" || fail "the tour never clicked $spot"
done
grep -q "Tour: opened the gift from Ash: the AK-74" "$log" || fail "the gift never became the tour's gun"
grep -q "Tour: the name colour is 3" "$log" || fail "the name colour never reached the profile"
grep -q "Tour: the lobby lists tour in name colour 3" "$log" || fail "the lobby does not show the name colour"
grep -q "Tour: opened the gift, used the Name Colour and sold the force back" "$log" ||
    fail "the tour did not finish the money road"
stub_admin_call GET "" >"$work/state.json"
/usr/bin/python3 - "$work/state.json" <<'PY' || fail "the stand-in's record is not as the tour left it"
import json, sys
state = json.load(open(sys.argv[1]))
acc = next(a for a in state["accounts"].values() if a.get("username") == "tour")
record = acc.get("record", {})
problems = []
if record.get("gifts"):
    problems.append("gifts left: %r" % record.get("gifts"))
if "A002" not in (record.get("weapons") or {}):
    problems.append("the AK-74 is not in the record's weapons: %r" % record.get("weapons"))
if record.get("name_colour") != 3:
    problems.append("name colour %r" % record.get("name_colour"))
if "3" in (record.get("forces") or {}):
    problems.append("the PSU is still in the record's forces: %r" % record.get("forces"))
sells = [e for e in acc.get("ledger", []) if e.get("kind") == "sell"]
if len(sells) != 1:
    problems.append("sales back: %r" % sells)
if problems:
    print("\n".join(problems))
    sys.exit(1)
PY
echo "lkv_money_test: $work/tour/{money_gift,money_weapons,money_use_colour,money_forces,money_force_sold,money_lobby}.png"
