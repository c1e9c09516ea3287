#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "Engine/Net/http.h"
#include "Engine/Net/http_test_server.h"

namespace eng::net {
namespace {

using testing::http_answer;
using testing::ReceivedRequest;
using testing::TestCertificate;
using testing::TestHttpServer;

// Real-time bounds here are hang guards only, far beyond what a loaded machine needs.
constexpr double kHangGuard = 30;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t count_lines(const std::string& head, std::string_view lower_prefix) {
    size_t n = 0, at = 0;
    std::string lower = head;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    while ((at = lower.find(std::string("\r\n") + std::string(lower_prefix), at)) != std::string::npos) {
        ++n;
        ++at;
    }
    return n;
}

TEST(WebAddress, ParseAndCheck) {
    struct Case {
        const char* url;
        const char* error;  // empty: allowed
        const char* host;
        uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        {"https://example.com", "", "example.com", 443, "/"},
        {"https://example.com:8443/v1/x?y=1", "", "example.com", 8443, "/v1/x?y=1"},
        {"http://127.0.0.1:8080/status", "", "127.0.0.1", 8080, "/status"},
        {"http://localhost/", "", "localhost", 80, "/"},
        {"http://127.9.8.7/", "", "127.9.8.7", 80, "/"},
        {"http://[::1]:8443/a", "", "::1", 8443, "/a"},
        {"https://[::1]junk/a", "", "::1", 443, "/a"},
        {"https://h:0x1BB/", "", "h", 443, "/"},
        {"http://example.com/", "only https may be used off this machine: ", "", 0, ""},
        // A host that only begins like a loopback address is a name.
        {"http://127.evil.example/", "only https may be used off this machine: ", "", 0, ""},
        {"http://127.0.0.1.evil.example/", "only https may be used off this machine: ", "", 0, ""},
        {"http://127.0.0.01/", "only https may be used off this machine: ", "", 0, ""},
        {"http://127.1/", "only https may be used off this machine: ", "", 0, ""},
        {"http://127.0.0.256/", "only https may be used off this machine: ", "", 0, ""},
        {"http://[::2]/", "only https may be used off this machine: ", "", 0, ""},
        // User information would send the request to the host after the "@".
        {"http://127.0.0.1@evil.example/", "not a web address: ", "", 0, ""},
        {"https://user:pass@example.com/", "not a web address: ", "", 0, ""},
        {"http://localhost?.evil.example/", "not a web address: ", "", 0, ""},
        {"http://localhost#@evil.example/", "not a web address: ", "", 0, ""},
        {"ftp://example.com/", "not a web address: ", "", 0, ""},
        {"HTTPS://example.com/", "not a web address: ", "", 0, ""},
        {"https://", "not a web address: ", "", 0, ""},
        {"https:///path", "not a web address: ", "", 0, ""},
        {"https://host:0/", "not a web address: ", "", 0, ""},
        {"https://host:70000/", "not a web address: ", "", 0, ""},
        {"https://host:/", "not a web address: ", "", 0, ""},
        {"https://[::1/", "not a web address: ", "", 0, ""},
        {"https://:443/", "not a web address: ", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error = "unchanged";
        const bool ok = check_web_address(c.url, &error);
        EXPECT_EQ(ok, *c.error == 0);
        if (!ok) {
            EXPECT_EQ(error, std::string(c.error) + c.url);
            continue;
        }
        EXPECT_EQ(error, "unchanged");
        Url url;
        ASSERT_TRUE(parse_url(c.url, url));
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.path, c.path);
    }
    EXPECT_FALSE(check_web_address("nope", nullptr));

    Url url;
    ASSERT_TRUE(parse_url("http://[::1]/x", url));
    EXPECT_EQ(rebuild_url(url), "http://[::1]:80/x");
    ASSERT_TRUE(parse_url("https://h:0x1BB", url));
    EXPECT_EQ(rebuild_url(url), "https://h:443/");
}

TEST(WebAddress, HeaderLookupIsExact) {
    HttpResponse r;
    r.headers = {{"content-length", "5"}, {"x-a", "1"}, {"x-a", "2"}};
    EXPECT_EQ(r.header("content-length"), "5");
    EXPECT_EQ(r.header("Content-Length"), "");
    EXPECT_EQ(r.header("x-a"), "1");
}

TEST(Http, PlainExchangeOnLoopback) {
    TestHttpServer server([](const ReceivedRequest& request, TestHttpServer::Conn& c) {
        c.write(http_answer(201, "echo:" + request.body, "X-Answer:   spaced value  \r\nSet-Thing: a:b\r\n"));
    });
    set_user_agent("Quorvane/1 (Test)");
    HttpRequest request;
    request.method = "POST";
    request.url = server.url("/v1/echo?q=1");
    request.headers = {{"Authorization", "Bearer abc"}, {"X-Empty", ""}};
    request.body = R"({"a":1})";
    const HttpResponse response = http_request(request);
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"(echo:{"a":1})");
    EXPECT_EQ(response.header("x-answer"), "spaced value");
    EXPECT_EQ(response.header("set-thing"), "a:b");
    EXPECT_EQ(response.header("content-length"), "12");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v1/echo?q=1");
    EXPECT_EQ(seen[0].body, R"({"a":1})");
    EXPECT_EQ(count_lines(seen[0].head, "content-type: application/json\r\n"), 1u);
    EXPECT_EQ(count_lines(seen[0].head, "content-type:"), 1u);
    EXPECT_EQ(count_lines(seen[0].head, "user-agent: quorvane/1 (test)\r\n"), 1u);
    EXPECT_EQ(count_lines(seen[0].head, "authorization: bearer abc\r\n"), 1u);
    EXPECT_EQ(count_lines(seen[0].head, "x-empty:"), 1u);
    EXPECT_EQ(count_lines(seen[0].head, "expect:"), 0u);

    // The caller's own content type is the only one; a GET carries none.
    request.headers = {{"content-TYPE", "text/plain"}};
    EXPECT_EQ(http_request(request).error, "");
    HttpRequest get;
    get.url = server.url("/");
    EXPECT_EQ(http_request(get).status, 201);
    const auto more = server.requests();
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(count_lines(more[1].head, "content-type:"), 1u);
    EXPECT_EQ(count_lines(more[1].head, "content-type: text/plain\r\n"), 1u);
    EXPECT_EQ(more[2].method, "GET");
    EXPECT_EQ(count_lines(more[2].head, "content-type:"), 0u);
    set_user_agent("Quorvane");
}

TEST(Http, PlainHttpToANameIsRefusedBeforeAnyTraffic) {
    HttpRequest request;
    request.url = "http://example.com/x";
    const HttpResponse response = http_request(request);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.error, "only https may be used off this machine: http://example.com/x");
}

TEST(Http, RedirectIsNotFollowed) {
    TestHttpServer server([](const ReceivedRequest&, TestHttpServer::Conn& c) {
        c.write(http_answer(302, "moved", "Location: /elsewhere\r\n"));
    });
    HttpRequest request;
    request.url = server.url("/here");
    const HttpResponse response = http_request(request);
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.body, "moved");
    EXPECT_EQ(response.header("location"), "/elsewhere");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Http, AnswerOver16MiBIsCut) {
    TestHttpServer server([](const ReceivedRequest&, TestHttpServer::Conn& c) {
        const size_t size = 20u << 20;
        c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
        const std::string block(1 << 20, 'z');
        for (size_t sent = 0; sent < size && c.write(block); sent += block.size()) {
        }
    });
    HttpRequest request;
    request.url = server.url("/big");
    const HttpResponse response = http_request(request);
    EXPECT_EQ(response.error, "the answer was too large");
    EXPECT_EQ(response.status, 200);
    EXPECT_LE(response.body.size(), kAnswerMax);
    EXPECT_GT(response.body.size(), kAnswerMax / 2);
}

TEST(Http, FailuresBecomeClauses) {
    // Nobody listening.
    uint16_t closed_port = 0;
    {
        TestHttpServer gone([](const ReceivedRequest&, TestHttpServer::Conn&) {});
        closed_port = gone.port();
    }
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/";
    EXPECT_EQ(http_request(request).error, "the request could not be sent: could not connect");

    // The answer stops halfway.
    TestHttpServer cut([](const ReceivedRequest&, TestHttpServer::Conn& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    });
    request.url = cut.url("/");
    HttpResponse response = http_request(request);
    EXPECT_EQ(response.error, "the answer was cut off: the connection was dropped");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "0123456789");

    // No answer at all: a time-out of 0.2 s is raised to the 1 s floor (the upper bound is only a
    // hang guard; the clamp itself is checked below).
    TestHttpServer silent([](const ReceivedRequest&, TestHttpServer::Conn& c) { c.hold(); });
    request.url = silent.url("/");
    request.timeout = 0.2;
    const auto start = std::chrono::steady_clock::now();
    response = http_request(request);
    const double took = seconds_since(start);
    EXPECT_EQ(response.error, "no answer: timed out");
    EXPECT_EQ(response.status, 0);
    EXPECT_GE(took, 0.99);
}

TEST(Http, PhaseTimeOutIsClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        int64_t ms;
    } cases[] = {{0.2, 1000}, {0, 1000}, {-5, 1000}, {nan, 1000}, {15, 15000}, {2.5009, 2500},
                 {300, 300000}, {900, 300000}, {inf, 300000}};
    for (const auto& c : cases) EXPECT_EQ(phase_timeout_ms(c.seconds), c.ms) << c.seconds;
}

TEST(Http, TlsTrustsOnlyTheGivenAuthority) {
    TestCertificate certificate;
    TestHttpServer server(
        [](const ReceivedRequest& request, TestHttpServer::Conn& c) {
            c.write(http_answer(200, "secure " + request.path));
        },
        certificate.make_server_context());
    HttpRequest request;
    request.url = server.url("/s");
    request.ca_file = certificate.ca_file();
    HttpResponse response = http_request(request);
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "secure /s");

    // Without the test's authority the same server is not trusted.
    request.ca_file.clear();
    response = http_request(request);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.error, "the request could not be sent: the server's certificate did not check out");

    // Plain HTTP against the TLS port gets no answer it can use.
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    request.timeout = 1;
    EXPECT_NE(http_request(request).error, "");
}

TEST(Http, AbortFlagEndsTheExchange) {
    TestHttpServer silent([](const ReceivedRequest&, TestHttpServer::Conn& c) { c.hold(); });
    HttpRequest request;
    request.url = silent.url("/");
    request.timeout = 300;
    std::atomic<bool> abort{false};
    // Raised once the server holds the request, so the exchange is surely under way.
    std::thread stopper([&] {
        const auto start = std::chrono::steady_clock::now();
        while (silent.busy_now() == 0 && seconds_since(start) < kHangGuard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        abort.store(true);
    });
    const HttpResponse response = http_request(request, &abort);
    stopper.join();
    EXPECT_EQ(response.error, "cancelled");  // not "timed out": the abort ended it
    EXPECT_EQ(silent.requests().size(), 1u);
}

}  // namespace
}  // namespace eng::net
