// libFuzzer target: any sequence of match messages into a world set up from a fixed MatchLoad,
// with the world's caps checked after each one. Nothing may crash, read out of bounds or grow
// without bound.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_world && build-fuzz/Game/World/fuzz_world -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Game/Client/App/app.h"
#include "Game/Rules/loadout.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_test_access.h"

namespace {

lkv::App& app() {
    static lkv::App* a = [] {
        auto* made = new lkv::App(eng::DeviceKind::gles);
        made->windowless = true;
        return made;
    }();
    return *a;
}

lkv::proto::MatchLoad fixed_load() {
    lkv::proto::MatchLoad load;
    load.settings.map = "arena";
    load.settings.mode = 1;
    load.seed = 9;
    load.own_id = 1;
    for (uint32_t id = 1; id <= 4; ++id) {
        lkv::proto::MatchLoad::Player p;
        p.id = id;
        p.name = "P" + std::to_string(id);
        p.team = uint8_t(id % 2);
        p.loadout = lkv::default_loadout();
        load.players.push_back(p);
    }
    return load;
}

void check(const lkv::GameWorld& w) {
    bool ok = w.soldiers.size() <= 256 && w.kill_feed.size() <= 6 && w.centre_lines.size() <= 4 &&
              w.event_feed.size() <= 4 && w.sprays.size() <= 64 && w.mode_entries.size() <= 96 &&
              w.mode_soldiers.size() <= 24;
    for (const auto& [id, s] : w.soldiers) ok = ok && s.history.size() <= 32;
    for (const auto& [id, d] : w.damage_dealt) ok = ok && d.hits.size() <= 6;
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const lkv::proto::MatchLoad load = fixed_load();
    lkv::GameWorld w(app());
    w.clock_source = [] { return 100.0; };
    w.sender = [](std::vector<uint8_t>, bool) {};
    test_access(w).take_roster(load, 0);
    w.ready = 1;
    size_t at = 0;
    std::vector<uint8_t> message;
    // Each message: a length byte, then that many bytes (code first).
    while (at < size) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        message.assign(data + at, data + at + take);
        at += take;
        w.on_message(message);
        check(w);
        (void)w.state_line();
    }
    return 0;
}
