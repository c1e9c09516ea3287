// Stand-in until explosion damage lands: a blast hurts nobody.
#include "Game/Server/Match/match.h"

namespace lkvs {

void Match::blast(Player&, const eng::Vec3&, float, float, uint16_t, double) {}

}  // namespace lkvs
