// Lobby load: one server on loopback, 512 scripted clients spread over 16 channels and 128 rooms,
// chatting, toggling ready and changing rooms at a player's pace. The server is ticked here, 120
// times a second, on the same thread as the clients (which run between ticks), so each tick is
// timed alone. Prints the tick's CPU time (the process's, which has no other busy thread) and
// wall time (median, p99, longest) and the bytes the server sent per client per second.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Engine/Net/client.h"
#include "Game/Proto/proto.h"
#include "Game/Server/Core/channel_files.h"
#include "Game/Server/Core/loopback_options.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_test_access.h"
#include "Game/Server/Core/test_tickets.h"
#include "Game/Server/Core/tick_meter.h"

namespace {

// Spread over 16 channels this is 32 clients in each, half of the 64 a channel holds here, so no
// one is turned away for lack of space.
constexpr size_t kClients = 512;
constexpr uint8_t kChannels = 16;
constexpr size_t kRoomsPerChannel = 8;  // 128 rooms
constexpr double kMeasured = 30;        // seconds of steady play measured
// Goes into both the tickets and the server's options, so that each ticket names the server it is
// used on.
constexpr uint64_t kServerId = 7;
namespace pr = lkv::proto;
using pr::Msg;

using lkvs::testing::key_from_salt;
using lkvs::testing::test_access;

int64_t wall_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Setup may take 120 seconds, settling 5 and measuring 30, so the ten minutes a ticket lasts
// outlive the whole run. The account number makes each name and nonce different.
std::string mint(const lkv::ServerKey& key, uint64_t account, int64_t wall) {
    return lkvs::testing::sign_ticket(key, {.account = account,
                                            .code_name = "Lobby" + std::to_string(account),
                                            .server = kServerId,
                                            .issued = wall,
                                            .expiry = wall + 600,
                                            .nonce = "lobby-bench-nonce-" + std::to_string(account)});
}

// What one client knows of itself, learnt from the server's messages: take() writes it and play()
// acts on it. A request alone does not change room or in_channel; the server's answer does.
struct Bot {
    std::unique_ptr<eng::net::Client> net;
    std::string ticket;
    std::string manifest;
    uint8_t channel = 0;
    bool maker = false;  // makes one of its channel's rooms at the start
    bool joined = false, failed = false, in_channel = false;
    uint16_t room = 0;
    std::vector<uint16_t> rooms;  // the rooms of its channel, as its lobby shows them
    // Times on the engine's clock, in seconds. They start at 0 and so are already due: a bot chats
    // and sets ready on its first turn in a room.
    double next_chat = 0, next_move = 0, next_ready = 0, retry_at = 0, entered_at = 0;

    template <class T>
    void send(const T& m) {
        net->send(pr::encode(m), true);
    }
};

// Drives the way in: ServerInfo is answered with Join, ManifestPart with Ready, the first
// GamesState with JoinChannel, and ChannelJoined lets play() begin. The message must not be empty,
// as its first byte is read as the kind; main checks that before calling.
void take(Bot& b, const std::vector<uint8_t>& m, const std::string& manifest) {
    switch (Msg(m[0])) {
    case Msg::ServerInfo: {
        pr::Join j;
        j.ticket = b.ticket;
        b.send(j);
        break;
    }
    case Msg::ManifestPart:
        if (!b.joined) {
            // The manifest's id comes straight from the server object in this process, so the bot
            // can answer without putting the parts together.
            pr::Ready r;
            r.manifest_id = manifest;
            b.send(r);
        }
        break;
    case Msg::GamesState:
        // GamesState closes the channel list the server sends, so the channels are known by now.
        // The flag keeps later lists from sending the bot into its channel again.
        if (!b.joined) {
            b.joined = true;
            b.send(pr::JoinChannel{b.channel});
        }
        break;
    case Msg::ChannelJoined:
        b.in_channel = true;
        b.entered_at = eng::clock_seconds();
        break;
    case Msg::LobbyState: {
        pr::LobbyState s;
        if (!pr::decode(m, s)) break;
        // A snapshot replaces what was known, whereas the room messages below change the list one
        // room at a time.
        b.rooms.clear();
        for (const auto& r : s.rooms) b.rooms.push_back(r.room);
        break;
    }
    case Msg::RoomSummary: {
        pr::RoomSummary s;
        // A summary is sent for changes to a known room too, so its number is added only once; a
        // duplicate would skew both the room count and the random pick in play().
        if (pr::decode(m, s) && std::find(b.rooms.begin(), b.rooms.end(), s.room) == b.rooms.end()) {
            b.rooms.push_back(s.room);
        }
        break;
    }
    case Msg::RoomRemoved: {
        pr::RoomRemoved r;
        if (pr::decode(m, r)) std::erase(b.rooms, r.room);
        break;
    }
    case Msg::RoomState: {
        pr::RoomState s;
        // This is where a bot becomes seated. Later states of the same room just store the same
        // number again.
        if (pr::decode(m, s)) b.room = s.room;
        break;
    }
    case Msg::RoomLeft: b.room = 0; break;
    // The bot is left out of all further polling, and setup counts it as settled, so a refusal
    // does not hold the start of measuring up until the time limit.
    case Msg::Refused: b.failed = true; break;
    default: break;
    }
}

// A player's pace: a chat line every 5-15 s, ready toggled every 10-30 s, another room every
// 30-90 s; out of a room, he makes one when his channel is short of rooms, else joins one.
void play(Bot& b, double now, std::mt19937& random) {
    // Draws in steps of a ten-thousandth of the range, with the upper end left out: within(5, 15)
    // and a draw of 2500 give 7.5.
    auto within = [&](double lo, double hi) { return lo + (hi - lo) * double(random() % 10000) / 10000.0; };
    if (!b.in_channel) return;
    if (b.room == 0) {
        if (now < b.retry_at) return;
        // Set before the request goes out. The bot stays roomless until RoomState arrives, and
        // without this pause it would ask again on every pass of the loop.
        b.retry_at = now + within(1, 3);
        // Makers keep their channel at its rooms; the others wait for a room to show up.
        if (b.maker ? b.rooms.size() < kRoomsPerChannel : b.rooms.empty() && now - b.entered_at > 10) {
            // A maker comes here while its lobby shows fewer than eight rooms, any other bot only
            // after more than ten seconds in a channel that shows none.
            pr::CreateRoom c;
            c.settings.title = "Bench room";
            c.settings.mode = 2;
            b.send(c);
        } else if (!b.rooms.empty()) {
            pr::JoinRoom j;
            // Any listed room may be picked, even one that cannot take him; if no seat comes of
            // it, the next try picks afresh.
            j.room = b.rooms[random() % b.rooms.size()];
            b.send(j);
        }
        // Renewed with each try, so the 30 to 90 seconds run from the request that got him the
        // seat.
        b.next_move = now + within(30, 90);
        return;
    }
    if (now >= b.next_chat) {
        pr::Chat c;
        c.scope = pr::ChatRoom;
        c.text = "Anyone up for another round on this map?";
        b.send(c);
        b.next_chat = now + within(5, 15);
    }
    if (now >= b.next_ready) {
        // A random state rather than a strict toggle: about half of these repeat the state he
        // already had.
        b.send(pr::SetReady{random() % 2 == 0});
        b.next_ready = now + within(10, 30);
    }
    if (now >= b.next_move) {
        b.send(pr::LeaveRoom{});
        b.retry_at = now + within(0.5, 2);
        // The room is still set until RoomLeft arrives, so this later time also stops a second
        // LeaveRoom from going out in the meantime.
        b.next_move = now + within(30, 90);
    }
}

// Takes its own copy to sort. The caller's order has to survive, because the tick arrays are
// matched by index further down. It picks the nearest element without interpolating: of 3600
// values, 0.99 gives index 3563 and 1.0 the last one. An empty set gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main() {
    const lkv::ServerKey ticket_key = key_from_salt(1);
    eng::json::Value keys = eng::json::Value::object();
    keys["0"] = eng::hex_encode(ticket_key.public_key);
    // Hands over the public half of the key that mint() signs with, before the server starts and
    // any ticket arrives.
    lkv::take_service_keys("http://127.0.0.1:8787/", keys);

    const std::filesystem::path folder = eng::fs::make_private_temp_folder("lkvs-lobby");
    lkvs::ServerOptions o = lkvs::testing::loopback_options(folder, kServerId, key_from_salt(9));
    auto server = std::make_unique<lkvs::Server>();
    // Answers the server's web requests inside the process. The profile's name is built like the
    // ticket's, so account 1005 is "Lobby1005" in both; any other path gets a bare 200.
    server->set_web_responder([](std::string_view, std::string_view path, const eng::json::Value& body) {
        lkvs::KeslReply reply;
        reply.status = 200;
        if (path == "/v1/server/profile") {
            eng::json::Value p = eng::json::Value::object();
            p["id"] = body.get("account").as_uint();
            p["code_name"] = "Lobby" + std::to_string(body.get("account").as_uint());
            reply.json = std::move(p);
        }
        return reply;
    });
    // The bench's channels, as the server owner's channel file lists them.
    std::vector<lkv::ChannelInfo> channels;
    for (uint8_t c = 1; c <= kChannels; ++c) {
        lkv::ChannelInfo info;
        info.id = c;
        info.name = "Channel " + std::to_string(c);
        info.capacity = 64;
        channels.push_back(info);
    }
    // The file has to be there before start() is given the options that name it.
    if (!lkvs::write_channels(o.channels_file, channels, 1)) {
        std::fprintf(stderr, "cannot write %s\n", o.channels_file.string().c_str());
        return 1;
    }
    std::string error;
    // Started, not run: this thread ticks it, so each tick can be timed alone.
    if (!server->start(o, &error)) {
        std::fprintf(stderr, "server: %s\n", error.c_str());
        return 1;
    }

    const int64_t wall = wall_seconds();
    const std::string manifest = server->packs().manifest_id();
    std::vector<Bot> bots(kClients);
    for (size_t i = 0; i < kClients; ++i) {
        bots[i].net = std::make_unique<eng::net::Client>();
        // Real players' clocks are their own; here one loop runs them all, and a late tick would
        // put every client due in it in step with the others for good.
        bots[i].net->spread_timers = true;
        bots[i].ticket = mint(ticket_key, 1000 + i, wall);
        bots[i].channel = uint8_t(1 + i % kChannels);
        // The first eight clients of each channel are its makers, which are clients 0 to 127.
        // Client 130 goes to channel 3, and as 130 / 16 is 8 it makes no room at the start.
        bots[i].maker = i / kChannels < kRoomsPerChannel;
    }
    // The fixed seed gives each run the same sequence of draws; when they are used still depends
    // on timing.
    std::mt19937 random(7);
    double now = eng::clock_seconds();
    // Players arrive over about half a second (8 a tick), not all in one instant: the transport's
    // keep-alives then do not all fall due in the same tick.
    size_t connected = 0;

    std::vector<eng::net::Event> events;
    // These grow together, one entry per measured tick, so an index means the same tick in all
    // five. The report relies on this to look up what the heaviest ticks sent.
    std::vector<double> tick_times, tick_cpu_times, tick_datagrams, tick_bytes, tick_bare;
    uint64_t datagrams_before = 0, bytes_before = 0;
    // Each peer's datagrams and bytes at the last tick: a peer sent only bare datagrams (a head,
    // perhaps a ping: keep-alives, pings and acknowledgements) when its bytes grew by at most 19
    // a datagram.
    struct Sent {
        uint64_t datagrams = 0, bytes = 0;
    };
    std::unordered_map<uint32_t, Sent> sent_by_peer;
    // Each call counts since the one before and then moves the marks, so it has to run once per
    // tick. A peer sent 2 datagrams and 30 bytes adds 2, as 30 is within 38; one sent 2 datagrams
    // and 60 bytes adds none, even if one of them was bare.
    auto bare_datagrams = [&] {
        size_t bare = 0;
        for (const auto& [id, p] : server->peers()) {
            const auto* s = test_access(*server).host().stats_of(id);
            if (!s) continue;
            Sent& last = sent_by_peer[id];
            const uint64_t datagrams = s->datagrams_sent - last.datagrams;
            if (datagrams > 0 && s->bytes_sent - last.bytes <= 19 * datagrams) bare += datagrams;
            last = {s->datagrams_sent, s->bytes_sent};
        }
        return double(bare);
    };
    const double begun = now;
    double measure_from = -1, measure_to = -1;
    uint64_t bytes_at_start = 0;
    // The sum of running totals, of use only as a difference between two calls.
    auto server_bytes = [&] {
        uint64_t total = 0;
        for (const auto& [id, p] : server->peers()) {
            if (const auto* s = test_access(*server).host().stats_of(id)) total += s->bytes_sent;
        }
        return total;
    };
    uint64_t datagrams_at_start = 0;
    auto server_datagrams = [&] {
        uint64_t total = 0;
        for (const auto& [id, p] : server->peers()) {
            if (const auto* s = test_access(*server).host().stats_of(id)) total += s->datagrams_sent;
        }
        return total;
    };
    auto seated = [&] {
        size_t n = 0;
        for (const auto& [id, room] : test_access(*server).rooms()) n += room->seats.size();
        return n;
    };
    // Each pass is one tick followed by a turn for every client. The phases follow from
    // measure_from: negative while setting up, in the future while settling, then reached, after
    // which ticks are recorded until the time is up.
    while (true) {
        now = eng::clock_seconds();
        const double tick_begun = eng::clock_seconds();
        // Both clocks are read right around the tick, which keeps the clients' work on this thread
        // out of its figures.
        const std::clock_t cpu_begun = std::clock();
        server->measured_tick(now);
        const double tick_cpu = double(std::clock() - cpu_begun) / CLOCKS_PER_SEC;
        const double tick_took = eng::clock_seconds() - tick_begun;
        if (measure_from > 0 && now >= measure_from) {
            tick_times.push_back(tick_took);
            tick_cpu_times.push_back(tick_cpu);
            const uint64_t sent = server_datagrams();
            tick_datagrams.push_back(double(sent - datagrams_before));
            datagrams_before = sent;
            const uint64_t bytes_sent = server_bytes();
            tick_bytes.push_back(double(bytes_sent - bytes_before));
            bytes_before = bytes_sent;
            tick_bare.push_back(bare_datagrams());
        } else if (measure_from > 0) {
            // While settling, the marks follow along unrecorded. Otherwise the first measured tick
            // would be charged with everything sent since the start.
            datagrams_before = server_datagrams();
            bytes_before = server_bytes();
            bare_datagrams();
        }

        // At 8 a tick the 512 clients take 64 ticks, about 0.53 seconds at 120 ticks a second.
        for (size_t n = 0; n < 8 && connected < kClients; ++n, ++connected) {
            bots[connected].net->connect({0x7F000001, server->port()}, lkv::proto::kProtocolVersion, now);
        }
        for (Bot& b : bots) {
            // Clients not yet told to connect are idle and are passed over along with the failed
            // ones.
            if (b.failed || b.net->state() == eng::net::Client::idle) continue;
            // The buffer is shared by all clients; left uncleared, one client's messages could be
            // handled again by the next.
            events.clear();
            b.net->poll(now, events);
            for (const eng::net::Event& e : events) {
                if (e.kind == eng::net::Event::connected) {
                    pr::Hello h;
                    h.version = lkv::proto::kProtocolVersion;
                    b.send(h);
                } else if (e.kind == eng::net::Event::disconnected) {
                    b.failed = true;
                } else if (!e.data.empty()) {
                    take(b, e.data, manifest);
                }
            }
            // Acts after the messages are taken in, so it decides on the newest state, and before
            // flush, so its requests are sent ahead of the next tick.
            if (b.joined) play(b, now, random);
            b.net->flush(now);
        }

        if (measure_from < 0) {
            const size_t in_channels = size_t(std::count_if(bots.begin(), bots.end(), [](const Bot& b) { return b.in_channel; }));
            const size_t failed = size_t(std::count_if(bots.begin(), bots.end(), [](const Bot& b) { return b.failed; }));
            // Setup ends when every client is in or failed and all 128 rooms exist, or after two
            // minutes in any case, so a stuck client cannot hang the run.
            if ((in_channels + failed == kClients && test_access(*server).rooms().size() >= kChannels * kRoomsPerChannel) ||
                now - begun > 120) {
                std::printf("set up in %.1f s: %zu in channels, %zu failed, %zu rooms, %zu seated\n", now - begun,
                            in_channels, failed, test_access(*server).rooms().size(), seated());
                measure_from = now + 5;  // let the first wave of joins settle
            }
        } else if (measure_to < 0 && now >= measure_from) {
            // Zero means the starting totals are not taken yet. They are taken after the first
            // measured tick, together with the reset of the server's statistics, so the bytes and
            // datagrams cover the same ticks as the summary.
            if (bytes_at_start == 0) {
                bytes_at_start = server_bytes();
                server->reset_tick_stats();
                datagrams_at_start = server_datagrams();
            }
            if (now >= measure_from + kMeasured) {
                measure_to = now;
                break;
            }
        }
        // Counted from this tick's start. When the tick and the clients together take more than
        // 8.333 ms, the next tick follows at once and the lost time is not made up.
        const double next = tick_begun + 1.0 / lkvs::Server::kTickRate;
        const double left = next - eng::clock_seconds();
        if (left > 0) eng::sleep_precise(left);
    }
    const uint64_t bytes = server_bytes() - bytes_at_start;
    const uint64_t datagrams = server_datagrams() - datagrams_at_start;
    const lkvs::TickMeter::Summary summary = server->tick_summary();
    const double seconds = measure_to - measure_from;
    const size_t players = server->joined_players();
    std::printf("measured %.1f s with %zu players, %zu rooms, %zu seated\n", seconds, players,
                test_access(*server).rooms().size(), seated());
    std::printf("tick CPU time: median %.3f ms, p99 %.3f ms, longest %.3f ms (budget 8.333 ms; goal p99 under 0.833 ms)\n",
                percentile(tick_cpu_times, 0.5) * 1000, percentile(tick_cpu_times, 0.99) * 1000,
                percentile(tick_cpu_times, 1.0) * 1000);
    std::printf("tick wall time: median %.3f ms, p99 %.3f ms, longest %.3f ms\n", percentile(tick_times, 0.5) * 1000,
                percentile(tick_times, 0.99) * 1000, percentile(tick_times, 1.0) * 1000);
    // For scale, 15,360,000 bytes to 512 players over 30 seconds would be 1000 each per second.
    // With no players or no time it prints 0 instead of dividing by zero.
    std::printf("server sent %.0f bytes per client per second\n",
                players && seconds > 0 ? double(bytes) / double(players) / seconds : 0);
    std::printf("server sent %.1f datagrams per tick (%.2f per client per second)\n",
                summary.ticks ? double(datagrams) / double(summary.ticks) : 0,
                players && seconds > 0 ? double(datagrams) / double(players) / seconds : 0);
    {
        // Datagrams sent in the heaviest 1 % of ticks by CPU, against every tick's median.
        std::vector<size_t> order(tick_cpu_times.size());
        // Sorts indices instead of times, so the same ticks can be found in the other arrays. Out
        // of 3600 ticks the first 36 are the heavy ones; at least one is assumed, which keeps the
        // divisions below from dividing by zero.
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tick_cpu_times[a] > tick_cpu_times[b]; });
        const size_t heavy = std::max<size_t>(1, order.size() / 100);
        double in_heavy = 0, bytes_in_heavy = 0, bare_in_heavy = 0;
        for (size_t i = 0; i < heavy && i < order.size(); ++i) {
            in_heavy += tick_datagrams[order[i]];
            bytes_in_heavy += tick_bytes[order[i]];
            bare_in_heavy += tick_bare[order[i]];
        }
        std::printf("datagrams a tick: median %.0f, the heaviest 1 %% of ticks by CPU %.1f, most %.0f\n",
                    percentile(tick_datagrams, 0.5), in_heavy / double(heavy), percentile(tick_datagrams, 1.0));
        std::printf("bytes a tick: median %.0f, the heaviest 1 %% of ticks by CPU %.0f, most %.0f\n",
                    percentile(tick_bytes, 0.5), bytes_in_heavy / double(heavy), percentile(tick_bytes, 1.0));
        std::printf("bare datagrams (keep-alives, pings, acknowledgements) a tick: median %.0f, the heaviest 1 %% "
                    "of ticks by CPU %.1f, most %.0f\n",
                    percentile(tick_bare, 0.5), bare_in_heavy / double(heavy), percentile(tick_bare, 1.0));
    }
    // The same run as the server's own meter saw it, set beside the times taken around the tick
    // here.
    std::printf("by the server's statistics: %llu ticks, CPU p99 %.3f ms; the heaviest %llu by CPU mean %.3f ms, "
                "their parts by the clock (ms): %s\n",
                (unsigned long long)summary.ticks, summary.p99_cpu * 1000, (unsigned long long)summary.heavy_ticks,
                summary.heavy_mean_cpu * 1000, lkvs::heavy_parts_text(summary).c_str());
    std::printf("each part's mean (ms):");
    for (size_t i = 0; i < lkvs::kTickParts; ++i) {
        std::printf(" %s %.3f", lkvs::tick_part_name(lkvs::TickPart(i)), summary.parts[i].mean * 1000);
    }
    std::printf("\n");
    for (Bot& b : bots) b.net->disconnect("done");
    // The server is stopped and destroyed before its folder is deleted, so it no longer works with
    // the files in there. The error code form keeps a failed cleanup from throwing.
    server->stop();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
