#pragma once
// The match world's two seams with the App below it: the maker the program installs in the App's
// table, and the one way the layers above reach the concrete world the App holds.

namespace lkv {

class App;
class GameWorld;

// Puts the match world's maker into the App's table (an installer of the program's list).
void install_match_world(App& app);

// The App's match world; null when none is up.
GameWorld* match_world(App& app);

}  // namespace lkv
