#pragma once
// Bots on the synthetic arena: the arena's server map with its navigation grid, and bots put
// straight into a rig's match with a brain of a chosen skill.
#include <memory>

#include "Game/Server/Match/Bots/bot_brain.h"
#include "Game/Server/Match/match_test_support.h"

namespace lkvs::testing {

// The arena as the map cache prepares it: with its navigation grid.
inline std::shared_ptr<const ServerMap> arena_with_nav() {
    static const std::shared_ptr<const ServerMap> map = [] {
        auto copy = std::make_shared<ServerMap>(*arena_server_map());
        copy->nav.build(copy->collision, lkv::MoveParams{}, copy->bounds_min, copy->bounds_max, 250000);
        return std::shared_ptr<const ServerMap>(copy);
    }();
    return map;
}

// A living bot standing at `at` (feet) with a fresh brain.
inline Match::Player& put_bot(Match& m, uint32_t n, uint8_t team, uint8_t skill, const eng::Vec3& at) {
    Match::Player p;
    p.id = Match::kBotIdBase | n;
    p.name = "[BOT] B" + std::to_string(n);
    p.team = team;
    p.loadout = p.base_loadout = lkv::default_loadout();
    p.loaded = p.alive = true;
    p.health = 100;
    p.pos = at;
    p.motion.position = at;
    p.motion.on_ground = true;
    p.action_bits = lkv::StAlive | lkv::StOnGround;
    auto brain = std::make_shared<BotBrain>();
    brain->skill = skill;
    brain->rng = 0x1234567ull * n + 99;
    p.bot = brain;
    return m.players[p.id] = std::move(p);
}

}  // namespace lkvs::testing
