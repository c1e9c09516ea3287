#include "Game/Client/Web/server_list.h"

#include <gtest/gtest.h>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Trust/web_trust.h"

namespace {

using eng::json::Value;
using lkv::ServerEntry;

const lkv::ServerKey& signer() {
    static const lkv::ServerKey key = [] {
        std::array<uint8_t, 32> seed{};
        for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(7 * i + 3);
        return lkv::ServerKey::from_seed(seed);
    }();
    return key;
}

// The signer's public key in slot 0, as a service on this machine installs it.
void install_signer() {
    Value keys = Value::object();
    keys["0"] = eng::hex_encode(signer().public_key);
    ASSERT_TRUE(lkv::take_service_keys("http://127.0.0.1:8787/", keys));
}

std::string sign(std::string_view body, std::string slot = "0", size_t length = 64) {
    const auto sig = eng::crypto::ed25519_sign(
        {reinterpret_cast<const uint8_t*>(body.data()), body.size()}, signer().seed,
        signer().public_key);
    std::vector<uint8_t> bytes(sig.begin(), sig.end());
    bytes.resize(length, 0);
    return slot + "." + eng::base64_encode(bytes);
}

Value parse(std::string_view text) {
    Value v;
    EXPECT_TRUE(eng::json::parse(text, v)) << text;
    return v;
}

Value server(uint64_t id, bool official = false, std::string address = "10.0.0.1") {
    Value s = Value::object();
    s["id"] = id;
    s["name"] = "S" + std::to_string(id);
    s["address"] = address;
    s["official"] = official;
    return s;
}

std::string list_body(const std::vector<Value>& entries, uint64_t time = 1700000000) {
    Value body = Value::object();
    Value& list = body["servers"];
    list = Value::array();
    for (const Value& e : entries) list.push(e);
    body["time"] = time;
    return body.dump();
}

ServerEntry user_added(std::string name) {
    ServerEntry e;
    e.name = std::move(name);
    e.address = "192.168.1.9";
    e.user_added = true;
    return e;
}

std::vector<std::string> names(const std::vector<ServerEntry>& list) {
    std::vector<std::string> out;
    for (const ServerEntry& e : list) out.push_back(e.name);
    return out;
}

TEST(ServerEntryReader, NumbersAreCappedAndMistypedMembersTakeDefaults) {
    struct Case {
        const char* json;
        uint16_t port;
        uint8_t tier;
        uint16_t players;
        uint32_t pack_bytes;
        bool official;
    };
    const Case cases[] = {
        {R"({})", 27240, 0, 0, 0, false},
        {R"({"port":-1,"tier":300,"players":70000,"pack_bytes":5000000000,"official":1})", 27240,
         255, 65535, 4294967295u, true},
        {R"({"port":70000,"tier":2.9,"players":"12","pack_bytes":-4,"official":"yes"})", 65535, 2,
         0, 0, false},
        {R"({"port":null,"tier":true,"players":12.7,"official":0})", 27240, 0, 12, 0, false},
    };
    for (const Case& c : cases) {
        const ServerEntry e = lkv::read_server_entry(parse(c.json));
        EXPECT_EQ(e.port, c.port) << c.json;
        EXPECT_EQ(e.tier, c.tier) << c.json;
        EXPECT_EQ(e.players, c.players) << c.json;
        EXPECT_EQ(e.pack_bytes, c.pack_bytes) << c.json;
        EXPECT_EQ(e.official, c.official) << c.json;
        EXPECT_EQ(e.ping_ms, -1);
        EXPECT_FALSE(e.user_added || e.this_pc || e.answered);
    }
}

TEST(ServerEntryReader, TextsAreCleanedToTheirCapsOrTakenAsSent) {
    Value v = Value::object();
    v["id"] = 9223372036854775807ll;
    v["name"] = std::string(60, 'n');
    v["region"] = "  Europe\x01 West  ";
    v["description"] = 42;
    v["owner"] = std::string(20, 'o');
    v["address"] = " host.example ";
    v["manifest"] = "m\x01";
    const ServerEntry e = lkv::read_server_entry(v);
    EXPECT_EQ(e.id, 9223372036854775807ull);
    EXPECT_EQ(e.name, std::string(48, 'n'));
    EXPECT_EQ(e.region, "Europe West");
    EXPECT_EQ(e.description, "");
    EXPECT_EQ(e.owner, std::string(16, 'o'));
    EXPECT_EQ(e.address, " host.example ");  // as sent
    EXPECT_EQ(e.manifest, "m\x01");
}

// A server's message of the day was kept as sent, of any length: now cleaned and cut to 512
// bytes without splitting a character.
TEST(ServerEntryReader, MotdIsCleanedAndCutOnACharacterBoundary) {
    const std::string han = "\xED\x95\x9C";  // one three-byte character
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "Welcome!", "Welcome!"},
        {"controls dropped, ends trimmed", "  Line\none\t\x7f \r\n", "Lineone"},
        {"C1 control dropped", "a\xC2\x85" "b", "ab"},
        {"UTF-8 kept", "Hi " + han, "Hi " + han},
        {"broken bytes dropped", "a\xFF\xFE" "b\xE2\x82", "ab"},
        {"long text cut at 512", std::string(600, 'm'), std::string(512, 'm')},
        {"character that would cross 512 goes", std::string(510, 'm') + han,
         std::string(510, 'm')},
        {"character ending at 512 stays", std::string(509, 'm') + han,
         std::string(509, 'm') + han},
        {"cut after cleaning", std::string(100, '\x01') + std::string(512, 'm') + "tail",
         std::string(512, 'm')},
    };
    for (const Case& c : cases) {
        Value v = Value::object();
        v["motd"] = c.in;
        EXPECT_EQ(lkv::read_server_entry(v).motd, c.out) << c.what;
    }
    Value v = Value::object();
    v["motd"] = 5;
    EXPECT_EQ(lkv::read_server_entry(v).motd, "");
}

class SignedList : public ::testing::Test {
protected:
    void SetUp() override { install_signer(); }
    void TearDown() override { lkv::take_service_keys("http://127.0.0.1:8787/", Value()); }

    bool take(const std::string& body, const std::string& sig) {
        uint64_t time = 0;
        return lkv::take_server_list(body, sig, parse(body), list, time, error);
    }

    std::vector<ServerEntry> list;
    std::string error;
};

TEST_F(SignedList, RefusesAnythingButTheExactSignedBody) {
    const std::string body = list_body({server(1), server(2)});
    const std::string good = sign(body);
    std::string changed = body;
    changed[changed.find("S2")] = 'T';
    struct Case {
        const char* what;
        std::string body;
        std::string sig;
    };
    const Case cases[] = {
        {"one body byte changed", changed, good},
        {"slot 4", body, "4" + good.substr(1)},
        {"slot without a key", body, "3" + good.substr(1)},
        {"built-in slot, other signer", body, "1" + good.substr(1)},
        {"63-byte signature", body, sign(body, "0", 63)},
        {"65-byte signature", body, sign(body, "0", 65)},
        {"no slot", body, good.substr(2)},
        {"no header", body, ""},
        {"not base64", body, "0.!!!!"},
    };
    list = {user_added("Mine")};
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(take(c.body, c.sig)) << c.what;
        EXPECT_EQ(error, lkv::kServerListForged) << c.what;
        EXPECT_EQ(names(list), std::vector<std::string>{"Mine"}) << c.what;
    }
    EXPECT_TRUE(take(body, good)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(names(list), (std::vector<std::string>{"S1", "S2", "Mine"}));
}

TEST_F(SignedList, OfficialFirstInReplyOrderThenTheUserAddedOnes) {
    for (const size_t plain : {size_t(10), size_t(40)}) {  // the sort is stable at every size
        std::vector<Value> entries;
        std::vector<std::string> expected = {"S901", "S902"};
        for (size_t i = 1; i <= plain; ++i) {
            entries.push_back(server(i));
            expected.push_back("S" + std::to_string(i));
        }
        entries.push_back(server(901, true));
        entries.push_back(server(902, true));
        expected.push_back("Mine");
        expected.push_back("Also mine");
        list = {user_added("Mine"), user_added("Also mine")};
        const std::string body = list_body(entries);
        ASSERT_TRUE(take(body, sign(body)));
        EXPECT_EQ(names(list), expected);
    }
}

TEST_F(SignedList, KeepsReachResultsByIdAndDropsEntriesWithoutIdOrAddress) {
    ServerEntry old = lkv::read_server_entry(server(5));
    old.ping_ms = 42;
    old.answered = true;
    old.hosting = "Deathmatch";
    list = {old, lkv::read_server_entry(server(6))};

    Value no_address = server(8);
    no_address["address"] = "";
    Value twin = server(5);
    twin["name"] = "Twin";
    const std::string body = list_body({server(0), no_address, server(5), twin, server(7)});
    ASSERT_TRUE(take(body, sign(body)));
    ASSERT_EQ(names(list), (std::vector<std::string>{"S5", "Twin", "S7"}));
    for (size_t i : {0, 1}) {
        EXPECT_EQ(list[i].ping_ms, 42);
        EXPECT_TRUE(list[i].answered);
        EXPECT_EQ(list[i].hosting, "Deathmatch");
    }
    EXPECT_EQ(list[2].ping_ms, -1);

    // A signed reply without an array of servers leaves only the servers the user added.
    list.push_back(user_added("Mine"));
    const std::string empty = R"({"servers":{"id":1}})";
    ASSERT_TRUE(take(empty, sign(empty)));
    EXPECT_EQ(names(list), std::vector<std::string>{"Mine"});
}

// The load through the session's client, with a scripted service.
class ListLoad : public SignedList {
protected:
    void SetUp() override {
        SignedList::SetUp();
        service.install(session.client);
        session.client.set_base("http://127.0.0.1:8787/");
        session.local_clock = [] { return int64_t(1699999000); };
        servers.query_all_servers = [this] { ++queries; };
        servers.servers = {user_added("Mine")};
    }

    void answer_list(int32_t status, const std::string& body, const std::string& sig) {
        service.answer(status, body, {{"x-kesl-sig", sig}});
        session.client.pump();
    }

    lkv::WebSession session;
    lkv::testing::FakeService service;
    lkv::ServerList servers{session};
    int queries = 0;
};

TEST_F(ListLoad, AsksStatusFirstThenTheListAndOnlyOnceAtATime) {
    servers.request_servers(12.5);
    servers.request_servers(13.0);  // the same frame's second call changes nothing
    ASSERT_EQ(service.sent.size(), 1u);
    EXPECT_EQ(service.last().method, "GET");
    EXPECT_EQ(service.last().url, "http://127.0.0.1:8787/v1/status");
    EXPECT_EQ(servers.servers_asked_at, 12.5);
    EXPECT_TRUE(servers.servers_loading);

    service.answer(200, R"({"news":"hi"})");
    session.client.pump();
    ASSERT_EQ(service.sent.size(), 2u);
    EXPECT_EQ(service.last().url, "http://127.0.0.1:8787/v1/servers");
    EXPECT_EQ(service.last().body, "");
    EXPECT_FALSE(service.has_header(service.last(), "Content-Type"));
    EXPECT_TRUE(session.web.status_received);
    EXPECT_FALSE(session.web.service_down);

    const std::string body = list_body({server(3)}, 1700000000);
    answer_list(200, body, sign(body));
    EXPECT_FALSE(servers.servers_loading);
    EXPECT_EQ(servers.servers_error, "");
    EXPECT_EQ(names(servers.servers), (std::vector<std::string>{"S3", "Mine"}));
    EXPECT_EQ(session.web.clock_offset, 1000);
    EXPECT_EQ(queries, 1);

    // With the status known, the next load asks for the list at once.
    servers.request_servers(50);
    EXPECT_EQ(service.sent.size(), 3u);
    EXPECT_EQ(service.last().url, "http://127.0.0.1:8787/v1/servers");
}

TEST_F(ListLoad, AFailedStatusEndsTheLoadAndIsAskedAgainNextTime) {
    servers.request_servers(1);
    service.answer(503, "");
    session.client.pump();
    EXPECT_EQ(service.sent.size(), 1u);
    EXPECT_TRUE(session.web.service_down);
    EXPECT_FALSE(servers.servers_loading);
    EXPECT_EQ(servers.servers_error, "Quorvane services are down; try again shortly.");

    servers.request_servers(40);
    EXPECT_EQ(servers.servers_error, "");
    EXPECT_EQ(service.last().url, "http://127.0.0.1:8787/v1/status");
}

TEST_F(ListLoad, EachFailedListReplyKeepsTheListClockAndQueries) {
    const std::string good = list_body({server(3)});
    std::string changed = good;
    changed[changed.find("S3")] = 'X';
    struct Case {
        const char* what;
        bool transport_error;
        int32_t status;
        std::string body;
        std::string sig;
        std::string error;
    };
    const Case cases[] = {
        {"no answer", true, 0, "", "", "Quorvane services cannot be reached; try again shortly."},
        {"refusal with error", false, 403, R"({"error":"Not for you.","code":"no"})", "",
         "Not for you."},
        {"refusal without error", false, 404, R"([1])", "", "Quorvane refused that (HTTP 404)."},
        {"service down", false, 500, "", "", "Quorvane services are down; try again shortly."},
        {"not JSON", false, 200, "<html>", sign("<html>"),
         "Quorvane services are down; try again shortly."},
        {"one byte changed", false, 200, changed, sign(good), lkv::kServerListForged},
    };
    session.web.status_received = true;
    session.web.clock_offset = 77;
    for (const Case& c : cases) {
        servers.request_servers(0);
        if (c.transport_error)
            service.fail("timed out");
        else
            service.answer(c.status, c.body, {{"x-kesl-sig", c.sig}});
        session.client.pump();
        EXPECT_FALSE(servers.servers_loading) << c.what;
        EXPECT_EQ(servers.servers_error, c.error) << c.what;
        EXPECT_EQ(names(servers.servers), std::vector<std::string>{"Mine"}) << c.what;
        EXPECT_EQ(session.web.clock_offset, 77) << c.what;
        EXPECT_EQ(queries, 0) << c.what;
    }
    // A list without a time leaves the clock offset as it was.
    const std::string timeless = R"({"servers":[]})";
    servers.request_servers(0);
    answer_list(200, timeless, sign(timeless));
    EXPECT_EQ(servers.servers_error, "");
    EXPECT_EQ(session.web.clock_offset, 77);
    EXPECT_EQ(queries, 1);
}

// A typed address once got a ticket for whatever id the server there claimed, so a rogue server
// could obtain another server's ticket and relay it.
TEST(TypedJoin, TicketOnlyForTheListedServerAtThatSameAddress) {
    std::vector<ServerEntry> list(3);
    list[0].id = 7;
    list[0].name = "Seven";
    list[0].address = "Game.Example.net";
    list[0].port = 27240;
    list[1] = user_added("Typed before");
    list[2].id = 9;
    list[2].this_pc = true;
    list[2].address = "127.0.0.1";
    const std::string not_listed =
        "That server is not on the Quorvane server list, so it cannot be joined by its address; "
        "refresh the list and join it from there.";
    const std::string elsewhere =
        "That server calls itself \"Seven\" from the server list, but that server is at another "
        "address; join it from the list.";
    struct Case {
        const char* host;
        uint16_t port;
        uint64_t claimed;
        std::string refusal;
    };
    const Case cases[] = {
        {"game.example.net", 27240, 7, ""},
        {" Game.Example.net ", 27240, 7, ""},
        {"rogue.example.net", 27240, 7, elsewhere},
        {"game.example.net", 27241, 7, elsewhere},
        {"game.example.net", 27240, 8, not_listed},
        {"192.168.1.9", 27240, 0, not_listed},
        {"127.0.0.1", 27240, 9, not_listed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lkv::typed_join_refusal(list, c.host, c.port, c.claimed), c.refusal)
            << c.host << ":" << c.port << " id " << c.claimed;
    EXPECT_EQ(lkv::typed_join_refusal({}, "game.example.net", 27240, 7), not_listed);
}

}  // namespace
