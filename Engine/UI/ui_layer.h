#pragma once
// Hosts the immediate-mode UI library for the game: its context, the UI fonts, the window's
// input and the device's drawing back end, the style at the current UI scale, and the frame hooks
// of the system's own UI additions. Main thread only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Engine/Platform/pad_state.h"
#include "Engine/UI/imgui_compat.h"

struct ImFont;
struct ImGuiStyle;
struct ImGuiContext;

namespace eng {

class Window;
class Device;

using UiStyleFn = void (*)(ImGuiStyle&);

// Positions in UiLayer::fonts, which the interface kit indexes.
enum UiFontIndex : int {
    kFontRegular = 0,
    kFontSemibold,
    kFontDisplay,
    kFontMono,
    kFontHeavy,
    kFontDazudad,
    kFontDazudadBold,
    kFontKorean,
    kFontCount,
};

class UiLayer {
public:
    Window* window = nullptr;
    Device* device = nullptr;
    UiStyleFn style_fn = nullptr;  // fills the style for scale 1; may be null
    // All owned by the library's font atlas. After init every entry is set (fall-backs).
    ImFont* fonts[kFontCount] = {};
    float scale = 0;       // the UI scale the style was built for; 0 before the first frame
    float top_margin = 0;  // kept free at the top of the screen this frame (notifications)
    // A window that lies over the foreground drawing (the match's screens) this frame, with every
    // window drawn after it; empty for none. Set by whoever draws that window, each frame.
    std::string foreground_under;
    // Fed to the library as the pointer while the window is passive (or there is none); an x
    // below -1e37 means "no pointer".
    float synthetic_pointer[2] = {-3e38f, -3e38f};
    // A tour's buttons and keys: while test_input_on they replace the window's own each frame.
    imgui_compat::TestInput test_input;
    bool test_input_on = false;
    // The pad while it drives the menus, set before each begin_frame (empty: no pad does, or it
    // drives something else): the library's gamepad navigation and pointer buttons; pad_wheel is
    // the right stick's scrolling for this frame, in wheel steps.
    std::optional<PadState> pad;
    float pad_wheel = 0;
    uint8_t started = 0;
    // Above 0 and without a platform back end: every frame advances the UI's time by this many
    // seconds instead of the clock's (pictures and tests that must come out the same every run).
    float fixed_frame_time = 0;
    // Where load_font looks; the system's font folder unless set before init.
    std::filesystem::path font_folder;

    UiLayer();
    ~UiLayer();
    UiLayer(const UiLayer&) = delete;
    UiLayer& operator=(const UiLayer&) = delete;

    ImFont* regular() const { return fonts[kFontRegular]; }
    ImFont* semibold() const { return fonts[kFontSemibold]; }
    ImFont* display() const { return fonts[kFontDisplay]; }
    ImFont* mono() const { return fonts[kFontMono]; }
    ImFont* heavy() const { return fonts[kFontHeavy]; }
    ImFont* dazudad() const { return fonts[kFontDazudad]; }
    ImFont* dazudad_bold() const { return fonts[kFontDazudadBold]; }
    ImFont* korean() const { return fonts[kFontKorean]; }

    // A window without a native handle (never created) runs the library without a platform
    // back end: the display is the device's back buffer and the pointer the synthetic one.
    bool init(Window& window, Device& device, UiStyleFn style_fn);
    void shutdown();
    void begin_frame(float scale);
    void end_frame();
    // One font file of the font folder at a pixel size; null, silently, when there is no file.
    // korean_glyphs adds the Hangul syllables to the atlas.
    ImFont* load_font(const char* file, float size, bool korean_glyphs = false);

private:
    void load_fonts(float scale);

    ImGuiContext* context_ = nullptr;
    bool platform_ = false;  // the platform back end (SDL's, or Win32's on Windows) runs
    imgui_compat::InputQueue keys_;  // the window's key changes not yet handed to a frame
    int32_t font_pixels_ = 0;  // regular's size the atlas was last built at
    double last_frame_ = 0;
};

}  // namespace eng
