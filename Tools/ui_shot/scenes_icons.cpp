// The icon contact sheet: every built-in icon in the outline, duotone and solid variants, and
// the whole set again at 16, 24 and 48 pixels to judge it at small and large sizes.
#include <imgui.h>

#include <cstdio>

#include "Engine/UI/Icons/icons.h"
#include "shot.h"

namespace ui_shot {

namespace {

constexpr ImU32 kInk = IM_COL32(232, 232, 236, 255);
constexpr ImU32 kLabel = IM_COL32(120, 128, 144, 255);
constexpr ImU32 kAccent = IM_COL32(90, 170, 255, 255);

// One borderless window per band of the sheet: a draw list holds at most 65536 vertices when
// the renderer has no vertex offsets, and the whole sheet is several times that.
ImDrawList* band(int index, float y0, float y1, float width) {
    char name[24];
    std::snprintf(name, sizeof name, "##icon_band_%d", index);
    ImGui::SetNextWindowPos(ImVec2(0, y0));
    ImGui::SetNextWindowSize(ImVec2(width, y1 - y0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(name, nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::PopStyleVar(2);
    return ImGui::GetWindowDrawList();
}

void draw_icons(Frame& f) {
    const float pad = 12;
    int bands = 0;

    // 256 cells of three variants, 12 to a row.
    const int columns = 12;
    const float icon = 28, cell_w = 128, cell_h = 44;
    ImDrawList* list = nullptr;
    for (int id = 0; id < Tessel::IconId_BuiltinCount; ++id) {
        const float x = pad + static_cast<float>(id % columns) * cell_w;
        const float y = pad + static_cast<float>(id / columns) * cell_h;
        if (id % columns == 0) {
            if (list) ImGui::End();
            list = band(bands++, y, y + cell_h, f.width);
        }
        char label[8];
        std::snprintf(label, sizeof label, "%d", id);
        list->AddText(ImVec2(x, y + 14), kLabel, label);
        for (unsigned variant = 0; variant < 3; ++variant) {
            Tessel::IconStyle style;
            style.Color = variant == 1 ? kAccent : kInk;
            style.Variant = variant;
            Tessel::DrawIcon(list, id, ImVec2(x + 42 + static_cast<float>(variant) * 30, y + icon * 0.5f + 4),
                             icon, style);
        }
    }

    ImGui::End();

    // The set at three sizes, outline only.
    float y = pad + 22 * cell_h + 8;
    const float sizes[3] = {16, 24, 48};
    for (float size : sizes) {
        const float step = size + (size < 30 ? 8 : 10);
        const int per_row = static_cast<int>((f.width - 2 * pad) / step);
        for (int id = 0; id < Tessel::IconId_BuiltinCount; ++id) {
            if (id % per_row == 0) {
                if (id > 0) ImGui::End();
                const float top = y + static_cast<float>(id / per_row) * step;
                list = band(bands++, top, top + step, f.width);
            }
            const float cx = pad + static_cast<float>(id % per_row) * step + size * 0.5f;
            const float cy = y + static_cast<float>(id / per_row) * step + size * 0.5f;
            Tessel::DrawIconColored(list, id, ImVec2(cx, cy), size, kInk);
        }
        ImGui::End();
        y += static_cast<float>((Tessel::IconId_BuiltinCount + per_row - 1) / per_row) * step + 10;
    }
}

}  // namespace

void add_scenes_icons(SceneList& out) {
    Scene s;
    s.name = "icons";
    s.about = "every built-in icon in its three variants, then the set at 16, 24 and 48 px";
    s.draw = draw_icons;
    s.frames = 12;  // past the bands' appear fade (0.12 s at 60 frames per second)
    s.width = 1560;
    s.height = 1900;
    out.push_back(s);
}

}  // namespace ui_shot
