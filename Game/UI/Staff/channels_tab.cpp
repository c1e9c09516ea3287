// The Channels tab: the server's channels listed, one edited, new ones made, moved and deleted,
// and the message of the day.
#include <algorithm>

#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Staff/staff_ids.h"
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

// Draws one channel as two lines: id, name and player count, then kind and who may enter. The
// right 80 units of the first line are kept for the count. An index outside the list draws
// nothing.
void channels_tab_row(const std::vector<proto::ChannelInfo>& list, int index, float x0, float y0, float x1,
                      float y1) {
    if (index < 0 || size_t(index) >= list.size()) return;
    const proto::ChannelInfo& c = list[size_t(index)];
    ui::label(x0 + 6, y0 + 2, x0 + 30, y0 + 17, eng::format("%u", unsigned(c.id)), kStaffGrey, 0, false, 11);
    ui::label(x0 + 30, y0 + 2, x1 - 80, y0 + 17, c.hidden ? c.name + "  (hidden)" : c.name, kStaffWhite, 0, true, 12);
    ui::label(x1 - 80, y0 + 2, x1 - 6, y0 + 17, eng::format("%u / %u", unsigned(c.players), unsigned(c.capacity)),
              kStaffGrey, 2, false, 11);
    const std::string line =
        std::string(channel_kind_name(c.kind)) + "  -  " + (c.entry_text.empty() ? std::string("anyone") : c.entry_text);
    ui::label(x0 + 30, y0 + 17, x1 - 6, y1, line, kStaffGrey, 0, false, 11);
}

// The form is a local copy of one channel; edits reach the server only through the Session's
// calls, and the list drawn is the one the Session holds. ed.selected is -1 for no pick, 0 for a
// new channel not yet listed, else a channel id, and ed.loaded tells whether the form holds
// anything. Positions are fixed, so the rectangle passed in is not used.
void channels_tab(App& app, float, float, float, float) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    StaffChannelEditor& ed = ui.channel_editor;
    ChannelInfo& form = ui.channel_form;
    if (!s.channel_list || !s.channel_list->may_edit) {
        staff_centred(108, 238, 916, 258, "The Owner and Server Admins edit this server's channels.");
        return;
    }
    const std::vector<proto::ChannelInfo>& list = s.channel_list->channels;
    ui::bullet(108, 158, 456, eng::format("CHANNELS  %zu of %d", list.size(), 64));

    // The server took the new channel: it is an ordinary pick from now on.
    if (ed.selected == 0 && ed.loaded) {
        // The form carries the free id that New gave it. Once a listed channel has that id, say 7,
        // selected goes from 0 to 7 and Revert becomes available.
        for (const proto::ChannelInfo& c : list) {
            if (c.id == form.id) ed.selected = c.id;
        }
    }
    // The pick is kept as an id and its row is found again each frame, because moves and deletions
    // shift the indices.
    int row = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        if (ed.selected > 0 && list[i].id == ed.selected) row = int(i);
    }
    const int clicked = ui::row_list(kChannelList, 108, 180, 456, 524, int(list.size()), 34, row,
                                     [&list](int i, float l, float t, float r, float b, bool, bool) {
                                         channels_tab_row(list, i, l, t, r, b);
                                     });
    if (clicked >= 0 && size_t(clicked) < list.size()) {
        row = clicked;
        ed.selected = list[size_t(row)].id;
        // Loading replaces the form, so unsaved edits to the channel shown before are lost.
        ed.load(form, channel_from_wire(list[size_t(row)]));
    }

    const std::optional<uint8_t> free_id = new_channel_id(list);
    ui::tour_name("staff New channel");
    // Needs both room under 64 channels and a free id; the second condition is what allows the
    // dereference of free_id below.
    if (ui::text_button(kChannelNew, 108, 532, 190.5f, 556, "New", list.size() < 64 && free_id)) {
        ed.selected = 0;
        ed.load(form, new_channel(*free_id, list.size()));
    }
    if (ui::text_button(kChannelUp, 196.5f, 532, 279, 556, "Move up", row > 0)) {
        // Only a copy gets the new order. The shown list stays as it is until the Session has a
        // changed one.
        proto::ChannelInfo moved = list[size_t(row)];
        moved.order = move_up_order(size_t(row));
        s.staff_edit_channel(proto::ChannelEdit::Move, moved);
    }
    if (ui::text_button(kChannelDown, 285, 532, 367.5f, 556, "Move down", row >= 0 && size_t(row) + 1 < list.size())) {
        proto::ChannelInfo moved = list[size_t(row)];
        moved.order = move_down_order(size_t(row));
        s.staff_edit_channel(proto::ChannelEdit::Move, moved);
    }
    {
        // The id in the key ties the "Sure?" to one channel, so picking another row does not carry
        // the confirmation over.
        const std::string key = row >= 0 ? eng::format("delete:%u", unsigned(list[size_t(row)].id)) : std::string();
        const bool sure = row >= 0 && staff_confirming(ui, key, app.now);
        // At least two channels are required, so the last one cannot be deleted from here.
        if (ui::text_button(kChannelDelete, 373.5f, 532, 456, 556, sure ? "Sure? Delete" : "Delete", row >= 0 && list.size() >= 2,
                            "Its lobby goes back to the channel list; matches being played finish first") &&
            staff_confirm_click(ui, key, app.now)) {
            s.staff_edit_channel(proto::ChannelEdit::Delete, list[size_t(row)]);
            ed.selected = -1;
            ed.loaded = false;
            row = -1;
        }
    }
    // The picked channel is no longer in the list, for instance because someone else deleted it,
    // so the form is closed. A new channel has selected at 0 and is left alone.
    if (row < 0 && ed.selected > 0) {
        ed.selected = -1;
        ed.loaded = false;
    }

    // The message of the day: the Session's changes only when the server takes the edit.
    ui::bullet(108, 568, 916, "MESSAGE OF THE DAY");
    // Copied once only; copying every frame would overwrite what is being typed.
    if (!ed.motd_loaded) {
        ed.motd = s.motd;
        ed.motd_loaded = true;
    }
    ui::edit_box(kChannelMotd, 108, 590, 746, 612, ed.motd, 512, "shown to everyone joining this server");
    const bool differs = ed.motd != s.motd;
    if (ui::text_button(kChannelMotdSave, 752, 589, 832, 613, "Save", differs, "No claim to be official; at most 512 letters")) {
        s.staff_edit_motd(ed.motd);
    }
    if (ui::text_button(kChannelMotdUndo, 838, 589, 916, 613, "Undo", differs)) ed.motd = s.motd;
    ui::label(108, 618, 916, 634,
              "Owners cannot mail players: this line is how a server speaks to everyone who comes (D29).", kStaffGrey, 0,
              true, 11);

    if (!ed.loaded) {
        staff_centred(468, 238, 916, 258, "Pick a channel, or New.");
        return;
    }
    ui::bullet(468, 158, 916, eng::format(ed.selected == 0 ? "NEW CHANNEL  #%u" : "CHANNEL  #%u", unsigned(form.id)));
    const auto caption = [](float y, const char* text) { ui::label(468, y, 564, y + 18, text, kStaffGrey, 0, true, 12); };
    caption(184, "Name");
    ui::edit_box(kChannelName, 564, 182, 916, 204, form.name, 32, "1 to 32 letters");
    caption(212, "Kind");
    if (const int k = ui::stepper(kChannelKind, 564, 212, 916, 232, channel_kind_name(form.kind)); k != 0) {
        form.kind = uint8_t(wrap_step(form.kind, k, 8));
    }
    // The highest rank is clamped first because the lowest is then clamped against it. A pair of
    // 78 and 80 becomes 74 and 74.
    form.max_rank = std::clamp(form.max_rank, 0, 74);
    form.min_rank = std::clamp(form.min_rank, 0, form.max_rank);
    caption(240, "Lowest rank");
    if (const int k = ui::stepper(kChannelLowestRank, 564, 240, 916, 260,
                                  eng::format("%u  %s", unsigned(form.min_rank), rank_name(form.min_rank)));
        k != 0) {
        // Each rank stops at the other: with both at 10, raising the lowest leaves it at 10.
        form.min_rank = std::clamp(form.min_rank + k, 0, form.max_rank);
    }
    caption(268, "Highest rank");
    if (const int k = ui::stepper(kChannelHighestRank, 564, 268, 916, 288,
                                  eng::format("%u  %s", unsigned(form.max_rank), rank_name(form.max_rank)));
        k != 0) {
        form.max_rank = std::clamp(form.max_rank + k, form.min_rank, 74);
    }
    caption(296, "Lowest K/D");
    form.min_kd = std::clamp(form.min_kd, 0.0f, 10.0f);
    ui::trackbar(kChannelLowestKd, 564, 296, 916, 314, &form.min_kd, 0, 10, "%.1f");
    caption(324, "Soldiers");
    if (const int k = ui::stepper(kChannelCapacity, 564, 324, 916, 344, eng::format("%u at most", unsigned(form.capacity))); k != 0) {
        form.capacity = step_capacity(form.capacity, k);
    }
    ui::checkbox(kChannelHidden, 468, 352, "Hidden from those who cannot enter", &form.hidden);
    caption(380, form.modes == 0 ? "Games: every one" : "Games");
    // Bit m of form.modes stands for mode m, and no bits at all means every game. The boxes fill
    // three columns: mode 7 lands in column 1, row 2, at x 617.33 and y 444.
    for (int m = 0; m < 12; ++m) {
        bool on = ((form.modes >> m) & 1) != 0;
        const ModeInfo& mode = mode_info(uint8_t(m));
        if (ui::checkbox(kChannelModeFirst + m, 468 + float(m % 3) * 149.33f, 400 + float(m / 3) * 22, mode.short_name, &on, true,
                         mode.name)) {
            form.modes = on ? uint16_t(form.modes | (1u << m)) : uint16_t(form.modes & ~(1u << m));
        }
    }
    caption(494, "Maps");
    ui::edit_box(kChannelMaps, 564, 492, 916, 514, ed.maps_text, 400, "empty: all its games offer; else map ids, commas");
    // Trimmed for the check and for what is sent, while the box keeps the text as typed.
    const std::string name = staff_trimmed(form.name);
    ui::tour_name("staff Save channel");
    if (ui::text_button(kChannelSave, 806, 526, 916, 552, "Save", !name.empty(),
                        "Everyone sees the change at once; nobody is put out (CH-4)")) {
        // Saves a copy with the map text parsed into ids. The form stays loaded, which is how a
        // new channel is recognised when it turns up in the list.
        ChannelInfo saved = form;
        saved.name = name;
        saved.maps = parse_channel_maps(ed.maps_text);
        s.staff_edit_channel(proto::ChannelEdit::Save, channel_to_wire(saved));
    }
    // A new channel has no listed row to go back to, so this is disabled for it.
    if (ui::text_button(kChannelRevert, 696, 526, 800, 552, "Revert", ed.selected > 0 && row >= 0)) {
        ed.load(form, channel_from_wire(list[size_t(row)]));
    }
}

}  // namespace lkv
