// The match world's maker in the App's table, and the layers above reaching the concrete world.
#include "Game/World/Match/world_install.h"

#include "Game/Client/App/app.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

std::unique_ptr<MatchWorldBase> make_world(App& app, const proto::MatchLoad& load, uint8_t playback) {
    auto world = std::make_unique<GameWorld>(app);
    // A recording's world takes its messages from the playback, not the session.
    if (playback) world->start_playback(load);
    else world->set_up_match(load, playback);
    return world;
}

}  // namespace

void install_match_world(App& app) { app.screens.make_world = &make_world; }

// The one downcast from the App's interface to the concrete world: a test may install a maker
// of its own, so the cast is checked.
GameWorld* match_world(App& app) { return dynamic_cast<GameWorld*>(app.world.get()); }

}  // namespace lkv
