// Our web-trust code against the stand-in service, which was written apart from it: each side
// checks the other's reading of the formats.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "Engine/Core/encoding.h"
#include "Game/Server/Web/kesl_link.h"
#include "Game/Server/Web/used_tickets.h"
#include "Game/Trust/web_trust.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/web_stub.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;

// The seed is fixed, bytes 200, 199 and so on down to 169, so each call gives the same key pair:
// register_server() files its public half and the links sign with it.
lkv::ServerKey server_key() {
    std::array<uint8_t, 32> seed{};
    for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(200 - i);
    return lkv::ServerKey::from_seed(seed);
}

int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class StubTest : public ::testing::Test {
protected:
    // GTEST_SKIP and ASSERT_TRUE leave only this function, but gtest then passes over the test
    // body because the call comes from SetUp(). Both need the return type to stay void.
    void start(std::vector<std::string> args = {}) {
        const std::string why = WebStub::unavailable();
        if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
        std::string error;
        ASSERT_TRUE(stub.start(args, &error)) << error;
    }
    void SetUp() override { start(); }

    // A game server registered with our key; its id.
    uint64_t register_server() {
        Value s = Value::object();
        s["pubkey"] = eng::hex_encode(server_key().public_key);
        s["name"] = "Cross";
        const Value r = stub.admin_json("POST", "/_stub/server", s);
        EXPECT_GT(r.get("id").as_uint(), 0u) << r.dump();
        return r.get("id").as_uint();
    }

    // The stand-in's verdict on the last request to that path.
    std::string last_verdict(std::string_view path, int32_t* status = nullptr) {
        const Value log = stub.admin_json("GET", "/_stub/log?since=0");
        std::string verdict = "(none)";
        for (size_t i = 0; i < log.get("entries").size(); ++i) {
            const Value& e = log.get("entries").at(i);
            // Matching on the ending finds the path under a base path too. The loop does not stop
            // at a match, so the latest entry wins; with none the verdict stays "(none)" and
            // *status is not written.
            if (!e.get("path").as_string().ends_with(path)) continue;
            verdict = e.get("verify").as_string();
            if (status) *status = int32_t(e.get("status").as_int());
        }
        return verdict;
    }

    WebStub stub;
};

TEST_F(StubTest, StubTicketsParseAfterItsKeysAndEachFaultHasItsText) {
    std::string error;
    ASSERT_TRUE(lkvs::take_local_service_keys(stub.url(), 30, &error)) << error;
    EXPECT_EQ(eng::hex_encode(lkv::ticket_keys().slots[0].key), stub.slot0());

    Value a = Value::object();
    a["username"] = "crosscheck";
    a["password"] = "secret123";
    a["code_name"] = "Rook";
    a["xp"] = 4321;
    a["global_role"] = 2;
    const uint64_t aid = stub.admin_json("POST", "/_stub/account", a).get("id").as_uint();
    ASSERT_GT(aid, 0u);
    const uint64_t sid = register_server();

    auto mint = [&](Value extra) {
        extra["account"] = aid;
        extra["server"] = sid;
        return stub.admin_json("POST", "/_stub/ticket", extra);
    };
    const Value minted = mint(Value::object());
    const Value& p = minted.get("payload");
    lkv::Ticket t;
    ASSERT_TRUE(lkv::Ticket::parse(minted.get("ticket").as_string(), t, &error)) << error;
    EXPECT_EQ(t.aid, p.get("aid").as_uint());
    EXPECT_EQ(t.aid, aid);
    EXPECT_EQ(t.cn, p.get("cn").as_string());
    EXPECT_EQ(t.cn, "Rook");
    EXPECT_EQ(t.xp, p.get("xp").as_uint());
    EXPECT_EQ(t.rank, p.get("rank").as_int());
    EXPECT_EQ(t.grole, p.get("grole").as_uint());
    EXPECT_EQ(t.sid, sid);
    EXPECT_EQ(t.iat, p.get("iat").as_uint());
    EXPECT_EQ(t.exp, p.get("exp").as_uint());
    EXPECT_EQ(t.nonce, p.get("nonce").as_string());
    EXPECT_EQ(t.rev, p.get("rev").as_uint());
    EXPECT_EQ(t.gmute, p.get("gmute").as_uint());
    EXPECT_EQ(t.intent_friend, p.get("intent").get("friend").as_uint());
    EXPECT_EQ(t.intent_channel, p.get("intent").get("channel").as_uint());
    EXPECT_EQ(t.intent_room, p.get("intent").get("room").as_uint());

    // The server's own checks take the same ticket once.
    lkvs::UsedTickets used;
    const uint64_t now = uint64_t(unix_now());
    EXPECT_TRUE(lkvs::check_join_ticket(minted.get("ticket").as_string(), sid, now, used, t, &error)) << error;
    EXPECT_FALSE(lkvs::check_join_ticket(minted.get("ticket").as_string(), sid, now, used, t, &error));
    EXPECT_EQ(error, "That ticket has been used already.");

    // An empty error marks a ticket that has to parse. The sig_len rows sit on either side of the
    // 64 bytes of an Ed25519 signature; slot 7 is refused as malformed, while slot 3 is read and
    // then found to have no key.
    const struct {
        const char* fault;
        const char* error;
    } cases[] = {
        {R"({"v":2})", "a ticket this build cannot read"},
        {R"({"nonce_len":15})", "a ticket with parts missing"},
        {R"({"slot":7})", "not a ticket"},
        {R"({"sig_len":63})", "not a ticket"},
        {R"({"sig_len":65})", "not a ticket"},
        {R"({"slot":3})", "a ticket signed with a key this build does not know"},
        {R"({"flip":"signature"})", "a ticket whose signature does not check out"},
        {R"({"flip":"payload"})", "a ticket whose signature does not check out"},
        {R"({"fields":{"cn":""}})", "a ticket with parts missing"},
        {R"({"alphabet":"url"})", ""},
    };
    for (const auto& c : cases) {
        Value fault;
        ASSERT_TRUE(eng::json::parse(c.fault, fault));
        const std::string ticket = mint(std::move(fault)).get("ticket").as_string();
        ASSERT_FALSE(ticket.empty()) << c.fault;
        error.clear();
        EXPECT_EQ(lkv::Ticket::parse(ticket, t, &error), *c.error == 0) << c.fault;
        EXPECT_EQ(error, c.error) << c.fault;
    }

    // These are aimed at the checks that follow parsing: a ticket already expired, one issued an
    // hour ahead (3600 s), and a good one shown to server sid + 1.
    const struct {
        const char* fault;
        uint64_t server;
        const char* error;
    } joins[] = {
        {R"({"ttl":-100})", sid, "That ticket has run out: join again."},
        {R"({"iat_shift":3600})", sid, "That ticket is from the future: is this server's clock right?"},
        {R"({})", sid + 1, "That ticket is for another server."},
    };
    for (const auto& j : joins) {
        Value fault;
        ASSERT_TRUE(eng::json::parse(j.fault, fault));
        const std::string ticket = mint(std::move(fault)).get("ticket").as_string();
        EXPECT_FALSE(lkvs::check_join_ticket(ticket, j.server, uint64_t(unix_now()), used, t, &error)) << j.fault;
        EXPECT_EQ(error, j.error) << j.fault;
    }
    ASSERT_TRUE(lkv::take_service_keys(stub.url(), Value()));
}

TEST_F(StubTest, SignedRequestsAreTakenAndTamperingIsRefused) {
    const uint64_t sid = register_server();
    lkvs::KeslLink link;
    link.setup(stub.url(), sid, server_key(), {});

    Value body = Value::object();
    body["players"] = Value::array();
    // The only 1 in the body: the tampering below turns it into a 2, which keeps the JSON valid
    // and its length the same.
    body["n"] = 1;
    std::optional<lkvs::KeslReply> got;
    link.post("/v1/server/presence", body, [&](const lkvs::KeslReply& r) { got = r; });
    link.drain(60);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200) << got->error;
    EXPECT_EQ(last_verdict("/v1/server/presence"), "ok");

    // The same request with one body byte changed.
    const eng::net::HttpRequest request = link.make_request("POST", "/v1/server/presence", body.dump(), 30);
    eng::net::HttpRequest changed = request;
    const size_t one = changed.body.find('1');
    ASSERT_NE(one, std::string::npos);
    changed.body[one] = '2';
    // Sent ahead of the original, whose signature it shares: the 200 the original gets afterwards
    // shows that a refused request does not count as a use for the replay check.
    lkvs::KeslReply reply = lkvs::KeslLink::read_reply(eng::net::http_request(changed));
    EXPECT_EQ(reply.status, 401);
    EXPECT_FALSE(reply.error.empty());
    EXPECT_EQ(last_verdict("/v1/server/presence"), "bad_signature");

    // Unchanged it is taken once; sent again as it is, it is a replay.
    reply = lkvs::KeslLink::read_reply(eng::net::http_request(request));
    EXPECT_EQ(reply.status, 200) << reply.error;
    reply = lkvs::KeslLink::read_reply(eng::net::http_request(request));
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(last_verdict("/v1/server/presence"), "replay");

    // Signed a minute past the service's 300 s window: the margin covers a slow machine between
    // signing and the service reading its clock (the window's edge is the stub's own test).
    link.set_wall_clock([] { return unix_now() + 360; });
    // Without the reset an earlier reply would satisfy the ASSERT even if this callback never ran.
    got.reset();
    link.get("/v1/server/reach-jobs", [&](const lkvs::KeslReply& r) { got = r; });
    link.drain(60);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 401);
    EXPECT_FALSE(got->error.empty());
    EXPECT_EQ(last_verdict("/v1/server/reach-jobs"), "stale");

    // Another server's id with our key.
    lkvs::KeslLink other;
    // A new link, since the first one's clock now runs 360 s ahead and would make this request
    // stale. No server was registered as sid + 1000, so the refusal is about the id and not the
    // signature.
    other.setup(stub.url(), sid + 1000, server_key(), {});
    got.reset();
    other.get("/v1/server/reach-jobs", [&](const lkvs::KeslReply& r) { got = r; });
    other.drain(60);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 401);
    EXPECT_EQ(last_verdict("/v1/server/reach-jobs"), "unknown_server");
}

TEST_F(StubTest, ServerListBodyIsSignedWithTheLocalKey) {
    std::string error;
    ASSERT_TRUE(lkvs::take_local_service_keys(stub.url(), 30, &error)) << error;
    eng::net::HttpRequest request;
    request.url = lkv::join_url(stub.url(), "/v1/servers");
    const eng::net::HttpResponse r = eng::net::http_request(request);
    ASSERT_EQ(r.status, 200) << r.error;
    const std::string sig = r.header("x-kesl-sig");
    ASSERT_FALSE(sig.empty());
    EXPECT_TRUE(lkv::verify_signed_body(r.body, sig));
    std::string changed = r.body;
    changed[changed.size() / 2] ^= 1;
    EXPECT_FALSE(lkv::verify_signed_body(changed, sig));
    ASSERT_TRUE(lkv::take_service_keys(stub.url(), Value()));
    EXPECT_FALSE(lkv::verify_signed_body(r.body, sig));
}

TEST_F(StubTest, ReportAnswered503WaitsAndTheRetryPassDeliversIt) {
    const uint64_t sid = register_server();
    // Declared before link, so it is destroyed after it and the folder lasts as long as the link
    // may use it.
    kv1::data::fixtures::TempFolder dir("webstub");
    lkvs::KeslLink link;
    link.setup(stub.url(), sid, server_key(), dir / "pending");
    std::vector<uint64_t> settled;
    link.set_report_settled([&](uint64_t key) { settled.push_back(key); });

    Value force = Value::object();
    force["method"] = "POST";
    force["path"] = "/v1/server/report";
    force["status"] = 503;
    force["body"] = Value::object();
    // The forced 503 is spent by one request: nothing here lifts it, yet the retry below gets 200.
    ASSERT_FALSE(stub.admin_json("POST", "/_stub/force", force).is_null());

    // The cast comes before the shift because 1700000000 << 20 does not fit in 32 bits. The key is
    // 1782579200000005, which also names the pending file.
    const uint64_t key = (uint64_t(1700000000) << 20) | 5;
    Value report = Value::object();
    report["match_id"] = key;
    report["players"] = Value::array();
    std::optional<lkvs::KeslReply> got;
    link.report(key, report, [&](const lkvs::KeslReply& r) { got = r; });
    link.drain(60);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 503);
    const std::filesystem::path file = dir / "pending" / (std::to_string(key) + ".json");
    EXPECT_TRUE(std::filesystem::exists(file));

    link.retry_reports(60);  // the made-up server clock: a minute after start
    link.drain(60);
    int32_t status = 0;
    EXPECT_EQ(last_verdict("/v1/server/report", &status), "ok");
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(std::filesystem::exists(file));
    // Comparing the whole list also catches a key settled at the 503 or settled twice.
    EXPECT_EQ(settled, std::vector<uint64_t>{key});
}

class StubUnderBasePath : public StubTest {
protected:
    void SetUp() override { start({"--base-path", "/api"}); }
};

TEST_F(StubUnderBasePath, SignedPathCarriesTheBasePath) {
    const uint64_t sid = register_server();
    ASSERT_TRUE(stub.url().ends_with("/api/")) << stub.url();
    lkvs::KeslLink link;
    link.setup(stub.url(), sid, server_key(), {});
    std::optional<lkvs::KeslReply> got;
    link.get("/v1/server/reach-jobs", [&](const lkvs::KeslReply& r) { got = r; });
    link.drain(60);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 200) << got->error;
    EXPECT_EQ(last_verdict("/api/v1/server/reach-jobs"), "ok");
}

}  // namespace
