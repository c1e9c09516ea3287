#include "Engine/UI/ui_layer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/clock.h"
#include "Engine/Platform/window.h"
#include "Engine/Render/device.h"
#include "Engine/UI/Motion/motion.h"
#include "Engine/UI/imgui_compat.h"
#include "Engine/UI/tessel_hooks.h"
#include "Engine/UI/ui_fonts.h"

namespace eng {
namespace {

// Hangul: the compatibility jamo and the syllables.
constexpr ImWchar kHangul[] = {0x3131, 0x318E, 0xAC00, 0xD7A3, 0};

// The Korean font's Hangul merged into the font added last, so that text in that face draws
// Korean glyph by glyph instead of as "?".
void merge_hangul(const std::filesystem::path& folder, const UiFontFile& korean, float pixels) {
    for (const char* file : {korean.first, korean.second}) {
        if (!file) continue;
        const std::filesystem::path path = folder / file;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        ImFontConfig config;
        config.MergeMode = true;
        // Eleven thousand syllables a face: without the horizontal oversampling, which would
        // triple their room in the atlas.
        config.OversampleH = 1;
        config.PixelSnapH = true;
        ImGui::GetIO().Fonts->AddFontFromFileTTF(path.string().c_str(), pixels, &config, kHangul);
        return;
    }
}

}  // namespace

UiLayer::UiLayer() : font_folder(system_font_folder()) {}

UiLayer::~UiLayer() {
    shutdown();
    // A failed init leaves the context; it goes with the layer.
    if (context_) ImGui::DestroyContext(context_);
    context_ = nullptr;
}

bool UiLayer::init(Window& w, Device& d, UiStyleFn fn) {
    window = &w;
    device = &d;
    style_fn = fn;
    if (!context_) {
        context_ = ImGui::CreateContext();
        Tessel::InstallMotionHooks(context_);
    }
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

    load_fonts(1.0f);

    platform_ = false;
    if (w.handle) {
        if (!imgui_compat::platform_init(w, keys_)) return false;
        platform_ = true;
    } else {
        imgui_compat::headless_init();
    }
    if (!d.ui_init()) return false;
    last_frame_ = clock_seconds();
    started = 1;
    return true;
}

void UiLayer::shutdown() {
    if (!started) return;
    ImGui::SetCurrentContext(context_);
    device->ui_shutdown();
    if (platform_) {
        imgui_compat::platform_shutdown(*window, keys_);
        platform_ = false;
    }
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    for (auto& f : fonts) f = nullptr;
    scale = 0;
    font_pixels_ = 0;
    started = 0;
}

ImFont* UiLayer::load_font(const char* file, float size, bool korean_glyphs) {
    if (!file) return nullptr;
    std::filesystem::path path = font_folder / file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    return imgui_compat::add_font(path, size, korean_glyphs);
}

void UiLayer::load_fonts(float s) {
    imgui_compat::clear_fonts();
    const UiFontFile* table = ui_font_files();
    for (int i = 0; i < kFontCount; ++i) {
        const UiFontFile& f = table[i];
        float pixels = std::round(f.size * s);
        fonts[i] = load_font(f.first, pixels, f.korean);
        if (!fonts[i] && f.second) fonts[i] = load_font(f.second, pixels, f.korean);
        // The bold classic face is the edit boxes' face: what players type there is Hangul too.
        if (fonts[i] && (i == kFontRegular || i == kFontDazudad || i == kFontDazudadBold))
            merge_hangul(font_folder, table[kFontKorean], pixels);
    }
    apply_font_fallbacks(fonts, imgui_compat::add_default_font, 13 * s);
    imgui_compat::set_default_font(fonts[kFontRegular]);
    font_pixels_ = int32_t(std::lround(16 * s));
}

void UiLayer::begin_frame(float wanted) {
    if (!started) return;
    ImGui::SetCurrentContext(context_);
    float s = std::clamp(wanted, 0.5f, 4.0f);
    if (!(s == s)) s = 1;  // NaN
    s = std::round(s * 40) / 40;
    if (std::fabs(s - scale) > 0.001f) {
        scale = s;
        // From a fresh default style each time, so repeated changes do not compound.
        ImGuiStyle& style = ImGui::GetStyle();
        style = ImGuiStyle();
        if (style_fn) style_fn(style);
        style.ScaleAllSizes(s);
        // The fonts are rasterised at the new size; the device makes the atlas texture anew.
        if (int32_t(std::lround(16 * s)) != font_pixels_) {
            load_fonts(s);
            device->ui_shutdown();
            device->ui_init();
        }
    }
    device->ui_new_frame();
    double now = clock_seconds();
    float dt = fixed_frame_time > 0 ? fixed_frame_time : float(now - last_frame_);
    last_frame_ = now;
    if (platform_) {
        imgui_compat::platform_new_frame(keys_);
    } else {
        imgui_compat::headless_new_frame(float(device->width), float(device->height), dt);
    }
    if (!platform_ || window->passive) {
        imgui_compat::set_pointer(synthetic_pointer[0], synthetic_pointer[1]);
    }
    if (test_input_on) test_input.apply();
    imgui_compat::set_pad(pad ? &*pad : nullptr, pad ? pad_wheel : 0.0f);
    ImGui::NewFrame();
    Tessel::FlushDeferred();
    Tessel::UpdateStyleTransition();
    Tessel::WatchStyleSheet(150);
}

void UiLayer::end_frame() {
    if (!started) return;
    ImGui::SetCurrentContext(context_);
    if (top_margin > 0) imgui_compat::shrink_work_area(top_margin);
    Tessel::RenderNotifications();
    Tessel::CommandPalette();
    ImGui::EndFrame();
    Tessel::RaiseNotifications();
    ImGui::Render();
    if (!foreground_under.empty()) imgui_compat::draw_foreground_under(foreground_under.c_str());
    foreground_under.clear();
    device->ui_render();
}

}  // namespace eng
