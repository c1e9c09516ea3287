// Stand-in until bot fire and bot goals land: bots never fire and wander their region.
#include "Game/Server/Bots/bot_brain.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/server_map.h"

namespace lkvs {

void Match::bot_fire(Player&, double) {}

bool Match::ray_hits_player(const Player&, const eng::Vec3&, const eng::Vec3&, float max_distance, uint32_t&,
                            uint8_t&, float& distance) const {
    distance = max_distance;
    return false;
}

int32_t Match::choose_goal(Player& bot, double) {
    if (!map || !bot.bot) return -1;
    const int32_t start = map->nav.nearest_node(bot.motion.position);
    if (start < 0) return -1;
    return map->nav.random_node(bot.bot->rng, start);
}

bool Match::bot_objective(const Player&, eng::Vec3&, bool& use, double) const {
    use = false;
    return false;
}

}  // namespace lkvs
