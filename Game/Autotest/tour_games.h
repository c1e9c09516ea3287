#pragma once
// What the games and kill-mark series compute without the App: the edit they send, the counts
// they check and the names they give their room and pictures.
#include <cstdint>
#include <string>

#include "Game/Rules/channels.h"
#include "Game/Rules/room_settings.h"

namespace lkv {

// Horror Mode, Horror Mode 2 and Pirate Mode off, and the map "killhouse".
GamesConfig games_edit();
// The mode the room form's selector goes to one step forward from Occupy.
uint8_t mode_after_occupy(uint16_t allowed_modes);
// The kill-mark series' room on a map: Team Deathmatch to 100 in 10 minutes, night on night maps.
RoomSettings kill_marks_room(const std::string& map);
// "K%02d_" and the mark's name, with anything but letters, digits, '-' and '_' made '_'.
std::string kill_mark_picture(int32_t index, const std::string& name);

}  // namespace lkv
