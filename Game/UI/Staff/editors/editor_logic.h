#pragma once
// The staff editors' rules that need no drawing: what a typed number or date reads as, the box
// picker's cycle, span texts, the confirmed delete, the working copies and their saves, and the
// calendar's, rewards', shop's and capsules' list arithmetic.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Client/App/ui_state.h"
#include "Game/Client/Session/session.h"
#include "Game/Rules/rewards.h"
#include "Game/Rules/shop_config.h"

namespace lkv {

using RewardsEditState = UiState::RewardsEditState;
using ShopEditState = UiState::ShopEditState;

// Editor colours.
inline constexpr uint32_t kEditGrey = 0xff8e9696;
inline constexpr uint32_t kEditWhite = 0xffe8ecec;
inline constexpr uint32_t kEditGreen = 0xff46dcaa;
inline constexpr uint32_t kEditAmber = 0xff46bef0;
inline constexpr uint32_t kEditRed = 0xff465aeb;
inline constexpr uint32_t kEditLine = 0xff4e5050;
inline constexpr uint32_t kFieldBack = 0xaa000000;
inline constexpr uint32_t kFieldBadBack = 0xc810145a;

// ---- Fields ----
// The field a family's staff member is typing into (-1 none) and each field's text. Structural
// changes set the focus to -1 so every field reloads its text from its value.
struct FieldFamily {
    int focus = -1;
    // Always: a made text is the own text of the number or date `from` (as the box cut it), and
    // `reads` says whether it reads back; a text typed into is not made until the field is left.
    struct Text {
        std::string text;
        bool made = false;
        bool date = false;
        bool reads = false;
        uint64_t from = 0;
    };
    std::map<int, Text> texts;
};
// The calendar and rewards tabs share one family, the shop tabs the other.
struct StaffFields {
    FieldFamily rewards, shop;
};

// Digits only; empty or anything else gives none; more than 32 bits counts as the largest.
std::optional<uint32_t> read_typed_number(std::string_view text);
// The date reader's form, refusing a day past its month's end.
std::optional<uint64_t> read_typed_date(std::string_view text);

// The field's text before it is drawn: the value's own while the field is not being typed into.
std::string& number_field_text(FieldFamily& family, int id, uint32_t value);
std::string& date_field_text(FieldFamily& family, int id, uint64_t value);
// Whether the date field's text reads as a date (read again only while it is typed into).
bool date_field_reads(FieldFamily& family, int id);
// After the box was drawn (active: it has the keys): the focus follows it; while active a text
// that reads is clamped and stored. True when the value changed.
bool number_field_take(FieldFamily& family, int id, bool active, uint32_t& value, uint32_t min, uint32_t max);
bool date_field_take(FieldFamily& family, int id, bool active, uint64_t& value);

// The box picker's step: None (255), 0..9 with None offered, else 0..9 (above 9 counts as 0).
uint8_t step_box(uint8_t index, int step, bool none);
const char* box_label(uint8_t index);  // the box's name, "None" above 9

// "%u days" from two days, "%u min" under an hour, else "%u h %u min".
std::string span_text(uint64_t seconds);

// ---- Confirmed delete ----
inline bool delete_confirming(double armed_at, double now) { return now - armed_at < 3; }
// A click: true when it deletes (the time disarmed), else it only arms.
bool delete_click(double& armed_at, double now);

// The selection into a list of n: -1 when empty, else within 0..n-1.
int clamp_selection(int selected, size_t n);

// ---- Working copies ----
// Follows the latest configuration while absent or clean; a copy already equal is left as it
// stands (each frame asks: comparing allocates nothing, copying a whole calendar does).
template <class Edit, class Config>
void follow_copy(Edit& edit, const Config* latest) {
    if (!latest || (edit.present && edit.dirty)) return;
    if (!edit.present || !(edit.copy == *latest)) edit.copy = *latest;
    edit.present = true;
}
// The save under way ends by its answer: taken, clean; not taken, still dirty with the words.
template <class Edit>
void take_save_outcome(Edit& edit, const Session::SaveOutcome& outcome) {
    if (edit.saving == 0 || outcome.answered < edit.saving) return;
    edit.saving = 0;
    if (outcome.ok) {
        edit.dirty = false;
        edit.refusal.clear();
    } else {
        edit.refusal = outcome.text.empty() ? std::string("The save was not taken.") : outcome.text;
    }
}
template <class Edit>
void begin_save(Edit& edit, uint32_t number) {
    edit.saving = number;
    edit.refusal.clear();
}
// Drops the edits: the copy is absent until the next follow.
template <class Edit>
void undo_copy(Edit& edit, FieldFamily& family) {
    edit.dirty = false;
    edit.saving = 0;
    edit.refusal.clear();
    if (edit.present) {
        edit.copy = {};
        edit.present = false;
    }
    family.focus = -1;
}
// The save bar's status line and colour.
struct StatusLine {
    std::string text;
    uint32_t colour = kEditGrey;
};
StatusLine save_status(bool dirty, uint32_t saving, const std::string& refusal, const char* clean_text);

// ---- Calendar ----
inline constexpr size_t kMaxCalendarEvents = 64;
inline constexpr uint64_t kCalendarFallbackTime = 1790812800;  // 2026-10-01 00:00 UTC
// The service's time: the configuration's "now" plus the App clock since it came; 0 without one.
uint64_t staff_service_now(const Session& session, double app_now);
uint32_t next_event_id(const std::vector<RewardsConfig::Event>& events);
bool new_event(RewardsEditState& edit, uint64_t now);
bool copy_event(RewardsEditState& edit);
bool delete_event(RewardsEditState& edit);
void add_event_quest(RewardsConfig::Event& event);
StatusLine event_status(const RewardsConfig::Event& event, uint64_t now);
uint32_t event_theme_colour(uint8_t theme);
std::string event_row_line(const RewardsConfig::Event& event);
// "RUNNING", "OFF" or "" for the row's right.
StatusLine event_row_mark(const RewardsConfig::Event& event, uint64_t now);

// ---- Rewards ----
std::string chance_text(uint32_t weight, uint32_t total);
uint32_t prize_weight_total(const std::vector<RewardsConfig::Prize>& prizes);
uint32_t prize_weight_total(const std::vector<ShopConfig::Prize>& prizes);
// The box a Box prize's words name (unknown: 0), and a step writing the new box's id text.
uint8_t prize_box(const RewardsConfig::Prize& prize);
void step_prize_box(RewardsConfig::Prize& prize, int step);
// The last table of that box, none when missing.
RewardsConfig::Box* box_table(RewardsConfig& config, int box);
int pool_pages(size_t quests);
int clamp_pool_page(int page, size_t quests);
bool add_pool_quest(RewardsEditState& edit);
bool pool_quest_removable(const RewardsConfig& config);
bool add_play_step(RewardsConfig& config);
const char* rewards_page_name(int page);  // above 3 "The day"

// ---- Shop ----
struct CatalogWare {
    uint16_t number = 0;
    std::string name;
};
// Whether a ware passes the search: empty, its name holding the search in any case, or its code
// equal to it in any case.
bool ware_matches(std::string_view search, std::string_view name, std::string_view code);
// The category's sold wares that pass, in catalog order.
std::vector<CatalogWare> list_catalog(int category, std::string_view search);
// The duration ring 1, 3, 7, 15, 30, 60, 90, 180, 365, for good; days off it count as 1.
uint16_t step_days(uint16_t days, int step);
ShopConfig::Offer next_offer(const std::vector<ShopConfig::Offer>& offers);
uint32_t base_price(uint8_t kind, uint16_t item, const std::vector<ShopConfig::Offer>& offers);
std::vector<ShopConfig::Offer> rentable_offers(uint32_t base);
bool is_one_use(uint8_t kind, uint16_t item);
// Stores a ware's sale: with no offer left it is off sale.
void store_sale(ShopConfig& config, uint8_t kind, uint16_t item, bool listed, std::vector<ShopConfig::Offer> offers,
                bool giftable);
std::string offers_line(uint8_t kind, uint16_t item, const std::vector<ShopConfig::Offer>& offers);
std::string gift_line(const ShopConfig& config);

// ---- Capsules and bags ----
inline constexpr size_t kMaxCapsuleRecords = 32;
std::vector<uint16_t> capsule_prize_items(uint8_t kind);
bool new_capsule(std::vector<ShopConfig::Capsule>& list, bool bags, int& selected);
bool delete_capsule(std::vector<ShopConfig::Capsule>& list, int& selected);
void set_prize_kind(ShopConfig::Prize& prize, uint8_t kind);
void step_prize_item(ShopConfig::Prize& prize, int step);
std::string capsule_prize_item_name(const ShopConfig::Prize& prize);
// The amounts: lo within its kind's range, hi from lo to the same maximum.
uint32_t capsule_amount_min(uint8_t kind);
uint32_t capsule_amount_max(uint8_t kind);
void set_prize_lo(ShopConfig::Prize& prize, uint32_t lo);
void set_prize_hi(ShopConfig::Prize& prize, uint32_t hi);
// A picture name as the lobby library knows it: no folders, nothing that climbs.
bool lobby_picture_name(const std::string& name);
std::string capsule_row_line(const ShopConfig::Capsule& capsule, bool bags);
// The prizes shown when `rows` lines fit: all of them with the Add line when they fit, else
// pages of rows - 1 with the last line for Add and the page stepper. `page` is clamped.
struct PrizePage {
    size_t first = 0, shown = 0;
    int page = 0, pages = 1;
};
PrizePage prize_page(size_t prizes, size_t rows, int page);

}  // namespace lkv
