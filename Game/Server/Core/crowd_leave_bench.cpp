// A crowd leaves at once: 470 scripted clients join one server on loopback and enter its
// channels, then all of them fall silent in the same moment, as a network blip at a big host
// would make them, while a few talkers go on chatting in their channels, so each silent peer's
// unacknowledged messages pile up until the transport gives it up. Prints the server's longest
// tick (its thread's CPU) from the silence to the last leave, against the tick's length.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Server/Core/crowd_clients.h"
#include "Game/Server/Core/loopback_options.h"

namespace {

constexpr size_t kClients = 470;
constexpr uint64_t kServerId = 7;
constexpr size_t kChannels = 4;
constexpr size_t kTalkers = 24;

}  // namespace

int main() {
    const lkv::ServerKey ticket_key = lkvs::testing::key_from_salt(1);
    eng::json::Value keys = eng::json::Value::object();
    keys["0"] = eng::hex_encode(ticket_key.public_key);
    lkv::take_service_keys("http://127.0.0.1:8787/", keys);

    const std::filesystem::path folder = eng::fs::make_private_temp_folder("lkvs-crowd");
    lkvs::ServerOptions o = lkvs::testing::loopback_options(folder, kServerId, lkvs::testing::key_from_salt(9));
    auto server = std::make_unique<lkvs::Server>();
    server->set_web_responder(lkvs::testing::crowd_web_responder("Crowd"));
    std::string error;
    if (!server->run(o, &error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }

    std::vector<lkvs::testing::CrowdClient> crowd =
        lkvs::testing::make_crowd(kClients + kTalkers, ticket_key, kServerId, "Crowd");
    const size_t connected = lkvs::testing::connect_crowd(crowd, server->port());
    const size_t joined = lkvs::testing::join_crowd(crowd, server->packs().manifest_id());
    // A few dozen players a channel, as a busy server's lobby holds them.
    for (size_t i = 0; i < crowd.size(); ++i) {
        lkv::proto::JoinChannel j;
        j.channel = uint8_t(1 + i % kChannels);
        crowd[i].client->send(lkv::proto::encode(j), true);
    }
    lkvs::testing::pump_crowd(crowd, 2, [] { return false; }, [](auto&, const auto&) {});
    std::printf("clients %zu and %zu talkers, connected %zu, joined %zu, in the server %u\n", kClients, kTalkers,
                connected, joined, unsigned(server->joined_players()));

    std::vector<lkvs::testing::CrowdClient> talkers;
    for (size_t i = kClients; i < crowd.size(); ++i) talkers.push_back(std::move(crowd[i]));
    crowd.resize(kClients);
    server->reset_tick_stats();
    std::fprintf(stderr, "SILENT\n");
    const double silent_from = eng::clock_seconds();
    double next_line = silent_from;
    unsigned lines = 0;
    lkvs::testing::pump_crowd(
        talkers, 40,
        [&] {
            const double now = eng::clock_seconds();
            if (now >= next_line) {
                lkv::proto::Chat c;
                c.text = "line " + std::to_string(lines);
                talkers[lines % talkers.size()].client->send(lkv::proto::encode(c), true);
                ++lines;
                next_line += 0.02;
            }
            return server->joined_players() <= kTalkers;
        },
        [](auto&, const auto&) {});
    const double gone_after = eng::clock_seconds() - silent_from;
    // Anything of the leave handed to later ticks runs within this second.
    lkvs::testing::pump_crowd(talkers, 1, [] { return false; }, [](auto&, const auto&) {});
    const lkvs::Server::TickStats stats = server->tick_stats();
    std::printf("silent for %.1f s, %u chat lines, %u still in; ticks %llu, longest tick %.3f ms (%.3f ms of "
                "the thread's CPU), goal 8.3 ms (one tick); share of the tick %.3f\n",
                gone_after, lines, unsigned(server->joined_players()), (unsigned long long)stats.ticks,
                stats.longest * 1000, stats.longest_cpu * 1000, stats.longest_cpu * lkvs::Server::kTickRate);
    server->stop();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return joined == kClients + kTalkers ? 0 : 1;
}
