#pragma once
// Style tokens: twelve named colours that describe a theme. Every colour of the UI style is
// derived from them by fixed rules, so a stylesheet names a handful of colours and restyles
// every widget.
#include <imgui.h>

#include <array>
#include <string_view>

namespace Tessel {

enum StyleToken : int {
    StyleToken_Background = 0,
    StyleToken_Surface,
    StyleToken_Border,
    StyleToken_Primary,
    StyleToken_Secondary,
    StyleToken_Text,
    StyleToken_TextDim,
    StyleToken_Error,
    StyleToken_Warning,
    StyleToken_Success,
    StyleToken_Info,
    StyleToken_Overlay,
    StyleToken_COUNT
};

struct StyleTokenName {
    const char* Name;
    int Token;
};

// Searched in this order; "text-primary" is another name of "text".
inline constexpr StyleTokenName StyleTokens[] = {
    {"background", StyleToken_Background}, {"surface", StyleToken_Surface},
    {"border", StyleToken_Border},         {"primary", StyleToken_Primary},
    {"secondary", StyleToken_Secondary},   {"text", StyleToken_Text},
    {"text-primary", StyleToken_Text},     {"text-dim", StyleToken_TextDim},
    {"error", StyleToken_Error},           {"warning", StyleToken_Warning},
    {"success", StyleToken_Success},       {"info", StyleToken_Info},
    {"overlay", StyleToken_Overlay},
};

// The token index of a name (exact, case-sensitive), or -1.
int FindStyleToken(std::string_view name);

using TokenColors = std::array<ImVec4, StyleToken_COUNT>;

// The style colours of the newest UI library layout, in its order. The library version in use
// may have fewer; imgui_compat maps them by name.
enum StyleColor : int {
    StyleColor_Text = 0,
    StyleColor_TextDisabled,
    StyleColor_WindowBg,
    StyleColor_ChildBg,
    StyleColor_PopupBg,
    StyleColor_Border,
    StyleColor_BorderShadow,
    StyleColor_FrameBg,
    StyleColor_FrameBgHovered,
    StyleColor_FrameBgActive,
    StyleColor_TitleBg,
    StyleColor_TitleBgActive,
    StyleColor_TitleBgCollapsed,
    StyleColor_MenuBarBg,
    StyleColor_ScrollbarBg,
    StyleColor_ScrollbarGrab,
    StyleColor_ScrollbarGrabHovered,
    StyleColor_ScrollbarGrabActive,
    StyleColor_CheckMark,
    StyleColor_CheckboxSelectedBg,
    StyleColor_SliderGrab,
    StyleColor_SliderGrabActive,
    StyleColor_Button,
    StyleColor_ButtonHovered,
    StyleColor_ButtonActive,
    StyleColor_Header,
    StyleColor_HeaderHovered,
    StyleColor_HeaderActive,
    StyleColor_Separator,
    StyleColor_SeparatorHovered,
    StyleColor_SeparatorActive,
    StyleColor_ResizeGrip,
    StyleColor_ResizeGripHovered,
    StyleColor_ResizeGripActive,
    StyleColor_InputTextCursor,
    StyleColor_TabHovered,
    StyleColor_Tab,
    StyleColor_TabSelected,
    StyleColor_TabSelectedOverline,
    StyleColor_TabDimmed,
    StyleColor_TabDimmedSelected,
    StyleColor_TabDimmedSelectedOverline,
    StyleColor_PlotLines,
    StyleColor_PlotLinesHovered,
    StyleColor_PlotHistogram,
    StyleColor_PlotHistogramHovered,
    StyleColor_TableHeaderBg,
    StyleColor_TableBorderStrong,
    StyleColor_TableBorderLight,
    StyleColor_TableRowBg,
    StyleColor_TableRowBgAlt,
    StyleColor_TextLink,
    StyleColor_TextSelectedBg,
    StyleColor_TreeLines,
    StyleColor_DragDropTarget,
    StyleColor_DragDropTargetBg,
    StyleColor_UnsavedMarker,
    StyleColor_NavCursor,
    StyleColor_NavWindowingHighlight,
    StyleColor_NavWindowingDimBg,
    StyleColor_ModalWindowDimBg,
    StyleColor_DockingPreview,
    StyleColor_DockingEmptyBg,
    StyleColor_COUNT
};
static_assert(StyleColor_COUNT == 63);

using StyleColors = std::array<ImVec4, StyleColor_COUNT>;

// The colour of `colour` in the style, or false when this library version has no such colour.
bool GetStyleColor(const ImGuiStyle& style, int colour, ImVec4& out);
// Writes every colour this library version has; the others are dropped.
void SetStyleColors(ImGuiStyle& style, const StyleColors& colours);

// Tokens taken from the current UI style (the fixed ones for error, success, info, overlay).
void DefaultTokenColors(TokenColors& out);
void DefaultTokenColors(const ImGuiStyle& style, TokenColors& out);
// Every style colour from the tokens.
void DeriveStyleColors(const TokenColors& tokens, StyleColors& out);
// Derives into the current UI style's colours at once; sizes are left alone.
void ApplyTokenColors(const TokenColors& tokens);

}  // namespace Tessel
