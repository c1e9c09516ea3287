# Sourced by the display tests that run `lkv` against the local stand-in web service. Before
# sourcing: work (the test's folder, emptied here) and test_name. Skips the test (exit 77) without
# an X display or xdotool. After it: $work/s.cfg, the settings file a display run starts the game
# with (the lowest frame limit), $here (the checkout) and
#   skip MESSAGE: ends the test as skipped;
#   webstub_usable: whether python3-cryptography, which the service needs, is installed;
#   start_webstub [ARGUMENTS]: starts the service on a free port in the background ($stub_pid,
#       ended by the EXIT trap's cleanup, which a caller may widen) and waits for the address it
#       prints: $kesl, empty when none came in 10 s;
#   start_lkvs LKVS CONFIG FOLDER: starts a game server in the background ($lkvs_pid, which the
#       caller's cleanup ends) and waits for the UDP port it runs on: $port, or the test fails.
rm -rf "$work"
mkdir -p "$work"
# On the software renderer the frames a display run draws are most of its cost, and a client
# drawing flat out starves the server and the service beside it: the runs play at the game's
# lowest frame limit, as a player on a slow machine would set it.
printf 'max_fps = 30\r\n' >"$work/s.cfg"
skip() { echo "$test_name: $1"; exit 77; }
if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
    skip "needs an X display and xdotool"
fi
here=$(cd "$(dirname "$0")/../.." && pwd)

webstub_usable() { /usr/bin/python3 -c "import cryptography" 2>/dev/null; }

stub_pid=
kesl=
cleanup() { [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null || true; }
trap cleanup EXIT
start_webstub() {
    /usr/bin/python3 "$here/Tools/webstub/webstub.py" --port 0 "$@" >"$work/stub.out" 2>"$work/stub.err" &
    stub_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/stub.out" ] && break
        sleep 0.1
    done
    kesl=$(sed -n 's/.*"url": *"\([^"]*\)".*/\1/p' "$work/stub.out" | head -n 1)
}

start_lkvs() {
    "$1" --config "$2" --folder "$3" >"$work/lkvs.out" 2>"$work/lkvs.err" &
    lkvs_pid=$!
    port=
    for _ in $(seq 1 300); do
        port=$(sed -n 's/^lkvs: running on UDP port \([0-9]*\)$/\1/p' "$work/lkvs.out")
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "the game server did not start"; cat "$work/lkvs.err"; exit 1; }
}

# The stand-in's admin routes: stub_admin_call POST JSON makes or changes an account (/_stub/account),
# stub_admin_call GET "" prints the state (/_stub/state).
stub_admin_call() {
    /usr/bin/python3 - "$kesl" "$admin_token" "$1" "$2" <<'PY'
import json, sys, urllib.request
url, token, method, body = sys.argv[1:5]
req = urllib.request.Request(url.rstrip("/") + "/_stub/" + ("account" if method == "POST" else "state"),
                             data=body.encode() if method == "POST" else None, method=method,
                             headers={"X-Stub-Token": token, "Content-Type": "application/json"})
print(urllib.request.urlopen(req, timeout=10).read().decode())
PY
}
