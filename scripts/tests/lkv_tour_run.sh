# Sourced by the tour's display tests: plays `lkv`'s tour under X against the local stand-in web
# service and checks what every tour run must end with. Before sourcing: make_folder, lkv, work,
# test_name, and tour_args (extra arguments of `lkv`); optionally tour_setup and tour_wares. After it: $log (the game's log), $here (the
# checkout), $user, $pass, and fail MESSAGE. Exits 77 (skipped) without an X display, xdotool or
# python3-cryptography.
. "$(dirname "$0")/webstub_start.sh"
webstub_usable || skip "the stand-in web service needs python3-cryptography"
# With tour_wares set, the stand-in knows the wares as the game does (names, prices, what an item
# does when used).
stub_wares=
if [ -n "${tour_wares:-}" ]; then
    "$make_folder" --service-prices "$work/prices.json" "$work/client" >/dev/null
    stub_wares="--prices $work/prices.json"
else
    "$make_folder" "$work/client" >/dev/null
fi

user=tour
pass='Tour-pass#7'
# shellcheck disable=SC2086  # stub_wares is a list of words
start_webstub --seed-account "$user:$pass" $stub_wares
[ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }
admin_token=$(sed -n 's/.*"admin_token": *"\([^"]*\)".*/\1/p' "$work/stub.out" | head -n 1)
# A test's own preparation of the stand-in (tour_setup, a command), before the game starts.
[ -z "${tour_setup:-}" ] || eval "$tour_setup"

# This PC keeps its files under the cache root, the remembered sign-in lives in the user's data
# folder: both here, inside the work folder.
log="$work/tour/game.log"
mkdir -p "$work/tour"
: >"$log"
# A test may set up more before the game starts (more accounts, a helper that answers the tour).
if command -v before_tour >/dev/null 2>&1; then before_tour; fi
# shellcheck disable=SC2086  # tour_args is a list of words
LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" \
    --kesl "$kesl" --settings "$work/s.cfg" --drive "$work/tour" --user "$user" \
    $tour_args --size 1600x900 &
lkv_pid=$!
drive_status=0
/usr/bin/python3 "$here/scripts/tests/lkv_drive.py" "$log" "$lkv_pid" --user "$user" --password "$pass" \
    >"$work/drive.out" 2>&1 || drive_status=$?
status=0
wait "$lkv_pid" || status=$?
fail() { echo "$1"; cat "$log"; cat "$work/drive.out"; exit 1; }
[ "$status" -eq 0 ] || fail "lkv ended with $status"
[ "$drive_status" -eq 0 ] || fail "the driver could not play an input"
