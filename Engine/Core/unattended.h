#pragma once
// Test, screenshot and tour runs set this: nobody is there to click a message box, so every box
// only logs its text.

namespace eng {

void set_unattended(bool on);
bool unattended();

}  // namespace eng
