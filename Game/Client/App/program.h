#pragma once
// The game's entry: its result is the process's exit code (0 after a normal end, 1 when the game
// could not start).

#include <string>

namespace eng {
class Window;
}

namespace lkv {

class App;

// `install_screens` fills each App's screen table before it runs (null: placeholder pages).
int win_main(int argc, char** argv, void (*install_screens)(App&) = nullptr);

// Why the game cannot start: always in the log and on standard error (a start without a display
// can show no box), and in an error box as well unless the run is unattended.
void tell_start_failure(const std::string& text, const eng::Window* owner = nullptr);

}  // namespace lkv
