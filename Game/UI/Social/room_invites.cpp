// Both ends of a room invitation: INVITE TO THE ROOM lists the soldiers free to come and sends
// invitations; the invitation window shows the oldest one received and answers it.
#include <imgui.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/ranks.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Social/friend_logic.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Social/social_ids.h"
#include "Game/UI/Social/social_screens.h"

namespace lkv {

namespace {

namespace c = social_colour;

// The time is noted as soon as the invitation is sent, without waiting for an answer.
// recently_invited reads it to mark the row and hold back the Invite button.
void send_invite(App& app, const std::string& code_name) {
    app.session.room_invite(code_name);
    app.ui_state->invited_at[code_name] = app.now;
}

void candidate_row(App& app, const InviteCandidate& k, float l, float t, float r, float b) {
    ui::image(app.ui_art.class_icon(rank_of_xp(k.xp)), l + 6, t + 4, l + 24, t + 22);
    ui::label(l + 30, t, l + 170, b, k.code_name, k.friend_ ? c::lime : c::row, 0, true, 12);
    // A recent invitation takes the place of the whereabouts, even for a friend; the lime name
    // still shows the friendship.
    if (recently_invited(*app.ui_state, app.now, k.code_name)) ui::label(l + 170, t, r - 6, b, "invited", c::gold, 2, true, 11);
    else if (k.friend_) ui::label(l + 170, t, r - 6, b, "Friend  -  " + k.where, c::bright, 2, false, 11);
    else ui::label(l + 170, t, r - 6, b, k.where, c::dim, 2, false, 11);
}

// The map's display name: a pack map's title, the map-name list's, the map list's, else the key.
std::string invitation_map_title(App& app, const std::string& key) {
    FriendScreensState& st = friend_state(app);
    // The map lists are copied once, after the loader is done and under its mutex. Later titles
    // come from this copy without locking, and later changes to the App's lists do not reach it.
    if (!st.maps_built && app.loader_done) {
        std::lock_guard<std::mutex> lock(app.loader_mutex);
        st.maps.maps = app.maps;
        st.maps.map_names = app.map_names;
        st.maps_built = true;
    }
    return st.maps.map_title(key);
}

// No to every invitation waiting, oldest first (answering takes each off the queue).
void answer_all_no(Session& s) {
    // The queue is moved out first because answering removes entries from it, which would upset a
    // loop over the queue itself. The clear follows because a moved-from deque is not guaranteed
    // to be empty.
    const std::deque<proto::RoomInvited> waiting = std::move(s.room_invitations);
    s.room_invitations.clear();
    for (const proto::RoomInvited& inv : waiting) s.answer_room_invite(inv.room, false);
}

}  // namespace

void room_invite_dialog(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    // The dialog makes sense only inside a room, so leaving the room closes it on the next draw.
    if (!s.room_state) {
        ui.invite_open = false;
        return;
    }
    if (!ui::begin_window("Invite", 292, 150, 732, 618, "INVITE TO THE ROOM", &ui.invite_open)) {
        ui.invite_open = false;
        return;
    }
    const std::vector<InviteCandidate> list = invite_candidates(s);
    ui::bullet(310, 186, 714, eng::format("SOLDIERS FREE TO COME  %zu", list.size()));
    // The choice is remembered by code name and looked up again on each draw, so it follows the
    // soldier when the list changes order. If the soldier has left the list, nothing is picked.
    int picked = -1;
    for (size_t i = 0; i < list.size() && picked < 0; ++i)
        if (list[i].code_name == ui.invite_pick) picked = int(i);
    // The second press of a double-click comes before the click of its release.
    int double_clicked = -1;
    const int clicked = ui::row_list(kInviteList, 310, 208, 714, 494, int(list.size()), 26, picked,
                                     [&](int i, float l, float t, float r, float b, bool hovered, bool) {
                                         if (hovered && ImGui::IsMouseDoubleClicked(0)) double_clicked = i;
                                         candidate_row(app, list[size_t(i)], l, t, r, b);
                                     });
    const bool double_click = double_clicked >= 0;
    if (clicked >= 0 || double_click) {
        // A double-click wins over a plain click, which only selects. The choice is settled before
        // the checks below, so a double-click on a new row is judged by that row's soldier in the
        // same frame.
        picked = double_click ? double_clicked : clicked;
        ui.invite_pick = list[size_t(picked)].code_name;
    }
    if (list.empty()) {
        ui::wrapped_text(322, 260, 702, 320,
                         "Nobody is free just now: your friends who are on are in rooms, and the lobby is empty. A "
                         "code name below asks anyone.",
                         c::dim, 12);
    }
    const bool space = room_has_space(s);
    const std::string pick_name = picked >= 0 ? list[size_t(picked)].code_name : std::string();
    const bool waiting = picked >= 0 && recently_invited(ui, app.now, pick_name);
    const bool may = picked >= 0 && space && !waiting;
    // The reasons are ranked: a full room comes before a missing choice, and that before a recent
    // invitation. The hint is null exactly when may is true.
    const char* hint = !space ? "The room is full"
                       : picked < 0 ? "Pick a soldier"
                       : waiting    ? "Invited just now: give them a moment to answer"
                                    : nullptr;
    const bool invite_click = ui::text_button(kInvitePicked, 310, 502, 440, 526, "Invite", may, hint);
    // may is tested again because a double-click does not go through the button and would
    // otherwise pass a full room or a recent invitation.
    if (may && (invite_click || double_click)) send_invite(app, pick_name);

    ui::label(310, 536, 400, 556, "Code name", c::bright, 0, true, 12);
    const bool enter = ui::edit_box(kInviteName, 400, 536, 618, 556, ui.invite_name, int(kNameChars),
                                    "anyone signed in, wherever they are", false, true, 0xaa000000, 0xffffffff);
    // A typed name need not be in the list, and only the room's space and an empty box hold it
    // back.
    const bool typed_ok = space && !ui.invite_name.empty();
    const bool typed_click = ui::text_button(kInviteTyped, 624, 534, 714, 558, "Invite", typed_ok,
                                             space ? nullptr : "The room is full");
    if (typed_ok && (typed_click || enter)) {
        // typed_name may leave nothing of the text; then no invitation goes out, but the box is
        // cleared all the same.
        const std::string name = typed_name(ui.invite_name);
        if (!name.empty()) send_invite(app, name);
        ui.invite_name.clear();
    }
    ui::tour_name("Invite: close");
    if (ui::sprite_button(kInviteClose, "close_1", 641, 568, 714, 609, true, nullptr, 3)) {
        ui.invite_open = false;
        ui::close_window();
    }
    ui::end_window();
}

// Returns true only when the window was drawn. One invitation is shown at a time, and the next in
// the queue gets its turn after the answer.
bool room_invitation_modal(App& app) {
    Session& s = app.session;
    if (s.room_invitations.empty()) return false;
    if (s.room_state) {
        // In a room already: every invitation waiting is a no.
        answer_all_no(s);
        return false;
    }
    // A copy, since answering takes the entry off the queue and inv.room is still needed after
    // that.
    const proto::RoomInvited inv = s.room_invitations.front();
    bool open = true;
    // Escape leaves it up: a stray key must not turn the invitation down.
    ui::flag_next_window();
    if (!ui::begin_window("Room invitation", 302, 262, 722, 486, "INVITATION", &open)) return false;
    ui::shade(320, 300, 452, 399);
    ui::image(app.ui_art.map_picture(inv.map), 322, 302, 450, 397);
    ui::label(466, 300, 704, 320, eng::format("%s invites you to a room", inv.inviter.c_str()), c::gold, 0, true, 13);
    ui::label(466, 324, 704, 342, eng::format("%03u  %s", unsigned(inv.room), inv.title.c_str()), c::row, 0, true, 12);
    // Modes above 11 are shown as 11, which keeps the lookup within range whatever number the
    // invitation carries.
    const std::string mode = mode_info(std::min<uint8_t>(inv.mode, 11)).name;
    ui::label(466, 344, 704, 362, mode + "  -  " + invitation_map_title(app, inv.map), c::bright, 0, true, 12);
    ui::label(466, 364, 704, 382,
              eng::format("%u / %u soldiers, %s", unsigned(inv.players), unsigned(inv.limit),
                          inv.playing ? "the game under way" : "waiting to start"),
              inv.playing ? c::orange : c::green, 0, true, 12);
    // The line appears only when accepting would change the channel and that channel's name is
    // known.
    if (inv.channel != s.channel && !inv.channel_name.empty())
        ui::label(466, 384, 704, 400, "In " + inv.channel_name + ": yes takes you there.", c::dim, 0, true, 11);
    ui::label(320, 408, 704, 424, "The lobby's Accept Invites plate turns invitations off.", c::dim, 1, true, 11);
    ui::tour_name("Invitation: yes");
    const bool yes = ui::sprite_button(kInvitationYes, "yes_1", 424, 442, 507, 471, true, nullptr, 3);
    ui::tour_name("Invitation: no");
    const bool no = ui::sprite_button(kInvitationNo, "no_1", 517, 442, 600, 471, true, nullptr, 3);
    // Closing the window by its own control clears open and counts as a no.
    if (yes || no || !open) {
        const bool accept = yes && !no;
        // The session drops an answered invitation from its queue.
        s.answer_room_invite(inv.room, accept);
        // Removal goes by room number, so invitations from several soldiers into the same room are
        // settled by one answer.
        std::erase_if(s.room_invitations, [&](const proto::RoomInvited& i) { return i.room == inv.room; });
        // This must come after the removal above; otherwise the room just accepted could be sent a
        // no as well.
        if (accept) answer_all_no(s);
        // When open is already false the window has closed itself, so only an answer by button
        // closes it here.
        if (open) ui::close_window();
    }
    ui::end_window();
    return true;
}

}  // namespace lkv
