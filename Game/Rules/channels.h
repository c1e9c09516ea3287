#pragma once
// Channels of a game server, and the modes and maps a server plays.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lkv {

struct ChannelInfo {
    uint8_t id = 0;            // 1..64
    std::string name;          // at most 48 bytes
    uint8_t kind = 5;          // 0..7 (channel_kind_name); 5 Free Channel
    int min_rank = 0;          // inclusive
    int max_rank = 74;         // inclusive
    float min_kd = 0;
    uint16_t capacity = 300;
    uint16_t modes = 0;        // bit m allows mode m; 0 allows every mode
    std::vector<std::string> maps;  // map ids; empty allows every map
    bool hidden = false;
    uint8_t order = 0;

    // Whether a soldier of that rank and K/D may enter; else the reason, a full sentence.
    bool check_entry(int rank, float kd, std::string* reason) const;
    static bool check_entry(const ChannelInfo& channel, int rank, float kd, std::string* reason) {
        return channel.check_entry(rank, kd, reason);
    }
    // "Below %s", "Above %s", "%s to %s" (rank short names), "K/D over %.1f" or "Free".
    std::string entry_text() const;
    static std::string entry_text(const ChannelInfo& channel) { return channel.entry_text(); }
    // Refuses a record with a reason, else normalises it for a server of that many slots.
    bool validate(uint16_t slots, std::string* reason);
    static bool validate(ChannelInfo& channel, uint16_t slots, std::string* reason) {
        return channel.validate(slots, reason);
    }
    bool allows_mode(uint8_t mode) const { return modes == 0 || (mode < 16 && ((modes >> mode) & 1)); }
};

// The thirteen channels a server starts with.
std::vector<ChannelInfo> default_channels();

// Map ids cleaned: printable, lower-cased, at most 32 bytes, no empties or repeats.
std::vector<std::string> clean_map_list(const std::vector<std::string>& maps);

struct GamesConfig {
    uint16_t modes_off = 0;  // bit m: mode m is switched off (12 bits used)
    std::vector<std::string> maps_off;

    void normalize();
    // True for "allrandom", "hotrandom" and any key not switched off (exact comparison).
    bool map_on(std::string_view key) const;
    bool mode_on(uint8_t mode) const { return mode < 12 && ((modes_off >> mode) & 1) == 0; }
};

}  // namespace lkv
