// The mode's state and its events: looks, teams and marks from ModeState; banners, feed lines,
// special points and blasts from ModeEvent.
#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/theme.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// Packs one entry of the UI palette into the 32-bit form that feed_line() takes. The entry is used
// as a plain index with no range check, so pass one of the constants below.
uint32_t colour(int entry) { return ui::palette()[entry].packed(); }
// Positions in ui::palette(), so these numbers have to follow if the palette's order changes.
constexpr int kRed = 15, kBlue = 16, kGreen = 17, kRose = 18, kAmber = 19, kGold = 9;

// Any side that is neither red nor blue comes out gold, so a neutral event still gets a colour.
uint32_t side_colour(uint8_t side) { return colour(side == TeamBlue ? kBlue : side != TeamRed ? kGold : kRed); }

bool horror_mode(uint8_t mode) { return mode == ModeHorror || mode == ModeHorror2; }

}  // namespace

// Looks the map id up by exact match, so "village" gives "laptop". An unlisted map gives the plain
// word "objective", which still reads well in the feed and HUD sentences built around it.
std::string objective_name(std::string_view key) {
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"emp", "EMP controller"}, {"silo", "sample"},           {"canyon", "satellite modem"},
        {"village", "laptop"},     {"fortress", "laptop"},       {"hospital", "DNA sample"},
        {"nervegas", "nerve gas sample"}, {"nervegashorror", "nerve gas sample"}, {"kinabalu", "black box"}};
    for (const auto& [map_key, name] : kNames)
        if (key == map_key) return name;
    return "objective";
}

// Id 0 stands for no soldier. Testing it first keeps an event without an actor from reading "You"
// while local_id is itself still 0.
std::string GameWorld::actor_text(uint32_t id) const {
    if (id != 0 && id == local_id) return "You";
    auto it = soldiers.find(id);
    return it == soldiers.end() ? std::string("Someone") : it->second.name;
}

// Restores the reserve of slots 0 to 3 from the weapon tables. A slot without a weapon keeps its
// old number.
void GameWorld::refill() {
    for (uint32_t s = 0; s < 4; ++s)
        if (const WeaponDef* def = weapon_in_slot(s)) reserve[s] = def->reserve;
}

// Empties the caller's state: the two lists move to mode_entries and mode_soldiers, the rest to
// mode_state. Read the lists from those members, because the ones inside mode_state are left
// empty. They must be in place before the loop, which looks every soldier's role up again.
void GameWorld::apply_mode_state(proto::ModeState& state) {
    mode_entries = std::move(state.objects);
    mode_soldiers = std::move(state.markers);
    // A moved-from container has unspecified contents, so both are cleared before the remainder
    // moves on.
    state.objects.clear();
    state.markers.clear();
    mode_state = std::move(state);
    mode_state_time = clock();
    for (auto& [id, s] : soldiers) {
        const ModeSoldier* entry = mode_soldier(id);
        const UndeadKind* kind = entry && entry->undead_kind ? &undead_kind(entry->undead_kind) : nullptr;
        // Without an undead model the key comes from the soldier's own force and parts, so someone
        // who stops being undead gets his usual look back.
        const std::string key = kind && kind->model ? std::string("undead:") + kind->model : make_look_key(s.force, s.parts);
        // Only a changed key swaps the body. Doing it on every state would keep clearing the clips
        // and restart the animation.
        if (key != s.look_key) {
            s.look_key = key;
            auto it = body_models.find(key);
            // A model that isn't loaded leaves the body null. The new key is stored by then, so a
            // later state with the same key doesn't repeat this lookup.
            s.body = it == body_models.end() ? nullptr : it->second;
            s.leg_clip.clear();
            s.upper_clip.clear();
        }
        // In the horror modes the role decides the side: hosts and infected are red, everyone else
        // is blue, even with no entry. Observers stay observers.
        if (horror_mode(room.mode) && s.team != TeamObserver)
            s.team = entry && (entry->role == ModeRoleHostUndead || entry->role == ModeRoleInfected) ? TeamRed : TeamBlue;
        // Both marks are written afresh from each state, so they vanish as soon as the role does.
        s.big_head = entry && entry->role == ModeRoleCaptain ? 1 : 0;
        s.mode_mark = entry && entry->role == ModeRoleEscaped ? 1 : 0;
    }
    // The local player's side is held twice; this copies the one just derived so that the HUD and
    // the roster agree.
    if (horror_mode(room.mode)) {
        if (auto it = soldiers.find(local_id); it != soldiers.end() && it->second.team != TeamObserver) team = it->second.team;
    }
    const ModeSoldier* mine = mode_soldier(local_id);
    // The choice lasts only while the local entry carries effect bit 0x40; having no entry drops
    // it too.
    if (!mine || !(mine->effects & 0x40)) undead_chosen = 0;
}

// What a, b and value mean depends on the kind, so read them per case. Kinds without a case change
// nothing.
void GameWorld::apply_mode_event(const proto::ModeEvent& e) {
    const double now = clock();
    const bool local_actor = e.soldier != 0 && e.soldier == local_id;
    const uint8_t side = e.a, detail = e.b;
    const uint8_t kind = e.kind;
    // The kinds that reward the local player with the special-point effect and sound. Kind 16
    // counts only with a non-zero detail, since zero means a box has appeared and nobody has
    // opened it.
    const bool awards = kind == 1 || kind == 3 || kind == 8 || kind == 9 || kind == 14 || kind == 15 || kind == 18 ||
                        (kind == 16 && detail != 0);
    if (local_actor && awards) {
        const char* key = room.mode == ModePirate ? (kind == 16 ? "P_OCCUPY" : "P_SPECIALPOINT")
                          : horror_mode(room.mode) ? "Z_SPECIALPOINT"
                                                   : "SPECIALPOINT";
        show_kill_effect(key, 0);
        sounds->special_point();
    }
    const std::string actor = actor_text(e.soldier);
    const std::string objective = objective_name(room.map);
    switch (kind) {
        case 1:
            // The 35 is fixed text; the running clock in the HUD uses the entry's seconds_left
            // instead.
            feed_line(eng::format("The bomb is set at site %c: %.0f seconds!", site_letter(detail), 35.0), colour(kRed));
            banner = "BOMB PLANTED";
            banner_time = now;
            break;
        case 2:
            feed_line(local_actor ? "You are making the bomb safe" : actor + " is making the bomb safe", colour(kBlue));
            break;
        case 3:
            feed_line(actor + " made the bomb safe", colour(kBlue));
            banner = "BOMB DEFUSED";
            banner_time = now;
            break;
        case 4:
            grenade_burst(e.position + eng::Vec3{0, 60, 0}, -1);
            // Taking the maximum stops a far blast from calming a stronger shake. At 2500 units
            // the strength is 1, at 4000 it is 0.3, and a shake already at 0.5 then stays at 0.5.
            shake = std::max(shake, eng::length(e.position - camera.eye) < 3000 ? 1.0f : 0.3f);
            feed_line("The bomb went off!", colour(kRed));
            break;
        case 5:
            feed_line(local_actor ? "You have the " + objective : actor + " has the " + objective, side_colour(side));
            break;
        case 6: feed_line("The " + objective + " is down", colour(kAmber)); break;
        case 7: feed_line("The " + objective + " is back in its place", colour(kBlue)); break;
        case 8: feed_line(actor + " brought the " + objective + " home!", side_colour(side)); break;
        case 9: {
            // The counter is signed 16-bit, so it is cast first: -1 prints as 65535.
            feed_line(eng::format("%s escaped (%u of %u)", actor.c_str(), unsigned(detail),
                                  unsigned(uint16_t(mode_state.counters[1]))),
                      colour(kRed));
            if (auto it = soldiers.find(e.soldier); it != soldiers.end()) {
                // Marks him at once; the next state sets the mark again from his role.
                it->second.mode_mark = 1;
                it->second.alive = 0;
            }
            if (local_actor) alive = 0;
            break;
        }
        case 11: {
            // value is the id of the soldier to credit, and 0 leaves the name out.
            std::string text = e.value != 0 ? actor_text(e.value) + ": " : std::string();
            text += side != TeamRed ? "Blue's" : "Red's";
            text += " captain is down";
            feed_line(text, colour(side != TeamRed ? kBlue : kRed));
            break;
        }
        case 12: feed_line(local_actor ? "You were infected" : actor + " was infected", colour(kRose)); break;
        case 13:
            // Events close together share one banner. At 100, 102 and 106 seconds it shows at 100
            // and 106, because the one at 102 doesn't move the stored time.
            if (now - hosts_banner_time > 5) {
                hosts_banner_time = now;
                banner = "THE HOSTS HAVE TURNED";
                banner_time = now;
            }
            if (local_actor) feed_line("You are a host zombie: spread it to every last human", colour(kRose));
            break;
        case 14: feed_line(eng::format("Console %c taken", site_letter(detail)), colour(kRed)); break;
        case 15: {
            static constexpr const char* kHolds[] = {"the pirates' stronghold", "the centre stronghold",
                                                     "the marines' stronghold"};
            feed_line(std::string(side != TeamRed ? "The marines" : "The pirates") + " took " +
                          (detail <= 2 ? kHolds[detail] : "a stronghold"),
                      side_colour(side));
            break;
        }
        case 16:
            if (detail != 0) feed_line(actor + eng::format(" opened the treasure: +%d", 10), side_colour(side));
            else feed_line("A treasure box has washed up!", colour(kGold));
            break;
        case 17: {
            if (!local_actor) break;
            // Details 4 and 5 both refill. The table ends at 4, so 5 gets its word from the
            // fallback.
            if (detail == 4 || detail == 5) refill();
            static constexpr const char* kSupplies[] = {"First aid", "Team heal", "Power x2", "Power x3", "Ammunition"};
            feed_line(std::string("Supply: ") + (detail <= 4 ? kSupplies[detail] : "Ammunition"), colour(kGreen));
            break;
        }
        case 18: feed_line(actor + " rescued the girl: every human made whole", colour(kGreen)); break;
        case 19:
            if (detail == 5 || detail == 6 || detail == 8) {
                grenade_burst(e.position + eng::Vec3{0, 40, 0}, -1);
            } else if (detail == 9 && e.value == local_id && local_id != 0 && alive) {
                // Here value is the soldier being pulled. Setting the previous state as well
                // leaves no gap between the two positions to blend across.
                move_state.position = e.position;
                move_state.velocity = {};
                prev_move_state = move_state;
                feed_line("A Hunter dragged you in!", colour(kRose));
            }
            break;
        case 20:
            if (local_actor) {
                banner = "RAGE";
                banner_time = now;
            }
            break;
        case 21:
            if (local_actor) refill();
            break;
        case 23: feed_line(actor + eng::format(" evolved: rank %u", unsigned(detail)), colour(kRose)); break;
        case 24: {
            // Flips 0 and 1 and leaves other values alone, so observers keep their place. Roster,
            // local side and scores must all turn together.
            auto swap = [](uint8_t& t) {
                if (t == 0 || t == 1) t ^= 1;
            };
            for (auto& [id, s] : soldiers) swap(s.team);
            swap(team);
            std::swap(team_scores[0], team_scores[1]);
            sides_changed_time = now;
            banner = "SIDES CHANGED";
            banner_time = now;
            // Read after the swap, so this names the new side.
            if (team == TeamRed || team == TeamBlue)
                feed_line(std::string("Sides changed: you are ") + (team == TeamBlue ? "Blue" : "Red") + " now, and " +
                              (team == TeamBlue ? "defend" : "attack"),
                          colour(team == TeamBlue ? kBlue : kRed));
            break;
        }
        default: break;
    }
}

}  // namespace lkv
