#!/bin/sh
# The tour under Wine: `lkv.exe --autotest` on Direct3D 11 against the stand-in web service (on
# Linux), as scripts/tests/lkv_tour_main_test.sh runs the Linux game, then scripts/tests/tour_check.py on what
# it left and its pictures beside the Linux run's. Runs inside the caller's X server and Wine
# prefix (WINEPREFIX).
# Usage: windows_tour_check.sh MAKE_CLIENT_FOLDER LKV_EXE WORK LINUX_TOUR TOLERANCE FRACTION
#   LINUX_TOUR  the folder of a Linux run of the same tour (its pictures); empty: no comparison
# The pictures the run must take are in $tour_expect (commas between names); $tour_compare
# names those compared with the Linux run's, $tour_known those among them whose text differs:
# Wine has none of the Windows faces the game asks for (Segoe UI, Bahnschrift, Malgun Gothic),
# so it sets its text in Wine's Tahoma, without Korean, where the Linux run has DejaVu and Nanum.
# The match's pictures differ also when the server puts the soldier at another spawn point than
# the Linux run's. A known one is reported and does not fail the run; one that starts matching
# does (the list is then out of date).
set -eu
make_folder=$1
lkv=$2
work=$3
linux_tour=$4
tolerance=$5
fraction=$6
test_name=windows_tour
. "$(dirname "$0")/webstub_start.sh"
webstub_usable || skip "the stand-in web service needs python3-cryptography"
windows_path() { printf 'Z:%s' "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr / '\\'; }
"$make_folder" --service-prices "$work/prices.json" "$work/client" >/dev/null
start_webstub --dev --prices "$work/prices.json"
[ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }
mkdir -p "$work/tour"

# What the game itself said last, where a run that failed shows why (a start that went wrong, a
# crash report): printed at the end, so that it ends the report.
exit_reported() {
    if [ "$1" != 0 ]; then
        echo "== the end of lkv.exe's output"
        tail -n 15 "$work/lkv.out" | tr -d '\r'
        echo "== the end of game.log"
        if [ -f "$work/tour/game.log" ]; then tail -n 40 "$work/tour/game.log" | tr -d '\r'; else echo "(none)"; fi
    fi
    exit "$1"
}

status=0
# A hang guard only.
timeout 1500 wine "$lkv" --data "$(windows_path "$work/client")" --kesl "$kesl" \
    --settings "$(windows_path "$work/s.cfg")" --autotest "$(windows_path "$work/tour")" \
    --size 960x540 --d3d11 >"$work/lkv.out" 2>&1 || status=$?
echo "lkv.exe exit $status"
# Its session ends with the X server this script runs in.
timeout 60 wineserver -w || true
grep -m1 "Renderer:" "$work/tour/game.log" 2>/dev/null || true
/usr/bin/python3 "$here/scripts/tests/tour_check.py" "$work/tour" --status "$status" --expect "${tour_expect:-}" || {
    grep "autotest:" "$work/tour/game.log" 2>/dev/null | tail -n 20
    status=1
}
[ -n "$linux_tour" ] || exit_reported $status
for name in ${tour_compare:-}; do
    known=0
    case " ${tour_known:-} " in *" $name "*) known=1 ;; esac
    if why=$(/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/$name.png" 960 540 \
        --same-as "$linux_tour/$name.png" "$tolerance" "$fraction" 2>&1); then
        if [ "$known" = 1 ]; then
            echo "NOW MATCHES picture $name: take it off the known list ($why)"
            status=1
        else
            echo "ok picture $name ($why)"
        fi
    elif [ "$known" = 1 ] && [ -f "$work/tour/$name.png" ]; then
        echo "known picture $name, its text set in other faces (a match picture: maybe another spawn point): $why"
    else
        echo "FAIL picture $name: $why"
        status=1
    fi
done
exit_reported $status
