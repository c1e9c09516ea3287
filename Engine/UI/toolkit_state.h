#pragma once
// What the UI toolkit keeps between calls, one record per library context, as the library keeps
// its own state in its context: made the first time a call asks for it under the current
// context, freed when that context is destroyed. Two contexts never share any of it, and a new
// context starts clean. Internal to the UI layer; UI thread only.
#include <imgui.h>

#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/UI/Icons/icon_painter.h"
#include "Engine/UI/Icons/icons.h"
#include "Engine/UI/Icons/shape_recorder.h"
#include "Engine/UI/Icons/stroke.h"
#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/Widgets/command_palette.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Engine/UI/imgui_compat.h"

namespace Tessel {

struct ToolkitState {
    // ---- The compatibility file: the platform back end, the pad and pushed font sizes ----
    struct Input {
        bool platform_keys = false;     // io.KeysDown holds the platform back end's key codes
        bool platform_buttons = false;  // the platform back end writes the buttons every frame
        bool pointer_touch = false;     // the last pointer event came from a touch screen
        bool pad_a_down = false;        // the pad's A is held...
        bool pad_a_pointer = false;     // ...as the pointer's left button, not as activation
        bool pad_mouse[2] = {};         // the pad holds the pointer's left, right button
        // Fonts pushed with a pixel size and the scale each had before.
        ImVector<std::pair<ImFont*, float>> pushed_scales;
    };

    // ---- Icons: registrations, the tessellation cache and the drawing scratch ----
    struct Icons {
        ImVector<RegisteredIcon> registered;  // by id - IconId_FirstRegistered
        IconOverrideEntry overrides[IconId_BuiltinCount];
        bool cache_enabled = true;
        IconCache cache;
        // Recorders by nesting depth. The pool grows past its first four rather than handing a
        // nested drawing a recorder whose points are still in use further up.
        std::vector<std::unique_ptr<ShapeRecorder>> recorders;
        int recorder_depth = 0;
        GeometryScratch geometry;
        IconScratch painter;
        Icons() {
            for (int i = 0; i < 4; ++i) recorders.push_back(std::make_unique<ShapeRecorder>());
        }
    };

    // ---- Motion: the tween store, the settings and the window motions ----
    struct ScalarSlot {
        ImGuiID id;
        ImU32 stamp;
        float delay;
        float elapsed;
        float from;
        float current;
        float target;
        float factor;  // duration factor of a tween, velocity of a spring
    };
    struct QuadSlot {
        ImGuiID id;
        ImU32 stamp;
        float delay;
        float elapsed;
        float factor;
        float from[4];
        float current[4];
        float target[4];
    };
    struct Tweens {
        ImVector<ScalarSlot> scalars;
        ImVector<int> scalar_free;
        ImVector<QuadSlot> quads;
        ImVector<int> quad_free;
        ImGuiStorage map;  // id -> index + 1 (top bit: quad pool); 0 after a slot is freed
        int live = 0;

        ImU32 frame = 0;
        float frame_override = -1;
        float raw_dt = 0;
        float scaled_dt = 0;
        double time = 0;
        bool redraw = false;
        bool redraw_prev = false;
        float system_countdown = 0;
        float power_countdown = 0;
        bool on_battery = false;
        int level = 0;
        float smoothed = -1;
        float over_budget = 0;
        float under_budget = 0;
        double wall_start = 0;
    };
    struct WindowAppear {
        double appear_time = -1;
        bool pending = false;  // appeared while hidden (first auto-size frame)
    };
    enum DragState : int { kIdle = 0, kPressed = 1, kDragging = 2, kFlinging = 3 };
    struct Ghost {
        double start = 0;
        float duration = 0;
        ImGuiID id = 0;
        std::vector<ImDrawList*> lists;                 // owned: freed by the window motions
        std::vector<std::vector<std::uint8_t>> alphas;  // recorded per cloned vertex
    };
    struct Glide {
        int request = 0;  // bit 0 horizontal, bit 1 vertical
        float target[2] = {FLT_MAX, FLT_MAX};  // FLT_MAX: none
        float last[2] = {0, 0};
    };
    struct DragScroll {
        ImGuiWindow* window = nullptr;
        ImGuiWindow* candidate = nullptr;
        int state = kIdle;
        float press[2] = {0, 0};
        float pos[2] = {0, 0};
        float velocity[2] = {0, 0};
        float last_scroll[2] = {0, 0};
        float overscroll[2] = {0, 0};
    };
    struct Windows {
        std::unordered_map<ImGuiID, WindowAppear> appearing;
        std::unordered_map<ImGuiID, int> last_rendered;  // frame count; -1 after a ghost was taken
        std::vector<Ghost> ghosts;
        ImU32 dim_last = 0;
        float dim_ratio = 0;
        ImDrawList* dim_list = nullptr;  // owned
        std::unordered_map<ImGuiWindow*, Glide> glides;
        float wheel[2] = {0, 0};  // taken from the library before NewFrame applied it
        bool wheel_taken = false;
        DragScroll drag;
        // Reused each frame.
        std::vector<eng::imgui_compat::DrawnWindow> drawn;
        std::vector<eng::imgui_compat::RootWindow> roots;
        Windows() = default;
        Windows(const Windows&) = delete;
        Windows& operator=(const Windows&) = delete;
        ~Windows();
    };
    struct Motion {
        MotionSettings settings;
        Tweens tweens;
        Windows windows;
    };

    // ---- Style: the sheet's last error, the watched file and the transition ----
    struct Style {
        char message[160] = {};  // of the last failed parse; the next one overwrites it
        std::filesystem::path watched;
        bool watch_enabled = false;
        int64_t watched_time = 0;
        bool transition_active = false;
        bool transition_restart = false;  // set by a start, cleared by its first update
        float transition_ms = 0;
        ImGuiStyle transition_start;
        ImGuiStyle transition_target;
    };

    // ---- Widgets: the command palette and the notices ----
    struct Palette {
        PaletteCommand commands[kMaxPaletteCommands];
        int command_count = 0;
        PaletteResult results[kMaxPaletteCommands];
        int result_count = 0;
        bool open = false;
        bool just_opened = false;
        char search[kPaletteSearchBytes] = {};
        int selected = 0;
    };
    struct Notices {
        Notification items[kMaxNotificationRecords];
        int count = 0;
        int max_shown = 8;
        int position = NotificationPosition_BottomRight;
        unsigned next_id = 1;
        int last_frame = -1;
    };

    Input input;
    Icons icons;
    Motion motion;
    Style style;
    Palette palette;
    Notices notices;
};

// The current context's; null without a current context (and once it has freed it).
ToolkitState* CurrentToolkitState();

}  // namespace Tessel
