// The tour's room (made, or with --join the lobby's first joined), its game mode found for the
// map, the weapon and character carried, the shop and inventory pages with their purchases, the
// players waited for, and the match started.
#include <algorithm>
#include <string>

#include "Engine/Core/log.h"
#include "Engine/UI/imgui_compat.h"
#include "Game/Autotest/tour.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Lobby/lobby_screens.h"

namespace lkv {

namespace {

// The modes tried for the room's map, in order; none playing it leaves Team Deathmatch.
constexpr uint8_t kModesTried[] = {1, 11, 10, 6, 9, 0};
constexpr uint8_t kFallbackMode = 1;
constexpr uint16_t kItemBought = 1010, kItemUsed = 1031;
constexpr uint8_t kTourForce = 1;
constexpr int32_t kMaxPurchases = 3;
// Compared with the stage clock, which start_match restarts after a purchase or a loadout change,
// so the wait for missing players can begin again.
constexpr double kFillWait = 35;

uint32_t session_sp(const Session& s) { return s.profile ? s.profile->sp : s.web.sp; }

// kEmpty is refused first, since the search could otherwise match an unfilled slot and report it
// as a weapon held.
bool holds_weapon(const Loadout& loadout, uint16_t number) {
    if (number == Loadout::kEmpty) return false;
    return std::find(loadout.weapons.begin(), loadout.weapons.end(), number) != loadout.weapons.end();
}

// With no profile the callers start from a default Loadout and force 0, and what they send back is
// built on those.
Loadout current_loadout(const Session& s) { return s.profile ? s.profile->loadout : Loadout{}; }
uint8_t current_force(const Session& s) { return s.profile ? s.profile->force : 0; }

// The character the shop stages show: the fifth built-in force (the last of fewer), or with
// --packs the first pack character.
int32_t shown_character(const App& app) {
    if (app.options.packs) {
        const auto content = app.pack_registry.content();
        if (!content->forces.empty()) return content->forces.front().number;
    }
    const auto forces = lkv::forces();
    // The empty test must come first: size() - 1 on an empty list wraps to a huge value and index
    // 4 would be read. With three forces the index is min(4, 2), so 2.
    return forces.empty() ? 0 : forces[std::min<size_t>(4, forces.size() - 1)].number;
}

// The cheapest torso part of the tour's force that gives a bonus (the earlier row on a tie).
const PartDef* torso_part() {
    const PartDef* best = nullptr;
    for (const PartDef& p : parts()) {
        if (p.kind != PartWearable || p.force != kTourForce || std::string_view(part_slot_name(p.slot)) != "Torso") continue;
        const bool bonus = p.speed > 0 || p.head_avoid.cap > 0 || p.upper.cap > 0 || p.legs.cap > 0 || p.sp_bonus.cap > 0;
        // Parts without offers are dropped here because the price comparison below reads
        // offers.front(). That first offer is the one price considered, even if a part has
        // several.
        if (!bonus || p.offers.empty()) continue;
        if (!best || p.offers.front().price < best->offers.front().price) best = &p;
    }
    return best;
}

// The room's mode: the first tried mode whose maps hold the map key.
uint8_t mode_for_map(App& app, const std::string& map) {
    // The order decides when several modes list the map: one found under both 10 and 6 gets 10.
    for (const uint8_t mode : kModesTried) {
        const std::vector<std::string> maps = lobby_maps_for_mode(app, mode);
        if (std::find(maps.begin(), maps.end(), map) != maps.end()) return mode;
    }
    return kFallbackMode;
}

// Stage 7: the room made from the filled form.
void make_room(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    if (!(c.t > 1.0)) return;
    c.shot("07_make_room");
    RoomSettings room;
    room.title = "Autotest room";
    room.map = tour_map(app);
    room.target = 100;
    room.minutes = 10;
    room.night = ui.room_form.night;
    room.mode = kFallbackMode;
    std::string weapon = app.options.weapon;
    if (app.options.packs) {
        const auto content = app.pack_registry.content();
        if (content->maps.empty() && content->weapons.empty() && content->forces.empty()) {
            c.say(eng::log::error, "--packs, and this server has none%s", kFailMark);
        }
        // A map named in the options wins over the pack's first map, and the same holds for the
        // weapon below.
        if (app.options.map.empty() && !content->maps.empty()) room.map = content->maps.front().id;
        if (weapon.empty() && !content->weapons.empty()) {
            // rfind with position 0 is a prefix test: "x/gun" matches and "a/x/gun" does not. If
            // no model path starts that way, the pack's first weapon is taken.
            const auto x = std::find_if(content->weapons.begin(), content->weapons.end(),
                                        [](const WeaponDef& w) { return w.model.rfind("x/", 0) == 0; });
            weapon = (x != content->weapons.end() ? *x : content->weapons.front()).code;
        }
        // Bought now because stage 8 puts this character on, and logs a failure if it is not owned
        // by then.
        if (!content->forces.empty() && !s.owns_force(content->forces.front().number))
            s.buy(ShopForce, content->forces.front().number, 0);
        c.say(eng::log::info, "packs: the map %s (%s), the gun %s, the character %s", room.map.c_str(),
              lobby_map_title(app, room.map).c_str(), weapon.c_str(),
              content->forces.empty() ? "none" : content->forces.front().name.c_str());
    }
    // Must follow the packs block, which may have replaced room.map; searching earlier would
    // choose a mode for the wrong map.
    room.mode = mode_for_map(app, room.map);
    ui.make_room_open = false;
    eng::imgui_compat::close_popup("Make Room");
    if (!weapon.empty()) {
        const WeaponDef* found = nullptr;
        // The loop has no break, so if two weapons share a code the last one is used.
        for (const WeaponDef* w : all_weapons()) {
            if (w->code == weapon) found = w;
        }
        if (!found) {
            c.say(eng::log::error, "no weapon %s", weapon.c_str());
        } else if (!s.owns_weapon(found->number)) {
            // The balance is topped up just when it is below the price, and before the buy. The
            // purchase does not touch the loadout here; for a weapon named in the options, stage
            // 10 does that once it is owned.
            if (session_sp(s) < found->price) s.recharge_sp();
            s.buy(ShopWeapon, found->number, 0);
            c.say(eng::log::info, "buying the %s (%s) to carry it", found->title.c_str(), found->code.c_str());
        } else {
            Loadout loadout = current_loadout(s);
            loadout[loadout.slot_for(*found)] = found->number;
            s.set_loadout(current_force(s), loadout);
            c.say(eng::log::info, "carrying the %s (%s)", found->title.c_str(), found->code.c_str());
        }
    }
    // Kept so that stage 8 can compare the map asked for with the one the room reports.
    c.run.room_map = room.map;
    s.create_room(room);
    c.enter(8);
}

// Stage 10: wait for the players expected, make sure of the weapon, start.
void start_match(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    if (app.screen != Screen::room || !(c.t > 0.6)) return;
    // At least one player is expected; a negative option cast straight to size_t would become a
    // huge count.
    const size_t expected = size_t(std::max(app.options.expect, 1));
    // Fewer seats than expected hold the start back until kFillWait has passed. With no room_state
    // there is nothing to count, and the wait is skipped.
    if (s.room_state && s.room_state->seats.size() < expected && !(c.t > kFillWait)) return;
    if (!app.options.weapon.empty() && !c.run.weapon_carried) {
        for (const WeaponDef& w : weapons()) {
            if (w.code != app.options.weapon) continue;
            // After kMaxPurchases buys that left the weapon unowned, neither branch applies and
            // the match starts without it.
            if (!s.owns_weapon(w.number) && c.run.purchases < kMaxPurchases) {
                c.run.purchases += 1;
                if (session_sp(s) < w.price) s.recharge_sp();
                s.buy(ShopWeapon, w.number, 0);
                c.say(eng::log::info, "buying the %s (%s) again", w.title.c_str(), w.code.c_str());
                c.restart_clock();
                return;
            }
            const Loadout loadout = current_loadout(s);
            if (s.owns_weapon(w.number) && !holds_weapon(loadout, w.number)) {
                Loadout copy = loadout;
                copy[copy.slot_for(w)] = w.number;
                s.set_loadout(current_force(s), copy);
                c.say(eng::log::info, "carrying the %s (%s)", w.title.c_str(), w.code.c_str());
                c.restart_clock();
                // Set without waiting for the profile to show the change, so a loadout that never
                // updates cannot keep stage 10 going round.
                c.run.weapon_carried = true;
                return;
            }
        }
    }
    s.start_match();
    c.enter(11);
}

// Stage 27's work after its picture: the item used, force 1 worn or bought, the torso part.
void use_and_dress(const TourCall& c) {
    UiState& ui = c.ui();
    Session& s = c.session();
    ui.use_item = -1;
    s.use_item(kItemUsed, 2, "");
    if (s.owns_force(kTourForce)) s.set_loadout(kTourForce, current_loadout(s));
    else s.buy(ShopForce, kTourForce, 0);
    ui.shop_page = 1;
    ui.shop_slot_tab = 3;
    ui.shown_force = kTourForce;
    if (const PartDef* part = torso_part()) {
        s.buy(ShopPart, part->number, 0);
        ui.picked_part = part->number;
        c.say(eng::log::info, "buying the part %s (%s)", part->title.c_str(), part->code.c_str());
    } else {
        c.say(eng::log::error, "no torso part for force %u gives a bonus in this catalog", unsigned(kTourForce));
    }
}

// Without a model stage there is nothing to wait for. The loop stops at the first force numbered
// 12 or above, so forces after it in the list are not checked.
bool models_loaded(App& app) {
    if (!app.model_stage) return true;
    for (const ForceDef& f : forces()) {
        if (f.number >= 12) break;
        if (app.model_stage->loading(f.number, {})) return false;
    }
    return true;
}

}  // namespace

// A room made here runs through stages 7, 8, 9, 20, 22 to 29, 21 and 10, so the numbers do not
// give the order. A joined room takes 40 and 41 instead; both paths leave at stage 11. Most stages
// shoot the page set up by the stage before and then set up the next.
bool room_shop_stages(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    switch (c.stage) {
    case 7: make_room(c); return true;
    case 8:
        if (app.screen != Screen::room || !(c.t > 1.5)) return true;
        if (s.room_state) {
            // A server that swaps a map it does not have for another must not pass for one that has it.
            const std::string& plays = s.room_state->settings.map;
            if (plays == c.run.room_map)
                c.say(eng::log::info, "the room plays %s as asked", plays.c_str());
            else
                c.say(eng::log::error, "the room plays %s, not the %s asked%s", plays.c_str(), c.run.room_map.c_str(),
                      kFailMark);
        }
        if (app.options.packs) {
            const auto content = app.pack_registry.content();
            if (!content->forces.empty()) {
                if (s.owns_force(content->forces.front().number))
                    s.set_loadout(content->forces.front().number, current_loadout(s));
                else
                    c.say(eng::log::error, "the pack's character was not bought%s", kFailMark);
            }
        }
        c.shot("08_room");
        ui.shop_return = int32_t(Screen::room);
        app.go(Screen::shop);
        c.enter(9);
        return true;
    case 9:
        if (app.screen != Screen::shop || !(c.t > 1.2)) return true;
        c.shot("09_shop");
        ui.shop_page = 1;
        ui.shown_force = shown_character(app);
        c.enter(20);
        return true;
    case 20:
        // Waits for the character models so that they are in the picture, but for 15 s at most, so
        // a model that never finishes loading cannot hold up the tour.
        if (!((c.t > 1.0 && models_loaded(app)) || c.t > 15)) return true;
        c.shot("09b_character_shop");
        ui.shop_page = 2;
        ui.inventory_tab = 1;
        ui.shown_force = -1;
        c.enter(22);
        return true;
    case 22:
        if (!(c.t > 1.0)) return true;
        c.shot("09d_inventory_weapons");
        ui.inventory_tab = 0;
        c.enter(23);
        return true;
    case 23:
        if (!(c.t > 1.0)) return true;
        c.shot("09e_inventory_characters");
        ui.shop_page = 3;
        ui.picked = kItemBought;
        c.enter(24);
        return true;
    case 24:
        if (!(c.t > 1.0)) return true;
        c.shot("09f_item_shop");
        // These fields set up the purchase dialog for the next picture; nothing is bought until
        // stage 25 calls s.buy.
        ui.buy_ware = kItemBought;
        ui.buy_kind = ShopPart;
        ui.buy_option = 1;
        c.enter(25);
        return true;
    case 25:
        if (!(c.t > 0.8)) return true;
        c.shot("09g_buy_days");
        ui.buy_ware = -1;
        s.buy(ShopPart, kItemBought, 0);
        // Bought two stages ahead of use_and_dress, which uses this item after stage 27's picture.
        s.buy(ShopPart, kItemUsed, 0);
        ui.shop_page = 2;
        ui.inventory_tab = 2;
        ui.picked = kItemUsed;
        c.enter(26);
        return true;
    case 26:
        if (!(c.t > 1.2)) return true;
        c.shot("09h_inventory_items");
        ui.use_item = kItemUsed;
        ui.use_value = 2;
        c.enter(27);
        return true;
    case 27:
        if (!(c.t > 0.8)) return true;
        c.shot("09i_use_colour");
        // Has to follow the shot: it resets use_item and switches the shop page, so the colour
        // choice would be gone from the picture.
        use_and_dress(c);
        c.enter(28);
        return true;
    case 28:
        if (!(c.t > 1.5)) return true;
        c.shot("09j_charshop_torso");
        ui.shop_page = 2;
        ui.inventory_tab = 0;
        ui.slot_tab = 3;
        c.enter(29);
        return true;
    case 29:
        if (!(c.t > 1.2)) return true;
        c.shot("09k_parts_worn");
        ui.shop_page = 0;
        ui.inventory_tab = 1;
        ui.picked = -1;
        ui.kit_snapshot_taken = false;
        app.go(Screen::room);
        c.enter(21);
        return true;
    case 21:
        if (app.screen != Screen::room || !(c.t > 1.0)) return true;
        c.shot("09c_room_soldier");
        c.enter(10);
        return true;
    case 10: start_match(c); return true;
    case 40:
        // Stays in this stage until the lobby lists a room, since begin() of an empty list cannot
        // be dereferenced.
        if (app.screen == Screen::lobby && c.t > 0.5 && !s.rooms.empty()) {
            s.join_room(s.rooms.begin()->first, "", false);
            c.enter(41);
        }
        return true;
    case 41: {
        if (app.screen != Screen::room || !(c.t > 1.0) || !s.room_state) return true;
        for (const auto& seat : s.room_state->seats) {
            if (seat.peer != s.own_id) continue;
            // With the watch option the player moves to the other side: team 0 becomes 1, and any
            // other team becomes 0. Otherwise the team already held is sent again.
            const uint8_t team = app.options.watch ? (seat.team == 0 ? 1 : 0) : seat.team;
            s.set_team(team);
        }
        s.set_ready(true);
        c.shot("08_room_joined");
        // Skips stage 10, so a player who joined never calls s.start_match.
        c.enter(11);
        return true;
    }
    default: return false;
    }
}

}  // namespace lkv
