#include "Engine/UI/imgui_compat.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace eng::imgui_compat {

bool platform_init(SDL_Window* window) { return ImGui_ImplSDL2_InitForOpenGL(window, nullptr); }

void platform_shutdown() { ImGui_ImplSDL2_Shutdown(); }

bool platform_event(const SDL_Event& event) { return ImGui_ImplSDL2_ProcessEvent(&event); }

void platform_new_frame() { ImGui_ImplSDL2_NewFrame(); }

void headless_init() {
    ImGuiIO& io = ImGui::GetIO();
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
}

void headless_new_frame(float width, float height, float seconds) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(std::max(width, 0.0f), std::max(height, 0.0f));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = seconds > 0 ? seconds : 1.0f / 60.0f;
}

void set_pointer(float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = x < -1e37f ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(x, y);
}

void clear_fonts() { ImGui::GetIO().Fonts->Clear(); }

ImFont* add_font(const std::filesystem::path& file, float pixels, bool korean) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->AddFontFromFileTTF(file.string().c_str(), pixels, nullptr,
                                     korean ? atlas->GetGlyphRangesKorean() : nullptr);
}

ImFont* add_default_font(float pixels) {
    ImFontConfig config;
    config.SizePixels = std::round(pixels);
    return ImGui::GetIO().Fonts->AddFontDefault(&config);
}

void set_default_font(ImFont* font) { ImGui::GetIO().FontDefault = font; }

void shrink_work_area(float top) {
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    float m = std::min(top, viewport->WorkSize.y * 0.5f);
    viewport->WorkPos.y += m;
    viewport->WorkSize.y -= m;
}

bool draw_list_aa_lines(const ImDrawList* list) {
    return (list->Flags & ImDrawListFlags_AntiAliasedLines) != 0;
}

bool draw_list_aa_fill(const ImDrawList* list) {
    return (list->Flags & ImDrawListFlags_AntiAliasedFill) != 0;
}

float draw_list_fringe(const ImDrawList* list) { return list->_FringeScale; }

ImVec2 draw_list_white_uv(const ImDrawList* list) {
    return list->_Data ? list->_Data->TexUvWhitePixel : ImVec2(0, 0);
}

int style_colour_slot(int colour) {
    // In the order of Tessel::StyleColor; -1 where 1.86 has no such colour.
    static constexpr int kSlots[63] = {
        ImGuiCol_Text, ImGuiCol_TextDisabled, ImGuiCol_WindowBg, ImGuiCol_ChildBg, ImGuiCol_PopupBg,
        ImGuiCol_Border, ImGuiCol_BorderShadow, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered,
        ImGuiCol_FrameBgActive, ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed,
        ImGuiCol_MenuBarBg, ImGuiCol_ScrollbarBg, ImGuiCol_ScrollbarGrab,
        ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ScrollbarGrabActive, ImGuiCol_CheckMark,
        -1,  // CheckboxSelectedBg
        ImGuiCol_SliderGrab, ImGuiCol_SliderGrabActive, ImGuiCol_Button, ImGuiCol_ButtonHovered,
        ImGuiCol_ButtonActive, ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive,
        ImGuiCol_Separator, ImGuiCol_SeparatorHovered, ImGuiCol_SeparatorActive,
        ImGuiCol_ResizeGrip, ImGuiCol_ResizeGripHovered, ImGuiCol_ResizeGripActive,
        -1,  // InputTextCursor
        ImGuiCol_TabHovered, ImGuiCol_Tab,
        ImGuiCol_TabActive,  // TabSelected
        -1,                  // TabSelectedOverline
        ImGuiCol_TabUnfocused, ImGuiCol_TabUnfocusedActive,  // TabDimmed, TabDimmedSelected
        -1,  // TabDimmedSelectedOverline
        ImGuiCol_PlotLines, ImGuiCol_PlotLinesHovered, ImGuiCol_PlotHistogram,
        ImGuiCol_PlotHistogramHovered, ImGuiCol_TableHeaderBg, ImGuiCol_TableBorderStrong,
        ImGuiCol_TableBorderLight, ImGuiCol_TableRowBg, ImGuiCol_TableRowBgAlt,
        -1,  // TextLink
        ImGuiCol_TextSelectedBg,
        -1,  // TreeLines
        ImGuiCol_DragDropTarget,
        -1, -1,  // DragDropTargetBg, UnsavedMarker
        ImGuiCol_NavHighlight,  // NavCursor
        ImGuiCol_NavWindowingHighlight, ImGuiCol_NavWindowingDimBg, ImGuiCol_ModalWindowDimBg,
        -1, -1,  // DockingPreview, DockingEmptyBg
    };
    return colour >= 0 && colour < 63 ? kSlots[colour] : -1;
}

unsigned add_context_hook(ImGuiContext* context, ContextHook when, void (*fn)(ImGuiContext*)) {
    if (!context || !fn) return 0;
    ImGuiContextHook hook;
    hook.Type = when == ContextHook::new_frame_end  ? ImGuiContextHookType_NewFramePost
                : when == ContextHook::render_start ? ImGuiContextHookType_RenderPre
                                                    : ImGuiContextHookType_Shutdown;
    hook.UserData = reinterpret_cast<void*>(fn);
    hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook* h) {
        reinterpret_cast<void (*)(ImGuiContext*)>(h->UserData)(ctx);
    };
    return ImGui::AddContextHook(context, &hook);
}

void remove_context_hook(ImGuiContext* context, unsigned hook) {
    if (context && hook) ImGui::RemoveContextHook(context, hook);
}

void drawn_root_windows(std::vector<DrawnWindow>& out) {
    out.clear();
    ImGuiContext& g = *GImGui;
    for (ImGuiWindow* w : g.Windows) {
        if (!w->Active) continue;
        if ((w->Flags & ImGuiWindowFlags_ChildWindow) &&
            !(w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)))
            continue;
        bool slides = (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) != 0;
        out.push_back(DrawnWindow{w, w->ID, w->Appearing, !w->Hidden, slides});
    }
}

ImDrawList* window_draw_list(ImGuiWindow* window) { return window ? window->DrawList : nullptr; }

void drawn_child_windows(ImGuiWindow* window, std::vector<ImGuiWindow*>& out) {
    out.clear();
    if (!window) return;
    for (ImGuiWindow* c : window->DC.ChildWindows) {
        if (c->Active && !c->Hidden) out.push_back(c);
    }
}

double library_time() { return GImGui ? GImGui->Time : 0.0; }

unsigned previous_hovered_id() { return GImGui ? GImGui->HoveredIdPreviousFrame : 0; }
unsigned previous_active_id() { return GImGui ? GImGui->ActiveIdPreviousFrame : 0; }
unsigned active_id() { return GImGui ? GImGui->ActiveId : 0; }

bool last_item_rect(ImVec2& min, ImVec2& max) {
    if (!GImGui) return false;
    min = GImGui->LastItemData.Rect.Min;
    max = GImGui->LastItemData.Rect.Max;
    return true;
}

ImGuiStorage* window_state() {
    ImGuiWindow* w = GImGui ? GImGui->CurrentWindow : nullptr;
    return w ? &w->StateStorage : nullptr;
}

}  // namespace eng::imgui_compat
