#include "Engine/UI/imgui_compat.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace eng::imgui_compat {

namespace {
bool g_platform_keys = false;  // io.KeysDown holds SDL scancodes
}  // namespace

bool platform_init(SDL_Window* window) {
    g_platform_keys = ImGui_ImplSDL2_InitForOpenGL(window, nullptr);
    return g_platform_keys;
}

void platform_shutdown() { ImGui_ImplSDL2_Shutdown(); }

bool platform_event(const SDL_Event& event) { return ImGui_ImplSDL2_ProcessEvent(&event); }

void platform_new_frame() { ImGui_ImplSDL2_NewFrame(); }

void headless_init() {
    g_platform_keys = false;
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

bool nav_key_pressed(NavKey key, bool repeat) {
    switch (key) {
    case NavKey::up: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), repeat);
    case NavKey::down: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), repeat);
    case NavKey::enter:
        return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), repeat) ||
               ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), repeat);
    case NavKey::escape: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), repeat);
    }
    return false;
}

int letter_key_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return -1;
    return g_platform_keys ? SDL_SCANCODE_A + (letter - 'A') : int(letter);
}

bool ctrl_letter_pressed(char letter) {
    int index = letter_key_index(letter);
    return index >= 0 && ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(index, false);
}

void set_key(int key_index, bool down, bool ctrl) {
    ImGuiIO& io = ImGui::GetIO();
    if (key_index >= 0 && key_index < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[key_index] = down;
    io.KeyCtrl = ctrl;
    // The frame's end checks the modifier flags against the booleans.
    io.KeyMods = ctrl ? (io.KeyMods | ImGuiKeyModFlags_Ctrl) : (io.KeyMods & ~ImGuiKeyModFlags_Ctrl);
}

void close_popup(const char* name) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiID id = ImGui::GetID(name);
    for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
        if (g.OpenPopupStack[level].PopupId == id) {
            ImGui::ClosePopupToLevel(level, true);
            return;
        }
    }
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
