#!/bin/sh
# The tour under X: `lkv --autotest` with nobody at the keyboard against the stand-in web service
# started with --dev (the staff role the tour asks for), on fresh This PC and replays folders,
# then scripts/tests/tour_check.py on what it left.
# Usage: lkv_tour_main_test.sh MAKE_CLIENT_FOLDER LKV WORK [LKV ARGUMENTS...]
# The pictures the run must take are in $tour_expect (the test's list, commas between names).
set -eu
make_folder=$1
lkv=$2
work=$3
shift 3
test_name=$(basename "$work")
. "$(dirname "$0")/webstub_start.sh"
webstub_usable || skip "the stand-in web service needs python3-cryptography"
# The service pays a granted gun's sell-back by the catalog's price, which it learns here.
"$make_folder" --service-prices "$work/prices.json" "$work/client" >/dev/null
start_webstub --dev --prices "$work/prices.json"
[ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }

status=0
LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" \
    --kesl "$kesl" --settings "$work/s.cfg" --autotest "$work/tour" --size 960x540 "$@" || status=$?
/usr/bin/python3 "$here/scripts/tests/tour_check.py" "$work/tour" --status "$status" --expect "${tour_expect:-}" || {
    grep "autotest:" "$work/tour/game.log" | tail -n 40
    exit 1
}
