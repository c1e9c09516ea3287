// Join storm: 256 scripted clients join one running server on loopback at once. Prints the joins
// per second, the longest server tick during the storm, and the server thread's CPU time per join
// against the CPU time of one Ed25519 verification (the floor of a ticket check), measured here.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Engine/Core/clock.h"
#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Server/Core/crowd_clients.h"
#include "Game/Server/Core/loopback_options.h"

namespace {

constexpr size_t kClients = 256;
constexpr uint64_t kServerId = 7;

using lkvs::testing::key_from_salt;

double verify_cost(const lkv::ServerKey& key) {
    const std::string message = "a ticket payload of about the usual size, signed once and checked many times";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(message.data()), message.size());
    const auto sig = eng::crypto::ed25519_sign(bytes, key.seed, key.public_key);
    constexpr int kRounds = 400;
    int good = 0;
    const double begun = eng::thread_cpu_seconds();
    for (int i = 0; i < kRounds; ++i) good += eng::crypto::ed25519_verify(bytes, sig, key.public_key) ? 1 : 0;
    const double took = eng::thread_cpu_seconds() - begun;
    if (good != kRounds) std::fprintf(stderr, "verification failed\n");
    return took / kRounds;
}

}  // namespace

int main() {
    const lkv::ServerKey ticket_key = key_from_salt(1);
    eng::json::Value keys = eng::json::Value::object();
    keys["0"] = eng::hex_encode(ticket_key.public_key);
    lkv::take_service_keys("http://127.0.0.1:8787/", keys);

    const std::filesystem::path folder = eng::fs::make_private_temp_folder("lkvs-storm");
    lkvs::ServerOptions o = lkvs::testing::loopback_options(folder, kServerId, key_from_salt(9));
    auto server = std::make_unique<lkvs::Server>();
    server->set_web_responder(lkvs::testing::crowd_web_responder("Storm"));
    std::string error;
    if (!server->run(o, &error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }

    std::vector<lkvs::testing::CrowdClient> players =
        lkvs::testing::make_crowd(kClients, ticket_key, kServerId, "Storm");

    // First every connection, then every join: the transport's cost of a connection and the
    // server's of a join are reported apart.
    server->reset_tick_stats();
    const double connect_begun = eng::clock_seconds();
    const size_t connected = lkvs::testing::connect_crowd(players, server->port());
    const double connect_took = eng::clock_seconds() - connect_begun;
    // A client counts as connected once the accept arrives, which the server sends in the middle
    // of its tick: wait for that tick to end so that its time counts here, not in the joins.
    const uint64_t ticks_then = server->tick_stats().ticks;
    while (server->tick_stats().ticks < ticks_then + 2 && eng::clock_seconds() < connect_begun + 60) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const lkvs::Server::TickStats connect_stats = server->tick_stats();
    std::printf("connections %zu of %zu in %.3f s, longest tick %.3f ms (%.3f ms of the thread's CPU)\n",
                connected, kClients, connect_took, connect_stats.longest * 1000, connect_stats.longest_cpu * 1000);

    server->reset_tick_stats();
    const double begun = eng::clock_seconds();
    const size_t joined = lkvs::testing::join_crowd(players, server->packs().manifest_id());
    const size_t failed = kClients - joined;
    const double took = eng::clock_seconds() - begun;
    const lkvs::Server::TickStats stats = server->tick_stats();
    const double verify = verify_cost(ticket_key);

    std::printf("joins: clients %zu, admitted %zu, failed %zu, in %.3f s\n", kClients, joined, failed, took);
    std::printf("joins per second: %.0f\n", double(joined) / took);
    std::printf("ticks %llu, longest tick %.3f ms (%.3f ms of the thread's CPU) (goal 8.3 ms)\n",
                (unsigned long long)stats.ticks, stats.longest * 1000, stats.longest_cpu * 1000);
    // The thread's CPU time, which waits for a processor on a busy machine do not inflate.
    const double per_join = joined ? stats.busy_cpu / double(joined) : 0;
    const double per_join_wall = joined ? stats.busy / double(joined) : 0;
    std::printf("server CPU per join %.1f us (%.1f us by the clock), one Ed25519 verification %.1f us, ratio %.2f "
                "(goal 5)\n",
                per_join * 1e6, per_join_wall * 1e6, verify * 1e6, verify > 0 ? per_join / verify : 0);
    for (lkvs::testing::CrowdClient& p : players) p.client->disconnect("done");
    server->stop();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return joined == kClients ? 0 : 1;
}
