#pragma once
// Stylesheets: a small CSS-like text that sets the theme's token colours and a few sizes, with
// ":root" variables and the colour functions lighten and darken:
//
//   :root { primary: #3a7bd5; radius: 4px; accent: #f80; }
//   Button:hover { background: lighten($accent, 10%); }
//
// Applied at once or as a style transition. The text comes from data files: errors are reported
// as "line N: what", and the UI is left unchanged by a failed load.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "Engine/UI/Style/style_tokens.h"

namespace Tessel {

struct StyleValue {
    int32_t Kind = 0;  // 0 none (after an error), 1 colour, 2 number
    ImVec4 Color = ImVec4(0, 0, 0, 1);
    float Number = 0;
    bool Percent = false;  // the number was written with "%"
};

struct StyleVariable {
    char Name[64] = {};
    StyleValue Value;
};

struct StyleSheetTheme {
    TokenColors Colors{};
    bool Set[StyleToken_COUNT] = {};
    float FrameRounding = -1;
    float WindowRounding = -1;
    float FramePaddingX = -1;  // no property sets these; kept for the applier
    float FramePaddingY = -1;
};

struct StyleSheetResult {
    const char* Message = nullptr;  // null on success
    bool Ok = false;
};

// The state of one parse: the text, the line, the first error and the ":root" variables.
struct StyleParser {
    const char* Text = nullptr;
    size_t Length = 0;
    size_t Pos = 0;
    int32_t Line = 1;
    bool Failed = false;
    char Message[160] = {};
    StyleVariable Variables[64];
    int32_t VariableCount = 0;
};

inline constexpr int32_t kStyleMaxVariables = 64;
inline constexpr size_t kStyleMaxName = 63;

// Parses; true on success. On failure false, `message` (if given) pointing at a buffer of the
// current UI context that the next failing parse overwrites (without a context, at a fixed text
// without the line).
bool ParseStyleSheet(const char* text, size_t length, StyleSheetTheme& theme,
                     const char** message);
// One value at the parser's position (after whitespace and comments).
StyleValue ParseStyleValue(StyleParser& parser);
// Stores one declaration; selectors and properties not listed are ignored.
void ApplyStyleRule(StyleParser& parser, StyleSheetTheme& theme, const char* selector,
                    const char* property, const StyleValue& value);

// Parses and applies: tokens from the current style with the sheet's on top, at once or as a
// transition of transition_ms; then the sizes.
StyleSheetResult LoadStyleSheet(const char* text, size_t length, float transition_ms);
StyleSheetResult LoadStyleSheetFile(const char* path, float transition_ms);

// The file the frame hook Tessel::WatchStyleSheet reloads whenever its modification time
// changes; an empty path stops watching. The current UI context's, as the transition is.
void SetWatchedStyleSheet(const std::filesystem::path& path);

}  // namespace Tessel
