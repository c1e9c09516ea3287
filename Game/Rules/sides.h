#pragma once
// Who stands where: the sides of a room and a match, staff and mode roles, and the states of a
// room and its seats. The numbers are those the messages, records and saved files carry.
#include <cstdint>

namespace lkv {

// A seat's or a player's side; modes without teams put everyone on TeamNone.
enum Team : uint8_t { TeamRed = 0, TeamBlue = 1, TeamNone = 2, TeamObserver = 3 };

// A soldier's staff role on this game server; the Owner registered the server.
enum StaffRole : uint8_t { RolePlayer = 0, RoleModerator = 1, RoleGameMaster = 2, RoleServerAdmin = 3, RoleOwner = 4 };
// The staff role the web service gives an account.
enum GlobalRole : uint8_t { GlobalNone = 0, GlobalModerator = 1, GlobalGameMaster = 2, GlobalAdmin = 3 };

// A player's role in the match's mode.
enum ModeRole : uint8_t { ModeRoleNone = 0, ModeRoleCaptain = 1, ModeRoleHostUndead = 2, ModeRoleInfected = 3, ModeRoleEscaped = 4 };

// A room's seat, as its ready byte: loading from the match's start, playing once it begins.
enum SeatState : uint8_t { SeatNotReady = 0, SeatReady = 1, SeatInventory = 2, SeatLoading = 3, SeatPlaying = 4 };

enum RoomState : uint8_t { RoomWaiting = 0, RoomLoading = 1, RoomPlaying = 2 };

}  // namespace lkv
