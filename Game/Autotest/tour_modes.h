#pragma once
// The game-mode series' scenarios: a short match of each game type on a map made for it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Game/Rules/room_settings.h"

namespace lkv {

class GameWorld;

// One scenario: the game type (mode number), the map, the pictures' tag, the kind of objective
// the soldier stands at and how long the match runs before that, in seconds.
struct AutotestScenario {
    uint64_t mode = 0;
    const char* map = "";
    const char* tag = "";
    uint64_t objective = 0;
    double wait = 0;
};

// Stage 500 + 10 x row plays the row; 600 ends the series.
inline constexpr int32_t kModesFirstStage = 500, kModesLastStage = 600;

inline constexpr std::array<AutotestScenario, 10> kAutotestScenarios = {{
    {0, "missile", "tb_blast", 0, 4.0},
    {0, "nervegas", "tb_takeback", 2, 4.0},
    {4, "crossroad", "ctc", 12, 4.0},
    {5, "train", "captain", 12, 4.0},
    {6, "nervegashorror", "horror", 12, 24.0},
    {10, "villagehorror", "horror2", 7, 3.0},
    {8, "satellite", "slayer", 12, 4.0},
    {9, "silo", "occupy", 4, 4.0},
    {11, "pirateship", "pirate", 5, 6.0},
    {3, "basecamp", "sniper", 12, 4.0},
}};

// The row a stage plays, -1 for a stage that is no scenario's.
int scenario_row(int32_t stage);
// Whether the row's soldier is stood at an objective of its kind.
bool scenario_stands_at_objective(size_t row);
// The room the row's match is played in.
RoomSettings scenario_room(const AutotestScenario& row);
// The match check's fail text for the row with what the world lists: "" or the marked complaint.
const char* scenario_check_fail(size_t row, size_t objectives, size_t roles);
// Who the local soldier is in the world's roster: "a soldier", an undead kind's name, "a captain".
std::string scenario_who(const GameWorld& world);
// The match check's line (without "autotest: ") for the row, on the world, or none.
std::string scenario_check_line(size_t row, const GameWorld* world);

}  // namespace lkv
