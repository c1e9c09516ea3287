#pragma once
// The shop screens' rules that need no drawing: texts, lists, keys, enabled flags and hints, and
// the capsule turn's steps. The pages and cards draw what these decide.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Client/App/ui_state.h"
#include "Game/Client/Session/session.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/notices.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"

namespace lkv {

// Colours of the shop's texts (0xAABBGGRR).
namespace shop_colour {
inline constexpr uint32_t white = 0xffe8ecec, light_grey = 0xffc2c8c8, grey = 0xff7a8080, yellow = 0xff5ae8e0,
                          green = 0xff48d060, red = 0xff4050ec, orange = 0xff30a0ec, outline = 0xff3cecd6,
                          kit_green = 0xff10efad;
}

// Seconds left that the session reports for a ware held for good.
inline constexpr uint32_t kForGoodLeft = 0xFFFFFFFFu;

// A control's state: enabled, and the hover hint that goes with it.
struct Rule {
    bool enabled = false;
    std::string hint;
};

// ---- Prices and times ----
uint32_t time_left_colour(uint32_t seconds);  // orange under a day, else green
std::string price_line(uint8_t kind, uint16_t number, const SaleEntry::Offer& offer);
// A weapon card's status line: what it costs, how long a rented one has left, or "For good"
// once it is the player's for good (no rental price then). left: the session's seconds left.
struct CardStatus {
    std::string text;
    uint32_t colour = shop_colour::white;
};
CardStatus weapon_card_status(const WeaponDef& weapon, bool shop, bool owned, uint32_t left, const SaleEntry& sale);
std::string offers_text(uint8_t kind, uint16_t number, const SaleEntry& sale);
// Sum of the weights in 32 bits (wrapping), 1 when it is 0.
uint32_t total_weight(std::span<const ShopConfig::Prize> prizes);
double odds_percent(uint32_t weight, uint32_t total);
std::string contents_with_odds(const std::vector<ShopConfig::Prize>& prizes);
std::string with_thousands(uint64_t value);

// ---- Forces and parts ----
std::vector<const PartDef*> parts_for_slot(const Session& session, uint8_t force, int slot, bool owned_only);
// The sprite of a force's mark: "mark_deltaforce" for delta, "mark_rok" for rokmc, else "mark_" + name.
std::string mark_sprite_name(const ForceDef& force);
int clamp_force_scroll(int scroll, int forces, int slots);
// The forces a soldier may play: free or owned, catalog order.
std::vector<const ForceDef*> usable_forces(const Session& session);
std::string part_effects_text(const PartDef& part);
std::string part_status_text(const Session& session, const PartDef& part, int64_t wall);
std::string part_summary(const PartDef& part);
bool usable_item(uint8_t use);
// The value the use dialog opens with for an item of that use kind.
int32_t use_value_for(const proto::Profile& profile, uint8_t use);
int32_t clamp_rank_mark(int32_t value);  // 5..29

// ---- Weapons ----
bool weapon_in_class_tab(const WeaponDef& weapon, int tab);
bool weapon_in_slot_tab(const WeaponDef& weapon, int tab);
std::vector<const WeaponDef*> weapon_shop_list(const Session& session, int tab);
std::vector<const WeaponDef*> owned_weapon_list(const Session& session, int tab);
Rule weapon_sell_rule(const Session& session, const WeaponDef& weapon, int64_t wall);
// The kit with the throwable taken out, the others kept in order at positions 3 and 4.
Loadout take_out_throwable(const Loadout& kit, uint16_t weapon);
struct KitChange {
    Loadout kit;
    uint8_t position = 0;
    const WeaponDef* replaced = nullptr;  // a different throwable the weapon took the place of
};
KitChange put_in_kit(const Loadout& kit, const WeaponDef& weapon);
std::string weapon_stats_text(const WeaponDef& weapon);

// ---- Buy, deal and use dialogs ----
struct BuyRules {
    SaleEntry sale;
    int32_t option = 0;  // clamped to the offers
    uint32_t price = 0;  // the picked offer's, as a gift at the gift price
    uint32_t left = 0;   // time left of the ware
    bool can_confirm = false;
    std::string refusal;
    bool gift_enabled = false;  // the gift box may be ticked
    std::string gift_hint;
    bool one_use = false;
};
BuyRules buy_rules(const Session& session, uint8_t kind, uint16_t ware, int32_t option, bool gift,
                   std::string_view friend_name, int64_t wall);
// The buy dialog's note for a ware not sent as a gift.
std::string owned_note(uint8_t kind, uint32_t left);
struct DealRules {
    uint32_t amount = 0;
    bool can_confirm = false;
    uint32_t after = 0;
    std::string hint;
};
DealRules deal_rules(const Session& session, uint8_t kind, uint16_t ware, bool sell);

// ---- Gift tab ----
// A box is keyed by its index 0..9, a gift and a bag by their kind above bit 32 and their id.
inline constexpr int64_t kGiftRowKind = int64_t(1) << 32, kBagRowKind = int64_t(2) << 32;
inline int64_t gift_key(uint32_t id) { return kGiftRowKind | int64_t(id); }
inline int64_t bag_key(uint16_t id) { return kBagRowKind | int64_t(id); }
struct GiftRow {
    enum Kind : uint8_t { gift, bag, box } kind = box;
    const proto::Inventory::Gift* gift_ptr = nullptr;
    const OwnedItem* bag_ptr = nullptr;
    uint8_t box_index = 0;
    int64_t key = 0;
};
// Gifts, then owned bags with a count, then boxes held (while the rewards state is there).
std::vector<GiftRow> gift_rows(const Session& session);
int find_gift_row(std::span<const GiftRow> rows, int64_t key);

// ---- Kit bar ----
// "Your kit is saved." only when no loadout request waits and the last was taken.
std::string kit_saved_text(const Session& session, ui::Toast* kind);

// ---- Rewards ----
std::string format_number(uint32_t value);
std::string reward_text(uint32_t sp, uint8_t box);
void add_chip(std::string& line, std::string_view text);
std::string count_down_text(int64_t seconds);
int today_cell(const RewardsState& state);
bool day_collected(const RewardsState& state, int day);
uint32_t event_sign_in_bonus(const RewardsState& state);
uint32_t play_scale(const RewardsState& state);
std::string play_time_text(uint16_t minutes);
uint32_t theme_colour(uint8_t theme);
std::string event_chips(const RewardsState::EventRow& event);
uint32_t boxes_held(const RewardsState& state);

// ---- Capsule machine ----
int capsule_pages(size_t shown);
int clamp_capsule_page(int page, size_t shown);
std::vector<const ShopConfig::Prize*> sorted_prizes(const ShopConfig::Capsule& capsule);
inline constexpr int32_t kCoinPacks[] = {1, 5, 10, 20, 50};
int coin_pack_index(int32_t pack);
int32_t step_coin_pack(int32_t pack, int step);
uint32_t prize_colour(const ShopConfig::Prize& prize);
// What a turn or a bag gave, named: the weapon, boost or spray with its term, or the amount;
// empty for a kind the catalogs do not know.
std::string won_prize_text(const ShopConfig::Prize& prize);
// A result row as a notice tells it: the service's text, then what it held when it worked and
// the text does not say so already.
std::string capsule_row_text(const CapsuleResult& row);
struct TurnNotice {
    ui::Toast kind;
    std::string text;
};
// Drains the capsule rows into the turn: the turning capsule's first ok row becomes its result,
// its failed row ends it; every row not taken comes back to be told.
std::vector<TurnNotice> take_capsule_rows(CapsuleTurn& turn, std::deque<CapsuleResult>& rows);
// Reveals a held result 1.7 s after the turn began; true in the frame it does.
bool reveal_turn(CapsuleTurn& turn, double now);
inline constexpr double kShakeSeconds = 1.7;

}  // namespace lkv
