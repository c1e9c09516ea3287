/*
 * Pins down what KeslClient sends and what it hands back. A FakeService takes the transport's
 * place: requests collect in its sent list, and the answers given to it reach the handlers when
 * the client is pumped, so each test controls both sides without a network. The last test leaves
 * the fake out and uses the HTTP queue that set_base makes, to check what destruction does with
 * waiting requests.
 */
#include "Game/Client/Web/kesl_client.h"

#include <gtest/gtest.h>

#include <optional>

#include "Game/Client/Web/kesl_test_transport.h"

namespace {

using eng::json::Value;
using lkv::KeslClient;
using lkv::KsReply;
using lkv::testing::FakeService;

// A client with an accepted address and the fake in place. The order in the constructor matters:
// set_base would make the real queue if the fake were not installed yet.
struct Fixture {
    KeslClient client;
    FakeService service;
    Fixture(std::string base = "https://kesl.example/api") {
        service.install(client);
        EXPECT_TRUE(client.set_base(std::move(base)));
    }
};

TEST(KeslClient, RequestsCarryAddressHeadersBodyAndTimeout) {
    struct Case {
        const char* what;
        std::string base;
        std::string token;
        bool post;
        Value body;
        std::string url;
        std::string sent_body;
    };
    Value one = Value::object();
    one["a"] = 1;
    one["b"] = "x";
    // The addresses end in two slashes, none or one, and the url column has a single slash at the
    // join each time. An empty token means that no Authorization header is expected.
    const Case cases[] = {
        {"GET, no token", "https://k.example/api//", "", false, {}, "https://k.example/api/v1/status",
         ""},
        {"GET, token", "https://k.example", "t0k", false, {}, "https://k.example/v1/me", ""},
        {"POST null body", "https://k.example/", "", true, {}, "https://k.example/v1/session", "{}"},
        {"POST object, token", "http://127.0.0.1:8787/", "abc", true, one,
         "http://127.0.0.1:8787/v1/poll", "{\"a\":1,\"b\":\"x\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.base);
        f.client.set_token(c.token);
        // The path is worked out from the token and body of the case, and must agree with the end
        // of its url column: a GET with a token asks for /v1/me, a POST with a null body for
        // /v1/session.
        const std::string path = !c.post ? (c.token.empty() ? "/v1/status" : "/v1/me")
                                 : c.body.is_null() ? "/v1/session"
                                                    : "/v1/poll";
        if (c.post) {
            // 30 differs from the default timeout of 15, so a post that ignored its argument would
            // show.
            f.client.post(path, c.body, {}, 30);
        } else {
            f.client.get(path, {}, 15);
        }
        ASSERT_EQ(f.service.sent.size(), 1u);
        const auto& r = f.service.last();
        EXPECT_EQ(r.method, c.post ? "POST" : "GET");
        EXPECT_EQ(r.url, c.url);
        EXPECT_EQ(r.body, c.sent_body);
        EXPECT_EQ(r.timeout, c.post ? 30 : 15);
        EXPECT_EQ(FakeService::header(r, "Content-Type"), c.post ? "application/json" : "");
        // The header lookup gives "" for a missing header too, so has_header is needed to tell
        // absent from empty.
        EXPECT_EQ(FakeService::has_header(r, "Content-Type"), c.post);
        EXPECT_EQ(FakeService::has_header(r, "Authorization"), !c.token.empty());
        if (!c.token.empty()) {
            EXPECT_EQ(FakeService::header(r, "Authorization"), "Bearer " + c.token);
        }
    }
}

TEST(KeslClient, TokenClearedAfterQueueingStaysOnTheQueuedRequest) {
    Fixture f;
    f.client.set_token("abc");
    f.client.get("/v1/me", {});
    f.client.set_token("");
    f.client.get("/v1/me", {});
    // The header text is built as the request is queued, so set_token reaches later requests only.
    EXPECT_EQ(FakeService::header(f.service.sent[0].request, "Authorization"), "Bearer abc");
    EXPECT_FALSE(FakeService::has_header(f.service.sent[1].request, "Authorization"));
}

TEST(KeslClient, EveryReplyClassReadsAsThePlayerSeesIt) {
    struct Case {
        const char* what;
        int32_t status;
        std::string body;
        std::string transport_error;
        int32_t want_status;
        std::string want_error;
        std::string want_code;
        std::string want_text;
    };
    const std::string down = "Quorvane services are down; try again shortly.";
    // want_error is what adapt stores and want_text what failure_text shows; they part at status 0
    // and 5xx, where "busy" is stored but the fixed line is shown. The last row is valid JSON, but
    // its 100 nested arrays pass the limit of 64 and it reads as a 502. Rows that succeed leave
    // want_text empty, as it is compared only for failures.
    const Case cases[] = {
        {"2xx object", 200, R"({"a":1})", "", 200, "", "", ""},
        {"2xx empty", 204, "", "", 204, "", "", ""},
        {"refusal with error and code", 401, R"({"error":"Your sign-in has run out.","code":"signed_out"})",
         "", 401, "Your sign-in has run out.", "signed_out", "Your sign-in has run out."},
        {"refusal without error", 403, "", "", 403, "Quorvane refused that (HTTP 403).", "",
         "Quorvane refused that (HTTP 403)."},
        {"refusal, error not a string", 409, R"({"error":5,"code":["x"]})", "", 409,
         "Quorvane refused that (HTTP 409).", "", "Quorvane refused that (HTTP 409)."},
        {"refusal as array", 400, R"(["error","code"])", "", 400, "Quorvane refused that (HTTP 400).",
         "", "Quorvane refused that (HTTP 400)."},
        {"no answer", 0, "", "could not connect", 0, "could not connect", "",
         "Quorvane services cannot be reached; try again shortly."},
        {"transport error after a status", 200, "{}", "timed out", 0, "timed out", "",
         "Quorvane services cannot be reached; try again shortly."},
        {"5xx", 503, R"({"error":"busy","code":"x"})", "", 503, "busy", "x", down},
        {"2xx not JSON", 200, "<html>", "", 502, "Quorvane answered something that could not be read.",
         "", down},
        {"4xx not JSON", 404, "not found", "", 502,
         "Quorvane answered something that could not be read.", "", down},
        {"too deep", 200, std::string(100, '[') + std::string(100, ']'), "", 502,
         "Quorvane answered something that could not be read.", "", down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        std::optional<KsReply> got;
        f.client.get("/v1/x", [&](const KsReply& r) { got = r; });
        eng::net::HttpResponse answer;
        answer.status = c.status;
        answer.body = c.body;
        answer.error = c.transport_error;
        // Pushed by hand so that a row can carry a transport error beside its status.
        f.service.replies.push_back(answer);
        EXPECT_FALSE(got) << "handlers run only in the pump";
        f.client.pump();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->status, c.want_status);
        EXPECT_EQ(got->error, c.want_error);
        EXPECT_EQ(got->code, c.want_code);
        // ok looks at the status alone, so this also checks that adapt fills error for every
        // failing row and leaves it empty for the 2xx ones.
        EXPECT_EQ(got->ok(), c.want_error.empty());
        if (!got->ok()) {
            EXPECT_EQ(got->failure_text(), c.want_text);
        }
        // The 502 rows all come from unreadable bodies, which leave json null but keep the raw
        // body. A service's own 502 with readable JSON would keep its json, so such a row would
        // not fit this check.
        if (c.want_status == 502 || c.want_status == 0) {
            EXPECT_TRUE(got->json.is_null());
        }
        if (c.want_status == 0) {
            EXPECT_TRUE(got->body.empty());
        }
    }
}

TEST(KeslClient, SignatureHeaderAndBodyReachTheReply) {
    Fixture f;
    std::optional<KsReply> got;
    f.client.get("/v1/servers", [&](const KsReply& r) { got = r; });
    f.service.answer(200, R"({"servers":[]})", {{"x-kesl-sig", "0.c2ln"}});
    f.client.pump();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sig, "0.c2ln");
    // The raw text must survive beside the parsed json, since text written again from json need
    // not match the bytes received.
    EXPECT_EQ(got->body, R"({"servers":[]})");
    EXPECT_TRUE(got->json.get("servers").is_array());
}

TEST(KeslClient, WithoutAnAddressTheHandlerRunsAtOnce) {
    KeslClient client;
    std::optional<KsReply> got;
    client.get("/v1/status", [&](const KsReply& r) { got = r; });
    // Filled before any pump: with no queue and no address, send calls the handler inside get.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 0);
    EXPECT_EQ(got->error, "Quorvane address is not set.");
    EXPECT_EQ(got->failure_text(), "Quorvane services cannot be reached; try again shortly.");
    client.pump();  // no queue: nothing happens
    client.drain(0.01);
}

// The password and the bearer token must never travel in the clear off this machine.
TEST(KeslClient, PlainHttpIsTakenOnlyTowardsThisMachine) {
    struct Case {
        const char* base;
        bool taken;
    };
    const Case cases[] = {
        {"https://kesl.example/api", true},  {"http://127.0.0.1:8787/", true},
        {"http://localhost:1/", true},       {"http://[::1]:9/", true},
        {"http://kesl.example/api", false},  {"http://127.0.0.1.example/", false},
        {"ftp://kesl.example/", false},      {"kesl.example", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        KeslClient client;
        FakeService service;
        service.install(client);
        std::string error;
        EXPECT_EQ(client.set_base(c.base, &error), c.taken);
        EXPECT_EQ(error.empty(), c.taken);
        client.set_token("secret");
        std::optional<KsReply> got;
        client.post("/v1/session", Value::object(), [&](const KsReply& r) { got = r; });
        // A taken address leaves one request waiting and got still empty; a refused one queues
        // nothing and has already called the handler with status 0.
        EXPECT_EQ(service.sent.size(), c.taken ? 1u : 0u);
        if (!c.taken) {
            ASSERT_TRUE(got);
            EXPECT_EQ(got->status, 0);
            // Only the fixed part of the message is compared, as the reason after it comes from
            // the address check.
            EXPECT_NE(got->error.find("refused"), std::string::npos) << got->error;
        }
    }
    // A refused address does not keep the one set before it.
    KeslClient client;
    FakeService service;
    service.install(client);
    ASSERT_TRUE(client.set_base("https://kesl.example/"));
    EXPECT_FALSE(client.set_base("http://kesl.example/"));
    client.get("/v1/status", {});
    EXPECT_TRUE(service.sent.empty());
}

TEST(KeslClient, EmptyHandlersDropTheReplyAndHandlersMayQueueMore) {
    Fixture f;
    f.client.get("/v1/a", {});
    int second = 0;
    // The handler for /v1/b queues /v1/c while the pump is running callbacks, so the transport
    // must bear an enqueue at that point. Three answers are ready, one for each request, and the
    // second pump covers a transport that leaves the new request for its next poll; either way
    // second must end at 1.
    f.client.get("/v1/b", [&](const KsReply&) { f.client.get("/v1/c", [&](const KsReply&) { ++second; }); });
    f.service.answer(200, "{}");
    f.service.answer(200, "{}");
    f.service.answer(200, "{}");
    f.client.pump();
    f.client.pump();
    EXPECT_EQ(f.service.sent.size(), 3u);
    EXPECT_EQ(second, 1);
}

// The real queue: destroying the client with requests queued runs none of their handlers.
TEST(KeslClient, DestroyedClientRunsNoQueuedHandler) {
    int ran = 0;
    {
        KeslClient client;
        ASSERT_TRUE(client.set_base("http://127.0.0.1:9/"));
        // No pump or drain is called, so only the destructor could run these handlers. They hold
        // ran by reference, which is why it is declared outside the client's scope.
        for (int i = 0; i < 5; ++i) client.get("/v1/status", [&](const KsReply&) { ++ran; }, 1);
    }
    EXPECT_EQ(ran, 0);
}

}  // namespace
