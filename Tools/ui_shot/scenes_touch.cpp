// The touch controls over a stand-in match picture: in use (a finger on FIRE, the stick pushed
// up and right), and the layout editor with a control picked and dragged by the pointer.
#include <imgui.h>

#include <memory>

#include "Engine/Platform/window.h"
#include "Game/Client/App/settings.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/theme.h"
#include "Game/World/Match/touch_controls.h"
#include "shot.h"

namespace ui_shot {

namespace {

namespace ui = lkv::ui;

struct TouchState {
    lkv::Settings settings;
    eng::Window window;  // never created: its size and touch list only
    lkv::TouchControls touch;
    lkv::TouchLayoutEditor editor;
    int32_t selected = 0;
};

void begin_touch(Stage& stage) { stage.make<TouchState>(); }

void end_touch(Stage& stage) {
    ImGui::GetIO().MouseDown[0] = false;
    ui::set_fonts(nullptr);
    ui::forget_timers("");
    stage.drop<TouchState>();
}

// Sky, a far wall with a doorway and the floor: enough of a picture to read the controls over.
void match_picture(const Frame& f) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float w = f.width, h = f.height, horizon = h * 0.55f;
    list->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(w, horizon), IM_COL32(92, 128, 168, 255),
                                  IM_COL32(92, 128, 168, 255), IM_COL32(170, 190, 205, 255),
                                  IM_COL32(170, 190, 205, 255));
    list->AddRectFilled(ImVec2(w * 0.18f, h * 0.3f), ImVec2(w * 0.82f, horizon), IM_COL32(128, 112, 90, 255));
    list->AddRectFilled(ImVec2(w * 0.46f, h * 0.38f), ImVec2(w * 0.54f, horizon), IM_COL32(40, 34, 28, 255));
    list->AddRectFilledMultiColor(ImVec2(0, horizon), ImVec2(w, h), IM_COL32(110, 104, 88, 255),
                                  IM_COL32(110, 104, 88, 255), IM_COL32(62, 58, 50, 255), IM_COL32(62, 58, 50, 255));
    // The crosshair.
    list->AddLine(ImVec2(w * 0.5f - 12, h * 0.5f), ImVec2(w * 0.5f - 4, h * 0.5f), IM_COL32(120, 255, 120, 255), 2);
    list->AddLine(ImVec2(w * 0.5f + 4, h * 0.5f), ImVec2(w * 0.5f + 12, h * 0.5f), IM_COL32(120, 255, 120, 255), 2);
    list->AddLine(ImVec2(w * 0.5f, h * 0.5f - 12), ImVec2(w * 0.5f, h * 0.5f - 4), IM_COL32(120, 255, 120, 255), 2);
    list->AddLine(ImVec2(w * 0.5f, h * 0.5f + 4), ImVec2(w * 0.5f, h * 0.5f + 12), IM_COL32(120, 255, 120, 255), 2);
}

void prepare(const Frame& f) {
    ui::set_fonts(f.ui.fonts);
    ui::set_time(f.seconds);
    ui::fit_canvas(f.width, f.height, {});
    match_picture(f);
}

// Frame 0: the fingers go down on FIRE and on the stick; frame 1 on: the stick finger has moved
// up and right, past 60 % of the radius, so the soldier runs.
void draw_touch(Frame& f) {
    prepare(f);
    TouchState& t = *f.stage.find<TouchState>();
    t.window.width = int32_t(f.width);
    t.window.height = int32_t(f.height);
    lkv::TouchFlags flags;
    flags.live = flags.alive = flags.scoped = true;
    if (f.index == 0) {
        const lkv::TouchLayout l = lkv::TouchControls::layout({0, 0, f.width, f.height}, t.settings, true, false);
        for (int32_t id : {1, 2}) {
            const lkv::TouchControl& c = l[id == 1 ? 0 : size_t(lkv::kTouchStick)];
            eng::TouchPoint p;
            p.id = id;
            p.x = p.press_x = c.x + (id == 1 ? 8 : 0);
            p.y = p.press_y = c.y + (id == 1 ? 6 : 0);
            p.began = 1;
            t.window.touches.push_back(p);
        }
    } else {
        for (eng::TouchPoint& p : t.window.touches) {
            p.began = 0;
            if (p.id == 2) {
                const float r = t.touch.controls[lkv::kTouchStick].radius;
                p.x = p.press_x + 0.5f * r;
                p.y = p.press_y - 0.7f * r;
            }
        }
    }
    t.touch.update(t.window, t.settings, flags);
    t.touch.draw(ImGui::GetBackgroundDrawList(), t.settings);
}

// The pointer picks JUMP (frames 0-1), then holds the button and drags it left and down.
void draw_touch_editor(Frame& f) {
    prepare(f);
    TouchState& t = *f.stage.find<TouchState>();
    const lkv::TouchView view{0, 0, f.width, f.height};
    t.editor.draw(t.settings, view, t.selected);
    const lkv::TouchLayout l = lkv::TouchControls::layout(view, t.settings, true, true);
    // What the pointer does in the next frame.
    const lkv::TouchControl& jump = l[3];
    ImGuiIO& io = ImGui::GetIO();
    if (f.index == 0) {
        f.ui.synthetic_pointer[0] = jump.x + 5;
        f.ui.synthetic_pointer[1] = jump.y + 4;
    } else if (f.index == 1) {
        io.MouseDown[0] = true;
    } else if (f.index == 2) {
        f.ui.synthetic_pointer[0] = f.width * 0.62f;
        f.ui.synthetic_pointer[1] = f.height * 0.30f;
    }
}

}  // namespace

void add_scenes_touch(SceneList& out) {
    Scene s;
    s.name = "touch";
    s.about = "the touch controls in use: a finger on FIRE, the stick pushed to running";
    s.draw = draw_touch;
    s.frames = 3;
    s.style = ui::apply_theme;
    s.width = 1280;
    s.height = 720;
    s.begin = begin_touch;
    s.end = end_touch;
    out.push_back(s);

    s.name = "touch_editor";
    s.about = "the touch layout editor: JUMP picked and dragged";
    s.draw = draw_touch_editor;
    s.frames = 10;  // the buttons' hover fades settle (0.12 s)
    out.push_back(s);
}

}  // namespace ui_shot
