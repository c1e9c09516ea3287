#pragma once
// The lobby and room screens as the App reaches them: through its screen table.
namespace lkv {

class App;

// Puts the boot, server list, code-name, channel, lobby and room pages, the credits window and
// the switch-server dialog into the App's screen table.
void install_lobby_screens(App& app);

}  // namespace lkv
