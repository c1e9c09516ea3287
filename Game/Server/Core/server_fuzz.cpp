// libFuzzer target: a server without a socket, four peers sending any message sequence (raw bytes,
// or Hello / Join with a good ticket / Ready to take them deeper), ticks and leaves, query
// datagrams, and web replies of any status and shape queued for whatever the server asks next
// (heartbeats with commands, shops, sales, reach jobs). Nothing crashes, and after every step each
// peer's state agrees with what it holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/test_tickets.h"

namespace {

constexpr uint64_t kServerId = 7;
constexpr int64_t kWall = 1'700'000'000;
constexpr size_t kPeers = 4;
constexpr size_t kAccounts = 3;  // fewer than peers: second logins happen

void check(bool ok) {
    if (!ok) std::abort();
}

using lkvs::testing::key_from_salt;

struct Fixture {
    std::filesystem::path folder;
    lkv::ServerKey ticket_key = key_from_salt(1);
    lkv::ServerKey server_key = key_from_salt(9);
    // Tickets signed once: per account, a few with their own nonces (a fresh server each input).
    std::array<std::array<std::string, 4>, kAccounts> tickets;

    Fixture() {
        folder = eng::fs::make_private_temp_folder("lkvs-fuzz");
        eng::json::Value keys = eng::json::Value::object();
        keys["0"] = eng::hex_encode(ticket_key.public_key);
        check(lkv::take_service_keys("http://127.0.0.1:8787/", keys));
        for (size_t a = 0; a < kAccounts; ++a) {
            for (size_t n = 0; n < tickets[a].size(); ++n) tickets[a][n] = mint(100 + a, n);
        }
    }

    std::string mint(uint64_t account, size_t n) const {
        return lkvs::testing::sign_ticket(
            ticket_key, {.account = account,
                         .code_name = "Soldier" + std::to_string(account),
                         .grole = uint8_t(account == 102 ? 1 : 0),
                         .server = kServerId,
                         .issued = kWall,
                         .expiry = kWall + 120,
                         .nonce = "fuzz-ticket-nonce-" + std::to_string(account) + "-" + std::to_string(n)});
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void check_consistent(lkvs::Server& server) {
    size_t joined = 0;
    for (const auto& [id, peer] : server.peers()) {
        check(peer.id == id);
        const auto s = peer.state;
        check(s == lkvs::Peer::connected || s == lkvs::Peer::greeted || s == lkvs::Peer::signing_in ||
              s == lkvs::Peer::loading || s == lkvs::Peer::joined);
        if (s == lkvs::Peer::loading || s == lkvs::Peer::joined) check(peer.soldier != nullptr);
        if (peer.soldier) {
            // The record it holds is the store's, and its own account's.
            check(server.accounts().find(peer.soldier->id) == peer.soldier);
            check(peer.soldier->id == peer.ticket.aid);
            check(s >= lkvs::Peer::signing_in);
        }
        if (s == lkvs::Peer::joined && peer.soldier) ++joined;
    }
    check(server.joined_players() == joined);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& f = fixture();
    std::error_code ec;
    std::filesystem::remove_all(f.folder / "accounts", ec);
    std::filesystem::remove_all(f.folder / "sales", ec);
    std::filesystem::remove_all(f.folder / "recordings", ec);
    std::filesystem::remove(f.folder / "shop.cfg", ec);

    lkvs::ServerOptions o;
    o.service_address = "https://kesl.test/";
    o.server_id = kServerId;
    o.identity = f.server_key;
    o.accounts_dir = f.folder / "accounts";
    o.staff_file = f.folder / "staff.cfg";
    o.channels_file = f.folder / "channels.cfg";
    o.recordings_dir = f.folder / "recordings";
    o.unbound = true;
    o.slots = 2;
    o.wall_clock = [] { return kWall; };
    // Replies the input queued for the service's next answers to anything but a profile; they
    // outlive the server, whose stop still asks.
    std::deque<lkvs::KeslReply> replies;
    auto server = std::make_unique<lkvs::Server>();
    // Before the start: its heartbeat is answered here too, never over HTTP.
    server->set_web_responder([&replies](std::string_view, std::string_view path, const eng::json::Value& body) {
        lkvs::KeslReply reply;
        reply.status = 200;
        if (path != "/v1/server/profile") {
            if (!replies.empty()) {
                reply = std::move(replies.front());
                replies.pop_front();
            }
            return reply;
        }
        const uint64_t account = body.get("account").as_uint();
        if (account == 101) {  // the service is down for this one
            reply.status = 503;
            return reply;
        }
        eng::json::Value p = eng::json::Value::object();
        p["id"] = account;
        p["code_name"] = "Soldier" + std::to_string(account);
        p["xp"] = 1000;
        reply.json = std::move(p);
        return reply;
    });
    if (!server->start(o, nullptr)) std::abort();

    double now = 1000;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t head = next();
        const uint32_t peer = 1 + head % kPeers;
        switch ((head >> 2) % 8) {
        case 0:
        case 1: {  // any bytes
            const size_t want = next();  // read before the bytes left are counted
            const size_t n = std::min<size_t>(want, size - at);
            server->dispatch(peer, std::span<const uint8_t>(data + at, n), now);
            at += n;
            break;
        }
        case 2: {  // any bytes behind a code this server handles
            static constexpr uint8_t kCodes[] = {1, 5, 6, 16, 25, 26, 60, 62, 163, 166, 167, 168, 169};
            std::vector<uint8_t> m{kCodes[next() % std::size(kCodes)]};
            const size_t want = next();  // read before the bytes left are counted
            const size_t n = std::min<size_t>(want, size - at);
            m.insert(m.end(), data + at, data + at + n);
            at += n;
            server->dispatch(peer, m, now);
            break;
        }
        case 3: {
            lkv::proto::Hello h;
            h.version = next() < 8 ? 24 : lkv::proto::kProtocolVersion;
            server->dispatch(peer, lkv::proto::encode(h), now);
            break;
        }
        case 4: {
            const uint8_t pick = next();
            lkv::proto::Join j;
            j.ticket = f.tickets[pick % kAccounts][(pick / kAccounts) % 4];
            server->dispatch(peer, lkv::proto::encode(j), now);
            break;
        }
        case 5: {
            lkv::proto::Ready r;
            r.manifest_id = next() < 16 ? "x" : server->packs().manifest_id();
            server->dispatch(peer, lkv::proto::encode(r), now);
            break;
        }
        case 6: server->tick(now += double(next()) * 2.0); break;
        case 7: {
            const uint8_t what = next();
            if (what < 64) {
                server->on_leave(peer);
            } else if (what < 128) {  // a query datagram, or a flood of them, from one of two addresses
                std::vector<uint8_t> d(size_t(next()) * 2, 0);
                const char* magic = what & 1 ? "QKVA" : "QKVQ";
                for (size_t i = 0; i < 4 && i < d.size(); ++i) d[i] = uint8_t(magic[i]);
                for (size_t i = 4; i < d.size() && i < 12; ++i) d[i] = next();
                eng::net::Address from;
                from.ip = 0x7F000001u + (what & 2);
                from.port = uint16_t(27000 + (what & 4));
                for (int n = 0; n < 1 + (what & 8); ++n) server->answer_query(from, d);
            } else {  // a web reply: a status and a JSON text from the input
                static constexpr int32_t kStatus[] = {0, 200, 200, 201, 400, 409, 502, 503};
                lkvs::KeslReply r;
                r.status = kStatus[what % std::size(kStatus)];
                const size_t want = next();
                const size_t n = std::min<size_t>(want, size - at);
                const std::string_view text(reinterpret_cast<const char*>(data + at), n);
                at += n;
                if (!eng::json::parse(text, r.json)) r.json = eng::json::Value();
                if (!lkvs::reply_ok(r.status)) r.error = r.json.get("error").as_string("refused");
                if (replies.size() < 64) replies.push_back(std::move(r));
            }
            break;
        }
        }
        check_consistent(*server);
    }
    server->tick(now + 0.01);
    check_consistent(*server);
    return 0;
}
