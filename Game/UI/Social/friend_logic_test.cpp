// The social windows' decisions as tables: labels, expiry texts, the two-click button, the room
// buttons, the soldier menu, invite candidates, the badge, the panel rows and privacy steps.
#include "Game/UI/Social/friend_logic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Game/Client/App/ui_state.h"
#include "Game/Rules/names.h"

namespace lkv {
namespace {

// Builds sessions and window state in memory, calls the decision functions and compares the
// returned texts, flags, actions and rows. Most tests start from a player on server 9 in channel
// 3; entering a room then switches buttons and menus to their invite forms. Clock values are
// passed as plain numbers, so time limits are tested exactly at their edges without waiting. The
// larger tables reuse one entry and overwrite its fields for each case, and the case name is
// printed when a check fails.
FriendEntry friend_of(const char* name, uint8_t state, bool online = true) {
    FriendEntry f;
    f.name = name;
    f.state = state;
    f.online = online;
    return f;
}

// A session on server 9 in channel 3.
struct OnServer9 {
    Session s;
    // Both the state and the server info are needed: current_server gives 0 if either is absent,
    // and every friend with a server would then count as elsewhere. Own id 7 is what the invite
    // candidates test uses to leave the player out.
    OnServer9() {
        s.state = Session::OnServer;
        proto::ServerInfo info;
        info.server_id = 9;
        s.server_info = info;
        s.channel = 3;
        s.own_id = 7;
    }
    // Replaces the whole room state, so a second call starts from fresh seats. Seats carry only a
    // name, which is what the menu and the candidate list compare; the limit becomes the player
    // count that room_has_space reads.
    void enter_room(std::vector<std::string> seated, uint8_t limit = 8) {
        proto::RoomState room;
        room.room = 5;
        room.settings.players = limit;
        for (const std::string& name : seated) {
            proto::RoomState::Seat seat;
            seat.code_name = name;
            room.seats.push_back(seat);
        }
        s.room_state = room;
    }
};

TEST(FriendLogic, TypedNamesAreTrimmedAndHeldTo16Characters) {
    EXPECT_EQ(typed_name("  Bob \t"), "Bob");
    EXPECT_EQ(typed_name("   "), "");
    EXPECT_EQ(typed_name("abcdefghijklmnopqrst"), "abcdefghijklmnop");
    // Sixteen two-byte characters stay whole; a seventeenth goes.
    std::string wide;
    for (int i = 0; i < 17; ++i) wide += "\xc3\xa9";
    // Seventeen characters make 34 bytes; sixteen of them are 32 bytes. Counting bytes would have
    // kept only eight.
    EXPECT_EQ(typed_name(wide), wide.substr(0, 32));
    // A limit of 3 falls inside the second character, so the cut moves back to byte 2.
    EXPECT_EQ(cut_text("\xc3\xa9\xc3\xa9", 3), "\xc3\xa9");
}

TEST(FriendLogic, TabLabelsShowCountsOnlyAboveZero) {
    EXPECT_EQ(tab_label("Inbox", 0), "Inbox");
    EXPECT_EQ(tab_label("Requests", 3), "Requests (3)");
    Session s;
    EXPECT_EQ(friend_counts(s).incoming, 0);  // lists not arrived count 0
    // States 1, 1, 3, 0 and 2: two incoming requests and one blocked entry, while the friend and
    // the outgoing request must add to neither count.
    s.friends = std::vector<FriendEntry>{friend_of("a", 1), friend_of("b", 1), friend_of("c", 3), friend_of("d", 0), friend_of("e", 2)};
    Inbox box;
    // Item 0 is read, items 1 and 2 are unread inbox mail, and items 3 and 4 are unread system
    // mail, which gives the 2 and 2 expected below.
    for (int i = 0; i < 5; ++i) {
        MailItem m;
        m.id = uint32_t(i + 1);
        m.read = i == 0;
        m.system = i >= 3;
        box.items.push_back(m);
    }
    s.inbox = box;
    const FriendCounts n = friend_counts(s);
    EXPECT_EQ(n.incoming, 2);
    EXPECT_EQ(n.blocked, 1);
    EXPECT_EQ(n.unread_inbox, 2);
    EXPECT_EQ(n.unread_system, 2);
    EXPECT_EQ(s.unread_mail(), 4);
    // The two incoming requests and the four unread mails together; the blocked entry adds
    // nothing.
    EXPECT_EQ(s.friends_waiting(), 6);
}

TEST(FriendLogic, MailExpiryTextAndColour) {
    const int64_t now = 1'800'000'000;
    // The rows sit on the edges of the branches. Exactly 86400 s takes the day branch with no
    // remainder and stays dim, since orange needs less than a day; 90000 s rounds up to 2 days.
    const struct {
        const char* name;
        bool saved;
        uint64_t expires;  // 0: none, else now + this
        const char* text;
        uint32_t colour;
    } cases[] = {
        {"saved", true, 100, "Saved", social_colour::lime},
        {"no expiry", false, 0, "", social_colour::dim},
        {"exactly a day", false, 86400, "Deleted in 1 days", social_colour::dim},
        {"a day and an hour", false, 90000, "Deleted in 2 days", social_colour::dim},
        {"two hours", false, 7200, "Deleted in 2 h", social_colour::orange},
        {"59 minutes", false, 59 * 60, "Deleted within the hour", social_colour::orange},
    };
    for (const auto& c : cases) {
        MailItem m;
        m.saved = c.saved;
        // Zero has to stay zero, because it marks mail without an expiry; adding the clock would
        // turn it into mail expiring right now.
        m.expires = c.expires ? uint64_t(now) + c.expires : 0;
        const Expiry e = mail_expiry(m, now);
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.colour, c.colour) << c.name;
    }
    MailItem past;
    // Five seconds past its time: the time left is held at 0 instead of wrapping round to an
    // enormous number of days.
    past.expires = uint64_t(now) - 5;
    EXPECT_EQ(mail_expiry(past, now).text, "Deleted within the hour");
    MailItem far;
    // The largest possible expiry: the day count must round up and print in full 64-bit width.
    far.expires = UINT64_MAX;
    EXPECT_EQ(mail_expiry(far, now).text, "Deleted in 213503982313768 days");
    EXPECT_EQ(save_full_hint(50), "50 saved already: delete one first");
    // The largest value the 16-bit parameter can hold.
    EXPECT_EQ(save_full_hint(65535), "65535 saved already: delete one first");
}

TEST(FriendLogic, TwoClickButton) {
    UiState ui;
    EXPECT_EQ(ui.confirm_time, -10);
    // From -10 to 0 is ten seconds, longer than the 3-second window, so the time alone keeps the
    // button unarmed whatever target and kind are stored.
    EXPECT_FALSE(confirm_armed(ui, 0, "", 0));  // the start state arms nothing, even at clock 0
    EXPECT_FALSE(confirm_click(ui, 100, "Bob", 1));  // arms
    // 2.9 seconds after arming, just inside the window. The next two checks change one thing at a
    // time, to show that target and kind must both match.
    EXPECT_TRUE(confirm_armed(ui, 102.9, "Bob", 1));
    EXPECT_FALSE(confirm_armed(ui, 102.9, "Kat", 1));  // another target
    EXPECT_FALSE(confirm_armed(ui, 102.9, "Bob", 2));  // another kind: never two armed labels
    EXPECT_TRUE(confirm_click(ui, 102.9, "Bob", 1));   // confirms
    EXPECT_EQ(ui.confirm_time, -10);
    EXPECT_FALSE(confirm_armed(ui, 103, "Bob", 1));

    EXPECT_FALSE(confirm_click(ui, 200, "Bob", 1));
    // The window is open-ended: 203 - 200 is 3, not less than 3, so this click arms anew from 203.
    // The click at 204 confirms because it is measured from there; from 200 it would be 4 seconds
    // and too late.
    EXPECT_FALSE(confirm_click(ui, 203, "Bob", 1));  // 3 s on: only arms again
    EXPECT_TRUE(confirm_click(ui, 204, "Bob", 1));

    EXPECT_FALSE(confirm_click(ui, 300, "Bob", 1));
    EXPECT_FALSE(confirm_click(ui, 301, "Bob", 2));  // Block after Remove re-arms for block
    // Only one target and kind are stored, so arming the block has dropped the pending removal
    // even though no time has passed.
    EXPECT_FALSE(confirm_armed(ui, 301, "Bob", 1));
    EXPECT_FALSE(confirm_click(ui, 301.5, "Kat", 2));  // another friend re-arms
    EXPECT_TRUE(confirm_click(ui, 302, "Kat", 2));
}

TEST(FriendLogic, FriendsTabRoomButton) {
    OnServer9 t;
    UiState ui;
    // Shared by all the cases below. The loops overwrite its fields, so later parts of the test
    // have to set again whatever they depend on.
    FriendEntry f = friend_of("Bob", 0);
    f.server = 9;
    f.channel = 3;
    f.room = 4;
    f.joinable = true;
    // Each row differs from the first in what it tests. Another channel changes only the action,
    // to join_friend; another server changes the label and ignores joinable; server 0 is treated
    // like the player's own server.
    const struct {
        const char* name;
        bool online, joinable;
        uint64_t server;
        uint8_t channel;
        const char* label;
        bool enabled;
        RoomButton::Action action;
        const char* hint;
    } cases[] = {
        {"here, joinable", true, true, 9, 3, "Join their room", true, RoomButton::join_room, "Into their waiting room"},
        {"here, other channel", true, true, 9, 4, "Join their room", true, RoomButton::join_friend, "Into their waiting room"},
        {"here, not joinable", true, false, 9, 3, "Join their room", false, RoomButton::join_room,
         "They are in no room you could join"},
        {"here, offline", false, true, 9, 3, "Join their room", false, RoomButton::join_room, "Into their waiting room"},
        {"other server, not joinable", true, false, 12, 3, "Join them there", true, RoomButton::join_friend,
         "On another server: you are asked before the game switches"},
        {"other server, offline", false, false, 12, 3, "Join them there", false, RoomButton::join_friend,
         "On another server: you are asked before the game switches"},
        {"no server", true, true, 0, 3, "Join their room", true, RoomButton::join_room, "Into their waiting room"},
    };
    for (const auto& c : cases) {
        f.online = c.online;
        f.joinable = c.joinable;
        f.server = c.server;
        f.channel = c.channel;
        // The player is in no room yet, so neither the clock nor the invitation times affect the
        // result.
        const RoomButton b = friends_tab_room_button(t.s, ui, 0, &f);
        EXPECT_EQ(b.label, c.label) << c.name;
        EXPECT_EQ(b.enabled, c.enabled) << c.name;
        EXPECT_EQ(b.action, c.action) << c.name;
        EXPECT_EQ(b.hint, c.hint) << c.name;
    }
    EXPECT_EQ(friends_tab_room_button(t.s, ui, 0, nullptr).hint, "Pick a friend");
    EXPECT_FALSE(friends_tab_room_button(t.s, ui, 0, nullptr).enabled);

    // Not on a server at all: a friend on any server is elsewhere.
    Session off;
    // The last table row left the server at 0, which does not count as elsewhere; a real server id
    // is needed for the check below.
    f.server = 9;
    f.online = true;
    EXPECT_EQ(friends_tab_room_button(off, ui, 0, &f).label, "Join them there");

    // In a room: Invite in its place.
    t.enter_room({"Ann"});
    // The clock is 100 in these cases. An invitation at 91 is 9 seconds old and still blocks the
    // button; one at 90 is exactly 10 seconds old and no longer does.
    const struct {
        const char* name;
        bool online;
        uint16_t room;
        double invited;  // App clock of the last invitation, <0 none
        bool enabled;
        const char* hint;
    } invite_cases[] = {
        {"free", true, 0, -1, true, "Ask them into your room"},
        {"away", false, 0, -1, false, "They are away"},
        {"in a room", true, 3, -1, false, "They are in a room already"},
        {"invited 9 s ago", true, 0, 91, false, "Invited: they have 10 seconds to answer"},
        {"invited 10 s ago", true, 0, 90, true, "Ask them into your room"},
    };
    for (const auto& c : invite_cases) {
        f.online = c.online;
        f.room = c.room;
        // Without this, the invitation stored by one case would still be there for the next.
        ui.invited_at.clear();
        // A negative time stands for no invitation and leaves the map without an entry, which is
        // how recently_invited sees a friend never asked.
        if (c.invited >= 0) ui.invited_at["Bob"] = c.invited;
        const RoomButton b = friends_tab_room_button(t.s, ui, 100, &f);
        EXPECT_EQ(b.label, "Invite to room") << c.name;
        EXPECT_EQ(b.action, RoomButton::invite) << c.name;
        EXPECT_EQ(b.enabled, c.enabled) << c.name;
        EXPECT_EQ(b.hint, c.hint) << c.name;
    }
}

TEST(FriendLogic, PanelJoinButton) {
    OnServer9 t;
    FriendEntry f = friend_of("Bob", 0);
    f.server = 9;
    f.channel = 3;
    f.room = 4;
    f.joinable = true;
    RoomButton b = panel_join_button(t.s, &f);
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(b.action, RoomButton::join_room);
    EXPECT_EQ(b.hint, "Into their room, beside them");
    // On the same server a friend who is not joinable disables the button; the next step moves the
    // friend to server 12, where that flag stops mattering.
    f.joinable = false;
    EXPECT_FALSE(panel_join_button(t.s, &f).enabled);
    f.server = 12;  // another server: joined through the service, joinable or not
    b = panel_join_button(t.s, &f);
    EXPECT_TRUE(b.enabled);
    EXPECT_EQ(b.action, RoomButton::join_friend);
    EXPECT_EQ(b.hint, "Switch servers to join them (you are asked first)");
    // Being online is still required on another server.
    f.online = false;
    EXPECT_FALSE(panel_join_button(t.s, &f).enabled);
    f.online = true;
    // The friend is still on server 12, so this also shows that the hint about the player's own
    // room comes before the one about switching servers.
    t.enter_room({"Ann"});
    b = panel_join_button(t.s, &f);
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.hint, "Leave your room first");
    // The player is still in a room here: a missing friend is handled before anything else, so the
    // hint asks for a pick.
    b = panel_join_button(t.s, nullptr);
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.hint, "Pick a friend");
}

// Flattens a menu to strings, with "-" for a separator and "~" before a disabled label, so one
// comparison covers order, presence and enabled state together.
std::vector<std::string> menu_labels(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& i : items) out.push_back(i.kind == MenuItem::separator ? "-" : (i.enabled ? "" : "~") + i.label);
    return out;
}

TEST(FriendLogic, SoldierMenuItems) {
    OnServer9 t;
    // One entry for each friend state from 0 to 3, plus a name listed twice, first as a friend and
    // then as blocked.
    t.s.friends = std::vector<FriendEntry>{friend_of("Fri", 0), friend_of("Ask", 1), friend_of("Out", 2), friend_of("Blk", 3),
                                           friend_of("Two", 0), friend_of("Two", 3)};
    using V = std::vector<std::string>;
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "New", "")), (V{"ID card", "Whisper", "Add friend", "-", "Block", "Report..."}));
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "Fri", "")),
              (V{"ID card", "Whisper", "Remove friend", "-", "Block", "Report..."}));
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "Ask", ""))[2], "Accept friend request");
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "Out", ""))[2], "Take back friend request");
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "Blk", "")), (V{"ID card", "Whisper", "-", "Unblock", "Report..."}));
    // Several entries of one name: the last one counts.
    EXPECT_EQ(friend_state_of(t.s, "Two"), 3);
    // Soldier id 0: no report.
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 0, "New", "")), (V{"ID card", "Whisper", "Add friend", "-", "Block"}));

    // In a room: invite, disabled for a seated soldier, missing for a blocked one.
    t.enter_room({"Ann", "Fri"});
    // Index 3 is the place right after the friend item and before the separator.
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "New", ""))[3], "Invite to room");
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "Fri", ""))[3], "~Invite to room");
    // The same list as outside a room: a blocked soldier gets no invite item at all, not even a
    // disabled one.
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "Blk", "")), (V{"ID card", "Whisper", "-", "Unblock", "Report..."}));

    // The clan item: only for a member whose rank may invite; disabled for a soldier in a clan.
    t.s.room_state.reset();
    proto::ClanState clan;
    clan.member = false;
    t.s.clan = clan;
    // Six items is the plain menu for a stranger: ID card, Whisper, Add friend, the separator,
    // Block and Report. A seventh would be the clan item, which a non-member must not see.
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "New", "")).size(), 6u);
    clan.member = true;
    clan.my_rank = 0;
    // The session holds its own copy, so each change to the local clan state has to be assigned
    // again before it counts.
    t.s.clan = clan;
    // Asks the rule itself which ranks may invite, so this test follows the clan rules rather than
    // fixing them a second time.
    const bool low_rank_may = clan_action_allowed(0, 0, 0);
    EXPECT_EQ(menu_labels(soldier_menu_items(t.s, 5, "New", "")).size(), low_rank_may ? 7u : 6u);
    for (uint8_t rank = 0; rank < 8; ++rank) {
        clan.my_rank = rank;
        t.s.clan = clan;
        // The clan name given makes the soldier a member somewhere, so the item shows with "~" for
        // ranks that may invite and is absent for the rest.
        const V shown = menu_labels(soldier_menu_items(t.s, 5, "New", "Wolves"));
        const bool has = std::find(shown.begin(), shown.end(), "~Ask into clan") != shown.end();
        EXPECT_EQ(has, clan_action_allowed(rank, 0, 0)) << int(rank);
    }
}

TEST(FriendLogic, InviteCandidates) {
    OnServer9 t;
    auto soldier = [](uint32_t id, const char* name, uint16_t room) {
        proto::LobbyUser u;
        u.peer = id;
        u.code_name = name;
        u.room = room;
        u.xp = 100;
        return u;
    };
    // Each soldier meets one filter: 7 is the player, 10 is seated and 11 is in another room. Only
    // 8 and 9 pass.
    t.s.soldiers = {{7, soldier(7, "Ann", 0)},  {8, soldier(8, "Fri", 0)}, {9, soldier(9, "Lob", 0)},
                    {10, soldier(10, "Sat", 0)}, {11, soldier(11, "Busy", 2)}};
    t.enter_room({"Ann", "Sat", "SeatedFriend"});
    // No friend list yet: only lobby soldiers.
    std::vector<InviteCandidate> c = invite_candidates(t.s);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].code_name, "Fri");
    EXPECT_FALSE(c[0].friend_);
    EXPECT_EQ(c[0].where, "Lobby");

    FriendEntry fri = friend_of("Fri", 0);
    fri.where = "Alpha lobby";
    // Apart from the first, each friend fails one condition: offline, seated, only a request, or,
    // once its room is set below, in another room.
    t.s.friends = std::vector<FriendEntry>{fri, friend_of("Off", 0, false), friend_of("SeatedFriend", 0), friend_of("Req", 1),
                                           friend_of("Far", 0)};
    (*t.s.friends)[4].room = 3;
    c = invite_candidates(t.s);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].code_name, "Fri");  // listed once, as a friend
    EXPECT_TRUE(c[0].friend_);
    EXPECT_EQ(c[0].where, "Alpha lobby");
    // Fri is not repeated from the lobby list, so the lobby pass adds only Lob.
    EXPECT_EQ(c[1].code_name, "Lob");

    EXPECT_TRUE(room_has_space(t.s));
    // Two seats taken out of two: space needs strictly fewer seats than the limit.
    t.enter_room({"a", "b"}, 2);
    EXPECT_FALSE(room_has_space(t.s));

    UiState ui;
    ui.invited_at["Lob"] = 50;
    EXPECT_TRUE(recently_invited(ui, 59.9, "Lob"));
    // Ten seconds after 50 the invitation no longer counts as recent, while at 59.9 it still does.
    EXPECT_FALSE(recently_invited(ui, 60, "Lob"));
    EXPECT_FALSE(recently_invited(ui, 55, "Fri"));
}

TEST(FriendLogic, InviteCandidatesOfLargeListsStayLinear) {
    OnServer9 t;
    std::vector<FriendEntry> friends;
    for (int i = 0; i < 500; ++i) friends.push_back(friend_of(("f" + std::to_string(i)).c_str(), 0));
    t.s.friends = friends;
    for (uint32_t i = 0; i < 2000; ++i) {
        proto::LobbyUser u;
        u.peer = 100 + i;
        // The first 250 soldiers share names with friends and must be dropped as duplicates,
        // leaving 1750 of the 2000. Ids start at 100 so that none equals the player's own id 7.
        u.code_name = i < 250 ? "f" + std::to_string(i) : "s" + std::to_string(i);
        t.s.soldiers[u.peer] = u;
    }
    t.enter_room({"Ann"});
    EXPECT_EQ(invite_candidates(t.s).size(), 500u + 1750u);
}

TEST(FriendLogic, BadgeAndPanelRows) {
    EXPECT_EQ(badge_text(0), "");
    EXPECT_EQ(badge_text(9), "9");
    EXPECT_EQ(badge_text(10), "9+");
    int lo = 255, hi = 0;
    // Steps of 0.01 s over 20 seconds cover more than twelve pulses, finely enough to land close
    // to both extremes. The checks then bound the range from both sides, so a flat or weaker pulse
    // fails too.
    for (int i = 0; i < 2000; ++i) {
        const int a = badge_alpha(i * 0.01);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    EXPECT_GE(lo, 76);  // (0.65 - 0.35) x 255, cut
    EXPECT_LE(hi, 255);
    EXPECT_LE(lo, 78);
    EXPECT_GE(hi, 253);

    Session s;
    EXPECT_TRUE(panel_rows(s).empty());
    s.friends = std::vector<FriendEntry>{friend_of("a", 0), friend_of("b", 1), friend_of("c", 2), friend_of("d", 3), friend_of("e", 0)};
    std::vector<std::string> names;
    for (const FriendEntry* f : panel_rows(s)) names.push_back(f->name);
    // List order is kept, and the outgoing request c and the blocked d drop out.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "e"}));  // blocked and outgoing never listed
}

TEST(FriendLogic, PrivacyStepsWrapBothWays) {
    EXPECT_EQ(privacy_step(0, -1), 2);  // "Show where I am" left: "Appear offline"
    EXPECT_EQ(privacy_step(2, +1), 0);  // "Friends only" right: "Anyone"
    EXPECT_EQ(privacy_step(1, +1), 2);
    // The value is limited to 2 before the step is added; taking 7 straight into the remainder
    // would give 1 here and 0 on the next line.
    EXPECT_EQ(privacy_step(7, 0), 2);   // 7 shows as the third choice
    EXPECT_EQ(privacy_step(7, -1), 1);  // and steps from there
    EXPECT_STREQ(presence_name(7), "Appear offline");
    EXPECT_STREQ(messages_from_name(200), "Friends only");
    EXPECT_STREQ(presence_name(1), "Show only that I'm on");
}

}  // namespace
}  // namespace lkv
