#pragma once
// A world played against a match on the made-up host: what the server sends the player reaches
// the world as the session would queue it.
#include <chrono>
#include <thread>

#include "Game/Proto/match_to_client.h"
#include "Game/Server/Match/match_test_support.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv::testing {

// Hands the world what the match sent `peer` since the last call: match messages only, in order.
class MatchFeed {
public:
    MatchFeed(const lkvs::testing::MatchRig& rig, uint32_t peer, WorldRig& client)
        : rig_(rig), peer_(peer), client_(client) {}
    void operator()() {
        const auto sent = rig_.to(peer_);
        for (; read_ < sent.size(); ++read_) {
            const auto& b = sent[read_];
            if (!b.empty() && proto::is_match_message(b[0])) client_.app.session.match_queue.push_back(b);
        }
    }

private:
    const lkvs::testing::MatchRig& rig_;
    uint32_t peer_;
    WorldRig& client_;
    size_t read_ = 0;
};

// Loading: the worker, then the device, a frame at a time; false when it never got ready.
inline bool load_until_ready(GameWorld& w) {
    for (int i = 0; i < 20000 && !w.ready; ++i) {
        w.update(1.0f / 60);
        if (!w.load_done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return w.ready;
}

}  // namespace lkv::testing
