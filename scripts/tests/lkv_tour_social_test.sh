#!/bin/sh
# The tour's social series under X with company: the stand-in web service (--dev, an admin token
# of this run's own), a standalone game server registered with it, and Bob, Carol and Dave
# (lkv_tour_personas) on that server beside `lkv --autotest --social --server`, so that all meet
# on one server; then scripts/tests/tour_check.py on what the tour left.
# Usage: lkv_tour_social_test.sh MAKE_CLIENT_FOLDER LKV LKVS LKV_TOUR_PERSONAS WORK [LKV ARGUMENTS...]
# The pictures the run must take are in $tour_expect (the test's list, commas between names).
set -eu
make_folder=$1
lkv=$2
lkvs=$3
personas=$4
work=$5
shift 5
test_name=$(basename "$work")
. "$(dirname "$0")/webstub_start.sh"
webstub_usable || skip "the stand-in web service needs python3-cryptography"
"$make_folder" "$work/client" >/dev/null

token=$(/usr/bin/python3 -c "import secrets; print(secrets.token_hex(16))")
start_webstub --dev --admin-token "$token"
[ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }

# The server's identity, registered with the stand-in; its seed stays readable by us alone.
mkdir -p "$work/server"
server_id=$(/usr/bin/python3 - "$kesl" "$token" "$work/server/identity.cfg" <<'PY'
import json, os, secrets, sys, urllib.request
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat
kesl, token, path = sys.argv[1:4]
seed = secrets.token_bytes(32)
public = Ed25519PrivateKey.from_private_bytes(seed).public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
ask = urllib.request.Request(kesl.rstrip("/") + "/_stub/server", method="POST",
                             data=json.dumps({"pubkey": public.hex(), "name": "Social server"}).encode(),
                             headers={"X-Stub-Token": token, "Content-Type": "application/json"})
server_id = json.load(urllib.request.urlopen(ask, timeout=15))["id"]
fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
os.write(fd, f"server_id = {server_id}\nseed = {seed.hex()}\n".encode())
os.close(fd)
print(server_id)
PY
)
printf 'name = Social server\nport = 0\nbind_address = 127.0.0.1\nkesl = %s\nidentity = %s\n' \
    "$kesl" "$work/server/identity.cfg" >"$work/server/server.cfg"
lkvs_pid=
personas_pid=
cleanup() {
    [ -n "$personas_pid" ] && kill "$personas_pid" 2>/dev/null || true
    [ -n "$lkvs_pid" ] && kill "$lkvs_pid" 2>/dev/null || true
    kill "$stub_pid" 2>/dev/null || true
}
start_lkvs "$lkvs" "$work/server/server.cfg" "$work/server"

# The personas make their accounts, hold the system mail and the tour's clan, then keep company
# for longer than the series lasts; they end with the run.
LKV_STUB_ADMIN_TOKEN="$token" "$personas" "$kesl" "127.0.0.1:$port" "$server_id" --folder "$work/personas" \
    --for 600 >"$work/personas.out" 2>&1 &
personas_pid=$!
for _ in $(seq 1 100); do
    grep -q "leads" "$work/personas.out" && break
    kill -0 "$personas_pid" 2>/dev/null || { echo "the personas ended early"; cat "$work/personas.out"; exit 1; }
    sleep 0.1
done

status=0
LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" \
    --kesl "$kesl" --settings "$work/s.cfg" --autotest "$work/tour" --size 960x540 \
    --server "127.0.0.1:$port" --social "$@" || status=$?
/usr/bin/python3 "$here/scripts/tests/tour_check.py" "$work/tour" --status "$status" --expect "${tour_expect:-}" || {
    grep "autotest:" "$work/tour/game.log" | tail -n 40
    echo "--- the personas:"
    tail -n 30 "$work/personas.out"
    exit 1
}
