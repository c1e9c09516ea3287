#pragma once
// The movement series' measures, apart from the frames that take them: the room each row asks
// for and the lines its checks log.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Game/Autotest/tour.h"
#include "Game/Rules/room_settings.h"

namespace lkv {

// The world's shot list: degrees off the aim, degrees off the crosshair, one entry a shot.
using ShotAngles = std::vector<std::pair<float, float>>;

// The room of a row: Team Deathmatch on its map to 100 in 10 minutes, night when the map is a
// night map, one Normal bot on the bot row only.
RoomSettings movement_room(size_t row);

// The stairs: fails when the eye jumped 10 cm or more in a frame or the feet rose 250 cm or less.
std::string stairs_line(float rise, double seconds, float eye_step, float feet_step);
// Own footsteps in a second and a half: crouched, walking, running; only running is heard.
std::string own_footsteps_line(int crouched, int walking, int running);
// A bot's footsteps in two seconds: crouch-walking is silent, running is not.
std::string bot_footsteps_line(int crouch_walking, int running);

// The means of a held magazine: off the aim and off the crosshair over shots 1-5, 6-15 and 16-30
// (0 where there are none; later shots only count for the largest), and the largest of each.
struct MagazineMeans {
    float aim[3] = {}, aim_most = 0;
    float cross[3] = {}, cross_most = 0;
};
MagazineMeans magazine_means(const ShotAngles& shots);
std::string magazine_line(const std::string& weapon, const ShotAngles& shots);
// Five single shots: the mean off the aim over every entry, 0 when none.
float single_shot_mean(const ShotAngles& shots);
std::string single_shots_line(const ShotAngles& shots);

}  // namespace lkv
