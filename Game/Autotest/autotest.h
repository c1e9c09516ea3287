#pragma once
// The tour's public face: the installer the program calls, and the tour's call of one frame.
namespace lkv {

class App;

// Makes the tour's run record and puts its call into the App's screen table.
void install_autotest(App& app);
// One frame of the tour: the current stage's work, the watchdog, and the run's last line once
// the tour has ended the run. Called by the App after the screens and modals, before the render.
void autotest_frame(App& app);

}  // namespace lkv
