// The room page ("Page3"): the player's ID card and loadout, the two soldier lists, the room's
// settings (changed in place by the host), the mission text and the room chat.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/Rules/sides.h"
#include "Game/UI/Kit/notice.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/page_widgets.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Lobby/lobby_ids.h"
#include "Game/UI/Social/social.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Social/social.h"

namespace lkv {

namespace {

// Draws the room a player sits in and turns clicks on it into session requests. Each frame
// room_page takes one copy of the room state and hands it to the ID card, the buttons, the two
// soldier lists and the settings, so they all show the same moment. The seat of the local player
// decides what may be changed: the host edits the settings and kicks, and most changes need the
// room to be waiting. The soldier picked in a list is kept in the lobby state, where the kick
// button reads it. Nothing here edits the room itself; changes go out through the session.
void room_soldier_list(App& app, const proto::RoomState& room, const ui::Page& page, int node_id, uint8_t side,
                       int first_slot, bool team_mode, bool moves_allowed) {
    Session& s = app.session;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!page.rect_of(node_id, {}, x0, y0, x1, y1)) return;
    // The list starts no higher than 107, and is dropped when nothing is left under its 22 unit
    // header, since the row height worked out below would then be zero or negative.
    y0 = std::max(y0, 107.0f);
    if (y1 <= y0 + 22) return;
    ui::fill(x0, y0, x1, y1, 0xaa000000);
    const uint32_t tint = !team_mode ? 0x78aaaaaa : side == TeamRed ? 0x786e78ff : 0x78ff9678;
    ui::image(app.ui_art.map_picture(room.settings.map), x0, y0, x1, y1, tint);
    ui::fill(x0, y0, x1, y0 + 22, 0xeb202222);
    ui::label(x0, y0, x0 + 52, y0 + 22, "Nation", 0xffe8ecec, 1, false, 12);
    ui::label(x0 + 52, y0, x0 + 98, y0 + 22, "Level", 0xffe8ecec, 1, false, 12);
    ui::label(x0 + 98, y0, x0 + 248, y0 + 22, "Codename", 0xffe8ecec, 1, false, 12);
    ui::label(x0 + 248, y0, x1, y0 + 22, "Clan name", 0xffe8ecec, 1, false, 12);
    if (room.settings.clan_room && team_mode && side <= TeamBlue) {
        const std::string& clan = side == TeamRed ? room.settings.red_clan : room.settings.blue_clan;
        if (clan.empty()) ui::label(x0, y1 - 44, x1 - 10, y1 - 6, "Waiting for a clan", 0x46ffffff, 2, false, 14);
        else ui::label(x0, y1 - 44, x1 - 10, y1 - 6, clan, side == TeamRed ? 0x96a0aaff : 0x96ffbeaa, 2, false, 24);
    }
    // Null while the player has no seat; the rows are still drawn, but none of them offers a move.
    const Seat* own = s.my_seat();
    // A reference, so a click on a row writes straight into the lobby state. room_buttons runs
    // before the lists in room_page, so the kick button follows a new pick one frame later.
    uint32_t& picked = lobby_state(app).picked_soldier;
    // Eight equal rows share what the header leaves: from 107 to 289 that is (289 - 107 - 22) / 8
    // = 20 each.
    const float h = (y1 - y0 - 22) / 8;
    for (int i = 0; i < 8; ++i) {
        const float top = y0 + 22 + float(i) * h, bottom = top + h, c = (top + bottom) / 2;
        bool hovered = false;
        // Nodes 50 and 51 give the ids 5000 to 5007 and 5100 to 5107, so rows of the two lists
        // never share one.
        const bool clicked = ui::region(node_id * 100 + i, x0, top, x1, bottom, &hovered);
        const Seat* seat = seat_at(room.seats, team_mode, side, first_slot, i);
        if (seat) {
            ui::sprite(!team_mode ? "teambar_black_1" : side == TeamRed ? "teambar_red_1" : "teambar_blue_1", 0, 1, x0,
                       bottom - 7, x1, bottom + 7, 0xbeffffff);
            if (clicked) picked = seat->peer;
            if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
                picked = seat->peer;
                // The player's own row opens the ID card, any other row the soldier menu, which
                // room_page draws after both lists.
                if (seat->peer == s.own_id) open_id_card(app, seat->code_name);
                else open_soldier_menu(app, seat->peer, seat->code_name, seat->clan);
            }
            // The picked mark wins over the hover shade, so a row never carries both.
            if (picked == seat->peer) ui::sprite("list_selected_1", 0, 1, x0, top + 2, x1, bottom - 2);
            else if (hovered) ui::fill(x0, top, x1, bottom, 0x10ffffff);
            const ForceDef* force = force_by_number(seat->force);
            // A force number that isn't known falls back to a fixed flag, so the sprite still gets
            // a name.
            ui::sprite(force ? nation_flag(force->nation) : std::string("Korea"), 0, 1, x0 + 8, c - 10, x0 + 44, c + 10);
            // The host shows no ready state and gets the captain's mark further down instead. A
            // null sprite name means there is no state to draw.
            if (!seat->host) {
                if (const char* state = seat_state_sprite(seat->ready)) ui::sprite(state, 0, 1, x0 + 1, c - 10, x0 + 51, c + 11);
            }
            // Clamped before the cast, because a negative xp would wrap round: -1 would become
            // 4294967295 and be ranked as a huge score.
            const ui::Image rank = app.ui_art.class_icon(rank_of_xp(uint32_t(std::max(seat->xp, 0))));
            ui::image(rank, x0 + 66, c - 9, x0 + 84, c + 9);
            float name_x = x0 + 98;
            if (seat->host) {
                ui::sprite("mark_captain", 0, 1, x0 + 100, c - 13, x0 + 115, c + 12);
                // The mark ends at x0 + 115, and the shift moves the name from x0 + 98 to x0 +
                // 116, just clear of it.
                name_x += 18;
            }
            // Colour 0 means the name has none of its own. Only then does the plain label apply,
            // which sets the player's own row apart by colour.
            if (seat->name_colour != 0) {
                ui::name_label(name_x, top, x0 + 248, bottom, seat->code_name, seat->name_colour, 0, 12);
            } else {
                ui::label(name_x, top, x0 + 248, bottom, seat->code_name,
                          seat->peer == s.own_id ? 0xff5edde0 : 0xffe8ecec, 0, false, 12);
            }
            if (!seat->clan.empty()) {
                draw_clan_mark(app, seat->clan_mark, x0 + 252, c - 8, x0 + 268, c + 8);
                if (seat->clan_colour != 0) ui::name_label(x0 + 270, top, x1 - 4, bottom, seat->clan, seat->clan_colour, 0, 12);
                else ui::label(x0 + 270, top, x1 - 4, bottom, seat->clan, 0xffc2c8c8, 0, false, 12);
            }
            if (hovered) {
                const std::string tip = eng::format("%s  -  %u ms", seat->code_name.c_str(), unsigned(seat->ping));
                ui::set_hint(tip.c_str());
            }
        } else if (team_mode && moves_allowed && own && own->team != side) {
            // Reached on an empty row of the side the player is not on, while moves are allowed.
            // The whole row then acts as a button for changing sides.
            if (hovered) {
                ui::fill(x0, top, x1, bottom, 0x10ffffff);
                const std::string tip = eng::format("Move to %s", team_name(side));
                ui::set_hint(tip.c_str());
            }
            if (clicked) s.set_team(side);
            // One spot for each side is enough, so only the first row registers it, and only while
            // that row is empty.
            if (i == 0) ui::tour_spot_page(eng::format("move:%u", unsigned(side)), x0, top, x1, bottom);
        }
    }
}

// Fills the left panel from two sources: the seat gives the force worn in this room, the profile
// gives loadout, scores and SP. Changing the force sends the whole loadout again, with its weapons
// untouched.
void id_card_panel(App& app, const proto::RoomState& room) {
    Session& s = app.session;
    const ui::Page& page = cached_sheet(app, "Page3");
    const Seat* own = s.my_seat();
    // Until a profile has arrived a default one stands in, so the code below needs no null checks.
    const proto::Profile profile = s.profile ? *s.profile : proto::Profile{};
    std::vector<const ForceDef*> offered;
    for (const ForceDef& f : forces()) {
        // Free forces are offered to everyone, priced ones only to their owner.
        if (f.price == 0 || s.owns_force(f.number)) offered.push_back(&f);
    }
    const uint8_t current = own ? own->force : profile.force;
    const ForceDef* force = force_by_number(current);
    // With fewer than two forces there is nothing to step to, and once the room is no longer
    // waiting the choice is locked.
    const int step = ui::node_horizbar(page, kRoomForceBar, force ? std::string_view(force->name) : std::string_view("?"),
                                       room.playing == RoomWaiting && offered.size() >= 2);
    if (step != 0 && !offered.empty()) {
        const int count = int(offered.size());
        // Stays 0 when the current force is not among those offered, so stepping then starts from
        // the first one.
        int index = 0;
        for (int i = 0; i < count; ++i) {
            if (offered[size_t(i)]->number == current) index = i;
        }
        // Adding count before the remainder keeps a step back from going negative: with 3 forces,
        // index 0 and step -1 give (0 - 1 + 3) % 3 = 2, the last one.
        s.set_loadout(offered[size_t((index + step + count) % count)]->number, profile.loadout);
    }
    ui::node_horizbar(page, kRoomTypeBar, "Type-A", false);
    // The sine swings the angle between -10 and 10, one full swing taking about 10.5 of the units
    // app.now counts in.
    const ui::Image body = soldier_image(app, current, 10 * std::sin(0.6f * float(app.now)), s.worn_parts(current));
    if (body.texture != 0) {
        // The picture is wider than its panel and starts at -52, left of the page. The clip cuts
        // it to the panel and must be popped before anything else is drawn.
        ui::push_clip(6, 113, 321, 599);
        ui::image(body, -52, 116, 262, 596, 0xffffffff, true);
        ui::pop_clip();
    }
    // The first three weapons have a fixed box each; a number with no weapon behind it leaves its
    // box empty.
    static const float kSlots[3][4] = {{182, 124, 314, 174}, {182, 223, 314, 273}, {182, 322, 314, 364}};
    for (int i = 0; i < 3; ++i) {
        if (const WeaponDef* w = weapon_by_number(profile.loadout.weapons[size_t(i)])) {
            ui::image(weapon_picture(app, *w), kSlots[i][0], kSlots[i][1], kSlots[i][2], kSlots[i][3], 0xffffffff, true);
        }
    }
    // The last three weapons share one strip, so the ones that exist are gathered first and no gap
    // is left for a missing one.
    std::vector<const WeaponDef*> throws;
    for (int i = 3; i < 6; ++i) {
        if (const WeaponDef* w = weapon_by_number(profile.loadout.weapons[size_t(i)])) throws.push_back(w);
    }
    for (size_t i = 0; i < throws.size(); ++i) {
        // The strip runs from 182 to 314. Two entries get 66 each, 182 to 248 and 248 to 314. The
        // division is inside the loop, so it never meets an empty list.
        const float w = 132.0f / float(throws.size());
        ui::image(weapon_picture(app, *throws[i]), 182 + w * float(i), 372, 182 + w * float(i + 1), 414, 0xffffffff, true);
    }
    // Wear bars and mending cover the first two weapons only, with node ids that count up from the
    // first of each kind.
    for (int i = 0; i < 2; ++i) {
        const uint16_t number = profile.loadout.weapons[size_t(i)];
        const WeaponDef* w = weapon_by_number(number);
        // Wear counts what is left, capped at 100; an empty slot reads as full, so it shows no
        // warning colour.
        const unsigned c = w ? std::min<unsigned>(s.weapon_wear(number), 100) : 100;
        // The bar has one colour at 0, a second from 1 to 20 and white above that.
        ui::node_valuebar(page, kRoomWearFirst + i, float(c) / 100.0f, c == 0 ? 0xff4050ec : c <= 20 ? 0xff30a0ec : 0xffffffff);
        const bool tradable = w && w->is_tradable();
        // The price is asked for only when mending is possible. The other two cases explain why
        // the button is off.
        std::string hint = !tradable ? "This weapon never wears"
                           : c >= 100 ? "It needs no mending"
                                      : eng::format("%u%% left: mend it for SP %s", c, thousands(s.mend_price(number)).c_str());
        // The weapon is tested after the button call, so the button is drawn for an empty slot
        // too.
        if (ui::node_button(page, kRoomTradeFirst + i, room.playing == RoomWaiting && tradable && c < 100, nullptr, hint.c_str()) && w) {
            s.repair_weapon(number);
        }
    }
    if (force) {
        struct Bonus {
            const char* label;
            float value;
            const char* format;
        };
        // Speed is a factor around 1, so 1.05 becomes (1.05 - 1) * 10 and shows as +0.5. The
        // others are fractions, so 0.1 shows as +10%. Each format takes exactly one floating
        // value, which the loop passes as a double.
        const Bonus rows[] = {{"Moving speed", (force->speed - 1) * 10, "+%.1f"},
                              {"Upper defense", force->upper_defense * 100, "+%.0f%%"},
                              {"Legs defense", force->lower_defense * 100, "+%.0f%%"},
                              {"Avoid headshot", force->avoid_headshot * 100, "+%.0f%%"}};
        for (int i = 0; i < 4; ++i) {
            const float y = 438 + 20 * float(i);
            ui::label(182, y, 316, y + 18, rows[i].label, 0xffc2c8c8, 0, false, 11);
            ui::label(182, y, 312, y + 18, eng::format(rows[i].format, double(rows[i].value)),
                      rows[i].value > 0 ? 0xff48d060 : 0xffc2c8c8, 2, false, 11);
        }
    }
    const int rank = rank_of_xp(profile.xp);
    ui::node_image(page, kRoomRankIcon, app.ui_art.class_icon(rank));
    ui::label(160, 608, 318, 626, profile.code_name, 0xff5edde0, 0, false, 12);
    bool hovered = false;
    if (ui::region(kRoomIdCard, 100, 604, 318, 628, &hovered)) open_id_card(app, profile.code_name);
    if (hovered) ui::set_hint("Your ID card");
    const ClanLine clan = own_clan_line(profile, s.clan);
    ui::label(85, 626, 318, 644, clan.text, 0xffe8ecec, 0, false, 12);
    if (clan.mark) draw_clan_mark(app, *clan.mark, 298, 627, 314, 643);
    ui::label(85, 644, 205, 662, eng::format("Win : %u  Lose : %u", profile.wins, profile.losses), 0xffe8ecec, 0, false, 12);
    // No deaths count as one, which avoids dividing by zero: 7 kills and 0 deaths show 7.00.
    const double kd = double(profile.kills) / double(profile.deaths == 0 ? 1 : profile.deaths);
    ui::label(85, 662, 205, 680, eng::format("K/D : %.2f", kd), 0xffe8ecec, 0, false, 12);
    ui::label(205, 644, 318, 662, rank_name(rank), 0xffc2c8c8, 0, false, 12);
    ui::label(205, 662, 318, 680, "SP : " + thousands(profile.sp), 0xff6ec4e0, 0, false, 12);
    ui::label(85, 680, 160, 698, "SP recharge :", 0xffe8ecec, 0, false, 12);
    // The bar takes a fraction, so a charge of 40 becomes 0.4, and anything over 100 is held at a
    // full bar.
    ui::node_valuebar(page, kRoomCharge, float(std::min<uint8_t>(profile.sp_charge, 100)) / 100.0f);
}

// Handles the buttons that act on the room as a whole. room_main_button decides what the main
// button means for this seat, so the rules for starting and being ready are not repeated here.
void room_buttons(App& app, const proto::RoomState& room) {
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    const ui::Page& page = cached_sheet(app, "Page3");
    const Seat* own = s.my_seat();
    const MainButton main = room_main_button(room, own);
    if (ui::node_button(page, kRoomMain, main.enabled, main.sprite, main.hint.c_str(), main.pressed) && main.enabled) {
        // Every action other than start ends in set_ready: true for the ready action, false for
        // the rest, which takes readiness back.
        if (main.action == MainButton::start) s.start_match();
        else s.set_ready(main.action == MainButton::ready);
    }
    tour_spot_node(app, page, kRoomMain, "Main");
    tour_spot_node(app, page, kRoomInvite, "Invite a soldier");
    if (ui::node_button(page, kRoomInvite, true, nullptr, "Invite a soldier to the room")) {
        ui.invite_open = true;
        // Picks left from an earlier invitation are dropped, so the window opens with none.
        ui.invite_pick.clear();
    }
    const bool host = own && own->host;
    const uint32_t picked = lobby_state(app).picked_soldier;
    // Only the host may kick, only while the room waits, and never himself. A picked value of 0
    // means nobody is picked.
    const bool can_kick = host && room.playing == RoomWaiting && picked != 0 && picked != s.own_id;
    if (ui::node_button(page, kRoomKick, can_kick, nullptr, "Kick the soldier picked") && can_kick) s.kick_player(picked);
    const std::string hint = ui.keep_recordings
                                 ? eng::format("Recording: each match you finish is kept on %s (Replay)", ui::this_pc())
                                 : eng::format("Keep each match you finish on %s", ui::this_pc());
    tour_spot_node(app, page, kRoomRecord, "Record");
    if (ui::node_button(page, kRoomRecord, true, nullptr, hint.c_str(), ui.keep_recordings)) {
        ui.keep_recordings = !ui.keep_recordings;
        // Read after the flip, so the message tells the new setting. The hint above was built
        // before it and catches up on the next frame.
        if (ui.keep_recordings) ui::notify(ui::Toast::info, "Each match you finish is kept on %s, under Replay.", ui::this_pc());
        else ui::notify(ui::Toast::info, "Matches are no longer kept on %s by themselves.", ui::this_pc());
    }
    if (ui::node_button(page, kRoomInventory, room.playing == RoomWaiting, nullptr, "Inventory")) {
        ui.shop_page = 2;
        // Set before the screen changes, so that the shop knows it was entered from the room.
        ui.shop_return = int32_t(Screen::room);
        app.go(Screen::shop);
    }
}

// Draws every setting from the room state and collects the host's edits in a copy, which is sent
// whole. A new value therefore shows only once the room state carries it.
void room_settings(App& app, const proto::RoomState& room) {
    Session& s = app.session;
    const ui::Page& page = cached_sheet(app, "Page3");
    const Seat* own = s.my_seat();
    const bool editable = own && own->host && room.playing == RoomWaiting;
    const RoomSettings& now = room.settings;
    // The edits go here while the widgets keep reading the untouched settings, so no bar sees a
    // half-made change.
    RoomSettings copy = now;
    bool changed = false;
    ui::node_image(page, kRoomMapPicture, app.ui_art.map_picture(now.map));
    ui::node_label(page, kRoomMapTitle, lobby_map_title(app, now.map), 0xffe8ecec, 0);
    const std::vector<std::string> maps = lobby_maps_for_mode(app, now.mode);
    // The conditions are tested again after the bar, so no step is applied for a player who may
    // not edit, or when the mode has no maps to step through.
    if (int d = ui::node_horizbar(page, kRoomMapBar, "", editable && !maps.empty()); d != 0 && editable && !maps.empty()) {
        copy.map = step_map(maps, now.map, d);
        changed = true;
    }
    if (int d = ui::stepper(kRoomTimeOfDay, 690, 458, 795, 477, time_of_day_name(now.night), editable); d != 0 && editable) {
        // Adding 2 keeps the sum from going negative before the remainder: night 0 and step -1
        // give 1, night 1 and step 1 give 0.
        copy.night = uint8_t((now.night + d + 2) % 2);
        changed = true;
    }
    if (int d = ui::node_horizbar(page, kRoomModeBar, mode_title(now.mode, now.no_sniper, now.clan_room), editable);
        d != 0 && editable) {
        copy.cycle_mode(d, s.allowed_modes());
        const std::vector<std::string> list = lobby_maps_for_mode(app, copy.mode);
        // The old map may not exist in the new mode, so it is replaced by the first real map of
        // that mode. If the mode lists no maps, the old one stays.
        if (!list.empty() && std::find(list.begin(), list.end(), copy.map) == list.end()) copy.map = first_real_map(list);
        changed = true;
    }
    const ModeInfo& mode = mode_info(now.mode);
    // A target_max of 0 marks a mode without a target to set, so its bar is only shown.
    if (int d = ui::node_horizbar(page, kRoomTargetBar, target_text(now), editable && mode.target_max != 0);
        d != 0 && editable && mode.target_max != 0) {
        step_target(copy, d);
        changed = true;
    }
    if (int d = ui::node_horizbar(page, kRoomMinutesBar, eng::format("%u MIN", unsigned(now.minutes)), editable); d != 0 && editable) {
        step_minutes(copy, d);
        changed = true;
    }
    // With two states, either arrow simply flips the setting.
    if (ui::node_horizbar(page, kRoomThirdPersonBar, now.third_person ? "3rd Person ON" : "3rd Person OFF", editable) != 0 && editable) {
        copy.third_person = !now.third_person;
        changed = true;
    }
    if (ui::node_horizbar(page, kRoomFreeJoinBar, now.join_in_progress ? "Free Join ON" : "Free Join OFF", editable) != 0 &&
        editable) {
        copy.join_in_progress = !now.join_in_progress;
        changed = true;
    }
    // Sent once, after all the bars, so several edits in one frame travel together.
    if (changed) s.change_room(copy);

    const uint8_t kind = lobby_map_mission(app, now.map);
    // A player without a seat reads the attacker's text.
    const bool defend = own && own->team == TeamBlue;
    std::string mission;
    const kv1::data::MapName* note = map_catalogue(app).find_map_note(now.map);
    // In mode 0 the map's own note comes first, with text 4 for defenders and 3 for attackers.
    // Otherwise the mode's description is used, and failing that a general objective for the map's
    // kind of mission.
    if (now.mode == 0 && note) mission = defend ? note->texts[4] : note->texts[3];
    else if (const char* text = mode_description(now.mode)) mission = text;
    else mission = defend ? objective_text_defend(kind) : objective_text_attack(kind);
    ui::node_text(page, kRoomMission, mission, 0xffff9660);
}

}  // namespace

// Draws one frame of the page. The background comes first, then the panels that lie on it, and the
// soldier menu last, so that a menu opened from a row is handled in the same frame.
void room_page(App& app) {
    Session& s = app.session;
    read_ahead_pages(app);
    // Without a room there is nothing to show. The return comes before begin_page, so no page is
    // left open.
    if (!s.room_state) {
        app.go(Screen::lobby);
        return;
    }
    // A copy, so the rest of the frame works on one state whatever the session calls below, such
    // as leave_room, do to the original.
    const proto::RoomState room = *s.room_state;
    ui::Page& page = cached_sheet(app, "Page3");
    ui::begin_page("##page_room");
    ui::draw_page_sprite("default_bottom");
    // These nodes are left out when the sheet is drawn.
    const int hidden[] = {26, 59};
    page.draw(hidden);
    id_card_panel(app, room);
    room_buttons(app, room);
    const ModeInfo& mode = mode_info(room.settings.mode);
    // In a team mode the two lists are told apart by side. In other modes both get TeamNone, and
    // the first slots 0 and 8 tell them apart.
    room_soldier_list(app, room, page, 50, mode.team ? TeamRed : TeamNone, 0, mode.team, room.playing == RoomWaiting);
    room_soldier_list(app, room, page, 51, mode.team ? TeamBlue : TeamNone, 8, mode.team, room.playing == RoomWaiting);
    room_settings(app, room);
    draw_chat_box(app, page, 11, 13, 14, true);
    tour_spot_node(app, page, kRoomLeave, "Leave the room");
    if (ui::node_button(page, kRoomLeave, true, nullptr, "Leave the room")) s.leave_room();
    // The room number is padded to three digits, so room 7 reads 007.
    ui::node_label(page, kRoomTitle, eng::format("%03u  %s", unsigned(room.room), room.settings.title.c_str()), 0xffe8ecec, 0);
    ui::label(0, 748, 258, 768, eng::format("%s  Room : %u", s.channel_name.c_str(), unsigned(room.room)), 0xff58c47e,
              1, true, 11);
    soldier_menu(app);
    ui::end_page();
    page_action(app, 0);
}

}  // namespace lkv
