// One 1/64 s soldier step on the synthetic arena: what the client pays per step of its own
// soldier and the server per step of a bot. Reported as time per step.
#include "Game/Rules/movement.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Tools/fixtures/arena.h"

namespace {

// Soldiers running about the open middle, into the block and the glass, jumping and crouching,
// with a new command every quarter second.
void BM_MoveSoldierStep(benchmark::State& state) {
    eng::Bvh tree;
    kv1::data::fixtures::build_arena_tree(tree);
    const lkv::MoveParams params;
    std::mt19937 rng(64);
    std::vector<lkv::MoveInput> commands(256);
    for (lkv::MoveInput& in : commands) {
        in.yaw = float(rng() % 360);
        in.pitch = float(int(rng() % 120) - 60);
        in.forward = float(int(rng() % 3) - 1);
        in.side = float(int(rng() % 3) - 1);
        in.actions = uint16_t((rng() % 6 == 0 ? lkv::ActJump : 0) | (rng() % 5 == 0 ? lkv::ActCrouch : 0));
    }
    lkv::MotionState soldier;
    soldier.position = {0, 1, -800};
    size_t step = 0;
    for (auto _ : state) {
        const lkv::MoveInput& in = commands[(step / 16) % commands.size()];
        benchmark::DoNotOptimize(lkv::move_soldier(soldier, in, 1.0f / 64, params, tree, 1));
        ++step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MoveSoldierStep);

}  // namespace
