/*
 * Adapts Dear ImGui 1.86 and its internals to plain functions for input, text, windows, navigation
 * and draw lists. Input setters write ImGuiIO directly and the library picks the values up at its
 * next NewFrame, while the memory needed between calls (held pad buttons, platform flags, saved
 * font scales, touch) sits in the toolkit state of the current context. Drawing helpers append to
 * a draw list during the frame, whereas draw_foreground_under and append_to_draw_data edit the
 * finished draw data and so belong between Render and the back end. Functions that test GImGui or
 * the toolkit state give a neutral answer without a context; the others need one.
 */
#include "Engine/UI/imgui_compat.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "Engine/UI/imgui_compat_local.h"
#include "Engine/UI/toolkit_state.h"

namespace eng::imgui_compat {

namespace {
using Input = Tessel::ToolkitState::Input;

// This file's part of the current context's toolkit state; null without a context.
Input* input_state() {
    Tessel::ToolkitState* state = Tessel::CurrentToolkitState();
    return state ? &state->input : nullptr;
}

// A pointer button held by the pad. Without a platform back end, or with one that writes the
// buttons only as their messages come (Win32's), nothing else would let go of it, so its release
// is the pad's to write; SDL's writes the mouse's own state every frame.
void pad_mouse_button(Input& in, int button, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    if (down) io.MouseDown[button] = true;
    else if (in.pad_mouse[button] && !in.platform_buttons) io.MouseDown[button] = false;
    // Stored after the test above, which needs the previous value: the release is written once, on
    // the call where the pad lets go, and later calls leave the button to a real mouse.
    in.pad_mouse[button] = down;
}
}  // namespace

namespace local {
// buttons_every_frame counts only together with on, so without a platform the pad keeps writing
// its own releases.
void set_platform(bool on, bool buttons_every_frame) {
    Input* in = input_state();
    if (!in) return;
    in->platform_keys = on;
    in->platform_buttons = on && buttons_every_frame;
}
// Clears the memory alone and leaves io.MouseDown as it stands, so no release is written for a
// button that was held.
void forget_pad() {
    Input* in = input_state();
    if (!in) return;
    in->pad_a_down = in->pad_a_pointer = false;
    in->pad_mouse[0] = in->pad_mouse[1] = false;
}
}  // namespace local

// Queues one change for apply(). The code is a mouse button below kButtons, kCtrl, or kKeyBase
// plus an index into io.KeysDown.
void TestInput::push(int32_t what, bool down) {
    // A tour asks for a handful of changes a second; a runaway one loses its oldest.
    if (pending_.size() >= 256) pending_.erase(pending_.begin());
    pending_.push_back({what, down});
}

// keys_touched_ is left alone on purpose of the next apply(): it walks that list and writes false
// for the keys it had pressed, which would otherwise stay down in io.
void TestInput::release_all() {
    pending_.clear();
    std::fill(std::begin(buttons_), std::end(buttons_), false);
    ctrl_ = false;
    keys_down_.clear();
}

// Takes the longest run from the front of the queue in which no input changes twice, then writes
// the whole held state to io. A press and release of button 0 queued together are spread over two
// calls, so the library sees one frame with the button down instead of nothing at all.
void TestInput::apply() {
    std::vector<int32_t> changed;
    size_t taken = 0;
    for (; taken < pending_.size(); ++taken) {
        const Change& c = pending_[taken];
        // Stops here instead of skipping ahead, which keeps the order between different inputs.
        // With button down, Ctrl down, button up, Ctrl up queued, one call takes the first two and
        // the next call the rest, so the click stays inside the Ctrl press.
        if (std::find(changed.begin(), changed.end(), c.what) != changed.end()) break;
        changed.push_back(c.what);
        if (c.what == kCtrl) {
            ctrl_ = c.down;
        } else if (c.what >= kKeyBase) {
            // Remembers the keys this object has ever driven; the loop below writes those and
            // leaves the rest of KeysDown to whoever else sets it.
            const int32_t k = c.what - kKeyBase;
            if (std::find(keys_touched_.begin(), keys_touched_.end(), k) == keys_touched_.end())
                keys_touched_.push_back(k);
            // A key is listed once at most, so a single erase is enough to release it after
            // repeated presses.
            const auto at = std::find(keys_down_.begin(), keys_down_.end(), k);
            if (c.down && at == keys_down_.end()) keys_down_.push_back(k);
            if (!c.down && at != keys_down_.end()) keys_down_.erase(at);
        } else if (c.what >= 0 && c.what < kButtons) {
            buttons_[c.what] = c.down;
        }
    }
    // The changes are used up even without a context; the held state keeps them and reaches io on
    // a later call that has one.
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(taken));
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    for (int32_t b = 0; b < kButtons; ++b) io.MouseDown[b] = buttons_[b];
    for (const int32_t k : keys_touched_) {
        // A key index past the end of KeysDown stays in the lists but is not written.
        if (k < IM_ARRAYSIZE(io.KeysDown))
            io.KeysDown[k] = std::find(keys_down_.begin(), keys_down_.end(), k) != keys_down_.end();
    }
    io.KeyCtrl = ctrl_;
    // Replaces the Ctrl bit alone, so Shift, Alt and Super flags set elsewhere survive.
    io.KeyMods = ctrl_ ? (io.KeyMods | ImGuiKeyModFlags_Ctrl) : (io.KeyMods & ~ImGuiKeyModFlags_Ctrl);
}

// Maps each library key to its own number, so GetKeyIndex(k) returns k and KeysDown can be filled
// by ImGuiKey value. With the platform off, letter_key_index gives plain character codes.
void headless_init() {
    local::forget_pad();
    local::set_platform(false, false);
    ImGuiIO& io = ImGui::GetIO();
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
}

// Supplies what a platform back end would before NewFrame, which asserts on a negative display
// size. A time step that is zero, negative or NaN fails the comparison and becomes 1/60 of a
// second, as the library expects time to move forward.
void headless_new_frame(float width, float height, float seconds) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(std::max(width, 0.0f), std::max(height, 0.0f));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = seconds > 0 ? seconds : 1.0f / 60.0f;
}

void set_pointer(float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    // The library's mark for no mouse is -FLT_MAX, about -3.4e38. The looser limit also catches
    // values that lost precision on the way, such as -1e38, and x alone decides.
    io.MousePos = x < -1e37f ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(x, y);
}

// Called once a frame with the pad's current state, or null when there is none. A null pad goes
// through the same button handling with no buttons set, then withdraws the gamepad flags.
void set_pad(const PadState* pad, float wheel) {
    Input* in = input_state();
    if (!in) return;
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Starting from zero makes a button that is absent from b read as released; the lines below
    // only ever raise a value.
    std::fill(std::begin(io.NavInputs), std::end(io.NavInputs), 0.0f);
    const uint32_t b = pad ? pad->buttons : 0;
    const bool a = (b & 0x1000) != 0;
    // Decided on the press and kept until the release, so one press cannot turn from a click into
    // an activation halfway. With a visible navigation cursor that has switched mouse hover off,
    // it activates the focused item; in other cases it holds the left mouse button.
    if (a && !in->pad_a_down) {
        // Navigation hides mouse hovering and a moved pointer brings it back: whichever came
        // last says what the player is pointing at.
        in->pad_a_pointer = !(g.NavId != 0 && !g.NavDisableHighlight && g.NavDisableMouseHover);
    }
    in->pad_a_down = a;
    pad_mouse_button(*in, 0, a && in->pad_a_pointer);
    pad_mouse_button(*in, 1, (b & 0x4000) != 0);
    // Comes after the two button calls, so a pad that disappears with a button held still lets go
    // of it.
    if (!pad) {
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    auto map = [&](ImGuiNavInput input, uint32_t bits) {
        if (b & bits) io.NavInputs[input] = 1.0f;
    };
    // Exclusive with the left button above: the same press must not both click under the pointer
    // and activate the focused item.
    if (a && !in->pad_a_pointer) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
    map(ImGuiNavInput_Cancel, 0x2000);
    map(ImGuiNavInput_Input, 0x8000);
    map(ImGuiNavInput_DpadUp, 0x0001);
    map(ImGuiNavInput_DpadDown, 0x0002);
    map(ImGuiNavInput_DpadLeft, 0x0004);
    map(ImGuiNavInput_DpadRight, 0x0008);
    map(ImGuiNavInput_TweakSlow, 0x0100);
    map(ImGuiNavInput_TweakFast, 0x0200);
    // Added to the value already there, so a mouse wheel turned in the same frame still counts.
    // NaN and infinity are dropped because they would stick in the scroll sums.
    if (std::isfinite(wheel)) io.MouseWheel += wheel;
}

// Destroys the atlas's fonts, so pointers returned earlier by add_font and add_default_font are
// dead afterwards, including one given to set_default_font. Set a new default before the next
// frame.
void clear_fonts() { ImGui::GetIO().Fonts->Clear(); }

// Null ranges select the library's default Latin set. The Korean table is static inside the
// library, which matters because the atlas keeps the pointer until it is built. An unreadable file
// trips the library's assert, or returns null where asserts are off.
ImFont* add_font(const std::filesystem::path& file, float pixels, bool korean) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->AddFontFromFileTTF(file.string().c_str(), pixels, nullptr,
                                     korean ? atlas->GetGlyphRangesKorean() : nullptr);
}

ImFont* add_default_font(float pixels) {
    ImFontConfig config;
    // The built-in font is drawn on a pixel grid, so a whole size keeps its strokes even: 13.4
    // becomes 13. A size that rounds to 0 makes the library use its own 13.
    config.SizePixels = std::round(pixels);
    return ImGui::GetIO().Fonts->AddFontDefault(&config);
}

void set_default_font(ImFont* font) { ImGui::GetIO().FontDefault = font; }

void add_text(ImDrawList* list, ImFont* font, float pixels, const ImVec2& pos, unsigned colour,
              const char* begin, const char* end) {
    // AddText reads a size of 0 as the current font size, so without this test text shrunk to
    // nothing would come out at full size. A null font is fine, since AddText then takes the draw
    // list's current one.
    if (!list || pixels <= 0) return;
    list->AddText(font, pixels, pos, colour, begin, end);
}

namespace {

// The glyphs of one line as 1.86's ImFont::RenderText walks them: each visible glyph with the pen
// of either pass, the pens added up each on its own as that function adds one.
struct PlacedGlyph {
    // Borrowed from the font; the array of these lives on the stack for one add_text_shadowed
    // call.
    const ImFontGlyph* glyph;
    float shadow_x, x;
};
// Counted in bytes of text. A glyph uses up at least one byte, so a string within this length
// cannot overflow the glyph array.
constexpr int kShadowedMost = 192;

// One pass's quads, culled and written as RenderText writes them.
void write_glyphs(ImDrawList* list, const PlacedGlyph* glyphs, int count, bool shadow, float y, float scale,
                  ImU32 colour, const ImVec4& clip) {
    ImDrawVert* vtx = list->_VtxWritePtr;
    ImDrawIdx* idx = list->_IdxWritePtr;
    unsigned int current = list->_VtxCurrentIdx;
    // Coloured glyphs keep their own colours and take just the alpha: 0x80FF0000 becomes
    // 0x80FFFFFF.
    const ImU32 untinted = colour | ~IM_COL32_A_MASK;
    for (int i = 0; i < count; ++i) {
        const ImFontGlyph* g = glyphs[i].glyph;
        const float x = shadow ? glyphs[i].shadow_x : glyphs[i].x;
        const float x1 = x + g->X0 * scale, x2 = x + g->X1 * scale;
        const float y1 = y + g->Y0 * scale, y2 = y + g->Y1 * scale;
        // Culls sideways only, and a quad that just touches the clip edge stays. The height is
        // judged for the whole line by the caller.
        if (!(x1 <= clip.z && x2 >= clip.x)) continue;
        const ImU32 c = g->Colored ? untinted : colour;
        // Two triangles over the corners, going round from the top left. With current at 40 the
        // indices are 40, 41, 42 and 40, 42, 43.
        idx[0] = ImDrawIdx(current);
        idx[1] = ImDrawIdx(current + 1);
        idx[2] = ImDrawIdx(current + 2);
        idx[3] = ImDrawIdx(current);
        idx[4] = ImDrawIdx(current + 2);
        idx[5] = ImDrawIdx(current + 3);
        vtx[0] = ImDrawVert{ImVec2(x1, y1), ImVec2(g->U0, g->V0), c};
        vtx[1] = ImDrawVert{ImVec2(x2, y1), ImVec2(g->U1, g->V0), c};
        vtx[2] = ImDrawVert{ImVec2(x2, y2), ImVec2(g->U1, g->V1), c};
        vtx[3] = ImDrawVert{ImVec2(x1, y2), ImVec2(g->U0, g->V1), c};
        vtx += 4;
        idx += 6;
        current += 4;
    }
    // Handed back so that the second pass continues right behind the first.
    list->_VtxWritePtr = vtx;
    list->_IdxWritePtr = idx;
    list->_VtxCurrentIdx = current;
}

}  // namespace

// Gives the result of two AddText calls, shadow first and one pixel down and right, but decodes
// the text and looks up its glyphs once. The short path lays out one line into an array and writes
// the quads twice; other input takes the two plain calls. The end pointer must be real, as the
// length comes from end - begin.
void add_text_shadowed(ImDrawList* list, ImFont* font, float pixels, const ImVec2& pos, unsigned shadow,
                       unsigned colour, const char* begin, const char* end, const ImVec4* clip_to) {
    if (!list || pixels <= 0) return;
    if (!font) font = list->_Data->Font;
    const ImVec2 under(pos.x + 1, pos.y + 1);
    // The index test below allows for 4 vertices in each of two passes per byte, plus 8 spare. For
    // 192 bytes that is 1544, so with 16-bit indices the short path needs _VtxCurrentIdx below
    // 63992; past that AddText may have to start a new vertex offset.
    const size_t length = size_t(end - begin);
    // One line of a label's length, well inside the 16-bit indices; anything else as it always went.
    if (!font || length == 0 || length > size_t(kShadowedMost) || std::memchr(begin, '\n', length) ||
        (sizeof(ImDrawIdx) == 2 && list->_VtxCurrentIdx + 8 * length + 8 >= (1u << 16))) {
        if (clip_to) list->PushClipRect(ImVec2(clip_to->x, clip_to->y), ImVec2(clip_to->z, clip_to->w), true);
        list->AddText(font, pixels, under, shadow, begin, end);
        list->AddText(font, pixels, pos, colour, begin, end);
        if (clip_to) list->PopClipRect();
        return;
    }
    // The line height goes through scale, as in RenderText, so the vertical culling compares the
    // same float that function would.
    const float scale = pixels / font->FontSize, line = font->FontSize * scale;
    // RenderText drops the fraction of the start position, so this must too: a y of 10.7 puts the
    // text at 10 and its shadow at 11.
    const float shadow_y = std::floor(under.y), y = std::floor(pos.y);
    PlacedGlyph glyphs[kShadowedMost];
    int count = 0;
    float shadow_x = std::floor(under.x), x = std::floor(pos.x);
    // Inside out at first, so the first visible glyph sets all four. They mean nothing while count
    // is 0, which is why the clip test asks for that first.
    float left = FLT_MAX, right = -FLT_MAX, top = FLT_MAX, bottom = -FLT_MAX;
    for (const char* s = begin; s < end;) {
        // Where char is signed a UTF-8 lead byte becomes a huge number here, which still picks the
        // decoding branch; the decoder then overwrites c. A decoded 0 ends the line.
        unsigned int c = (unsigned int)*s;
        if (c < 0x80) {
            s += 1;
        } else {
            s += ImTextCharFromUtf8(&c, s, end);
            if (c == 0) break;
        }
        if (c == '\r') continue;
        // A character the font lacks comes back as its fallback glyph, and null only when there is
        // no fallback.
        const ImFontGlyph* glyph = font->FindGlyph(ImWchar(c));
        if (!glyph) continue;
        const float advance = glyph->AdvanceX * scale;
        // A space moves both pens but takes no slot, so count may be well below the length.
        if (glyph->Visible) {
            glyphs[count++] = PlacedGlyph{glyph, shadow_x, x};
            left = std::min({left, x + glyph->X0 * scale, shadow_x + glyph->X0 * scale});
            right = std::max({right, x + glyph->X1 * scale, shadow_x + glyph->X1 * scale});
            top = std::min({top, y + glyph->Y0 * scale, shadow_y + glyph->Y0 * scale});
            bottom = std::max({bottom, y + glyph->Y1 * scale, shadow_y + glyph->Y1 * scale});
        }
        shadow_x += advance;
        x += advance;
    }
    // A clip that would cut nothing is left out: every glyph of both passes at least 2 pixels
    // inside it, further than any back end's rounding of a scissor moves an edge, and both lines
    // inside it, so neither the culling below nor the pixels can tell.
    bool pushed = false;
    if (clip_to) {
        const ImVec4 outer = list->_CmdHeader.ClipRect;
        // The rectangle that pushing clip_to with intersection would give. Finding it by hand
        // makes it possible to skip the push, since a changed clip rectangle starts a new draw
        // command and breaks batching.
        const ImVec4 in(std::max(clip_to->x, outer.x), std::max(clip_to->y, outer.y), std::min(clip_to->z, outer.z),
                        std::min(clip_to->w, outer.w));
        // The last two conditions mirror the line tests below, so a line that the pushed clip
        // would have dropped is not let through.
        const bool inside = count == 0 || (left >= in.x + 2 && right <= in.z - 2 && top >= in.y + 2 &&
                                           bottom <= in.w - 2 && shadow_y <= in.w && y + line >= in.y);
        if (!inside) {
            list->PushClipRect(ImVec2(clip_to->x, clip_to->y), ImVec2(clip_to->z, clip_to->w), true);
            pushed = true;
        }
    }
    // Read after the possible push, so it is whichever clip now applies to the quads.
    const ImVec4 clip = list->_CmdHeader.ClipRect;
    // A pass is dropped when its colour is fully transparent or its line lies wholly above or
    // below the clip. The two are judged apart: at the clip's top edge the shadow may show while
    // the text does not.
    const bool shadow_drawn = (shadow & IM_COL32_A_MASK) != 0 && !(shadow_y > clip.w) && !(shadow_y + line < clip.y);
    const bool text_drawn = (colour & IM_COL32_A_MASK) != 0 && !(y > clip.w) && !(y + line < clip.y);
    if (count > 0 && (shadow_drawn || text_drawn)) {
        // Room for every glyph twice, and what the clip left out given back, as RenderText does.
        const int most = 2 * count;
        // Adds the full amount to the buffers and to the current command's ElemCount. Five glyphs
        // reserve 60 indices and 40 vertices; if each pass culls one glyph, 48 indices are written
        // and the 12 left over are taken back below.
        list->PrimReserve(6 * most, 4 * most);
        // Stays valid through both passes, because write_glyphs fills reserved space and never
        // resizes a buffer.
        const ImDrawIdx* const first = list->_IdxWritePtr;
        if (shadow_drawn) write_glyphs(list, glyphs, count, true, shadow_y, scale, shadow, clip);
        if (text_drawn) write_glyphs(list, glyphs, count, false, y, scale, colour, clip);
        const int unused = 6 * most - int(list->_IdxWritePtr - first);
        list->VtxBuffer.Size = int(list->_VtxWritePtr - list->VtxBuffer.Data);
        list->IdxBuffer.Size = int(list->_IdxWritePtr - list->IdxBuffer.Data);
        // ElemCount has to match the indices really kept; otherwise the back end would draw past
        // them and later commands would start at the wrong offset. _VtxCurrentIdx needs no repair,
        // having counted written glyphs only.
        list->CmdBuffer[list->CmdBuffer.Size - 1].ElemCount -= unsigned(unused);
    }
    if (pushed) list->PopClipRect();
}

// Draws a text field that nobody is using without the cost of the library's own. True means the
// item is dealt with; false means nothing was submitted and the caller must call the library's
// field at the same place.
bool idle_text_field(const char* label, const char* hint, const char* text, const char* text_end,
                     const ImVec2& padding, unsigned text_colour, unsigned frame_colour, unsigned label_id) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = g.CurrentWindow;
    if (window->SkipItems) return true;  // the library's field draws nothing either
    // A nonzero label_id saves hashing the label. It has to equal what GetID(label) gives here, or
    // the tests below would miss the field's active state.
    const ImGuiID id = label_id != 0 ? label_id : window->GetID(label);
    // Any sign that the field is active, was active last frame, still owns the text editing state
    // or has navigation focus goes to the library. So does a pending navigation request, which may
    // be about to land on this field.
    if (g.ActiveId == id || g.ActiveIdPreviousFrame == id || g.InputTextState.ID == id || g.TempInputId == id ||
        g.NavId == id || g.NavActivateId == id || g.NavActivateInputId == id || g.NavNextActivateId == id ||
        g.NavAnyRequest || g.NavMoveSubmitted || g.NavMoveScoringItems) {
        return false;
    }
    const ImVec2 label_size = ImGui::CalcTextSize(label, nullptr, true);
    // A label that shows needs drawing beside the frame, which this path does not do. One such as
    // "##name" measures zero wide yet still one line high, so its height serves below: 16 pixels
    // of font with 4 of padding gives a frame of 24.
    if (label_size.x > 0) return false;
    const ImVec2 frame_size = ImGui::CalcItemSize(ImVec2(0, 0), ImGui::CalcItemWidth(), label_size.y + padding.y * 2.0f);
    const ImVec2 at = window->DC.CursorPos;
    const ImRect frame_bb(at, ImVec2(at.x + frame_size.x, at.y + frame_size.y));
    // Near the pointer it may be hovered or clicked: the library's own field decides.
    if (ImGui::IsMouseHoveringRect(ImVec2(at.x - 2, at.y - 2), ImVec2(frame_bb.Max.x + 2, frame_bb.Max.y + 2), false)) {
        return false;
    }
    // From here on the item is in the layout, so every later return must be true; false would make
    // the caller submit it a second time and move everything after it down.
    ImGui::ItemSize(frame_bb, padding.y);
    // Scrolled out of view: its space is already taken, and there is nothing to draw.
    if (!ImGui::ItemAdd(frame_bb, id, &frame_bb, ImGuiItemFlags_Inputable)) return true;
    // A pushed colour reads back as the library's colour lookup gives it: through floats, at the
    // style's alpha (each byte comes back as it went at alpha 1).
    const auto pushed = [&g](unsigned colour) {
        if (g.Style.Alpha == 1.0f) return colour;
        ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
        c.w *= g.Style.Alpha;
        return ImGui::ColorConvertFloat4ToU32(c);
    };
    ImGui::RenderNavHighlight(frame_bb, id);
    if (frame_colour & IM_COL32_A_MASK) {
        window->DrawList->AddRectFilled(frame_bb.Min, frame_bb.Max, pushed(frame_colour), g.Style.FrameRounding);
    }
    const ImVec4 clip(frame_bb.Min.x, frame_bb.Min.y, frame_bb.Min.x + frame_size.x, frame_bb.Min.y + frame_size.y);
    // Empty is judged by the two pointers being equal, so the text needs no terminator. The hint
    // does, as its length comes from strlen.
    const bool hint_shown = hint && text == text_end;
    const char* shown = hint_shown ? hint : text;
    const char* shown_end = hint_shown ? hint + std::strlen(hint) : text_end;
    // The clip goes in as a fine clip rectangle, which trims the glyph quads on the CPU and so
    // adds no draw command for overlong text.
    window->DrawList->AddText(g.Font, g.FontSize, ImVec2(at.x + padding.x, at.y + padding.y),
                              hint_shown ? ImGui::GetColorU32(ImGuiCol_TextDisabled) : pushed(text_colour), shown,
                              shown_end, 0.0f, &clip);
    return true;
}

// Wraps at wrap_width, where zero or less means no wrapping; 1e9 serves as no limit on the line
// width. Without a font or with no size the result is 0 by 0.
ImVec2 text_size(ImFont* font, float pixels, const char* begin, const char* end, float wrap_width) {
    if (!font) font = ImGui::GetFont();
    if (!font || pixels <= 0) return ImVec2(0, 0);
    return font->CalcTextSizeA(pixels, 1e9f, std::max(wrap_width, 0.0f), begin, end);
}

void add_text_wrapped(ImDrawList* list, ImFont* font, float pixels, const ImVec2& pos, unsigned colour,
                      const char* begin, const char* end, float wrap_width, const ImVec4& clip) {
    if (!list || pixels <= 0) return;
    if (!font) font = ImGui::GetFont();
    // At least 1, because AddText takes 0 as no wrapping: a column squeezed to nothing would
    // otherwise spill out as one long line.
    list->AddText(font, pixels, pos, colour, begin, end, std::max(wrap_width, 1.0f), &clip);
}

// Acts on the last submitted item, so it must follow that item before another is added.
void allow_overlap_last_item() { ImGui::SetItemAllowOverlap(); }

// Reaches a pixel size by changing the font's own Scale, which every user of that font shares
// until the matching pop. A font of 16 asked for at 24 gets a scale of 1.5. With pixels at zero or
// less the scale stays, but the push still happens so that pushes and pops balance.
void push_font_pixels(ImFont* font, float pixels) {
    Input* in = input_state();
    if (!in) return;
    if (!font) font = ImGui::GetFont();
    in->pushed_scales.push_back({font, font->Scale});
    // Has to be set before PushFont, which works out the current font size from Scale at that
    // moment.
    if (pixels > 0 && font->FontSize > 0) font->Scale = pixels / font->FontSize;
    ImGui::PushFont(font);
}

// A call without a matching push does nothing, so the library's own font stack is not popped too
// far.
void pop_font_pixels() {
    Input* in = input_state();
    if (!in || in->pushed_scales.empty()) return;
    ImGui::PopFont();
    in->pushed_scales.back().first->Scale = in->pushed_scales.back().second;
    in->pushed_scales.pop_back();
}

void hide_nav_cursor() { ImGui::GetCurrentContext()->NavDisableHighlight = true; }

// Changes the drawing order without moving the focus. A window that has never been created is
// ignored.
void bring_to_front(const char* window_name) {
    if (ImGuiWindow* w = ImGui::FindWindowByName(window_name)) ImGui::BringWindowToDisplayFront(w);
}

std::string current_window_name() {
    // The read variant does not mark the window as written to, so asking for the name cannot make
    // the library's fallback window appear.
    const ImGuiWindow* w = ImGui::GetCurrentContext() ? ImGui::GetCurrentWindowRead() : nullptr;
    return w ? std::string(w->Name) : std::string();
}

// Call after Render and before the back end draws. Lists are drawn in order, so moving the
// foreground list to just before the window's puts it beneath that window: A, W, B, F becomes A,
// F, W, B, and the others keep their order.
void draw_foreground_under(const char* window_name) {
    ImDrawData* data = ImGui::GetDrawData();
    const ImGuiWindow* w = ImGui::FindWindowByName(window_name);
    if (!data || !data->Valid || !w || !w->WasActive) return;
    ImDrawList** first = data->CmdLists;
    ImDrawList** last = first + data->CmdListsCount;
    ImDrawList** under = std::find(first, last, w->DrawList);
    ImDrawList** foreground = std::find(first, last, ImGui::GetForegroundDrawList());
    // Either list may be absent, as empty ones are left out of the draw data. A foreground already
    // before the window needs no move.
    if (under == last || foreground == last || foreground < under) return;
    std::rotate(under, foreground, foreground + 1);
}

// Takes a strip off the top, moving the position and the height together so that the bottom edge
// stays put. At most half goes: with a height of 600, a top of 40 leaves 560 and a top of 400
// leaves 300. NewFrame sets the work area afresh, so this is needed each frame.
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

// Solid shapes sample this white texel of the font atlas, which lets them share a draw command
// with text.
ImVec2 draw_list_white_uv(const ImDrawList* list) {
    return list->_Data ? list->_Data->TexUvWhitePixel : ImVec2(0, 0);
}

// Copies two neighbouring table entries, for width and width + 1, four floats each. Both must
// exist, hence the test on width + 1. On false, out is left untouched.
bool draw_list_line_uvs(const ImDrawList* list, int width, float out[8]) {
    const ImDrawListSharedData* data = list ? list->_Data : nullptr;
    if (!data || !data->TexUvLines || width < 0 || width + 1 > IM_DRAWLIST_TEX_LINES_WIDTH_MAX) return false;
    std::memcpy(out, &data->TexUvLines[width], sizeof(float) * 8);
    return true;
}

// Goes through the key map, so it follows whichever back end filled it. A key left unmapped has
// index -1, which IsKeyPressed reports as not pressed.
bool nav_key_pressed(NavKey key, bool repeat) {
    switch (key) {
    case NavKey::up: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), repeat);
    case NavKey::down: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), repeat);
    case NavKey::enter:
        return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), repeat) ||
               ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), repeat);
    case NavKey::escape: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), repeat);
    case NavKey::left: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow), repeat);
    case NavKey::right: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow), repeat);
    case NavKey::del: return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete), repeat);
    }
    return false;
}

// The result indexes io.KeysDown. With platform keys on the platform's own numbering applies;
// otherwise it is the capital's character code, so 'c' and 'C' both give 67. Anything but a plain
// letter gives -1.
int letter_key_index(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return -1;
    const Input* in = input_state();
    return in && in->platform_keys ? local::platform_letter_key(letter) : int(letter);
}

// No repeat, so a shortcut held down fires once.
bool ctrl_letter_pressed(char letter) {
    int index = letter_key_index(letter);
    return index >= 0 && ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(index, false);
}

// Empties the library's queue of typed characters into UTF-8, so a text field submitted later in
// the same frame receives none of them. U+00E9 becomes C3 A9 and U+AC00 becomes EA B0 80. The
// four-byte case needs a 32-bit ImWchar.
std::string take_typed_text() {
    ImGuiIO& io = ImGui::GetIO();
    std::string out;
    for (const ImWchar w : io.InputQueueCharacters) {
        const uint32_t c = w;
        if (c == 0) continue;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    io.InputQueueCharacters.resize(0);
    return out;
}

// An index out of range, such as the -1 of letter_key_index, skips the key while Ctrl is still
// set, so this also serves to change Ctrl alone.
void set_key(int key_index, bool down, bool ctrl) {
    ImGuiIO& io = ImGui::GetIO();
    if (key_index >= 0 && key_index < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[key_index] = down;
    io.KeyCtrl = ctrl;
    // The frame's end checks the modifier flags against the booleans.
    io.KeyMods = ctrl ? (io.KeyMods | ImGuiKeyModFlags_Ctrl) : (io.KeyMods & ~ImGuiKeyModFlags_Ctrl);
}

void close_popup(const char* name) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // GetID hashes the name with the current window's ID stack, so this must run in the same
    // window and ID scope as the OpenPopup call; elsewhere the popup is not found and nothing
    // happens.
    ImGuiID id = ImGui::GetID(name);
    for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
        if (g.OpenPopupStack[level].PopupId == id) {
            // Closes the popups stacked above this one as well, and gives the focus back to the
            // window beneath.
            ImGui::ClosePopupToLevel(level, true);
            return;
        }
    }
}

// Translates a newer colour number to 1.86's. The two drift apart at the first missing entry: 19
// gives -1, and 20 gives ImGuiCol_SliderGrab, which is 19 in the library. Callers must handle -1
// before indexing a style.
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

// Returns the hook's number for remove_context_hook, or 0 when nothing was added; the library
// numbers hooks from 1. The hook is copied into the context, so the local one may go.
unsigned add_context_hook(ImGuiContext* context, ContextHook when, void (*fn)(ImGuiContext*)) {
    if (!context || !fn) return 0;
    ImGuiContextHook hook;
    switch (when) {
        case ContextHook::new_frame_end: hook.Type = ImGuiContextHookType_NewFramePost; break;
        case ContextHook::render_start: hook.Type = ImGuiContextHookType_RenderPre; break;
        case ContextHook::shutdown: hook.Type = ImGuiContextHookType_Shutdown; break;
        case ContextHook::new_frame_start: hook.Type = ImGuiContextHookType_NewFramePre; break;
        case ContextHook::end_frame_end: hook.Type = ImGuiContextHookType_EndFramePost; break;
        case ContextHook::render_end: hook.Type = ImGuiContextHookType_RenderPost; break;
    }
    // The library's callback has a different signature, so fn travels as the user data and the
    // captureless lambda below casts it back and calls it.
    hook.UserData = reinterpret_cast<void*>(fn);
    hook.Callback = [](ImGuiContext* ctx, ImGuiContextHook* h) {
        reinterpret_cast<void (*)(ImGuiContext*)>(h->UserData)(ctx);
    };
    return ImGui::AddContextHook(context, &hook);
}

void remove_context_hook(ImGuiContext* context, unsigned hook) {
    // Accepts the 0 of a failed add. The library only marks the hook here and drops it in a later
    // NewFrame, so removing one from inside a hook does not disturb the list being walked.
    if (context && hook) ImGui::RemoveContextHook(context, hook);
}

namespace {

// Ties an object to the function that frees it. The shutdown hook's UserData owns this, and
// free_context_data deletes it.
struct ContextData {
    void* object;
    void (*destroy)(void*);
};

void free_context_data(ImGuiContext* context, ImGuiContextHook* hook) {
    auto* data = static_cast<ContextData*>(hook->UserData);
    if (!data) return;
    // Asked for again from here on, it is gone rather than made anew.
    hook->UserData = nullptr;
    // The library counts allocations and frees against the current context.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    data->destroy(data->object);
    ImGui::SetCurrentContext(previous);
    delete data;
}

}  // namespace

// Keeps one object per owner in each context, made on the first request and destroyed when the
// context shuts down. The shutdown hook itself is the record, so no separate table can outlive the
// context. Owner 0 is refused because hooks from add_context_hook carry that owner and would match
// the search.
void* context_data(ImGuiContext* context, unsigned owner, void* (*make)(), void (*destroy)(void*)) {
    if (!context || !owner || !make || !destroy) return nullptr;
    for (const ImGuiContextHook& h : context->Hooks) {
        // A hook found with null user data means that shutdown has begun; null is returned instead
        // of making an object that nothing would free.
        if (h.Owner == owner && h.Type == ImGuiContextHookType_Shutdown)
            return h.UserData ? static_cast<const ContextData*>(h.UserData)->object : nullptr;
    }
    // A null from make is stored like any other result: later calls return null without trying
    // again, and destroy must accept it.
    auto* data = new ContextData{make(), destroy};
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Owner = owner;
    hook.Callback = free_context_data;
    hook.UserData = data;
    ImGui::AddContextHook(context, &hook);
    return data->object;
}

// Lists the root windows begun this frame in the library's order, back to front. Hidden ones are
// included and marked. Needs a context.
void drawn_root_windows(std::vector<DrawnWindow>& out) {
    out.clear();
    ImGuiContext& g = *GImGui;
    for (ImGuiWindow* w : g.Windows) {
        if (!w->Active) continue;
        // Some popups carry the child flag too, yet they are drawn as windows of their own, so the
        // flag alone does not rule them out.
        if ((w->Flags & ImGuiWindowFlags_ChildWindow) &&
            !(w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)))
            continue;
        bool slides = (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) != 0;
        out.push_back(DrawnWindow{w, w->ID, w->Appearing, !w->Hidden, slides});
    }
}

ImDrawList* window_draw_list(ImGuiWindow* window) { return window ? window->DrawList : nullptr; }

// Direct children only; a caller that wants the whole tree asks again for each of them.
void drawn_child_windows(ImGuiWindow* window, std::vector<ImGuiWindow*>& out) {
    out.clear();
    if (!window) return;
    for (ImGuiWindow* c : window->DC.ChildWindows) {
        if (c->Active && !c->Hidden) out.push_back(c);
    }
}

double library_time() { return GImGui ? GImGui->Time : 0.0; }

// Last frame's value is settled, whereas the current hovered ID is still being worked out while
// items are submitted.
unsigned previous_hovered_id() { return GImGui ? GImGui->HoveredIdPreviousFrame : 0; }
unsigned previous_active_id() { return GImGui ? GImGui->ActiveIdPreviousFrame : 0; }
unsigned active_id() { return GImGui ? GImGui->ActiveId : 0; }

// True says no more than that a context exists; the rectangle is that of whichever item was
// submitted last.
bool last_item_rect(ImVec2& min, ImVec2& max) {
    if (!GImGui) return false;
    min = GImGui->LastItemData.Rect.Min;
    max = GImGui->LastItemData.Rect.Max;
    return true;
}

ImGuiStorage* window_state() {
    ImGuiWindow* w = GImGui ? GImGui->CurrentWindow : nullptr;
    // The window's own storage, even while SetStateStorage has another one in use. It belongs to
    // the window and goes with it.
    return w ? &w->StateStorage : nullptr;
}

namespace {

bool drawn_as_root(const ImGuiWindow* w) {
    return !(w->Flags & ImGuiWindowFlags_ChildWindow) ||
           (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip));
}

// Copies the window's list before its children's, so the copies overlap as the originals did. The
// copies belong to the caller, who frees them with delete_draw_list.
void clone_into(ImGuiWindow* w, std::vector<ImDrawList*>& out, int depth) {
    if (w->DrawList->CmdBuffer.Size && w->DrawList->VtxBuffer.Size) {
        ImDrawList* copy = w->DrawList->CloneOutput();
        copy->_OwnerName = "##MotionGhost";
        out.push_back(copy);
    }
    // Counting starts at 1, so the window and up to 15 levels below it are copied.
    if (depth >= 16) return;
    // Not begun this frame: the child list and the flags still hold the last frame's state.
    for (ImGuiWindow* c : w->DC.ChildWindows) {
        if (c->WasActive && !c->Hidden) clone_into(c, out, depth + 1);
    }
}

}  // namespace

// Unlike drawn_root_windows this also lists windows not begun this frame, so a caller can notice
// one that has just closed.
void root_windows(std::vector<RootWindow>& out) {
    out.clear();
    if (!GImGui) return;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!drawn_as_root(w)) continue;
        out.push_back(RootWindow{w, w->ID, w->Active, w->Active && !w->Hidden, w->IsFallbackWindow});
    }
}

bool window_active(unsigned id) {
    ImGuiWindow* w = GImGui ? ImGui::FindWindowByID(id) : nullptr;
    return w && w->Active;
}

void clone_last_drawn(ImGuiWindow* window, std::vector<ImDrawList*>& out) {
    // Forgets the pointers without freeing the lists, so copies from an earlier call must be
    // deleted or kept elsewhere first.
    out.clear();
    if (window) clone_into(window, out, 1);
}

void delete_draw_list(ImDrawList* list) {
    // Goes through the library's allocator, matching both new_draw_list and the copies made by
    // CloneOutput.
    if (list) IM_DELETE(list);
}

// The name is kept as a pointer and must outlive the list. Call reset_draw_list before drawing,
// since a new list has no draw command to add to.
ImDrawList* new_draw_list(const char* name) {
    ImDrawList* list = IM_NEW(ImDrawList)(ImGui::GetDrawListSharedData());
    list->_OwnerName = name;
    return list;
}

// Starts the list afresh with the font atlas bound, which text and solid shapes both sample, and a
// clip covering the whole display. The full-screen rectangle is the one NewFrame last set.
void reset_draw_list(ImDrawList* list) {
    list->_ResetForNewFrame();
    list->PushTextureID(ImGui::GetIO().Fonts->TexID);
    list->PushClipRectFullScreen();
}

// Adds a list on top of everything already rendered. Call between Render and the back end; before
// Render the draw data is not valid and nothing happens. The pointer alone is stored, so the list
// must live until the back end has drawn it.
void append_to_draw_data(ImDrawList* list) {
    if (!GImGui || !list || list->CmdBuffer.Size == 0 || list->VtxBuffer.Size == 0) return;
    ImGuiViewportP* viewport = GImGui->Viewports[0];
    ImVector<ImDrawList*>& layer = viewport->DrawDataBuilder.Layers[0];
    ImDrawData& data = viewport->DrawDataP;
    if (!data.Valid) return;
    // Render flattened the layers into layer 0 and pointed the draw data at it.
    if (list->CmdBuffer.back().ElemCount == 0) list->CmdBuffer.pop_back();
    if (list->CmdBuffer.Size == 0) return;
    layer.push_back(list);
    // The push may have moved the array, so the pointer is taken again. The totals below must grow
    // too, as back ends size their buffers by them.
    data.CmdLists = layer.Data;
    data.CmdListsCount = layer.Size;
    data.TotalVtxCount += list->VtxBuffer.Size;
    data.TotalIdxCount += list->IdxBuffer.Size;
}

// The same condition by which NewFrame decides whether the dimming grows or fades: an open modal,
// or the window switcher showing.
bool modal_dim_held() {
    if (!GImGui) return false;
    ImGuiContext& g = *GImGui;
    return ImGui::GetTopMostPopupModal() != nullptr ||
           (g.NavWindowingTarget != nullptr && g.NavWindowingHighlightAlpha > 0.0f);
}

// Stricter than modal_dim_held: the modal must have been begun this frame and not be hidden. A
// popup that is open but not yet begun has no window, hence the null test.
bool modal_visible() {
    if (!GImGui) return false;
    for (int n = GImGui->OpenPopupStack.Size - 1; n >= 0; --n) {
        ImGuiWindow* w = GImGui->OpenPopupStack[n].Window;
        if (w && (w->Flags & ImGuiWindowFlags_Modal) && w->Active && !w->Hidden) return true;
    }
    return false;
}

float dim_ratio() { return GImGui ? GImGui->DimBgRatio : 0.0f; }
// NewFrame goes on fading from the value set here, so holding a ratio takes a call every frame.
void set_dim_ratio(float ratio) {
    if (GImGui) GImGui->DimBgRatio = ratio;
}

// Reports the navigation highlight's place if one would show, and leaves out untouched on false.
// The focused item must have been submitted recently enough for the library to count it alive, or
// its rectangle would be stale.
bool nav_cursor(NavCursor& out) {
    if (!GImGui) return false;
    ImGuiContext& g = *GImGui;
    ImGuiWindow* w = g.NavWindow;
    if (!w || g.NavId == 0 || g.NavDisableHighlight || !g.NavIdIsAlive || !w->Active || w->Hidden)
        return false;
    const ImRect& r = w->NavRectRel[g.NavLayer];
    if (r.Min.x > r.Max.x || r.Min.y > r.Max.y) return false;
    out.window = w;
    out.window_id = w->ID;
    // The rectangle below is relative to this point, so it stays the same while the window scrolls
    // or moves. With an origin of (100, 50), a corner at (8, 20) is (108, 70) on screen.
    out.origin[0] = w->DC.CursorStartPos.x;
    out.origin[1] = w->DC.CursorStartPos.y;
    out.rect[0] = r.Min.x;
    out.rect[1] = r.Min.y;
    out.rect[2] = r.Max.x;
    out.rect[3] = r.Max.y;
    out.clip[0] = w->ClipRect.Min.x;
    out.clip[1] = w->ClipRect.Min.y;
    out.clip[2] = w->ClipRect.Max.x;
    out.clip[3] = w->ClipRect.Max.y;
    out.rounding = g.Style.FrameRounding;
    return true;
}

// Copies the scrolling state and changes nothing, so it can be asked before or after the window's
// Begin; was_active accepts either frame for that reason.
bool scroll_state(ImGuiWindow* w, ScrollState& out) {
    if (!w) return false;
    out.id = w->ID;
    out.was_active = w->WasActive || w->Active;
    out.child = (w->Flags & ImGuiWindowFlags_ChildWindow) && w->ParentWindow;
    out.wheel = !(w->Flags & (ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMouseInputs));
    // FLT_MAX on an axis means that no scroll request is waiting there.
    out.target_set = w->ScrollTarget.x != FLT_MAX || w->ScrollTarget.y != FLT_MAX;
    out.scroll[0] = w->Scroll.x;
    out.scroll[1] = w->Scroll.y;
    out.scroll_max[0] = w->ScrollMax.x;
    out.scroll_max[1] = w->ScrollMax.y;
    out.inner[0] = w->InnerRect.GetWidth();
    out.inner[1] = w->InnerRect.GetHeight();
    out.font_size = w->CalcFontSize();
    return true;
}

ImGuiWindow* parent_window(ImGuiWindow* w) { return w ? w->ParentWindow : nullptr; }

ImGuiWindow* hovered_window() { return GImGui ? GImGui->HoveredWindow : nullptr; }

// Only sets a target, which the window's next Begin clamps and applies; until then scroll_state
// shows the old position with target_set true.
void set_scroll(ImGuiWindow* w, int axis, float value) {
    if (!w) return;
    if (axis == 0) ImGui::SetScrollX(w, value);
    else ImGui::SetScrollY(w, value);
}

// Moves geometry already in the draw lists, leaving the layout and hit testing where they were.
// The window's own decorations stay still, while its contents and child windows shift.
void shift_window_contents(ImGuiWindow* w, float dx, float dy) {
    if (!w || (dx == 0 && dy == 0)) return;
    ImDrawList* dl = w->DrawList;
    // Begin draws the decorations first, then pushes the inner clip rectangle for the contents.
    const ImVec4 inner(w->InnerClipRect.Min.x, w->InnerClipRect.Min.y, w->InnerClipRect.Max.x,
                       w->InnerClipRect.Max.y);
    int first_vtx = -1;
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
        // The first command with the inner clip marks where the contents start, and its first
        // index gives the first vertex to move. If that is 24, vertices 0 to 23 are the
        // decorations and stay.
        if (cmd.ClipRect.x == inner.x && cmd.ClipRect.y == inner.y && cmd.ClipRect.z == inner.z &&
            cmd.ClipRect.w == inner.w) {
            if (cmd.ElemCount > 0 && int(cmd.IdxOffset) < dl->IdxBuffer.Size)
                first_vtx = int(cmd.VtxOffset + dl->IdxBuffer[int(cmd.IdxOffset)]);
            else if (cmd.ElemCount == 0)
                first_vtx = dl->VtxBuffer.Size;
            break;
        }
    }
    if (first_vtx >= 0) {
        for (int i = first_vtx; i < dl->VtxBuffer.Size; ++i) {
            dl->VtxBuffer[i].pos.x += dx;
            dl->VtxBuffer[i].pos.y += dy;
        }
    }
    for (ImGuiWindow* c : w->DC.ChildWindows) {
        if (!c->Active || c->Hidden) continue;
        // A child's frame is part of the parent's contents, so its whole list moves, decorations
        // included.
        for (ImDrawVert& v : c->DrawList->VtxBuffer) {
            v.pos.x += dx;
            v.pos.y += dy;
        }
        for (ImDrawCmd& cmd : c->DrawList->CmdBuffer) {
            // Kept inside the parent's contents, so the child does not spill over the frame.
            cmd.ClipRect.x = std::max(cmd.ClipRect.x + dx, inner.x);
            // A top of 100 moved by -20 would be 80; with the inner clip starting at 90 it becomes
            // 90.
            cmd.ClipRect.y = std::max(cmd.ClipRect.y + dy, inner.y);
            cmd.ClipRect.z = std::min(cmd.ClipRect.z + dx, inner.z);
            cmd.ClipRect.w = std::min(cmd.ClipRect.w + dy, inner.w);
        }
    }
}

// Tells whether something else owns the current drag: a drag and drop, an item whose value has
// already been edited, a window being moved, or this window's scrollbars and resize grips. Without
// a context it answers true, so no scroll is started.
bool drag_scroll_blocked(ImGuiWindow* w) {
    if (!GImGui) return true;
    ImGuiContext& g = *GImGui;
    if (g.DragDropActive || g.ActiveIdHasBeenEditedBefore || g.MovingWindow) return true;
    if (w && g.ActiveId) {
        // Its own scrollbars are dragged the library's way.
        if (g.ActiveId == ImGui::GetWindowScrollbarID(w, ImGuiAxis_X) ||
            g.ActiveId == ImGui::GetWindowScrollbarID(w, ImGuiAxis_Y))
            return true;
        // n runs over the four corners and, as an ImGuiDir, the four borders.
        for (int n = 0; n < 4; ++n) {
            if (g.ActiveId == ImGui::GetWindowResizeCornerID(w, n)) return true;
            if (g.ActiveId == ImGui::GetWindowResizeBorderID(w, ImGuiDir(n))) return true;
        }
    }
    return false;
}

void clear_active_id() {
    if (GImGui) ImGui::ClearActiveID();
}

// Stops a window move that began on empty space, so the drag can be used for something else; true
// means a move was stopped. The active ID must be the window's move ID, so a drag held by another
// item is left alone.
bool cancel_empty_space_move(ImGuiWindow* w) {
    if (!GImGui || !w) return false;
    ImGuiContext& g = *GImGui;
    ImGuiWindow* moving = g.MovingWindow;
    if (!moving || moving->RootWindow != w->RootWindow || g.ActiveId != moving->MoveId) return false;
    ImGuiWindow* root = moving->RootWindow;
    // Judged by where the button went down, not where the pointer is now, so a drag by the title
    // bar still moves the window.
    if (!(root->Flags & ImGuiWindowFlags_NoTitleBar) &&
        root->TitleBarRect().Contains(g.IO.MouseClickedPos[0]))
        return false;
    ImGui::ClearActiveID();
    // Cleared along with the active ID, because the library carries on a move for as long as this
    // is set.
    g.MovingWindow = nullptr;
    return true;
}

void set_pointer_touch(bool touch) {
    if (Input* in = input_state()) in->pointer_touch = touch;
}
// False until set_pointer_touch has said otherwise or while there is no toolkit state, so a mouse
// is assumed.
bool pointer_touch() {
    const Input* in = input_state();
    return in && in->pointer_touch;
}

}  // namespace eng::imgui_compat
