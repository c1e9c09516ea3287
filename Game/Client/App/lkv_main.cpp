/*
 * Hands the command line to win_main and returns its result.
 */
#include "Game/Client/App/program.h"

int main(int argc, char** argv) { return lkv::win_main(argc, argv); }
