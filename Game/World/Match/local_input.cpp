// The local player's input of a frame: view angles from mouse, pad and keys, the toggles and menus
// the keys open, the radio menu and chat macros, then the movement pass.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/local_actions.h"

namespace lkv {

namespace {

constexpr uint32_t kKeyAlt = 18, kKeyEscape = 27;
constexpr uint32_t kPadUp = 0x1, kPadDown = 0x2, kPadA = 0x1000, kPadB = 0x2000;
// Short of 90 degrees, so the view never points straight up or down.
constexpr float kPitchLimit = 88;

// Brings an angle into -180 up to but not including 180: 190 becomes -170, -190 becomes 170, and
// 180 becomes -180. fmod keeps the sign of its input, hence the added turn for negatives. NaN or
// infinity gives 0, so one bad value cannot stick in yaw.
float wrap_yaw(float y) {
    if (!std::isfinite(y)) return 0;
    y = std::fmod(y + 180.0f, 360.0f);
    if (y < 0) y += 360.0f;
    return y - 180.0f;
}

// std::clamp would let NaN through, so values that are not finite become 0 first.
float clamp_pitch(float p) { return std::isfinite(p) ? std::clamp(p, -kPitchLimit, kPitchLimit) : 0.0f; }

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The stick's length past the dead zone, 0..1, over its direction.
float stick_amount(float x, float y, float dead, bool curve, float& length) {
    // Callers divide x and y by length to get the direction. They may do so only when the result
    // is above 0, since a stick at rest returns 0 with a length near zero.
    length = std::sqrt(x * x + y * y);
    if (!std::isfinite(length) || length < 0.0001f) return 0;
    dead = finite_or(dead, 0);
    // Rescales what lies past the dead zone to the full range: a length of 0.6 with a dead zone of
    // 0.2 gives 0.4 / 0.8 = 0.5, or 0.25 with the curve. Lengths above 1 count as 1, and the 0.05
    // floor keeps a dead zone near 1 from dividing by zero.
    float m = std::clamp((std::min(length, 1.0f) - dead) / std::max(1.0f - dead, 0.05f), 0.0f, 1.0f);
    if (curve) m *= m;
    return m;
}

}  // namespace

// GetIO needs a current ImGui context, so that is tested first.
bool ui_takes_text() { return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput; }

// Covers only the four panels of the interface state. Chat, the match menu and text fields are not
// included, so callers test those separately.
bool GameWorld::input_blocked() const {
    const UiState* ui = app->ui_state.get();
    return ui && (ui->staff_open || ui->report_open || ui->vote_call_open || ui->options_open);
}

void GameWorld::show_notice(std::string text) {
    notice = std::move(text);
    notice_time = clock();
}

void GameWorld::turn_with_keys(float dt) {
    // Effect bit 0x40 stops key turning unless undead_chosen is set.
    if (const ModeSoldier* m = mode_soldier(local_id); m && (m->effects & 0x40) && !undead_chosen) return;
    // Opposite keys held together cancel out. The rates are per second, so a turn of 1 held for
    // half a second adds 70 degrees of yaw.
    const float turn = float(action_held(InTurnRight)) - float(action_held(InTurnLeft));
    const float look = float(action_held(InLookUp)) - float(action_held(InLookDown));
    yaw = wrap_yaw(yaw + turn * 140.0f * dt);
    pitch = clamp_pitch(pitch + look * 90.0f * dt);
}

// Settles one frame of input in a fixed order: touch, Escape and chat keys first, because they
// decide whether the look and radio part runs at all, then the view angles, then movement. An
// invalid or negative dt becomes 0, which stops the timed turning for that frame.
void GameWorld::update_input(float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    Settings& settings = app->settings;
    eng::Window& window = app->window;
    if (presses_before_ready) {
        // The last loading frame can stall long enough for several keys to come in at once.
        presses_before_ready = 0;
        window.input.end_frame();
    }
    const eng::Input& keys = window.input;
    const eng::Pads& pads = app->pads;

    const bool typing = ui_takes_text();
    // The touch controls first: keyboard or pad use hides them until the next touch.
    bool activity = pads.connected && pads.active;
    // Escape does not count as keyboard use, so pressing it leaves the touch controls showing.
    for (uint32_t code = 1; code < 256 && !activity; ++code) activity = code != kKeyEscape && keys.pressed(code);
    const WeaponDef* held_weapon = weapon_in_slot(slot);
    TouchFlags touch_flags;
    touch_flags.live = !typing && !chat_open && !menu_open && !match_over && !input_blocked();
    touch_flags.alive = alive != 0;
    // Means that the held weapon has a scope, not that the player is looking through it.
    touch_flags.scoped = held_weapon && held_weapon->scope.has();
    touch_flags.activity = activity;
    touch.update(window, settings, touch_flags);
    // Handled before open_path is worked out, so a menu or chat opened by touch already closes the
    // look path in this frame.
    if (touch.menu_pressed) menu_open = !menu_open;
    if (touch.chat_pressed) {
        chat_open = 1;
        chat_scope = 0;
    }

    // One press, one action: Escape closes the radio menu before it opens the match menu.
    if (keys.pressed(kKeyEscape) && !chat_open && !input_blocked()) {
        if (radio_group >= 0) radio_group = -1;
        else menu_open = !menu_open;
    }
    if (!typing && !chat_open && !menu_open) {
        for (const auto& [code, scope] : kChatKeys) {
            if (keys.pressed(code)) {
                chat_open = 1;
                chat_scope = scope;
                break;
            }
        }
    }

    bool open_path = false;
    if (typing || chat_open) {
        scores_held = 0;
    } else {
        // Read before the menu test, so the scores can also be held up over an open menu or after
        // the match.
        scores_held = action_held(InScores);
        if (!menu_open && !match_over) {
            mouse_look = !input_blocked();
            open_path = mouse_look != 0;
        }
    }

    if (open_path) {
        // The scope slows every look source alike.
        float f = 1;
        if (scoped) {
            // The slowdown follows the zoom: a scope move of 1 at zoom 4 gives 0.25, which is then
            // multiplied by the scope speed setting. The clamp keeps the weapon's share between
            // 0.05 and 1.
            if (const WeaponDef* weapon = weapon_in_slot(slot); weapon && weapon->scope.has())
                f = finite_or(settings.scope_speed, 1) *
                    std::clamp(weapon->scope.move / std::max(scope_zoom(), 1.0f), 0.05f, 1.0f);
        }
        window.set_relative_mouse(window.focused);
        // Mouse movement is a distance already covered in the frame, so it is not multiplied by
        // dt. The stick below gives a speed and is.
        const float s = finite_or(settings.sensitivity, 1) * 0.066f * f;
        const float invert = settings.invert_mouse ? -1.0f : 1.0f;
        if (std::isfinite(keys.mouse_dx) && std::isfinite(keys.mouse_dy)) {
            yaw = wrap_yaw(yaw + keys.mouse_dx * s);
            pitch = clamp_pitch(pitch - keys.mouse_dy * s * invert);
        }
        if (pads.connected) {
            const float x = settings.pad_swap_sticks ? pads.lx : pads.rx;
            const float y = settings.pad_swap_sticks ? pads.ly : pads.ry;
            float length = 0;
            const float m = stick_amount(x, y, settings.pad_dead_look, settings.pad_curve, length);
            if (m > 0) {
                // A full stick turns 220 degrees per second before the setting and the scope, so
                // 2.2 degrees in a frame of 0.01 seconds.
                const float r = finite_or(settings.pad_look, 1) * 220.0f * f * dt;
                yaw = wrap_yaw(yaw + x / length * m * r);
                pitch = clamp_pitch(pitch + y / length * m * r * finite_or(settings.pad_look_vertical, 0.75f) *
                                                (settings.pad_invert ? -1.0f : 1.0f));
            }
        }

        if (touch.look_dx != 0 || touch.look_dy != 0) {
            yaw = wrap_yaw(yaw + touch.look_dx * f);
            pitch = clamp_pitch(pitch - touch.look_dy * f * invert);
        }

        // A pad button stays taken until it is let go.
        pad_consumed &= pads.connected ? (pads.buttons & 0x3FFFFu) : 0u;
        if (pads.connected && radio_group >= 0 && radio_group <= 2) {
            const int n = std::min<int>(radio_page_size(radio_group), 10);
            // At least 1, since the wrapping below takes a remainder by count.
            const int count = std::max(n, 1);
            radio_line = std::clamp(radio_line, 0, count - 1);
            auto pad_pressed = [&](uint32_t b) { return (pads.buttons & b) && !(pads.previous_buttons & b); };
            if (pad_pressed(kPadDown)) radio_line = (radio_line + 1) % count;
            if (pad_pressed(kPadUp)) radio_line = (radio_line + count - 1) % count;
            // Marked while held, not only when first pressed, so the button that picks a line or
            // closes the menu stays taken until it is let go.
            pad_consumed |= pads.buttons & (kPadUp | kPadDown | kPadA | kPadB);
            if (pad_pressed(kPadA)) {
                say_radio(radio_group, radio_line);
                radio_group = -1;
            } else if (pad_pressed(kPadB)) {
                radio_group = -1;
            }
        }

        if (action_pressed(InCamera) && room.third_person) third_person = !third_person;
        if (action_pressed(InHideHud)) {
            hud_hidden = !hud_hidden;
            if (hud_hidden)
                show_notice("[HUD off]   Press " + eng::key_name(settings.bindings[InHideHud]) + " to bring it back.");
            else
                show_notice("[HUD on]");
        }
        if (action_pressed(InBlood)) {
            settings.blood = !settings.blood;
            // The blood choice is written to the settings file at once, unlike the HUD toggle
            // above, which only changes this world.
            write_settings(settings, app->settings_file);
            show_notice(settings.blood ? "[Blood effect on]" : "[Blood effect off]");
        }
        objective_held = action_held(InObjective);
        // Centres before the turn keys are applied, so a look key held in the same frame moves on
        // from 0.
        if (action_pressed(InCenterView)) pitch = 0;
        turn_with_keys(dt);

        // Relies on the three radio actions having consecutive numbers. Pressing the open group's
        // key closes it, another group's key switches to it, and either way the line starts again
        // at 0.
        for (int group = 0; group < 3; ++group) {
            if (!action_pressed(InRadioCommand + group)) continue;
            radio_group = radio_group == group ? -1 : group;
            radio_line = 0;
        }

        static constexpr uint32_t kDigits[10] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
        if (radio_group < 0) {
            number_keys_taken = keys.held(kKeyAlt);
            if (number_keys_taken) {
                for (size_t i = 0; i < 10; ++i) {
                    // The digit's place picks the macro, with 0 as the tenth. The size test allows
                    // for a shorter macro list.
                    if (!keys.pressed(kDigits[i]) || i >= settings.macros.size()) continue;
                    if (!settings.macros[i].empty() && !playback) app->session.send_chat(2, "", settings.macros[i]);
                }
            }
        } else {
            // Stays set for the rest of this frame even after a line is chosen and the menu
            // closes, so the same digit is still marked as taken.
            number_keys_taken = 1;
            const int lines = std::min<int>(radio_page_size(radio_group), 10);
            for (int i = 0; i < lines; ++i) {
                if (!keys.pressed(kDigits[i])) continue;
                say_radio(radio_group, i);
                radio_group = -1;
                break;
            }
        }
    } else {
        // With the path closed the cursor is released, and the radio menu is dropped so it does
        // not reappear when the path opens again.
        mouse_look = 0;
        window.set_relative_mouse(false);
        radio_group = -1;
        number_keys_taken = 0;
    }

    // Applied whether or not the look path is open, so a scripted turn continues behind a menu or
    // chat.
    if (scripted_input.turn_rate != 0 && std::isfinite(scripted_input.turn_rate))
        yaw = wrap_yaw(yaw + scripted_input.turn_rate * dt);
    // Called every frame, even with the path closed, and after all the turning so that it works
    // with this frame's final angles.
    move_local(dt, open_path);
}

}  // namespace lkv
