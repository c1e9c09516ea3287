#pragma once
// The steps the scenes that stage a whole App share: each frame on the scene's clock and canvas
// with the App's art on the shot's device, and the UI's globals put back at the end.
#include "Game/Client/App/app.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/theme.h"
#include "shot.h"

namespace ui_shot {

// The App at `now`, the frame's fonts and canvas; on the first frame the App's art, looked up in
// its client folder, goes to the shot's device.
inline void start_app_frame(Frame& f, lkv::App& app, double now) {
    app.now = now;
    lkv::ui::set_fonts(f.ui.fonts);
    lkv::ui::set_time(now);
    lkv::ui::fit_canvas(f.width, f.height, {});
    if (f.index == 0) {
        app.ui_art.device = &f.device;
        app.ui_art.client_folder = &app.client_folder;
        lkv::ui::set_art(&app.ui_art);
    }
}

// No art, no fonts, no timers and the UI clock at zero, as before the scene.
inline void reset_ui_globals() {
    lkv::ui::set_art(nullptr);
    lkv::ui::set_fonts(nullptr);
    lkv::ui::forget_timers("");
    lkv::ui::set_time(0);
}

// A staged App's scene: three frames of a 1600x900 display in the kit's theme over a sky blue.
inline Scene app_scene(const char* name, const char* about, void (*draw)(Frame&), void (*begin)(Stage&),
                       void (*end)(Stage&)) {
    Scene s;
    s.name = name;
    s.about = about;
    s.draw = draw;
    s.frames = 3;
    s.style = lkv::ui::apply_theme;
    s.width = 1600;
    s.height = 900;
    s.begin = begin;
    s.end = end;
    s.clear[0] = 90;
    s.clear[1] = 140;
    s.clear[2] = 200;
    return s;
}

}  // namespace ui_shot
