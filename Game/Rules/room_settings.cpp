/*
 * Brings a room's settings into their limits and steps the room form through the modes.
 * normalize() settles the mode first, because the limits for players, target and bots depend on
 * it. cycle_mode() does not clean the record; it only resets what belongs to a newly chosen mode.
 */
#include "Game/Rules/room_settings.h"

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Rules/modes.h"

namespace lkv {

namespace {

// Printable bytes only, cut to max_bytes; a password keeps its spaces.
std::string printable(std::string_view text, size_t max_bytes) {
    std::string out;
    for (char c : text) {
        if (out.size() >= max_bytes) break;
        if (c >= 0x20 && c <= 0x7E) out += c;
    }
    return out;
}

bool pairs_players(uint8_t mode) { return mode != ModeSingleBattle && mode != ModeTraining; }

}  // namespace

bool RoomSettings::normalize() {
    title = eng::clean_text(title, 32);
    if (title.empty()) title = "Let's play!";
    password = printable(password, 16);
    map = eng::to_lower(eng::clean_text(map, 32));
    if (mode >= kModeCount) mode = ModeTeamBattle;

    if (clan_room) {
        // Clan rooms allow modes 0 and 1 only; target and minutes are replaced too, as they
        // belonged to the refused mode.
        if (mode > ModeTeamDeathmatch) {
            mode = ModeTeamBattle;
            target = 5;
            minutes = 3;
        }
        bots = 0;
        join_in_progress = false;
        balance_teams = false;
        red_clan = eng::clean_text(red_clan, 24);
        blue_clan = eng::clean_text(blue_clan, 24);
    } else {
        red_clan.clear();
        blue_clan.clear();
    }

    players = std::clamp<uint8_t>(players, 2, 16);
    // An odd count is at most 15 here, so rounding up stays within 16.
    if (pairs_players(mode) && (players & 1)) ++players;

    const ModeInfo& row = mode_info(mode);
    if (mode == ModeTraining) {
        target = 0;
    } else {
        target = std::clamp(target, row.target_min, row.target_max);
    }
    minutes = std::clamp<uint8_t>(minutes, 1, 60);
    if (mode > ModeSingleBattle) no_sniper = false;
    if (night > 1) night = 0;
    if (mode == ModeTraining) {
        bot_skill = 3;
        if (bots == 0) bots = 6;
    } else if (bot_skill > 2) {
        bot_skill = 2;
    }
    // Comes after Training's default of six: with 3 players, 0 bots become 6 and then 2.
    bots = std::min<uint8_t>(bots, static_cast<uint8_t>(players - 1));
    return !map.empty();
}

void RoomSettings::cycle_mode(int step, uint16_t allowed_modes) {
    if (step == 0) return;
    uint16_t mask = allowed_modes & 0x0FFF;
    if (mask == 0) mask = 0x0FFF;
    if (clan_room) mask &= 0x3;

    const uint8_t before = mode;
    const bool sniper_stop = mode <= ModeSingleBattle;
    auto next_allowed = [&](int dir) {
        for (int i = 1; i <= kModeCount; ++i) {
            // The remainder of a negative number is negative in C++, hence the second one: from 0
            // backward, -1 becomes 11. The last round tests the current mode itself.
            const int m = ((mode + dir * i) % kModeCount + kModeCount) % kModeCount;
            if ((mask >> m) & 1) return static_cast<uint8_t>(m);
        }
        return mode;
    };
    if (step > 0) {
        if (sniper_stop && !no_sniper) {
            no_sniper = true;
        } else {
            mode = next_allowed(1);
            no_sniper = false;
        }
    } else {
        if (no_sniper) {
            no_sniper = false;
        } else {
            mode = next_allowed(-1);
            no_sniper = mode <= ModeSingleBattle;
        }
    }
    if (mode != before) {
        const ModeInfo& row = mode_info(mode);
        target = row.target_default;
        minutes = row.minutes_default;
        // The 255 check keeps the count from wrapping to 0 in a record not yet cleaned.
        if (pairs_players(mode) && (players & 1) && players < 255) ++players;
    }
}

}  // namespace lkv
