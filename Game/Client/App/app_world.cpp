// The App's side of the match world: making it from the session's MatchLoad and dropping it.
#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"

namespace lkv {

void App::start_match_load() {
    if (!session.match_load) return;
    // The old world goes at once, before the new one starts loading.
    world.reset();
    if (screens.make_world) {
        world = screens.make_world(*this, *session.match_load, 0);
    } else {
        eng::log::print(eng::log::warn, "Match: this program has no match world");
    }
    session.match_load.reset();
    go(Screen::loading);
}

void App::drop_world() { world.reset(); }

void App::leave_match() {
    const bool in_match = screen == Screen::loading || screen == Screen::match || screen == Screen::result;
    if (session.state == Session::OnServer && in_match) session.send_leave_match();
    leave_requested = true;
}

}  // namespace lkv
