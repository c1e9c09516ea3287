// Notifications, the command palette and the spinners, each settled after its entrance.
#include <imgui.h>

#include "Engine/UI/Widgets/command_palette.h"
#include "Engine/UI/Widgets/notifications.h"
#include "Engine/UI/Widgets/spinners.h"
#include "Engine/UI/imgui_compat.h"
#include "shot.h"

namespace ui_shot {

namespace {

// ---- notify: one of each kind stacked at the top right, one with a progress bar ----

void begin_notify(Stage&) {
    Tessel::ClearNotifications();
    Tessel::SetNotificationPosition(Tessel::NotificationPosition_TopRight);
    Tessel::SetMaxNotifications(6);
}

void draw_notify(Frame& f) {
    // Posted over the first frames so the stack shows its order: the newest at the corner.
    switch (f.index) {
    case 0: Tessel::Notify(Tessel::NotificationKind_Info, 60000, "%s", "Connected to the lobby."); break;
    case 2: Tessel::Notify(Tessel::NotificationKind_Success, 60000, "%s", "Loadout saved."); break;
    case 4:
        Tessel::Notify(Tessel::NotificationKind_Warning, 60000, "%s",
                       "Your connection is unstable: the server may drop you if it does not improve.");
        break;
    case 6: Tessel::Notify(Tessel::NotificationKind_Error, 60000, "%s", "The room is full."); break;
    case 8: {
        int id = Tessel::Notify(Tessel::NotificationKind_Info, 60000, "%s", "Downloading the map...");
        Tessel::SetNotificationProgress(id, 0.62f);
        break;
    }
    default: break;
    }
}

void end_notify(Stage&) {
    Tessel::ClearNotifications();
    Tessel::SetNotificationPosition(Tessel::NotificationPosition_BottomRight);
    Tessel::SetMaxNotifications(8);
}

// ---- palette: opened with Ctrl+K and "doc" typed over a handful of commands ----

void no_op(void*) {}

void begin_palette(Stage&) {
    Tessel::ClearPaletteCommands();
    for (const char* label : {"Open document", "Undock panel", "Save replay", "Docking layout: reset",
                              "Toggle net graph", "Leave room"}) {
        Tessel::AddPaletteCommand(label, nullptr, no_op, nullptr);
    }
    Tessel::AddPaletteCommand("Export settings", "documents folder", no_op, nullptr);
}

void draw_palette(Frame& f) {
    // Keys written here reach the library at the next frame's start; Ctrl is read as it is when
    // the palette runs at the frame's end, so the chord is held over two frames.
    const bool chord = f.index <= 1;
    eng::imgui_compat::set_key(eng::imgui_compat::letter_key_index('K'), chord, chord);
    if (f.index == 4) ImGui::GetIO().AddInputCharactersUTF8("doc");
    ImGui::SetNextWindowPos(ImVec2(16, 16));
    ImGui::Begin("Match", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::TextUnformatted("Something under the palette.");
    ImGui::End();
}

void end_palette(Stage&) { Tessel::ClearPaletteCommands(); }

// ---- spinners: every kind, at two sizes ----

void draw_spinners(Frame& f) {
    static const char* const names[Tessel::SpinnerKind_Count] = {
        "ArcChase", "Arc", "Comet", "DotRing", "Bars", "Pulse", "BouncingDots", "Orbit", "TwinArcs", "TrackArc"};
    ImGui::SetNextWindowPos(ImVec2(16, 16));
    ImGui::SetNextWindowSize(ImVec2(f.width - 32, f.height - 32));
    ImGui::Begin("Spinners", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
    for (int kind = 0; kind < Tessel::SpinnerKind_Count; ++kind) {
        ImGui::PushID(kind);
        ImGui::BeginGroup();
        Tessel::SpinnerStyle style;
        style.Kind = kind;
        style.Radius = 22;
        style.Thickness = 4;
        style.Color = IM_COL32(90, 170, 255, 255);
        style.SecondaryColor = IM_COL32(255, 170, 60, 255);
        Tessel::SpinnerEx("large", style);
        style.Radius = 10;
        style.Thickness = 0;
        Tessel::SpinnerEx("small", style);
        ImGui::TextUnformatted(names[kind]);
        ImGui::EndGroup();
        ImGui::PopID();
        if (kind % 5 != 4) ImGui::SameLine(0, 40);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("The kit's own: chasing arc at the font size.");
    Tessel::Spinner("kit", 0, 0, 0, 1.2f);
    ImGui::End();
}

}  // namespace

void add_scenes_widgets(SceneList& out) {
    Scene notify;
    notify.name = "notify";
    notify.about = "notifications of every kind stacked at the top right, one with a progress bar";
    notify.draw = draw_notify;
    notify.frames = 60;  // the last is posted on frame 8; fades take 0.18 s and the stack settles
    notify.begin = begin_notify;
    notify.end = end_notify;
    out.push_back(notify);

    Scene palette;
    palette.name = "palette";
    palette.about = "the command palette opened with Ctrl+K, \"doc\" typed and the matches ranked";
    palette.draw = draw_palette;
    palette.frames = 30;
    palette.height = 600;  // the list is 300 px tall under the search field
    palette.begin = begin_palette;
    palette.end = end_palette;
    out.push_back(palette);

    Scene spinners;
    spinners.name = "spinners";
    spinners.about = "the ten spinner kinds at radius 22 and 10";
    spinners.draw = draw_spinners;
    spinners.frames = 40;  // a pose part-way through every loop, after the fade-in
    out.push_back(spinners);
}

}  // namespace ui_shot
