#pragma once
// Opening the Options dialog, kept beside the App so that every page, the menus and the match
// menu can open it; the dialog itself is drawn by the options layer through the screen table.
#include <cstdint>

namespace lkv {

class App;

// A fresh working copy of the App's settings; a tab or page of 0 or more is shown (the page is
// the "controls" tab's when that tab is shown, else the "system" tab's), -1 keeps the last one.
// Any capture is cancelled and the Fidelity click count starts again.
void open_options(App& app, int32_t tab, int32_t page);

}  // namespace lkv
