// The staff editors' arithmetic: fields, working copies and the lists they edit.
#include "Game/UI/Staff/editors/editor_logic.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "Engine/Core/strings.h"
#include "Game/Rules/dates.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/names.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"

namespace lkv {

// ---- Fields ----

std::optional<uint32_t> read_typed_number(std::string_view text) {
    // An emptied field gives no number, so number_field_take leaves the value alone until a digit
    // is typed.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at 2^33 on each digit keeps the multiplication within 64 bits, yet stays above
        // the 32-bit range. "99999999999" stops at 8589934592 and is returned as 4294967295.
        value = std::min<uint64_t>(value * 10 + uint64_t(c - '0'), uint64_t(1) << 33);
    }
    return uint32_t(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

std::optional<uint64_t> read_typed_date(std::string_view text) {
    int64_t seconds = 0;
    if (!parse_date_time(text, seconds)) return std::nullopt;
    // The shared reader lets 30 February run on into March; a typed date must name a real day.
    const CivilTime back = civil_from_seconds(seconds);
    int year = 0, month = 0, day = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return std::nullopt;
    // 2023-02-30 fails both tests: that February has 28 days, and the parsed time falls on 2
    // March, whose day is not 30.
    if (day > days_in_month(year, month) || back.day != day) return std::nullopt;
    return uint64_t(seconds);
}

namespace {

// The field's text, made from the value (a number's or a date's) unless it is being typed into.
template <class Make>
std::string& field_text(FieldFamily& family, int id, uint64_t value, bool date, Make&& make) {
    FieldFamily::Text& t = family.texts[id];
    // While the field has the focus its text belongs to the typist. Marking it unmade has it
    // rebuilt from the value once the focus goes, so "007" turns into "7".
    if (family.focus == id) {
        // The date flag is compared below as well as the value, so an id that changes between
        // number and date gets its text made anew.
        t.made = false;
    } else if (!t.made || t.from != value || t.date != date) {
        t.text = make();
        t.made = true;
        t.date = date;
        t.from = value;
        // Kept with the text so that date_field_reads needn't parse an untouched date on each
        // frame. Numbers count as readable.
        t.reads = !date || read_typed_date(t.text).has_value();
    }
    return t.text;
}

}  // namespace

std::string& number_field_text(FieldFamily& family, int id, uint32_t value) {
    return field_text(family, id, value, false, [value] { return std::to_string(value); });
}

std::string& date_field_text(FieldFamily& family, int id, uint64_t value) {
    return field_text(family, id, value, true, [value] { return format_date_time(int64_t(value)); });
}

bool date_field_reads(FieldFamily& family, int id) {
    const FieldFamily::Text& t = family.texts[id];
    // Text being typed is unmade, so its stored answer is stale and the text is parsed afresh.
    return t.made ? t.reads : read_typed_date(t.text).has_value();
}

namespace {

bool take_focus(FieldFamily& family, int id, bool active) {
    if (active) {
        family.focus = id;
        family.texts[id].made = false;
        return true;
    }
    // Only the field that holds the focus may release it. Otherwise each inactive field drawn
    // after the active one would clear it.
    if (family.focus == id) family.focus = -1;
    return false;
}

}  // namespace

bool number_field_take(FieldFamily& family, int id, bool active, uint32_t& value, uint32_t min, uint32_t max) {
    if (!take_focus(family, id, active)) return false;
    const std::optional<uint32_t> typed = read_typed_number(family.texts[id].text);
    if (!typed) return false;
    // The upper bound is raised to min when max is lower, as std::clamp needs ordered bounds.
    // Typing 250 into a 0 to 100 field stores 100 while the text still says 250; it is remade
    // after the focus leaves.
    const uint32_t kept = std::clamp(*typed, min, std::max(min, max));
    // An unchanged value returns false, so a caller can take true as a real edit.
    if (kept == value) return false;
    value = kept;
    return true;
}

bool date_field_take(FieldFamily& family, int id, bool active, uint64_t& value) {
    if (!take_focus(family, id, active)) return false;
    const std::optional<uint64_t> typed = read_typed_date(family.texts[id].text);
    // A half-typed date doesn't read, so the value stays at the last date that did.
    if (!typed || *typed == value) return false;
    value = *typed;
    return true;
}

uint8_t step_box(uint8_t index, int step, bool none) {
    const int n = none ? 1 : 0;
    // With None in the ring there are 11 places, None at 0 and box i at i + 1. The second n makes
    // up for the + 10 below being one short of a full turn of 11. An index above 9 starts from
    // None, or from box 0 when None isn't offered.
    const int old = index < 10 ? index + 2 * n : n;
    // With None allowed, box 9 stepped up gives (11 + 1 + 10) % 11 - 1 = -1, which is None, and
    // None stepped up gives 12 % 11 - 1 = 0. Without None, box 9 steps to 20 % 10 = 0.
    const int stepped = ((old + std::clamp(step, -1, 1) + 10) % (10 + n)) - n;
    return uint8_t(stepped < 0 ? kNoBox : stepped);
}

const char* box_label(uint8_t index) { return index > 9 ? "None" : box_info(index).name; }

std::string span_text(uint64_t seconds) {
    // Every form rounds down: 200000 seconds read "2 days", 90000 read "25 h 0 min" and 59 read "0
    // min". Hours run on to 47 before days take over.
    if (seconds >= 172800) return eng::format("%llu days", (unsigned long long)(seconds / 86400));
    if (seconds < 3600) return eng::format("%llu min", (unsigned long long)(seconds / 60));
    return eng::format("%llu h %llu min", (unsigned long long)(seconds / 3600),
                       (unsigned long long)(seconds % 3600 / 60));
}

bool delete_click(double& armed_at, double now) {
    // The first click only records its time and returns false. A further click returns true while
    // delete_confirming still holds, and resets armed_at.
    if (delete_confirming(armed_at, now)) {
        armed_at = -10;
        return true;
    }
    armed_at = now;
    return false;
}

int clamp_selection(int selected, size_t n) {
    // -1 stands for no selection, and leaving here also keeps std::clamp from getting an upper
    // bound of -1. With four entries, 99 becomes 3 and -1 becomes 0.
    if (n == 0) return -1;
    return std::clamp(selected, 0, int(n) - 1);
}

StatusLine save_status(bool dirty, uint32_t saving, const std::string& refusal, const char* clean_text) {
    // Saving is tested first because the copy stays dirty while its save waits for an answer. A
    // refusal shows only as long as there are unsaved edits.
    if (saving != 0) return {"Saving...", kEditAmber};
    if (dirty && !refusal.empty()) return {"Changes not saved yet. " + refusal, kEditAmber};
    if (dirty) return {"Changes not saved yet.", kEditAmber};
    return {clean_text, kEditGrey};
}

// ---- Calendar ----

uint64_t staff_service_now(const Session& session, double app_now) {
    // Zero means the service's time isn't known yet; new_event then uses its fallback time.
    if (!session.staff_rewards) return 0;
    // Adds the app time passed since the reply: a reply of 1700000000 taken at 12.0 gives
    // 1700000003 at 15.9. The floor of zero matters because a negative double can't be converted
    // to an unsigned count.
    const double since = std::max(0.0, app_now - session.staff_rewards_at);
    return session.staff_rewards->now + uint64_t(since);
}

uint32_t next_event_id(const std::vector<RewardsConfig::Event>& events) {
    uint32_t top = 0;
    for (const auto& e : events) top = std::max(top, e.id);
    // One above the highest id, so gaps aren't filled: ids 1 and 5 give 6, and an empty list gives
    // 1. At the 32-bit maximum the number stays there instead of wrapping to 0.
    return top == std::numeric_limits<uint32_t>::max() ? top : std::max<uint32_t>(top + 1, 1);
}

bool new_event(RewardsEditState& edit, uint64_t now) {
    auto& events = edit.copy.events;
    // A full calendar is refused before anything changes, so neither the selection nor the dirty
    // mark moves.
    if (events.size() >= kMaxCalendarEvents) return false;
    const uint8_t theme = uint8_t(std::clamp(edit.template_theme, 0, 8));
    RewardsConfig::Event e = builtin_event(theme, now != 0 ? now : kCalendarFallbackTime);
    e.id = next_event_id(events);
    events.push_back(std::move(e));
    edit.selected_event = int(events.size()) - 1;
    edit.dirty = true;
    return true;
}

bool copy_event(RewardsEditState& edit) {
    auto& events = edit.copy.events;
    const int sel = clamp_selection(edit.selected_event, events.size());
    if (sel < 0 || events.size() >= kMaxCalendarEvents) return false;
    // Taken by value, because push_back may move the vector's storage and leave a reference into
    // it dangling.
    RewardsConfig::Event e = events[size_t(sel)];
    e.id = next_event_id(events);
    e.name += " (copy)";
    events.push_back(std::move(e));
    edit.selected_event = int(events.size()) - 1;
    edit.dirty = true;
    return true;
}

bool delete_event(RewardsEditState& edit) {
    auto& events = edit.copy.events;
    const int sel = clamp_selection(edit.selected_event, events.size());
    if (sel < 0) return false;
    events.erase(events.begin() + sel);
    // Selects the event before the deleted one. Deleting the first leaves -1, which
    // clamp_selection turns into 0 while events remain.
    edit.selected_event = sel - 1;
    edit.dirty = true;
    return true;
}

void add_event_quest(RewardsConfig::Event& event) {
    // Does nothing when the event is full. The dirty mark is out of reach here, so the caller has
    // to set it.
    if (event.quests.size() >= RewardsConfig::kMaxEventQuests) return;
    RewardsConfig::Quest q;
    q.id = 0;
    q.goal = 0;
    q.target = 20;
    q.sp = 1000;
    q.xp = 0;
    q.weight = 10;
    event.quests.push_back(q);
}

StatusLine event_status(const RewardsConfig::Event& event, uint64_t now) {
    if (!event.enabled) return {"Switched off.", kEditGrey};
    // Equal times land here too, and the test comes before the window is asked for, so the cases
    // below have a start before the end.
    if (event.start >= event.end) return {"It ends before it starts.", kEditRed};
    uint64_t ws = 0, we = 0;
    if (event.running_window(now, &ws, &we)) {
        return {"Running now: ends in " + span_text(we > now ? we - now : 0) + ".", kEditGreen};
    }
    const uint64_t next = event.next_start(now);
    // A next start of 0 means no further run, which falls through to the last line.
    if (next != 0) {
        return {"Next runs " + format_date_time(int64_t(next)) + " UTC, in " + span_text(next > now ? next - now : 0) +
                    ".",
                kEditGrey};
    }
    return {"It will not run again.", kEditAmber};
}

uint32_t event_theme_colour(uint8_t theme) {
    static constexpr uint32_t kColours[9] = {0xff46dcaa, 0xff4854e8, 0xff2892f0, 0xffec9cb4, 0xffaa6ef0,
                                             0xffecc850, 0xff60c8ec, 0xff46dcaa, 0xffffaa78};
    // A theme above 8, such as 200, takes the first colour instead of reading past the table.
    return kColours[theme > 8 ? 0 : theme];
}

std::string event_row_line(const RewardsConfig::Event& event) {
    if (event.repeat == RewardsConfig::EveryWeek) {
        // A weekly event shows its length, not its dates: 172800 seconds read "every week, 2
        // days". An end before the start counts as 0, as the unsigned subtraction would wrap.
        return "every week, " + span_text(event.end > event.start ? event.end - event.start : 0);
    }
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const CivilTime a = civil_from_seconds(int64_t(event.start)), b = civil_from_seconds(int64_t(event.end));
    std::string line = event.repeat == RewardsConfig::EveryYear ? "every year, " : "";
    line += eng::format("%d %s - %d %s", a.day, kMonths[std::clamp(a.month, 1, 12) - 1], b.day,
                        kMonths[std::clamp(b.month, 1, 12) - 1]);
    return line;
}

StatusLine event_row_mark(const RewardsConfig::Event& event, uint64_t now) {
    if (event.running_window(now)) return {"RUNNING", kEditGreen};
    if (!event.enabled) return {"OFF", kEditGrey};
    return {"", kEditGrey};
}

// ---- Rewards ----

std::string chance_text(uint32_t weight, uint32_t total) {
    // Weight 10 of 40 reads "25.0%". A total of 0 is replaced by 1 to keep the division defined.
    return eng::format("%.1f%%", double(weight) * 100.0 / double(total == 0 ? 1 : total));
}

uint32_t prize_weight_total(const std::vector<RewardsConfig::Prize>& prizes) {
    uint32_t w = 0;
    for (const auto& p : prizes) w += p.weight;
    // Never 0, so the sum can be used as a divisor even for an empty list or one with only zero
    // weights.
    return w == 0 ? 1 : w;
}

uint32_t prize_weight_total(const std::vector<ShopConfig::Prize>& prizes) {
    uint32_t w = 0;
    for (const auto& p : prizes) w += p.weight;
    return w == 0 ? 1 : w;
}

uint8_t prize_box(const RewardsConfig::Prize& prize) {
    const int index = box_index(prize.match);
    // A match that belongs to none of the ten boxes counts as box 0, so step_prize_box moves it on
    // from there: one step up gives box 1.
    return uint8_t(index < 0 || index > 9 ? 0 : index);
}

void step_prize_box(RewardsConfig::Prize& prize, int step) {
    prize.match = box_info(step_box(prize_box(prize), step, false)).id;
}

RewardsConfig::Box* box_table(RewardsConfig& config, int box) {
    RewardsConfig::Box* found = nullptr;
    for (auto& b : config.boxes) {
        // The search goes on after a hit, so the last table wins when two name the same box; null
        // means there is none. The pointer leads into config.boxes and may not outlive a change to
        // that list's size.
        if (b.box == box) found = &b;
    }
    return found;
}

// Thirteen quests to a page, rounded up: 30 quests give 42 / 13 = 3 pages, and none give 0.
int pool_pages(size_t quests) { return int((quests + 12) / 13); }

// The inner max keeps the upper bound at 0 for an empty pool. Page 7 with 30 quests becomes 2, the
// last page counted from 0.
int clamp_pool_page(int page, size_t quests) { return std::clamp(page, 0, std::max(pool_pages(quests) - 1, 0)); }

bool add_pool_quest(RewardsEditState& edit) {
    auto& quests = edit.copy.quests;
    if (quests.size() >= RewardsConfig::kMaxQuests) return false;
    uint32_t top = 0;
    for (const auto& q : quests) top = std::max<uint32_t>(top, q.id);
    RewardsConfig::Quest q;
    // Worked out in 32 bits and capped, so that 65535 + 1 doesn't wrap to 0 in the 16-bit id.
    q.id = uint16_t(std::min<uint32_t>(std::max<uint32_t>(top + 1, 1), 0xffff));
    q.goal = 0;
    q.target = 20;
    q.sp = 500;
    q.xp = 0;
    q.weight = 10;
    quests.push_back(q);
    // Turns to the page holding the new quest: the 27th has index 26, and 26 / 13 = 2.
    edit.pool_page = int((quests.size() - 1) / 13);
    edit.dirty = true;
    return true;
}

// Strictly more, so that after one removal the pool still holds as many quests as a day hands out.
bool pool_quest_removable(const RewardsConfig& config) { return config.quests.size() > config.quests_a_day; }

bool add_play_step(RewardsConfig& config) {
    if (config.play.size() >= RewardsConfig::kMaxPlaySteps) return false;
    RewardsConfig::PlayStep step;
    // An hour after the last step in the list, capped at the 1440 minutes of a day: 1410 is
    // followed by 1440.
    step.minutes = uint16_t(config.play.empty() ? 60 : std::min(config.play.back().minutes + 60, 1440));
    step.sp = 500;
    step.box = kNoBox;
    config.play.push_back(step);
    return true;
}

const char* rewards_page_name(int page) {
    static constexpr const char* kNames[5] = {"Boxes", "Play time", "Signing in", "Quests", "The day"};
    return kNames[std::clamp(page, 0, 4)];
}

// ---- Shop ----

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // above 127 may have.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The order matters: step_days walks it as a ring, and next_offer searches the first nine for a
// free length. The closing 0 means the ware is kept for good.
constexpr uint16_t kDayRing[10] = {1, 3, 7, 15, 30, 60, 90, 180, 365, 0};

}  // namespace

bool ware_matches(std::string_view search, std::string_view name, std::string_view code) {
    if (search.empty()) return true;
    const std::string s = lower(search);
    // A name matches on any part of it, a code only as a whole; neither minds the case of ASCII
    // letters.
    return lower(name).find(s) != std::string::npos || lower(code) == s;
}

std::vector<CatalogWare> list_catalog(int category, std::string_view search) {
    std::vector<CatalogWare> out;
    const uint8_t kind = uint8_t(std::clamp(category, 0, 3));
    auto list_ware = [&](uint16_t number) {
        // Wares without catalog offers are left out before the search is tried, whatever their
        // kind.
        if (catalog_offers(kind, number).empty()) return;
        std::string name = ware_name(kind, number);
        if (!ware_matches(search, name, ware_code(kind, number))) return;
        out.push_back({number, std::move(name)});
    };
    switch (kind) {
        case ShopWeapon:
            for (const WeaponDef* w : all_weapons()) list_ware(w->wire_number());
            break;
        case ShopForce:
            for (const ForceDef* f : all_forces()) list_ware(f->number);
            break;
        case ShopPart:
            for (const PartDef* p : all_parts()) list_ware(p->number);
            break;
        default:
            for (const SprayInfo& s : sprays()) list_ware(s.number);
            break;
    }
    return out;
}

uint16_t step_days(uint16_t days, int step) {
    int at = 0;
    for (int i = 0; i < 10; ++i) {
        // A length outside the ring leaves the position at 0, so 5 days stepped up gives 3.
        if (kDayRing[i] == days) at = i;
    }
    // The second remainder handles negative steps: 1 day stepped down gives (-1 + 10) % 10 = 9,
    // the entry for good.
    return kDayRing[((at + step) % 10 + 10) % 10];
}

ShopConfig::Offer next_offer(const std::vector<ShopConfig::Offer>& offers) {
    if (offers.empty()) return {1, 1000};
    for (int i = 0; i < 9; ++i) {
        const bool taken = std::any_of(offers.begin(), offers.end(),
                                       [&](const ShopConfig::Offer& o) { return o.days == kDayRing[i]; });
        // Takes the shortest length not offered yet, at the last offer's price: after 1 and 3 days
        // comes 7. When all nine are taken, the offer below is for good.
        if (!taken) return {kDayRing[i], offers.back().price};
    }
    return {0, offers.back().price};
}

uint32_t base_price(uint8_t kind, uint16_t item, const std::vector<ShopConfig::Offer>& offers) {
    uint32_t price = 0;
    bool found = false;
    for (const auto& o : offers) {
        // An offer for good sets the base price, the last one if there are several. A flag marks
        // the find because 0 is a possible price; otherwise a weapon or force falls back to its
        // own definition's price.
        if (o.days == 0) {
            price = o.price;
            found = true;
        }
    }
    if (found) return price;
    if (kind == ShopWeapon) {
        const WeaponDef* w = weapon_by_number(item);
        return w ? w->price : 0;
    }
    // Checked before the cast to 8 bits, since item 256 would otherwise look up force 0.
    if (kind == ShopForce && item <= 0xff) {
        const ForceDef* f = force_by_number(uint8_t(item));
        return f ? f->price : 0;
    }
    return 0;
}

std::vector<ShopConfig::Offer> rentable_offers(uint32_t base) {
    std::vector<ShopConfig::Offer> out = rental_offers(base);
    // The base price goes last as the offer for good, after the rentals worked out from it.
    out.push_back({0, base});
    return out;
}

bool is_one_use(uint8_t kind, uint16_t item) {
    if (kind != ShopPart) return false;
    const PartDef* p = part_by_number(item);
    return p && p->is_one_use();
}

void store_sale(ShopConfig& config, uint8_t kind, uint16_t item, bool listed, std::vector<ShopConfig::Offer> offers,
                bool giftable) {
    if (offers.size() > ShopConfig::kMaxOffers) offers.resize(ShopConfig::kMaxOffers);
    // A ware with no offers can't be listed, whatever the caller asked for. Offers beyond
    // kMaxOffers were cut from the end just before.
    if (offers.empty()) listed = false;
    config.set_entry(kind, item, listed, offers, giftable);
}

std::string offers_line(uint8_t kind, uint16_t item, const std::vector<ShopConfig::Offer>& offers) {
    // One-use parts show "one" in place of a length, as days mean nothing for them. Other wares
    // read like "7d 1,000  good 5,000".
    const bool one_use = is_one_use(kind, item);
    std::string line;
    for (const auto& o : offers) {
        if (!line.empty()) line += "  ";
        if (one_use) {
            line += "one";
        } else if (o.days == 0) {
            line += "good";
        } else {
            line += std::to_string(o.days) + "d";
        }
        line += " " + eng::with_thousands(o.price);
    }
    return line;
}

std::string gift_line(const ShopConfig& config) {
    if (config.gift_discount == 0) return "gifts cost what the thing costs";
    return "a 10,000 SP thing is sent for " + eng::with_thousands(config.gift_price(10000));
}

// ---- Capsules and bags ----

std::vector<uint16_t> capsule_prize_items(uint8_t kind) {
    std::vector<uint16_t> out;
    switch (kind) {
        case ShopConfig::PrizeWeapon:
            for (const WeaponDef& w : weapons()) {
                // Hidden weapons and those without a price can't be picked as prizes.
                if (!w.hidden && w.price > 0) out.push_back(w.wire_number());
            }
            break;
        case ShopConfig::PrizeBoost:
            for (const PartDef& p : parts()) {
                // The empty test has to come before front(), which is undefined on an empty list.
                // Only items whose first offer is for a number of days pass.
                if (p.kind == PartItem && !p.offers.empty() && p.offers.front().days > 0 &&
                    !catalog_offers(ShopPart, p.number).empty()) {
                    out.push_back(p.number);
                }
            }
            break;
        case ShopConfig::PrizeSpray:
            // Item 0 means any spray. Being first, it is also what set_prize_kind picks for a new
            // spray prize.
            out.push_back(0);
            for (const SprayInfo& s : sprays()) out.push_back(s.number);
            break;
        default: break;
    }
    return out;
}

bool new_capsule(std::vector<ShopConfig::Capsule>& list, bool bags, int& selected) {
    if (list.size() >= kMaxCapsuleRecords) return false;
    uint32_t top = 0;
    for (const auto& c : list) top = std::max<uint32_t>(top, c.id);
    ShopConfig::Capsule c;
    c.id = uint16_t(std::min<uint32_t>(std::max<uint32_t>(top + 1, 1), 0xffff));
    c.name = bags ? "New Duffle Bag" : "New Capsule";
    c.picture = bags ? "dufflebag_a_lb.bmp" : "";
    c.coins = 1;
    c.listed = true;
    c.price = bags ? 10000 : 0;
    ShopConfig::Prize p;
    p.kind = ShopConfig::PrizeSp;
    p.lo = 500;
    p.hi = 1500;
    p.weight = 1;
    // A new record starts with one SP prize, so its prize list isn't empty. Its weight of 1 makes
    // that prize's chance 100% until others join.
    c.prizes.push_back(p);
    list.push_back(std::move(c));
    selected = int(list.size()) - 1;
    return true;
}

bool delete_capsule(std::vector<ShopConfig::Capsule>& list, int& selected) {
    const int sel = clamp_selection(selected, list.size());
    if (sel < 0) return false;
    list.erase(list.begin() + sel);
    selected = sel - 1;
    return true;
}

void set_prize_kind(ShopConfig::Prize& prize, uint8_t kind) {
    // The remainder lets a caller step past the last kind: 5 comes back as 0. The item is then
    // reset, since a number from the old kind's list would mean something else here.
    prize.kind = uint8_t(kind % 5);
    const std::vector<uint16_t> items = capsule_prize_items(prize.kind);
    prize.item = items.empty() ? 0 : items.front();
    switch (prize.kind) {
        case ShopConfig::PrizeCoins:
            prize.lo = 1;
            prize.hi = 2;
            prize.days = 0;
            break;
        case ShopConfig::PrizeSp:
            prize.lo = 500;
            prize.hi = 1500;
            prize.days = 0;
            break;
        case ShopConfig::PrizeBoost:
        // Boosts and sprays need at least one day, but a longer time already set is kept. A weapon
        // prize keeps its days and amounts untouched.
        case ShopConfig::PrizeSpray: prize.days = std::max<uint16_t>(prize.days, 1); break;
        default: break;
    }
}

void step_prize_item(ShopConfig::Prize& prize, int step) {
    const std::vector<uint16_t> items = capsule_prize_items(prize.kind);
    if (items.empty()) return;
    const auto it = std::find(items.begin(), items.end(), prize.item);
    // An item missing from the list counts as the first, so a step always lands on a listed one.
    // Of four items, stepping down from the first gives (-1 + 4) % 4 = 3, the last.
    const int at = it == items.end() ? 0 : int(it - items.begin());
    const int n = int(items.size());
    prize.item = items[size_t(((at + step) % n + n) % n)];
}

std::string capsule_prize_item_name(const ShopConfig::Prize& prize) {
    switch (prize.kind) {
        case ShopConfig::PrizeWeapon: return ware_name(ShopWeapon, prize.item);
        case ShopConfig::PrizeBoost: return ware_name(ShopPart, prize.item);
        case ShopConfig::PrizeSpray: return prize.item == 0 ? "Any spray" : ware_name(ShopSpray, prize.item);
        default: return "";
    }
}

uint32_t capsule_amount_min(uint8_t kind) { return kind == ShopConfig::PrizeCoins ? 1 : 0; }
uint32_t capsule_amount_max(uint8_t kind) { return kind == ShopConfig::PrizeCoins ? 100 : 1000000; }

void set_prize_lo(ShopConfig::Prize& prize, uint32_t lo) {
    prize.lo = std::clamp(lo, capsule_amount_min(prize.kind), capsule_amount_max(prize.kind));
    // Raising the low end pushes the high end up with it, so lo never passes hi here.
    prize.hi = std::max(prize.hi, prize.lo);
}

void set_prize_hi(ShopConfig::Prize& prize, uint32_t hi) {
    // The high end stops at the low one instead of moving it: with lo at 5, asking for 2 gives 5.
    // The inner max keeps the bounds ordered if lo lies above the kind's limit.
    prize.hi = std::clamp(hi, prize.lo, std::max(prize.lo, capsule_amount_max(prize.kind)));
}

bool lobby_picture_name(const std::string& name) {
    // Only a bare file name passes: path separators, drive colons and, below, any ".." are
    // refused, and so is an empty name.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

std::string capsule_row_line(const ShopConfig::Capsule& capsule, bool bags) {
    if (bags) return eng::format("SP %s, %zu things", eng::with_thousands(capsule.price).c_str(), capsule.prizes.size());
    return eng::format("%u coin%s, %zu prizes", unsigned(capsule.coins), capsule.coins == 1 ? "" : "s",
                       capsule.prizes.size());
}

PrizePage prize_page(size_t prizes, size_t rows, int page) {
    PrizePage p;
    // One row is held back from the prizes. The floor of 2 keeps at least one prize to a page, so
    // the division below can't be by zero.
    const size_t per = std::max<size_t>(rows, 2) - 1;
    if (prizes <= per) {
        p.shown = prizes;
        return p;
    }
    // Ten prizes in five rows give four to a page and (10 + 3) / 4 = 3 pages; the last starts at
    // index 8 and shows 2. Clamping the page keeps first below prizes, so the subtraction can't
    // wrap.
    p.pages = int((prizes + per - 1) / per);
    p.page = std::clamp(page, 0, p.pages - 1);
    p.first = size_t(p.page) * per;
    p.shown = std::min(per, prizes - p.first);
    return p;
}

}  // namespace lkv
