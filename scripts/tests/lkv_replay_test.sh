#!/bin/sh
# The replay run as ctest runs it: `lkv`'s tour with --map and --watch under X, every key, click
# and drag played by the driver (scripts/tests/lkv_drive.py). It signs in at the stand-in web service,
# starts This PC, makes a room with bots on the arena, switches the room's keeping on, plays the
# match a few seconds and ends it to its result; the recording arrives in the replays folder
# beside the settings file under its start time and match id. Out of the room, the lobby menu's Replay
# opens the recordings page, which lists it; Watch, a drag on the timeline to near its end, Pause,
# a drag back past the timeline's start while paused (the world shows the match as it began, and
# its round clock stands still) and Leave; then two copies of a `lkvs_matchsim --record`
# recording put into the folder beforehand are listed and watched: one with its map renamed to
# one this PC lacks, whose loading view says why it cannot play and whose Leave goes back to the
# page, and one with its first block damaged, refused on the page with the reader's reason.
# Checks the pictures of the recordings page, the replay's loading view, the replay after the
# seek and at its start, the refusal, and the log's steps.
# Skipped without an X display or xdotool.
#   lkv_replay_test.sh <make_client_folder> <lkv> <lkvs_matchsim> <work folder>
set -eu
make_folder=$1
lkv=$2
matchsim=$3
work=$4
test_name=lkv_replay_test
tour_args="--map arena --watch"
# The simulated match's map is renamed in its recording's header (the same length, so nothing
# else moves) to one this PC lacks.
tour_setup='mkdir -p "$work/replays" &&
    "$matchsim" --mode 1 --seed 42 --seconds 20 --players 0 --bots 4 --record "$work/sim.replay" >"$work/matchsim.out" &&
    /usr/bin/python3 -c "import sys; d = open(sys.argv[1], \"rb\").read(); i = d.find(b\"\\x05arena\", 0, 4096); assert i > 0; open(sys.argv[2], \"wb\").write(d[:i] + b\"\\x05nomap\" + d[i + 6:])" "$work/sim.replay" "$work/replays/1000_777.replay" &&
    /usr/bin/python3 "$here/scripts/tests/damage_recording.py" "$work/sim.replay" "$work/replays/900_778.replay" 778'

. "$(dirname "$0")/lkv_tour_run.sh"
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
grep -q "Tour: click .* (Record)" "$log" || fail "the tour never switched keeping on"
match=$(sed -n 's/.*Tour: saw the result of match \([0-9]*\).*/\1/p' "$log" | head -n 1)
[ -n "$match" ] && [ "$match" != 0 ] || fail "the match had no recorded id"
grep -q "Recordings: match $match kept as [0-9]*_$match.replay" "$log" || fail "the recording was not kept"
ls "$work/replays/"*"_$match.replay" >/dev/null || fail "no recording of match $match in the replays folder"
grep -q "Tour: click .* (bar:5)" "$log" || fail "the menu's Replay was never clicked"
grep -q "Screen: lobby -> recordings" "$log" || fail "the recordings page never opened"
grep -q "Tour: the recordings page lists recording:$match" "$log" || fail "the page does not list the match"
grep -q "Watching match $match: " "$log" || fail "the recording was not watched"
grep -q "Tour: drag .* (Timeline)" "$log" || fail "the timeline was never dragged"
grep -q "Tour: sought to" "$log" || fail "the seek did not land near the end"
grep -q "Tour: click .* (Pause)" "$log" || fail "Pause was never clicked"
grep -q "Tour: drag .* (Timeline to its start)" "$log" || fail "the timeline was never dragged back to its start"
# Paused at 0:00: the world as the match began, its round clock standing still.
start=$(sed -n 's/.*Tour: paused at the start: \(.*\)/\1/p' "$log" | head -n 1)
later=$(sed -n 's/.*Tour: paused 1.5 s later: \(.*\)/\1/p' "$log" | head -n 1)
[ -n "$start" ] || fail "the replay did not stand paused at its start"
# The first recorded moment: the first round begun, its clock full, soldiers up.
echo "$start" | grep -Eq "^clock [0-9]+ ms, round 1, round clock [1-9][0-9.]* s, [1-9][0-9]* of " ||
    fail "the world at 0:00 is not the match's start: $start"
[ "$start" = "$later" ] || fail "the paused replay moved: $start, then $later"
grep -q "Tour: click .* (Leave)" "$log" || fail "Leave was never clicked"
grep -q "Tour: the recordings page lists another recording" "$log" || fail "the simulated match's recording is not listed"
[ "$(grep -c "Watching match [0-9]*: " "$log")" -ge 2 ] || fail "the simulated match's recording was not watched"
grep -q "Tour: the other recording is refused by its world" "$log" || fail "the map-less recording did not fail to load"
grep -q "Tour: click .* (Leave)" "$log" || fail "Leave was never clicked"
grep -q "That recording cannot be read: A block of the recording is damaged\.$" "$log" ||
    fail "the damaged recording was not refused with the reader's reason"
grep -q "Tour: the other recording is refused on its page" "$log" || fail "the damaged recording was not refused"
grep -q "Tour: watched the recordings of match $match and 2 others" "$log" || fail "the tour did not end on the page"
# The pictures: the page's list and buttons, the loading view's title and bar, the replay's bar.
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/recordings.png" 1600 900 \
    --lit line 56 100 1037 127 --lit titles 60 131 1040 158 || fail "the picture of the recordings page is wrong"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/replay_loading.png" 1600 900 \
    --lit title 60 715 400 760 --lit leave 1385 765 1535 795 || fail "the picture of the replay's loading view is wrong"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/replay_seek.png" 1600 900 \
    --lit bar 20 830 1580 890 || fail "the picture of the replay after the seek is wrong"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/replay_start.png" 1600 900 \
    --lit bar 20 830 1580 890 || fail "the picture of the replay at its start is wrong"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/replay_refused.png" 1600 900 \
    --lit line 56 100 1037 127 || fail "the picture of the refused recording is wrong"
ended=$(sed -n 's/.*Tour: \(.*\)/\1/p' "$log" | tail -n 1)
echo "lkv_replay_test: $work/tour/{recordings,replay_loading,replay_seek,replay_start,replay_refused}.png ($ended)"
