// The match stages (the match's start, sound, movement and views; effects, grenades, scope, death,
// the staff panel and the replay; the pad in the match) come here, beside the world's probes.
// Until they do, a run that reaches the match ends there, saying so plainly: its log then shows
// how far the tour went, and the checker's list of pictures shows what it did not reach.
#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"

namespace lkv {

namespace {

bool match_stage(int32_t s) {
    return (s >= 11 && s <= 18) || (s >= 50 && s <= 58) || (s >= 60 && s <= 70) || (s >= 75 && s <= 78) ||
           (s >= 80 && s <= 82) || (s >= 86 && s <= 88) || (s >= 90 && s <= 100) || (s >= 210 && s <= 221);
}

}  // namespace

bool match_stages(const TourCall& c) {
    if (!match_stage(c.stage)) return false;
    c.say(eng::log::error, "stage %d: the match stages are not in this build; the tour ends here", c.stage);
    c.app.quit = true;
    return true;
}

}  // namespace lkv
