// The match messages: every one read whole by its reader (a message that fails or leaves bytes
// over changes nothing) and applied in arrival order. The fight's messages are here; the match
// flow and the mode's are in their own files.
#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/Data/Maps/map.h"
#include "Game/Proto/routes.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/movement.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// Ever new soldier ids from a server cannot grow the roster without end.
constexpr size_t kMaxRoster = 256;
// Snapshots kept for each soldier; apply_snapshot drops the oldest once a 33rd arrives.
constexpr size_t kHistory = 32;
constexpr size_t kKillFeed = 6;

}  // namespace

// One route per match message, each reading its record whole before its handler runs; MatchBegin
// carries nothing read, and MatchOver ends the match even when its scores do not read.
struct WorldRoutes {
    using Table = proto::Routes<GameWorld, uint8_t, double>;

    // Built by a constexpr function so that the whole table exists at compile time and its
    // coverage can be asserted below. Routes added with on hand over a decoded record, those added
    // with pass the raw bytes.
    static constexpr Table make() {
        Table r;
        r.pass(proto::Msg::MatchBegin, 0, [](GameWorld& w, double now, std::span<const uint8_t>) {
            w.apply_match_begin(now);
        });
        r.on<proto::Snapshot>(0, [](GameWorld& w, double now, proto::Snapshot& m) { w.apply_snapshot(m, now); });
        r.on<proto::Spawn>(0, [](GameWorld& w, double now, proto::Spawn& m) { w.apply_spawn(m, now); });
        r.on<proto::Damage>(0, [](GameWorld& w, double now, proto::Damage& m) { w.apply_damage(m, now); });
        r.on<proto::Kill>(0, [](GameWorld& w, double now, proto::Kill& m) { w.apply_kill(m, now); });
        r.on<proto::ShotFx>(0, [](GameWorld& w, double now, proto::ShotFx& m) { w.apply_shot_fx(m, now); });
        r.on<proto::GrenadeFx>(0, [](GameWorld& w, double now, proto::GrenadeFx& m) { w.apply_grenade_fx(m, now); });
        r.on<proto::RoundStart>(0, [](GameWorld& w, double now, proto::RoundStart& m) { w.apply_round_start(m, now); });
        r.on<proto::RoundEnd>(0, [](GameWorld& w, double now, proto::RoundEnd& m) { w.apply_round_end(m, now); });
        r.on<proto::Score>(0, [](GameWorld& w, double, proto::Score& m) { w.apply_score(m); });
        r.pass(proto::Msg::MatchOver, 0, [](GameWorld& w, double now, std::span<const uint8_t> m) {
            w.apply_match_over(m, now);
        });
        r.on<proto::RadioFx>(0, [](GameWorld& w, double, proto::RadioFx& m) { w.apply_radio_fx(m); });
        r.on<proto::ModeState>(0, [](GameWorld& w, double, proto::ModeState& m) { w.apply_mode_state(m); });
        r.on<proto::ModeEvent>(0, [](GameWorld& w, double, proto::ModeEvent& m) { w.apply_mode_event(m); });
        r.on<proto::SprayFx>(0, [](GameWorld& w, double now, proto::SprayFx& m) { w.apply_spray_fx(m, now); });
        r.on<proto::Rearm>(0, [](GameWorld& w, double, proto::Rearm& m) { w.apply_rearm(m); });
        r.on<proto::SpecialPoint>(0, [](GameWorld& w, double now, proto::SpecialPoint& m) {
            w.apply_special_point(m, now);
        });
        r.on<proto::HorrorItemUsed>(0, [](GameWorld& w, double now, proto::HorrorItemUsed& m) {
            w.apply_horror_item_used(m, now);
        });
        r.on<proto::CannonFx>(0, [](GameWorld& w, double now, proto::CannonFx& m) { w.apply_cannon_fx(m, now); });
        return r;
    }

};

namespace {

// Declared outside WorldRoutes because make() cannot be evaluated at compile time until its class
// is complete.
constexpr WorldRoutes::Table kRoutes = WorldRoutes::make();

// The routes are the match messages, no more and no fewer.
constexpr bool routes_cover_the_list() {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code)
        if (kRoutes.routed(uint8_t(code)) != proto::is_match_message(uint8_t(code))) return false;
    return true;
}
// A match message added to the protocol list without a route, or a route for a message off the
// list, stops the build here.
static_assert(routes_cover_the_list(), "one route per match message");

}  // namespace

// Drains one queue until it is empty: the recorded one during a replay, the session's otherwise.
// Both take the same path through on_message, so a replay is applied by the same handlers as live
// play.
void GameWorld::pump_messages() {
    auto& queue = replaying ? replay_queue : app->session.match_queue;
    while (!queue.empty()) {
        // The bytes are moved out and the entry popped before dispatch, so the handler reads
        // memory that no change to the queue can touch.
        std::vector<uint8_t> message = std::move(queue.front());
        queue.pop_front();
        on_message(message);
    }
}

void GameWorld::on_message(std::span<const uint8_t> message) {
    if (message.empty()) return;
    // One clock reading serves the whole message, so all the times its handler stamps agree with
    // each other.
    const double now = clock();
    kRoutes.dispatch(message, [](uint8_t) { return true; }, *this, now);
}

std::string GameWorld::name_of(uint32_t id) const {
    auto it = soldiers.find(id);
    return it == soldiers.end() ? std::string("?") : it->second.name;
}

// Ids already in the roster are found even when it is full. A new id then gets nullptr, so callers
// must check and skip. A fresh entry has its id set and everything else at its defaults.
GameWorld::Soldier* GameWorld::find_or_add(uint32_t id) {
    if (auto it = soldiers.find(id); it != soldiers.end()) return &it->second;
    if (soldiers.size() >= kMaxRoster) return nullptr;
    Soldier& s = soldiers[id];
    s.id = id;
    return &s;
}

// Splits each item two ways: the local soldier takes health and death from it, while the others
// get a history entry stamped with the arrival time. Hidden soldiers keep no history at all.
void GameWorld::apply_snapshot(proto::Snapshot& snapshot, double now) {
    time_left = snapshot.seconds_left;
    MoveBounds bounds;
    if (ready && map) bounds = {true, map->bounds_min, map->bounds_max};
    for (const proto::SnapshotItem& item : snapshot.items) {
        // Nothing can stand far outside the map, nor run there before the next snapshot: such an
        // item is dropped whole, so that no soldier is shown or followed there.
        if (far_outside(item.position, bounds) ||
            far_outside(item.position + item.velocity * kExtrapolationLimit, bounds))
            continue;
        const bool item_alive = (item.flags & proto::SnapshotItem::kAlive) != 0;
        // A local_id of 0 means no local soldier is known yet, so an item with id 0 must not be
        // taken for him.
        if (item.id == local_id && local_id != 0) {
            health = item.health;
            // A snapshot can mark the local soldier dead but does not revive him here. The death
            // time and death screen details come from apply_kill.
            if (!item_alive && alive) alive = 0;
            continue;
        }
        Soldier* s = find_or_add(item.id);
        if (!s) continue;
        // Clearing the history and zeroing the time makes the next visible item count as a first
        // sighting: the soldier is placed there directly, with no reload or draw sound.
        if (item.flags & proto::SnapshotItem::kHidden) {
            s->hidden = 1;
            s->alive = item_alive ? 1 : 0;
            s->history.clear();
            s->last_snapshot_time = 0;
            continue;
        }
        s->hidden = 0;
        const uint16_t weapon = uint16_t(item.weapon);
        // Sounds need a change between two sightings of a living soldier. Without this test,
        // someone just coming into view would seem to draw his weapon. A reload that begins with a
        // weapon change plays no draw sound.
        if (s->last_snapshot_time > 0 && s->alive && item_alive) {
            if ((item.flags & StReloading) && !(s->action_flags & StReloading)) {
                if (const WeaponDef* def = weapon_by_number(item.weapon))
                    sounds->reload(item.id, def->number, def->reload, item.position);
            } else if (weapon != kNoWeaponNumber && weapon != s->held_weapon && s->held_weapon != kNoWeaponNumber) {
                sounds->draw(item.id, item.weapon, item.position);
            }
        }
        // Entries from before the death would otherwise sit in the same history as the new life's,
        // far from where it starts.
        if (item_alive && !s->alive) s->history.clear();
        s->history.push_back(SnapshotEntry{now, item.position, item.velocity, item.yaw, item.pitch, item.flags});
        while (s->history.size() > kHistory) s->history.pop_front();
        // With no earlier sighting there is nothing to move on from, so position and yaw are set
        // outright.
        if (s->last_snapshot_time <= 0) {
            s->position = item.position;
            s->yaw = item.yaw;
        }
        s->alive = item_alive ? 1 : 0;
        s->health = item.health;
        // Written after the sound checks above, which compare the incoming weapon with the
        // previous one.
        s->held_weapon = weapon;
        s->last_snapshot_time = now;
    }
}

// Resets a roster entry for a new life and picks its body. The local soldier's own state is
// started last, by spawn_local, once his roster entry is filled.
void GameWorld::apply_spawn(const proto::Spawn& spawn, double) {
    Soldier* s = find_or_add(spawn.id);
    if (!s) return;
    s->alive = 1;
    s->health = spawn.health;
    s->team = spawn.team;
    s->force = spawn.force;
    s->weapons = spawn.loadout.weapons;
    const ModeSoldier* mode = mode_soldier(spawn.id);
    // An undead kind that names a model overrides the soldier's own look; otherwise the key is
    // made from force and parts.
    const std::string key = mode && mode->undead_kind && undead_kind(mode->undead_kind).model
                                ? std::string("undead:") + undead_kind(mode->undead_kind).model
                                : make_look_key(s->force, s->parts);
    // An unchanged look keeps its body and clips. A soldier still without a body tries the lookup
    // again at each spawn, even when the key is the same.
    if (key != s->look_key || !s->body) {
        s->look_key = key;
        if (auto it = body_models.find(key); it != body_models.end()) s->body = it->second;
        s->leg_clip.clear();
        s->upper_clip.clear();
    }
    s->mode_mark = 0;
    s->last_weapons = s->loadout;
    // The server's exact position wins; without one, the place follows from team and spawn index.
    s->position = spawn.has_position ? spawn.position : spawn_point(s->team, spawn.spawn_index);
    s->history.clear();
    s->death_clip.clear();
    if (spawn.id == local_id && ready) spawn_local(spawn);
}

// Serves three views of one hit: the local soldier as victim, the local soldier as attacker, and
// the victim's roster entry. Damage the local soldier does to himself lowers his health but enters
// neither tally.
void GameWorld::apply_damage(const proto::Damage& d, double now) {
    const bool victim_local = d.victim == local_id;
    if (victim_local) {
        health = d.health;
        hurt_time = now;
        if (!replaying) app->rumble(0.75f, 0.18f);
        hurt_point = d.attacker_position;
        if (d.attacker != local_id) {
            HitTally& t = damage_taken[d.attacker];
            t.total += d.damage;
            t.hits += 1;
        }
    }
    const bool local_hit_on_other = d.attacker == local_id && !victim_local;
    if (local_hit_on_other) {
        HitTally& t = damage_given[d.victim];
        t.total += d.damage;
        t.hits += 1;
        if (d.damage > 0) {
            DamageNumbers& n = damage_dealt[d.victim];
            // More than 3 seconds without a hit starts a new run. Hits of 30 at 10.0 and 40 at
            // 12.5 add up to 70; one at 15.6 starts again from zero.
            if (now - n.last > 3) {
                n.hits.clear();
                n.total = 0;
            }
            n.hits.push_back({int32_t(d.damage), uint8_t(d.zone == 1), now});
            while (n.hits.size() > 6) n.hits.pop_front();
            // The total covers the whole run, including hits already dropped from the list of six.
            n.total += d.damage;
            n.last = now;
        }
        hit_given_time = hit_marker_time = now;
        hit_marker_kind = d.zone;
        // A plain hit clears the kill mark, so a kill message must be applied after its damage for
        // the mark to show.
        hit_marker_kill = 0;
    }
    // Looked up without adding: damage to an unknown id does not create a soldier.
    auto it = soldiers.find(d.victim);
    Soldier* victim = it == soldiers.end() ? nullptr : &it->second;
    if (victim) victim->health = d.health;
    // A hit for zero still updates health and the hit marker, but makes no sound or blood.
    if (d.damage == 0) return;
    const eng::Vec3 place = victim_local || !victim ? move_state.position : victim->position;
    sounds->body_hit(place + eng::Vec3{0, 110, 0}, d.zone, victim_local, victim && is_woman(victim->force));
    if (local_hit_on_other) return;
    const float h = move_params.height(victim ? victim->action_flags : 0);
    // Height of the wound above the feet, by zone. For a height of 100, zone 1 gives 86, zone 5
    // gives 30 and any other 68.
    const float raise = d.zone == 1 ? h - 14 : d.zone == 5 ? h * 0.3f : h * 0.68f;
    const eng::Vec3 at = place + eng::Vec3{0, raise, 0};
    // The blood flies away from the attacker. The last argument is false when the local soldier is
    // hit in first person.
    spawn_blood(at, eng::normalize(at - d.attacker_position), !victim_local || third_person);
}

// Adds the feed line and marks the victim dead in the roster, then handles the local soldier's
// part as killer or as victim. Unknown ids still get a line, with "?" for the name.
void GameWorld::apply_kill(const proto::Kill& k, double now) {
    KillFeedEntry e;
    auto killer = soldiers.find(k.killer);
    auto victim = soldiers.find(k.victim);
    // An empty killer name marks a death by one's own hand.
    e.killer_name = k.killer == k.victim ? std::string() : name_of(k.killer);
    e.victim_name = name_of(k.victim);
    e.killer = k.killer;
    e.victim = k.victim;
    // A soldier not in the roster keeps the line's first side and colour (0); only the death
    // screen puts a stranger on no side.
    if (killer != soldiers.end()) {
        e.killer_team = killer->second.team;
        e.killer_colour = killer->second.name_colour;
    }
    if (victim != soldiers.end()) {
        e.victim_team = victim->second.team;
        e.victim_colour = victim->second.name_colour;
    }
    const WeaponDef* def = weapon_by_number(k.weapon);
    // A fall takes precedence over the weapon; a weapon with no definition leaves the name empty.
    e.weapon_name = (k.flags & proto::Kill::Fall) ? std::string("fell") : def ? def->title : std::string();
    e.weapon = k.weapon;
    e.flags = k.flags;
    e.time = now;
    kill_feed.push_back(std::move(e));
    while (kill_feed.size() > kKillFeed) kill_feed.pop_front();
    if (victim != soldiers.end()) victim->second.alive = 0;

    if (k.killer == local_id && k.victim != local_id) {
        kill_effect(k.flags);
        hit_marker_time = now;
        hit_marker_kill = 1;
        // Without a head shot the marker keeps the zone of the last damage given.
        if (k.flags & proto::Kill::HeadShot) hit_marker_kind = 1;
    }
    if (k.victim == local_id) {
        alive = 0;
        death_time = now;
        DeathInfo info;
        // The victim is local here, so a local killer means he killed himself: killer 0, no name
        // and a killer health of -1.
        const bool self = k.killer == local_id;
        info.killer = self ? 0 : k.killer;
        info.killer_name = self ? std::string() : name_of(k.killer);
        // A killer not in the roster belongs to no side.
        info.killer_team = killer != soldiers.end() ? killer->second.team : uint8_t(TeamNone);
        info.killer_colour = killer != soldiers.end() ? killer->second.name_colour : 0;
        info.weapon = k.weapon;
        info.flags = k.flags;
        info.killer_health = self ? -1 : int32_t(k.killer_health);
        // A hidden killer's stored position may be stale, so no distance is given. Positions are
        // divided by 100: 1250 units apart reads as 12.5.
        if (!self && killer != soldiers.end() && !killer->second.hidden)
            info.distance = eng::length(killer->second.position - move_state.position) / 100.0f;
        if (auto t = damage_taken.find(k.killer); t != damage_taken.end()) {
            info.taken_total = t->second.total;
            info.taken_hits = t->second.hits;
        }
        if (auto g = damage_given.find(k.killer); g != damage_given.end()) {
            info.given_total = g->second.total;
            info.given_hits = g->second.hits;
        }
        death_info = std::move(info);
    }
}

// Draws the tracer, updates the shooter's timing, throws a cartridge case and plays the shot, then
// looks for a surface at the end point to mark.
void GameWorld::apply_shot_fx(const proto::ShotFx& shot, double now) {
    tracers.push_back(Tracer{shot.origin, shot.end, now, 0, shot.shooter});
    if (auto it = soldiers.find(shot.shooter); it != soldiers.end()) {
        Soldier& s = it->second;
        // Must be tested before attack_time is overwritten. Shots at 1.0, 1.1 and 1.2 share the
        // burst begun at 1.0; one at 1.6 comes 0.4 later and begins another.
        if (now - s.attack_time > 0.35) s.burst_time = now;
        s.attack_time = now;
        if (shot.shooter != local_id) s.attack_count += 1;
        // The case point is used only if the soldier was drawn within the last quarter second; an
        // older one may no longer be at the weapon.
        if (s.case_point_valid && now - s.drawn_time < 0.25) {
            const float y = radians(s.yaw), p = radians(s.pitch);
            // The shooter's axes: sideways, up and forward. At yaw 0 and pitch 0 they are (1,0,0),
            // (0,1,0) and (0,0,1).
            spawn_case(s.case_point, {std::cos(y), 0, -std::sin(y)}, {0, 1, 0},
                       {std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)}, s.velocity, shot.weapon);
        }
    }
    sounds->fire(shot.shooter, shot.weapon, shot.origin);
    if (!collision) return;
    const eng::Vec3 d = shot.end - shot.origin;
    const float len = eng::length(d);
    if (len <= 1) return;
    const eng::Vec3 dir = len > 1e-8f ? d * (1.0f / len) : eng::Vec3{};
    eng::Bvh::Hit hit;
    // The message gives an end point but no surface, so a short ray from 20 units before it to 20
    // beyond finds the normal and kind. A shot that ended in open air finds nothing and leaves no
    // mark.
    collision->ray_cast(hit, shot.end - dir * 20.0f, shot.end + dir * 20.0f);
    if (!(hit.fraction < 1)) return;
    const WeaponDef* def = weapon_by_number(shot.weapon);
    const bool melee = def && def->weapon_class == ClassMelee;
    sounds->melee_impact(shot.end, dir, melee);
    if (!melee) bullet_impact(hit.position, hit.normal, hit.kind, dir);
}

// One message serves both ends of a flight: a burst is shown at once, anything else starts a
// grenade in the air.
void GameWorld::apply_grenade_fx(const proto::GrenadeFx& fx, double now) {
    if (fx.went_off) {
        auto nearest = cannon_balls.end();
        // A burst also ends the cannon ball nearest to it, judged by where each ball's arc has
        // reached by now, if closer than 600. With balls 150 and 400 away the first goes; with the
        // nearest at 700 none does.
        float best = 600;
        for (auto it = cannon_balls.begin(); it != cannon_balls.end(); ++it) {
            const float d = eng::length(arc_position(it->position, it->velocity, float(now - it->time)) - fx.position);
            if (d < best) {
                best = d;
                nearest = it;
            }
        }
        if (nearest != cannon_balls.end()) cannon_balls.erase(nearest);
        grenade_burst(fx.position, fx.weapon);
        return;
    }
    const WeaponDef* def = weapon_by_number(fx.weapon);
    // An unknown weapon still flies, with a fuse of 2 seconds.
    grenades.push_back(Grenade{fx.position, fx.velocity, def ? def->fuse : 2.0f, uint16_t(fx.weapon), 0, -10, 0});
    sounds->fire(fx.thrower, fx.weapon, fx.position);
    // Both times are set together, so each throw counts as a burst of its own.
    if (auto it = soldiers.find(fx.thrower); it != soldiers.end()) it->second.attack_time = it->second.burst_time = now;
}

}  // namespace lkv
