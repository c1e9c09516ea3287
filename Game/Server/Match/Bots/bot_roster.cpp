// The bots of a match: who they are, which side they take, and the tour's two commands (a line-up
// in front of a player and the target-practice motion).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "Engine/Core/log.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/names.h"
#include "Game/Rules/ranks.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/Bots/bot_brain.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

// add_bots takes an index into this table modulo 20 and starts numbering names after the twentieth
// bot. Both twenties there must change along with the length of the table.
constexpr const char* kCallSigns[20] = {
    "Viper", "Hawk",   "Raven",  "Cobra", "Wolf", "Falcon", "Mamba",  "Ghost", "Talon", "Saber",
    "Jackal", "Lynx", "Fox", "Bison", "Orca", "Kestrel", "Shrike", "Puma", "Badger", "Condor",
};

}  // namespace

// Gives the route from kept answers when it can, otherwise spends one of the searches that
// bots_tick hands out per update. `path` is emptied first, so it holds nodes only when an answer
// fills it. An answer of `later` is not kept, so bot_think can ask again at its next think.
Match::RouteAnswer Match::bot_route_between(int32_t start, int32_t goal, std::vector<int32_t>& path) {
    // The grid never changes once built, so a kept answer is the one a new search would give.
    constexpr size_t kKept = 64;
    path.clear();
    if (!map) return RouteAnswer::none;
    // Node numbers mean something only within their own grid, so answers kept for another map are
    // dropped before the lookup.
    if (kept_routes_map != map) {
        kept_routes.clear();
        kept_routes_order.clear();
        kept_routes_map = map;
    }
    const std::pair<int32_t, int32_t> key{start, goal};
    if (const auto it = kept_routes.find(key); it != kept_routes.end()) {
        path = it->second.path;
        return it->second.found ? RouteAnswer::found : RouteAnswer::none;
    }
    // A goal the links cannot lead to is refused without a search (and costs none).
    if (!map->nav.can_reach(start, goal)) return RouteAnswer::none;
    if (bot_searches_left == 0) return RouteAnswer::later;
    --bot_searches_left;
    const bool found = map->nav.find_path(start, goal, path);
    // The oldest stored answer goes first, however often it was used. The lookup above missed, so
    // the key is not in the list yet, and the list and the table stay in step.
    if (kept_routes_order.size() >= kKept) {
        kept_routes.erase(kept_routes_order.front());
        kept_routes_order.pop_front();
    }
    // A failed search is kept too, so asking again for the same pair costs no further search.
    kept_routes[key] = {found, path};
    kept_routes_order.push_back(key);
    return found ? RouteAnswer::found : RouteAnswer::none;
}

void Match::add_bots() {
    // The subtraction is signed, so a room holding more players than its setting gives a negative
    // number, which the next line turns into 0.
    const int wanted = int(room->settings.players) - int(players.size());
    const int count = std::min(std::max(wanted, 0), int(room->settings.bots));
    if (count <= 0) return;
    const uint8_t skill = std::min<uint8_t>(room->settings.bot_skill, 3);
    // At least 1, because the force is drawn modulo this number.
    const size_t force_count = std::max<size_t>(lkv::forces().size(), 1);

    for (int i = 0; i < count; ++i) {
        Player p;
        // Counts on across calls while `i` starts again at 0, so a later call does not hand out an
        // earlier bot's id.
        const uint32_t n = ++bots_added;
        p.id = kBotIdBase | n;
        char name[48];
        // The sum is taken in 64 bits. Seed 4294967295 gives index 15 and then 16, where a 32-bit
        // sum would jump back to 0.
        const char* sign = kCallSigns[(uint64_t(uint32_t(i)) + seed) % 20];
        if (n > 20) {
            std::snprintf(name, sizeof name, "[BOT] %s%u", sign, n);
        } else {
            std::snprintf(name, sizeof name, "[BOT] %s", sign);
        }
        p.name = name;

        // Counted afresh for each bot, since those seated earlier in this loop are in `players` by
        // now. A tie goes to red.
        if (mode.team) {
            int red = 0, blue = 0;
            for (const auto& [id, q] : players) {
                red += q.team == TeamRed;
                blue += q.team == TeamBlue;
            }
            p.team = blue < red ? 1 : 0;
        } else {
            p.team = TeamNone;
        }
        std::set<uint8_t> used;
        for (const auto& [id, q] : players) {
            if (q.team == p.team) used.insert(q.team_slot);
        }
        // The lowest free slot: with 0 and 2 taken the bot gets 1.
        uint8_t slot = 0;
        while (used.count(slot) && slot < 255) ++slot;
        p.team_slot = slot;

        p.force = uint8_t(rng() % force_count);
        p.loadout = p.base_loadout = lkv::default_loadout();
        p.xp = lkv::rank_min_xp(int(rng() % 12));
        p.loaded = true;

        auto brain = std::make_shared<BotBrain>();
        brain->skill = skill;
        brain->rng = uint64_t(seed) ^ (uint64_t(p.id) * 0x9E3779B97F4A7C15ull);
        if (brain->rng == 0) brain->rng = 0x9E3779B97F4A7C15ull;
        // Goes by the place in this call, not by id, so the first bot added at target skill stands
        // still and the second walks.
        brain->hold_still = room->settings.bot_skill >= 3 && i % 2 == 0 ? 1 : 0;
        p.bot = std::move(brain);
        players[p.id] = std::move(p);
    }
    eng::log::print(eng::log::info, "Match %u: %d %s bot(s)", match_id, count, lkv::difficulty_name(skill));
}

// Clears what belonged to the last life. Skill, hold_still, practice_motion and the random state
// stay, so line-up and practice orders outlive a reset.
void Match::reset_bot(Player& player) {
    player.motion = lkv::MotionState{};
    if (!player.bot) return;
    BotBrain& b = *player.bot;
    b.follower.path.clear();
    b.follower.cursor = 0;
    b.follower.look_ahead = 0;
    b.follower.sidestep_ticks = 0;
    b.goal_node = -1;
    // Zero lies in the past, so the next think may plan a route at once.
    b.next_replan = 0;
    // With no target remembered, the next enemy sighted counts as new and bot_think draws a fresh
    // reaction delay.
    b.target = 0;
    b.burst_until = 0;
    b.reload_until = 0;
    b.recoil = 0;
    b.spread = 0;
    if (const lkv::WeaponDef* w = lkv::weapon_by_number(player.loadout[0])) b.magazine = w->magazine;
    b.view_yaw = float(b.draw() % 360);
    b.view_pitch = 0;
}

// bot_think lets a nonzero flag override its movement: 1 strafes crouched, other values strafe
// standing, and 0 gives the bot its own movement back.
void Match::bots_set_flag(uint8_t flag) {
    for (auto& [id, p] : players) {
        if (p.bot) p.bot->practice_motion = flag;
    }
}

void Match::bots_line_up(uint32_t peer, float cm, bool firing) {
    const Player* anchor = find_player(peer);
    if (!anchor || anchor->left || !map) return;
    const eng::Vec3 at = anchor->pos;
    const float yaw = anchor->yaw;
    // A row around a point no one can stand at would put every bot there too.
    if (!std::isfinite(yaw) || !std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return;
    // Yaw 0 looks along +z and yaw 90 along +x, hence sine for x and cosine for z.
    const float y = yaw * lkv::kPi / 180.0f;
    const eng::Vec3 ahead{std::sin(y), 0, std::cos(y)};
    const eng::Vec3 side{std::cos(y), 0, -std::sin(y)};
    float distance = std::isfinite(cm) ? cm : 0;
    const eng::Vec3 eye = at + eng::Vec3{0, move.stand_eye, 0};
    eng::Bvh::Hit hit;
    map->collision.ray_cast(hit, eye, eye + ahead * distance);
    // Stops 60 short of what the ray met, but no closer than 120: a wall 200 away turns 450 into
    // 140.
    if (hit.fraction < 1 || hit.start_solid) distance = std::max(distance * hit.fraction - 60.0f, 120.0f);

    // Counts only the bots placed, so a dead one leaves no gap in the row.
    int k = 0;
    for (auto& [id, p] : players) {
        if (!p.bot || !p.alive) continue;
        // bot_think never lets a kBotTarget bot engage, so only enemies in a firing line-up shoot.
        p.bot->skill = firing && is_enemy(p, *anchor) ? uint8_t(2) : kBotTarget;
        p.bot->hold_still = 1;
        // The target is taken afresh, with the reaction time of the new skill.
        p.bot->target = 0;
        const eng::Vec3 spot = lkv::ground_probe(move, map->collision, at + ahead * distance + side * (90.0f * float(k)));
        ++k;
        // Both records are needed: bot_think moves on from motion.position and copies it over
        // `pos`, so `pos` alone would be undone at the next think.
        p.motion.position = spot;
        p.motion.velocity = {};
        p.motion.on_ground = p.motion.crouched = p.motion.on_ladder = p.motion.third_stance = false;
        p.pos = spot;
        p.vel = {};
        p.yaw = lkv::wrap_degrees(yaw + 180.0f);
        // bot_think copies the view into `yaw`, so the view has to turn as well.
        p.bot->view_yaw = p.yaw;
    }
}

}  // namespace lkvs
