// Stand-in until the in-match messages, hits and deaths land: LoadDone and LeaveMatch only, no
// shot is judged, nobody is hurt. The change that implements them deletes this file.
#include <cmath>

#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Match/match.h"

namespace lkvs {

namespace {
// Each thread has its own generator, so drawing needs no lock. A thread that never calls
// seed_thread_random starts from this fixed seed and draws the same sequence as any other such
// thread.
thread_local std::mt19937_64 thread_rng{0x5eed};
}

void seed_thread_random(uint64_t seed) { thread_rng.seed(seed); }
// Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly, so scaling by 2^-53
// gives a value from 0 up to but not including 1.
double random_unit() { return double(thread_rng() >> 11) * 0x1.0p-53; }

void Match::dispatch(uint32_t peer, std::span<const uint8_t> message, double now) {
    Player* p = find_player(peer);
    if (!p || message.empty()) return;
    const auto code = lkv::proto::Msg(message[0]);
    // Only the first LoadDone counts: a repeat finds loaded already set, matches neither branch
    // and sends no second MatchBegin.
    if (code == lkv::proto::Msg::LoadDone && !p->loaded) {
        p->loaded = true;
        if (state_ != Loading) {
            set_seat_state(peer, 4);
            lkv::proto::MatchBegin b;
            b.tick = tick;
            send_to(peer, lkv::proto::encode(b), true);
            if (state_ == Playing) p->respawn_at = now;
        }
    } else if (code == lkv::proto::Msg::LeaveMatch) {
        remove_player(peer, true);
    }
}

void Match::anticheat_summary(Player& player) { player.judged = true; }

bool Match::line_of_sight(const Player&, const Player&) const { return true; }

bool Match::is_enemy(const Player& a, const Player& b) const {
    return a.id != b.id && (!mode.team || a.team != b.team);
}

void Match::apply_damage(Player&, Player&, int32_t, uint8_t, uint16_t, bool, double, uint16_t) {}
void Match::on_death(Player&, Player&, uint16_t, uint16_t, double) {}
void Match::drop_weapon(Player&, uint8_t, uint16_t, uint16_t, const eng::Vec3&, double) {}

}  // namespace lkvs
