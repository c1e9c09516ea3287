/*
 * Runs the client program, handing it the installer for the lobby screens.
 */
#include "Game/Client/App/program.h"
#include "Game/UI/Lobby/lobby.h"

int main(int argc, char** argv) { return lkv::win_main(argc, argv, lkv::install_lobby_screens); }
