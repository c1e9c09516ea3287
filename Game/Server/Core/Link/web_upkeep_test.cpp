// The heartbeat and its reply, service commands, presence, reach checks and match report results,
// against a made-up web service on a made-up clock.
#include <gtest/gtest.h>

#include "Game/Server/Core/server_test_support.h"

namespace lkvs::testing {
namespace {

namespace pr = lkv::proto;

// Records every request and answers from per-path replies (200 with an empty object otherwise).
struct Web {
    struct Call {
        std::string method, path;
        Value body;
    };
    std::vector<Call> calls;
    // Queued replies are used up front first, one a request; a path whose queue is empty falls
    // back to the plain 200.
    std::map<std::string, std::deque<KeslReply>> replies;

    // The responder keeps pointers to this Web and to the harness, so both must stay alive and in
    // place while the server can still ask.
    void install(Harness& h) {
        Harness* harness = &h;
        h.server->set_web_responder([this, harness](std::string_view method, std::string_view path, const Value& body) {
            calls.push_back({std::string(method), std::string(path), body.copy()});
            // Profiles come from the harness by account and return before the queues are looked
            // at, so a reply queued with answer() for this path is not used.
            if (path == "/v1/server/profile") {
                KeslReply r;
                r.status = 200;
                const auto it = harness->profiles.find(body.get("account").as_uint());
                if (it != harness->profiles.end()) r.json = it->second.copy();
                return r;
            }
            auto& queue = replies[std::string(path)];
            if (!queue.empty()) {
                KeslReply r = queue.front();
                queue.pop_front();
                return r;
            }
            KeslReply r;
            r.status = 200;
            r.json = Value::object();
            return r;
        });
    }
    // Bodies come oldest first, so back() is the latest request to that path.
    std::vector<Value> bodies(const std::string& path) const {
        std::vector<Value> out;
        for (const Call& c : calls) {
            if (c.path == path) out.push_back(c.body.copy());
        }
        return out;
    }
    void answer(const std::string& path, int status, Value json = Value::object()) {
        KeslReply r;
        r.status = status;
        r.json = std::move(json);
        // Statuses outside 200 to 299 also carry an error text, as a refused request would.
        if (status < 200 || status > 299) r.error = "Kesl refused (HTTP " + std::to_string(status) + ")";
        replies[path].push_back(std::move(r));
    }
};

// Works on a copy of the extra members, so a test can send the same ones again under another id.
Value command(int id, const char* op, Value extra = Value::object()) {
    Value c = extra.copy();
    c["id"] = id;
    c["op"] = op;
    return c;
}

class Upkeep : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }

    Web web;  // outlives the server, whose stop still asks it
    Harness h;
    // Where the server's datagrams went: it has no socket, so nothing leaves the process.
    std::vector<eng::net::Address> wire;
    void SetUp() override {
        // The sink is set before the start, so datagrams sent from the first moment on are
        // recorded.
        h.server->set_unbound_sink([this](const eng::net::Address& to, std::span<const uint8_t>) { wire.push_back(to); });
        h.start();
        web.install(h);
        // The start's heartbeat is answered; the first tick on the made-up clock sends another,
        // answered by the next.
        h.tick();
        h.tick();
        ASSERT_FALSE(h.server->web().heartbeat_pending);
    }
    // One full heartbeat round: the reply is queued first, the heartbeat is forced out, and the
    // tick delivers the reply. Whatever the reply causes is therefore seen in the body of the next
    // beat, not of this one.
    void beat(Value reply = Value::object()) {
        web.answer("/v1/server/heartbeat", 200, std::move(reply));
        test_access(*h.server).heartbeat(true);
        h.tick();
    }
    Value last_heartbeat() { return web.bodies("/v1/server/heartbeat").back(); }
};

TEST_F(Upkeep, StaffLogEntriesStayUntilAGoodReplyTakesThem) {
    h.join(3, 42, "Rook");
    Soldier& rook = *test_access(*h.server).find_peer(3)->soldier;
    for (int i = 0; i < 10; ++i) test_access(*h.server).log_staff_action(rook, nullptr, "test", "", "");
    // The 503 is queued by hand because beat() always answers 200.
    web.answer("/v1/server/heartbeat", 503);
    test_access(*h.server).heartbeat(true);
    h.tick();
    EXPECT_EQ(last_heartbeat().get("staff_log").size(), 10u);
    beat();
    EXPECT_EQ(last_heartbeat().get("staff_log").size(), 10u);  // resent after the 503
    // The beat before this one carried the ten entries and got a 200, so this one has none left to
    // send.
    beat();
    EXPECT_EQ(last_heartbeat().get("staff_log").size(), 0u);

    // 600 entries are more than one heartbeat carries; the body stops at 500.
    for (int i = 0; i < 600; ++i) test_access(*h.server).log_staff_action(rook, nullptr, "test", "", "");
    beat();
    EXPECT_EQ(last_heartbeat().get("staff_log").size(), 500u);
}

TEST_F(Upkeep, TheHeartbeatDescribesTheServer) {
    h.join(3, 42, "Rook");
    beat();
    const Value b = last_heartbeat();
    const char* order[] = {"build", "protocol", "name", "motd", "region", "port", "players", "slots", "channels",
                           "min_rank", "locked", "listed", "manifest", "pack_bytes", "packs", "uptime",
                           "staff_log", "done", "items", "dropped_items"};
    // The size is checked first, so the loop below cannot index past the members. The comparison
    // is by position: a new, missing or moved member fails the test.
    ASSERT_EQ(b.members.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(b.members[i].key, order[i]);
    EXPECT_EQ(b.get("players").as_int(), 1);
    // The default is true, so a missing member would fail this instead of passing as false.
    EXPECT_FALSE(b.get("locked").as_bool(true));
}

TEST_F(Upkeep, CommandsRunOnceInOrderAndReportWithTheNextHeartbeats) {
    h.join(3, 42, "Rook");
    h.join(4, 43, "Wren");
    Value reply = Value::object();
    Value extra = Value::object();
    extra["text"] = "hello";
    reply["commands"].push(command(1, "broadcast", extra.copy()));
    reply["commands"].push(command(2, "unlist"));
    Value kick = Value::object();
    kick["account"] = 43;
    kick["why"] = "cheating";
    reply["commands"].push(command(3, "kick", kick.copy()));
    Value room = Value::object();
    // 65537 is 65536 + 1, which wraps to room 1. No room is open, so the result is "no such room".
    room["room"] = 65537;
    reply["commands"].push(command(4, "end_match", room.copy()));
    // The capital letter is deliberate: operation names are matched by case, so this is an unknown
    // command and not a second kick.
    reply["commands"].push(command(5, "Kick"));
    const size_t before = web.bodies("/v1/server/heartbeat").size();
    beat(reply.copy());
    h.tick();  // the unlist's own heartbeat goes out and is answered
    auto beats = web.bodies("/v1/server/heartbeat");
    // Two heartbeats: the forced one that fetched the commands, and the one the unlist sends
    // itself.
    ASSERT_EQ(beats.size(), before + 2);
    const Value& during = beats.back();
    // The unlist's heartbeat leaves while the batch is still running, so it holds the broadcast's
    // result alone, and already says the server is not listed.
    ASSERT_EQ(during.get("done").size(), 1u);
    EXPECT_EQ(during.get("done").at(0).get("result").as_string(), "said");
    EXPECT_FALSE(during.get("listed").as_bool(true));
    EXPECT_EQ(h.refusal(4), "Removed by Quorvane GM: cheating");
    EXPECT_FALSE(h.refusal(3));

    beat();
    const Value next = last_heartbeat();
    std::vector<std::string> results;
    for (size_t i = 0; i < next.get("done").size(); ++i) results.push_back(next.get("done").at(i).get("result").as_string());
    // "said" is absent because the unlist's heartbeat delivered it and was answered; the other
    // four follow in the order they were given.
    EXPECT_EQ(results, (std::vector<std::string>{"unlisted", "kicked", "no such room", "unknown command"}));

    // The service sends the broadcast again: its result comes back, nobody hears it twice.
    h.sent.clear();
    Value again = Value::object();
    again["commands"].push(command(1, "broadcast", extra.copy()));
    beat(again.copy());
    EXPECT_TRUE(h.to(3).empty());
    beat();
    const Value last = last_heartbeat();
    bool found = false;
    // Searched by id, so the test does not depend on where the repeated result stands in the list.
    for (size_t i = 0; i < last.get("done").size(); ++i) {
        if (last.get("done").at(i).get("id").as_int() == 1) found = last.get("done").at(i).get("result").as_string() == "said";
    }
    EXPECT_TRUE(found);
}

TEST_F(Upkeep, ARoomNumberWrapsToSixteenBits) {
    h.join(3, 42, "Rook");
    lkv::RoomSettings settings;
    Room* room = h.server->open_room(1, settings);
    ASSERT_NE(room, nullptr);
    const uint16_t id = room->id;
    Value reply = Value::object();
    Value extra = Value::object();
    // 65536 + id has the same low sixteen bits as id, so the command must reach the room just
    // opened.
    extra["room"] = 65536 + id;
    reply["commands"].push(command(9, "close_room", extra.copy()));
    beat(reply.copy());
    // The first beat brings the command, this one carries its result.
    beat();
    EXPECT_EQ(last_heartbeat().get("done").at(0).get("result").as_string(), "closed");
    EXPECT_EQ(h.server->find_room(id), nullptr);
}

TEST_F(Upkeep, TheReplySetsTierListingEventsAndClock) {
    Value reply = Value::object();
    reply["tier"] = 1;
    reply["listed"] = true;
    reply["address"] = "1.2.3.4";
    reply["port"] = 27240;
    reply["events"]["sp_pct"] = 150;
    reply["time"] = (long long)(kWall + 30);
    beat(reply.copy());
    EXPECT_EQ(test_access(*h.server).tier(), 1);
    EXPECT_TRUE(h.server->web().listed);
    EXPECT_EQ(h.server->sp_pct(), 150);
    // The reply's events name sp_pct alone, so xp_pct stays at its ordinary 100.
    EXPECT_EQ(h.server->xp_pct(), 100);
    EXPECT_EQ(h.server->service_time(), kWall + 30);
    // A failed heartbeat must leave the tier from the last good reply in place, yet clear the
    // pending flag so that later heartbeats can go out.
    web.answer("/v1/server/heartbeat", 503);
    test_access(*h.server).heartbeat(true);
    h.tick();
    EXPECT_EQ(test_access(*h.server).tier(), 1);
    EXPECT_FALSE(h.server->web().heartbeat_pending);
}

TEST_F(Upkeep, PresenceGoesOutWhenTheWhereTextChanges) {
    h.join(3, 42, "Rook");
    // A whole second is longer than the half-second presence period, so a post is due.
    h.tick(1);
    h.tick();  // the post is answered
    auto posts = web.bodies("/v1/server/presence");
    ASSERT_FALSE(posts.empty());
    const Value entry = posts.back().get("players").at(0).copy();
    SCOPED_TRACE(posts.back().dump());
    EXPECT_EQ(entry.get("account").as_uint(), 42u);
    EXPECT_EQ(entry.get("where").as_string(), "Choosing a channel");
    // The player is in no room, so he cannot be joined; the default of true makes a missing member
    // fail.
    EXPECT_FALSE(entry.get("joinable").as_bool(true));
    const size_t count = posts.size();
    // The period has passed again, so it is the unchanged text, not the timer, that holds the post
    // back.
    h.tick(1);
    EXPECT_EQ(web.bodies("/v1/server/presence").size(), count);  // nothing changed
}

TEST_F(Upkeep, RefreshesAreTakenOnceASecond) {
    test_access(*h.server).options().test_run = false;
    h.join(3, 42, "Rook");
    const auto fetches = [&] { return web.bodies("/v1/server/profile").size(); };
    const size_t before = fetches();
    pr::Refresh r;
    r.revision = 0;
    h.dispatch(3, bytes_of(r));
    // Half a second after the first refresh, so this second one must be dropped without a fetch.
    h.now += 0.5;
    h.dispatch(3, bytes_of(r));
    h.tick();
    EXPECT_EQ(fetches(), before + 1);
    // Now at least 1.5 seconds past the refresh that was taken, so the next one is taken too.
    h.now += 1.0;
    h.dispatch(3, bytes_of(r));
    h.tick();
    EXPECT_EQ(fetches(), before + 2);
}

TEST_F(Upkeep, ReachJobsTakePublicAddressLiteralsAndPostResultsSoonAfter) {
    test_access(*h.server).options().heartbeat_period = 1e6;  // the tier stays what this reply says
    Value reply = Value::object();
    reply["tier"] = 2;
    beat(reply.copy());
    Value jobs = Value::object();
    const auto job = [&](uint64_t id, const char* address, int port) {
        Value j = Value::object();
        j["server_id"] = id;
        j["address"] = address;
        j["port"] = port;
        jobs["jobs"].push(std::move(j));
    };
    // The one job that should pass. The next three fail in ipv4_literal: a host name, port 0, and
    // a number above 255.
    job(11, "198.51.100.7", 27240);
    job(12, "example.org", 27240);
    job(13, "198.51.100.8", 0);
    job(14, "198.51.100.256", 27240);
    // This network, private, loopback, link-local, multicast and broadcast targets: never probed.
    for (const char* refused : {"0.0.0.0", "0.1.2.3", "10.0.0.1", "10.255.255.255", "127.0.0.1", "127.1.2.3",
                                "169.254.0.1", "169.254.255.255", "172.16.0.1", "172.31.255.255", "192.168.0.1",
                                "192.168.255.255", "224.0.0.1", "239.255.255.255", "255.255.255.255"}) {
        // These are well-formed addresses that ipv4_literal accepts, so it is reach_target_allowed
        // that has to refuse them.
        job(20, refused, 27240);
    }
    web.answer("/v1/server/reach-jobs", 200, jobs.copy());
    // Forgets earlier datagrams, so the list compared below holds the probes alone.
    wire.clear();
    h.tick(61);  // the cycle asks for jobs
    h.tick();    // their reply sends the probes
    ASSERT_EQ(test_access(*h.server).reach_probes().size(), 1u);
    const ReachProbe probe = test_access(*h.server).reach_probes()[0];
    EXPECT_EQ(probe.address.ip, 0xC6336407u);
    // Three entries, one for each query of the single accepted job.
    EXPECT_EQ(wire, std::vector<eng::net::Address>(3, probe.address));
    // A wrong echo, then one from another port, then the right one.
    const auto answer = [&](uint64_t echo, uint16_t port) {
        // Builds an answer by hand: the four letters, then the echoed value with its lowest byte
        // first, the same order the query uses.
        std::vector<uint8_t> d(256, 0);
        d[0] = 'Q', d[1] = 'K', d[2] = 'V', d[3] = 'A';
        for (int b = 0; b < 8; ++b) d[4 + b] = uint8_t(echo >> (8 * b));
        eng::net::Address from = probe.address;
        from.port = port;
        h.server->answer_query(from, d);
    };
    // Flipping one bit is enough to make the echo wrong.
    answer(reach_probe_value(probe.token) ^ 1, probe.address.port);
    answer(reach_probe_value(probe.token), uint16_t(probe.address.port + 1));
    EXPECT_FALSE(test_access(*h.server).reach_probes()[0].answered);
    answer(reach_probe_value(probe.token), probe.address.port);
    EXPECT_TRUE(test_access(*h.server).reach_probes()[0].answered);
    // Four seconds is short of the five that take_reach_jobs leaves after sending probes, so no
    // results are posted yet. The 1.5 more below bring it to 5.5, past the mark.
    h.tick(4);
    EXPECT_TRUE(web.bodies("/v1/server/reach-results").empty());
    h.tick(1.5);
    h.tick();
    const auto results = web.bodies("/v1/server/reach-results");

    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].get("results").size(), 1u);
    // Id 11 shows that the result is paired with the accepted job's server and not with a refused
    // one.
    EXPECT_EQ(results[0].get("results").at(0).get("server_id").as_uint(), 11u);
    EXPECT_TRUE(results[0].get("results").at(0).get("ok").as_bool());
}

TEST_F(Upkeep, ReportRepliesReachTheRoster) {
    h.join(3, 42, "Rook");
    h.join(4, 43, "Wren");
    RecordingInfo info;
    info.match = 5;
    info.report_waiting = true;
    // Stores a recording whose report is waiting, so the test can see which replies settle it.
    h.server->write_recording_info(info);
    // Maps accounts to connections. Account 44 sits on connection 9, which has not joined here,
    // and stands for a player who left after the match.
    const std::map<uint64_t, uint32_t> roster = {{42, 3}, {43, 4}, {44, 9}};
    const auto rewards_to = [&](uint32_t peer) {
        std::vector<pr::MatchRewards> out;
        for (const auto& b : h.to(peer)) {
            pr::MatchRewards m;
            if (b[0] == uint8_t(pr::Msg::MatchRewards) && pr::decode(b, m)) out.push_back(m);
        }
        return out;
    };

    KeslReply down;
    down.status = 503;
    test_access(*h.server).on_report_reply(5, roster, down);
    ASSERT_EQ(rewards_to(3).size(), 1u);
    EXPECT_EQ(rewards_to(3)[0].text,
              "Quorvane services are down: this match is kept and counted as soon as they are back.");
    // A 503 is not an answer, so the report stays waiting to be sent again.
    EXPECT_TRUE(test_access(*h.server).recordings().at(5).report_waiting);

    // Without this, rewards_to would also return the message from the failed reply.
    h.sent.clear();
    KeslReply ok;
    ok.status = 200;
    const auto reward = [](uint64_t account, bool forfeit, int bags) {
        Value r = Value::object();
        r["account"] = account;
        r["xp"] = 100;
        r["bags"] = bags;
        r["forfeit"] = forfeit;
        return r;
    };
    ok.json["rewards"].push(reward(42, false, 1));
    // A forfeit with 300 bags tests two rules at once: no line in the table, but still a notice,
    // with the count clamped to 255.
    ok.json["rewards"].push(reward(43, true, 300));
    ok.json["rewards"].push(reward(44, false, 0));
    // Account 99 is not on the roster, so the whole entry is passed over.
    ok.json["rewards"].push(reward(99, false, 0));
    test_access(*h.server).on_report_reply(5, roster, ok);
    // Read from connection 4, the one who forfeited: he gets the table although he has no line in
    // it.
    const auto got = rewards_to(4);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].lines.size(), 2u);  // the forfeit and the stranger get no line
    EXPECT_EQ(got[0].lines[0].soldier, 3u);
    // The player who left keeps his line, because it is added before his connection is looked up.
    EXPECT_EQ(got[0].lines[1].soldier, 9u);
    // The rewards above name neither levels_left nor dropped, so these are the defaults from
    // reward_line.
    EXPECT_EQ(got[0].lines[0].levels_left, 25);
    EXPECT_EQ(got[0].lines[0].dropped, 255);
    // The accepted reply settles the report that the 503 left waiting.
    EXPECT_FALSE(test_access(*h.server).recordings().at(5).report_waiting);
    std::vector<std::string> notes;
    for (const auto& b : h.to(4)) {
        pr::Notice n;
        if (b[0] == uint8_t(pr::Msg::Notice) && pr::decode(b, n)) notes.push_back(n.text);
    }
    EXPECT_NE(std::find(notes.begin(), notes.end(), "Promoted! 255 Duffle Bags in your inventory's Gift tab."),
              notes.end());
}

}  // namespace
}  // namespace lkvs::testing
