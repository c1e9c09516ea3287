// The HUD as text, until the drawn HUD lands: what the dispatcher keeps, one line each.
#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

// Builds the HUD's text lines afresh from the world's state at each call: the player's own figures
// first, then timed messages, events and the score of each soldier. Nothing is removed here; a
// message past its time is only left out, so the lists must be trimmed elsewhere.
std::vector<std::string> GameWorld::hud_lines() const {
    std::vector<std::string> out;
    const double now = clock();
    const WeaponDef* held = weapon_in_slot(slot);
    out.push_back(eng::format("Health %d%s", health, alive ? "" : "  (down)"));
    // A slot past 5 gets no line, and the test stands before magazine and reserve are indexed.
    if (slot <= 5)
        out.push_back(eng::format("Slot %u: %s  %d / %d", unsigned(slot + 1), held ? held->title.c_str() : "empty",
                                  magazine[slot], reserve[slot]));
    // A server's clock may say anything: held to 100 hours before it becomes an int.
    const int seconds = int(std::ceil(std::clamp(time_left, 0.0f, 360000.0f)));
    // Rounded up, 0.2 seconds still reads 0:01. Minutes don't roll over into hours, so the upper
    // limit reads 6000:00.
    out.push_back(eng::format("Time left %d:%02d  Round %u  Red %u : Blue %u", seconds / 60, seconds % 60,
                              unsigned(round), unsigned(team_scores[0]), unsigned(team_scores[1])));
    if (!banner.empty() && now - banner_time < 3) out.push_back(banner);
    for (const CentreLine& c : centre_lines)
        if (now - c.time < 5) out.push_back(c.text + (c.detail.empty() ? "" : "  " + c.detail));
    // Walks from the back of the feed, so the last entry added comes first.
    for (auto it = kill_feed.rbegin(); it != kill_feed.rend(); ++it) {
        if (now - it->time >= 7) continue;
        out.push_back(eng::format("Kill: %s [%s%s] %s", it->killer_name.c_str(), it->weapon_name.c_str(),
                                  (it->flags & proto::Kill::HeadShot) ? ", head" : "", it->victim_name.c_str()));
    }
    for (const FeedLine& f : event_feed) out.push_back("Event: " + f.text);
    for (const auto& [id, s] : soldiers) {
        out.push_back(eng::format("%s%s  team %u  kills %u  deaths %u  points %u", s.name.c_str(),
                                  id == local_id ? " (you)" : "", unsigned(s.team), unsigned(s.kills),
                                  unsigned(s.deaths), unsigned(s.points)));
    }
    return out;
}

}  // namespace lkv
