#!/bin/sh
# The game's match run as ctest runs it: a synthetic client folder, the local stand-in web
# service with one account, and `lkv` with the drive (--drive) and --map, whose every
# key and click the driver plays into the window under X (scripts/tests/lkv_drive.py): it signs in,
# starts the server on This PC, joins it, sets up a room in the NEW ROOM window (Team Deathmatch
# on the arena, 2 minutes, 4 bots), starts the match with the room's start button, waits on the
# loading page and watches the bots' match for 20 s on the match page, whose picture it keeps;
# then the soldier walks and shoots: the driver holds W and presses Space, the tour lines the
# bots up ahead, and the driver sweeps the view across them with relative mouse motion (which
# reaches the game under Xvfb), clicking the fire button at each step. Then the soldier dies: the
# tour lines the bots up again on This PC with his enemies among them firing, and keeps his view
# while dead, before the respawn; then it ends the match on This PC and keeps the result screen.
# Checks the exit code, the pictures of the room, match and result screens and the loading page,
# the match's first frame, the frame after the first shot and the view while dead (1600 x 900, not
# of one colour), the world's ready line, the screens passed, a kill in the HUD's feed, the distance
# walked, shots fired and hit claims sent, all above 0, and the soldier's death; holds Tab for the
# score board's picture and opens the match menu with Escape, closing it with "Resume"; the HUD's
# regions (timer, radar, kill feed, status panel, death panel, the net graph the settings turn on)
# on the match's pictures.
# Skipped without an X display or xdotool.
#   lkv_match_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_match_test
tour_args="--map arena"
# The net graph on, as a player sets it: it shows beside the carried weapons' list.
tour_setup='printf "show_netgraph = true\n" >"$work/s.cfg"'
. "$(dirname "$0")/lkv_tour_run.sh"
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
# The loading page's picture is kept at once (it passes in well under a second here); the
# match's first frame, the frame after the first shot and the view while dead are the match tour's
# own pictures.
for screen in room loading match match_first match_shooting match_scores match_menu match_dead result; do
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/$screen.png" 1600 900 ||
        fail "the picture of the $screen screen is wrong"
done
# The HUD over the match: the round clock and the radar on every picture of it, the kill feed once
# kills were made, the status panel while the soldier stands, the death panel while he is down.
check_regions() {
    name=$1
    shift
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/$name.png" 1600 900 "$@" ||
        fail "the HUD of the $name picture is wrong"
}
hud="--lit timer 700 10 900 42 --lit radar 20 20 190 190"
feed="--lit kill_feed 1240 14 1590 36"
status="--lit status_panel 60 800 160 870"
# The net graph's line bottom left, above the status panel; the carried weapons on the right.
graph="--lit net_graph 30 632 230 648 --lit carried_weapons 1420 500 1570 694"
# shellcheck disable=SC2086  # lists of arguments
{
    check_regions match_first $hud
    check_regions match_shooting $hud $feed $status $graph
    check_regions match_scores $hud $feed $status --lit score_board 600 110 1100 200
    check_regions match_dead $hud $feed --lit death_panel 530 560 1070 640
    check_regions result $hud --lit result_bar 500 660 1100 790
}
grep -q "Tour: click .* (AI Bots >)" "$log" || fail "the tour never added bots in the NEW ROOM window"
grep -q "Tour: click .* (Main)" "$log" || fail "the tour never pressed the room's start button"
grep -q "Screen: room -> loading" "$log" || fail "the match never began to load"
grep -q "Match world ready: arena" "$log" || fail "the match world never became ready"
grep -q "Screen: loading -> match" "$log" || fail "the match page was never reached"
grep -q "Tour: played the match on arena" "$log" || fail "the tour never played the match"
grep -q "Tour: HUD: Time left [0-9]*:[0-9][0-9]" "$log" || fail "the match page shows no clock"
grep -q "Tour: HUD: .*  Kill: " "$log" || fail "no kill reached the HUD's feed"
grep -q "Tour: the match menu opened and closed" "$log" || fail "Escape and Resume did not open and close the match menu"
figures=$(sed -n 's/.*Tour: walked \([0-9]*\) cm, fired \([0-9]*\) shots, sent \([0-9]*\) claims.*/\1 \2 \3/p' "$log" |
    tail -n 1)
# shellcheck disable=SC2086  # three numbers
set -- $figures
[ "${1:-0}" -gt 0 ] || fail "the soldier never walked"
[ "${2:-0}" -gt 0 ] || fail "the soldier never fired"
[ "${3:-0}" -gt 0 ] || fail "no shot claimed a hit"
grep -q "Tour: the soldier fell" "$log" || fail "the soldier never died"
grep -q "Screen: match -> result" "$log" || fail "the result screen was never reached"
grep -q "Tour: saw the result of the match on arena" "$log" || fail "the tour did not end on the result screen"
ended=$(sed -n 's/.*Tour: \(.*\)/\1/p' "$log" | tail -n 1)
echo "lkv_match_test: $work/tour/{room,loading,match,match_first,match_shooting,match_scores,match_menu,match_dead,result}.png ($ended)"
