// The join road against a scripted game server on 127.0.0.1: Hello, ServerInfo, the ticket,
// Join, the manifest, Ready and Welcome, each refusal and each time-out. Both sides run on a
// clock the test advances; the pass counts are only hang guards.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Engine/Net/host.h"
#include "Game/Client/Session/session.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/invite.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

using Bytes = std::vector<uint8_t>;
using eng::net::Event;

constexpr uint32_t kLocal = 0x7F000001;

// What the scripted server does at each step of the road.
struct Script {
    // The same 7 that most tests pass to connect() as the listed id, so an unedited Script leads
    // all the way to Welcome.
    uint64_t info_id = 7;
    bool answer_hello = true;
    std::string refuse_hello;    // sent as Refused instead of ServerInfo
    bool early_welcome = false;  // a Welcome right after ServerInfo, out of turn
    std::string kick_at_join;    // the transport's goodbye instead of a manifest
    bool send_manifest = true;
    // Turned off, the client is left waiting in JoinReadySent, which the time-out test needs.
    bool answer_ready = true;
    std::string manifest;  // the pack manifest, empty for none
    Bytes pack;            // the one pack it names
    bool serve_pack = true;
};

// Builds a Script inside an expression: start from the defaults, let the lambda change a field or
// two, return it. The case tables below can then hold a whole script in one row.
template <class F>
Script make(F edit) {
    Script s;
    edit(s);
    return s;
}

// The server's half of a pass. step() takes what has arrived, keeps a copy of each message in
// received, lets react() answer from the script, then flushes. The copies stay in order of
// arrival, so a test can run the road to its end first and ask got() and first() afterwards.
class ScriptedServer {
public:
    // Port 0 lets the system pick a free port, which Road::address() reads back. A constructor
    // cannot use ASSERT, so the result is kept in started and each test checks it before going on.
    explicit ScriptedServer(Script s) : script(std::move(s)) {
        started = host.start(0, 8, proto::kProtocolVersion, kLocal);
    }

    void step(double now) {
        // events holds a single pass: a test that waits for a disconnection has to look after each
        // step, since the next one clears it.
        events.clear();
        host.poll(now, events);
        for (Event& e : events) {
            // Replies go to the peer that connected last; the tests connect one client per server.
            if (e.kind == Event::connected) peer = e.peer;
            // Empty messages are not kept, so got(), first() and react() can read m[0] without a
            // length check.
            if (e.kind == Event::message && !e.data.empty()) {
                received.push_back(e.data);
                react(e.data);
            }
        }
        host.flush(now);
    }
    bool got(proto::Msg code) const {
        for (const Bytes& m : received)
            if (m[0] == uint8_t(code)) return true;
        return false;
    }
    // Returns the earliest message with T's code that also decodes. When there is none it records
    // a failure and hands back v all the same, so the calling test runs on and its further checks
    // may fail too.
    template <class T>
    T first() const {
        T v{};
        for (const Bytes& m : received)
            if (m[0] == uint8_t(T::kCode) && proto::decode(m, v)) return v;
        ADD_FAILURE() << "no " << proto::msg_name(T::kCode);
        return v;
    }
    void send(const Bytes& m) { host.send(peer, m, true); }

    Script script;
    eng::net::Host host;
    bool started = false;
    uint32_t peer = 0;
    std::vector<Bytes> received;
    std::vector<Event> events;

private:
    void react(const Bytes& m) {
        switch (static_cast<proto::Msg>(m[0])) {
        case proto::Msg::Hello:
            // A refusal wins over answer_hello: with a sentence in refuse_hello no ServerInfo goes
            // out at all.
            if (!script.refuse_hello.empty()) {
                send(proto::encode_refused(script.refuse_hello));
            } else if (script.answer_hello) {
                proto::ServerInfo info;
                info.server_id = script.info_id;
                // The control character is there for the client to strip: the test expects
                // "Scripted Server". The space after \x01 also ends the hex escape.
                info.name = "Scripted\x01 Server";
                // The id is the SHA-256 of the manifest text in hex, the value
                // Session::check_manifest works out again from the received bytes. With no
                // manifest it stays blank, which announces a server without packs.
                if (!script.manifest.empty())
                    info.manifest_id = eng::hex_encode(eng::crypto::sha256(script.manifest));
                send(proto::encode(info));
                // Id 99 differs from the 42 sent after Ready, so own_id shows which of the two
                // Welcomes the client took.
                if (script.early_welcome) send(proto::encode(proto::Welcome{99, "Too early", ""}));
            }
            break;
        case proto::Msg::Join:
            // The manifest goes out even when it is empty, since the client waits for one after
            // Join: with send_manifest off it stays in JoinJoinSent until the time-out.
            if (!script.kick_at_join.empty())
                host.kick(peer, script.kick_at_join);
            else if (script.send_manifest)
                for (const proto::ManifestPart& part : proto::split_manifest(script.manifest))
                    send(proto::encode(part));
            break;
        case proto::Msg::ContentRequest: {
            proto::ContentRequest request;
            // A stop request is only recorded in received, never answered, and the same goes for
            // every request when serve_pack is off.
            if (!proto::decode(m, request) || request.stop || !script.serve_pack) break;
            proto::ContentChunk chunk;
            chunk.pack = request.pack;
            // total is the size of the whole pack, not of this chunk; the client drops a chunk
            // whose total differs from the manifest's size.
            chunk.total = uint32_t(script.pack.size());
            chunk.offset = request.offset;
            // Everything from the asked offset to the end goes in one chunk: for offset 0 that is
            // all 3000 bytes of the test pack.
            chunk.bytes.assign(script.pack.begin() + request.offset, script.pack.end());
            send(proto::encode(chunk));
            break;
        }
        case proto::Msg::Ready:
            if (script.answer_ready) send(proto::encode(proto::Welcome{42, "Scripted", "Be nice."}));
            break;
        default:
            break;
        }
    }
};

// The client's half: a Session, the web service it talks to and the clock both sides share. Tests
// call connect() and then run(), which repeats pass() until a condition holds, and read the
// Session's public fields for the outcome.
struct Road {
    testing::FakeService svc;  // outlives the session, whose destructor still says goodbye
    Session s;
    double now = 100;
    // 200 gives a ticket, another code is sent back as an error, and 0 leaves the request
    // unanswered so that a test can answer it by hand.
    int ticket_status = 200;

    // With signed_in false no token is ever taken, which is the state connect() must refuse.
    explicit Road(bool signed_in = true) {
        svc.install(s.client);
        s.client.set_base("http://127.0.0.1:9/");
        // A fixed wall clock, so nothing in the session depends on the day the test runs.
        s.local_clock = [] { return int64_t(1'700'000'000); };
        if (signed_in) {
            eng::json::Value reply = eng::json::Value::object();
            reply["token"] = "tok";
            reply["username"] = "me";
            s.take_sign_in(reply, false);
        }
        s.last_poll = 1e12;  // no event polls to answer here
        // Requests and replies left from the set-up are dropped, so that a test and
        // answer_ticket() see just what the join itself sends.
        svc.sent.clear();
        svc.replies.clear();
    }
    // Answers the ticket request once it is out.
    void answer_ticket() {
        if (ticket_status == 0) return;
        for (const auto& sent : svc.sent) {
            // pass() calls this every time round. The check that replies is empty stops a second
            // answer being queued before the session has picked up the first.
            if (!sent.answered && sent.request.url.ends_with("/v1/ticket") && svc.replies.empty()) {
                // The blocked pack is written in capitals on purpose: HelloToWelcome expects to
                // find it as "abc".
                if (ticket_status == 200)
                    svc.answer(200, R"({"ticket":"tick-7","blocked_packs":["ABC"]})");
                else
                    svc.answer(ticket_status, "{}");
            }
        }
    }
    // The order sets the pace of the road. The session acts and flushes first, then the web reply
    // is queued and the server reads and answers, so the session meets both answers in the next
    // pass at the earliest. A null server stands for nobody answering.
    void pass(ScriptedServer* server, double dt) {
        now += dt;
        s.pump(now);
        s.flush(now);
        answer_ticket();
        if (server) server->step(now);
    }
    // done is asked after each pass, so at least one pass runs even if the condition already
    // holds. The defaults cover 3000 passes of 0.01 s, about 30 s of the test's clock; false means
    // the passes ran out.
    bool run(ScriptedServer* server, const std::function<bool()>& done, double dt = 0.01,
             int passes = 3000) {
        for (int i = 0; i < passes; ++i) {
            pass(server, dt);
            if (done()) return true;
        }
        return false;
    }
    // Idle does not count as an end: a session that left on its own would keep run() going until
    // its passes are used up.
    bool ended() const { return s.state == Session::OnServer || s.state == Session::Failed; }
    std::string address(const ScriptedServer& server) const {
        return "127.0.0.1:" + std::to_string(server.host.local_port());
    }
};

TEST(JoinRoad, HelloToWelcome) {
    // The early Welcome arrives while the client is still at the start of the join. Taking it
    // would put the session on the server as 99, before ticket, Join and Ready.
    ScriptedServer server(make([](Script& s) { s.early_welcome = true; }));
    ASSERT_TRUE(server.started);
    Road road;
    // The 7 is the id the server is listed under and must match the one in ServerInfo; the last
    // argument is the password that Join carries.
    ASSERT_TRUE(road.s.connect(road.address(server), road.now, 7, "pw"));
    EXPECT_EQ(road.s.state, Session::Connecting);
    EXPECT_EQ(road.s.join_step, JoinHelloSent);
    ASSERT_TRUE(road.run(&server, [&] { return road.ended(); })) << road.s.join_error;
    ASSERT_EQ(road.s.state, Session::OnServer) << road.s.join_error;
    EXPECT_EQ(road.s.join_step, JoinNone);
    // The Welcome out of turn was refused: the one after Ready counts.
    EXPECT_EQ(road.s.own_id, 42u);
    EXPECT_EQ(road.s.server_name, "Scripted");
    EXPECT_EQ(road.s.motd, "Be nice.");
    ASSERT_TRUE(road.s.server_info.has_value());
    EXPECT_EQ(road.s.server_info->name, "Scripted Server");  // cleaned
    EXPECT_EQ(road.s.blocked_packs, std::vector<std::string>{"abc"});
    EXPECT_FALSE(road.s.join_failed_event);

    // What the server heard, in its order.
    const proto::Hello hello = server.first<proto::Hello>();
    EXPECT_EQ(hello.version, proto::kProtocolVersion);
    const proto::Join join = server.first<proto::Join>();
    EXPECT_EQ(join.ticket, "tick-7");
    EXPECT_EQ(join.password, "pw");
    // No pack was announced, so Ready names a blank manifest.
    EXPECT_EQ(server.first<proto::Ready>().manifest_id, "");
    // The session is on the server before this message has reached the other side, so more passes
    // are needed to see it arrive.
    ASSERT_TRUE(road.run(&server, [&] { return server.got(proto::Msg::ChatPrefs); }));

    // Once on the server, a kick is a disconnection with the server's reason.
    EXPECT_TRUE(road.s.game_connected());
    server.host.kick(server.peer, "Server restarting.");
    // After Welcome the loss is reported through disconnected_event and disconnect_text.
    // join_failed_event must stay off, as the join itself had succeeded.
    ASSERT_TRUE(road.run(&server, [&] { return road.s.disconnected_event; }));
    EXPECT_EQ(road.s.disconnect_text, "Server restarting.");
    EXPECT_EQ(road.s.state, Session::Failed);
    EXPECT_FALSE(road.s.server_info.has_value());
    EXPECT_FALSE(road.s.join_failed_event);
}

// A server with one pack: the manifest, the download, the cache and Ready with the manifest id.
struct PackServer {
    Script script;
    // Each PackServer gets its own cache folder, so no test finds a pack that another one
    // downloaded.
    std::filesystem::path cache = eng::fs::make_private_temp_folder("lkv-join-packs-");
    std::string id;

    PackServer() {
        // The bytes wrap at 256: for i = 20 the product is 260, stored as 4. The pack is therefore
        // neither blank nor constant.
        for (int i = 0; i < 3000; ++i) script.pack.push_back(uint8_t(i * 13));
        script.manifest = R"({"packs":[{"id":"road_pack","sha256":")" +
                          eng::hex_encode(eng::crypto::sha256(script.pack)) + R"(","size":3000}]})";
        // The hash covers the manifest's text exactly as built here, spacing included, because the
        // client hashes the bytes and not the parsed values.
        id = eng::hex_encode(eng::crypto::sha256(script.manifest));
    }
    ~PackServer() {
        // The error code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(cache, ec);
    }
};

// Once on the server, what the shop and social calls hand to it: the approval cut to what the
// messages carry, the server's own capsules, parts and loadout, and invitations without a friend.
TEST(JoinRoad, ShopAndSocialMessagesReachTheServer) {
    ScriptedServer server(make([](Script&) {}));
    ASSERT_TRUE(server.started);
    Road road;
    ASSERT_TRUE(road.s.connect(road.address(server), road.now, 7, ""));
    ASSERT_TRUE(road.run(&server, [&] { return road.ended(); })) << road.s.join_error;
    ASSERT_EQ(road.s.state, Session::OnServer);
    // Requests from the join are dropped, so last() in approve can only be one that the shop calls
    // made.
    road.svc.sent.clear();
    // Ten characters longer than the 40 the messages carry, so that the cut can be seen below.
    const std::string approval(50, 'k');
    // Plays the service's part in a purchase: the shop call first asks it for an approval, and the
    // message to the server follows when client.pump() delivers the answer. ASSERT_FALSE here
    // leaves the lambda alone, not the test around it.
    const auto approve = [&] {
        ASSERT_FALSE(road.svc.sent.empty());
        EXPECT_TRUE(road.svc.last().url.ends_with("/v1/approval"));
        road.svc.answer(200, R"({"approval":")" + approval + "\"}");
        road.s.client.pump();
    };

    const WeaponDef& gun = weapons()[1];
    road.s.buy(ShopWeapon, uint16_t(gun.number), 0);
    approve();
    road.s.send_gift(ShopWeapon, uint16_t(gun.number), 0, "Bee");
    approve();
    ShopConfig mine = road.s.shop_config();
    ShopConfig::Capsule capsule;
    capsule.id = 1004;
    capsule.coins = 2;
    mine.capsules = {capsule};
    // Capsule 1004 is put in the server's own shop, so the turn below has to be looked up there.
    road.s.server_shop = mine;
    road.s.turn_capsule(1004);
    approve();
    road.s.equip_item(0xC002);
    road.s.room_invite("Stranger");
    // Both strings are too long by design: the text is cut from 200 to 120 characters and the
    // receiver from 20 to 16.
    road.s.chat(proto::ChatLobby, std::string(200, 'c'), std::string(20, 't'));
    road.s.rev_seen = 9;
    Loadout kit;
    kit.weapons = {1, 2, 3, Loadout::kEmpty, Loadout::kEmpty, Loadout::kEmpty};
    road.s.set_loadout(4, kit);
    road.svc.answer(503, "{}");  // the service's answer does not hold the server back
    road.s.client.pump();
    // Refresh is the sign to stop: the messages read below must have arrived by then, or first()
    // reports them as missing.
    ASSERT_TRUE(road.run(&server, [&] { return server.got(proto::Msg::Refresh); }));

    const proto::Buy buy = server.first<proto::Buy>();
    EXPECT_EQ(buy.ware, uint16_t(gun.number));
    EXPECT_EQ(buy.approval, approval.substr(0, 40));
    const proto::SendGift gift = server.first<proto::SendGift>();
    EXPECT_EQ(gift.to, "Bee");
    EXPECT_EQ(gift.approval.size(), 40u);
    // first() gives the earliest Request of any op, so this also shows that no other Request went
    // out before the capsule's.
    const proto::Request turn = server.first<proto::Request>();
    EXPECT_EQ(turn.op, proto::RequestTurnCapsule);
    EXPECT_EQ(turn.a, 1004);
    EXPECT_EQ(turn.text.size(), 40u);
    EXPECT_EQ(server.first<proto::Equip>().item, 0xC002);
    EXPECT_EQ(server.first<proto::RoomInvite>().code_name, "Stranger");
    const proto::Chat chat = server.first<proto::Chat>();
    EXPECT_EQ(chat.text.size(), 120u);
    EXPECT_EQ(chat.to.size(), 16u);
    const proto::SetLoadout set = server.first<proto::SetLoadout>();
    EXPECT_EQ(set.force, 4);
    EXPECT_EQ(set.loadout, kit);
    EXPECT_EQ(server.first<proto::Refresh>().revision, 9u);
}

TEST(JoinRoad, APackIsDownloadedKeptAndNamedInReady) {
    PackServer packs;
    ScriptedServer server(packs.script);
    ASSERT_TRUE(server.started);
    Road road;
    // Without a folder check_manifest ends the join before anything is downloaded.
    road.s.cache_folder = packs.cache;
    std::string handed_id;
    // Plays the App's part: it notes the manifest id and accepts only if it gets one file with
    // exactly the served bytes. Returning false would fail the join, so reaching OnServer proves
    // the content as well. Nobody calls accept_packs() here, so 3000 bytes have to pass without
    // asking the player.
    road.s.packs_callback = [&](const std::vector<std::filesystem::path>& files, const eng::json::Value&,
                                const std::string& id, std::string*) {
        handed_id = id;
        return files.size() == 1 && eng::fs::read_file(files[0]) == std::optional<Bytes>(packs.script.pack);
    };
    ASSERT_TRUE(road.s.connect(road.address(server), road.now, 7, ""));
    ASSERT_TRUE(road.run(&server, [&] { return road.ended(); })) << road.s.join_error;
    ASSERT_EQ(road.s.state, Session::OnServer) << road.s.join_error;
    EXPECT_EQ(handed_id, packs.id);
    EXPECT_EQ(server.first<proto::Ready>().manifest_id, packs.id);
}

TEST(JoinRoad, LeavingDuringADownloadTellsTheServerToStopFirst) {
    PackServer packs;
    // The request is heard but not served, which holds the client in JoinDownloading for as long
    // as the test needs.
    packs.script.serve_pack = false;
    ScriptedServer server(packs.script);
    ASSERT_TRUE(server.started);
    Road road;
    road.s.cache_folder = packs.cache;
    ASSERT_TRUE(road.s.connect(road.address(server), road.now, 7, ""));
    ASSERT_TRUE(road.run(&server, [&] { return server.got(proto::Msg::ContentRequest); }));
    ASSERT_EQ(road.s.join_step, JoinDownloading);
    road.s.disconnect("cancelled");
    EXPECT_FALSE(road.s.pack_plan.has_value());
    // Kept outside the lambda so that a disconnection seen in one pass is not forgotten when the
    // next step clears the events.
    bool gone = false;
    ASSERT_TRUE(road.run(&server, [&] {
        for (const Event& e : server.events) gone = gone || e.kind == Event::disconnected;
        return gone;
    }));
    std::vector<proto::ContentRequest> requests;
    for (const Bytes& m : server.received) {
        // Every message is tried as a ContentRequest and those that do not decode are passed over.
        // Two must remain: the one that began the download and the stop, which had to arrive
        // before the connection closed.
        proto::ContentRequest r;
        if (proto::decode(m, r)) requests.push_back(r);
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].stop);
    EXPECT_TRUE(requests[1].stop);
    EXPECT_EQ(requests[1].pack, requests[0].pack);
    EXPECT_EQ(requests[1].offset, 0u);
}

TEST(JoinRoad, RefusalsEndTheJoinWithTheirSentence) {
    struct Case {
        const char* name;
        Script script;
        // The id given to connect(). 7 means picked from the list, 0 means a typed address, and an
        // answer with id 0 is worded differently in the two cases.
        uint64_t listed;
        int ticket_status;
        std::string text;
    } cases[] = {
        {"refused at hello", make([](Script& s) { s.refuse_hello = "This server is full."; }), 7, 200, "This server is full."},
        {"another server", make([](Script& s) { s.info_id = 9; }), 7, 200, kJoinOtherServer},
        {"id 0 for a listed server", make([](Script& s) { s.info_id = 0; }), 7, 200, kJoinOtherServer},
        {"not registered, typed", make([](Script& s) { s.info_id = 0; }), 0, 200, kJoinNotRegistered},
        {"ticket refused", Script{}, 7, 503, "Quorvane services are down; try again shortly."},
        {"kicked at join", make([](Script& s) { s.kick_at_join = "You are banned here."; }), 7, 200, "You are banned here."},
    };
    // Each case gets a fresh server and a fresh Road, so no state or event carries over from the
    // refusal before it.
    for (Case& c : cases) {
        ScriptedServer server(c.script);
        ASSERT_TRUE(server.started);
        Road road;
        road.ticket_status = c.ticket_status;
        ASSERT_TRUE(road.s.connect(road.address(server), road.now, c.listed, "")) << c.name;
        ASSERT_TRUE(road.run(&server, [&] { return road.ended(); })) << c.name;
        EXPECT_EQ(road.s.state, Session::Failed) << c.name;
        EXPECT_EQ(road.s.join_error, c.text) << c.name;
        EXPECT_TRUE(road.s.join_failed_event) << c.name;
        EXPECT_EQ(road.s.join_step, JoinNone) << c.name;
        EXPECT_FALSE(road.s.server_info.has_value()) << c.name;
    }
}

TEST(JoinRoad, ATypedAddressMayClaimOnlyTheListedServerThere) {
    // The address is typed (id 0) while the server claims id 7. The claim holds only if the list
    // has 7 at this very address and port, so the second round lists it one port further on.
    for (bool listed_there : {true, false}) {
        ScriptedServer server(Script{});
        ASSERT_TRUE(server.started);
        Road road;
        ServerEntry entry;
        entry.id = 7;
        entry.address = "127.0.0.1";
        entry.port = listed_there ? server.host.local_port() : uint16_t(server.host.local_port() + 1);
        road.s.servers.push_back(entry);
        ASSERT_TRUE(road.s.connect(road.address(server), road.now, 0, ""));
        ASSERT_TRUE(road.run(&server, [&] { return road.ended(); }));
        if (listed_there) {
            EXPECT_EQ(road.s.state, Session::OnServer) << road.s.join_error;
        } else {
            EXPECT_EQ(road.s.state, Session::Failed);
            EXPECT_EQ(road.s.join_error,
                      typed_join_refusal(road.s.servers, "127.0.0.1", server.host.local_port(), 7));
            EXPECT_FALSE(road.s.join_error.empty());
            // The join must stop before the Join message, so the ticket is never handed to a
            // server that claims another one's id.
            EXPECT_FALSE(server.got(proto::Msg::Join));
        }
    }
}

TEST(JoinRoad, EachSilentStepTimesOutAfterThirtySecondsOfTheSessionClock) {
    struct Case {
        const char* name;
        Script script;
        // The step in which the scripted silence leaves the client, and in which it must still be
        // just before the time-out.
        uint8_t step;
    } cases[] = {
        {"no ServerInfo", make([](Script& s) { s.answer_hello = false; }), JoinHelloSent},
        {"no manifest", make([](Script& s) { s.send_manifest = false; }), JoinJoinSent},
        {"no Welcome", make([](Script& s) { s.answer_ready = false; }), JoinReadySent},
    };
    for (Case& c : cases) {
        ScriptedServer server(c.script);
        ASSERT_TRUE(server.started);
        Road road;
        ASSERT_TRUE(road.s.connect(road.address(server), road.now, 7, ""));
        ASSERT_TRUE(road.run(&server, [&] { return road.s.join_step == c.step && road.s.state == Session::Connected; }))
            << c.name;
        // Both sides keep the connection alive while the clock runs; the join still waits.
        ASSERT_FALSE(road.run(&server, [&] { return road.ended(); }, 0.25, int((29.0) / 0.25)))
            << c.name << ": " << road.s.join_error;
        EXPECT_EQ(road.s.join_step, c.step) << c.name;
        // The run above took 116 passes of 0.25 s, 29 s, without an end. These 40 add 10 s, so the
        // time-out has to fall between about 29 and 39 s after the step was reached.
        ASSERT_TRUE(road.run(&server, [&] { return road.ended(); }, 0.25, 40)) << c.name;
        EXPECT_EQ(road.s.state, Session::Failed) << c.name;
        EXPECT_EQ(road.s.join_error, kJoinTimedOut) << c.name;
        EXPECT_TRUE(road.s.join_failed_event) << c.name;
    }
}

TEST(JoinRoad, NoServerAtTheAddress) {
    // A bound socket nobody reads: the datagrams go nowhere and nothing answers.
    ASSERT_TRUE(eng::net::startup());
    eng::net::UdpSocket silent;
    ASSERT_TRUE(silent.open(0, kLocal, false));
    Road road;
    ASSERT_TRUE(road.s.connect("127.0.0.1:" + std::to_string(silent.local_port()), road.now, 7, ""));
    // With no server to step, only the session's clock moves: up to 200 passes of 0.25 s, 50 s,
    // for the connection attempt to give up.
    ASSERT_TRUE(road.run(nullptr, [&] { return road.ended(); }, 0.25, 200));
    EXPECT_EQ(road.s.join_error, "The server did not answer.");
    EXPECT_TRUE(road.s.join_failed_event);
    silent.close();
    eng::net::cleanup();
}

TEST(JoinRoad, ConnectRefusesWhatItCannotStart) {
    {
        Road road;
        // 99999 is above 65535, the highest port there is, so connect() fails at once and the
        // session is Failed without a single pass.
        EXPECT_FALSE(road.s.connect("127.0.0.1:99999", road.now, 7, ""));
        EXPECT_EQ(road.s.join_error, kJoinNoAddress);
        EXPECT_EQ(road.s.state, Session::Failed);
    }
    {
        // The address is well formed here, so the missing sign-in is the one thing left to refuse.
        Road road(false);
        EXPECT_FALSE(road.s.connect("127.0.0.1:27240", road.now, 7, ""));
        EXPECT_EQ(road.s.join_error, kJoinNotSignedIn);
        EXPECT_EQ(road.s.state, Session::Failed);
    }
}

TEST(JoinRoad, SigningOutLeavesTheServer) {
    ScriptedServer server(Script{});
    ASSERT_TRUE(server.started);
    Road road;
    ASSERT_TRUE(road.s.connect(road.address(server), road.now, 7, ""));
    ASSERT_TRUE(road.run(&server, [&] { return road.ended(); }));
    ASSERT_EQ(road.s.state, Session::OnServer);
    road.s.ks_sign_out();
    // Leaving by one's own choice ends in Idle, unlike a kick or a refusal, which ends in Failed.
    EXPECT_EQ(road.s.state, Session::Idle);
    EXPECT_FALSE(road.s.server_info.has_value());
    bool gone = false;
    // The session has already let go, but its goodbye still needs passes to reach the server.
    ASSERT_TRUE(road.run(&server, [&] {
        for (const Event& e : server.events) gone = gone || e.kind == Event::disconnected;
        return gone;
    }));
}

TEST(JoinRoad, ALateTicketReplySendsNothing) {
    ScriptedServer server(Script{});
    ASSERT_TRUE(server.started);
    Road road;
    road.ticket_status = 0;  // held back below
    ASSERT_TRUE(road.s.connect(road.address(server), road.now, 7, ""));
    ASSERT_TRUE(road.run(&server, [&] { return road.s.join_step == JoinTicketAsked; }));
    // The ticket request is still open at this point, so the reply queued next belongs to a join
    // that no longer exists.
    road.s.disconnect("cancelled");
    road.svc.answer(200, R"({"ticket":"late"})");
    road.s.pump(road.now += 0.01);
    EXPECT_EQ(road.s.join_step, JoinNone);
    EXPECT_EQ(road.s.state, Session::Idle);
    EXPECT_FALSE(road.s.join_failed_event);
    // The condition is never true, so all 20 passes run and a Join sent by mistake would have time
    // to arrive. The result is not needed.
    road.run(&server, [] { return false; }, 0.01, 20);
    EXPECT_FALSE(server.got(proto::Msg::Join));
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// A reach answer as a server builds it for the token it was asked with.
Bytes reach_answer(uint64_t token) {
    Bytes a;
    a.reserve(256);
    // The string_view leaves out the closing zero, so the token starts right behind the four
    // letters, at byte 4.
    for (char c : std::string_view("QKVA")) a.push_back(uint8_t(c));
    eng::net::put(a, token);
    eng::net::put(a, uint32_t(25));
    eng::net::put(a, uint32_t(3));     // build
    eng::net::put(a, uint16_t(4));     // players
    eng::net::put(a, uint16_t(20));    // slots
    eng::net::put(a, uint8_t(2));      // lowest rank
    eng::net::put(a, uint32_t(1000));  // pack bytes
    eng::net::put(a, uint8_t(1));      // locked
    eng::net::put_string(a, "depot");
    eng::net::put_string(a, "Basement Server");
    eng::net::put_string(a, "abc123");
    // Padded with zeros to 256 bytes, the same length take_queries() expects of a query.
    a.resize(256, 0);
    return a;
}

// One session with three entries that all point at the same socket: a listed one, one the user
// added and This PC. A second socket plays a stranger. The first two entries share an address, so
// only the token tells their answers apart.
struct Reach {
    testing::FakeService svc;
    Session s;
    eng::net::UdpSocket server, stranger;
    bool up = false;

    Reach() {
        // The chain stops at the first failure and the test checks up before it uses either
        // socket.
        up = eng::net::startup() && server.open(0, kLocal, false) && stranger.open(0, kLocal, false);
        ServerEntry listed;
        listed.id = 5;
        listed.name = "Listed";
        listed.address = "127.0.0.1";
        listed.port = server.local_port();
        ServerEntry typed = listed;
        typed.id = 0;
        typed.name = "typed";
        typed.user_added = true;
        ServerEntry here;
        here.this_pc = true;
        here.address = "127.0.0.1";
        here.port = server.local_port();
        s.servers = {listed, typed, here};
    }
    ~Reach() {
        server.close();
        stranger.close();
        if (up) eng::net::cleanup();
    }
    // The queries that reached the server: their sources and tokens.
    std::vector<std::pair<eng::net::Address, uint64_t>> take_queries() {
        std::vector<std::pair<eng::net::Address, uint64_t>> out;
        uint8_t buffer[512];
        eng::net::Address from;
        // Reads until receive() returns a negative number, which empties the socket; a later call
        // therefore returns only newer queries.
        for (int n; (n = server.receive(from, buffer, sizeof buffer)) >= 0;) {
            EXPECT_EQ(n, 256);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "QKVQ");
            uint64_t token = 0;
            // The token fills bytes 4 to 11. It is copied out because that place in the buffer
            // need not be aligned for a 64-bit read.
            std::memcpy(&token, buffer + 4, 8);
            out.emplace_back(from, token);
        }
        return out;
    }
};

TEST(ReachQueries, AnswersAreMatchedByTokenAndSourceAndKeptThreeSeconds) {
    Reach r;
    ASSERT_TRUE(r.up);
    r.s.query_all_servers(10.0);
    auto queries = r.take_queries();
    ASSERT_EQ(queries.size(), 2u);  // never This PC
    // The queries come in the order of the entries: the first belongs to servers[0], the second to
    // servers[1]. Both are copied here, as queries is filled anew further down.
    const auto [client, token] = queries[0];
    const auto second = queries[1];

    // A stranger's echo and a wrong token change nothing.
    Bytes forged = reach_answer(token);
    // The token is right but the datagram comes from another port. The next one has it the other
    // way round: the right source and a token one too high.
    r.stranger.send_to(client, forged.data(), forged.size());
    Bytes wrong = reach_answer(token + 1);
    r.server.send_to(client, wrong.data(), wrong.size());
    r.s.pump(10.02);
    EXPECT_FALSE(r.s.servers[0].answered);

    Bytes right = reach_answer(token);
    r.server.send_to(client, right.data(), right.size());
    r.s.pump(10.05);
    const ServerEntry& e = r.s.servers[0];
    EXPECT_TRUE(e.answered);
    // Asked at 10.0 and read by the pump at 10.05: 50 ms by the session's clock, whatever real
    // time passed.
    EXPECT_EQ(e.ping_ms, 50);
    EXPECT_EQ(e.players, 4);
    EXPECT_EQ(e.slots, 20);
    EXPECT_EQ(e.min_rank, 2);
    EXPECT_TRUE(e.locked);
    EXPECT_EQ(e.pack_bytes, 1000u);
    EXPECT_EQ(e.build, 3u);
    EXPECT_EQ(e.hosting, "depot");
    EXPECT_EQ(e.manifest, "abc123");
    EXPECT_EQ(e.name, "Listed");  // a listed server keeps the service's name

    // The second query's answer comes after its 3 s: dropped.
    Bytes late = reach_answer(second.second);
    r.server.send_to(second.first, late.data(), late.size());
    // 13.1 is 3.1 s after the question, just past the limit, so even the right token from the
    // right source counts for nothing.
    r.s.pump(13.1);
    EXPECT_FALSE(r.s.servers[1].answered);
    EXPECT_EQ(r.s.servers[1].name, "typed");

    // Asked again in time, the entry the user added is answered and keeps the name he gave it.
    r.s.query_all_servers(20.0);
    queries = r.take_queries();
    ASSERT_EQ(queries.size(), 2u);
    Bytes answer = reach_answer(queries[1].second);
    r.server.send_to(queries[1].first, answer.data(), answer.size());
    r.s.pump(20.5);
    EXPECT_TRUE(r.s.servers[1].answered);
    // The answer calls itself "Basement Server", and that name must not replace the one already in
    // the entry.
    EXPECT_EQ(r.s.servers[1].name, "typed");
}

}  // namespace
}  // namespace lkv
