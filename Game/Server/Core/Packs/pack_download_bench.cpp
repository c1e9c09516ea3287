// Pack downloads: 32 clients on loopback fetch one 5 MiB pack from a running server at once, at an
// upload rate of 80,000 kbit/s. Prints the delivered rate against the budget, the server thread's
// tick times against the 8.3 ms tick, and the process's memory growth against the pack set.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Engine/Net/client.h"
#include "Game/Packs/pack.h"
#include "Game/Proto/proto.h"
#include "Game/Server/Core/loopback_options.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/test_tickets.h"
#include "Tools/fixtures/pack_writer.h"

namespace {

constexpr size_t kClients = 32;
// 5,242,880 bytes, so 32 copies come to 167,772,160. At 80,000 kbit/s, counted as 128 bytes per
// kbit, the budget is 10,240,000 bytes a second and the run takes about 16.4 s.
constexpr uint64_t kPackBytes = 5 << 20;
constexpr uint32_t kKbps = 80000;
constexpr uint64_t kServerId = 7;

using lkvs::testing::key_from_salt;

// Resident memory in bytes from /proc, 0 where there is none.
uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    // Without /proc the stream does not open, the extraction fails and 0 comes back.
    if (!(statm >> pages >> resident)) return 0;
    // statm counts in pages, taken here as 4096 bytes: 2,560 resident pages come out as 10 MiB.
    return resident * 4096;
}

// One client's progress. Once done or failed is set the main loop skips the player, so neither
// state is left again.
struct Player {
    std::unique_ptr<eng::net::Client> client;
    std::string ticket;
    uint64_t received = 0;
    bool done = false;
    bool failed = false;
};

}  // namespace

int main() {
    // This pair signs the tickets, and its public half is handed over as key "0" before the server
    // starts. The server's own key is a different one, from salt 9.
    const lkv::ServerKey ticket_key = key_from_salt(1);
    eng::json::Value keys = eng::json::Value::object();
    keys["0"] = eng::hex_encode(ticket_key.public_key);
    lkv::take_service_keys("http://127.0.0.1:8787/", keys);

    const std::filesystem::path folder = eng::fs::make_private_temp_folder("lkvs-packs-bench");
    kv1::data::fixtures::PackContents contents = kv1::data::fixtures::sample_pack_contents();
    contents.pad_to = kPackBytes;
    const std::vector<uint8_t> pack = kv1::data::fixtures::write_pack(contents);
    eng::fs::write_atomic(folder / "packs" / "big.lkvpack", pack.data(), pack.size());

    lkvs::ServerOptions o = lkvs::testing::loopback_options(folder, kServerId, key_from_salt(9));
    o.packs_dir = folder / "packs";
    o.pack_upload_kbps = kKbps;
    auto server = std::make_unique<lkvs::Server>();
    // Stands in for the web service. The profile's code name is built like the one in the ticket,
    // so account 2003 is "Fetch2003" in both; other paths get a 200 without a body of their own.
    server->set_web_responder([](std::string_view, std::string_view path, const eng::json::Value& body) {
        lkvs::KeslReply reply;
        reply.status = 200;
        if (path == "/v1/server/profile") {
            eng::json::Value p = eng::json::Value::object();
            p["id"] = body.get("account").as_uint();
            p["code_name"] = "Fetch" + std::to_string(body.get("account").as_uint());
            reply.json = std::move(p);
        }
        return reply;
    });
    // Read after the bench has built its own copy of the pack, so that copy is in the baseline and
    // not in the growth.
    const uint64_t memory_before = resident_bytes();
    std::string error;
    if (!server->run(o, &error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }
    // A second reading after run() separates what loading the set costs from what serving it
    // costs.
    const uint64_t memory_loaded = resident_bytes();
    const std::string sha = lkv::pack::sha256_hex(pack);

    // Tickets carry Unix time from the system clock, while the network calls and the measurements
    // run on eng::clock_seconds().
    const int64_t wall = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    std::vector<Player> players(kClients);
    for (size_t i = 0; i < kClients; ++i) {
        players[i].client = std::make_unique<eng::net::Client>();
        // Each client gets its own account, code name and nonce: client 0 is account 2000 and
        // client 31 is 2031. The tickets last 300 s, as long as the hang guard below.
        players[i].ticket = lkvs::testing::sign_ticket(ticket_key, {.account = 2000 + i,
                                                                    .code_name = "Fetch" + std::to_string(2000 + i),
                                                                    .server = kServerId,
                                                                    .issued = wall,
                                                                    .expiry = wall + 300,
                                                                    .nonce = "pack-fetch-ticket-nonce-" + std::to_string(i)});
        // 0x7F000001 is 127.0.0.1. The port is asked of the running server, so this has to follow
        // run().
        players[i].client->connect({0x7F000001, server->port()}, lkv::proto::kProtocolVersion, eng::clock_seconds());
    }

    double first_request = 0, last_done = 0;
    size_t done = 0, failed = 0;
    bool stats_reset = false;
    std::vector<eng::net::Event> events;
    const double give_up = eng::clock_seconds() + 300;  // a hang guard
    while (done + failed < kClients && eng::clock_seconds() < give_up) {
        // One reading serves the whole pass, so the start and end times below are exact to one
        // pass of the loop.
        const double now = eng::clock_seconds();
        for (Player& p : players) {
            if (p.done || p.failed) continue;
            events.clear();
            p.client->poll(now, events);
            for (const eng::net::Event& e : events) {
                if (e.kind == eng::net::Event::connected) {
                    // The exchange runs Hello, ServerInfo, Join, ManifestPart, ContentRequest and
                    // then chunks; each answer from the server sets off the next message here.
                    p.client->send(lkv::proto::encode(lkv::proto::Hello{}), true);
                } else if (e.kind == eng::net::Event::disconnected) {
                    if (!p.failed) std::fprintf(stderr, "disconnected: %s\n", e.reason.c_str());
                    p.failed = true;
                } else if (!e.data.empty()) {
                    // The first byte is the message code, which is why empty data is ruled out
                    // before this.
                    const auto code = lkv::proto::Msg(e.data[0]);
                    if (code == lkv::proto::Msg::ServerInfo) {
                        lkv::proto::Join j;
                        j.ticket = p.ticket;
                        p.client->send(lkv::proto::encode(j), true);
                    } else if (code == lkv::proto::Msg::ManifestPart) {
                        // The first manifest piece to reach any client starts the measurement.
                        // Server start and the handshakes before it stay out of the tick figures;
                        // joins still under way count.
                        if (!stats_reset) {
                            server->reset_tick_stats();
                            stats_reset = true;
                            first_request = now;
                        }
                        lkv::proto::ContentRequest r;
                        // The hash comes from the bytes built above, so the manifest's text does
                        // not have to be read.
                        r.pack = sha;
                        p.client->send(lkv::proto::encode(r), true);
                    } else if (code == lkv::proto::Msg::ContentChunk) {
                        lkv::proto::ContentChunk c;
                        // Chunks are counted and dropped, so the players keep no copies of the
                        // pack to swell the memory figures. A queue notice has no bytes and adds
                        // 0.
                        if (lkv::proto::decode(e.data, c)) p.received += c.bytes.size();
                        if (p.received >= pack.size() && !p.done) {
                            p.done = true;
                            last_done = now;
                        }
                    } else if (code == lkv::proto::Msg::Refused) {
                        lkv::proto::Refused r;
                        if (lkv::proto::decode(e.data, r)) std::fprintf(stderr, "refused: %s\n", r.reason.c_str());
                        p.failed = true;
                    }
                }
            }
            // Counted once the whole batch of events is handled; the skip at the top of the loop
            // keeps later passes from counting the player again.
            if (p.done) ++done;
            if (p.failed) ++failed;
            p.client->flush(now);
        }
        // Keeps the polling from holding a core at full load, yet is far shorter than a server
        // tick.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const lkvs::Server::TickStats stats = server->tick_stats();
    const uint64_t memory_after = resident_bytes();
    const double took = last_done - first_request;
    // With no finished client last_done is still 0 and the time means nothing, so the rate is set
    // to 0. Bytes of unfinished downloads are left out.
    const double delivered = done ? double(done) * double(pack.size()) / took : 0;
    // The same 128 bytes per kbit that ServerPacks::pace() uses; another factor would skew the
    // percentage.
    const double budget = double(kKbps) * 128.0;
    std::printf("downloads: clients %zu, complete %zu, failed %zu, in %.2f s\n", kClients, done, failed, took);
    std::printf("delivered %.0f B/s against a budget of %.0f B/s: %.1f%% (goal 95%%)\n", delivered, budget,
                100.0 * delivered / budget);
    const double mean_cpu = stats.ticks ? stats.busy_cpu / double(stats.ticks) : 0;
    std::printf("ticks %llu, mean %.3f ms, p99 %.3f ms, longest %.3f ms of the thread's CPU (%.3f ms by the clock); "
                "the tick is 8.33 ms (goal: p99 under 0.83 ms)\n",
                (unsigned long long)stats.ticks, mean_cpu * 1000, stats.p99_cpu * 1000, stats.longest_cpu * 1000,
                stats.longest * 1000);
    // These are figures for the whole process, so the 32 clients' buffers are part of the growth
    // along with the server's.
    std::printf("memory: %.1f MiB at start, +%.1f MiB loading the set, +%.1f MiB serving it; pack set %.1f MiB "
                "(goal: growth under twice the set)\n",
                double(memory_before) / 1048576.0, double(memory_loaded - memory_before) / 1048576.0,
                double(memory_after - memory_loaded) / 1048576.0, double(pack.size()) / 1048576.0);
    for (Player& p : players) p.client->disconnect("done");
    // The server is stopped and destroyed before the folder it was given is removed. The error
    // code keeps a failed removal from changing the result.
    server->stop();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // The exit code depends on the downloads being complete; a missed goal for rate, ticks or
    // memory shows in the printout alone.
    return done == kClients ? 0 : 1;
}
