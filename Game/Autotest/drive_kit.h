#pragma once
// The drive's input calls (drive_stand_in.cpp) for the roads kept in files of their own.
#include <string>

#include "Game/Client/App/stand_in_pages.h"
#include "Game/UI/Kit/tour_sink.h"

namespace lkv {

class App;

namespace drive {

// The control drawn this frame under that name, or null.
const ui::TourSpot* spot_drawn(const App& app, const std::string& name);
// Asks the driver for a click on the control drawn this frame under that name.
void ask_click(App& app, const std::string& name);
// True while input asked for is still awaited (within the drive's input limit).
bool input_awaited(App& app);
// Notes that input was asked for now.
void input_asked(App& app);
// Ends the tour with its verdict.
void end_tour(App& app, bool ok, const std::string& text);

}  // namespace drive

// --money, from the lobby (drive_money.cpp).
void money_steps(App& app);

}  // namespace lkv
