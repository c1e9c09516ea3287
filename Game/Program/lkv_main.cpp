/*
 * Hands the command line and the game's installers to win_main, whose result is the exit code.
 */
#include "Game/Client/App/program.h"
#include "Game/Program/installers.h"

int main(int argc, char** argv) { return lkv::win_main(argc, argv, lkv::game_installers()); }
