#pragma once
// A player record as tests put it straight into a match: loaded (unless told), with the standard
// loadout and an account unless it is 0; shared by the match's tests and the server's.
#include <cstdint>
#include <string>

#include "Game/Rules/loadout.h"
#include "Game/Server/Match/match.h"

namespace lkvs::testing {

inline Match::Player test_player(uint32_t id, uint8_t team, uint8_t slot = 0, uint64_t account = 0,
                                 bool loaded = true) {
    Match::Player p;
    p.id = id;
    p.account = account;
    p.name = "P" + std::to_string(id);
    p.team = team;
    p.team_slot = slot;
    p.loadout = p.base_loadout = lkv::default_loadout();
    p.loaded = loaded;
    return p;
}

}  // namespace lkvs::testing
