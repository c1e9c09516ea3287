// Linked into the game's program: installs the match world's maker before main runs, so the App
// (a layer below the world) can make worlds.
#include "Game/Client/App/app.h"
#include "Game/World/Match/game_world.h"

namespace {

std::unique_ptr<lkv::MatchWorldBase> make_world(lkv::App& app, const lkv::proto::MatchLoad& load, uint8_t playback) {
    auto world = std::make_unique<lkv::GameWorld>(app);
    world->set_up_match(load, playback);
    return world;
}

const bool installed = [] {
    lkv::set_match_world_maker(&make_world);
    return true;
}();

}  // namespace
