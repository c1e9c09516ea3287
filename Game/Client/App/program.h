#pragma once
// The game's entry: its result is the process's exit code (0 after a normal end, 1 when the game
// could not start).

namespace lkv {

int win_main(int argc, char** argv);

}  // namespace lkv
