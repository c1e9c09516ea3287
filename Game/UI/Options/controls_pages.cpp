// The "controls" tab (keys, Controller, radio and Match pages, with the key and pad-button
// captures) and the "macro" tab's chat page.
#include <imgui.h>

#include <cstdio>

#include "Engine/Core/strings.h"
#include "Engine/Platform/input.h"
#include "Engine/Platform/pads.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/skin.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Options/options_ids.h"
#include "Game/UI/Options/options_logic.h"
#include "Game/UI/Options/options_pages.h"

namespace lkv {

namespace {

// Action indices of the table in Game/Client/App/settings.cpp.
enum Action : int32_t {
    // The order is the contract: each value indexes the bindings and pad_bindings arrays and is
    // added to the row id bases. Inserting an action in the middle shifts all later ones, so kFire
    // = 7 would then read another action's key, unless the settings table changes with it.
    kForward = 0, kBack, kLeft, kRight, kJump, kCrouch, kWalk, kFire, kScope, kReload, kLastWeapon,
    kPrimary, kSidearm, kMelee, kThrowing, kCamera, kScores, kRadioCommand, kRadioGeneral, kRadioReply,
    kNextWeapon, kPreviousWeapon, kUse, kSpray, kDropWeapon, kPickUp, kObjective, kHideHud, kBlood,
    kCenterView, kTurnLeft, kTurnRight, kLookUp, kLookDown, kItem1, kItem2, kItem3,
};
// The triggers take bits 16 and 17, above the sixteen lower button bits, so one mask type can name
// buttons and triggers alike.
constexpr uint32_t kPadLT = 65536, kPadRT = 131072;

// The key-cap look shared by the binding rows, the fixed rows and the macro list. The dim tint
// applies when the plate is not bright; callers whose plates don't react to the mouse pass bright
// as true.
void plate(float left, float top, float right, float bottom, bool bright, uint32_t dim_tint, const std::string& text,
           uint32_t colour) {
    ui::sprite("bg_gray_1", 0, 1, left, top, right, bottom, bright ? 0xffffffff : dim_tint);
    ui::label(left, top, right, bottom, text, colour, 1, false, 11);
}

// Shows a key that can't be changed here: there is no clickable region, so no capture can start
// from it.
void fixed_row(float y, const char* label, const char* keys) {
    ui::label(524, y, 730, y + 18, label, kLabelOn);
    plate(732, y + 1, 826, y + 17, true, 0xffffffff, keys, kPlateText);
}

// Every change goes into settings_edit, the options screen's working copy. Rows step by 19 units,
// and rows added after a loop carry on the same step: six moves from 262 put the walk row at 376.
void keys_page(App& app) {
    Settings& e = app.ui_state->settings_edit;
    options_header(app, "move_text", 198, 240, 500);
    const int32_t moves[] = {kForward, kBack, kLeft, kRight, kJump, kCrouch};
    for (int32_t i = 0; i < 6; ++i) key_binding_row(app, 198, 262 + 19.0f * float(i), 500, moves[i]);
    key_binding_row(app, 198, 376, 500, kWalk);
    options_header(app, "weapon_text", 198, 403, 500);
    const int32_t weapons[] = {kFire, kScope, kReload, kUse, kSpray, kLastWeapon, kNextWeapon, kPreviousWeapon};
    for (int32_t i = 0; i < 8; ++i) key_binding_row(app, 198, 425 + 19.0f * float(i), 500, weapons[i]);
    note(198, 581, 500, "The wheel also changes weapon. Backspace: no key.");

    options_header(app, "view_text", 524, 240, 826);
    ui::label(524, 262, 624, 280, "Mouse speed", kLabelOn);
    ui::trackbar(kMouseSensitivity, 628, 262, 826, 280, &e.sensitivity, 0.1f, 5, "%.2f");
    row_hint(524, 262, 826, 280, "How far the aim turns for the mouse's travel. Raw input: Windows' pointer speed has no say.");
    ui::checkbox(kMouseInvert, 524, 284, "Invert the mouse", &e.invert_mouse, true, "The mouse forward looks down.");
    // Eight rows from 308 end at 441, so the radio reply row and the three fixed rows continue at
    // 460, 479, 498 and 517. Adding an action here means moving those down.
    const int32_t views[] = {kPrimary, kSidearm, kMelee, kThrowing, kCamera, kScores, kRadioCommand, kRadioGeneral};
    for (int32_t i = 0; i < 8; ++i) key_binding_row(app, 524, 308 + 19.0f * float(i), 826, views[i]);
    key_binding_row(app, 524, 460, 826, kRadioReply);
    fixed_row(479, "Talk (to the team)", "Enter (Y)");
    fixed_row(498, "Chat macro", "Alt + 1 - 0");
    fixed_row(517, "Menu", "Esc");
}

// Any family other than 2 or 3 is reported as an Xbox controller, 0 included, so the caller must
// check that a pad is connected first.
const char* pad_status(int32_t family) {
    if (family == 2) return "DualShock 4 (PlayStation 4): connected.";
    if (family == 3) return "DualSense (PlayStation 5): connected.";
    return "Xbox controller: connected.";
}

void trigger_bar(float left, float top, float value, const std::string& name) {
    ui::shade(left, top, left + 9, top + 34);
    // The box is 34 high with a one-unit edge, leaving 32 for the level. It fills from the bottom:
    // 0.5 gives 16 units, from top + 17 to top + 33. Less than half a unit is not drawn.
    const float filled = 32 * std::clamp(value, 0.0f, 1.0f);
    if (filled > 0.5f) ui::fill(left + 1, top + 33 - filled, left + 8, top + 33, kLive);
    ui::label(left - 8, top + 35, left + 17, top + 47, name, kLabelOff, 1, false, 10);
}

// Left column: the pad's settings and a live view of its sticks, triggers and buttons. Right
// column: the button bindings. The settings can be changed with no pad plugged in, but starting a
// button capture needs one.
void controller_page(App& app) {
    Settings& e = app.ui_state->settings_edit;
    const eng::Pads& pads = app.pads;
    const bool connected = pads.connected;
    // Without a pad the family falls back to 0, so button names on this page don't depend on what
    // was plugged in before.
    const int32_t family = connected ? pads.family : 0;
    ui::bullet(198, 240, 500, "CONTROLLER");
    ui::label(198, 262, 500, 278, connected ? pad_status(family) : "No controller connected (USB or Bluetooth).",
              connected ? 0xff6ed296 : kLabelOff, 0, false, 11);
    // This switch stays usable at all times; the controls below take e.pad as their enabled flag
    // and go dead when it is off.
    ui::checkbox(kPadOn, 198, 280, "Play with a controller", &e.pad);
    ui::checkbox(kPadVibration, 368, 280, "Vibration", &e.pad_vibration, e.pad);
    options_trackbar(kPadLookSpeed, 198, 302, 500, "Look speed", e.pad_look, 0.2f, 3, "%.2f", e.pad);
    options_trackbar(kPadUpAndDown, 198, 324, 500, "Up and down", e.pad_look_vertical, 0.3f, 1.5f, "%.2f", e.pad);
    options_trackbar(kPadDeadMove, 198, 346, 500, "Dead zone, move", e.pad_dead_move, 0, 0.4f, "%.2f", e.pad);
    options_trackbar(kPadDeadLook, 198, 368, 500, "Dead zone, look", e.pad_dead_look, 0, 0.4f, "%.2f", e.pad);
    ui::checkbox(kPadInvert, 198, 390, "Invert up and down", &e.pad_invert, e.pad);
    ui::checkbox(kPadCurve, 368, 390, "Smooth stick", &e.pad_curve, e.pad, "Fine near the centre, full at the edge");
    ui::checkbox(kPadSwapSticks, 198, 412, "Swap the sticks", &e.pad_swap_sticks, e.pad, "The right stick moves, the left one looks");
    // Button names differ between pad makes, so the help text below asks for each label by bit and
    // family instead of spelling it out.
    const auto name = [family](uint32_t bit) { return eng::pad_button_label(bit, family); };
    note(198, 436, 500,
         e.pad_swap_sticks ? "The right stick moves, the left stick looks." : "The left stick moves, the right stick looks.");
    note(198, 451, 500, eng::format("%s opens the menu. In menus the left stick is the", name(16).c_str()));
    note(198, 466, 500, eng::format("pointer: %s clicks, %s goes back, %s is the right", name(4096).c_str(),
                                    name(8192).c_str(), name(16384).c_str()));
    note(198, 481, 500, "button, the right stick scrolls. No aim assist.");
    note(198, 496, 500, "Xbox, DualShock 4 and DualSense pads, by cable or Bluetooth.");

    // The live view.
    const float top = 518;
    // A disconnected pad is shown at rest: zeros are passed instead of whatever the last reading
    // left in pads.
    options_stick_view(216, top, connected ? pads.lx : 0, connected ? pads.ly : 0, connected);
    options_stick_view(260, top, connected ? pads.rx : 0, connected ? pads.ry : 0, connected);
    ui::label(199, top + 35, 277, top + 47, "sticks", kLabelOff, 1, false, 10);
    trigger_bar(290, top, connected ? pads.lt : 0, name(kPadLT));
    trigger_bar(314, top, connected ? pads.rt : 0, name(kPadRT));
    ui::label(340, top, 500, top + 12, "Held now", kLabelOff, 0, false, 10);
    std::string held;
    // Walks the mask one bit at a time up to the right trigger's. The triggers are skipped because
    // they have their own bars, and bits without a label are left out, so a held but nameless
    // button shows as "nothing".
    for (uint32_t bit = 1; bit <= kPadRT; bit <<= 1) {
        if (bit == kPadLT || bit == kPadRT || (pads.buttons & bit) == 0) continue;
        const std::string label = name(bit);
        if (label.empty()) continue;
        if (!held.empty()) held += "  ";
        held += label;
    }
    if (!connected) ui::label(340, top + 13, 500, top + 28, "-", kLabelOff, 0, false, 11);
    else if (held.empty()) ui::label(340, top + 13, 500, top + 28, "nothing", kLabelOff, 0, false, 11);
    else ui::label(340, top + 13, 500, top + 28, held, kLive, 0, false, 11);

    ui::bullet(524, 240, 826, "BUTTONS");
    // Twenty rows, 17 units apart from 261, put the last at 584 and the closing note at 603.
    // Moving and looking are absent because the sticks do them.
    const int32_t rows[] = {kJump, kCrouch, kWalk, kFire, kScope, kReload, kUse, kLastWeapon, kNextWeapon,
                            kPreviousWeapon, kPrimary, kSidearm, kMelee, kThrowing, kCamera, kScores,
                            kRadioCommand, kRadioGeneral, kRadioReply, kSpray};
    float y = 261;
    for (const int32_t action : rows) {
        pad_binding_row(app, y, action);
        y += 17;
    }
    note(524, y + 2, 826, "Click a plate, press a button. Backspace: none.");
}

// A read-only list, so it needs neither the app nor the settings. Three columns of 209.33 share
// the width from 198 to 826, each giving up 12 units as a gap to the next.
void radio_page() {
    const float width = 209.33f;
    const char letters[] = {'Z', 'X', 'C'};
    for (int page = 0; page < 3; ++page) {
        const float x = 198 + width * float(page), x_end = x + width - 12;
        char heading[64];
        // snprintf cuts a long page name to fit the buffer and still ends it with a zero.
        std::snprintf(heading, sizeof heading, "%c  %s", letters[page], radio_page_name(page));
        ui::label(x, 240, x_end, 258, heading, kPlateText, 0, false, 13);
        ui::fill(x, 260, x_end, 261, kRule);
        for (int m = 0; m < int(radio_page_size(page)); ++m) {
            const float y = 266 + 20.0f * float(m);
            ui::label(x, y, x + 18, y + 18, eng::format("%d.", m + 1), kLabelOff);
            ui::label(x + 18, y, x_end, y + 18, radio_text(page, m), kLabelOn);
        }
    }
}

// Collects the less used actions: dropped weapons, screen switches, looking by key and the horror
// mode's items. The rows work exactly as on the keys page because they share key_binding_row.
void match_page(App& app) {
    ui::bullet(198, 240, 500, "GUNS ON THE FLOOR");
    key_binding_row(app, 198, 262, 500, kDropWeapon);
    key_binding_row(app, 198, 281, 500, kPickUp);
    note(198, 304, 500, "Drop on Last weapon's key (the original's F): a tap");
    note(198, 319, 500, "is the last weapon, a hold puts the gun in hand down.");
    ui::bullet(198, 352, 500, "THE SCREEN");
    const int32_t screen[] = {kObjective, kHideHud, kBlood};
    for (int32_t i = 0; i < 3; ++i) key_binding_row(app, 198, 374 + 19.0f * float(i), 500, screen[i]);

    ui::bullet(524, 240, 826, "LOOKING BY KEY");
    const int32_t looks[] = {kTurnLeft, kTurnRight, kLookUp, kLookDown};
    for (int32_t i = 0; i < 4; ++i) key_binding_row(app, 524, 262 + 19.0f * float(i), 826, looks[i]);
    // Fifth row of the group above it, at 262 + 4 * 19, kept outside the loop.
    key_binding_row(app, 524, 338, 826, kCenterView);
    note(524, 361, 826, "Turning by key goes with the mouse, not instead of it.");
    ui::bullet(524, 391, 826, "HORROR MODE'S ITEMS");
    const int32_t items[] = {kItem1, kItem2, kItem3};
    for (int32_t i = 0; i < 3; ++i) key_binding_row(app, 524, 413 + 19.0f * float(i), 826, items[i]);
    note(524, 474, 826, "A human's: Rescue Kit, Silver Bullet, Blind Cleanse.");
    note(524, 489, 826, "An undead's: Blood Sucking, Shout of Anger, Speed Up.");
}

}  // namespace

// Draws one action's row and, while it is being captured, also runs the capture. The state lives
// in ui.key_capture (-1 for none), so a capture moves forward only on frames where its row is
// drawn.
void key_binding_row(App& app, float x0, float y, float x1, int32_t action) {
    // This local shares its name with the ui namespace. That works because a name before :: is
    // looked up among namespaces and types, not variables.
    UiState& ui = *app.ui_state;
    Settings& e = ui.settings_edit;
    const float l = x1 - 94, t = y + 1, r = x1, b = y + 17;
    const bool capturing = ui.key_capture == action;
    bool hovered = false;
    // A click on a plate already capturing is ignored, so it can't restart the clock. Starting
    // here cancels any pad capture, which keeps a single capture open at a time.
    if (ui::region(kKeyRowFirst + action, l, t, r, b, &hovered) && !capturing) {
        ui.key_capture = action;
        ui.pad_capture = -1;
        ui.capture_started = app.now;
        ui::play_click();
    }
    const InputAction& info = input_action(action);
    ui::tour_spot_page(std::string("key:") + info.display_name, l, t, r, b);
    ui::label(x0, y, x1 - 96, y + 18, info.display_name, kLabelOn);
    const uint32_t code = e.bindings[size_t(action)];
    // key_capture is read again instead of using capturing, which was taken before the click, so
    // the plate says "press a key" on the very frame it is clicked. Code 0 means unbound and shows
    // as a dash.
    plate(l, t, r, b, hovered || ui.key_capture == action, 0xd7ffffff,
          ui.key_capture == action ? "press a key" : code == 0 ? "-" : eng::key_name(code),
          ui.key_capture == action ? kCapturing : kPlateText);
    if (ui.key_capture != action) return;
    // The step gets the time since the click, which is zero on the click's own frame because the
    // code falls straight through to here.
    const CaptureStep step = key_capture_step(app.window.input, app.now - ui.capture_started);
    if (step.kind == CaptureStep::waiting) return;
    // bind_key is handed the whole table, not just this action's entry. Any end other than a
    // binding sets capture_escaped in the options state.
    if (step.kind == CaptureStep::bound) bind_key(e.bindings, action, step.code);
    else options_state(app).capture_escaped = true;
    ui.key_capture = -1;
}

// The pad's counterpart of key_binding_row, with its own capture index and fixed columns. Rows are
// 17 units high instead of 19, so the plate ends at y + 16.
void pad_binding_row(App& app, float y, int32_t action) {
    UiState& ui = *app.ui_state;
    Settings& e = ui.settings_edit;
    const float l = 732, t = y + 1, r = 826, b = y + 16;
    const bool capturing = ui.pad_capture == action;
    const int32_t family = app.pads.connected ? app.pads.family : 0;
    bool hovered = false;
    // Three conditions guard a capture: controller play switched on, a pad connected, and this row
    // not already waiting. With play on but no pad, the click posts a notice instead.
    if (ui::region(kPadRowFirst + action, l, t, r, b, &hovered) && e.pad && !capturing) {
        if (app.pads.connected) {
            ui.pad_capture = action;
            ui.key_capture = -1;
            ui.capture_started = app.now;
            ui::play_click();
        } else {
            app.post_notice(0, "Plug a controller in to set its buttons.");
        }
    }
    const InputAction& info = input_action(action);
    ui::tour_spot_page(std::string("pad:") + info.display_name, l, t, r, b);
    ui::label(524, y, 730, y + 17, info.display_name, e.pad ? kLabelOn : kLabelOff);
    const uint32_t bit = e.pad_bindings[size_t(action)];
    // Read after the click is handled, so the plate and the capture step below see a capture begun
    // on this frame.
    const bool now_capturing = ui.pad_capture == action;
    plate(l, t, r, b, hovered || now_capturing, e.pad ? 0xd7ffffff : 0x6effffff,
          now_capturing ? "press a button" : bit == 0 ? "-" : eng::pad_button_label(bit, family),
          now_capturing ? kCapturing : e.pad ? kPlateText : kLabelOff);
    if (!now_capturing) return;
    const eng::Input& input = app.window.input;
    // Keyboard keys 27 and 8 (Escape and Backspace) are passed along with the pad's state, so a
    // capture can be ended or cleared from the keyboard as well.
    const PadInputs in{input.pressed(27), input.pressed(8), app.pads.connected, app.pads.first_pressed()};
    const CaptureStep step = pad_capture_step(in, app.now - ui.capture_started);
    if (step.kind == CaptureStep::waiting) return;
    if (step.kind == CaptureStep::bound) bind_pad(e.pad_bindings, action, step.code);
    else if (in.escape) options_state(app).capture_escaped = true;
    ui.pad_capture = -1;
}

// Draws a 34-unit box with a cross and a dot for the stick. The dot travels 13 units from the
// centre, and with its radius of 3.2 it stays inside the 17-unit half width.
void options_stick_view(float centre_x, float top, float stick_x, float stick_y, bool connected) {
    ui::shade(centre_x - 17, top, centre_x + 17, top + 34);
    ui::fill(centre_x - 17, top + 17, centre_x + 17, top + 18, kRule);
    ui::fill(centre_x, top, centre_x + 1, top + 34, kRule);
    // std::clamp lets a NaN through, so a non-finite reading is turned into the centre before it
    // can reach the drawing call.
    const float sx = std::isfinite(stick_x) ? std::clamp(stick_x, -1.0f, 1.0f) : 0.0f;
    const float sy = std::isfinite(stick_y) ? std::clamp(stick_y, -1.0f, 1.0f) : 0.0f;
    // Page y grows downwards, so the stick's y is subtracted: fully up (1) puts the dot at top +
    // 4, fully down at top + 30.
    ImGui::GetWindowDrawList()->AddCircleFilled(ui::page_point(centre_x + 13 * sx, top + 17 - 13 * sy),
                                                3.2f * ui::page_scale_y(), connected ? kLive : kLabelOff);
}

// Draws the four page buttons, then the chosen page. The switch comes after the loop, so a click
// shows its new page on the same frame.
void controls_tab(App& app) {
    UiState& ui = *app.ui_state;
    // Brought into range before use, as the stored number may not name a page.
    ui.controls_page = clamp_controls_page(ui.controls_page);
    // images and texts complement each other by index: a null image means the button is drawn from
    // texts, so each index needs an entry in one of them. spots follows the same order.
    const char* const images[] = {"method_key", nullptr, "method_radio", nullptr};
    const char* const texts[] = {nullptr, "Controller", nullptr, "Match"};
    const char* const spots[] = {"page:keys", "page:Controller", "page:radio", "page:Match"};
    for (int32_t i = 0; i < kControlsPageCount; ++i) {
        const float l = 198 + 86.0f * float(i), t = 200, r = 280 + 86.0f * float(i), b = 230;
        const bool selected = ui.controls_page == i;
        bool clicked = false;
        if (images[i]) {
            bool hovered = false;
            clicked = ui::region(kControlsPageFirst + i, l, t, r, b, &hovered);
            ui::sprite(images[i], selected ? 1 : 0, 2, l, t, r, b, selected || hovered ? 0xffffffff : 0xbeffffff);
            if (clicked && !selected) ui::play_click();
        } else {
            clicked = ui::tab_text(kControlsPageFirst + i, l, t, r, b, texts[i], selected);
        }
        if (clicked && !selected) {
            ui.controls_page = i;
            // Both captures are dropped on a page change. Their rows stop being drawn, so nothing
            // would finish them, and a capture left open would resume when the page came back.
            ui.key_capture = -1;
            ui.pad_capture = -1;
        }
        ui::tour_spot_page(spots[i], l, t, r, b);
    }
    switch (ui.controls_page) {
        case 0: keys_page(app); break;
        case 1: controller_page(app); break;
        case 2: radio_page(); break;
        default: match_page(app); break;
    }
}

// The macro boxes write straight into settings_edit. The rest is the global chat switch and a
// fixed list of commands.
void chat_page(App& app) {
    Settings& e = app.ui_state->settings_edit;
    options_header(app, "macro_text", 198, 200, 826);
    note(198, 220, 826, "In a match, hold Alt and press a number: the line is said to everyone.");
    for (int32_t i = 0; i < int32_t(kMacroCount); ++i) {
        // Two columns of five: i = 7 goes to the right column at y = 244 + 2 * 26 = 296. The
        // places run out at ten macros, since an eleventh would be drawn below the right column's
        // fifth box only by changing this layout.
        const float x = i < 5 ? 198 : 524, x_end = i < 5 ? 500 : 826;
        const float y = 244 + 26.0f * float(i % 5);
        // The remainder follows the keyboard's number row: entries 0 to 8 show 1 to 9, and entry 9
        // shows 0.
        plate(x, y + 1, x + 50, y + 19, true, 0xffffffff, eng::format("Alt + %d", (i + 1) % 10), kPlateText);
        ui::edit_box(kMacroFirst + i, x + 56, y, x_end, y + 20, e.macros[size_t(i)], 60, "a line of chat", false, true,
                     0xaa000000, 0xffffffff);
        ui::tour_spot_page(eng::format("macro:%d", (i + 1) % 10), x + 56, y, x_end, y + 20);
    }
    ui::bullet(198, 392, 500, "CHAT");
    ui::checkbox(kMacroGlobalChat, 198, 416, "Global chat", &e.global_chat, true,
                 "One channel for everyone signed in, heard in the lobbies, the rooms and the matches. Off: you "
                 "neither hear nor speak on it.");
    note(198, 442, 500, "Staff can take a soldier off global chat alone.");
    ui::bullet(524, 392, 826, "CHAT COMMANDS");
    const char* const commands[] = {
        "/w name text   whisper (left in their inbox if away)", "/r text   answer the last whisper",
        "/c text   your clan, wherever they are", "/g text   global chat", "/t text   your team, in a match",
    };
    // The bound must match the list above; each line is 17 units high and touches the next.
    for (int32_t i = 0; i < 5; ++i) ui::label(524, 416 + 17.0f * float(i), 826, 433 + 17.0f * float(i), commands[i], kLabelOn);
}

}  // namespace lkv
