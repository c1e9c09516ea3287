// The world's line for the tour's log, and the situations the tour stages: a made-up death and
// a finished round.
#include <string>

#include "Game/Client/App/app.h"
#include "Game/Rules/sides.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// Goes into both the death details and the feed entry, so the two name the same killer.
constexpr uint32_t kSampleKiller = 0xFFFFFFF0u;
constexpr const char* kSampleKillerName = "Stormcrow";

// The last built-in weapon of a code, or none.
uint16_t weapon_of_code(std::string_view code) {
    // Stays the result when no code matches. The loop does not stop at a match, so the last of
    // several weapons with one code wins.
    uint16_t number = kNoWeaponNumber;
    for (const WeaponDef& w : weapons())
        if (w.code == code) number = w.wire_number();
    return number;
}

}  // namespace

std::string GameWorld::state_line() const {
    std::string out = "Time left " + bomb_timer_text(time_left);
    // Walks the feed backwards, so the newest kill comes first, all on one line.
    for (auto it = kill_feed.rbegin(); it != kill_feed.rend(); ++it) {
        out += "  Kill: " + it->killer_name + " [" + it->weapon_name +
               ((it->flags & proto::Kill::HeadShot) ? ", head" : "") + "] " + it->victim_name;
    }
    return out;
}

bool GameWorld::touch_controls_on() const { return app->settings.touch_controls && touch.in_use; }

// Fills the death details, the alive flags and a kill feed entry together, so whatever reads one
// of them agrees with the others. The clock is read once, giving the death and the feed entry the
// same time.
void GameWorld::fake_death() {
    const double now = clock();
    DeathInfo info;
    info.killer = kSampleKiller;
    info.killer_name = kSampleKillerName;
    info.killer_team = team == TeamRed ? TeamBlue : TeamRed;
    info.weapon = weapon_of_code("A013");
    info.flags = proto::Kill::HeadShot;
    info.killer_health = 23;
    info.distance = 18.4f;
    info.taken_total = 104;
    info.taken_hits = 3;
    info.given_total = 77;
    info.given_hits = 2;
    death_info = info;
    alive = 0;
    // The local soldier may have no entry; then only the world's own flag changes.
    if (auto it = soldiers.find(local_id); it != soldiers.end()) it->second.alive = 0;
    death_time = now;
    KillFeedEntry e;
    e.killer_name = kSampleKillerName;
    e.victim_name = name_of(local_id);
    e.killer = kSampleKiller;
    e.victim = local_id;
    e.killer_team = info.killer_team;
    e.victim_team = team;
    // An unknown weapon number leaves the feed's weapon name empty.
    const WeaponDef* def = weapon_by_number(info.weapon);
    e.weapon_name = def ? def->title : std::string();
    e.weapon = info.weapon;
    e.flags = info.flags;
    e.time = now;
    // Added at the back, so the trim that follows drops the oldest entries and keeps six.
    kill_feed.push_back(std::move(e));
    while (kill_feed.size() > 6) kill_feed.pop_front();
}

void GameWorld::show_round_summary() {
    round_result_forced = 1;
    round_winner = 0;
    round_end_time = clock();
    round_end_reason = 0;
    team_scores = {3, 1};
}

}  // namespace lkv
