#pragma once
// The local player's rig: a world on a flat floor with a stair (and a wall when asked), the
// local soldier standing at the origin, keys pressed and frames ended as the window does.
#include <vector>

#include "Game/Proto/wire.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv::testing {

// Floor at height 0; a stair 20 cm high from z = 300 on; a wall across z = wall_z when given.
inline void build_ground(GameWorld& w, float wall_z = 0) {
    std::vector<eng::Vec3> v;
    std::vector<uint32_t> idx;
    auto quad = [&](eng::Vec3 a, eng::Vec3 b, eng::Vec3 c, eng::Vec3 d) {
        const uint32_t base = uint32_t(v.size());
        v.insert(v.end(), {a, b, c, d});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    quad({-5000, 0, -5000}, {-5000, 0, 300}, {5000, 0, 300}, {5000, 0, -5000});
    quad({-5000, 20, 300}, {-5000, 20, 5000}, {5000, 20, 5000}, {5000, 20, 300});
    quad({-5000, 0, 300}, {-5000, 20, 300}, {5000, 20, 300}, {5000, 0, 300});
    if (wall_z != 0) quad({-5000, 0, wall_z}, {-5000, 1000, wall_z}, {5000, 1000, wall_z}, {5000, 0, wall_z});
    const std::vector<uint8_t> kinds(idx.size() / 3, 0);
    w.collision = std::make_unique<eng::Bvh>();
    w.collision->build(v, idx, kinds);
}

inline GameWorld& standing_world(WorldRig& rig, float wall_z = 0) {
    GameWorld& w = rig.make();
    build_ground(w, wall_z);
    w.local_id = 1;
    w.soldiers[1].id = 1;
    w.alive = 1;
    w.health = 100;
    test_access(w).place_local_soldier({0, 0, 0}, 0, 0);
    return w;
}

inline void hold(WorldRig& rig, int action, bool down) {
    const uint32_t code = rig.app.settings.bindings[size_t(action)];
    if (code > eng::kMouseButtonBase) rig.app.window.input.set_mouse_button(code - eng::kMouseButtonBase - 1, down);
    else rig.app.window.input.set_key(code, down);
}

inline std::vector<proto::Input> sent_inputs(const WorldRig& rig) {
    std::vector<proto::Input> out;
    for (const auto& [m, reliable] : rig.sent) {
        proto::Input in;
        if (!m.empty() && m[0] == uint8_t(proto::Msg::Input) && proto::decode(m, in)) {
            EXPECT_FALSE(reliable);
            out.push_back(in);
        }
    }
    return out;
}

// One frame of input: the keys' edges end with it.
inline void frame(WorldRig& rig, GameWorld& w, float dt) {
    rig.now += dt;
    test_access(w).update_input(dt);
    rig.app.window.input.end_frame();
    rig.app.pads.previous_buttons = rig.app.pads.buttons;
}

inline void tap(WorldRig& rig, GameWorld& w, uint32_t code) {
    rig.app.window.input.set_key(code, true);
    frame(rig, w, 0.01f);
    rig.app.window.input.set_key(code, false);
}

}  // namespace lkv::testing
