// The Rewards tab: boxes, play time, the sign-in week, the quest pool and the day, on the
// working copy the calendar shares.
#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/names.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/editors/editors.h"
#include "Game/UI/Staff/staff_ids.h"

namespace lkv {

// Draws one of five pages over the same working copy the calendar edits: boxes, play steps, the
// sign-in week, the quest pool or the day's settings. The tab secures the copy, draws the page
// names, runs the current page and then the save bar. Pages write straight into the copy and
// return whether they changed it, which the tab turns into the dirty mark. Row widgets take their
// ids from kRewardsRowFirst by position on the page, so focus is dropped when the page, the picked
// box or the order of rows changes.
void RewardRow::operator()(int index, float x0, float y0, float x1, float y1, bool, bool) const {
    if (index < 0 || index > 9) return;
    ui::label(x0 + 8, y0, x1, y1, box_info(uint8_t(index)).name, kEditWhite, 0, false, 12);
}

namespace {

void rewards_grey(float x0, float y, float x1, std::string_view text) { ui::label(x0, y, x1, y + 19, text, kEditGrey, 0, false, 12); }

// Steps a value round the range 0 to n - 1, where n must be at least 1. With n = 6, 5 stepped by
// +1 gives 0, and 0 stepped by -1 gives -1, then 5. A stored value outside the range is first
// pulled to its nearer end, so 9 counts as 5.
int rewards_wrap(int value, int step, int n) { return ((std::clamp(value, 0, n - 1) + step) % n + n) % n; }

bool boxes_page(App& app, RewardsEditState& edit, float x0, float y, float x1, float y1, bool may) {
    FieldFamily& family = rewards_fields(app);
    edit.selected_box = std::clamp(edit.selected_box, 0, 9);
    const int clicked = ui::row_list(kRewardsBoxes, x0, y, x0 + 190, y1 - 50, 10, 28, edit.selected_box, RewardRow{});
    if (clicked >= 0 && clicked <= 9) {
        edit.selected_box = clicked;
        // Each box's prizes use the same row ids, so a focus left over from the last box would
        // name a field of this one.
        family.focus = -1;
    }
    // Points into the working copy, so the edits below change it directly. Without a table the
    // page ends after its list and reports no change.
    RewardsConfig::Box* table = box_table(edit.copy, edit.selected_box);
    if (!table) return false;
    bool changed = false;
    const float X = x0 + 206;
    const BoxInfo& info = box_info(uint8_t(edit.selected_box));
    ui::bullet(X, y, x1, std::string(info.name) + ":  " + info.description);
    const float h = y + 24;
    rewards_grey(X, h, X + 130, "Prize");
    rewards_grey(X + 136, h, X + 188, "Weight");
    rewards_grey(X + 190, h, X + 238, "Chance");
    rewards_grey(X + 240, h, X + 316, "From");
    rewards_grey(X + 318, h, X + 394, "To");
    rewards_grey(X + 396, h, x1, "Words (a part's or a boost's name; empty: the usual)");
    auto& prizes = table->prizes;
    // One total for all rows, taken before any weight is edited, so the chances shown in a frame
    // share the same divisor.
    const uint32_t total = prize_weight_total(prizes);
    float r = h + 22;
    // 38 apart with each prize's description; closer, without it, when a full table would not fit.
    const float step = std::clamp((y1 - 60 - r) / float(prizes.size() + 1), 21.0f, 38.0f);
    // The divisor of the row height counts one more than the prizes, keeping room for the add
    // button's row. With 400 of height, 9 prizes give 40, cut to 38; 15 give 25; 24 give 16,
    // raised to 21 so that the 20-high widgets do not overlap.
    for (size_t i = 0; i < prizes.size(); ++i, r += step) {
        RewardsConfig::Prize& p = prizes[i];
        // Eight ids a row, of which offsets 0 to 6 are used.
        const int base = kRewardsRowFirst + 8 * int(i);
        if (const int k = ui::stepper(base, X, r, X + 130, r + 20, prize_kind_name(p.kind), may); k != 0 && may) {
            p.kind = uint8_t(rewards_wrap(p.kind, k, 6));
            changed = true;
        }
        changed |= staff_number_into(app, base + 1, X + 136, r, X + 184, p.weight, 1, 1000, may);
        ui::label(X + 190, r, X + 240, r + 19, chance_text(p.weight, total), kEditWhite, 0, false, 12);
        changed |= staff_number_into(app, base + 2, X + 240, r, X + 312, p.lo, 0, 1000000, may);
        changed |= staff_number_into(app, base + 3, X + 318, r, X + 390, p.hi, 0, 1000000, may);
        // A box prize is picked with a stepper and the other kinds have a text box. The two have
        // separate ids, so changing the kind does not hand one widget's id to the other.
        if (p.kind == RewardsConfig::PrizeBox) {
            if (const int k = ui::stepper(base + 4, X + 396, r, x1 - 30, r + 20, box_info(prize_box(p)).name, may);
                k != 0 && may) {
                step_prize_box(p, k);
                changed = true;
            }
        } else {
            const bool words = p.kind == RewardsConfig::PrizeBoost || p.kind == RewardsConfig::PrizePart;
            // Changing the kind leaves p.match as it was. Words typed for a part stay in the text
            // when the kind moves on, and can be edited again once it is back at a boost or a
            // part.
            changed |= staff_text_box(base + 5, X + 396, r, x1 - 30, p.match, 80,
                                      p.kind == RewardsConfig::PrizeWeapon ? "(no words: any weapon)" : nullptr,
                                      may && words);
        }
        // The last prize cannot be taken off here, so this button does not empty a table. The
        // condition is given to the button for its look and tested again before the erase.
        if (ui::text_button(base + 6, x1 - 24, r, x1, r + 20, "x", may && prizes.size() >= 2, "Take it off") && may &&
            prizes.size() >= 2) {
            // After the erase p refers to the next prize or to none, so the loop ends at once; the
            // rows below are drawn next frame.
            prizes.erase(prizes.begin() + long(i));
            family.focus = -1;
            changed = true;
            break;
        }
        // Comparing floats exactly is fine here: the clamp returns its upper bound of 38 itself
        // whenever there is room.
        if (step >= 38) ui::label(X + 240, r + 18, x1, r + 36, describe_prize(p), 0xff727878, 0, false, 11);
    }
    // Comes after the loop because push_back may move the prizes, which would break a reference
    // still held to a row. The new prize therefore gets its row next frame. Its weight of 10
    // beside others adding up to 90 makes it 10 in 100.
    if (prizes.size() < RewardsConfig::kMaxPrizes) {
        if (ui::text_button(kRewardsAdd, X, r, X + 130, r + 24, "Add a prize", may) && may) {
            RewardsConfig::Prize p;
            p.kind = RewardsConfig::PrizeSp;
            p.weight = 10;
            p.lo = 500;
            p.hi = 1000;
            prizes.push_back(p);
            changed = true;
        }
        ui::label(X + 140, r, x1, r + 24,
                  "SP, XP: an amount. Boost, part: days. Weapon: the most it may cost (0: any), then SP if every one is owned.",
                  kEditGrey, 0, false, 11);
    }
    return changed;
}

bool play_page(App& app, RewardsEditState& edit, float x0, float y, float x1, bool may) {
    FieldFamily& family = rewards_fields(app);
    auto& play = edit.copy.play;
    bool changed = false;
    ui::bullet(x0, y, x1, "HOURS OF PLAY  (minutes of matches played to their end, each step once a day)");
    const float h = y + 24;
    rewards_grey(x0, h, x0 + 100, "Minutes");
    rewards_grey(x0 + 110, h, x0 + 200, "SP");
    rewards_grey(x0 + 210, h, x0 + 440, "and a box");
    float r = h + 22;
    for (size_t i = 0; i < play.size(); ++i, r += 24) {
        const int base = kRewardsRowFirst + 4 * int(i);
        // From 5 minutes to 1440, the minutes of a whole day. Typing here does not reorder the
        // rows, so a step stays under the field being edited.
        changed |= staff_number_into(app, base, x0, r, x0 + 100, play[i].minutes, 5, 1440, may);
        changed |= staff_number_into(app, base + 1, x0 + 110, r, x0 + 200, play[i].sp, 0, 100000, may);
        changed |= staff_box_picker(base + 2, x0 + 210, r, x0 + 440, play[i].box, true, may);
        if (ui::text_button(base + 3, x0 + 450, r, x0 + 474, r + 20, "x", may, "Take it off") && may) {
            // Later steps move up into this row's ids, so the focus goes and the loop stops.
            play.erase(play.begin() + long(i));
            family.focus = -1;
            changed = true;
            break;
        }
    }
    // At the limit the size test fails first and the button is not drawn at all.
    if (play.size() < RewardsConfig::kMaxPlaySteps &&
        ui::text_button(kRewardsAdd, x0, r, x0 + 130, r + 24, "Add a step", may) && may) {
        changed |= add_play_step(edit.copy);
    }
    rewards_grey(x0, r + 34, x1, "Saved in order of their minutes.");
    return changed;
}

bool week_page(App& app, RewardsEditState& edit, float x0, float y, float x1, bool may) {
    bool changed = false;
    ui::bullet(x0, y, x1, "A WEEK OF SIGNING IN  (the next day's pay each day a soldier signs in; then the week again)");
    float r = y + 24;
    auto& week = edit.copy.week;
    // The week's length is fixed on this page: days can be edited but not added or removed, so no
    // row shifts and no focus needs dropping.
    for (size_t i = 0; i < week.size(); ++i, r += 24) {
        const int base = kRewardsRowFirst + 4 * int(i);
        ui::label(x0, r, x0 + 60, r + 19, eng::format("Day %zu", i + 1), kEditWhite, 0, false, 12);
        changed |= staff_number_into(app, base, x0 + 70, r, x0 + 160, week[i].sp, 0, 100000, may);
        rewards_grey(x0 + 166, r, x0 + 196, "SP");
        changed |= staff_box_picker(base + 1, x0 + 200, r, x0 + 430, week[i].box, true, may);
    }
    return changed;
}

bool quests_page(App& app, RewardsEditState& edit, float x0, float y, float x1, float y1, bool may) {
    FieldFamily& family = rewards_fields(app);
    auto& quests = edit.copy.quests;
    bool changed = false;
    ui::bullet(x0, y, x1,
               eng::format("THE QUEST POOL  (%zu; %u are drawn for each soldier each day, by weight)", quests.size(),
                           unsigned(edit.copy.quests_a_day)));
    const int pages = pool_pages(quests.size());
    // Taking out the last quest of a page can leave the page without rows. With 27 quests page 2
    // holds just quest 26; once that is removed, this brings the page back into range on the next
    // frame.
    edit.pool_page = clamp_pool_page(edit.pool_page, quests.size());
    const float h = y + 22;
    rewards_grey(x0, h, x0 + 170, "Goal");
    rewards_grey(x0 + 176, h, x0 + 230, "Target");
    rewards_grey(x0 + 236, h, x0 + 300, "SP");
    rewards_grey(x0 + 306, h, x0 + 370, "XP");
    rewards_grey(x0 + 376, h, x0 + 430, "Weight");
    rewards_grey(x0 + 436, h, x1, "Its own words (empty: the goal's)");
    float r = h + 22;
    // Asked once for all rows, which holds because at most one quest is removed before the loop
    // ends.
    const bool removable = pool_quest_removable(edit.copy);
    for (size_t q = size_t(13 * edit.pool_page); q < quests.size() && q < size_t(13 * edit.pool_page + 13); ++q, r += 24) {
        RewardsConfig::Quest& quest = quests[q];
        // Ids go by the row on the page and not by the place in the pool: quest 15 is row 2 of
        // page 1, so its ids begin at kRewardsRowFirst + 16. That bounds the ids to 13 rows of
        // eight, but makes rows of different pages share them. The hints below are kept by the
        // place in the pool instead.
        const int base = kRewardsRowFirst + 8 * int(q - size_t(13 * edit.pool_page));
        if (const int k = ui::stepper(base, x0, r, x0 + 170, r + 20, quest_goal_name(quest.goal), may); k != 0 && may) {
            quest.goal = uint8_t(rewards_wrap(quest.goal, k, 15));
            changed = true;
        }
        changed |= staff_number_into(app, base + 1, x0 + 176, r, x0 + 230, quest.target, 1, 9999, may);
        changed |= staff_number_into(app, base + 2, x0 + 236, r, x0 + 300, quest.sp, 0, 100000, may);
        changed |= staff_number_into(app, base + 3, x0 + 306, r, x0 + 370, quest.xp, 0, 100000, may);
        changed |= staff_number_into(app, base + 4, x0 + 376, r, x0 + 430, quest.weight, 1, 1000, may);
        const std::string& hint = quest_hint(staff_state(app).pool_hints, q, quest);
        changed |= staff_text_box(base + 5, x0 + 436, r, x1 - 30, quest.text, 80, hint.c_str(), may);
        if (ui::text_button(base + 6, x1 - 24, r, x1, r + 20, "x", may && removable, "Take it out of the pool") && may &&
            removable) {
            // The following quests shift into these ids and quest is no longer valid, so the focus
            // is dropped and the loop left.
            quests.erase(quests.begin() + long(q));
            family.focus = -1;
            changed = true;
            break;
        }
    }
    // Measured from the bottom, so the buttons stay put when a page has fewer rows.
    const float by = y1 - 76;
    if (quests.size() < RewardsConfig::kMaxQuests &&
        ui::text_button(kRewardsAdd, x0, by, x0 + 130, by + 24, "Add a quest", may) && may) {
        changed |= add_pool_quest(edit);
    }
    // 14 is the first count that does not fit on one page of 13.
    if (quests.size() >= 14) {
        if (ui::text_button(kRewardsPrevious, x1 - 230, by, x1 - 150, by + 24, "Previous", edit.pool_page >= 1) && edit.pool_page >= 1) {
            // Turning pages changes the view and not the copy: it needs no right to edit and is
            // not reported as a change. The focus goes because the next page reuses the ids.
            --edit.pool_page;
            family.focus = -1;
        }
        ui::label(x1 - 144, by, x1 - 86, by + 24, eng::format("%d / %d", edit.pool_page + 1, pages), kEditWhite, 1,
                  false, 12);
        if (ui::text_button(kRewardsNext, x1 - 80, by, x1, by + 24, "Next", edit.pool_page + 1 < pages) &&
            edit.pool_page + 1 < pages) {
            ++edit.pool_page;
            family.focus = -1;
        }
    }
    return changed;
}

bool day_page(App& app, RewardsEditState& edit, float x0, float y, float x1, bool may) {
    RewardsConfig& c = edit.copy;
    bool changed = false;
    ui::bullet(x0, y, x1, "THE DAY");
    float r = y + 24;
    rewards_grey(x0, r, x0 + 220, "Quests drawn a day");
    changed |= staff_number_into(app, 10320, x0 + 230, r, x0 + 290, c.quests_a_day, 1, 5, may);
    r += 24;
    rewards_grey(x0, r, x0 + 220, "All of them done pays");
    changed |= staff_number_into(app, 10321, x0 + 230, r, x0 + 320, c.all_quests_sp, 0, 100000, may);
    rewards_grey(x0 + 326, r, x0 + 356, "SP");
    changed |= staff_box_picker(10322, x0 + 360, r, x0 + 590, c.all_quests_box, true, may);
    r += 24;
    rewards_grey(x0, r, x0 + 220, "A day begins at (UTC)");
    // A whole hour: 5 makes the day begin at 05:00 UTC.
    changed |= staff_number_into(app, 10323, x0 + 230, r, x0 + 290, c.day_starts, 0, 23, may);
    rewards_grey(x0 + 296, r, x1, ":00. The quests, the hours and the sign-in turn over then.");
    rewards_grey(x0, r + 36, x1,
         "A promotion's duffle bag is by the rank reached: A up to Sergeant, B the sergeants above, C the lieutenants and");
    rewards_grey(x0, r + 54, x1,
         "captains, D Major and up. What each holds is under Boxes. Docs/Rewards.md has the arithmetic behind the defaults.");
    return changed;
}

}  // namespace

void staff_rewards_tab(App& app, float x0, float y0, float x1, float y1) {
    if (!keep_rewards_copy(app, x0, y0, x1)) return;
    RewardsEditState& edit = app.ui_state->rewards_edit;
    const bool may = staff_may_edit(app);
    // Read before the page names are drawn, so a click on another one takes effect from the next
    // frame and this frame is finished with the page it began with.
    const int page = std::clamp(edit.rewards_page, 0, 4);
    for (int i = 0; i < 5; ++i) {
        const float l = x0 + 112 * float(i);
        ui::tour_name(std::string("staff rewards page ") + rewards_page_name(i));
        if (ui::tab_text(kRewardsPageFirst + i, l, y0 - 4, l + 106, y0 + 20, rewards_page_name(i), i == page) && i != page) {
            edit.rewards_page = i;
            // The pages share their row ids, and the same number may be a prize's weight on one
            // and a step's SP on another.
            rewards_fields(app).focus = -1;
        }
    }
    const float y = y0 + 32;
    bool changed = false;
    switch (page) {
        case 0: changed = boxes_page(app, edit, x0, y, x1, y1, may); break;
        case 1: changed = play_page(app, edit, x0, y, x1, may); break;
        case 2: changed = week_page(app, edit, x0, y, x1, may); break;
        case 3: changed = quests_page(app, edit, x0, y, x1, y1, may); break;
        // The clamp above leaves just page 4 for this case.
        default: changed = day_page(app, edit, x0, y, x1, may); break;
    }
    if (changed && may) edit.dirty = true;
    // Drawn after the page, so an edit of this frame is already in the copy and in its dirty mark.
    rewards_save_bar(app, x0, y1 - 28, x1, may);
}

}  // namespace lkv
