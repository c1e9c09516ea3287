#pragma once
// Inside the social layer: the clan and ID card windows' decisions and texts, apart from drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Game/Client/App/ui_state.h"
#include "Game/Client/Web/social.h"

namespace lkv::clan {

inline constexpr int kMaxMembers = 60;
inline constexpr double kConfirmSeconds = 3.0;

// The join tab's button for the clan picked (none: nothing picked) and the clan asked to join.
struct JoinButton {
    const char* label;
    bool enabled;
    const char* hint;
};
JoinButton join_button(const proto::ClanListing* picked, std::string_view applied);

// The founding form's name check: the trimmed name and, when it fails, why.
struct NameCheck {
    std::string name;
    bool ok = false;
    std::string reason;  // empty for an empty name or a good one
};
NameCheck check_clan_name(std::string_view typed);

// The members tab's buttons for the member picked (none, or the player: everything disabled).
struct MemberActions {
    bool promote = false, demote = false, remove = false;
    bool hand_over_shown = false, hand_over = false;
    std::string promote_hint, demote_hint;
    const char* remove_hint = "";
};
MemberActions member_actions(uint8_t my_rank, const proto::ClanMember* picked, bool picked_is_me);

// A two-click confirmation at the App clock: armed (the confirm label shows) and the click's effect.
bool confirm_armed(const UiState& ui, double now, int key, std::string_view name);
// A click: true when it confirms (then disarmed), else it arms this key and name.
bool confirm_click(UiState& ui, double now, int key, std::string_view name);

// The ID card: which card the window shows for the name asked.
enum class CardView { waiting, unknown, card };
CardView card_view(const std::optional<IdCard>& card, std::string_view asked);
std::string winning_percent(uint32_t wins, uint32_t losses);
std::string kill_death(uint32_t kills, uint32_t deaths);
std::string percent_of(uint64_t part, uint64_t whole);  // "-" for a whole of 0
std::string days_text(uint32_t days);
// How many worn-part names fit from y to 516 at 18 units each.
int worn_fit(float y, int count);
// The k-th of n throwing pictures' left and right in the fourth panel.
void throw_slot(float panel_left, int k, int n, float* left, float* right);
// "%u member%s".
std::string members_text(uint32_t members);

}  // namespace lkv::clan
