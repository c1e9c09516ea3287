/*
 * Decides who may enter a channel, describes that rule in short text, and brings channel and
 * server records within their limits. validate refuses a bad record before changing it, then
 * clamps the rest and passes the map list through clean_map_list. normalize uses the same cleaner,
 * and map_on compares exactly, so it depends on that cleaning having been done first.
 */
#include "Game/Rules/channels.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/error.h"
#include "Engine/Core/strings.h"
#include "Game/Rules/ranks.h"

namespace lkv {

namespace {

constexpr int kTopRank = rank_count - 1;

}  // namespace

// Rank limits are tested before the K/D floor, so a soldier failing both is told about rank.
bool ChannelInfo::check_entry(int rank, float kd, std::string* reason) const {
    if (rank > max_rank) {
        if (reason) *reason = eng::format("%s is for soldiers below %s.", name.c_str(), rank_name(max_rank + 1));
        return false;
    }
    if (rank < min_rank) {
        if (reason) *reason = eng::format("%s is for soldiers above %s.", name.c_str(), rank_name(min_rank - 1));
        return false;
    }
    // Written as a negated >= so that a NaN ratio, which compares false, is refused; a floor of 0
    // skips the test.
    if (min_kd > 0 && !(kd >= min_kd)) {
        if (reason) *reason = eng::format("%s needs a K/D over %.1f.", name.c_str(), static_cast<double>(min_kd));
        return false;
    }
    return true;
}

// Rank limits take precedence over the floor: max_rank 14 with min_kd 2 reads as below rank 15 and
// leaves the K/D out.
std::string ChannelInfo::entry_text() const {
    const bool low = min_rank > 0;
    const bool high = max_rank < kTopRank;
    if (low && high) return eng::format("%s to %s", rank_short_name(min_rank), rank_short_name(max_rank));
    if (high) return eng::format("Below %s", rank_short_name(max_rank + 1));
    if (low) return eng::format("Above %s", rank_short_name(min_rank - 1));
    if (min_kd > 0) return eng::format("K/D over %.1f", static_cast<double>(min_kd));
    return "Free";
}

bool ChannelInfo::validate(uint16_t slots, std::string* reason) {
    if (id < 1 || id > 64) {
        eng::assign_error(reason, "A channel's number is 1 to 64.");
        return false;
    }
    // Clamping comes before the comparison, so -4 to 90 is accepted as 0 to 74, while 20 to 10 is
    // refused.
    const int low = std::clamp(min_rank, 0, kTopRank);
    const int high = std::clamp(max_rank, 0, kTopRank);
    if (low > high) {
        eng::assign_error(reason, "The lowest rank allowed is above the highest.");
        return false;
    }
    std::string clean = eng::clean_text(name, 48);
    if (clean.empty()) {
        eng::assign_error(reason, "A channel needs a name.");
        return false;
    }
    name = std::move(clean);
    min_rank = low;
    max_rank = high;
    if (kind > 7) kind = 5;
    // std::clamp would let NaN through, so anything not finite, infinity included, becomes no
    // floor.
    min_kd = std::isfinite(min_kd) ? std::clamp(min_kd, 0.0f, 10.0f) : 0.0f;
    // The upper bound is at least 1 because std::clamp needs low <= high; 500 on a 40-slot server
    // becomes 40, and 0 slots gives 1.
    capacity = static_cast<uint16_t>(std::clamp<int>(capacity, 1, std::max<int>(slots, 1)));
    maps = clean_map_list(maps);
    return true;
}

std::vector<std::string> clean_map_list(const std::vector<std::string>& maps) {
    std::vector<std::string> out;
    for (const std::string& m : maps) {
        std::string key = eng::to_lower(eng::clean_text(m, 32));
        // Compared after cleaning, so "Missile" and "MISSILE" are one entry and the first keeps
        // its place.
        if (key.empty() || std::find(out.begin(), out.end(), key) != out.end()) continue;
        out.push_back(std::move(key));
    }
    return out;
}

std::vector<ChannelInfo> default_channels() {
    struct Row {
        const char* name;
        uint8_t kind;
        int min_rank, max_rank;
        float min_kd;
        uint16_t capacity;
    };
    // Placeholder rows: one of each kind, with rank bands and a K/D floor to exercise every
    // entry rule.
    static const Row kRows[13] = {
        {"Boot Camp", 0, 0, 14, 0, 200},
        {"Free Fire 1", 5, 0, 74, 0, 300},
        {"Free Fire 2", 5, 0, 74, 0, 300},
        {"Free Fire 3", 5, 0, 74, 0, 300},
        {"NCO & Officers", 1, 15, 74, 0, 200},
        {"Officers Only", 1, 30, 74, 0, 200},
        {"Sharpshooters", 2, 0, 74, 1.5f, 200},
        {"Clan War 1", 3, 0, 74, 0, 200},
        {"Clan War 2", 3, 0, 74, 0, 200},
        {"Scrim", 4, 0, 74, 0, 200},
        {"Rookies and Veterans", 5, 3, 29, 0, 200},
        {"Event", 6, 0, 74, 0, 300},
        {"Staff", 7, 0, 74, 0, 50},
    };
    std::vector<ChannelInfo> out;
    for (const Row& r : kRows) {
        ChannelInfo c;
        // Taken before the push, so ids run 1 to 13 in table order.
        c.id = static_cast<uint8_t>(out.size() + 1);
        c.name = r.name;
        c.kind = r.kind;
        c.min_rank = r.min_rank;
        c.max_rank = r.max_rank;
        c.min_kd = r.min_kd;
        c.capacity = r.capacity;
        c.hidden = r.kind == 7;
        c.order = c.id;
        out.push_back(std::move(c));
    }
    return out;
}

void GamesConfig::normalize() {
    modes_off &= 0x0FFF;
    maps_off = clean_map_list(maps_off);
}

bool GamesConfig::map_on(std::string_view key) const {
    // Answered before the list, so maps_off can't switch these two off.
    if (key == "allrandom" || key == "hotrandom") return true;
    for (const std::string& m : maps_off) {
        if (m == key) return false;
    }
    return true;
}

}  // namespace lkv
