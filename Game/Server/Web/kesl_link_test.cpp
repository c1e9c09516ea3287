/*
 * Checks how replies are classed, how requests are signed, and when report files are kept, resent
 * and deleted. Most tests drive a real link whose responder plays the service, so a request is
 * recorded and answered when the test calls poll, without a network. The report tests work on real
 * files in a temporary folder and pass their own clock values to retry_reports, so a minute costs
 * no waiting.
 */
#include "Game/Server/Web/kesl_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Trust/web_trust_internal.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using eng::json::Value;
using kv1::data::fixtures::TempFolder;
namespace fs = std::filesystem;

// The seed is fixed, so each call gives the same key pair; the signature test relies on this when
// it verifies with a fresh key().
lkv::ServerKey key() {
    std::array<uint8_t, 32> seed{};
    seed.fill(3);
    return lkv::ServerKey::from_seed(seed);
}

// One request as the responder received it, kept for the test to compare.
struct Seen {
    std::string method;
    std::string path;
    Value body;
};

// A link answered by a script of statuses instead of the network.
struct ScriptedLink {
    lkvs::KeslLink link;
    std::vector<Seen> seen;
    int32_t status = 200;

    explicit ScriptedLink(const fs::path& reports) {
        // The id and the key are both needed, or send would refuse each request before the
        // responder saw it. The address is not contacted while the responder is set.
        link.setup("http://127.0.0.1:9/", 77, key(), reports);
        link.set_responder([this](std::string_view method, std::string_view path, const Value& body) {
            seen.push_back({std::string(method), std::string(path), body});
            lkvs::KeslReply r;
            r.status = status;
            if (!lkvs::reply_ok(status)) r.error = "no";
            return r;
        });
    }
};

// The number makes each body different, so a test can tell which report arrived.
Value report_body(int n) {
    Value v = Value::object();
    v["match_id"] = n;
    v["mode"] = 1;
    return v;
}

// Each row gives the status, body and transport error of a response, then the status, error text
// and null state expected of the reply. The rows that are not JSON expect 502 whether the service
// said 200 or 404, and a transport error expects 0 even next to a 200.
TEST(KeslReply, ClassOfEachAnswer) {
    const struct {
        const char* name;
        int32_t http;
        std::string body;
        const char* transport_error;
        int32_t status;
        const char* error;
        bool json_null;
    } cases[] = {
        {"200 with JSON", 200, R"({"ok":true})", "", 200, "", false},
        {"204 empty", 204, "", "", 204, "", true},
        {"2xx ignores error member", 200, R"({"error":"x"})", "", 200, "", false},
        {"404 with error", 404, R"({"error":"No such server.","code":"x"})", "", 404, "No such server.", false},
        {"404 empty", 404, "", "", 404, "Kesl refused (HTTP 404)", true},
        {"409 error not text", 409, R"({"error":5})", "", 409, "Kesl refused (HTTP 409)", false},
        {"101", 101, "", "", 101, "Kesl refused (HTTP 101)", true},
        {"302", 302, "", "", 302, "Kesl refused (HTTP 302)", true},
        {"401 with error", 401, R"({"error":"bad signature"})", "", 401, "bad signature", false},
        {"no answer", 0, "", "could not connect", 0, "could not connect", true},
        {"transport error wins over body", 200, "{}", "timed out", 0, "timed out", true},
        {"503", 503, "", "", 503, "Kesl refused (HTTP 503)", true},
        {"500 with error", 500, R"({"error":"down"})", "", 500, "down", false},
        {"200 not JSON", 200, "<html>", "", 502, "Kesl answered something that is not JSON", true},
        {"404 not JSON", 404, "not found", "", 502, "Kesl answered something that is not JSON", true},
        {"too deep", 200, std::string(70, '['), "", 502, "Kesl answered something that is not JSON", true},
    };
    for (const auto& c : cases) {
        eng::net::HttpResponse r;
        r.status = c.http;
        r.body = c.body;
        r.error = c.transport_error;
        const lkvs::KeslReply reply = lkvs::KeslLink::read_reply(r);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.error, c.error) << c.name;
        EXPECT_EQ(reply.json.is_null(), c.json_null) << c.name;
    }
    // The two ends of the answered range, then the values just outside it and the 502 that stands
    // for an unreadable body.
    EXPECT_TRUE(lkvs::reply_answered(1) && lkvs::reply_answered(499));
    EXPECT_FALSE(lkvs::reply_answered(0) || lkvs::reply_answered(500) || lkvs::reply_answered(502));
}

TEST(KeslLink, UnregisteredAnswersAtOnceAndSendsNothing) {
    lkvs::KeslLink link;
    std::optional<lkvs::KeslReply> got;
    link.get("/v1/server/reach-jobs", [&](const lkvs::KeslReply& r) { got = r; });
    // No poll has run yet: an unregistered link calls back inside get.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 0);
    EXPECT_TRUE(got->json.is_null());
    EXPECT_EQ(got->error, "this server is not registered with Quorvane");

    // An id without a key is not registered either.
    int seen = 0;
    // The queue exists after this call and the id is set, so the missing key alone keeps the link
    // unregistered.
    link.setup("http://127.0.0.1:9/", 5, lkv::ServerKey{}, {});
    link.set_responder([&](std::string_view, std::string_view, const Value&) {
        ++seen;
        return lkvs::KeslReply{200, {}, {}};
    });
    got.reset();
    link.post("/v1/server/presence", Value::object(), [&](const lkvs::KeslReply& r) { got = r; });
    link.poll();
    // The refusal again came from inside post; the poll found nothing queued for the responder,
    // which is why `seen` stays 0.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 0);
    EXPECT_EQ(seen, 0);
    link.retry_reports(1000);
    EXPECT_EQ(seen, 0);
}

TEST(KeslLink, RequestIsSignedOverTheWholePath) {
    lkvs::KeslLink link;
    // The base has a path of its own and ends in a slash, while the request path begins with one.
    // The joined URL must have a single slash there, and the signed path must include "/api".
    link.setup("https://kesl.example/api/", 77, key(), {});
    link.set_wall_clock([] { return int64_t(1700000000); });
    const eng::net::HttpRequest r = link.make_request("POST", "/v1/server/report", "{\"a\":1}", 15);
    EXPECT_EQ(r.url, "https://kesl.example/api/v1/server/report");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "{\"a\":1}");
    EXPECT_EQ(r.timeout, 15);
    // The order of the headers matters to this test: the id, the time, a value that goes into the
    // signed text, and the signature in base64.
    ASSERT_EQ(r.headers.size(), 4u);
    EXPECT_EQ(r.headers[0].second, "77");
    EXPECT_EQ(r.headers[1].second, "1700000000");
    // Rebuilds the signed text from the request itself, taking the third header as it was sent, so
    // the check holds whatever value that header has.
    const std::string text =
        lkv::canonical_request_text("POST", "/api/v1/server/report", "1700000000", r.headers[2].second, r.body);
    std::vector<uint8_t> sig;
    ASSERT_TRUE(eng::base64_decode(r.headers[3].second, sig));
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_TRUE(eng::crypto::ed25519_verify(
        {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
        std::span<const uint8_t, 64>(sig.data(), 64), key().public_key));
}

TEST(KeslLink, PlainHttpOnlyToThisMachine) {
    // The refusal happens before any connection, so this needs no network.
    lkvs::KeslLink link;
    // Registered, but with plain http to another host. No responder is set, so the request takes
    // the real path through the queue.
    link.setup("http://kesl.example/", 77, key(), {});
    std::optional<lkvs::KeslReply> got;
    link.get("/v1/server/reach-jobs", [&](const lkvs::KeslReply& r) { got = r; });
    // Waits for the worker to finish and then polls, so the callback has run by the next line. The
    // 30 seconds are an upper limit.
    link.drain(30);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 0);
    EXPECT_NE(got->error.find("only https"), std::string::npos) << got->error;
}

TEST(KeslLink, ResponderAnswersAtTheNextPoll) {
    // An empty report folder: this test needs no files.
    ScriptedLink s({});
    int calls = 0;
    s.link.post("/v1/server/heartbeat", report_body(1), [&](const lkvs::KeslReply& r) {
        ++calls;
        EXPECT_EQ(r.status, 200);
        // A request made inside a callback waits for the next poll.
        s.link.get("/v1/server/ksshop", [&](const lkvs::KeslReply&) { ++calls; });
    });
    // With a responder set, post just queues the request, so nothing has been called back yet.
    EXPECT_EQ(calls, 0);
    s.link.poll();
    // One and not two: poll swaps the queue out before it runs callbacks, so the get made inside
    // the first one lands in the next batch.
    EXPECT_EQ(calls, 1);
    s.link.poll();
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(s.seen.size(), 2u);
    EXPECT_EQ(s.seen[0].method, "POST");
    EXPECT_EQ(s.seen[0].path, "/v1/server/heartbeat");
    EXPECT_TRUE(s.seen[0].body.equals(report_body(1)));
    EXPECT_EQ(s.seen[1].method, "GET");
    // A get passes no body, and the responder sees that as null.
    EXPECT_TRUE(s.seen[1].body.is_null());
}

TEST(KeslReports, AnsweredReportGoesFailedOneWaits) {
    const struct {
        int32_t status;
        // Refusals such as 400 and 409 are answers too and end the report; 0, 502 and 503 leave it
        // waiting.
        bool kept;
    } cases[] = {{200, false}, {400, false}, {409, false}, {503, true}, {0, true}, {502, true}};
    for (const auto& c : cases) {
        TempFolder dir("kesl");
        ScriptedLink s(dir / "pending");
        s.status = c.status;
        // No case uses -1, so the comparison below also proves that the callback ran.
        int32_t got = -1;
        s.link.report(4099, report_body(3), [&](const lkvs::KeslReply& r) { got = r.status; });
        // The file is there before any answer, because report writes it ahead of the request.
        EXPECT_TRUE(fs::exists(dir / "pending" / "4099.json"));
        s.link.poll();
        EXPECT_EQ(got, c.status);
        EXPECT_EQ(fs::exists(dir / "pending" / "4099.json"), c.kept) << c.status;
        if (c.kept) {
            Value v;
            // The waiting file must hold the whole body, since the retry pass sends what it reads
            // from there.
            ASSERT_TRUE(eng::json::parse(*eng::fs::read_text(dir / "pending" / "4099.json"), v));
            EXPECT_TRUE(v.equals(report_body(3)));
        }
    }
}

// Off the tick the file jobs run in order on the link's task, and end where the ones in place
// do: an answered report's file goes, a failed one's waits whole.
TEST(KeslReports, ReportFilesKeptInTheBackgroundEndTheSame) {
    for (int32_t status : {200, 409, 503, 0}) {
        TempFolder dir("kesl");
        {
            ScriptedLink s(dir / "pending");
            s.link.keep_reports_in_background();
            s.status = status;
            s.link.report(4099, report_body(3), {});
            // The answer may come while the write is still queued; the delete joins the same task
            // behind it.
            s.link.poll();
        }  // the link finishes its file jobs as it goes
        // Uses the link's own rule for the expectation: 200 and 409 delete the file, 503 and 0
        // keep it.
        const bool kept = !lkvs::reply_answered(status);
        EXPECT_EQ(fs::exists(dir / "pending" / "4099.json"), kept) << status;
        if (kept) {
            Value v;
            ASSERT_TRUE(eng::json::parse(*eng::fs::read_text(dir / "pending" / "4099.json"), v));
            EXPECT_TRUE(v.equals(report_body(3)));
        }
    }
}

TEST(KeslReports, WaitingReportIsRetriedOnceAMinuteAndThenGoes) {
    TempFolder dir("kesl");
    ScriptedLink s(dir / "pending");
    std::vector<uint64_t> settled;
    s.link.set_report_settled([&](uint64_t key) { settled.push_back(key); });
    s.status = 503;
    // The 503 leaves the file waiting. It also leaves `settled` empty, because report does not
    // call that hook; replies to the retry pass do.
    s.link.report(12, report_body(12), {});
    s.link.poll();
    ASSERT_EQ(s.seen.size(), 1u);
    ASSERT_TRUE(fs::exists(dir / "pending" / "12.json"));

    s.status = 200;
    s.link.retry_reports(59.5);  // the first pass comes at 60 s
    s.link.poll();
    EXPECT_EQ(s.seen.size(), 1u);
    s.link.retry_reports(60);
    // A second call at the same time does nothing: 60 - 60 is below the interval. The count of two
    // requests below depends on it.
    s.link.retry_reports(60);
    s.link.poll();
    ASSERT_EQ(s.seen.size(), 2u);
    EXPECT_EQ(s.seen[1].path, "/v1/server/report");
    EXPECT_TRUE(s.seen[1].body.equals(report_body(12)));
    EXPECT_FALSE(fs::exists(dir / "pending" / "12.json"));
    EXPECT_EQ(settled, std::vector<uint64_t>{12});
    // The interval has passed again, but the folder is empty, so the count stays at two.
    s.link.retry_reports(120);
    s.link.poll();
    EXPECT_EQ(s.seen.size(), 2u);
}

TEST(KeslReports, RetrySkipsReportsInFlightAndCapsEachPass) {
    TempFolder dir("kesl");
    ScriptedLink s(dir / "pending");
    s.status = 503;
    for (int i = 1; i <= 6; ++i) s.link.report(uint64_t(i), report_body(i), {});
    s.link.poll();  // all six wait now
    ASSERT_EQ(s.seen.size(), 6u);

    // One more report goes out; a pass before its answer must not send it a second time.
    s.link.report(7, report_body(7), {});
    // Report 7 is queued but not yet recorded, since the responder runs in poll. Clearing here
    // drops the first six and still lets 7 show up below.
    s.seen.clear();
    s.link.retry_reports(60);
    s.link.poll();
    // Report 7 once, from its own request, plus the four that one pass may send, which are 1 to 4
    // in sorted order. All are answered 503, so the seven files remain.
    ASSERT_EQ(s.seen.size(), 1u + lkvs::KeslLink::kRetryPerPass);
    int sevens = 0;
    for (const Seen& x : s.seen) sevens += x.body.get("match_id").as_int() == 7;
    EXPECT_EQ(sevens, 1);

    // A refusal (1..499) also settles a waiting report and clears its mark.
    s.status = 409;
    std::vector<uint64_t> settled;
    s.link.set_report_settled([&](uint64_t key) { settled.push_back(key); });
    size_t left = 7;
    // Four reports go at 120 and the other three at 180, which ends the loop. The limit of 1000
    // stops it if files are never removed.
    for (double now = 120; left > 0 && now < 1000; now += 60) {
        s.link.retry_reports(now);
        s.link.poll();
        left = 0;
        for (int i = 1; i <= 7; ++i) left += fs::exists(dir / "pending" / (std::to_string(i) + ".json"));
    }
    EXPECT_EQ(left, 0u);
    // Each of the seven was answered through the retry pass, so each key was reported once.
    EXPECT_EQ(settled.size(), 7u);
}

TEST(KeslReports, StrangeFilesAreNeitherSentNorDeleted) {
    TempFolder dir("kesl");
    ScriptedLink s(dir / "pending");
    const std::string body = report_body(1).dump();
    // The retry pass compares the extension exactly, so capitals are passed over.
    ASSERT_TRUE(eng::fs::write_atomic(dir / "pending" / "5.JSON", body.data(), body.size()));
    // This one has the right extension and is read, but the cut-off text does not parse, so it is
    // neither sent nor deleted.
    ASSERT_TRUE(eng::fs::write_atomic(dir / "pending" / "6.json", "{\"half", 6));
    ASSERT_TRUE(eng::fs::write_atomic(dir / "pending" / "notes.txt", "x", 1));
    // Five passes, each a full interval apart, so a file wrongly picked up in a later pass would
    // show as well.
    for (double now = 60; now <= 300; now += 60) {
        s.link.retry_reports(now);
        s.link.poll();
    }
    EXPECT_TRUE(s.seen.empty());
    EXPECT_TRUE(fs::exists(dir / "pending" / "5.JSON"));
    EXPECT_TRUE(fs::exists(dir / "pending" / "6.json"));
}

TEST(KeslReports, MatchIdsStartAboveWaitingReports) {
    TempFolder dir("kesl");
    // An empty folder, a missing one and an empty path all mean that no report waits, so ids may
    // start at 0.
    EXPECT_EQ(lkvs::match_id_floor(dir.path()), 0u);
    EXPECT_EQ(lkvs::match_id_floor(dir / "missing"), 0u);
    EXPECT_EQ(lkvs::match_id_floor({}), 0u);
    const uint64_t started = 1700000000;
    for (uint64_t id : {3u, 41u, 9u}) {
        // The shift leaves the low 20 bits free for the id, so the floor gets back 3, 41 and 9
        // whatever the upper part is.
        const std::string name = std::to_string(started << 20 | id) + ".json";
        ASSERT_TRUE(eng::fs::write_atomic(dir / name, "{}", 2));
    }
    // Three names that hold no usable key: capitals in the extension, a letter before the digits,
    // and a number too long for 64 bits. Counting one of them would change the floor.
    ASSERT_TRUE(eng::fs::write_atomic(dir / "99999.JSON", "{}", 2));
    ASSERT_TRUE(eng::fs::write_atomic(dir / "x99.json", "{}", 2));
    ASSERT_TRUE(eng::fs::write_atomic(dir / "99999999999999999999999.json", "{}", 2));
    // One above 41, the highest id, although 41 is neither the first nor the last file written.
    EXPECT_EQ(lkvs::match_id_floor(dir.path()), 42u);
    // A plain match id as the name counts too.
    ASSERT_TRUE(eng::fs::write_atomic(dir / "57.json", "{}", 2));
    // 57 fits in the low 20 bits, so it is its own id and lifts the floor to 58.
    EXPECT_EQ(lkvs::match_id_floor(dir.path()), 58u);
}

}  // namespace
