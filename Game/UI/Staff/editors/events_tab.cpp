// The Events tab: the calendar of the rewards configuration, made from templates and edited
// field by field on the shared working copy.
#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/dates.h"
#include "Game/Rules/names.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/editors/editors.h"
#include "Game/UI/Staff/staff_ids.h"

namespace lkv {

// Draws the calendar editor anew each frame, working directly on the rewards copy that
// keep_rewards_copy holds. The tab draws the list through EventRow, then the template, new, copy
// and delete buttons, then the picked event's fields, and last the save bar. Field edits land in
// the event at once, and event_fields reports them so that the tab can mark the copy dirty. The
// fields keep the same ids whichever event is picked, so the family's focus is dropped whenever
// the picked event or the order of its quests changes.
void EventRow::operator()(int index, float x0, float y0, float x1, float, bool, bool) const {
    // A default-made row has null pointers, and the index is tested for a negative before the cast
    // to size_t would turn it into a huge one.
    if (!events || !lines || index < 0 || size_t(index) >= events->size()) return;
    const RewardsConfig::Event& e = (*events)[size_t(index)];
    ui::label(x0 + 8, y0 + 2, x1 - 60, y0 + 19, e.name, e.enabled ? event_theme_colour(e.theme) : kEditGrey, 0, true, 13);
    const StatusLine mark = event_row_mark(e, now);
    if (!mark.text.empty()) ui::label(x1 - 70, y0 + 2, x1 - 6, y0 + 19, mark.text, mark.colour, 2, true, 10);
    // Start, end and repeat go along as the key for the row's kept text. The text itself is passed
    // as a lambda, so event_row_line runs just when the cache asks for it.
    const std::string& line =
        lines->of(size_t(index), EventSpan{e.start, e.end, e.repeat}, [&e] { return event_row_line(e); });
    ui::draw_label(ImGui::GetWindowDrawList(), x0 + 8, y0 + 19, x1 - 6, y0 + 36, line, kEditGrey, 0, false, 11, true,
                   true);
}

namespace {

void grey_label(float x0, float y, float x1, std::string_view text) {
    ui::label(x0, y, x1, y + 19, text, kEditGrey, 0, false, 12);
}

// The selected event's fields; true when anything changed.
bool event_fields(App& app, RewardsConfig::Event& e, float x0, float y0, float x1, float y1, bool may, uint64_t now) {
    FieldFamily& family = rewards_fields(app);
    // Labels start at H, 18 right of the 300-wide list, fields at I, and E halves the field
    // column: with x0 = 0 and x1 = 800 they are 318, 410 and 605.
    const float H = x0 + 318, I = x0 + 410, E = (I + x1) / 2;
    bool changed = false;
    ui::bullet(H, y0, x1, "THE EVENT");
    // Results are gathered with |= and not ||, which would stop drawing the later fields in the
    // frame an earlier one changed.
    float y = y0 + 24;
    grey_label(H, y, I, "Name");
    changed |= staff_text_box(10101, I, y, x1, e.name, 40, "Christmas", may);
    y += 24;
    grey_label(H, y, I, "Banner");
    changed |= staff_text_box(10102, I, y, x1, e.banner, 160, "the lobby's line while it runs", may);
    y += 24;
    grey_label(H, y, I, "Theme");
    if (const int k = ui::stepper(kEventTheme, I, y, E - 8, y + 20, event_theme_name(e.theme > 8 ? 0 : e.theme), may); k != 0 && may) {
        // Wraps both ways over the themes 0 to 8. C++ keeps the sign of a remainder, hence the
        // added 9: theme 0 stepped by -1 gives -1, then 8; theme 8 stepped by +1 gives 0.
        e.theme = uint8_t(((std::min<int>(e.theme, 8) + k) % 9 + 9) % 9);
        changed = true;
    }
    grey_label(E, y, E + 60, "Repeats");
    if (const int k = ui::stepper(kEventRepeat, E + 62, y, x1, y + 20, repeat_name(e.repeat), may); k != 0 && may) {
        e.repeat = uint8_t(((std::min<int>(e.repeat, 2) + k) % 3 + 3) % 3);
        changed = true;
    }
    y += 24;
    grey_label(H, y, I, "Starts");
    changed |= staff_date_field(app, kEventStart, I, y, E - 8, e.start, may);
    grey_label(E, y, E + 60, "Ends");
    changed |= staff_date_field(app, kEventEnd, E + 62, y, x1, e.end, may);
    y += 24;
    // Worked out after both date fields, so the status already follows a date changed in this
    // frame.
    const StatusLine status = event_status(e, now);
    ui::label(I, y, x1, y + 19, status.text, status.colour, 0, false, 12);
    y += 24;
    grey_label(H, y, I, "SP %");
    changed |= staff_number_into(app, 10107, I, y, I + 70, e.sp_pct, 100, 500, may);
    grey_label(I + 80, y, I + 138, "XP %");
    changed |= staff_number_into(app, 10108, I + 140, y, I + 210, e.xp_pct, 100, 500, may);
    grey_label(I + 220, y, x1, "100: as usual; 200: double");
    y += 24;
    grey_label(H, y, I, "Drops");
    changed |= staff_box_picker(10109, I, y, E + 30, e.drop_box, true, may);
    changed |= staff_number_into(app, 10110, E + 40, y, E + 100, e.drop_permille, 0, 1000, may);
    // The drop chance is held in thousandths: 25 reads as 2.5%.
    grey_label(E + 106, y, x1, eng::format("in 1,000 (%.1f%%)", double(e.drop_permille) / 10.0));
    y += 24;
    grey_label(H, y, I, "Sign-in SP");
    changed |= staff_number_into(app, 10111, I, y, I + 90, e.sign_in_sp, 0, 100000, may);
    grey_label(I + 100, y, E + 66, "more for the day's sign-in");
    changed |= ui::checkbox(kEventEnabled, E + 70, y, "Switched on", &e.enabled, may) && may;
    y += 30 + 24;
    ui::bullet(H, y, x1, "ITS QUESTS  (added to the day's while it runs)");
    y += 24;
    // Rows stop where the next would reach y1, and each takes a block of six ids, so the third
    // quest's begin at kEventQuestFirst + 12.
    for (size_t q = 0; q < e.quests.size() && y + 24 < y1; ++q, y += 24) {
        RewardsConfig::Quest& quest = e.quests[q];
        const int base = kEventQuestFirst + 6 * int(q);
        if (const int k = ui::stepper(base, H, y, H + 170, y + 20, quest_goal_name(quest.goal), may); k != 0 && may) {
            quest.goal = uint8_t(((std::min<int>(quest.goal, 14) + k) % 15 + 15) % 15);
            changed = true;
        }
        changed |= staff_number_into(app, base + 1, H + 176, y, H + 230, quest.target, 1, 9999, may);
        changed |= staff_number_into(app, base + 2, H + 236, y, H + 300, quest.sp, 0, 100000, may);
        grey_label(H + 304, y, H + 330, "SP");
        // Asked for after the goal and target widgets, so the hint is given the values as they now
        // stand.
        const std::string& hint = quest_hint(staff_state(app).event_hints, q, quest);
        changed |= staff_text_box(base + 3, H + 332, y, x1 - 30, quest.text, 80, hint.c_str(), may);
        if (ui::text_button(base + 4, x1 - 24, y, x1, y + 20, "x", may, "Take it off") && may) {
            // Erasing moves the later quests up a row while ids go by row, so a kept focus would
            // point at another quest's field. The loop must also end here, because quest no longer
            // refers to the removed entry; the remaining rows return next frame.
            e.quests.erase(e.quests.begin() + long(q));
            family.focus = -1;
            changed = true;
            break;
        }
    }
    if (e.quests.size() < RewardsConfig::kMaxEventQuests) {
        if (ui::text_button(kEventAddQuest, H, y, H + 130, y + 22, "Add a quest", may) && may) {
            add_event_quest(e);
            changed = true;
        }
        if (e.quests.empty()) grey_label(H + 140, y, x1, "none: the day's three as usual");
    }
    return changed;
}

}  // namespace

void staff_events_tab(App& app, float x0, float y0, float x1, float y1) {
    if (!keep_rewards_copy(app, x0, y0, x1)) return;
    RewardsEditState& edit = app.ui_state->rewards_edit;
    FieldFamily& family = rewards_fields(app);
    const bool may = staff_may_edit(app);
    const uint64_t now = staff_service_now(app.session, app.now);
    auto& events = edit.copy.events;
    // The number of events can differ from the last frame, so the selection is fitted to it before
    // anything indexes with it.
    edit.selected_event = clamp_selection(edit.selected_event, events.size());
    edit.template_theme = std::clamp(edit.template_theme, 0, 8);

    ui::bullet(x0, y0, x0 + 300, "CALENDAR");
    const int clicked = ui::row_list(kEventList, x0, y0 + 22, x0 + 300, y1 - 104, int(events.size()), 38,
                                     edit.selected_event, EventRow{&events, now, &staff_state(app).event_lines});
    if (clicked >= 0 && size_t(clicked) < events.size()) {
        edit.selected_event = clicked;
        family.focus = -1;
    }
    if (const int k = ui::stepper(kEventTemplate, x0, y1 - 98, x0 + 190, y1 - 76,
                                  std::string("Template: ") + event_theme_name(uint8_t(edit.template_theme)), may);
        k != 0 && may) {
        // The template is a choice of the editor and no part of the configuration, so stepping it
        // leaves the copy's dirty mark alone.
        edit.template_theme = ((edit.template_theme + k) % 9 + 9) % 9;
    }
    ui::tour_name("staff new event");
    if (ui::text_button(kEventNew, x0 + 196, y1 - 99, x0 + 300, y1 - 75, "New event", may && events.size() < kMaxCalendarEvents,
                        "From the template, dated for its next season") &&
        may && new_event(edit, now)) {
        family.focus = -1;
    }
    const bool selected = edit.selected_event >= 0;
    if (ui::text_button(kEventCopy, x0, y1 - 72, x0 + 145, y1 - 48, "Copy", may && selected && events.size() < kMaxCalendarEvents) &&
        may && copy_event(edit)) {
        family.focus = -1;
    }
    // Deleting takes a confirmation: delete_event is reached when delete_click returns true, and
    // the button asks "Sure?" while delete_confirming holds for the same delete_time.
    const bool sure = delete_confirming(edit.delete_time, app.now);
    if (ui::text_button(kEventDelete, x0 + 155, y1 - 72, x0 + 300, y1 - 48, sure ? "Sure? Delete" : "Delete", may && selected) &&
        may && selected && delete_click(edit.delete_time, app.now) && delete_event(edit)) {
        family.focus = -1;
    }

    const float H = x0 + 318;
    // Fitted again because the buttons above may have added or removed an event since the first
    // time; events[sel] below relies on it.
    const int sel = clamp_selection(edit.selected_event, events.size());
    if (sel < 0 || sel != edit.selected_event) {
        ui::label(H, y0 + 80, x1, y0 + 100, events.empty() ? "No events. Make one from a template." : "Pick an event to edit it.",
                  kEditGrey, 1, false, 12);
    } else if (event_fields(app, events[size_t(sel)], x0, y0, x1, y1 - 40, may, now) && may) {
        // The fields are drawn for those who may not edit too, but their visit cannot mark the
        // copy dirty.
        edit.dirty = true;
    }
    rewards_save_bar(app, x0, y1 - 28, x1, may);
}

}  // namespace lkv
