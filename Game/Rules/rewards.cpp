/*
 * Supplies the built-in rewards configuration, forces any configuration into its limits, and words
 * quests and prizes for display. Normalising works in place: bad values are clamped or replaced,
 * overlong lists are cut, and missing boxes and days are filled from the same built-in values that
 * the default configuration uses. The text functions keep their own fallbacks for zero amounts,
 * unknown kinds and unknown boxes, so they also work on records that have not been normalised.
 */
#include "Game/Rules/rewards.h"

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/sprays.h"

namespace lkv {

namespace {

using Prize = RewardsConfig::Prize;

// An unknown box becomes no box at all, not the nearest valid one, so a bad number does not turn
// into a reward.
uint8_t box_or_none(uint8_t box) { return box < kBoxCount ? box : RewardsConfig::kNone; }

// The limit depends on what the amount counts: days for boosts and parts, boxes for box prizes,
// and SP or XP otherwise.
uint32_t amount_cap(uint8_t kind) {
    switch (kind) {
        case RewardsConfig::PrizeBoost:
        case RewardsConfig::PrizePart: return 365;
        case RewardsConfig::PrizeBox: return 10;
        default: return 1000000;
    }
}

// The kind is settled first because the caps and the box lookup depend on it. An unknown kind with
// lo 5000000 becomes SP and is then cut to 1000000.
void normalize_prize(Prize& p) {
    if (p.kind > RewardsConfig::PrizeBox) p.kind = RewardsConfig::PrizeSp;
    p.weight = std::clamp<uint16_t>(p.weight, 1, 1000);
    p.lo = std::min(p.lo, amount_cap(p.kind));
    p.hi = std::min(p.hi, amount_cap(p.kind));
    p.match = eng::clean_text(p.match, 80);
    // The lookup must see the cleaned name, since that is the one kept. Other kinds keep an
    // unmatched or empty name.
    if (p.kind == RewardsConfig::PrizeBox && box_index(p.match) < 0) p.match = "gift";
}

// An unknown goal falls back to 0, kills. An empty text is left empty, as quest_text words the
// goal in that case.
void normalize_quest(RewardsConfig::Quest& q) {
    if (q.goal > 14) q.goal = 0;
    q.target = std::clamp<uint16_t>(q.target, 1, 9999);
    q.sp = std::min<uint32_t>(q.sp, 100000);
    q.xp = std::min<uint32_t>(q.xp, 100000);
    q.weight = std::clamp<uint16_t>(q.weight, 1, 1000);
    q.text = eng::clean_text(q.text, 80);
}

Prize prize(uint8_t kind, uint16_t weight, uint32_t lo, uint32_t hi, const char* match = "") {
    Prize p;
    p.kind = kind;
    p.weight = weight;
    p.lo = lo;
    p.hi = hi;
    p.match = match;
    return p;
}

// Placeholder prize tables of the built-in configuration, richer for the later bags.
RewardsConfig::Box builtin_box(uint8_t index) {
    RewardsConfig::Box b;
    b.box = index;
    // Boxes 0 to 3 scale by 1 to 4 and later ones by 3. Box 1 thus offers 600 to 2000 SP, and box
    // 5 offers 900 to 3000.
    const uint32_t scale = 1 + (index < 4 ? index : 2);
    b.prizes = {
        prize(RewardsConfig::PrizeSp, 50, 300 * scale, 1000 * scale),
        prize(RewardsConfig::PrizeXp, 25, 200 * scale, 800 * scale),
        prize(RewardsConfig::PrizeBoost, 10, 1, 3 * scale),
        prize(RewardsConfig::PrizeWeapon, 5, 20000 * scale, 2000 * scale),
    };
    // Box 4 alone can also hold another box, as a fifth prize with weight 10.
    if (index == 4) b.prizes.push_back(prize(RewardsConfig::PrizeBox, 10, 1, 1, "duffle_a"));
    return b;
}

const char* const kGoalNames[15] = {
    "Kills", "Wins", "Matches played", "Headshots", "Knife kills", "Grenade kills", "Double kills",
    "Multi kills", "Special points", "Rifle kills", "SMG kills", "Sniper kills", "Shotgun kills",
    "Pistol kills", "Machine gun kills"};

}  // namespace

// Afterwards there is exactly one table for each box, in box order, and a full week of days.
// Entries are moved out of boxes while kept is built, so boxes is not usable again until kept is
// moved back.
void RewardsConfig::normalize() {
    std::vector<Box> kept;
    for (Box& b : boxes) {
        if (b.box >= kBoxCount) continue;
        // When a box is listed twice, the first table wins and the later one is dropped whole,
        // without merging prizes.
        if (std::any_of(kept.begin(), kept.end(), [&](const Box& k) { return k.box == b.box; })) continue;
        kept.push_back(std::move(b));
    }
    for (uint8_t i = 0; i < kBoxCount; ++i) {
        if (std::none_of(kept.begin(), kept.end(), [&](const Box& k) { return k.box == i; })) {
            kept.push_back(builtin_box(i));
        }
    }
    std::sort(kept.begin(), kept.end(), [](const Box& a, const Box& b) { return a.box < b.box; });
    for (Box& b : kept) {
        if (b.prizes.size() > kMaxPrizes) b.prizes.resize(kMaxPrizes);
        // An empty table gets a single prize of 500 SP, so each box ends up with at least one
        // prize.
        if (b.prizes.empty()) b.prizes.push_back(prize(PrizeSp, 1, 500, 500));
        for (Prize& p : b.prizes) normalize_prize(p);
    }
    boxes = std::move(kept);

    if (play.size() > kMaxPlaySteps) play.resize(kMaxPlaySteps);
    for (PlayStep& s : play) {
        s.minutes = std::clamp<uint16_t>(s.minutes, 5, 1440);
        s.sp = std::min<uint32_t>(s.sp, 100000);
        s.box = box_or_none(s.box);
    }
    // Sorting follows the clamping because clamping can change the order. Steps of 2 and 5 minutes
    // both end at 5, and the stable sort keeps them as they were listed.
    std::stable_sort(play.begin(), play.end(), [](const PlayStep& a, const PlayStep& b) { return a.minutes < b.minutes; });

    if (week.size() > kWeekDays) week.resize(kWeekDays);
    // The default configuration is built only for a short week. It must not itself call
    // normalize(), or the two could call each other without end. A week of two days takes its
    // third from index 2 of the built-in one, and so on.
    const RewardsConfig builtin = week.size() < kWeekDays ? default_rewards_config() : RewardsConfig{};
    while (week.size() < kWeekDays) week.push_back(builtin.week[week.size()]);
    for (Day& d : week) {
        d.sp = std::min<uint32_t>(d.sp, 100000);
        d.box = box_or_none(d.box);
    }

    if (quests.size() > kMaxQuests) quests.resize(kMaxQuests);
    for (Quest& q : quests) normalize_quest(q);
    quests_a_day = std::clamp<uint8_t>(quests_a_day, 1, 5);
    all_quests_sp = std::min<uint32_t>(all_quests_sp, 100000);
    all_quests_box = box_or_none(all_quests_box);
    // An hour past 23 is replaced by midnight and not clamped to 23.
    if (day_starts > 23) day_starts = 0;

    if (events.size() > kMaxEvents) events.resize(kMaxEvents);
    for (Event& e : events) {
        e.name = eng::clean_text(e.name, 40);
        e.banner = eng::clean_text(e.banner, 160);
        if (e.theme > 8) e.theme = 0;
        if (e.repeat > EveryYear) e.repeat = Once;
        e.drop_box = box_or_none(e.drop_box);
        e.drop_permille = std::min<uint16_t>(e.drop_permille, 1000);
        e.sign_in_sp = std::min<uint32_t>(e.sign_in_sp, 100000);
        if (e.quests.size() > kMaxEventQuests) e.quests.resize(kMaxEventQuests);
        for (Quest& q : e.quests) normalize_quest(q);
    }
}

RewardsConfig default_rewards_config() {
    // Placeholder amounts throughout.
    RewardsConfig c;
    for (uint8_t i = 0; i < kBoxCount; ++i) c.boxes.push_back(builtin_box(i));
    c.play = {{30, 500, RewardsConfig::kNone}, {60, 1000, 0}, {120, 2000, 1}};
    c.week = {{300, RewardsConfig::kNone}, {400, RewardsConfig::kNone}, {500, 0},
              {600, RewardsConfig::kNone}, {800, RewardsConfig::kNone}, {1000, 1},
              {1500, 2}};
    // Ids are handed out in the order of the calls below, 1 to 6, so inserting a quest in between
    // renumbers those after it. Text and weight keep their defaults, an empty text and 10.
    uint16_t id = 1;
    auto quest = [&](uint8_t goal, uint16_t target, uint32_t sp, uint32_t xp) {
        RewardsConfig::Quest q;
        q.id = id++;
        q.goal = goal;
        q.target = target;
        q.sp = sp;
        q.xp = xp;
        c.quests.push_back(q);
    };
    quest(0, 20, 500, 200);
    quest(1, 3, 700, 300);
    quest(2, 5, 400, 200);
    quest(3, 10, 600, 250);
    quest(4, 2, 500, 200);
    quest(5, 3, 500, 200);
    c.quests_a_day = 3;
    c.all_quests_sp = 1000;
    c.all_quests_box = 0;
    c.day_starts = 0;
    return c;
}

const char* quest_goal_name(uint8_t goal) { return goal < 15 ? kGoalNames[goal] : "?"; }

// A quest's own text wins. Otherwise the goal is worded with a plural to match the target: goal 1
// gives "Win 1 match" for 1 and "Win 3 matches" for 3.
std::string quest_text(const RewardsConfig::Quest& q) {
    if (!q.text.empty()) return q.text;
    const unsigned n = q.target;
    const char* s = n == 1 ? "" : "s";
    switch (q.goal) {
        case 0: return eng::format("Get %u kill%s", n, s);
        case 1: return eng::format("Win %u match%s", n, n == 1 ? "" : "es");
        case 2: return eng::format("Play %u match%s", n, n == 1 ? "" : "es");
        case 3: return eng::format("Get %u headshot%s", n, s);
        case 4: return eng::format("Get %u knife kill%s", n, s);
        case 5: return eng::format("Get %u grenade kill%s", n, s);
        case 6: return eng::format("Get %u double kill%s", n, s);
        case 7: return eng::format("Get %u multi kill%s", n, s);
        case 8: return eng::format("Earn %u special point%s", n, s);
        case 9: return eng::format("Get %u rifle kill%s", n, s);
        case 10: return eng::format("Get %u SMG kill%s", n, s);
        case 11: return eng::format("Get %u sniper kill%s", n, s);
        case 12: return eng::format("Get %u shotgun kill%s", n, s);
        case 13: return eng::format("Get %u pistol kill%s", n, s);
        case 14: return eng::format("Get %u machine gun kill%s", n, s);
        default: return eng::format("Reach %u", n);
    }
}

std::string describe_prize(const RewardsConfig::Prize& p) {
    // A range is shown only when hi is above lo: 300 and 1000 give "300 - 1000 SP", while equal or
    // reversed amounts show lo alone.
    auto range = [&](const char* unit) {
        if (p.hi > p.lo) return eng::format("%u - %u %s", p.lo, p.hi, unit);
        return eng::format("%u %s", p.lo, unit);
    };
    // Zero days without a higher hi means the prize is kept for good; 1 and 3 give "1 - 3 days".
    auto days = [&]() {
        if (p.hi > p.lo) return eng::format("%u - %u days", p.lo, p.hi);
        if (p.lo == 0) return std::string("for good");
        return eng::format("%u day%s", p.lo, p.lo == 1 ? "" : "s");
    };
    switch (p.kind) {
        case RewardsConfig::PrizeSp: return range("SP");
        case RewardsConfig::PrizeXp: return range("XP");
        case RewardsConfig::PrizeBoost:
            return (p.match.empty() ? std::string("A boost") : p.match) + ", " + days();
        case RewardsConfig::PrizePart:
            return (p.match.empty() ? std::string("A character part") : p.match) + ", " + days();
        // For weapons lo and hi are not a range: lo is the highest price of the weapon and hi the
        // SP given instead. Each is left out when 0.
        case RewardsConfig::PrizeWeapon: {
            std::string text = p.lo > 0 ? eng::format("A weapon worth up to %u SP", p.lo) : std::string("A weapon");
            if (p.hi > 0) text += eng::format(" (%u SP if you own them all)", p.hi);
            return text;
        }
        case RewardsConfig::PrizeBox: {
            const int index = box_index(p.match);
            // An unknown box is named as the "gift" box, the same replacement that normalising
            // makes.
            const char* name = box_info(static_cast<uint8_t>(index < 0 ? box_index("gift") : index)).name;
            const unsigned n = p.lo > 0 ? p.lo : 1;
            return n == 1 ? std::string(name) : eng::format("%u x %s", n, name);
        }
        default: return "?";
    }
}

}  // namespace lkv
