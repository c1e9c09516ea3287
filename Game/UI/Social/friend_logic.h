#pragma once
// Inside the social layer: what the friends window, the soldier menu, the invitations and the
// friend panel decide, apart from drawing: labels, which buttons act and how, the rows shown.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Client/Session/session.h"

namespace lkv {

struct UiState;

// Colours of the social windows (0xAABBGGRR).
namespace social_colour {
inline constexpr uint32_t dim = 0xff7a8080;
inline constexpr uint32_t bright = 0xffc8cece;
inline constexpr uint32_t row = 0xffe2e6e6;
inline constexpr uint32_t line = 0xff4e5050;
inline constexpr uint32_t online = 0xff48d060;
inline constexpr uint32_t offline = 0xff565a5a;
inline constexpr uint32_t clan = 0xffa8e278;
inline constexpr uint32_t gold = 0xff6ec4e0;
inline constexpr uint32_t lime = 0xff50e4ca;
inline constexpr uint32_t orange = 0xff2692ec;
inline constexpr uint32_t green = 0xff48d060;
}  // namespace social_colour

inline constexpr size_t kFriendLimit = 100;
inline constexpr double kConfirmSeconds = 3;
inline constexpr double kInvitedSeconds = 10;
inline constexpr size_t kNameChars = 16;

// A typed code name: surrounding white space off, at most 16 characters (whole characters).
std::string typed_name(const std::string& text);

// The counts on the window's tabs; lists not yet arrived count 0.
struct FriendCounts {
    int incoming = 0, blocked = 0, unread_inbox = 0, unread_system = 0;
};
FriendCounts friend_counts(const Session& session);
// "Requests (3)", or "Requests" for 0.
std::string tab_label(const char* name, int count);

// A mail row's expiry text and its colour, against the service clock.
struct Expiry {
    std::string text;
    uint32_t colour = social_colour::dim;
};
Expiry mail_expiry(const MailItem& mail, int64_t now);
// The Save button's hint when `saved_max` mails are saved already.
std::string save_full_hint(uint16_t saved_max);

// The two-click confirmation (kinds 1 remove, 2 block, 3 report).
bool confirm_armed(const UiState& ui, double now, const std::string& target, int kind);
// A click: true when it confirms (and disarms), else it arms for that target and kind.
bool confirm_click(UiState& ui, double now, const std::string& target, int kind);

// The game server the player is on, 0 when on none.
uint64_t current_server(const Session& session);
// A friend on another game server than the player's (the player on none counts).
bool on_other_server(const Session& session, const FriendEntry& entry);

// A button that takes the player to a friend's room, or invites the friend into the player's.
struct RoomButton {
    enum Action : uint8_t { none, invite, join_room, join_friend };
    std::string label;
    bool enabled = false;
    std::string hint;
    Action action = none;  // what a click does
};
// The friends tab's third button, for the selected friend (null: none selected).
RoomButton friends_tab_room_button(const Session& session, const UiState& ui, double now, const FriendEntry* entry);
// The friend panel's Join button.
RoomButton panel_join_button(const Session& session, const FriendEntry* entry);
// How joining that friend goes: the game server's JoinRoom, or the service's join-friend.
RoomButton::Action join_route(const Session& session, const FriendEntry& entry);
// The player's clan rank may ask soldiers in (the clan state has arrived).
bool may_ask_into_clan(const Session& session);

// The soldier menu's items, in order; a separator is an item of kind separator.
struct MenuItem {
    enum Kind : uint8_t { id_card, whisper, friend_op, invite, ask_clan, separator, block, report };
    Kind kind = separator;
    std::string label;
    bool enabled = true;
    proto::FriendOp op = proto::FriendAdd;  // friend_op and block
};
// The friend state of a code name: the last matching entry's, -1 for none or no list.
int friend_state_of(const Session& session, const std::string& code_name);
std::vector<MenuItem> soldier_menu_items(const Session& session, uint32_t soldier_id, const std::string& code_name,
                                         const std::string& clan);

// One soldier free to come into the player's room.
struct InviteCandidate {
    std::string code_name;
    std::string where;
    uint32_t xp = 0;
    bool friend_ = false;
};
// Online friends in no room, then lobby soldiers in no room by id; none twice, nobody seated in
// the room, not the player.
std::vector<InviteCandidate> invite_candidates(const Session& session);
bool room_has_space(const Session& session);
// Invited less than 10 s ago.
bool recently_invited(const UiState& ui, double now, const std::string& code_name);

// The rows of the lobby's friend panel: friends and requests to the player, in list order.
std::vector<const FriendEntry*> panel_rows(const Session& session);
// The Friends button's badge: "" for nothing waiting, "9" for nine, "9+" above; its alpha.
std::string badge_text(int waiting);
int badge_alpha(double now);

// The privacy choices: a value above 2 taken as 2; a step of -1 or +1 wraps around.
uint8_t privacy_step(uint8_t value, int step);
const char* presence_name(uint8_t value);
const char* messages_from_name(uint8_t value);

// Copies at most `max_bytes` of a text, cut at a character boundary.
std::string cut_text(const std::string& text, size_t max_bytes);

}  // namespace lkv
