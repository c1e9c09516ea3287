#pragma once
// The social screens' public face: what the lobby, the room and the program call.
#include <cstdint>
#include <string>

namespace lkv {

class App;

// Fills the social windows' entries of the App's screen table and makes the layer's state.
void install_social_screens(App& app);

// How long ago a wall time (seconds since 1970) was, on the web service's clock (the local wall
// clock while the service's is unknown): "just now", "5 min ago", "2 h ago", "3 days ago".
std::string relative_time(const App& app, uint64_t when);
// The same against a given clock.
std::string relative_time(uint64_t now, uint64_t when);

}  // namespace lkv
