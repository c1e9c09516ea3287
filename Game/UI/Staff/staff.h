#pragma once
// The staff panel's public face: its installer, the panel and the wrapped-text routine the staff
// editors share.
#include <cstdint>
#include <string>

namespace lkv {

class App;

// Fills the staff panel's entry of the App's screen table and makes the layer's state.
void install_staff_screens(App& app);

// The staff panel for one frame (while UiState::staff_open, on a server).
void staff_panel(App& app);

// Draws the text wrapped into at most `lines` lines of 17 units from (x0, y0), x1 wide.
void staff_wrapped_text(float x0, float y0, float x1, const std::string& text, uint32_t colour, int lines);

}  // namespace lkv
