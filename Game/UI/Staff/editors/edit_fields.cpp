// The editors' number, date and box fields, the rewards working copy and its save bar.
#include <imgui.h>

#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/editors/editors.h"
#include "Game/UI/Staff/staff_ids.h"

namespace lkv {

// Draws the editors' input fields and carries the rewards working copy from its first request to
// Save or Undo. A number or date field gets its text from a FieldFamily, draws it with
// ui::edit_box and then hands it to the matching take function, which writes the value only while
// the field is active. The active state is read right after drawing, since ImGui answers for the
// last item submitted. keep_rewards_copy settles the copy, and rewards_save_bar acts on the same
// edit state.
FieldFamily& rewards_fields(App& app) { return staff_state(app).fields.rewards; }

const std::string& quest_hint(RowTexts& hints, size_t row, const RewardsConfig::Quest& quest) {
    // The key holds the goal in the upper 32 bits and the target in the lower: goal 2 with target
    // 20 gives 0x200000014. A change to either one changes the key.
    return hints.of(row, uint64_t(quest.goal) << 32 | quest.target, [&quest] {
        RewardsConfig::Quest plain;
        plain.goal = quest.goal;
        plain.target = quest.target;
        return quest_text(plain);
    });
}
FieldFamily& shop_fields(App& app) { return staff_state(app).fields.shop; }

bool staff_may_edit(const App& app) { return app.session.staff_level >= 2; }

namespace {

bool number_field(FieldFamily& family, int id, float x0, float y0, float x1, uint32_t& value, uint32_t min,
                  uint32_t max, bool enabled) {
    std::string& text = number_field_text(family, id, value);
    ui::edit_box(id, x0, y0, x1, y0 + 19, text, 9, nullptr, false, enabled, kFieldBack, 0xffffffff);
    const bool active = enabled && ImGui::IsItemActive();
    // The take runs before enabled is looked at, so a field disabled while it was being typed into
    // still gives up the family's focus.
    return number_field_take(family, id, active, value, min, max) && enabled;
}

}  // namespace

bool staff_number_field(App& app, int id, float x0, float y0, float x1, uint32_t& value, uint32_t min, uint32_t max,
                        bool enabled) {
    return number_field(rewards_fields(app), id, x0, y0, x1, value, min, max, enabled);
}

bool shop_number_field(App& app, int id, float x0, float y0, float x1, uint32_t& value, uint32_t min, uint32_t max,
                       bool enabled) {
    return number_field(shop_fields(app), id, x0, y0, x1, value, min, max, enabled);
}

bool staff_text_box(int id, float x0, float y0, float x1, std::string& text, int limit, const char* hint, bool enabled) {
    const std::string before = text;
    ui::edit_box(id, x0, y0, x1, y0 + 19, text, limit, hint, false, enabled);
    // The frame in which the box loses focus counts as typing too, so a change arriving with it is
    // kept. A change at any other time is put back below.
    const bool typed = enabled && (ImGui::IsItemActive() || ImGui::IsItemDeactivated());
    if (text == before) return false;
    if (!typed) {
        text = before;
        return false;
    }
    return true;
}

bool staff_date_field(App& app, int id, float x0, float y0, float x1, uint64_t& seconds, bool enabled) {
    FieldFamily& family = rewards_fields(app);
    std::string& text = date_field_text(family, id, seconds);
    // Read before the box is drawn, so the background colour judges the text as it stood before
    // this frame's keys.
    const bool reads = date_field_reads(family, id);
    ui::edit_box(id, x0, y0, x1, y0 + 19, text, 16, "YYYY-MM-DD HH:MM", false, enabled,
                 reads ? kFieldBack : kFieldBadBack, 0xffffffff);
    const bool active = enabled && ImGui::IsItemActive();
    return date_field_take(family, id, active, seconds) && enabled;
}

bool staff_box_picker(int id, float x0, float y0, float x1, uint8_t& box, bool none, bool enabled) {
    const int step = ui::stepper(id, x0, y0, x1, y0 + 20, box_label(box), enabled);
    if (step == 0 || !enabled) return false;
    const uint8_t next = step_box(box, step, none);
    if (next == box) return false;
    box = next;
    return true;
}

bool keep_rewards_copy(App& app, float x0, float y0, float x1) {
    RewardsEditState& edit = app.ui_state->rewards_edit;
    Session& s = app.session;
    if (!edit.requested) {
        s.staff_request_rewards();
        // Set at once, not on the reply, so the frames drawn while waiting don't each send another
        // request.
        edit.requested = true;
    }
    // The save's outcome is taken first, so follow_copy works from this frame's state of the edit.
    // It is given null until the session holds a configuration.
    take_save_outcome(edit, s.rewards_save);
    follow_copy(edit, s.staff_rewards ? &s.staff_rewards->config : nullptr);
    if (!edit.present) {
        ui::label(x0, y0 + 80, x1, y0 + 100, "Asking the server...", kEditGrey, 1, false, 12);
        return false;
    }
    return true;
}

void rewards_save_bar(App& app, float x0, float y, float x1, bool may_edit) {
    RewardsEditState& edit = app.ui_state->rewards_edit;
    ui::fill(x0, y - 6, x1, y - 5, kEditLine);
    if (!may_edit) {
        ui::label(x0, y, x1, y + 26, "Only a Game Master can change these. What you see is what the server uses.",
                  kEditGrey, 0, false, 12);
        return;
    }
    ui::tour_name("staff rewards save");
    if (ui::text_button(kRewardsSave, x1 - 170, y, x1, y + 26, edit.saving != 0 ? "Saving..." : "Save to the server",
                        edit.dirty && edit.saving == 0, "Every player's from now on")) {
        // Sent before rewards_save.sent is read, so begin_save gets the counter as it stands after
        // this save.
        app.session.staff_save_rewards(edit.copy);
        begin_save(edit, app.session.rewards_save.sent);
    }
    ui::tour_name("staff rewards undo");
    if (ui::text_button(kRewardsUndo, x1 - 300, y, x1 - 176, y + 26, "Undo changes", edit.dirty,
                        "Back to what the server has")) {
        undo_copy(edit, rewards_fields(app));
        app.session.staff_request_rewards();
        // Follows what the session already holds, so the old values show at once without waiting
        // for the reply to the new request.
        follow_copy(edit, app.session.staff_rewards ? &app.session.staff_rewards->config : nullptr);
    }
    const StatusLine status = save_status(edit.dirty, edit.saving, edit.refusal, "As the server has them. Times are UTC.");
    ui::label(x0, y, x1 - 310, y + 26, status.text, status.colour, 0, false, 12);
}

}  // namespace lkv
