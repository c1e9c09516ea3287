// The lobby's friend panel and the menu bar's Friends button with its badge of things waiting.
#include <imgui.h>

#include "Engine/Core/strings.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/page.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Social/friend_logic.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_ids.h"
#include "Game/UI/Social/social_screens.h"

namespace lkv {

namespace {

namespace c = social_colour;

constexpr const char* kFriendsHint = "Your friends, requests, whom you block, and your inbox";

// A request is drawn gold whether or not its sender is online, so state is tested before online in
// all three choices: dot, name and right-hand text. A friend who is online shows their place
// there, and one who is away shows how long ago they were last seen.
void panel_row(App& app, const FriendEntry& f, float l, float t, float r, float b) {
    const bool request = f.state == 1;
    const uint32_t dot = request ? c::gold : f.online ? c::online : c::offline;
    ImGui::GetWindowDrawList()->AddCircleFilled(ui::page_point(l + 9, (t + b) / 2), ui::page_dy(3.5f), dot, 12);
    ui::label(l + 18, t, l + 150, b, f.name, request ? c::gold : f.online ? c::row : c::dim, 0, true, 12);
    if (request) ui::label(l + 150, t, r - 4, b, "asks to be your friend", c::gold, 2, false, 11);
    else if (f.online) ui::label(l + 150, t, r - 4, b, f.where, c::bright, 2, false, 11);
    else ui::label(l + 150, t, r - 4, b, "Offline, " + relative_time(app, f.last_seen), c::dim, 2, false, 11);
}

// Nothing is sent here. The name and a space replace whatever stood in the chat input, and the
// player types the words after them.
void panel_whisper(App& app, const std::string& code_name) {
    app.ui_state->chat_mode = 1;
    app.ui_state->chat_input = code_name + " ";
}

}  // namespace

// The selection is kept as a name in friend_pick, which the friends window uses too, because a row
// number would point at someone else once the list is replaced. Each frame looks the name up
// again, draws the rows, then draws three buttons for the row picked.
void friend_panel(App& app, const ui::Page& page, int node_id) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    static const std::string kTitles[] = {"Codename", "Location"};
    ui::node_listbox(page, node_id, {}, -1, kTitles);
    // The rows below are this panel's own, over the list box's empty one.
    eng::imgui_compat::allow_overlap_last_item();
    float left = 0, top = 0, right = 0, bottom = 0;
    // Without a rectangle for the node there is nowhere to put rows or buttons, so the panel ends
    // here with only the empty list box drawn.
    if (!page.rect_of(node_id, {}, left, top, right, bottom)) return;

    const std::vector<const FriendEntry*> rows = panel_rows(s);
    int selected = -1;
    // A name no longer listed leaves selected at -1, which greys out Whisper. The name itself is
    // kept, so the row is selected again if it comes back.
    for (size_t i = 0; i < rows.size() && selected < 0; ++i)
        if (rows[i]->name == ui.friend_pick) selected = int(i);
    if (!rows.empty()) {
        // The second press of a double-click comes before the click of its release.
        int double_clicked = -1;
        // The list stops 34 above the bottom edge to leave room for the buttons, which start 30
        // above it.
        const int clicked = ui::row_list(kPanelList, left + 2, top + 22, right - 2, bottom - 34, int(rows.size()), 24, selected,
                                         [&](int i, float l, float t, float r, float b, bool hovered, bool) {
                                             // The row is only noted here and acted on after the
                                             // list is drawn.
                                             if (hovered && ImGui::IsMouseDoubleClicked(0)) double_clicked = i;
                                             panel_row(app, *rows[size_t(i)], l, t, r, b);
                                         });
        if (clicked >= 0) {
            selected = clicked;
            ui.friend_pick = rows[size_t(clicked)]->name;
        }
        // Only a friend (state 0) can be whispered this way. Double-clicking a request leaves the
        // chat input alone.
        if (double_clicked >= 0 && rows[size_t(double_clicked)]->state == 0) {
            selected = double_clicked;
            ui.friend_pick = rows[size_t(double_clicked)]->name;
            panel_whisper(app, ui.friend_pick);
        }
    } else {
        // The list is empty for two reasons: the session has no friends list yet, or it has one
        // with nobody to show. A null s.friends means the first.
        ui::wrapped_text(left + 10, top + 42, right - 10, top + 112,
                         s.friends ? "No friends yet. Open Friends below and ask a soldier by code name, or right-click "
                                     "a name in the All list."
                                   : "Asking the server...",
                         c::dim, 12);
    }
    // A copy: the calls below may replace the list.
    const FriendEntry f = selected >= 0 ? *rows[size_t(selected)] : FriendEntry{};
    const bool any = selected >= 0;
    // The 16 is four gaps of 4: one at each edge and two between the buttons. A panel from 0 to
    // 316 gives w = 100, with buttons at 4 to 104, 108 to 208 and 212 to 312.
    const float w = (right - left - 16) / 3;
    const float y0 = bottom - 30, y1 = bottom - 6;
    const float x0 = left + 4, x1 = left + 8 + w, x2 = left + 12 + 2 * w;
    // A request turns the first two buttons into Accept and Decline, under the same ids that
    // Whisper and the join button use for any other selection.
    if (any && f.state == 1) {
        if (ui::text_button(kPanelFirst, x0, y0, x0 + w, y1, "Accept", true, "Be friends"))
            s.friend_action(proto::FriendAccept, f.name);
        if (ui::text_button(kPanelSecond, x1, y0, x1 + w, y1, "Decline", true)) s.friend_action(proto::FriendDecline, f.name);
    } else {
        if (ui::text_button(kPanelFirst, x0, y0, x0 + w, y1, "Whisper", any,
                            "Whisper them (left in their inbox if they are away)"))
            panel_whisper(app, f.name);
        const RoomButton join = panel_join_button(s, any ? &f : nullptr);
        // The test of any matters because f is a blank entry when nothing is picked, with no room
        // or name to join.
        if (ui::text_button(kPanelSecond, x1, y0, x1 + w, y1, join.label, join.enabled, join.hint.c_str()) && any) {
            if (join.action == RoomButton::join_room) s.join_room(f.room, "", false);
            else s.join_friend(f.name);
        }
    }
    // The count is shown only when something waits: 3 gives "Friends (3)", and 0 gives plain
    // "Friends".
    const int waiting = s.friends_waiting();
    const std::string label = waiting > 0 ? eng::format("Friends (%d)", waiting) : std::string("Friends");
    if (ui::text_button(kPanelOpen, x2, y0, right - 4, y1, label, true, kFriendsHint)) ui.friends_open = true;
}

// The click is handled here by setting friends_open. The return value only tells the caller that
// it happened.
bool friends_button(App& app, int id, float left, float top, float right, float bottom) {
    const bool clicked =
        ui::text_button(id, left, top, right, bottom, "Friends", app.session.state == Session::OnServer, kFriendsHint);
    ui::tour_spot_page("Friends", left, top, right, bottom);
    const std::string badge = badge_text(app.session.friends_waiting());
    // The label's box is the 14 by 14 square around the disc: a centre at right - 4 and a radius
    // of 7 give right - 11 to right + 3. Move both together. Only the disc takes its alpha from
    // the clock, while the digits stay solid.
    if (!badge.empty()) {
        ImGui::GetWindowDrawList()->AddCircleFilled(ui::page_point(right - 4, top + 4), ui::page_dy(7),
                                                    IM_COL32(220, 60, 50, badge_alpha(app.now)), 16);
        ui::label(right - 11, top - 3, right + 3, top + 11, badge, 0xffffffff, 1, true, 9.5f);
    }
    if (clicked) app.ui_state->friends_open = true;
    return clicked;
}

}  // namespace lkv
