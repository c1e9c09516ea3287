#!/bin/sh
# The clan windows under X as a player uses them: `lkv` with the drive (--drive) and
# --clans, every key, click and drag played into the window by the driver (scripts/tests/lkv_drive.py):
# it signs in, joins This PC, enters the first channel, opens Clans, makes an emblem in the maker
# (a Circle added, dragged, sized by a corner, turned by its ring, the turn taken back with
# Ctrl+Z), confirms it into the founding form, types the clan's name and founds the clan, then
# opens the player's own ID card on its record and its weapons tab. Checks the pictures of the
# maker, the clan page and the ID card's two tabs (a few regions, with a tolerance) and the
# inputs in the log. Skipped without an X display or xdotool.
#   lkv_clans_test.sh <make_client_folder> <lkv> <work folder>
set -eu
make_folder=$1
lkv=$2
work=$3
test_name=lkv_clans_test
tour_args="--clans"
. "$(dirname "$0")/lkv_tour_run.sh"
for picture in emblem_maker clan_page idcard_record idcard_weapons; do
    /usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/$picture.png" 1600 900 ||
        fail "the picture $picture is wrong"
done
# The emblem on the maker's canvas and in the 64-unit preview; the clan page's mark; the ID
# card's emblem beside the clan's name (page 742..766 by 202..226).
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/emblem_maker.png" 1600 900 \
    --lit "the canvas's emblem" 360 260 560 440 --lit "the worn preview" 365 590 465 660 ||
    fail "the maker shows no emblem"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/clan_page.png" 1600 900 \
    --lit "the clan's mark" 260 160 395 260 || fail "the clan page shows no mark"
/usr/bin/python3 "$here/scripts/tests/png_check.py" "$work/tour/idcard_record.png" 1600 900 \
    --lit "the card's emblem" 1162 238 1195 263 || fail "the ID card shows no emblem"
grep -q "Tour: click .* (Clans)" "$log" || fail "the Clans button was never clicked"
grep -q "Tour: drag .* (move the Circle)" "$log" || fail "the Circle was never dragged"
grep -q "Tour: drag .* (size the Circle)" "$log" || fail "the Circle was never sized"
grep -q "Tour: drag .* (turn the Circle)" "$log" || fail "the Circle was never turned"
grep -q "Tour: press ctrl+z" "$log" || fail "Ctrl+Z was never pressed"
grep -q "Tour: founded Iron Owls and saw its ID card" "$log" || fail "the tour did not end on the ID card"
grep -q "Tour: FAIL" "$log" && fail "the tour failed"
echo "lkv_clans_test: $work/tour/{emblem_maker,clan_page,idcard_record,idcard_weapons}.png"
