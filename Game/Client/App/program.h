#pragma once
// The game's entry: its result is the process's exit code (0 after a normal end, 1 when the game
// could not start).

#include <span>
#include <string>

namespace eng {
class Window;
}

namespace lkv {

class App;

// Fills what its layer puts into an App's table (screens, modal windows, the match world's maker).
using Installer = void (*)(App&);

// Each installer, in order, fills each App's table before it runs (none: placeholder pages and no
// match world).
int win_main(int argc, char** argv, std::span<const Installer> installers = {});

// Why the game cannot start: always in the log and on standard error (a start without a display
// can show no box), and in an error box as well unless the run is unattended.
void tell_start_failure(const std::string& text, const eng::Window* owner = nullptr);

}  // namespace lkv
