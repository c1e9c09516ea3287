# Sourced by the tour's display tests: plays `lkv`'s tour under X against the local stand-in web
# service and checks what every tour run must end with. Before sourcing: make_folder, lkv, work,
# test_name, and tour_args (extra arguments of `lkv`). After it: $log (the game's log), $here (the
# checkout), $user, $pass, and fail MESSAGE. Exits 77 (skipped) without an X display, xdotool or
# python3-cryptography.
rm -rf "$work"
mkdir -p "$work"

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
    echo "$test_name: needs an X display and xdotool"
    exit 77
fi
if ! /usr/bin/python3 -c "import cryptography" 2>/dev/null; then
    echo "$test_name: the stand-in web service needs python3-cryptography"
    exit 77
fi
"$make_folder" "$work/client" >/dev/null

user=tour
pass='Tour-pass#7'
here=$(cd "$(dirname "$0")/.." && pwd)
/usr/bin/python3 "$here/Tools/webstub/webstub.py" --port 0 --seed-account "$user:$pass" \
    >"$work/stub.out" 2>"$work/stub.err" &
stub_pid=$!
cleanup() { kill "$stub_pid" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 1 100); do
    [ -s "$work/stub.out" ] && break
    sleep 0.1
done
kesl=$(sed -n 's/.*"url": *"\([^"]*\)".*/\1/p' "$work/stub.out" | head -n 1)
[ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }

# This PC keeps its files under the cache root, the remembered sign-in lives in the user's data
# folder: both here, inside the work folder.
log="$work/tour/game.log"
mkdir -p "$work/tour"
: >"$log"
# shellcheck disable=SC2086  # tour_args is a list of words
LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" \
    --kesl "$kesl" --settings "$work/s.cfg" --autotest "$work/tour" --user "$user" \
    $tour_args --size 1600x900 &
lkv_pid=$!
drive_status=0
/usr/bin/python3 "$here/scripts/lkv_drive.py" "$log" "$lkv_pid" --user "$user" --password "$pass" \
    >"$work/drive.out" 2>&1 || drive_status=$?
status=0
wait "$lkv_pid" || status=$?
fail() { echo "$1"; cat "$log"; cat "$work/drive.out"; exit 1; }
[ "$status" -eq 0 ] || fail "lkv ended with $status"
[ "$drive_status" -eq 0 ] || fail "the driver could not play an input"
