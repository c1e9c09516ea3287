#pragma once
// Every call that depends on the UI library's version (Dear ImGui 1.86, Debian's build) is here,
// so that moving to another version touches only imgui_compat.cpp. 1.86 has no input-event queue
// and no dynamic font sizes: the pointer is written into the library's io state, and fonts are
// rasterised into the atlas at each scale.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Platform/pad_state.h"

struct ImFont;
struct ImDrawList;
struct ImGuiContext;
struct ImGuiStorage;
struct ImGuiWindow;
struct ImVec2;
struct ImVec4;
#ifndef _WIN32
union SDL_Event;
#endif

namespace eng {
class Window;
}

namespace eng::imgui_compat {

// Key changes, typed text and pointer buttons from SDL's platform back end (imgui_compat_posix.cpp;
// Win32's writes the io state itself), in the order they came, handed to the library a frame at
// a time. This version reads the key and button state once a frame,
// so a key or button pressed and let go between two frames would never be seen down: each frame
// takes the changes up to the first one of a key or button that already changed in that frame
// (unless the key typed text), and the rest wait for the next.
class InputQueue {
public:
    // A key change, or text typed (key kText): the characters a key typed follow its change in
    // the queue, so that text typed after Enter or BackSpace never overtakes that key.
    static constexpr int32_t kText = -1;
    // A pointer button (key kButton - n for the library's button n, 0 the left one): a click
    // never shares a frame with keys or text, so a click that moves the keyboard to another
    // field lands between what was typed before it and after it.
    static constexpr int32_t kButton = -16;
    static constexpr int32_t kButtons = 5;
    struct Change {
        int32_t key = 0;    // SDL scancode, kText or a button
        bool down = false;
        uint16_t mods = 0;  // the modifiers held when it happened (SDL's KMOD_* bits)
        std::string text;   // UTF-8, for kText
        float x = 0, y = 0;  // where the pointer was, for a button
    };
    // A player mashing keys while frames stall (a minimised window pumps without frames) would
    // grow the queue without end: past this, it keeps only each key's last change, and the text
    // (which no field takes while no frame runs) is dropped.
    static constexpr size_t kMaxPending = 256;

    void push(const Change& change);
    // This frame's changes, taken out of the queue: up to the first change of a key that already
    // changed in them without typing text (a key that typed text may go down and up again, as
    // its text carries it), and up to text that follows a key typing none (Enter, BackSpace, an
    // arrow): that text waits for the frame after the key.
    std::vector<Change> take_frame();
    // The window lost the keyboard: the library lets go of every key and button, and nothing
    // queued applies.
    void clear();
    size_t pending() const { return pending_.size(); }
    // The buttons as the changes handed out so far leave them.
    bool button_down(int32_t button) const { return button >= 0 && button < kButtons && buttons_[button]; }
    void set_button(int32_t button, bool down) {
        if (button >= 0 && button < kButtons) buttons_[button] = down;
    }
    // Where the pointer last moved in the window (until it leaves it); the frame takes it over
    // the back end's reading.
    void set_pointer(float x, float y) {
        pointer_[0] = x;
        pointer_[1] = y;
        pointer_known_ = true;
    }
    void forget_pointer() { pointer_known_ = false; }
    bool pointer(float& x, float& y) const {
        x = pointer_[0];
        y = pointer_[1];
        return pointer_known_;
    }

private:
    std::vector<Change> pending_;
    bool buttons_[kButtons] = {};
    float pointer_[2] = {0, 0};
    bool pointer_known_ = false;
};

// The tour's hands on the library: the pointer buttons, keys and Ctrl it presses and lets go.
// This version reads the io state once a frame, so the changes are handed over a frame at a
// time: each frame takes them up to the first change of a button or key that already changed in
// it, and a press and a release asked in one frame land in two.
class TestInput {
public:
    static constexpr int32_t kButtons = 5;
    // A library pointer button (0 the left one).
    void button(int32_t button, bool down) { push(button, down); }
    // An io.KeysDown index (letter_key_index for a letter).
    void key(int32_t key_index, bool down) {
        if (key_index >= 0) push(kKeyBase + key_index, down);
    }
    void ctrl(bool down) { push(kCtrl, down); }
    // Takes this frame's changes into the held state and writes that state into the io state:
    // io.MouseDown, io.KeyCtrl and every key the tour has touched.
    void apply();
    // The held state as the frames handed out so far leave it.
    bool button_down(int32_t button) const { return button >= 0 && button < kButtons && buttons_[button]; }
    bool ctrl_down() const { return ctrl_; }
    size_t pending() const { return pending_.size(); }
    // Lets go of everything at once (the next apply writes it).
    void release_all();

private:
    static constexpr int32_t kCtrl = -1;
    static constexpr int32_t kKeyBase = 16;
    struct Change {
        int32_t what;
        bool down;
    };
    void push(int32_t what, bool down);
    std::vector<Change> pending_;
    bool buttons_[kButtons] = {};
    bool ctrl_ = false;
    std::vector<int32_t> keys_touched_;
    std::vector<int32_t> keys_down_;
};

// The platform back end on the window, fed through the window's message hook (installed here,
// removed by platform_shutdown). SDL's (imgui_compat_posix.cpp): the wheel, clipboard, cursors;
// keys, text and buttons go through the queue, which platform_new_frame drains. Win32's
// (imgui_compat_win32.cpp) writes the library's io state from the window's messages as shipped,
// and leaves the queue empty.
bool platform_init(Window& window, InputQueue& keys);
void platform_shutdown(Window& window, InputQueue& keys);
#ifndef _WIN32
bool platform_event(const SDL_Event& event, InputQueue& keys);
#endif
void platform_new_frame(InputQueue& keys);
// Without a window: no platform back end maps the keys (keyboard navigation needs a map), and
// the display is the device's back buffer.
void headless_init();
void headless_new_frame(float width, float height, float seconds);

// Where the pointer is for this frame; x below -1e37 means there is none.
void set_pointer(float x, float y);

// The pad that drives the menus this frame, or null when none does. This version has no input
// events: it reads the gamepad from io.NavInputs each frame, so call this between the platform
// back end's new frame (which clears them) and the library's NewFrame. The d-pad moves the
// focus, B cancels, Y edits text, LB and RB tweak slower and faster. A activates the highlighted
// item when the player navigated since the pointer last moved, else it is the pointer's left
// button (decided as it goes down); X is the right button. wheel: wheel steps for this frame.
void set_pad(const PadState* pad, float wheel);

// The font atlas. Fonts are added at a pixel size; the Korean font carries the Hangul
// syllables (this version only rasterises the glyph ranges it is given).
void clear_fonts();
ImFont* add_font(const std::filesystem::path& file, float pixels, bool korean);
ImFont* add_default_font(float pixels);
void set_default_font(ImFont* font);

// Text in a font at a pixel size. This version bakes each font at one size and scales its
// glyphs: draw-list text takes the size directly; library widgets see the font's scale, set
// between push_font_pixels and pop_font_pixels (which restores it).
void add_text(ImDrawList* list, ImFont* font, float pixels, const ImVec2& pos, unsigned colour,
              const char* begin, const char* end);
// add_text of the text at pos + (1, 1) in shadow, then at pos in colour: the same vertices and
// indices, with the glyphs looked up once for both. With clip_to, the pair is clipped to it as well
// (intersected with the list's clip); the clip is pushed only where it would cut off a pixel.
void add_text_shadowed(ImDrawList* list, ImFont* font, float pixels, const ImVec2& pos, unsigned shadow,
                       unsigned colour, const char* begin, const char* end, const ImVec4* clip_to = nullptr);
ImVec2 text_size(ImFont* font, float pixels, const char* begin, const char* end, float wrap_width = 0);
// A single-line text field (the library's InputTextWithHint, no password) that is not taking keys,
// not under the pointer, and not being reached by keyboard or pad this frame: laid out, registered
// and drawn as the library lays out, registers and draws such a field, without its editing
// machinery, as it would be with the frame padding, no frame border, and the text and frame
// colours pushed. Returns false, having done nothing, when the field must be the library's own.
// id, when not 0, is the label's as the window gives it (asked for already).
bool idle_text_field(const char* label, const char* hint, const char* text, const char* text_end,
                     const ImVec2& padding, unsigned text_colour, unsigned frame_colour, unsigned id = 0);
// Wrapped at a width in pixels and clipped to (x0, y0, x1, y1), without shadow.
void add_text_wrapped(ImDrawList* list, ImFont* font, float pixels, const ImVec2& pos, unsigned colour,
                      const char* begin, const char* end, float wrap_width, const ImVec4& clip);
void push_font_pixels(ImFont* font, float pixels);
void pop_font_pixels();
// Hides the keyboard/pad navigation cursor until the player navigates again.
void hide_nav_cursor();

// Moves the top of the main viewport's work area down for the rest of this frame.
void shrink_work_area(float top);
// Draws the named window after every other window of this frame; nothing when there is none.
void bring_to_front(const char* window_name);
// The name of the window being drawn; empty outside one.
std::string current_window_name();
// After ImGui::Render: the foreground draw list goes just under the named window's drawing,
// so that window and every one drawn after it lie over it. Nothing when the window was not drawn.
void draw_foreground_under(const char* window_name);

// What the system's own stroking and filling read from a draw list: its anti-aliasing flags,
// fringe width and the atlas's white-pixel texture coordinate.
bool draw_list_aa_lines(const ImDrawList* list);
bool draw_list_aa_fill(const ImDrawList* list);
float draw_list_fringe(const ImDrawList* list);
ImVec2 draw_list_white_uv(const ImDrawList* list);
// The atlas's line-texture coordinates a stroke of that whole width reads (that width's and the
// next one's, each x0 y0 x1 y1); false when the list's atlas has none for it.
bool draw_list_line_uvs(const ImDrawList* list, int width, float out[8]);

// Keys from the io key state: this version has no key events and no key chords.
enum class NavKey { up, down, enter, escape, left, right, del };
bool nav_key_pressed(NavKey key, bool repeat);
// Where io.KeysDown holds a letter A..Z: the SDL scancode with SDL's platform back end, the
// virtual key (the letter's ASCII code) with Win32's, the letter's ASCII code without one (clear
// of the navigation keys' slots).
int letter_key_index(char letter);
// Ctrl with a letter pressed this frame (not repeated).
bool ctrl_letter_pressed(char letter);
// The characters typed for this frame as UTF-8, taken out of the library's queue so that no
// widget reads them as well.
std::string take_typed_text();
// Writes a key and Ctrl into the io key state, as a platform back end would; callable inside a
// frame (the library sees it at the next frame's start).
void set_key(int key_index, bool down, bool ctrl);
// The last item lets items drawn over it later in the frame take the mouse.
void allow_overlap_last_item();
// Closes a popup of the current window and the popups above it, from outside the popup.
void close_popup(const char* name);

// The style colour of this library version that carries the system's style colour `colour`
// (Tessel::StyleColor, 63 of them, matched by name; renamed ones by their older names), or -1
// when this version has none.
int style_colour_slot(int colour);

// ---- What the UI's motions read of the library's internal state ----
// Frame hooks on a context: after NewFrame, at the start of Render, when it is destroyed; before
// NewFrame, after EndFrame and at the end of Render.
enum class ContextHook { new_frame_end, render_start, shutdown, new_frame_start, end_frame_end, render_end };
unsigned add_context_hook(ImGuiContext* context, ContextHook when, void (*fn)(ImGuiContext*));
void remove_context_hook(ImGuiContext* context, unsigned hook);

// An object that lives as long as a context, as the library's own state does: kept by a
// shutdown hook of that context under owner, made by make the first time it is asked for and
// freed by destroy (with that context current) when the context is destroyed. Null without a
// context, and once freed (later shutdown hooks of that context ask in vain).
void* context_data(ImGuiContext* context, unsigned owner, void* (*make)(), void (*destroy)(void*));

// A root window begun this frame (hidden ones too: auto-sized windows skip their first frame).
struct DrawnWindow {
    ImGuiWindow* window;
    unsigned id;
    bool appearing;  // first frame begun
    bool visible;
    bool slides;  // a popup or a tooltip
};
void drawn_root_windows(std::vector<DrawnWindow>& out);
// The window's own draw list and its active, visible child windows.
ImDrawList* window_draw_list(ImGuiWindow* window);
void drawn_child_windows(ImGuiWindow* window, std::vector<ImGuiWindow*>& out);
// The library's time and frame time (seconds).
double library_time();

// Item ids of the previous frame and now; the rectangle of the last item.
unsigned previous_hovered_id();
unsigned previous_active_id();
unsigned active_id();
bool last_item_rect(ImVec2& min, ImVec2& max);
// The current window's state map (null without one).
ImGuiStorage* window_state();

// ---- Closing ghosts, modal dim, navigation highlight and scrolling ----
// Every window drawn as a root of the draw data (active or not), in display order.
struct RootWindow {
    ImGuiWindow* window;
    unsigned id;
    bool active;   // begun this frame
    bool visible;  // begun and not hidden
    bool fallback;
};
void root_windows(std::vector<RootWindow>& out);
bool window_active(unsigned id);
// Copies of the draw lists of a window as it was last drawn and of its children visible then
// (at most 16 levels), named "##MotionGhost". The caller frees them with delete_draw_list.
void clone_last_drawn(ImGuiWindow* window, std::vector<ImDrawList*>& out);
void delete_draw_list(ImDrawList* list);
// A draw list owned by the caller, emptied and ready for full-screen drawing with the font atlas.
ImDrawList* new_draw_list(const char* name);
void reset_draw_list(ImDrawList* list);
// Adds a list to the main viewport's draw data after Render set it up.
void append_to_draw_data(ImDrawList* list);

// The modal dimming: open means a modal or the window-switching highlight holds it.
bool modal_dim_held();
bool modal_visible();
float dim_ratio();
void set_dim_ratio(float ratio);

// The keyboard navigation highlight as the library draws it this frame.
struct NavCursor {
    ImGuiWindow* window;
    unsigned window_id;
    float origin[2];  // the rectangle is relative to this point (window position minus scroll)
    float rect[4];    // x0, y0, x1, y1 of the item
    float clip[4];
    float rounding;
};
bool nav_cursor(NavCursor& out);

// Scrolling of one window; axis 0 is horizontal, 1 vertical.
struct ScrollState {
    unsigned id;
    bool was_active;  // drawn on the last frame
    bool child;       // a child window (its parent scrolls next)
    bool wheel;       // takes wheel and mouse input
    bool target_set;  // an explicit scroll request waits for the next Begin
    float scroll[2];
    float scroll_max[2];
    float inner[2];  // inner width and height
    float font_size;
};
bool scroll_state(ImGuiWindow* window, ScrollState& out);
ImGuiWindow* parent_window(ImGuiWindow* window);
ImGuiWindow* hovered_window();
// The scroll the window's next Begin applies (top-aligned, no edge snap).
void set_scroll(ImGuiWindow* window, int axis, float value);
// Moves what the window drew inside its contents area, and its child windows, by (dx, dy).
void shift_window_contents(ImGuiWindow* window, float dx, float dy);

// Drag scrolling must not take over a drag and drop, an edited item, a window move, or the
// window's own resize grips, borders and scrollbars.
bool drag_scroll_blocked(ImGuiWindow* window);
void clear_active_id();
// A click on a window's empty space started moving it (the title bar excluded): stop that move.
bool cancel_empty_space_move(ImGuiWindow* window);

// Whether the pointer is a touch screen: platform_event sets it with each pointer event.
void set_pointer_touch(bool touch);
bool pointer_touch();

}  // namespace eng::imgui_compat
