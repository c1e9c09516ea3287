#!/bin/sh
# The game's second screenshot run as ctest runs it: a synthetic client folder, the local
# stand-in web service with one account, and `lkv` with the tour's opening (--autotest): it signs
# in, starts the server on This PC, joins it up to the channel list (the lobby when the server
# lists a channel) and takes its picture there (--shot). Checks the exit code, the picture, the
# screens passed and that the password never reached the log.
#   lkv_join_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

if ! /usr/bin/python3 -c "import cryptography" 2>/dev/null; then
    echo "lkv_join_test: the stand-in web service needs python3-cryptography"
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

# This PC keeps its files under the cache root: here, inside the work folder.
log="$work/tour/game.log"
status=0
LOCALAPPDATA="$work/appdata" "$lkv" --data "$work/client" --kesl "$kesl" --settings "$work/s.cfg" \
    --autotest "$work/tour" --user "$user" --pass "$pass" \
    --shot "$work/lobby.png" --shot-frames 30 || status=$?
if [ "$status" -ne 0 ]; then
    echo "lkv ended with $status"; cat "$log"; exit 1
fi
fail() { echo "$1"; cat "$log"; exit 1; }
magic=$(od -An -tx1 -N8 "$work/lobby.png" | tr -d ' \n')
[ "$magic" = "89504e470d0a1a0a" ] || fail "lobby.png is not a PNG"
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
grep -q "Server \"This PC\" (id [1-9][0-9]*) on UDP" "$log" || fail "the server on This PC never started"
grep -q "Screen: servers -> channels" "$log" || fail "the join never reached the channel list"
grep -Eq "Tour: (joined This PC|in the lobby)" "$log" || fail "the tour never ended on the server"
grep -q "Screenshot: $work/lobby.png" "$log" || fail "no screenshot line"
[ -d "$work/appdata/Quorvane/thispc" ] || fail "This PC's folder is not under the cache root"
if grep -qF "$pass" "$log"; then fail "the password is in the log"; fi
# The remembered sign-in of test runs holds the token this run was given.
token_file="$(dirname "$lkv")/session-test.dat"
if [ -s "$token_file" ] && grep -qF "$(cat "$token_file")" "$log"; then fail "the token is in the log"; fi
ended=$(sed -n 's/.*Tour: \(.*\)/\1/p' "$log" | tail -n 1)
echo "lkv_join_test: $work/lobby.png ($ended)"
