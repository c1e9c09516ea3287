// The FRIENDS window: friends, requests, blocks, the inbox and the operator's mail, with the
// add-friend and whisper rows. It shows what the service last sent and acts only through the
// session's web calls, whose replies replace the lists.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Client/App/app.h"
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

constexpr uint32_t kFriendEditBack = 0xaa000000;

// Position and radius are in page units and are converted here, since ImGui's draw list works in
// screen coordinates.
void friend_dot(float x, float y, float radius, uint32_t colour) {
    ImGui::GetWindowDrawList()->AddCircleFilled(ui::page_point(x, y), ui::page_dy(radius), colour, 12);
}

void friend_rank_icon(App& app, uint32_t xp, float left, float top, float right, float bottom) {
    ui::image(app.ui_art.class_icon(rank_of_xp(xp)), left, top, right, bottom);
}

// A mail's words on one line: line breaks and tabs read as spaces.
std::string mail_one_line(const std::string& text) {
    // Characters are swapped one for one, so the length stays the same and "Hi\r\nthere" gets two
    // spaces. The work is done on a copy, which leaves the stored mail with its line breaks.
    std::string out = text;
    for (char& ch : out)
        if (ch == '\n' || ch == '\r' || ch == '\t') ch = ' ';
    return out;
}

// A button whose action cannot be taken back: the first click arms it, a second within 3 s acts.
bool two_click_button(App& app, int id, float l, float t, float r, float b, const std::string& target, int kind,
               const char* armed_label, const char* label, bool enabled, const char* hint = nullptr) {
    UiState& ui = *app.ui_state;
    // Target and kind together say what was armed. Callers pass 1 for Remove, 2 for Block and 3
    // for Report, so a first click on one is not taken as the confirmation of another, or of the
    // same action on another name. A disabled button keeps its plain label.
    const bool armed = enabled && confirm_armed(ui, app.now, target, kind);
    if (!ui::text_button(id, l, t, r, b, armed ? armed_label : label, enabled, hint)) return false;
    // Reached only on a click. The result is false for the click that arms and true for the one
    // that confirms, so the caller can act on true at once.
    return confirm_click(ui, app.now, target, kind);
}

// Laid out for the 26-high rows of the Friends tab: the icon is 18 high with 4 free above and
// below. The columns are fixed, so the dash for a missing clan holds that column's place.
void friend_row(App& app, const FriendEntry& f, float l, float t, float r, float b) {
    const float mid = (t + b) / 2;
    friend_dot(l + 10, mid, 4, f.online ? c::online : c::offline);
    friend_rank_icon(app, f.xp, l + 20, t + 4, l + 38, t + 22);
    ui::label(l + 44, t, l + 190, b, f.name, f.online ? c::row : c::dim, 0, true, 12);
    if (f.clan.empty()) ui::label(l + 190, t, l + 300, b, "-", c::dim, 0, true, 11);
    else ui::label(l + 190, t, l + 300, b, f.clan, c::clan, 0, true, 11);
    if (f.online) ui::label(l + 300, t, r - 6, b, f.where, c::bright, 2, false, 11);
    else ui::label(l + 300, t, r - 6, b, "Offline, last seen " + relative_time(app, f.last_seen), c::dim, 2, false, 11);
}

// Needs s.friends to be set, as it is dereferenced without a test; friends_window calls the tab
// only then. The tab gathers the friends, draws them, and applies the buttons underneath to the
// picked one.
void friends_list_tab(App& app, float left, float top, float right, float bottom) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    // This vector is shared with the Requests and Blocked tabs. One tab runs per frame and each
    // clears it before use, so pointers from an earlier frame are never read.
    std::vector<const FriendEntry*>& listed = friend_state(app).rows;
    listed.clear();
    int online = 0, picked = -1;
    for (const FriendEntry& f : *s.friends) {
        // The states as the tabs sort them: 0 is a friend, 1 is someone asking you, 2 is someone
        // you asked, and 3 is someone you blocked.
        if (f.state != 0) continue;
        // The index is taken before the push, so it counts friends only. With states 1, 0, 0 and
        // the pick in third place, picked becomes 1, the row drawn second.
        if (f.name == ui.friend_pick) picked = int(listed.size());
        online += f.online ? 1 : 0;
        listed.push_back(&f);
    }
    ui::bullet(left + 20, top + 74, right - 20,
               eng::format("FRIENDS  %d online of %zu (up to %zu)", online, listed.size(), kFriendLimit));
    privacy_settings(app, 162, 190, 862, false);

    // Starts as the pick from earlier frames. A click below replaces it, so the buttons already
    // apply to the new row in the same frame.
    const FriendEntry* acted = picked >= 0 ? listed[size_t(picked)] : nullptr;
    if (listed.empty()) {
        ui::shade(162, 218, 862, 570);
        ui::label(162, 318, 862, 338, "No friends yet: ask a soldier by code name above.", c::dim, 1, true, 12);
    } else {
        const int clicked = ui::row_list(kFriendsList, 162, 218, 862, 570, int(listed.size()), 26, picked,
                                         [&](int i, float l, float t, float r, float b, bool, bool) {
                                             friend_row(app, *listed[size_t(i)], l, t, r, b);
                                         });
        if (clicked >= 0) {
            acted = listed[size_t(clicked)];
            ui.friend_pick = acted->name;
        }
    }
    // Copies: a click's call may replace the list these point into.
    const FriendEntry f = acted ? *acted : FriendEntry{};
    const bool any = acted != nullptr;

    // Whisper only fills the To box at the foot of the window, which friends_window draws later in
    // the same frame. The words are typed and sent from there.
    if (ui::text_button(kFriendsWhisper, 162, 578, 282, 604, "Whisper", any,
                        "Write to them below (left in their inbox if they are away)"))
        ui.whisper_to = f.name;

    // One button serves for inviting and for both ways of joining. The helper picks its label,
    // hint and action from the session, the invitations noted in ui and the clock.
    const RoomButton room = friends_tab_room_button(s, ui, app.now, any ? &f : nullptr);
    if (ui::text_button(kFriendsRoom, 288, 578, 408, 604, room.label, room.enabled, room.hint.c_str()) && any) {
        switch (room.action) {
            case RoomButton::invite:
                s.room_invite(f.name);
                // Notes when this friend was invited, by name, in the ui that the helper above is
                // given along with the current time. The window stays open after an invitation, so
                // more friends can be asked, while both kinds of join close it.
                ui.invited_at[f.name] = app.now;
                break;
            case RoomButton::join_friend:
                s.join_friend(f.name);
                ui.friends_open = false;
                break;
            case RoomButton::join_room:
                s.join_room(f.room, "", false);
                ui.friends_open = false;
                break;
            case RoomButton::none: break;
        }
    }
    // Three things must hold: someone is picked, the session may ask people into its clan, and the
    // friend has no clan yet.
    const bool clan_ok = any && may_ask_into_clan(s) && f.clan.empty();
    if (ui::text_button(kFriendsAskIntoClan, 414, 578, 534, 604, "Ask into clan", clan_ok, "Ask them into your clan (Lieutenant and up)"))
        s.invite_to_clan(f.name);
    // Remove and Block share the name as target and differ only in kind, so each needs its own two
    // clicks.
    if (two_click_button(app, kFriendsRemove, 618, 578, 738, 604, f.name, 1, "Sure? Remove", "Remove", any))
        s.friend_action(proto::FriendRemove, f.name);
    if (two_click_button(app, kFriendsBlock, 742, 578, 862, 604, f.name, 2, "Sure? Block", "Block", any,
                  "No requests, whispers, messages or global lines from them"))
        s.friend_action(proto::FriendBlock, f.name);
    (void)bottom;
}

// Sorts the list into those asking you and those you asked, and draws each half with buttons
// inside its rows. Like the other tabs that read the friends list, it needs s.friends to be set.
void requests_tab(App& app, float left, float top, float right, float bottom) {
    Session& s = app.session;
    FriendScreensState& st = friend_state(app);
    std::vector<const FriendEntry*>& in = st.rows;
    std::vector<const FriendEntry*>& out = st.more_rows;
    in.clear();
    out.clear();
    for (const FriendEntry& f : *s.friends) {
        if (f.state == 1) in.push_back(&f);
        else if (f.state == 2) out.push_back(&f);
    }
    // One call a frame at most, made after the lists are drawn: it may replace them.
    proto::FriendOp op = proto::FriendAdd;
    // Holds a copy of the name, not a pointer into the list. Empty means no button was pressed,
    // and then op is not used.
    std::string target;
    ui::bullet(left + 20, top + 74, right - 20, eng::format("ASKING YOU  %zu", in.size()));
    if (in.empty()) {
        ui::shade(162, 188, 862, 376);
        ui::label(162, 206, 862, 226, "Nobody is asking you right now.", c::dim, 1, true, 12);
    } else {
        // Passing -1 and ignoring the result makes these rows unselectable. Only the buttons in
        // them do anything.
        ui::row_list(kFriendsIncoming, 162, 188, 862, 376, int(in.size()), 28, -1,
                     [&](int i, float l, float t, float r, float b, bool, bool) {
                         eng::imgui_compat::allow_overlap_last_item();  // the row's buttons over the list's own
                         const FriendEntry& f = *in[size_t(i)];
                         friend_rank_icon(app, f.xp, l + 6, t + 5, l + 24, t + 23);
                         ui::label(l + 30, t, l + 200, b, f.name, c::gold, 0, true, 12);
                         ui::label(l + 200, t, l + 320, b, f.clan, c::clan, 0, true, 11);
                         // x0 and x1 are distances back from the row's right edge, so the larger
                         // comes first. Accept runs from r - 250 to r - 170, Decline from r - 166
                         // to r - 86, and Block from r - 82 to r - 4, with gaps of 4 between them.
                         const struct {
                             int id;
                             float x0, x1;
                             const char* text;
                             proto::FriendOp op;
                         } buttons[] = {{9971, 250, 170, "Accept", proto::FriendAccept},
                                        {9972, 166, 86, "Decline", proto::FriendDecline},
                                        {9973, 82, 4, "Block", proto::FriendBlock}};
                         for (const auto& k : buttons) {
                             // Three buttons a row need ids that step by 3: row 0 uses 9971 to
                             // 9973 and row 1 uses 9974 to 9976. A fourth button in the table
                             // would need a step of 4, or ids would repeat between rows.
                             if (ui::text_button(k.id + 3 * i, r - k.x0, t + 3, r - k.x1, b - 3, k.text)) {
                                 op = k.op;
                                 target = f.name;
                             }
                         }
                     });
    }
    ui::bullet(left + 20, top + 296, right - 20, eng::format("YOU ASKED  %zu", out.size()));
    if (out.empty()) {
        ui::shade(162, 410, 862, 610);
        ui::label(162, 428, 862, 448, "You are not waiting on anyone.", c::dim, 1, true, 12);
    } else {
        ui::row_list(kFriendsOutgoing, 162, 410, 862, 610, int(out.size()), 28, -1,
                     [&](int i, float l, float t, float r, float b, bool, bool) {
                         eng::imgui_compat::allow_overlap_last_item();
                         const FriendEntry& f = *out[size_t(i)];
                         friend_rank_icon(app, f.xp, l + 6, t + 5, l + 24, t + 23);
                         ui::label(l + 30, t, l + 200, b, f.name, c::row, 0, true, 12);
                         ui::label(l + 200, t, r - 90, b, "waiting for an answer", c::dim, 0, false, 11);
                         // One button a row, so adding the row number is enough to keep the ids
                         // apart.
                         if (ui::text_button(kFriendsCancelFirst + i, r - 82, t + 3, r - 4, b - 3, "Cancel")) {
                             op = proto::FriendCancel;
                             target = f.name;
                         }
                     });
    }
    // Both lists are finished by now, so nothing drawn this frame still reads the entries if the
    // call replaces them.
    if (!target.empty()) s.friend_action(op, target);
    (void)bottom;
}

void blocked_tab(App& app, float left, float top, float right, float bottom) {
    Session& s = app.session;
    std::vector<const FriendEntry*>& rows = friend_state(app).rows;
    rows.clear();
    for (const FriendEntry& f : *s.friends)
        if (f.state == 3) rows.push_back(&f);
    ui::bullet(left + 20, top + 74, right - 20, eng::format("BLOCKED  %zu", rows.size()));
    ui::label(162, 186, 862, 202,
              "Those you block cannot ask you, whisper you, leave you messages or be heard by you on global chat.",
              c::dim, 0, true, 11);
    // Filled by the row's button and used after the list is drawn, as in the Requests tab:
    // unblocking inside the row callback could replace the entries that later rows still point to.
    std::string target;
    if (rows.empty()) {
        ui::shade(162, 208, 862, 610);
        ui::label(162, 246, 862, 266, "You block nobody.", c::dim, 1, true, 12);
    } else {
        ui::row_list(kFriendsBlocked, 162, 208, 862, 610, int(rows.size()), 28, -1,
                     [&](int i, float l, float t, float r, float b, bool, bool) {
                         eng::imgui_compat::allow_overlap_last_item();
                         const FriendEntry& f = *rows[size_t(i)];
                         ui::label(l + 10, t, l + 240, b, f.name, c::row, 0, true, 12);
                         if (ui::text_button(kFriendsUnblockFirst + i, r - 92, t + 3, r - 4, b - 3, "Unblock")) target = f.name;
                     });
    }
    if (!target.empty()) s.friend_action(proto::FriendUnblock, target);
    (void)bottom;
}

// Two lines in a 40-high row: sender, expiry and age on top, the message below. Unread mail stands
// out by its gold dot, gold sender and brighter text.
void mail_row(App& app, const MailItem& m, int64_t now, float l, float t, float r, float b) {
    if (!m.read) friend_dot(l + 8, t + 11, 3.5f, c::gold);
    // Mail with no sender is shown as coming from Quorvane.
    ui::label(l + 16, t + 2, l + 200, t + 20, m.from.empty() ? std::string("Quorvane") : m.from,
              m.read ? c::bright : c::gold, 0, true, 12);
    const Expiry e = mail_expiry(m, now);
    if (!e.text.empty()) ui::label(l + 200, t + 2, r - 150, t + 20, e.text, e.colour, 2, false, 11);
    // A negative time is raised to 0 before the cast. Cast directly, -1 would become
    // 18446744073709551615 and the age would be meaningless.
    ui::label(r - 140, t + 2, r - 6, t + 20, relative_time(uint64_t(std::max<int64_t>(now, 0)), m.time), c::dim, 2,
              false, 11);
    ui::label(l + 16, t + 19, r - 6, b - 2, mail_one_line(m.text), m.read ? c::dim : c::row, 0, false, 12);
    (void)app;
}

// Serves both the Inbox and the System tab: system says which mails are listed, and also changes
// the heading, the empty text and the buttons. The counts, list and pick are worked out again each
// frame.
void inbox_tab(App& app, float left, float top, float right, float bottom, bool system) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    std::vector<const MailItem*>& listed = friend_state(app).mails;
    listed.clear();
    // The inbox can still be null when the friends list is there. The tab then shows an empty
    // list, with these limits standing in until the box brings its own.
    const uint16_t saved_max = s.inbox ? s.inbox->saved_max : 50;
    const uint16_t unsaved_max = s.inbox ? s.inbox->unsaved_max : 30;
    int kept = 0, saved = 0, unread = 0, picked = -1;
    if (s.inbox) {
        for (const MailItem& m : s.inbox->items) {
            // Kept and saved are counted before the filter because they cover the whole box, while
            // unread covers only the mails listed. Two unsaved messages, one saved message and one
            // unsaved system mail give kept 2 and saved 1 on either tab. A saved system mail
            // counts towards saved too.
            if (!m.saved && !m.system) ++kept;
            if (m.saved) ++saved;
            if (m.system != system) continue;
            if (!m.read) ++unread;
            // An id of 0 means nothing is picked, so it must not match a mail. The deletes below
            // set it to that.
            if (m.id == ui.mail_pick && ui.mail_pick != 0) picked = int(listed.size());
            listed.push_back(&m);
        }
    }
    if (system) {
        ui::bullet(left + 20, top + 74, right - 20, eng::format("FROM QUORVANE  %d unread", unread));
        ui::label(162, 186, 862, 202,
                  "Refunds, a server's closing, a reset password, staff: these always reach you. Kept 7 days unless "
                  "you save them.",
                  c::dim, 0, true, 11);
    } else {
        ui::bullet(left + 20, top + 74, right - 20,
                   eng::format("INBOX  %d unread, %d of %u kept, %d of %u saved", unread, kept, unsigned(unsaved_max),
                               saved, unsigned(saved_max)));
        ui::label(162, 186, 862, 202,
                  "Messages are kept 7 days unless you save them. A message you report goes to Quorvane GM with its "
                  "words.",
                  c::dim, 0, true, 11);
    }
    // Ages and expiry are measured against the service's time, not app.now, which times the clicks
    // and invitations in this window.
    const int64_t now = s.service_now();
    const MailItem* acted = picked >= 0 ? listed[size_t(picked)] : nullptr;
    if (listed.empty()) {
        ui::shade(162, 208, 862, 570);
        ui::label(162, 296, 862, 316,
                  system ? "Nothing from Quorvane." : "Nothing here. A whisper to you while you are away waits here.",
                  c::dim, 1, true, 12);
    } else {
        const int clicked = ui::row_list(system ? 13320 : 10030, 162, 208, 862, 570, int(listed.size()), 40, picked,
                                         [&](int i, float l, float t, float r, float b, bool, bool) {
                                             mail_row(app, *listed[size_t(i)], now, l, t, r, b);
                                         });
        if (clicked >= 0) {
            acted = listed[size_t(clicked)];
            ui.mail_pick = acted->id;
            // Picking an unread mail is what marks it read; a mail already read makes no call.
            if (!acted->read) s.mail_action(proto::MailRead, acted->id);
        }
    }
    // A copy: the calls below may replace the box.
    const MailItem m = acted ? *acted : MailItem{};
    const bool any = acted != nullptr;
    // System mail has no Reply, so its buttons move left into that place. Save starts at 252 in
    // the Inbox and at 162 in System, and Delete follows 90 further on in both.
    float x = 162;
    if (!system) {
        if (ui::text_button(kMailReply, 162, 578, 246, 604, "Reply", any)) ui.whisper_to = m.from;
        x = 252;
    }
    // Unsave does not depend on room, so a player whose saved mails are at the limit can still
    // free a place.
    if (any && m.saved) {
        if (ui::text_button(kMailSave, x, 578, x + 84, 604, "Unsave", true, "Back on the 7 days, counted from now"))
            s.mail_action(proto::MailUnsave, m.id);
    } else {
        // The limit itself is allowed: with a maximum of 50, the button works at 49 saved and
        // greys out at 50, when the hint changes to explain why.
        const bool room = saved < saved_max;
        const std::string hint = room ? std::string("Keep it until you delete it") : save_full_hint(saved_max);
        if (ui::text_button(kMailSave, x, 578, x + 84, 604, "Save", any && room, hint.c_str()))
            s.mail_action(proto::MailSave, m.id);
    }
    if (ui::text_button(kMailDelete, x + 90, 578, x + 174, 604, "Delete", any)) {
        s.mail_action(proto::MailDelete, m.id);
        // Drops the pick along with the mail, so the next frame does not go on looking for a
        // deleted id.
        ui.mail_pick = 0;
    }
    // The mail's id, written as text, is the target, so arming Report on one message does not
    // confirm it for another. The test of system comes first, which keeps the button off the
    // System tab altogether.
    if (!system && two_click_button(app, 13311, x + 180, 578, x + 276, 604, std::to_string(m.id), 3, "Sure? Report", "Report",
                             any, "Send this message to Quorvane GM"))
        s.mail_action(proto::MailReport, m.id);
    // The 0 fills the place of a mail id, since neither this nor Delete read is about a single
    // mail.
    if (ui::text_button(kMailMarkAllRead, 626, 578, 742, 604, "Mark all read", unread > 0)) s.mail_action(proto::MailReadAll, 0);
    if (ui::text_button(kMailDeleteRead, 748, 578, 862, 604, "Delete read", !listed.empty(), "Every message read and not saved")) {
        s.mail_action(proto::MailDeleteRead, 0);
        // The picked mail may be among those deleted, so the pick is cleared whichever one it was.
        ui.mail_pick = 0;
    }
    (void)bottom;
}

}  // namespace

// Arguments can leave things as they are: a negative tab keeps the current one, and an empty name
// keeps what is in the To box. A tab above 4 is brought down to 4, the System tab.
void open_friends_window(App& app, int tab, const std::string& whisper_to) {
    UiState& ui = *app.ui_state;
    ui.friends_open = true;
    if (tab >= 0) ui.friends_tab = std::min(tab, 4);
    if (!whisper_to.empty()) ui.whisper_to = typed_name(whisper_to);
}

// Draws from top to bottom: tabs, add-friend row, the chosen tab's body, then the whisper row. The
// order matters for whispers, because Whisper and Reply in a tab fill the To box before it is
// drawn.
void friends_window(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    // On this way out end_window is not called. Every path past this point must reach it.
    if (!ui::begin_window("Friends", 142, 92, 882, 676, "FRIENDS", &ui.friends_open)) {
        ui.friends_open = false;
        return;
    }
    const FriendCounts n = friend_counts(s);
    const std::string labels[5] = {"Friends", tab_label("Requests", n.incoming), tab_label("Blocked", n.blocked),
                                   tab_label("Inbox", n.unread_inbox), tab_label("System", n.unread_system)};
    // Read once, before the tab buttons. A click changes ui.friends_tab for the next frame, so the
    // highlighted tab and the body always agree within a frame. A value outside 0 to 4 shows the
    // Friends tab.
    const int tab = ui.friends_tab >= 0 && ui.friends_tab <= 4 ? ui.friends_tab : 0;
    for (int i = 0; i < 5; ++i) {
        // Five tabs, each 82 wide with a gap of 4, start at 158, 244, 330, 416 and 502. The last
        // ends at 584, just short of the add box at 596, so a sixth would not fit.
        const float x = 158 + 86 * float(i);
        ui::tour_name("Friends: tab " + std::to_string(i));
        if (ui::tab_text(kFriendsTabFirst + i, x, 124, x + 82, 150, labels[i], i == tab)) ui.friends_tab = i;
    }

    ui::tour_name("Friends: add");
    const bool add_enter = ui::edit_box(kFriendsAddName, 596, 126, 770, 148, ui.add_name, int(kNameChars), "a code name", false,
                                        true, kFriendEditBack, 0xffffffff);
    ui::tour_name("Friends: Add friend");
    const bool add_click = ui::text_button(kFriendsAdd, 776, 124, 866, 150, "Add friend", !ui.add_name.empty());
    // Enter and the button do the same thing. If typed_name leaves nothing of the input, no
    // request is sent, but the box is cleared all the same.
    if (add_enter || add_click) {
        const std::string name = typed_name(ui.add_name);
        if (!name.empty()) s.friend_action(proto::FriendAdd, name);
        ui.add_name.clear();
    }
    ui::fill(154, 154, 870, 155, c::line);

    // The tab bodies read the friends list without testing it, so they are held back until it
    // arrives. The whisper row below does not need it and is drawn either way.
    if (!s.friends) {
        ui::label(142, 352, 882, 382, "Asking the server...", c::dim, 1, true, 12);
    } else {
        switch (tab) {
            case 0: friends_list_tab(app, 142, 92, 882, 676); break;
            case 1: requests_tab(app, 142, 92, 882, 676); break;
            case 2: blocked_tab(app, 142, 92, 882, 676); break;
            // Takes both mail tabs, 3 and 4; only 4 asks for system mail.
            default: inbox_tab(app, 142, 92, 882, 676, tab == 4); break;
        }
    }

    ui::fill(154, 618, 870, 619, c::line);
    ui::label(162, 630, 194, 650, "To", c::bright, 0, true, 12);
    ui::tour_name("Friends: To");
    ui::edit_box(kFriendsWhisperTo, 194, 630, 342, 650, ui.whisper_to, int(kNameChars), "code name", false, true, kFriendEditBack,
                 0xffffffff);
    ui::tour_name("Friends: text");
    const bool text_enter = ui::edit_box(kFriendsWhisperText, 350, 630, 672, 650, ui.whisper_text, 120,
                                         "a whisper (left in their inbox if they are away)", false, true, kFriendEditBack,
                                         0xffffffff);
    // Name and text are tidied before the check, so a message of spaces alone leaves Send greyed
    // out.
    const std::string to = typed_name(ui.whisper_to);
    const std::string text(eng::trim(ui.whisper_text));
    const bool can_send = !to.empty() && !text.empty();
    ui::tour_name("Friends: Send");
    const bool send_click = ui::text_button(kFriendsSend, 678, 628, 770, 652, "Send", can_send);
    // Enter in the text box works even while Send is greyed out, so can_send is tested again here.
    if ((send_click || text_enter) && can_send) {
        s.chat(proto::ChatWhisper, text, to);
        // Only the words are cleared. The name stays, so the next whisper goes to the same person
        // without typing it again.
        ui.whisper_text.clear();
    }
    ui::tour_name("Friends: close");
    // Closing does not return early: the code still falls through to end_window, which the open
    // window needs.
    if (ui::sprite_button(kFriendsClose, "close_1", 791, 626, 864, 667, true, nullptr, 3)) {
        ui.friends_open = false;
        ui::close_window();
    }
    ui::end_window();
}

}  // namespace lkv
