// The events calendar, rewards and staff shop editors' tabs, until the editors come.
#include "Game/UI/Staff/staff_screens.h"

namespace lkv {

namespace {

void later_tab_placeholder(float x0, float y0, float x1) { staff_centred(x0, y0 + 80, x1, y0 + 100, "Not available yet."); }

}  // namespace

void staff_events_tab(App&, float x0, float y0, float x1, float) { later_tab_placeholder(x0, y0, x1); }
void staff_rewards_tab(App&, float x0, float y0, float x1, float) { later_tab_placeholder(x0, y0, x1); }
void staff_shop_tab(App&, float x0, float y0, float x1, float) { later_tab_placeholder(x0, y0, x1); }

}  // namespace lkv
