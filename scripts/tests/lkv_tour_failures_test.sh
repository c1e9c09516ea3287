#!/bin/sh
# Tours that must fail: each exits with the tour's failure status (2) and its last line counts
# what failed. The stand-in web service stopped 25 s into the run; a game server that never
# answers (stuck on the server list); a room asked for on a map nobody has (refused, or made on
# another map: a failure either way).
# Usage: lkv_tour_failures_test.sh MAKE_CLIENT_FOLDER LKV WORK
set -u
make_folder=$1
lkv=$2
work=$3
root=$work
test_name=$(basename "$root")
. "$(dirname "$0")/webstub_start.sh"
webstub_usable || skip "the stand-in web service needs python3-cryptography"
"$make_folder" "$root/client" >/dev/null
faults=0
sink_pid=
stubs=
cleanup() {
    for pid in $stubs $sink_pid; do kill "$pid" 2>/dev/null; done
    true
}

# tour CASE [LKV ARGUMENTS...]: starts the case's own stand-in, then the tour in the background on
# fresh folders under $root/CASE (their processes in lkv_CASE and stub_CASE). The cases play at
# once: each waits out a watchdog or a dead service, and they take no input.
tour() {
    name=$1
    shift
    work="$root/$name"
    mkdir -p "$work"
    start_webstub --dev
    [ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }
    LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$root/client" --kesl "$kesl" \
        --settings "$root/$name.cfg" --autotest "$work/tour" --size 960x540 "$@" &
    eval "lkv_$name=\$! stub_$name=\$stub_pid"
    stubs="$stubs $stub_pid"
    stub_pid=
}

# ended CASE WHAT LINE...: the tour exited 2, its last line counts at least one failure and agrees
# with the log (scripts/tests/tour_check.py), and each LINE (a grep -E pattern) is in the log.
ended() {
    work="$root/$1"
    eval "pid=\$lkv_$1 stub=\$stub_$1"
    what=$2
    shift 2
    status=0
    wait "$pid" || status=$?
    kill "$stub" 2>/dev/null
    wait "$stub" 2>/dev/null
    log="$work/tour/game.log"
    bad=$faults
    [ "$status" -eq 2 ] || { echo "$what: exit $status, not 2"; faults=$((faults + 1)); }
    grep -Eq "autotest: finished at stage [0-9]+: [1-9][0-9]* checks failed" "$log" ||
        { echo "$what: the last line counts no failure"; faults=$((faults + 1)); }
    /usr/bin/python3 "$here/scripts/tests/tour_check.py" "$work/tour" --status "$status" >"$work/check.out"
    if grep -Eq "counts [0-9]+ failed checks|exited with 0 after" "$work/check.out"; then
        echo "$what: the checker disagrees with the run:"; cat "$work/check.out"; faults=$((faults + 1))
    fi
    for line in "$@"; do
        grep -Eq "$line" "$log" || { echo "$what: no line /$line/"; faults=$((faults + 1)); }
    done
    if [ "$faults" -ne "$bad" ]; then
        grep "autotest:" "$log" | tail -n 20
    else
        echo "$what: exit 2, $(grep -Eo "finished at stage .*" "$log" | tail -n 1)"
    fi
}

# A game server that takes every datagram and answers none.
/usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
while True:
    s.recv(2048)
' >"$root/sink.port" &
sink_pid=$!
for _ in $(seq 1 50); do [ -s "$root/sink.port" ] && break; sleep 0.1; done
[ -s "$root/sink.port" ] || { echo "the silent server did not start"; exit 1; }
# Each case starts from the display runs' settings.
for name in stopped silent nosuchmap; do cp "$root/s.cfg" "$root/$name.cfg"; done

tour silent --quick --server "127.0.0.1:$(cat "$root/sink.port")"
# A map nobody has: the server refuses the room (the tour waits in vain) or plays another map.
tour nosuchmap --quick --map nosuchmap
# The stand-in stops while the tour runs.
tour stopped --quick
sleep 25
eval "kill \$stub_stopped"

ended stopped "the stand-in stopped 25 s in"
ended silent "a server that never answers" "stuck at stage 5 on servers" "finished at stage 5: 1 checks failed"
ended nosuchmap "--map nosuchmap" "the (room|match) plays .*, not the nosuchmap asked  <-- FAILED|stuck at stage 8 "

[ "$faults" -eq 0 ] || exit 1
echo "lkv_tour_failures_test: every failed tour said so"
