#!/bin/sh
# The game's match run as ctest runs it: a synthetic client folder, the local stand-in web
# service with one account, and `lkv` with the tour's opening (--autotest) and --map, whose every
# key and click the driver plays into the window under X (scripts/lkv_drive.py): it signs in,
# starts the server on This PC, joins it, sets up a room in the NEW ROOM window (Team Deathmatch
# on the arena, 2 minutes, 4 bots), starts the match with the room's start button, waits on the
# loading page and plays 20 s on the match page (walking, turning and firing with held keys and
# the mouse button), keeping pictures of the loading page, the match's first frame, a moment of
# shooting and the match page. Checks the exit code,
# the pictures of the room and match screens (1600 x 900, not of one colour), the world's
# ready line, the screens passed and a kill in the HUD's feed. Skipped without an X display or
# xdotool.
#   lkv_match_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_match_test
tour_args="--map arena"
. "$(dirname "$0")/lkv_tour_run.sh"
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
# The loading page's picture is kept at once (it passes in well under a second here); the
# match's first frame and a moment of shooting are the match tour's own pictures.
for screen in room loading match match_first match_shooting; do
    /usr/bin/python3 "$here/scripts/png_check.py" "$work/tour/$screen.png" 1600 900 ||
        fail "the picture of the $screen screen is wrong"
done
grep -q "Tour: click .* (AI Bots >)" "$log" || fail "the tour never added bots in the NEW ROOM window"
grep -q "Tour: click .* (Main)" "$log" || fail "the tour never pressed the room's start button"
grep -q "Screen: room -> loading" "$log" || fail "the match never began to load"
grep -q "Match world ready: arena" "$log" || fail "the match world never became ready"
grep -q "Screen: loading -> match" "$log" || fail "the match page was never reached"
grep -q "Tour: played the match on arena" "$log" || fail "the tour never played the match"
grep -q "Tour: hold button 1" "$log" || fail "the tour never fired"
grep -q "Tour: HUD: Time left" "$log" || fail "the match page shows no clock"
grep -q "Tour: HUD: Kill: " "$log" || fail "no kill reached the HUD's feed"
ended=$(sed -n 's/.*Tour: \(.*\)/\1/p' "$log" | tail -n 1)
echo "lkv_match_test: $work/tour/{room,loading,match,match_first,match_shooting}.png ($ended)"
