#pragma once
// What the compatibility file shares with its platform halves (imgui_compat_posix.cpp,
// imgui_compat_win32.cpp).

namespace eng::imgui_compat::local {

// A platform back end runs (on): io.KeysDown holds its key codes; buttons_every_frame: it writes
// the mouse buttons' state every frame (else only as their messages come).
void set_platform(bool on, bool buttons_every_frame);
// Forgets what the pad held (a new back end starts with nothing down).
void forget_pad();
// Where the platform back end keeps the letter A..Z (upper case) in io.KeysDown.
int platform_letter_key(char upper);

}  // namespace eng::imgui_compat::local
