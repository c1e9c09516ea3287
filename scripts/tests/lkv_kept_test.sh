#!/bin/sh
# What the player set stays set across a hard stop, under X with real keys and clicks (xdotool),
# outside the tour (a tour run neither keeps nor reads the player's sign-in). The first run signs
# in at the stand-in web service with "Keep me signed in" on and is ended by SIGTERM; the second
# starts signed in, makes its soldier, joins This PC and, as its Owner, sets the message of the
# day in the staff panel (F9 panel, Channels); it is ended by SIGTERM too. The third starts signed
# in, joins This PC again and finds that message in the panel. Checks the sign-in and This PC's
# files, the log (beside the settings file) and the pictures of each step: the sign-in form, the
# server list signed in, the panel after the save and after the restart.
# Skipped without an X display, xdotool or python3-cryptography.
#   lkv_kept_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_kept_test
. "$(dirname "$0")/webstub_start.sh"
webstub_usable || skip "the stand-in web service needs python3-cryptography"
"$make_folder" "$work/client" >/dev/null
start_webstub --seed-account "keeper:Keep-pass#7"
[ -n "$kesl" ] || { echo "the stand-in web service did not start"; cat "$work/stub.err"; exit 1; }
log="$work/game.log"
motd="Bring a friend: scrims every Friday at nine."
lkv_pid=
fail() { echo "$1"; cat "$log" 2>/dev/null; exit 1; }
cleanup() {
    [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null || true
    [ -n "$lkv_pid" ] && kill "$lkv_pid" 2>/dev/null || true
}

# A run of the game as the player starts it: its own settings file, data folders in the work folder.
start_game() {
    LOCALAPPDATA="$work/appdata" XDG_DATA_HOME="$work/data" "$lkv" --data "$work/client" --kesl "$kesl" \
        --settings "$work/s.cfg" --size 1600x900 >"$work/lkv.out" 2>&1 &
    lkv_pid=$!
    window=
    for _ in $(seq 1 300); do
        window=$(xdotool search --name "Quorvane Brackenfall Dazudad" 2>/dev/null | tail -n 1) || true
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "the game's window never came"
}
stop_game() {
    kill -TERM "$lkv_pid"
    wait "$lkv_pid" 2>/dev/null || true
    lkv_pid=
}
# Waits up to 60 s for a line of the log.
wait_for() {
    for _ in $(seq 1 600); do
        grep -q "$1" "$log" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "the log never said: $1"
}
# Points in the 1600 x 900 window, clicked as a hand does: the pointer first, then the button.
click() {
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.2
    xdotool click 1
    sleep 0.3
}
type_text() { xdotool type --delay 50 -- "$1"; sleep 0.2; }
picture() { sleep 1.5; /usr/bin/python3 "$here/scripts/tests/x_grab.py" "$work/$1.png" "$window"; }
open_channels_tab() {
    click 461 71  # the channel list's Staff button
    sleep 1.5
    click 719 150  # Channels
}

# 1. Signed in with "Keep me signed in" (on by default), then stopped hard.
start_game
wait_for "Screen: boot -> servers"
sleep 2
picture kept_signin_form
click 799 340
type_text keeper
click 799 394
type_text 'Keep-pass#7'
click 684 490
wait_for "Screen: servers -> codename"
[ -s "$work/data/Quorvane/Quorvane/session.dat" ] || fail "the sign-in was not kept when it succeeded"
stop_game

# 2. Signed in from the start; the soldier, This PC and the message of the day.
start_game
wait_for "Screen: [a-z]* -> codename"
sleep 1
click 519 274
type_text Keeper
click 448 606
wait_for "Screen: codename -> servers"
sleep 1
picture kept_signed_in
click 1280 838  # JOIN, This PC selected
wait_for "Screen: servers -> channels"
sleep 2
open_channels_tab
sleep 1.5
# Replaces the message of the day and saves it: the saves the log has told of so far, then one more.
edit_motd() {
    saves=$(grep -c "staff: Keeper (#[0-9]*) motd" "$log" || true)
    click 1040 703
    # Select all twice, apart: on two busy cores the select-all was now and then undone before
    # BackSpace (the cause is not found; the field then kept its old text less one letter).
    xdotool key ctrl+a
    sleep 0.5
    xdotool key ctrl+a
    sleep 0.3
    xdotool key BackSpace
    type_text "$motd"
    click 1236 703  # Save
    for _ in $(seq 1 600); do
        if [ "$(grep -c "staff: Keeper (#[0-9]*) motd" "$log" || true)" -gt "$saves" ]; then
            sleep 1  # the file is written after the line
            return 0
        fi
        sleep 0.1
    done
    fail "the log never told of the message's save"
}
motd_saved() { tr -d '\r' <"$work/appdata/Quorvane/thispc/motd.cfg" | grep -q "^motd = $motd\$"; }
edit_motd
if ! motd_saved; then
    # As a player would who sees his text put after the old one: select it all and type again.
    echo "lkv_kept_test: the select-all was lost and the old message kept; editing it once more"
    edit_motd
fi
picture kept_motd_saved
motd_saved || fail "This PC's motd.cfg does not hold the message: $(cat "$work/appdata/Quorvane/thispc/motd.cfg")"
stop_game

# 3. After the restart: signed in at once, and This PC speaks the message to who joins.
start_game
wait_for "Screen: boot -> servers"
sleep 3
click 1280 838
wait_for "Screen: servers -> channels"
sleep 2
open_channels_tab
picture kept_motd_after_restart
stop_game
grep -q "Message of the day" "$log" && fail "This PC could not read its message of the day"
for shot in kept_signin_form kept_signed_in kept_motd_saved kept_motd_after_restart; do
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/$shot.png" 1600 900 || fail "the picture $shot is wrong"
done
# The Channels tab's message box holds text (lit letters on the dark box) after the restart.
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/kept_motd_after_restart.png" 1600 900 \
    --lit "the message of the day" 175 695 700 715 || fail "the panel shows no message of the day"
echo "lkv_kept_test: $work/kept_{signin_form,signed_in,motd_saved,motd_after_restart}.png"
