// The NEW ROOM window, the room password modal and the credits window.
#include <imgui.h>

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"
#include "Game/Rules/sides.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_ids.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

namespace {

// Draws a mission text at page (495, y) wrapped to 324 units; the y below it.
float mission_text_line(float y, std::string_view text, uint32_t colour) {
    // An empty text takes no height, not even the gap, so the next block moves up into its place.
    if (text.empty()) return y;
    ImFont* font = ui::font_dazudad_bold();
    const float size = ui::page_dy(12);
    const ImVec2 at = ui::page_point(495, y);
    const float wrap = ui::page_dx(324);
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap, text.data(), text.data() + text.size());
    ImGui::GetWindowDrawList()->AddText(font, size, at, colour, text.data(), text.data() + text.size(), wrap);
    // The measured height is in screen pixels and goes back to page units before it is added. At a
    // scale of 2, 48 pixels are 24 units, so a text at y 490 returns 517 with the gap of 3. The
    // lower bound keeps a zero scale from dividing by zero.
    return y + extent.y / std::max(ui::page_scale_y(), 0.0001f) + 3;
}

void set_night_from_map(RoomSettings& form, bool picked) {
    // The map decides between day and night only until the player has chosen; after that a change
    // of map leaves form.night alone.
    if (!picked) form.night = is_night_map(form.map) ? 1 : 0;
}

void make_the_room(App& app) {
    UiState& ui = *app.ui_state;
    RoomSettings form = ui.room_form;
    // The copy is normalised and stored back before it is sent, so the form on screen and the room
    // asked for hold the same values.
    form.normalize();
    ui.room_form = form;
    app.session.create_room(form);
    ui.make_room_open = false;
    ui::close_window();
}

// The tour's spots of a stepper's arrows, "NAME <" and "NAME >" (as ui::stepper lays them out).
void tour_stepper(const std::string& name, float left, float top, float right, float bottom) {
    // For the Map stepper (199, 340, 469, 359) the middle is 349.5: the left spot covers x 200 to
    // 213 and the right one 455 to 468, both from y 341.5 to 357.5.
    const float cy = (top + bottom) / 2;
    ui::tour_spot_page(name + " <", left + 1, cy - 8, left + 14, cy + 8);
    ui::tour_spot_page(name + " >", right - 14, cy - 8, right - 1, cy + 8);
}

}  // namespace

// Drawn anew each frame, with the controls editing ui.room_form in place. The mode is settled
// first, then the map list that depends on it, then the controls. A value changed halfway down may
// therefore reach the parts drawn above it only in the next frame.
void new_room_dialog(App& app) {
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    RoomSettings& form = ui.room_form;
    if (!ui::begin_window("Make Room", 187, 112, 837, 652, "NEW ROOM", &ui.make_room_open)) {
        ui.make_room_open = false;
        return;
    }
    const uint16_t allowed = s.allowed_modes();
    // Must come before the maps are listed, because the list is made for form.mode.
    check_form_mode(form, allowed);
    const std::vector<std::string> maps = lobby_maps_for_mode(app, form.mode);
    std::vector<std::string> titles;
    titles.reserve(maps.size());
    for (const std::string& m : maps) titles.push_back(lobby_map_title(app, m));
    // Stays -1 when the form's map is not offered for this mode, which is what the replacement
    // below looks for.
    int index = -1;
    for (size_t i = 0; i < maps.size(); ++i) {
        if (maps[i] == form.map) index = int(i);
    }
    // A mode change further down can leave a map the new mode does not offer. The next frame lands
    // here, takes a map from the new list and lets it set the time of day. With no maps at all the
    // form is left as it is.
    if (index < 0 && !maps.empty()) {
        form.map = first_real_map(maps);
        set_night_from_map(form, ui.room_time_picked);
        index = int(std::find(maps.begin(), maps.end(), form.map) - maps.begin());
    }

    // MAP
    ui::bullet(199, 134, 469, "MAP");
    ui::shade(199, 154, 469, 334);
    const bool night_map = is_night_map(form.map);
    // Only a daylight map set to night is tinted; a map made as night keeps its picture's own
    // colours.
    ui::image(app.ui_art.map_picture(form.map), 201, 156, 467, 332, form.night && !night_map ? 0xffb27660 : 0xffffffff);
    ui::label(203, 312, 465, 330, time_of_day_name(form.night), form.night ? 0xffffbeaa : 0xff82deff, 2, false, 12);
    const std::string map_caption = index >= 0 ? titles[size_t(index)] : std::string("-");
    tour_stepper("Map", 199, 340, 469, 359);
    if (int d = ui::stepper(kNewRoomMap, 199, 340, 469, 359, map_caption, maps.size() > 1); d != 0 && !maps.empty()) {
        const int count = int(maps.size());
        // Wraps at both ends. With 5 maps, stepping -1 from index 0 gives -1, and adding the count
        // before the second remainder makes it 4. An index of -1 counts as 0 first, so it never
        // reaches the arithmetic.
        index = ((std::max(index, 0) + d) % count + count) % count;
        form.map = maps[size_t(index)];
        // Has to follow the assignment of form.map, since the time of day is read from the map now
        // in the form.
        set_night_from_map(form, ui.room_time_picked);
    }
    if (const kv1::data::MapName* note = map_catalogue(app).find_map_note(form.map); note && !note->texts[2].empty()) {
        ui::label(199, 362, 280, 380, "Mission :", 0xffc8cece, 0, false, 12);
        ui::label(262, 362, 469, 380, note->texts[2], 0xff50e4ca, 0, false, 12);
    }
    // A negative result means no row was picked in this frame, so the form keeps its map.
    if (int pick = ui::pick_list(kNewRoomMapList, 199, 384, 469, 592, titles, index); pick >= 0 && !maps.empty()) {
        const int count = int(maps.size());
        form.map = maps[size_t((pick + count) % count)];
        set_night_from_map(form, ui.room_time_picked);
    }

    // ROOM
    const bool staff = s.profile && s.profile->role >= RoleGameMaster;
    ui::bullet(489, 134, 825, "ROOM");
    ui::label(489, 154, 578, 173, "Room name", 0xffc8cece, 0, false, 12);
    // Kept until the foot of the window, where Enter in the name box acts like the confirm button.
    const bool enter = ui::edit_box(kNewRoomTitle, 578, 154, 825, 173, form.title, 30, "a name for the room");
    ui::label(489, 178, 578, 197, "Password", staff ? 0xffc8cece : 0xff7a8080, 0, false, 12);
    // Cleared on each frame before the box is drawn, so a password left in the form from elsewhere
    // neither shows nor goes out with the room.
    if (!staff) form.password.clear();
    ui::edit_box(kNewRoomPassword, 578, 178, 825, 197, form.password, 16, staff ? "none: an open room" : "staff only", true, staff);
    bool locked_hover = false;
    if (!staff) {
        // The box is disabled here, so a region of the same size is laid over it to notice the
        // mouse and explain why.
        ui::region(kNewRoomLocked, 578, 178, 825, 197, &locked_hover);
        if (locked_hover) ui::set_hint("Only staff can lock a room with a password.");
    }

    // GAME
    const ModeInfo& mode = mode_info(form.mode);
    ui::bullet(489, 208, 825, "GAME");
    auto row = [&](float y, const std::string& label, int id, const std::string& text, bool enabled) {
        ui::label(489, y, 578, y + 19, label, 0xffc8cece, 0, false, 12);
        return ui::stepper(id, 578, y, 825, y + 19, text, enabled);
    };
    tour_stepper("Game type", 578, 228, 825, 247);
    tour_stepper("Time", 578, 276, 825, 295);
    tour_stepper("AI Bots", 578, 324, 825, 343);
    if (int d = row(228, "Game type", 5, mode_title(form.mode, form.no_sniper, form.clan_room), true); d != 0) {
        form.cycle_mode(d, allowed);
    }
    // A mode without a target, or without a label for it, gets the general wording; the stepper
    // itself is off only when target_max is 0.
    const std::string target_label = mode.target_max == 0 || !mode.target_label ? "Win condition" : mode.target_label;
    if (int d = row(252, target_label, 6, target_text(form), mode.target_max != 0); d != 0) step_target(form, d);
    if (int d = row(276, mode.rounds ? "Round time" : "Time", 7, eng::format("%u MIN", unsigned(form.minutes)), true);
        d != 0) {
        step_minutes(form, d);
    }
    if (int d = row(300, "Players", 8, players_text(form), true); d != 0) step_players(form, d);
    // Bots need a seat besides the player's own, so the stepper is off with one player, and in
    // training whatever the count.
    if (int d = row(324, "AI Bots", 12, bots_text(form), form.mode != ModeTraining && form.players > 1); d != 0) {
        step_bots(form, d);
    }
    // Asks shown_bots rather than the stored form value, so skill can be changed only while the
    // line above has bots to show.
    if (int d = row(348, "Bot skill", 13, skill_text(form), form.mode != ModeTraining && shown_bots(form) > 0); d != 0) {
        step_skill(form, d);
    }

    ui::label(489, 372, 578, 390, "Time of day", 0xffc8cece, 0, false, 12);
    for (int i = 0; i < 2; ++i) {
        // The hints tell the map's own light from a changed one, so the same button reads
        // differently on a night map than on a daylight map.
        const char* hint = i == 0 ? (night_map ? "Daylight over the map's night" : "The map as it was made: daylight")
                                  : (night_map ? "The map as it was made: night" : "Moonlight");
        if (ui::radio(kNewRoomDayFirst + i, 582 + 84 * float(i), 372, i == 0 ? "Day" : "Night", form.night == i, true, hint)) {
            form.night = uint8_t(i);
            // From here on set_night_from_map does nothing, and the choice survives a change of
            // map or mode.
            ui.room_time_picked = true;
        }
    }

    ui::bullet(489, 398, 825, "OPTIONS");
    ui::checkbox(kNewRoomThirdPerson, 495, 418, "3rd person view (Q)", &form.third_person, true, "Q switches to a camera behind your soldier");
    ui::checkbox(kNewRoomJoinInProgress, 662, 418, "Join in progress", &form.join_in_progress, true, "Others may join once the game has started");
    ui::checkbox(kNewRoomObserverSeats, 495, 440, "Observer seats", &form.observer_seats, true, "Spectators may watch from the observer seats");
    // Can be changed only in modes with teams; the stored value is kept while the box is off.
    ui::checkbox(kNewRoomBalanceTeams, 662, 440, "Balance the teams", &form.balance_teams, mode.team, "New arrivals join the smaller side");

    ui::bullet(489, 464, 825, "MISSION");
    ui::shade(489, 484, 825, 592);
    float y = 490;
    // Mode 0 shows what each side must do on the chosen map; the other modes show their name and,
    // if there is one, their description.
    if (form.mode != 0) {
        y = mission_text_line(y, mode.name, 0xff50e4ca);
        if (const char* text = mode_description(form.mode)) mission_text_line(y, text, 0xffe2e6e6);
    } else {
        const kv1::data::MapName* note = map_catalogue(app).find_map_note(form.map);
        std::string attack, defend;
        // The map's own texts are used as a pair and the attack text decides: when it is empty,
        // both sides fall back to the general objective texts.
        if (note && !note->texts[3].empty()) {
            attack = note->texts[3];
            defend = note->texts[4];
        } else {
            // The two random keys stand for no single map, so they take kind 0 without a look into
            // the catalogue.
            const uint8_t kind = form.map == "allrandom" || form.map == "hotrandom" ? 0 : lobby_map_mission(app, form.map);
            attack = objective_text_attack(kind);
            defend = objective_text_defend(kind);
        }
        y = mission_text_line(y, "Attack", 0xff5a6eec);
        y = mission_text_line(y, attack, 0xffe2e6e6);
        y = mission_text_line(y + 4, "Defend", 0xffff966e);
        mission_text_line(y, defend, 0xffe2e6e6);
    }

    const bool has_map = !form.map.empty();
    ui::tour_name("Make the room");
    // The map is tested again outside the button, so neither a click nor Enter can make a room
    // without one.
    if ((ui::sprite_button(kNewRoomMake, "confirm_1", 434, 602, 507, 643, has_map, "Make the room", 3) || (enter && has_map)) &&
        has_map) {
        make_the_room(app);
    } else if (ui::sprite_button(kNewRoomCancel, "cancel_1", 517, 602, 590, 643, true, nullptr, 3)) {
        ui.make_room_open = false;
        ui::close_window();
    }
    ui::end_window();
}

void room_password_modal(App& app) {
    UiState& ui = *app.ui_state;
    // The popup is not open yet on the first frame, so the modal is reset once per opening and not
    // while the player types.
    if (!ImGui::IsPopupOpen("Room password")) ui::reset_modal("Room password");
    if (!ui::begin_modal("Room password", "ROOM PASSWORD", 420, 220)) {
        ui.room_password_open = false;
        return;
    }
    ImGui::TextWrapped("%s", "This room is locked.");
    // IsItemDeactivated speaks of the item drawn last, so it must directly follow the field; a
    // widget between them would change what Enter does.
    const bool enter = ui::text_field("##rpw", "password", ui.room_password, 388, true,
                                      ImGuiInputTextFlags_EnterReturnsTrue) &&
                       ImGui::IsItemDeactivated();
    ImGui::Dummy(ImVec2(0, ui::scaled(10)));
    const bool join = ui::button("Join", 180, 42, ui::button_gold);
    ui::tour_spot_item("Room password Join");
    if (join || enter) {
        app.session.join_room(ui.room_password_room, ui.room_password, false);
        ui.room_password_open = false;
        // The password is wiped as soon as it has been handed to the session, so the next locked
        // room starts with an empty field.
        ui.room_password.clear();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ui::button("Cancel", 180, 42)) {
        ui.room_password_open = false;
        ImGui::CloseCurrentPopup();
    }
    ui::end_modal();
}

void draw_credits(App& app) {
    UiState& ui = *app.ui_state;
    if (!ui::begin_window("Credits", 252, 110, 772, 660, "CREDITS", &ui.credits_open)) {
        ui.credits_open = false;
        return;
    }
    ui::shade(266, 146, 758, 602);
    const float total = credits_total_height();
    float input = 0;
    const ImVec2 m = ui::mouse_in_page();
    const float wheel = ui::mouse_wheel();
    // The wheel counts only over the text area. A positive wheel value lowers the offset and so
    // moves back towards the start, 40 units a notch, the same as one arrow key press.
    if (wheel != 0 && m.x >= 266 && m.x < 758 && m.y >= 146 && m.y < 602) input -= 40 * wheel;
    if (eng::imgui_compat::nav_key_pressed(eng::imgui_compat::NavKey::down, true)) input += 40;
    if (eng::imgui_compat::nav_key_pressed(eng::imgui_compat::NavKey::up, true)) input -= 40;
    ui.credits_offset = credits_scroll(ui.credits_offset, input, ui.credits_user_scrolled,
                                       app.now - ui.credits_opened, app.dt);
    ui::push_clip(267, 147, 757, 601);
    // The offset is taken off the start, so a growing offset moves the rows up.
    float y = 154 - ui.credits_offset;
    for (const CreditsRow& r : credits_rows()) {
        const float h = credits_row_height(r.kind);
        // Rows wholly above 146 or below 602 are not drawn, but their height is still added at the
        // end of the loop; otherwise the later rows would slip up.
        if (y <= 602 && y + h >= 146 && r.kind >= 0 && r.kind <= 4) {
            switch (r.kind) {
                case 0: ui::label(266, y, 758, y + h, r.text, 0xff8ed3f3, 1, true, 20); break;
                case 1: {
                    ui::label(266, y + 8, 758, y + h, r.text, 0xff50e4ca, 1, true, 13);
                    // Half the space left free for the heading, estimated from its length in
                    // bytes. Ten characters give 58, so the rules run from 296 to 454 and from 570
                    // to 728, even on both sides of the centre at 512.
                    const float w = 14 + 4.4f * float(std::string_view(r.text).size());
                    const float rule = y + 8 + (h - 8) / 2;
                    ui::fill(296, rule, 512 - w, rule + 1, 0xff4e5050);
                    ui::fill(512 + w, rule, 728, rule + 1, 0xff4e5050);
                    break;
                }
                case 2: ui::label(266, y, 758, y + h, r.text, 0xffe8ecec, 1, true, 14); break;
                case 3: ui::label(266, y, 758, y + h, r.text, 0xffe8ecec, 1, true, 13); break;
                default: ui::label(266, y, 758, y + h, r.text, 0xffa0a8a8, 1, false, 12); break;
            }
        }
        y += h;
    }
    ui::pop_clip();
    // The bar appears only when the text is taller than 440 units, which also keeps the division
    // below from a zero divisor.
    if (total - 440 > 0) {
        // The bar's length is the visible share of a 448 unit track, at least 18. A total of 880
        // gives 224; at the full offset of 440 its top is 374 and it ends at 598, the foot of the
        // track.
        const float t = std::max(448 * 440 / total, 18.0f);
        const float top = 150 + ui.credits_offset / (total - 440) * (448 - t);
        ui::fill(752, top, 755, top + t, 0xff565c5c);
    }
    if (ui::sprite_button(kCreditsClose, "close_1", 685, 610, 758, 651, true, nullptr, 3)) {
        ui.credits_open = false;
        ui::close_window();
    }
    ui::end_window();
}

}  // namespace lkv
