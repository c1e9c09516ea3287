#pragma once
// The numbers of the input actions as the settings list them (bindings are indexed by them), and
// what the local player's passes ask of the interface.
#include <cstdint>

namespace lkv {

enum InputActionId : int {
    InGo = 0,
    InBack = 1,
    InStrafeLeft = 2,
    InStrafeRight = 3,
    InJump = 4,
    InKnee = 5,
    InWalk = 6,
    InShoot = 7,
    InZoom = 8,
    InReload = 9,
    InLastWeapon = 10,
    InWeapon1 = 11,
    InWeapon2 = 12,
    InWeapon3 = 13,
    InWeapon4 = 14,
    InCamera = 15,
    InScores = 16,
    InRadioCommand = 17,
    InRadioGeneral = 18,
    InRadioReply = 19,
    InNextWeapon = 20,
    InPrevWeapon = 21,
    InUse = 22,
    InSpray = 23,
    InDropWeapon = 24,
    InPickUp = 25,
    InObjective = 26,
    InHideHud = 27,
    InBlood = 28,
    InCenterView = 29,
    InTurnLeft = 30,
    InTurnRight = 31,
    InLookUp = 32,
    InLookDown = 33,
    InItem1 = 34,
    InItem2 = 35,
    InItem3 = 36,
};

// The chat keys (fixed, not bound), in the order they are tried: Enter or F3 everyone, Y or F4
// the team, F5 the clan, F6 global. The function keys are the ones the screens name.
struct ChatKey {
    uint32_t code;
    uint32_t scope;
};
inline constexpr ChatKey kChatKeys[] = {{13, 0}, {0x72, 0}, {'Y', 1}, {0x73, 1}, {0x74, 2}, {0x75, 3}};
inline constexpr uint32_t kTeamChatKey = 0x73;

// A text field of the interface has the keyboard.
bool ui_takes_text();

}  // namespace lkv
