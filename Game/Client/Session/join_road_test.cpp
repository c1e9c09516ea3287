// The join road against a scripted game server on 127.0.0.1: Hello, ServerInfo, the ticket,
// Join, the manifest, Ready and Welcome, each refusal and each time-out. Both sides run on a
// clock the test advances; the pass counts are only hang guards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/Net/host.h"
#include "Game/Client/Session/session.h"
#include "Game/Client/Web/kesl_test_transport.h"

namespace lkv {
namespace {

using Bytes = std::vector<uint8_t>;
using eng::net::Event;

constexpr uint32_t kLocal = 0x7F000001;

// What the scripted server does at each step of the road.
struct Script {
    uint64_t info_id = 7;
    bool answer_hello = true;
    std::string refuse_hello;    // sent as Refused instead of ServerInfo
    bool early_welcome = false;  // a Welcome right after ServerInfo, out of turn
    std::string kick_at_join;    // the transport's goodbye instead of a manifest
    bool send_manifest = true;
    bool answer_ready = true;
};

template <class F>
Script make(F edit) {
    Script s;
    edit(s);
    return s;
}

class ScriptedServer {
public:
    explicit ScriptedServer(Script s) : script(std::move(s)) {
        started = host.start(0, 8, proto::kProtocolVersion, kLocal);
    }

    void step(double now) {
        events.clear();
        host.poll(now, events);
        for (Event& e : events) {
            if (e.kind == Event::connected) peer = e.peer;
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
            if (!script.refuse_hello.empty()) {
                send(proto::encode_refused(script.refuse_hello));
            } else if (script.answer_hello) {
                proto::ServerInfo info;
                info.server_id = script.info_id;
                info.name = "Scripted\x01 Server";
                send(proto::encode(info));
                if (script.early_welcome) send(proto::encode(proto::Welcome{99, "Too early", ""}));
            }
            break;
        case proto::Msg::Join:
            if (!script.kick_at_join.empty())
                host.kick(peer, script.kick_at_join);
            else if (script.send_manifest)
                send(proto::encode(proto::ManifestPart{0, 1, {}}));
            break;
        case proto::Msg::Ready:
            if (script.answer_ready) send(proto::encode(proto::Welcome{42, "Scripted", "Be nice."}));
            break;
        default:
            break;
        }
    }
};

struct Road {
    testing::FakeService svc;  // outlives the session, whose destructor still says goodbye
    Session s;
    double now = 100;
    int ticket_status = 200;

    explicit Road(bool signed_in = true) {
        svc.install(s.client);
        s.client.set_base("http://127.0.0.1:9/");
        s.local_clock = [] { return int64_t(1'700'000'000); };
        if (signed_in) {
            eng::json::Value reply = eng::json::Value::object();
            reply["token"] = "tok";
            reply["username"] = "me";
            s.take_sign_in(reply, false);
        }
        s.last_poll = 1e12;  // no event polls to answer here
        svc.sent.clear();
        svc.replies.clear();
    }
    // Answers the ticket request once it is out.
    void answer_ticket() {
        if (ticket_status == 0) return;
        for (const auto& sent : svc.sent) {
            if (!sent.answered && sent.request.url.ends_with("/v1/ticket") && svc.replies.empty()) {
                if (ticket_status == 200)
                    svc.answer(200, R"({"ticket":"tick-7","blocked_packs":["ABC"]})");
                else
                    svc.answer(ticket_status, "{}");
            }
        }
    }
    void pass(ScriptedServer* server, double dt) {
        now += dt;
        s.pump(now);
        s.flush(now);
        answer_ticket();
        if (server) server->step(now);
    }
    bool run(ScriptedServer* server, const std::function<bool()>& done, double dt = 0.01,
             int passes = 3000) {
        for (int i = 0; i < passes; ++i) {
            pass(server, dt);
            if (done()) return true;
        }
        return false;
    }
    bool ended() const { return s.state == Session::OnServer || s.state == Session::Failed; }
    std::string address(const ScriptedServer& server) const {
        return "127.0.0.1:" + std::to_string(server.host.local_port());
    }
};

TEST(JoinRoad, HelloToWelcome) {
    ScriptedServer server(make([](Script& s) { s.early_welcome = true; }));
    ASSERT_TRUE(server.started);
    Road road;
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
    EXPECT_EQ(server.first<proto::Ready>().manifest_id, "");
    ASSERT_TRUE(road.run(&server, [&] { return server.got(proto::Msg::ChatPrefs); }));

    // Once on the server, a kick is a disconnection with the server's reason.
    server.host.kick(server.peer, "Server restarting.");
    ASSERT_TRUE(road.run(&server, [&] { return road.s.disconnected_event; }));
    EXPECT_EQ(road.s.disconnect_text, "Server restarting.");
    EXPECT_EQ(road.s.state, Session::Failed);
    EXPECT_FALSE(road.s.server_info.has_value());
    EXPECT_FALSE(road.s.join_failed_event);
}

TEST(JoinRoad, RefusalsEndTheJoinWithTheirSentence) {
    struct Case {
        const char* name;
        Script script;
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
            EXPECT_FALSE(server.got(proto::Msg::Join));
        }
    }
}

TEST(JoinRoad, EachSilentStepTimesOutAfterThirtySecondsOfTheSessionClock) {
    struct Case {
        const char* name;
        Script script;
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
    ASSERT_TRUE(road.run(nullptr, [&] { return road.ended(); }, 0.25, 200));
    EXPECT_EQ(road.s.join_error, "The server did not answer.");
    EXPECT_TRUE(road.s.join_failed_event);
    silent.close();
    eng::net::cleanup();
}

TEST(JoinRoad, ConnectRefusesWhatItCannotStart) {
    {
        Road road;
        EXPECT_FALSE(road.s.connect("127.0.0.1:99999", road.now, 7, ""));
        EXPECT_EQ(road.s.join_error, kJoinNoAddress);
        EXPECT_EQ(road.s.state, Session::Failed);
    }
    {
        Road road(false);
        EXPECT_FALSE(road.s.connect("127.0.0.1:27240", road.now, 7, ""));
        EXPECT_EQ(road.s.join_error, kJoinNotSignedIn);
        EXPECT_EQ(road.s.state, Session::Failed);
    }
}

TEST(JoinRoad, ALateTicketReplySendsNothing) {
    ScriptedServer server(Script{});
    ASSERT_TRUE(server.started);
    Road road;
    road.ticket_status = 0;  // held back below
    ASSERT_TRUE(road.s.connect(road.address(server), road.now, 7, ""));
    ASSERT_TRUE(road.run(&server, [&] { return road.s.join_step == JoinTicketAsked; }));
    road.s.disconnect("cancelled");
    road.svc.answer(200, R"({"ticket":"late"})");
    road.s.pump(road.now += 0.01);
    EXPECT_EQ(road.s.join_step, JoinNone);
    EXPECT_EQ(road.s.state, Session::Idle);
    EXPECT_FALSE(road.s.join_failed_event);
    road.run(&server, [] { return false; }, 0.01, 20);
    EXPECT_FALSE(server.got(proto::Msg::Join));
}

}  // namespace
}  // namespace lkv
