#!/bin/sh
# The Options dialog as a player goes through it, and the renderer restart it asks for. `lkv
# --drive --options` asks the driver (scripts/tests/lkv_drive.py) for real X input: the servers
# page's Options button; a drag on the field of view; the Crosshair tab; seven clicks on the
# Graphics header (Fidelity found); the controls tab, Reload's plate and K; the chat tab, the
# first macro typed; the renderer stepped on the Display page; OK; "Restart now" on the question.
# A tour run starts no process: the log says "Restarting:" with the argument list, which this
# test then starts itself (with the tour's switches added); that run must read the changed
# settings and show them when it opens Options again. Checks both runs' exit codes and endings,
# the settings file, and the pictures of the Display, keys, Crosshair and Fidelity pages and of
# the question (1600 x 900, the dialog's tabs, footer and lines drawn where they belong).
# Skipped without an X display or xdotool.
#   lkv_options_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_options_test
. "$(dirname "$0")/webstub_start.sh"
"$make_folder" "$work/client" >/dev/null
# No web service: nothing here needs one (the address refuses at once).
kesl=http://127.0.0.1:9/

fail() { echo "$1"; cat "$log" "$drive_out" 2>/dev/null; exit 1; }
# One run into its own folder, the command line after the folder's name: $log is its log.
run() {
    folder=$1
    shift
    log="$work/$folder/game.log"
    drive_out="$work/$folder/drive.out"
    mkdir -p "$work/$folder"
    : >"$log"
    LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$@" --drive "$work/$folder" --options \
        --size 1600x900 &
    lkv_pid=$!
    drive_status=0
    /usr/bin/python3 "$here/scripts/tests/lkv_drive.py" "$log" "$lkv_pid" >"$drive_out" 2>&1 || drive_status=$?
    status=0
    wait "$lkv_pid" || status=$?
    [ "$status" -eq 0 ] || fail "lkv ended with $status"
    [ "$drive_status" -eq 0 ] || fail "the driver could not play an input"
    grep -q "Tour: FAIL" "$log" && fail "the tour failed"
    return 0
}

run first "$lkv" --data "$work/client" --settings "$work/s.cfg" --kesl "$kesl"
grep -q "Tour: Fidelity found after 7 clicks" "$log" || fail "Fidelity was not found on the seventh click"
grep -q "Tour: Restart now asked for a restart" "$log" || fail "Restart now asked for no restart"
restart=$(sed -n 's/.*\[info \] Restarting: //p' "$log" | head -n 1)
[ -n "$restart" ] || fail "no Restarting: line"
for word in --restarted --d3d12 --settings --kesl; do
    case " $restart " in *" $word "*) ;; *) fail "the restart lacks $word: $restart" ;; esac
done
# The file's lines end in CR LF, as the game writes them everywhere.
tr -d '\r' <"$work/s.cfg" >"$work/s.txt"
grep -q "^renderer = dx12$" "$work/s.txt" || fail "the renderer was not saved: $(grep renderer "$work/s.cfg")"
grep -q "^bind_reload = K$" "$work/s.txt" || fail "Reload's key was not saved: $(grep bind_reload "$work/s.cfg")"
grep -q "^macro_1 = \"\?gg from the tour\"\?$" "$work/s.txt" || fail "the macro was not saved: $(grep macro_1 "$work/s.cfg")"
fov=$(sed -n 's/^fov = \([0-9]*\)$/\1/p' "$work/s.txt")
[ -n "$fov" ] && [ "$fov" != 80 ] || fail "the field of view was not saved: $(grep '^fov' "$work/s.cfg")"

# Page rectangles in the 1600 x 900 window: page x times 1600/1024, y times 900/768.
for picture in options_display options_keys options_crosshair options_fidelity; do
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/first/$picture.png" 1600 900 \
        --lit "top tabs" 303 185 700 220 \
        --lit "OK and Cancel" 1050 698 1293 746 \
        --lit "left column" 309 279 781 330 \
        --dark "the list beside the dialog" 1330 300 1500 760 ||
        fail "the picture $picture is wrong"
done
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/first/options_crosshair.png" 1600 900 \
    --lit "the crosshair on the dark ground" 868 527 928 539 || fail "the crosshair preview is missing"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/first/options_restart.png" 1600 900 \
    --lit "the question's lines" 500 384 1100 428 \
    --lit "its buttons" 737 487 1103 522 \
    --dark "left of it" 40 340 440 540 || fail "the picture of the restart question is wrong"

# The restart's own command line, as the new copy would get it, with the tour's switches.
# shellcheck disable=SC2086  # the logged list, split as the log writes it (no blanks in it here)
run second $restart
grep -q "Tour: Options reopened on tab 0 page 0: field of view $fov, Reload K, macro 1 \"gg from the tour\", renderer 1" "$log" ||
    fail "the restarted run did not show the saved settings"
grep -q "Tour: Options showed the settings the restart kept" "$log" || fail "the restarted run did not end"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/second/options_reopened.png" 1600 900 \
    --lit "top tabs" 303 185 700 220 || fail "the picture of the reopened dialog is wrong"
echo "lkv_options_test: $work/first/options_{display,crosshair,fidelity,keys,restart}.png, $work/second/options_reopened.png"
