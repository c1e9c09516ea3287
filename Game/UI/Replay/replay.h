#pragma once
// The replay screens' public face: the installer the program calls.
namespace lkv {

class App;

// Fills the replay and recordings pages and the session step that keeps recordings, and makes
// the layer's state.
void install_replay_screens(App& app);

}  // namespace lkv
