#include "Engine/UI/Style/style_sheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "Engine/Core/files.h"
#include "Engine/UI/Style/style_transition.h"
#include "Engine/UI/tessel_hooks.h"
#include "Engine/UI/toolkit_state.h"

namespace Tessel {

namespace {

// The style sheets' part of the current context's toolkit state; null without a context.
ToolkitState::Style* sheet_state() {
    ToolkitState* state = CurrentToolkitState();
    return state ? &state->style : nullptr;
}

bool at_end(const StyleParser& p) { return p.Pos >= p.Length; }

char peek(const StyleParser& p, size_t ahead = 0) {
    return p.Pos + ahead < p.Length ? p.Text[p.Pos + ahead] : '\0';
}

bool starts_with(const StyleParser& p, const char* word) {
    size_t n = std::strlen(word);
    return p.Length - p.Pos >= n && std::memcmp(p.Text + p.Pos, word, n) == 0;
}

// Only the first error is kept. The message texts are fixed; the stylesheet's own text never
// reaches a format.
void fail(StyleParser& p, const char* what) {
    if (p.Failed) return;
    p.Failed = true;
    std::snprintf(p.Message, sizeof p.Message, "line %d: %s", int(p.Line), what);
}

void skip_space(StyleParser& p) {
    while (!at_end(p)) {
        char c = peek(p);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (c == '\n') ++p.Line;
            ++p.Pos;
        } else if (c == '/' && peek(p, 1) == '*') {
            p.Pos += 2;
            while (!at_end(p) && !(peek(p) == '*' && peek(p, 1) == '/')) {
                if (peek(p) == '\n') ++p.Line;
                ++p.Pos;
            }
            p.Pos = std::min(p.Pos + 2, p.Length);  // an unclosed comment runs to the end
        } else {
            return;
        }
    }
}

bool name_char(char c, bool colon) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || (colon && c == ':');
}

// Up to 63 name characters into out; the count read.
size_t read_name(StyleParser& p, bool colon, char (&out)[64]) {
    size_t n = 0;
    while (n < kStyleMaxName && !at_end(p) && name_char(peek(p), colon)) out[n++] = p.Text[p.Pos++];
    out[n] = '\0';
    return n;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

StyleValue none(StyleParser& p, const char* what) {
    fail(p, what);
    return StyleValue{};
}

StyleValue parse_hex(StyleParser& p) {
    ++p.Pos;  // '#'
    const char* digits = p.Text + p.Pos;
    size_t n = 0;
    while (!at_end(p) && hex_digit(peek(p)) >= 0) {
        ++n;
        ++p.Pos;
    }
    uint8_t rgba[4] = {0, 0, 0, 255};
    if (n == 3) {
        for (int i = 0; i < 3; ++i) rgba[i] = uint8_t(hex_digit(digits[i]) * 17);
    } else if (n == 6 || n == 8) {
        for (size_t i = 0; i < n / 2; ++i) {
            rgba[i] = uint8_t(hex_digit(digits[2 * i]) * 16 + hex_digit(digits[2 * i + 1]));
        }
    } else {
        return none(p, "invalid hex color");
    }
    StyleValue v;
    v.Kind = 1;
    v.Color = ImVec4(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
    return v;
}

StyleValue parse_variable(StyleParser& p) {
    ++p.Pos;  // '$'
    char name[64];
    read_name(p, false, name);
    for (int32_t i = 0; i < p.VariableCount; ++i) {
        if (std::strcmp(p.Variables[i].Name, name) == 0) return p.Variables[i].Value;
    }
    return none(p, "unknown variable");
}

StyleValue parse_function(StyleParser& p, bool lighten) {
    p.Pos += lighten ? 7 : 6;
    skip_space(p);
    if (peek(p) != '(' || at_end(p)) return none(p, "expected '(' after function");
    ++p.Pos;
    StyleValue colour = ParseStyleValue(p);
    if (colour.Kind == 0) return StyleValue{};
    skip_space(p);
    if (at_end(p) || peek(p) != ',') return none(p, "expected ',' in function");
    ++p.Pos;
    StyleValue amount = ParseStyleValue(p);
    if (amount.Kind == 0) return StyleValue{};
    skip_space(p);
    if (at_end(p) || peek(p) != ')') return none(p, "expected ')' after function");
    ++p.Pos;
    if (colour.Kind != 1) return none(p, "function expects a color");
    float x = amount.Kind == 2 ? (amount.Percent ? amount.Number / 100 : amount.Number) : 0;
    if (!lighten) x = -x;
    StyleValue v;
    v.Kind = 1;
    v.Color = ImVec4(std::clamp(colour.Color.x + x, 0.0f, 1.0f),
                     std::clamp(colour.Color.y + x, 0.0f, 1.0f),
                     std::clamp(colour.Color.z + x, 0.0f, 1.0f), colour.Color.w);
    return v;
}

// A decimal number the same in every locale (a decimal comma in the user's locale must not
// change what a stylesheet means). Infinities and NaN are refused: no size or amount wants them.
StyleValue parse_number(StyleParser& p) {
    const char* first = p.Text + p.Pos;
    const char* last = p.Text + p.Length;
    const char* digits = first;
    if (digits < last && *digits == '+') ++digits;  // from_chars takes no plus sign
    float number = 0;
    auto [end, ec] = std::from_chars(digits, last, number, std::chars_format::general);
    if (ec != std::errc() || end == digits || !std::isfinite(number) ||
        (digits != first && *digits == '-')) {
        return none(p, "expected a value");
    }
    p.Pos = size_t(end - p.Text);
    StyleValue v;
    v.Kind = 2;
    v.Number = number;
    if (peek(p) == '%' && !at_end(p)) {
        v.Percent = true;
        ++p.Pos;
    } else if (starts_with(p, "px")) {
        p.Pos += 2;
    }
    return v;
}

void copy_name(char (&out)[64], const char* name) {
    std::snprintf(out, sizeof out, "%s", name);
}

}  // namespace

StyleValue ParseStyleValue(StyleParser& p) {
    skip_space(p);
    if (at_end(p)) return none(p, "unexpected end of value");
    const char c = peek(p);
    if (c == '#') return parse_hex(p);
    if (c == '$') return parse_variable(p);
    if (p.Length - p.Pos >= 7) {
        if (starts_with(p, "lighten")) return parse_function(p, true);
        if (starts_with(p, "darken")) return parse_function(p, false);
    }
    return parse_number(p);
}

void ApplyStyleRule(StyleParser& p, StyleSheetTheme& theme, const char* selector,
                    const char* property, const StyleValue& value) {
    const bool colour = value.Kind == 1, number = value.Kind == 2;
    auto set_token = [&](int token) {
        if (!colour) return;
        theme.Colors[size_t(token)] = value.Color;
        theme.Set[token] = true;
    };
    auto is = [](const char* a, const char* b) { return std::strcmp(a, b) == 0; };
    if (is(selector, ":root")) {
        StyleVariable* slot = nullptr;
        for (int32_t i = 0; i < p.VariableCount; ++i) {
            if (is(p.Variables[i].Name, property)) slot = &p.Variables[i];
        }
        if (!slot && p.VariableCount < kStyleMaxVariables) {
            slot = &p.Variables[p.VariableCount++];
            copy_name(slot->Name, property);
        }
        if (slot) slot->Value = value;
        int token = FindStyleToken(property);
        if (token >= 0) set_token(token);
        if ((is(property, "radius") || is(property, "rounding")) && number) {
            theme.FrameRounding = value.Number;
        }
    } else if (is(selector, "Button")) {
        if (is(property, "background")) set_token(StyleToken_Primary);
        if (is(property, "rounding") && number) theme.FrameRounding = value.Number;
    } else if (is(selector, "Button:hover")) {
        if (is(property, "background")) set_token(StyleToken_Secondary);
    } else if (is(selector, "Window")) {
        if (is(property, "background")) set_token(StyleToken_Background);
        if (is(property, "border")) set_token(StyleToken_Border);
        if (is(property, "rounding") && number) theme.WindowRounding = value.Number;
    } else if (is(selector, "Text")) {
        if (is(property, "color")) set_token(StyleToken_Text);
    }
}

namespace {

// Grammar errors end the parse at once; a value error lets the rest of its rule be read (so a
// later grammar error in it does not hide the first message) and ends the parse at its "}".
void parse_rules(StyleParser& p, StyleSheetTheme& theme) {
    for (;;) {
        skip_space(p);
        if (at_end(p)) return;
        char selector[64];
        if (read_name(p, true, selector) == 0) return fail(p, "expected a selector");
        skip_space(p);
        if (at_end(p) || peek(p) != '{') return fail(p, "expected '{'");
        ++p.Pos;
        for (;;) {
            skip_space(p);
            if (at_end(p)) return fail(p, "unterminated block");
            if (peek(p) == '}') {
                ++p.Pos;
                break;
            }
            char property[64];
            if (read_name(p, false, property) == 0) return fail(p, "expected a property");
            skip_space(p);
            if (at_end(p) || peek(p) != ':') return fail(p, "expected ':'");
            ++p.Pos;
            StyleValue value = ParseStyleValue(p);
            if (value.Kind != 0 && !p.Failed) ApplyStyleRule(p, theme, selector, property, value);
            skip_space(p);
            if (at_end(p)) return fail(p, "unterminated block");
            if (peek(p) == ';') ++p.Pos;
        }
        if (p.Failed) return;
    }
}

}  // namespace

bool ParseStyleSheet(const char* text, size_t length, StyleSheetTheme& theme,
                     const char** message) {
    // The variables make the parser a few kilobytes: kept off the stack.
    auto p = std::make_unique<StyleParser>();
    p->Text = text ? text : "";
    p->Length = text ? length : 0;
    theme = StyleSheetTheme{};
    parse_rules(*p, theme);
    if (!p->Failed) {
        if (message) *message = nullptr;
        return true;
    }
    if (message) {
        // Without a context there is no buffer for the line's message to outlive the parse.
        ToolkitState::Style* sheets = sheet_state();
        if (sheets) std::memcpy(sheets->message, p->Message, sizeof sheets->message);
        *message = sheets ? sheets->message : "stylesheet parse error";
    }
    return false;
}

StyleSheetResult LoadStyleSheet(const char* text, size_t length, float transition_ms) {
    StyleSheetTheme theme;
    const char* message = nullptr;
    if (!ParseStyleSheet(text, length, theme, &message)) {
        return {message && *message ? message : "stylesheet parse error", false};
    }
    TokenColors tokens;
    DefaultTokenColors(tokens);
    for (int i = 0; i < StyleToken_COUNT; ++i) {
        if (theme.Set[i]) tokens[size_t(i)] = theme.Colors[size_t(i)];
    }
    // A length of 0 also ends a transition in flight, which would otherwise overwrite these
    // colours on its next step.
    BeginStyleTransition(tokens, transition_ms);
    // During a transition the sizes go to its target only, so that they blend there rather than
    // jump this frame and back on the next.
    ImGuiStyle* target = StyleTransitionTarget();
    ImGuiStyle& style = target ? *target : ImGui::GetStyle();
    if (theme.FrameRounding >= 0) style.FrameRounding = theme.FrameRounding;
    if (theme.WindowRounding >= 0) style.WindowRounding = theme.WindowRounding;
    if (theme.FramePaddingX >= 0) {
        style.FramePadding = ImVec2(theme.FramePaddingX,
                                    theme.FramePaddingY >= 0 ? theme.FramePaddingY : style.FramePadding.y);
    }
    return {nullptr, true};
}

StyleSheetResult LoadStyleSheetFile(const char* path, float transition_ms) {
    if (!path) return {"could not open stylesheet file", false};
    auto bytes = eng::fs::read_file(path);
    if (!bytes) return {"could not open stylesheet file", false};
    return LoadStyleSheet(reinterpret_cast<const char*>(bytes->data()), bytes->size(), transition_ms);
}

void SetWatchedStyleSheet(const std::filesystem::path& path) {
    ToolkitState::Style* w = sheet_state();
    if (!w) return;
    w->watched = path;
    w->watch_enabled = !path.empty();
    w->watched_time = 0;
}

// The frame hook: reloads the watched file when its modification time changes. A failed load
// leaves the style as it was; the next change tries again.
void WatchStyleSheet(float transition_ms) {
    ToolkitState::Style* w = sheet_state();
    if (!w || !w->watch_enabled) return;
    std::error_code ec;
    auto time = std::filesystem::last_write_time(w->watched, ec);
    if (ec) return;
    int64_t t = int64_t(time.time_since_epoch().count());
    if (t == 0 || t == w->watched_time) return;
    w->watched_time = t;
    LoadStyleSheetFile(w->watched.string().c_str(), transition_ms);
}

}  // namespace Tessel
