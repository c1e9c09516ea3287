#pragma once
// The game's entry: its result is the process's exit code (0 after a normal end, 1 when the game
// could not start).

#include <filesystem>
#include <span>
#include <string>

namespace eng {
class Window;
}

namespace lkv {

class App;

// Fills what its layer puts into an App's table (screens, modal windows, the match world's maker).
using Installer = void (*)(App&);

struct LaunchOptions;

// Where this copy's log goes: the tour's folder, else beside a settings file given on the command
// line, else the player's data folder (the program's folder may be shared or read-only). A second
// copy running at once writes the next numbered log there instead (eng::log::open_own).
std::filesystem::path log_file_path(const LaunchOptions& options);

// Each installer, in order, fills each App's table before it runs (none: placeholder pages and no
// match world).
int win_main(int argc, char** argv, std::span<const Installer> installers = {});

// Why the game cannot start: always in the log and on standard error (a start without a display
// can show no box), and in an error box as well unless the run is unattended.
void tell_start_failure(const std::string& text, const eng::Window* owner = nullptr);

}  // namespace lkv
