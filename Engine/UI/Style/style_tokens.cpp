/*
 * Translates between a small set of theme tokens and the full colour table of the ImGui style. In
 * one direction, DefaultTokenColors reads the tokens out of a style; in the other,
 * DeriveStyleColors expands tokens into a StyleColors array and SetStyleColors copies that into
 * the style, with ApplyTokenColors running both steps on the current context. StyleColor indices
 * never go straight into style.Colors: they pass through style_colour_slot first, because the
 * library in use may order or lack colours differently.
 */
#include "Engine/UI/Style/style_tokens.h"

#include <algorithm>

#include "Engine/UI/imgui_compat.h"

namespace Tessel {

// Linear scan that stops at the first equal name. An alias is simply a second row with the same
// token, so both "text" and "text-primary" return StyleToken_Text.
int FindStyleToken(std::string_view name) {
    for (const StyleTokenName& t : StyleTokens) {
        if (name == t.Name) return t.Token;
    }
    return -1;
}

// Leaves out untouched when it returns false, so a caller can preload a fallback;
// DefaultTokenColors relies on this.
bool GetStyleColor(const ImGuiStyle& style, int colour, ImVec4& out) {
    int slot = eng::imgui_compat::style_colour_slot(colour);
    if (slot < 0 || slot >= ImGuiCol_COUNT) return false;
    out = style.Colors[slot];
    return true;
}

void SetStyleColors(ImGuiStyle& style, const StyleColors& colours) {
    for (int i = 0; i < StyleColor_COUNT; ++i) {
        // i counts in StyleColor order while Colors is indexed by ImGuiCol, so each index is
        // mapped before the write; a slot outside the array is skipped.
        int slot = eng::imgui_compat::style_colour_slot(i);
        if (slot >= 0 && slot < ImGuiCol_COUNT) style.Colors[slot] = colours[size_t(i)];
    }
}

void DefaultTokenColors(const ImGuiStyle& style, TokenColors& out) {
    auto from = [&](int token, int colour) {
        // Opaque black remains as the token's colour when this library version lacks the source
        // colour.
        ImVec4 c(0, 0, 0, 1);
        GetStyleColor(style, colour, c);
        out[size_t(token)] = c;
    };
    from(StyleToken_Background, StyleColor_WindowBg);
    // Surface is read from the popup background, but DeriveStyleColors brightens surface by 0.04
    // for popups. Reading tokens and applying them again is therefore not an identity: a popup
    // channel of 0.10 comes back as 0.14.
    from(StyleToken_Surface, StyleColor_PopupBg);
    from(StyleToken_Border, StyleColor_Border);
    from(StyleToken_Primary, StyleColor_ButtonActive);
    from(StyleToken_Secondary, StyleColor_ButtonHovered);
    from(StyleToken_Text, StyleColor_Text);
    from(StyleToken_TextDim, StyleColor_TextDisabled);
    out[StyleToken_Error] = ImVec4(0.9f, 0.2f, 0.2f, 1);
    from(StyleToken_Warning, StyleColor_DragDropTarget);
    out[StyleToken_Success] = ImVec4(0.2f, 0.8f, 0.4f, 1);
    out[StyleToken_Info] = ImVec4(0.3f, 0.8f, 0.9f, 1);
    out[StyleToken_Overlay] = ImVec4(0, 0, 0, 1);
}

void DefaultTokenColors(TokenColors& out) { DefaultTokenColors(ImGui::GetStyle(), out); }

namespace {

// Linear blend of all four channels, alpha included: t = 0 gives a and t = 1 gives b.
ImVec4 mix(const ImVec4& a, const ImVec4& b, float t) {
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                  a.w + (b.w - a.w) * t);
}

// Adds x to red, green and blue, each kept in 0..1; alpha stays.
ImVec4 plus(const ImVec4& a, float x) {
    return ImVec4(std::clamp(a.x + x, 0.0f, 1.0f), std::clamp(a.y + x, 0.0f, 1.0f),
                  std::clamp(a.z + x, 0.0f, 1.0f), a.w);
}

// Replaces the alpha rather than scaling it, so a token's own transparency is lost in colours
// built with this.
ImVec4 alpha(const ImVec4& a, float w) { return ImVec4(a.x, a.y, a.z, w); }

}  // namespace

// Assigns all 63 entries of c. A new StyleColor needs a line here too, otherwise ApplyTokenColors
// would write the zeroed ImVec4 it starts with, which is transparent black. The error, success and
// info tokens are not read, so changing them does not alter the style.
void DeriveStyleColors(const TokenColors& t, StyleColors& c) {
    const ImVec4& bg = t[StyleToken_Background];
    const ImVec4& surface = t[StyleToken_Surface];
    const ImVec4& border = t[StyleToken_Border];
    const ImVec4& primary = t[StyleToken_Primary];
    const ImVec4& secondary = t[StyleToken_Secondary];
    const ImVec4& text = t[StyleToken_Text];
    const ImVec4& warning = t[StyleToken_Warning];
    const ImVec4& overlay = t[StyleToken_Overlay];
    // Base of the tab family, halfway between background and surface. With channels 0.1 and 0.2 it
    // is 0.15, which makes a dimmed tab 0.07 and a dimmed selected one 0.11.
    const ImVec4 tab = mix(bg, surface, 0.5f);
    c[StyleColor_Text] = text;
    c[StyleColor_TextDisabled] = t[StyleToken_TextDim];
    c[StyleColor_WindowBg] = bg;
    c[StyleColor_ChildBg] = plus(surface, -0.04f);
    c[StyleColor_PopupBg] = plus(surface, 0.04f);
    c[StyleColor_Border] = border;
    c[StyleColor_BorderShadow] = alpha(border, 0.08f);
    c[StyleColor_FrameBg] = mix(bg, surface, 0.6f);
    c[StyleColor_FrameBgHovered] = mix(surface, secondary, 0.3f);
    c[StyleColor_FrameBgActive] = mix(surface, primary, 0.4f);
    // On a dark theme the clamp in plus takes over: a background channel of 0.1 ends at 0, not at
    // -0.05.
    c[StyleColor_TitleBg] = plus(bg, -0.15f);
    c[StyleColor_TitleBgActive] = mix(bg, primary, 0.25f);
    c[StyleColor_TitleBgCollapsed] = alpha(bg, 0.75f);
    c[StyleColor_MenuBarBg] = plus(bg, -0.15f);
    c[StyleColor_ScrollbarBg] = bg;
    c[StyleColor_ScrollbarGrab] = border;
    c[StyleColor_ScrollbarGrabHovered] = secondary;
    c[StyleColor_ScrollbarGrabActive] = primary;
    c[StyleColor_CheckMark] = primary;
    c[StyleColor_CheckboxSelectedBg] = primary;
    c[StyleColor_SliderGrab] = primary;
    c[StyleColor_SliderGrabActive] = plus(primary, 0.15f);
    // Interactive fills start from surface and move toward an accent. With surface 0.2 and primary
    // 0.6 in one channel, the button gets 0.2 + 0.4 * 0.35 = 0.34.
    c[StyleColor_Button] = mix(surface, primary, 0.35f);
    c[StyleColor_ButtonHovered] = mix(surface, secondary, 0.5f);
    c[StyleColor_ButtonActive] = primary;
    c[StyleColor_Header] = mix(surface, primary, 0.2f);
    c[StyleColor_HeaderHovered] = mix(surface, secondary, 0.35f);
    c[StyleColor_HeaderActive] = mix(surface, primary, 0.45f);
    c[StyleColor_Separator] = border;
    c[StyleColor_SeparatorHovered] = secondary;
    c[StyleColor_SeparatorActive] = primary;
    c[StyleColor_ResizeGrip] = alpha(border, 0.2f);
    c[StyleColor_ResizeGripHovered] = secondary;
    c[StyleColor_ResizeGripActive] = primary;
    c[StyleColor_InputTextCursor] = text;
    c[StyleColor_TabHovered] = secondary;
    c[StyleColor_Tab] = tab;
    c[StyleColor_TabSelected] = primary;
    c[StyleColor_TabSelectedOverline] = plus(primary, 0.1f);
    c[StyleColor_TabDimmed] = plus(tab, -0.08f);
    c[StyleColor_TabDimmedSelected] = plus(tab, -0.04f);
    c[StyleColor_TabDimmedSelectedOverline] = alpha(border, 0.6f);
    c[StyleColor_PlotLines] = secondary;
    c[StyleColor_PlotLinesHovered] = primary;
    c[StyleColor_PlotHistogram] = mix(primary, secondary, 0.5f);
    c[StyleColor_PlotHistogramHovered] = primary;
    c[StyleColor_TableHeaderBg] = plus(surface, -0.1f);
    c[StyleColor_TableBorderStrong] = border;
    c[StyleColor_TableBorderLight] = alpha(border, 0.5f);
    // Ordinary rows are fully transparent and alternate rows get a faint surface tint, so the
    // striping sits on top of whatever the window draws behind the table.
    c[StyleColor_TableRowBg] = alpha(bg, 0);
    c[StyleColor_TableRowBgAlt] = alpha(surface, 0.15f);
    c[StyleColor_TextLink] = plus(primary, 0.08f);
    c[StyleColor_TextSelectedBg] = alpha(primary, 0.35f);
    c[StyleColor_TreeLines] = border;
    c[StyleColor_DragDropTarget] = warning;
    c[StyleColor_DragDropTargetBg] = alpha(warning, 0.15f);
    c[StyleColor_UnsavedMarker] = warning;
    c[StyleColor_NavCursor] = primary;
    c[StyleColor_NavWindowingHighlight] = alpha(primary, 0.7f);
    // The dimming strength is fixed here; only the overlay token's red, green and blue matter.
    c[StyleColor_NavWindowingDimBg] = alpha(overlay, 0.2f);
    c[StyleColor_ModalWindowDimBg] = alpha(overlay, 0.35f);
    c[StyleColor_DockingPreview] = alpha(primary, 0.7f);
    c[StyleColor_DockingEmptyBg] = bg;
}

// Needs a current ImGui context, and changes its live style immediately. BeginStyleTransition uses
// that to compute its target in place.
void ApplyTokenColors(const TokenColors& tokens) {
    StyleColors colours;
    DeriveStyleColors(tokens, colours);
    SetStyleColors(ImGui::GetStyle(), colours);
}

}  // namespace Tessel
