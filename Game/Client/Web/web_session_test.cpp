/*
 * Runs the web session against a fake service and a fixed clock, checking what it sends and what
 * each answer does to its state. A test usually makes a call, queues an answer with the fake
 * service and then pumps the client, which runs the handler. TestSession stands in for the game
 * session and records the hook calls. Most tests are tables of cases, with a new session for each
 * case so that nothing carries over. The saved sign-in is a real file in a temporary folder.
 */
#include "Game/Client/Web/web_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Client/Web/sign_in_file.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using eng::json::Value;
using kv1::data::fixtures::TempFolder;
using lkv::KsReply;
using lkv::testing::FakeService;

// The fixed local time, so an expected offset is the service time minus this: 1700000100 gives
// 100.
constexpr int64_t kLocal = 1'700'000'000;
// Holds no user name, which makes a resume fall back on the name the player last used.
const char* const kMe = R"({"id":7,"code_name":"Rook","xp":120,"sp":30,"coins":4,"rev":3})";
// The account inside has no "now", so signing in with it leaves the clock offset alone.
const char* const kSignIn =
    R"({"token":"tok123","username":"rookie","must_change":false,"me":{"id":7,"code_name":"Rook","rev":3}})";

// Gives the test control of game_connected and counts the sign-in and sign-out hooks, so a test
// can tell that a hook ran exactly once.
class TestSession : public lkv::WebSession {
public:
    bool connected = false;
    std::vector<std::string> game_calls;
    int sign_ins = 0;
    int sign_outs = 0;

protected:
    bool game_connected() const override { return connected; }
    void leave_game(std::string_view reason, const std::string* shown) override {
        // One line per call: the reason, the text shown ("-" for none), and whether web still
        // counted the player as signed in at that moment. The last part lets a test check the
        // order of steps inside the session.
        game_calls.push_back(std::string(reason) + "|" + (shown ? *shown : "-") + "|" +
                             (web.signed_in ? "in" : "out"));
        connected = false;
    }
    void after_sign_in() override { ++sign_ins; }
    void after_sign_out() override { ++sign_outs; }
};

// The folder is declared first and so destroyed last, after the session that keeps its file there.
struct Fixture {
    TempFolder dir{"websession"};
    TestSession s;
    FakeService service;
    Fixture() {
        service.install(s.client);
        s.local_clock = [] { return kLocal; };
        // The base ends in a slash, while the expected URLs have a single one at that place, so
        // the request table also covers how base and path are joined.
        EXPECT_TRUE(s.set_ks_address("https://kesl.example/api/", dir / "session.dat"));
    }
    fs::path file() const { return dir / "session.dat"; }
    // Signs in with remember set, so the token file exists afterwards. A failed ASSERT here leaves
    // only this helper, not the test that called it.
    void sign_in() {
        s.ks_sign_in("rookie", "secret123", false, true);
        service.answer(200, kSignIn);
        s.client.pump();
        ASSERT_TRUE(s.web.signed_in);
        // Forgets the sign-in request, so that a test counts only the requests it causes itself.
        service.sent.clear();
    }
};

// The parts of a request that the table compares, with the Authorization header pulled out as
// bearer.
struct Request {
    std::string method, url, body;
    double timeout;
    std::string bearer;
};

Request request_of(const eng::net::HttpRequest& r) {
    return {r.method, r.url, r.body, r.timeout, FakeService::header(r, "Authorization")};
}

// Looks at requests alone: no answers are queued for the calls under test and the loop does not
// pump. An empty list of wanted requests means that the call must send nothing.
TEST(WebSession, EachCallSendsItsRequest) {
    struct Case {
        const char* what;
        bool signed_in_first;
        std::function<void(TestSession&)> call;
        std::vector<Request> want;
    };
    const std::string b = "https://kesl.example/api";
    // The sign-out case expects two requests that both carry the token, which holds only if the
    // session clears its token after making them.
    const Case cases[] = {
        {"status", false, [](TestSession& s) { s.ks_status(); },
         {{"GET", b + "/v1/status", "", 15, ""}}},
        {"sign in: name trimmed, password as typed", false,
         [](TestSession& s) { s.ks_sign_in("  rookie\t", " pass word ", false, false); },
         {{"POST", b + "/v1/session",
           R"({"username":"rookie","password":" pass word ","platform":"windows"})", 30, ""}}},
        {"create", false, [](TestSession& s) { s.ks_sign_in("newbie", "longpassword", true, true); },
         {{"POST", b + "/v1/account/create",
           R"({"username":"newbie","password":"longpassword","platform":"windows"})", 30, ""}}},
        {"password", true, [](TestSession& s) { s.ks_change_password("old pw", "new pw 123"); },
         {{"POST", b + "/v1/account/password", R"({"old":"old pw","new":"new pw 123"})", 15,
           "Bearer tok123"}}},
        {"code name", true, [](TestSession& s) { s.set_code_name("Rook", 2); },
         {{"POST", b + "/v1/account/codename", R"({"name":"Rook","force":2})", 15, "Bearer tok123"}}},
        {"away", true, [](TestSession& s) { s.poll_away(); },
         {{"POST", b + "/v1/poll", R"({"away":true})", 3, "Bearer tok123"}}},
        {"away while signed out sends nothing", false, [](TestSession& s) { s.poll_away(); }, {}},
        {"sign out", true, [](TestSession& s) { s.ks_sign_out(); },
         {{"POST", b + "/v1/poll", R"({"away":true})", 3, "Bearer tok123"},
          {"POST", b + "/v1/session/end", "{}", 15, "Bearer tok123"}}},
        {"sign out while signed out", false, [](TestSession& s) { s.ks_sign_out(); }, {}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, as all cases share the same lines below.
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.signed_in_first) f.sign_in();
        c.call(f.s);
        // An ASSERT, because the loop below indexes sent by the size of want.
        ASSERT_EQ(f.service.sent.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            const Request got = request_of(f.service.sent[i].request);
            EXPECT_EQ(got.method, c.want[i].method);
            EXPECT_EQ(got.url, c.want[i].url);
            EXPECT_EQ(got.body, c.want[i].body);
            EXPECT_EQ(got.timeout, c.want[i].timeout);
            EXPECT_EQ(got.bearer, c.want[i].bearer);
        }
    }
}

// Every kind of answer to a sign-in, with the flags, the text, the token in use and the token on
// disk that must follow.
TEST(WebSession, SignInRepliesAndWhatThePlayerIsTold) {
    struct Case {
        const char* what;
        int32_t status;
        std::string body;
        std::string transport_error;
        bool signed_in;
        bool service_down;
        std::string text;
    };
    // The text for a 503 and equally for a 200 that carries no usable sign-in.
    const std::string down = "Quorvane services are down; try again shortly.";
    // The 4xx cases leave service_down false. No answer, a 5xx and an unusable 200 all set it, and
    // the last must not be taken for a wrong password.
    const Case cases[] = {
        {"accepted", 200, kSignIn, "", true, false, ""},
        {"refused with error", 401, R"({"error":"Wrong user name or password.","code":"x"})", "",
         false, false, "Wrong user name or password."},
        {"refused without error", 403, "", "", false, false, "Quorvane refused that (HTTP 403)."},
        {"unreachable", 0, "", "could not connect", false, true,
         "Quorvane services cannot be reached; try again shortly."},
        {"failing", 503, "{}", "", false, true, down},
        {"not JSON", 200, "<html>", "", false, true, down},
        {"no token", 200, R"({"username":"rookie","me":{"id":7}})", "", false, true, down},
        {"token not a string", 200, R"({"token":5,"me":{"id":7}})", "", false, true, down},
        {"token that would bend a header", 200, R"({"token":"a\r\nX: 1","me":{"id":7}})", "", false,
         true, down},
        {"no account", 200, R"({"token":"tok123","me":[]})", "", false, true, down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // A token from an earlier sign-in, there to show that a failed attempt does not touch the
        // file.
        lkv::save_sign_in(f.file(), "older");
        f.s.ks_sign_in("rookie", "secret123", false, true);
        EXPECT_TRUE(f.s.web.signing_in);
        f.s.ks_sign_in("other", "x", false, true);  // ignored while the first waits
        EXPECT_EQ(f.service.sent.size(), 1u);
        // Filled in by hand because the table also sets a transport error, which goes with status
        // 0.
        eng::net::HttpResponse answer;
        answer.status = c.status;
        answer.body = c.body;
        answer.error = c.transport_error;
        f.service.replies.push_back(answer);
        f.s.client.pump();
        EXPECT_FALSE(f.s.web.signing_in);
        EXPECT_EQ(f.s.web.signed_in, c.signed_in);
        EXPECT_EQ(f.s.signed_in_event, c.signed_in);
        EXPECT_EQ(f.s.account_failed_event, !c.signed_in);
        EXPECT_EQ(f.s.web.service_down, c.service_down);
        EXPECT_EQ(f.s.account_text, c.text);
        // The client holds a token only after an accepted sign-in.
        EXPECT_EQ(f.s.client.bearer(), c.signed_in ? "tok123" : "");
        EXPECT_EQ(lkv::load_sign_in(f.file()), c.signed_in ? "tok123" : "older");
        EXPECT_EQ(f.s.web.account_id, c.signed_in ? 7u : 0u);
        EXPECT_EQ(f.s.sign_ins, c.signed_in ? 1 : 0);
        // After the reply a new sign-in is taken.
        f.s.ks_sign_in("rookie", "secret123", false, true);
        // The first request and this one make two. The ignored call added none, and signing_in was
        // released whatever the answer was.
        EXPECT_EQ(f.service.sent.size(), 2u);
    }
}

// Covers the branch that deletes an older saved token, and the values the poll restarts from.
TEST(WebSession, SignInWithoutRememberDeletesTheFileAndRestartsThePoll) {
    Fixture f;
    lkv::save_sign_in(f.file(), "older");
    // The poll fields get values other than their initial ones, since otherwise a missing restart
    // would go unnoticed.
    f.s.poll_cursor = 99;
    f.s.first_poll = false;
    f.s.last_poll = 50;
    f.s.ks_sign_in("rookie", "secret123", false, false);
    f.service.answer(200, kSignIn);
    f.s.client.pump();
    ASSERT_TRUE(f.s.web.signed_in);
    EXPECT_FALSE(fs::exists(f.file()));
    EXPECT_EQ(f.s.poll_cursor, 0u);
    EXPECT_TRUE(f.s.first_poll);
    EXPECT_EQ(f.s.last_poll, -1000);
    EXPECT_EQ(f.s.web.username, "rookie");
    // The revision comes from the account object inside the sign-in reply.
    EXPECT_EQ(f.s.web.account_rev, 3u);
}

// A resume must tell a refused token from a failing service: the first deletes the saved file, the
// second keeps it for another try.
TEST(WebSession, ResumeFromTheSavedFile) {
    struct Case {
        const char* what;
        int32_t status;
        std::string body;
        std::string transport_error;
        bool signed_in;
        bool file_kept;
        bool service_down;
    };
    // Only the 401 loses the file. An unreadable 200 and an account with id 0 are treated like a
    // 500.
    const Case cases[] = {
        {"accepted", 200, kMe, "", true, true, false},
        {"token refused", 401, R"({"error":"Your sign-in has run out.","code":"signed_out"})", "",
         false, false, false},
        {"unreachable", 0, "", "timed out", false, true, true},
        {"failing", 500, "", "", false, true, true},
        {"not JSON", 200, "oops", "", false, true, true},
        {"no account in it", 200, R"({"id":0})", "", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_TRUE(lkv::save_sign_in(f.file(), "saved42"));
        ASSERT_TRUE(f.s.ks_resume("rookie"));
        ASSERT_EQ(f.service.sent.size(), 1u);
        EXPECT_EQ(request_of(f.service.last()).url, "https://kesl.example/api/v1/me");
        // The request already carries the token read from the file, before anything has confirmed
        // it.
        EXPECT_EQ(request_of(f.service.last()).bearer, "Bearer saved42");
        EXPECT_TRUE(f.s.web.signing_in);
        eng::net::HttpResponse answer;
        answer.status = c.status;
        answer.body = c.body;
        answer.error = c.transport_error;
        f.service.replies.push_back(answer);
        f.s.client.pump();
        EXPECT_FALSE(f.s.web.signing_in);
        EXPECT_EQ(f.s.web.signed_in, c.signed_in);
        EXPECT_EQ(f.s.signed_in_event, c.signed_in);
        EXPECT_FALSE(f.s.account_failed_event);  // silent either way
        EXPECT_EQ(f.s.account_text, "");
        EXPECT_EQ(fs::exists(f.file()), c.file_kept);
        EXPECT_EQ(f.s.web.service_down, c.service_down);
        // After a failure the client's token is gone even in the cases where the file stays.
        EXPECT_EQ(f.s.client.bearer(), c.signed_in ? "saved42" : "");
        EXPECT_EQ(f.s.web.code_name, c.signed_in ? "Rook" : "");
    }
    // With no saved file the call returns false and sends nothing.
    Fixture none;
    EXPECT_FALSE(none.s.ks_resume("rookie"));
    EXPECT_TRUE(none.service.sent.empty());
}

// The name in the reply wins, then the name passed to ks_resume. If both are missing the name
// stays empty and the resume still succeeds.
TEST(WebSession, ResumedSignInTakesTheUserNameOfTheReplyFirst) {
    const struct {
        const char* body;
        const char* saved;
        const char* shown;
    } cases[] = {
        {R"({"id":7,"code_name":"Rook","username":"rook_real"})", "rookie", "rook_real"},
        {kMe, "rookie", "rookie"},
        {kMe, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Fixture f;
        ASSERT_TRUE(lkv::save_sign_in(f.file(), "saved42"));
        ASSERT_TRUE(f.s.ks_resume(c.saved));
        f.service.answer(200, c.body);
        f.s.client.pump();
        ASSERT_TRUE(f.s.web.signed_in);
        EXPECT_EQ(f.s.web.username, c.shown);
    }
}

// Two "signed_out" answers in a row: the first ends the sign-in, the second finds it already
// ended.
TEST(WebSession, SignedOutAnswerEndsTheSignInOnce) {
    Fixture f;
    f.sign_in();
    f.s.signed_in_event = false;
    // Without a connection expire_sign_in would not call leave_game, and there would be no line to
    // check.
    f.s.connected = true;
    int handled = 0;
    // The caller's handler still gets the original reply with its 401 after the session has dealt
    // with it.
    f.s.ks_post("/v1/anything", Value::object(), [&](const KsReply& r) {
        ++handled;
        EXPECT_EQ(r.status, 401);
    });
    f.service.answer(401, R"({"error":"Your sign-in has run out.","code":"signed_out"})");
    f.s.client.pump();
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(f.s.web.signed_in);
    EXPECT_EQ(f.s.client.bearer(), "");
    EXPECT_FALSE(fs::exists(f.file()));
    EXPECT_TRUE(f.s.signed_out_event);
    EXPECT_EQ(f.s.account_text, "Your sign-in has run out: sign in again.");
    ASSERT_EQ(f.s.game_calls.size(), 1u);
    // The "out" at the end shows that signed_in was cleared before the game was left.
    EXPECT_EQ(f.s.game_calls[0], "signed out|Your sign-in has run out: sign in again.|out");
    EXPECT_EQ(f.s.web.code_name, "Rook");  // account fields stay until the next sign-in

    // Already signed out: only the caller's handler runs.
    f.s.signed_out_event = false;
    f.s.ks_post("/v1/anything", Value(), [&](const KsReply&) { ++handled; });
    f.service.answer(401, R"({"code":"signed_out"})");
    f.s.client.pump();
    EXPECT_EQ(handled, 2);
    // The handler count went up, but the event and the list of game calls did not change.
    EXPECT_FALSE(f.s.signed_out_event);
    EXPECT_EQ(f.s.game_calls.size(), 1u);
}

// Splits the state in two: what the account brought must return to its defaults, and what the
// status brought must stay.
TEST(WebSession, SignOutResetsTheAccountButKeepsTheStatus) {
    Fixture f;
    f.s.ks_status();
    f.service.answer(200, R"({"registration_open":false,"news":"Patch day","time":1700000100})");
    f.s.client.pump();
    f.sign_in();
    // Both values differ from their defaults (0 and true), so the reset can be seen.
    f.s.web.presence = 2;
    f.s.web.invites = false;
    f.s.connected = true;
    f.s.ks_sign_out();
    ASSERT_EQ(f.s.game_calls.size(), 1u);
    EXPECT_EQ(f.s.game_calls[0], "signed out|-|in");  // left before anything else changed
    EXPECT_FALSE(f.s.web.signed_in);
    EXPECT_EQ(f.s.web.code_name, "");
    EXPECT_EQ(f.s.web.account_id, 0u);
    EXPECT_EQ(f.s.web.presence, 0);
    EXPECT_TRUE(f.s.web.invites);
    EXPECT_FALSE(f.s.web.registration_open);
    EXPECT_EQ(f.s.web.news, "Patch day");
    // 1700000100 minus the local 1700000000. The offset survives both the sign-in and the
    // sign-out.
    EXPECT_EQ(f.s.web.clock_offset, 100);
    EXPECT_TRUE(f.s.web.status_received);
    EXPECT_EQ(f.s.client.bearer(), "");
    EXPECT_FALSE(fs::exists(f.file()));
    EXPECT_TRUE(f.s.signed_out_event);
    EXPECT_EQ(f.s.sign_outs, 1);
}

// A failed password change is reported through account_text and its event, a failed code name
// through a notice.
TEST(WebSession, PasswordAndCodeNameReplies) {
    {
        Fixture f;
        f.sign_in();
        f.s.web.must_change = true;
        f.s.ks_change_password("a", "b");
        // An empty body is enough here, because the password handler looks only at the status. A
        // code name needs an account in its reply.
        f.service.answer(200, "");
        f.s.ks_change_password("a", "b");
        f.service.answer(403, R"({"error":"That password is wrong."})");
        // One pump handles both answers in turn, so both events end up raised, and the later
        // failure does not bring must_change back.
        f.s.client.pump();
        EXPECT_FALSE(f.s.web.must_change);
        EXPECT_TRUE(f.s.password_changed_event);
        EXPECT_TRUE(f.s.account_failed_event);
        EXPECT_EQ(f.s.account_text, "That password is wrong.");
    }
    struct Case {
        const char* what;
        int32_t status;
        std::string body;
        bool taken;
        std::string notice;
    };
    // The last case is a 200 without an id: the new name in it must not be taken.
    const Case cases[] = {
        {"taken", 200, R"({"id":7,"code_name":"Knight"})", true, ""},
        {"name in use", 409, R"({"error":"That name is taken.","code":"taken"})", false,
         "That name is taken."},
        {"failing", 502, "", false, "Quorvane services are down; try again shortly."},
        {"not an account", 200, R"({"code_name":"Knight"})", false,
         "Quorvane services are down; try again shortly."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.sign_in();
        f.s.set_code_name("Knight", 1);
        f.service.answer(c.status, c.body);
        f.s.client.pump();
        EXPECT_EQ(f.s.code_name_event, c.taken);
        // After a failure the name from the sign-in stays.
        EXPECT_EQ(f.s.web.code_name, c.taken ? "Knight" : "Rook");
        if (c.taken) {
            EXPECT_TRUE(f.s.notices.empty());
        } else {
            ASSERT_EQ(f.s.notices.size(), 1u);
            // The plain number of ui::Toast::error, the kind set_code_name puts in the notice.
            EXPECT_EQ(f.s.notices[0].kind, 3);
            EXPECT_EQ(f.s.notices[0].text, c.notice);
        }
    }
}

// Calls take_account directly, with no request or fake service, to check what it keeps, caps or
// replaces.
TEST(WebSession, AccountObjectsAreReadLeniently) {
    struct Case {
        const char* what;
        std::string json;
        std::function<void(const TestSession&)> check;
    };
    const Case cases[] = {
        {"no id changes nothing", R"({"code_name":"X","now":1700000500,"rev":9})",
         [](const TestSession& s) {
             EXPECT_EQ(s.web.code_name, "Old");
             EXPECT_EQ(s.web.clock_offset, 0);
             EXPECT_EQ(s.web.account_rev, 5u);
         }},
        {"id 0 changes nothing", R"({"id":0,"code_name":"X"})",
         [](const TestSession& s) { EXPECT_EQ(s.web.code_name, "Old"); }},
        {"caps and wrong kinds",
         R"({"id":3,"code_name":7,"global_role":900,"xp":99999999999,"sp":-5,"coins":"12","presence":-1,"messages_from":2,"must_change":1,"invites":"no"})",
         [](const TestSession& s) {
             // A number where a text belongs empties the name; it does not keep the old one.
             EXPECT_EQ(s.web.code_name, "");
             EXPECT_EQ(s.web.global_role, 255);
             EXPECT_EQ(s.web.xp, 4294967295u);
             // A negative amount and a number sent as text both read as 0.
             EXPECT_EQ(s.web.sp, 0u);
             EXPECT_EQ(s.web.coins, 0u);
             EXPECT_EQ(s.web.presence, 1);  // kept
             EXPECT_EQ(s.web.messages_from, 2);
             EXPECT_TRUE(s.web.must_change);
             // "no" is neither a bool nor a number, so it counts as true.
             EXPECT_TRUE(s.web.invites);
         }},
        {"lower rev keeps the higher one", R"({"id":3,"rev":2})",
         [](const TestSession& s) {
             EXPECT_EQ(s.web.account_rev, 5u);
             // rev_seen started at 0 and is raised to the kept revision 5, not to the 2 in the
             // object.
             EXPECT_EQ(s.rev_seen, 5u);
         }},
        {"higher rev and the clock", R"({"id":3,"rev":8,"now":1700000042})",
         [](const TestSession& s) {
             EXPECT_EQ(s.web.account_rev, 8u);
             EXPECT_EQ(s.rev_seen, 8u);
             // 1700000042 minus the local 1700000000; service_now then adds it back to the local
             // time.
             EXPECT_EQ(s.web.clock_offset, 42);
             EXPECT_EQ(s.service_now(), kLocal + 42);
         }},
        {"xp limit", R"({"id":3,"xp_limit":{"reached":true,"resets":123}})",
         [](const TestSession& s) {
             // The object leaves levels_left out, so it takes its default of 25.
             EXPECT_EQ(s.web.levels_left, 25);
             EXPECT_TRUE(s.web.xp_limit_reached);
             EXPECT_EQ(s.web.xp_limit_resets, 123u);
         }},
        {"absurd clock saturates", R"({"id":3,"now":9223372036854775807})",
         [](const TestSession& s) { EXPECT_EQ(s.service_now(), INT64_MAX); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSession s;
        s.local_clock = [] { return kLocal; };
        // Starting values that differ from the defaults, so a field that was kept can be told from
        // one that was reset.
        s.web.code_name = "Old";
        s.web.account_rev = 5;
        s.web.presence = 1;
        Value v;
        ASSERT_TRUE(eng::json::parse(c.json, v));
        s.take_account(v);
        c.check(s);
    }
}

// One good status and then a failed one, to show that a failure changes service_down but not the
// texts.
TEST(WebSession, StatusRepliesSetTheStatusGroup) {
    Fixture f;
    f.s.ks_status();
    f.service.answer(200,
                     R"({"registration_open":false,"min_build":7,"forgot_password":"See the site.",
                         "news":"Hi","time":0,"poll_intervals":{"chat":0.2,"menu":500}})");
    f.s.client.pump();
    EXPECT_TRUE(f.s.web.status_received);
    EXPECT_FALSE(f.s.web.service_down);
    EXPECT_FALSE(f.s.web.registration_open);
    EXPECT_EQ(f.s.web.min_build, 7u);
    EXPECT_EQ(f.s.web.forgot_password, "See the site.");
    EXPECT_EQ(f.s.web.news, "Hi");
    // The reply's time of 0 is taken as no time; otherwise the offset would be -1700000000.
    EXPECT_EQ(f.s.web.clock_offset, 0);
    // The intervals cover the three outcomes: 0.2 is raised to 1, 500 is lowered to 120, and the
    // missing match interval takes 15.
    EXPECT_EQ(f.s.poll_intervals[0], 1);
    EXPECT_EQ(f.s.poll_intervals[1], 120);
    EXPECT_EQ(f.s.poll_intervals[2], 15);

    f.s.ks_status();
    // A 503 never reaches take_status, so the fields read from the first reply stay.
    f.service.answer(503, "");
    f.s.client.pump();
    EXPECT_TRUE(f.s.web.service_down);
    EXPECT_EQ(f.s.web.news, "Hi");  // a failed status keeps what the last one said
}

}  // namespace
