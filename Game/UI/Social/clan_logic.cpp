/*
 * Decides what the clan and ID card windows enable and say, from plain values and without drawing.
 * Only the two-click confirmation remembers anything between calls: one slot in UiState with the
 * time, key and name of the last arming click. confirm_armed reads that slot and confirm_click
 * writes it, so both need the same clock, key and name for one button.
 */
#include "Game/UI/Social/clan_logic.h"

#include <algorithm>
#include <cctype>

#include "Engine/Core/strings.h"
#include "Game/Rules/names.h"

namespace lkv::clan {
namespace {

bool equals_ascii_case_blind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is defined for unsigned char values and EOF; a negative plain char from a
        // non-ASCII name would be undefined behaviour.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

JoinButton join_button(const proto::ClanListing* picked, std::string_view applied) {
    if (!picked) return {"Join", false, "Pick a clan first"};
    const bool full = picked->members >= kMaxMembers;
    // Tested before open and full, so a clan already asked keeps its "Asked" label even at 60
    // members. An empty applied name matches no listing.
    if (!applied.empty() && picked->name == applied) {
        return {"Asked", false, full ? "That clan is full" : "You asked already: its officers will answer"};
    }
    return {picked->open ? "Join" : "Apply", !full, full ? "That clan is full" : nullptr};
}

NameCheck check_clan_name(std::string_view typed) {
    NameCheck out;
    out.name = std::string(eng::trim(typed));
    // Nothing typed fails without a reason, so an untouched field has no error to show.
    if (out.name.empty()) return out;
    out.ok = valid_clan_name(out.name, &out.reason);
    if (out.ok) out.reason.clear();
    return out;
}

MemberActions member_actions(uint8_t my_rank, const proto::ClanMember* picked, bool picked_is_me) {
    MemberActions a;
    const uint8_t me = std::min<uint8_t>(my_rank, ClanOwner);
    // Set before the early return: the Owner gets the hand-over button, disabled, even with nobody
    // picked.
    a.hand_over_shown = me == ClanOwner;
    a.promote_hint = "You promote up to the rank below your own";
    a.demote_hint = "You demote those below your own rank";
    a.remove_hint = "Lieutenants and above remove those below their own rank";
    if (!picked || picked_is_me) return a;
    const uint8_t t = std::min<uint8_t>(picked->rank, ClanOwner);
    if (clan_action_allowed(me, 3, t)) {
        a.promote = true;
        a.promote_hint = "Make " + picked->name + " a " + clan_rank_name(uint8_t(t + 1));
    }
    if (clan_action_allowed(me, 4, t)) {
        a.demote = true;
        a.demote_hint = "Make " + picked->name + " a " + clan_rank_name(uint8_t(t - 1));
    }
    if (clan_action_allowed(me, 2, t)) {
        a.remove = true;
        a.remove_hint = "Put them out of the clan";
    }
    a.hand_over = a.hand_over_shown;
    return a;
}

bool confirm_armed(const UiState& ui, double now, int key, std::string_view name) {
    // Exactly 3 seconds still counts; a clock behind the arming click does not.
    return ui.clan_confirm_key == key && ui.clan_confirm_name == name && now - ui.clan_confirm_time <= kConfirmSeconds &&
           now >= ui.clan_confirm_time;
}

bool confirm_click(UiState& ui, double now, int key, std::string_view name) {
    if (confirm_armed(ui, now, key, name)) {
        // Disarms by age: on a clock from 0 up, -10 is already more than 3 seconds old, so the
        // next click has to arm again.
        ui.clan_confirm_time = -10;
        return true;
    }
    ui.clan_confirm_time = now;
    ui.clan_confirm_key = key;
    ui.clan_confirm_name = std::string(name);
    return false;
}

CardView card_view(const std::optional<IdCard>& card, std::string_view asked) {
    // A card counts, found or not, only for the name asked: a late reply to an earlier request
    // keeps the waiting text.
    if (!card || !equals_ascii_case_blind(card->code_name, asked)) return CardView::waiting;
    return card->found ? CardView::card : CardView::unknown;
}

std::string winning_percent(uint32_t wins, uint32_t losses) {
    const uint64_t games = uint64_t(wins) + losses;  // 64 bits: the sum of two 32-bit counts never wraps
    if (games == 0) return "-";
    return eng::format("%.1f %%", double(wins) * 100.0 / double(games));
}

std::string kill_death(uint32_t kills, uint32_t deaths) {
    return eng::format("%.3f", double(kills) / double(deaths == 0 ? 1 : deaths));
}

std::string percent_of(uint64_t part, uint64_t whole) {
    if (whole == 0) return "-";
    return eng::format("%.1f %%", double(part) * 100.0 / double(whole));
}

std::string days_text(uint32_t days) { return eng::format("%u day%s", days, days == 1 ? "" : "s"); }

int worn_fit(float y, int count) {
    int n = 0;
    // A line that ends exactly on 516 still fits.
    while (n < count && y + 18 <= 516) {
        ++n;
        y += 18;
    }
    return n;
}

void throw_slot(float panel_left, int k, int n, float* left, float* right) {
    // An n of 0 counts as 1, which avoids a division by zero. With three pictures a slot is 78
    // wide and the middle one runs from panel_left + 90 to panel_left + 160.
    const float w = 234.0f / float(std::max(n, 1));
    *left = panel_left + 8 + float(k) * w + 4;
    *right = panel_left + 8 + float(k + 1) * w - 4;
}

std::string members_text(uint32_t members) { return eng::format("%u member%s", members, members == 1 ? "" : "s"); }

}  // namespace lkv::clan
