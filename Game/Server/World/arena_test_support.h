#pragma once
// The synthetic arena as the server plays it, for tests: its server map, and the same with the
// navigation grid the map cache builds for bots.
#include <memory>

#include "Game/Rules/body.h"
#include "Game/Server/World/server_map.h"
#include "Tools/fixtures/arena.h"

namespace lkvs::testing {

inline std::shared_ptr<const ServerMap> arena_server_map(
    kv1::data::fixtures::ArenaKind kind = kv1::data::fixtures::ArenaKind::objectives) {
    static const auto objectives = make_server_map(kv1::data::fixtures::arena_map());
    static const auto bomb = make_server_map(kv1::data::fixtures::arena_map(kv1::data::fixtures::ArenaKind::bomb));
    return kind == kv1::data::fixtures::ArenaKind::bomb ? bomb : objectives;
}

// The arena as the map cache prepares it: with its navigation grid.
inline std::shared_ptr<const ServerMap> arena_with_nav() {
    static const std::shared_ptr<const ServerMap> map = [] {
        auto copy = std::make_shared<ServerMap>(*arena_server_map());
        copy->nav.build(copy->collision, lkv::MoveParams{}, copy->bounds_min, copy->bounds_max, 250000);
        return std::shared_ptr<const ServerMap>(copy);
    }();
    return map;
}

}  // namespace lkvs::testing
