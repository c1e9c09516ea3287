// The social windows' decisions, kept apart from their drawing so tables can test them.
#include "Game/UI/Social/friend_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "Engine/Core/strings.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Rules/names.h"

namespace lkv {

// Turns session and window state into values that can be drawn as they stand: texts, hints,
// enabled flags, menu items and row lists. The functions read a Session whose lists may not have
// arrived, so each optional part is tested before use. Time comes in as a parameter, which makes
// every result repeatable. The server comparison feeds the join route, and both feed the two room
// buttons; the friend state of a name shapes the soldier menu. Only confirm_click changes what it
// is given: the confirm fields of UiState.
std::string cut_text(const std::string& text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // The text is longer than the limit here, so text[end] exists and is the first byte dropped.
    // Two 2-byte characters cut at 3: byte 3 continues a character, byte 2 starts one, so 2 bytes
    // remain.
    size_t end = max_bytes;
    // Step back over continuation bytes so no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Trims before counting, so leading blanks use up none of the 16 characters; blank input gives an
// empty name.
std::string typed_name(const std::string& text) {
    const std::string trimmed(eng::trim(text));
    // Characters, not bytes: a name of 16 characters of two bytes each stays whole.
    size_t chars = 0, end = 0;
    while (end < trimmed.size() && chars < kNameChars) {
        ++end;
        while (end < trimmed.size() && (static_cast<unsigned char>(trimmed[end]) & 0xC0) == 0x80) ++end;
        ++chars;
    }
    // The cut can leave a blank at the end: with 15 letters, a space and more letters, the 16th
    // character kept is the space.
    return std::string(eng::trim(trimmed.substr(0, end)));
}

FriendCounts friend_counts(const Session& session) {
    FriendCounts c;
    c.incoming = session.pending_friend_requests();
    if (session.friends) {
        c.blocked = int(std::count_if(session.friends->begin(), session.friends->end(),
                                      [](const FriendEntry& f) { return f.state == 3; }));
    }
    if (session.inbox) {
        for (const MailItem& m : session.inbox->items) {
            // Read mail counts on neither tab; each unread item counts on exactly one.
            if (m.read) continue;
            if (m.system) ++c.unread_system;
            else ++c.unread_inbox;
        }
    }
    return c;
}

std::string tab_label(const char* name, int count) {
    if (count == 0) return name;
    return eng::format("%s (%d)", name, count);
}

// Saved wins over any expiry time, and an expiry of 0 gives an empty text in the default colour.
Expiry mail_expiry(const MailItem& mail, int64_t now) {
    Expiry e;
    if (mail.saved) return Expiry{"Saved", social_colour::lime};
    if (mail.expires == 0) return e;
    const uint64_t now_u = now > 0 ? uint64_t(now) : 0;
    // Unsigned subtraction would wrap for mail already past its time, so that case is held at 0
    // and reads as within the hour.
    const uint64_t left = mail.expires > now_u ? mail.expires - now_u : 0;
    if (left >= 86400) {
        // Days round up: 90000 s is one day and 3600 s, shown as 2. Testing the remainder apart
        // avoids adding to a value that may be near the 64-bit limit. Hours below round down.
        e.text = eng::format("Deleted in %llu days", static_cast<unsigned long long>(left / 86400 + (left % 86400 != 0)));
    } else if (left >= 3600) {
        e.text = eng::format("Deleted in %llu h", static_cast<unsigned long long>(left / 3600));
    } else {
        e.text = "Deleted within the hour";
    }
    e.colour = mail.expires < now_u + 86400 ? social_colour::orange : social_colour::dim;
    return e;
}

std::string save_full_hint(uint16_t saved_max) {
    return eng::format("%u saved already: delete one first", unsigned(saved_max));
}

bool confirm_armed(const UiState& ui, double now, const std::string& target, int kind) {
    return now - ui.confirm_time < kConfirmSeconds && ui.confirm_kind == kind && ui.confirm_target == target;
}

// One call per click. A click for another target or kind, or one 3 seconds or more after the
// first, replaces what was armed, so at most one question is open at a time.
bool confirm_click(UiState& ui, double now, const std::string& target, int kind) {
    if (confirm_armed(ui, now, target, kind)) {
        // Puts the arming time outside the 3-second window even at clock 0, so a further click has
        // to arm again.
        ui.confirm_time = -10;
        return true;
    }
    ui.confirm_time = now;
    ui.confirm_target = target;
    ui.confirm_kind = kind;
    return false;
}

uint64_t current_server(const Session& session) {
    if (session.state != Session::OnServer || !session.server_info) return 0;
    return session.server_info->server_id;
}

bool on_other_server(const Session& session, const FriendEntry& entry) {
    // Server 0 on the entry means no server to switch to, so it does not count as another one.
    // With the player on none, current_server gives 0 and any nonzero entry differs.
    return entry.server != 0 && entry.server != current_server(session);
}

// The direct room join serves only a friend in the player's own channel and not on another server;
// a different channel already needs the join-friend route.
RoomButton::Action join_route(const Session& session, const FriendEntry& entry) {
    if (on_other_server(session, entry) || entry.channel != session.channel) return RoomButton::join_friend;
    return RoomButton::join_room;
}

bool recently_invited(const UiState& ui, double now, const std::string& code_name) {
    const auto it = ui.invited_at.find(code_name);
    return it != ui.invited_at.end() && now - it->second < kInvitedSeconds;
}

// The player's own room decides first: while in one, the button invites and the joining branches
// are not reached. The hints are tested in order, and only the last branch enables the button.
RoomButton friends_tab_room_button(const Session& session, const UiState& ui, double now, const FriendEntry* f) {
    RoomButton b;
    if (session.room_state) {
        b.label = "Invite to room";
        b.action = RoomButton::invite;
        if (!f) b.hint = "Pick a friend";
        else if (!f->online) b.hint = "They are away";
        else if (f->room != 0) b.hint = "They are in a room already";
        else if (recently_invited(ui, now, f->name)) b.hint = "Invited: they have 10 seconds to answer";
        else {
            b.hint = "Ask them into your room";
            b.enabled = true;
        }
        return b;
    }
    // Comes before the joinable test: for a friend elsewhere, being online is enough.
    if (f && on_other_server(session, *f)) {
        b.label = "Join them there";
        b.hint = "On another server: you are asked before the game switches";
        b.enabled = f->online;
        b.action = RoomButton::join_friend;
        return b;
    }
    b.label = "Join their room";
    if (!f) {
        b.hint = "Pick a friend";
        return b;
    }
    b.enabled = f->online && f->joinable;
    b.hint = f->joinable ? "Into their waiting room" : "They are in no room you could join";
    b.action = join_route(session, *f);
    return b;
}

RoomButton panel_join_button(const Session& session, const FriendEntry* f) {
    RoomButton b;
    b.label = "Join";
    if (!f) {
        b.hint = "Pick a friend";
        return b;
    }
    const bool other = on_other_server(session, *f);
    if (session.room_state) b.hint = "Leave your room first";
    else if (other) b.hint = "Switch servers to join them (you are asked first)";
    else b.hint = "Into their room, beside them";
    // The panel also lists incoming requests (state 1), so the friend state is checked here as
    // well.
    b.enabled = f->state == 0 && f->online && (other || f->joinable) && !session.room_state;
    b.action = join_route(session, *f);
    return b;
}

bool may_ask_into_clan(const Session& session) {
    return session.clan && session.clan->member && clan_action_allowed(session.clan->my_rank, 0, 0);
}

int friend_state_of(const Session& session, const std::string& code_name) {
    if (!session.friends) return -1;
    // The scan runs to the end instead of stopping at a match, so a later entry of the same name
    // overrides an earlier one.
    int state = -1;
    for (const FriendEntry& f : *session.friends)
        if (f.name == code_name) state = f.state;
    return state;
}

std::vector<MenuItem> soldier_menu_items(const Session& session, uint32_t soldier_id, const std::string& name,
                                         const std::string& clan) {
    std::vector<MenuItem> items;
    const int state = friend_state_of(session, name);
    items.push_back({MenuItem::id_card, "ID card"});
    items.push_back({MenuItem::whisper, "Whisper"});
    // A blocked soldier (state 3) falls to the default and gets no friend item; the block item
    // further down offers the way back.
    switch (state) {
        case -1: items.push_back({MenuItem::friend_op, "Add friend", true, proto::FriendAdd}); break;
        case 0: items.push_back({MenuItem::friend_op, "Remove friend", true, proto::FriendRemove}); break;
        case 1: items.push_back({MenuItem::friend_op, "Accept friend request", true, proto::FriendAccept}); break;
        case 2: items.push_back({MenuItem::friend_op, "Take back friend request", true, proto::FriendCancel}); break;
        default: break;
    }
    if (session.room_state && state != 3) {
        const auto& seats = session.room_state->seats;
        const bool seated = std::any_of(seats.begin(), seats.end(), [&](const auto& s) { return s.code_name == name; });
        items.push_back({MenuItem::invite, "Invite to room", !seated});
    }
    if (may_ask_into_clan(session)) items.push_back({MenuItem::ask_clan, "Ask into clan", clan.empty()});
    items.push_back({MenuItem::separator, ""});
    if (state == 3) items.push_back({MenuItem::block, "Unblock", true, proto::FriendUnblock});
    else items.push_back({MenuItem::block, "Block", true, proto::FriendBlock});
    if (soldier_id != 0) items.push_back({MenuItem::report, "Report..."});
    return items;
}

std::vector<InviteCandidate> invite_candidates(const Session& session) {
    std::vector<InviteCandidate> out;
    if (!session.room_state) return out;
    // Holds the names that may not be listed again: first everyone seated, then each candidate as
    // it is added. The hash set keeps the lookup cheap for long lists.
    std::unordered_set<std::string> taken;
    for (const auto& seat : session.room_state->seats) taken.insert(seat.code_name);
    if (session.friends) {
        // Friends go before lobby soldiers, so someone in both lists keeps the friend's row and
        // location.
        for (const FriendEntry& f : *session.friends) {
            if (f.state != 0 || !f.online || f.room != 0 || taken.count(f.name)) continue;
            taken.insert(f.name);
            out.push_back(InviteCandidate{f.name, f.where, f.xp, true});
        }
    }
    for (const auto& [id, soldier] : session.soldiers) {
        if (id == session.own_id || soldier.room != 0 || taken.count(soldier.code_name)) continue;
        taken.insert(soldier.code_name);
        // A negative xp would become a huge number in the unsigned field, so it is raised to 0
        // first.
        out.push_back(InviteCandidate{soldier.code_name, "Lobby", uint32_t(std::max(soldier.xp, 0)), false});
    }
    return out;
}

bool room_has_space(const Session& session) {
    return session.room_state && session.room_state->seats.size() < session.room_state->settings.players;
}

// The pointers lead into the session's own friend list and hold only until that list is replaced
// or resized.
std::vector<const FriendEntry*> panel_rows(const Session& session) {
    std::vector<const FriendEntry*> rows;
    if (!session.friends) return rows;
    rows.reserve(session.friends->size());
    for (const FriendEntry& f : *session.friends)
        if (f.state == 0 || f.state == 1) rows.push_back(&f);
    return rows;
}

std::string badge_text(int waiting) {
    if (waiting <= 0) return {};
    if (waiting < 10) return std::to_string(waiting);
    return "9+";
}

// The sine swings the factor between 0.30 and 1.00, so alpha runs from 76 to 255, once in about
// 1.6 seconds.
int badge_alpha(double now) { return int((std::sin(4 * now) * 0.35 + 0.65) * 255); }

uint8_t privacy_step(uint8_t value, int step) {
    const int v = std::min<int>(value, 2);
    // Adding 3 keeps the sum from going negative for a step of -1: from 0 it gives (0 - 1 + 3) % 3
    // = 2.
    return uint8_t((v + step + 3) % 3);
}

const char* presence_name(uint8_t value) {
    static constexpr const char* kNames[] = {"Show where I am", "Show only that I'm on", "Appear offline"};
    return kNames[std::min<uint8_t>(value, 2)];
}

const char* messages_from_name(uint8_t value) {
    static constexpr const char* kNames[] = {"Anyone", "Friends and clanmates", "Friends only"};
    return kNames[std::min<uint8_t>(value, 2)];
}

}  // namespace lkv
