#pragma once
// Turns a route of navigation nodes into one movement command per bot tick: steer at the farthest
// route node a straight walk reaches, stop before drops and climbs, jump up ledges, and run a
// short side-step when the bot is stuck.
#include <cstdint>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Game/Rules/body.h"
#include "Game/Server/World/nav_grid.h"

namespace lkvs {

class PathFollower {
public:
    static constexpr int32_t kSidestepTicks = 32;

    std::vector<int32_t> path;  // the route, the node the bot stood on first
    float last_yaw = 0;         // degrees, toward the last steering target
    uint64_t cursor = 0;        // next node to reach
    uint64_t look_ahead = 0;    // node steered at
    int32_t recheck = 0;        // steering calls since the last look-ahead search
    int32_t sidestep_ticks = 0;
    float sidestep_direction = 1;

    void set_path(std::vector<int32_t> route);
    // 32 ticks walking away from the route at 120 degrees, to one side or (flag) the other.
    void start_sidestep(bool flag);
    bool following() const { return cursor < path.size(); }

    // One tick: fills the command's forward, side and jump/crouch bits (the yaw only with `turn`);
    // true while the route is not finished.
    bool steer(const NavGrid& grid, const eng::Bvh& tree, const lkv::MoveParams& params,
               const lkv::MotionState& motion, lkv::MoveInput& input, bool turn);

private:
    void search_look_ahead(const NavGrid& grid, const eng::Bvh& tree, const lkv::MoveParams& params,
                           const eng::Vec3& p);
};

}  // namespace lkvs
