/*
 * Drives a session's event poll and privacy settings against a fake service that records requests
 * and hands back scripted answers. The Signed fixture supplies a signed-in session with a fixed
 * clock and an empty request record. An answer reaches the session only when it is pumped: pump
 * also moves the session's time and may send the next poll, while client.pump only delivers. The
 * table tests build a fresh fixture for each row, so no state carries over between rows.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Engine/Core/json.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Client/Session/session.h"

namespace lkv {
namespace {

using testing::FakeService;

// Fixed, so offsets and expiry times come out exact: a service time of 1700000100 is 100 ahead.
constexpr int64_t kLocalTime = 1'700'000'000;

// A session whose game half may be on a server.
class OnServer : public Session {
public:
    std::optional<uint64_t> server_id;

protected:
    // The base class reads the id from server_info; this lets a test be on a server without a
    // connection. Unset means on none.
    std::optional<uint64_t> game_server_id() const override { return server_id; }
};

struct Signed {
    FakeService svc;  // outlives the session, whose destructor still says goodbye
    OnServer s;

    Signed() {
        // The fake must be in place before the sign-in, since taking the sign-in already sends
        // requests.
        svc.install(s.client);
        s.client.set_base("http://127.0.0.1:9/");
        s.local_clock = [] { return kLocalTime; };
        eng::json::Value reply = eng::json::Value::object();
        reply["token"] = "tok";
        reply["username"] = "me";
        s.take_sign_in(reply, false);
        svc.sent.clear();  // whatever the sign-in itself asks for
        svc.replies.clear();
    }
    size_t count(std::string_view method, std::string_view path) const {
        size_t n = 0;
        for (const auto& sent : svc.sent)
            if (sent.request.method == method && sent.request.url.ends_with(path)) ++n;
        return n;
    }
    eng::json::Value last_body() const {
        eng::json::Value v;
        EXPECT_TRUE(eng::json::parse(svc.last().body, v));
        return v;
    }
    // Sends the first poll at that clock and answers it.
    void poll_answered(double now_s, int32_t status, std::string body) {
        // The first pump sends the poll and the second delivers the answer. Both use one clock
        // value, so the next poll cannot fall due between them. The interval since the last poll
        // must already be over, or there is no poll to answer.
        s.pump(now_s);
        svc.answer(status, std::move(body));
        s.pump(now_s);
    }
};

TEST(Polling, CursorAndFirstMarkAcrossPolls) {
    Signed t;
    t.s.pump(0);
    ASSERT_EQ(t.svc.sent.size(), 1u);
    EXPECT_EQ(t.svc.last().method, "POST");
    EXPECT_EQ(t.svc.last().url, "http://127.0.0.1:9/v1/poll");
    EXPECT_EQ(t.svc.last().body, R"({"cursor":0,"first":true})");
    EXPECT_EQ(FakeService::header(t.svc.last(), "Authorization"), "Bearer tok");

    // Unanswered, the poll stays the only one however long it takes.
    t.s.pump(100);
    EXPECT_EQ(t.svc.sent.size(), 1u);
    t.svc.answer(200, R"({"cursor":41})");
    // Delivers the answer without a poll check. A pump at 100 would send the second poll at once,
    // as the interval of 6 is long over.
    t.s.client.pump();
    EXPECT_FALSE(t.s.poll_busy);
    EXPECT_EQ(t.s.poll_cursor, 41u);

    // The interval counts from when the poll left: 6 s in menus.
    t.s.pump(5.9);
    EXPECT_EQ(t.svc.sent.size(), 1u);
    t.s.pump(6);
    ASSERT_EQ(t.svc.sent.size(), 2u);
    EXPECT_EQ(t.svc.last().body, R"({"cursor":41})");

    // A reply without "cursor" keeps it.
    t.svc.answer(200, R"({"events":[]})");
    t.s.pump(6);
    EXPECT_EQ(t.s.poll_cursor, 41u);
}

TEST(Polling, IntervalFollowsTheMode) {
    struct Case {
        uint8_t mode;
        double due;
    } cases[] = {{Session::PollChat, 3}, {Session::PollMenu, 6}, {Session::PollMatch, 15}};
    for (const Case& c : cases) {
        Signed t;
        t.poll_answered(10, 200, "{}");
        // Set after the poll has left: the interval is looked up at each check, so a change of
        // mode applies to the wait already running. For chat, 12.99 is too early and 13 is due.
        t.s.poll_mode = c.mode;
        t.s.pump(10 + c.due - 0.01);
        EXPECT_EQ(t.svc.sent.size(), 1u) << int(c.mode);
        t.s.pump(10 + c.due);
        EXPECT_EQ(t.svc.sent.size(), 2u) << int(c.mode);
    }
}

TEST(Polling, NoPollWhileSignedOut) {
    FakeService svc;
    Session s;
    svc.install(s.client);
    s.client.set_base("http://127.0.0.1:9/");
    s.pump(0);
    s.pump(100);
    EXPECT_TRUE(svc.sent.empty());
}

// Each reply class: what the session keeps and what it takes.
TEST(Polling, ReplyClasses) {
    // Cursor 0 with the first mark set is the starting state, so rows expecting both show that the
    // reply was not taken. An HTML body sent with status 200 counts as the service being down, a
    // well-formed array does not; neither clears the mark.
    struct Case {
        const char* name;
        int32_t status;  // -1: transport failure
        const char* body;
        uint64_t cursor;
        bool first;
        bool down;
        // In seconds for chat, menu and match. A match interval of 1 is raised to 5, while the two
        // keys missing from that row read as their defaults.
        double intervals[3];
        int64_t offset;
    } cases[] = {
        {"ok", 200, R"({"cursor":5,"now":1700000100})", 5, false, false, {3, 6, 15}, 100},
        {"intervals clamped", 200, R"({"intervals":{"chat":0.2,"menu":500}})", 0, false, false, {1, 120, 15}, 0},
        {"match low", 200, R"({"intervals":{"match":1}})", 0, false, false, {3, 6, 5}, 0},
        {"intervals not an object", 200, R"({"intervals":[1,2,3]})", 0, false, false, {3, 6, 15}, 0},
        {"mistyped members", 200, R"({"cursor":"9","now":"x","rev":-1,"events":{}})", 0, false, false, {3, 6, 15}, 0},
        {"negative cursor", 200, R"({"cursor":-3})", 0, false, false, {3, 6, 15}, 0},
        {"now zero", 200, R"({"now":0})", 0, false, false, {3, 6, 15}, 0},
        {"not JSON", 200, "<html>oops", 0, true, true, {3, 6, 15}, 0},
        {"not an object", 200, "[1,2]", 0, true, false, {3, 6, 15}, 0},
        {"refused", 403, R"({"error":"No.","cursor":9})", 0, true, false, {3, 6, 15}, 0},
        {"failing", 503, R"({"cursor":9})", 0, true, true, {3, 6, 15}, 0},
        {"unreachable", -1, "", 0, true, true, {3, 6, 15}, 0},
    };
    for (const Case& c : cases) {
        Signed t;
        t.s.pump(0);
        if (c.status < 0)
            t.svc.fail("could not connect");
        else
            t.svc.answer(c.status, c.body);
        // The clock stays at 0: at 6 or later this pump could send the next poll and set poll_busy
        // again.
        t.s.pump(0);
        EXPECT_FALSE(t.s.poll_busy) << c.name;
        EXPECT_EQ(t.s.poll_cursor, c.cursor) << c.name;
        EXPECT_EQ(t.s.first_poll, c.first) << c.name;
        EXPECT_EQ(t.s.web.service_down, c.down) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t.s.poll_intervals[i], c.intervals[i]) << c.name << i;
        EXPECT_EQ(t.s.web.clock_offset, c.offset) << c.name;
        EXPECT_TRUE(t.s.notices.empty()) << c.name;
        // Holds for the 403 row too: being refused is not being signed out, which the 401 test
        // covers.
        EXPECT_TRUE(t.s.web.signed_in) << c.name;
    }
}

TEST(Polling, FailedPollRetriesWithTheSameCursorAndMark) {
    Signed t;
    t.poll_answered(0, 200, R"({"cursor":12})");
    t.poll_answered(6, 502, "");
    // One interval after the failure the poll goes out again. The mark is absent because the first
    // success cleared it, and the cursor is the last one accepted.
    t.s.pump(12);
    EXPECT_EQ(t.svc.last().body, R"({"cursor":12})");
}

TEST(Polling, SignedOutAnswerEndsTheSignInAndThePolling) {
    Signed t;
    t.poll_answered(0, 401, R"({"error":"Your sign-in has run out.","code":"signed_out"})");
    EXPECT_FALSE(t.s.web.signed_in);
    EXPECT_TRUE(t.s.signed_out_event);
    t.s.pump(1000);
    // Counts all requests, so this forced sign-out posts no away message either, unlike
    // ks_sign_out.
    EXPECT_EQ(t.svc.sent.size(), 1u);
}

TEST(Polling, Events) {
    // A notice text of this length is kept whole; the cut row appends four more letters and
    // expects them gone.
    const std::string printable300(300, 'a');
    // Notice kinds are 0 info, 1 success, 2 warning and 3 error. An event of an unknown kind, or
    // one that is no object, adds nothing and does not stop those after it; a notice whose data is
    // unusable still appears, as an empty info one.
    struct Case {
        const char* name;
        std::string events;
        std::vector<proto::Notice> notices;
        uint64_t join_server = 0;  // the pending join's server id; 0 when none
    } cases[] = {
        {"notice kind capped", R"([{"kind":"notice","data":{"kind":7,"text":"Down soon"}}])", {{3, "Down soon"}}},
        {"notice 300 kept", R"([{"kind":"notice","data":{"text":")" + printable300 + R"("}}])", {{0, printable300}}},
        {"notice cut", R"([{"kind":"notice","data":{"kind":1,"text":")" + printable300 + R"(bbbb"}}])", {{1, printable300}}},
        {"notice mistyped", R"([{"kind":"notice","data":{"kind":"2","text":5}}])", {{0, ""}}},
        {"mail from", R"([{"kind":"mail","data":{"from":"Kat"}}])", {{0, "Kat left you a message: see your inbox."}}},
        {"mail system", R"([{"kind":"mail","data":{"system":true,"from":"Kat"}}])", {{0, "Quorvane left you a message: see your inbox."}}},
        {"mail unprintable", R"([{"kind":"mail","data":{"from":"\u0001\u0002"}}])", {{0, " left you a message: see your inbox."}}},
        {"gift", R"([{"kind":"gift","data":{"from":"Kat","name":"Desert cap"}}])", {{1, "Kat sent you a gift: Desert cap. It waits in your inventory's Gift tab."}}},
        {"in order", R"([{"kind":"notice","data":{"text":"one"}},{"kind":"bogus"},{"kind":"notice","data":{"text":"two"}}])", {{0, "one"}, {0, "two"}}},
        {"no kind", R"([{"data":{"text":"x"}},7,"notice"])", {}},
        {"data not an object", R"([{"kind":"notice","data":[1]}])", {{0, ""}}},
        {"room invite", R"([{"kind":"room_invite","data":{"until":1700000060,"from":"Kat","room":4,"server":{"id":9,"address":"10.0.0.2"}}}])", {}, 9},
    };
    for (const Case& c : cases) {
        Signed t;
        t.poll_answered(0, 200, R"({"cursor":1,"events":)" + c.events + "}");
        EXPECT_EQ(std::vector<proto::Notice>(t.s.notices.begin(), t.s.notices.end()), c.notices) << c.name;
        EXPECT_EQ(t.s.poll_cursor, 1u) << c.name;
        EXPECT_EQ(t.s.join_target ? t.s.join_target->server.id : 0u, c.join_server) << c.name;
    }
}

// A room invitation becomes the pending join only while invitations are on, before it runs out
// on the service's clock, and when the player is not on that server already.
TEST(Polling, RoomInvitations) {
    const std::string server = R"("server":{"id":9,"name":"Bravo","address":"10.0.0.2","port":27300,"motd":"hi\u0007"})";
    auto invite = [&](const std::string& more) {
        return R"({"kind":"room_invite","data":{)" + server + more + "}}";
    };
    // The defaults describe an invitation that joins, so a row spells out only where it differs.
    // In the cleaned row the control characters go first and the 16-byte cut follows, leaving 6
    // letters and 10 digits.
    struct Case {
        const char* name;
        std::string events;
        bool invites_on = true;
        std::optional<uint64_t> on_server = {};
        int64_t clock_offset = 0;
        bool joins = true;
        std::string from = "Kat";
        uint8_t channel = 2;
        uint16_t room = 14;
    } cases[] = {
        {"taken", invite(R"(,"until":1700000060,"from":"Kat","channel":2,"room":14)")},
        {"until now", invite(R"(,"until":1700000000,"from":"Kat","channel":2,"room":14)")},
        {"ran out", invite(R"(,"until":1699999999,"from":"Kat","channel":2,"room":14)"), true, {}, 0, false},
        {"no until", invite(R"(,"from":"Kat","channel":2,"room":14)"), true, {}, 0, false},
        {"ran out on the service clock", invite(R"(,"until":1700000060,"from":"Kat")"), true, {}, 100, false},
        {"invitations off", invite(R"(,"until":1700000060,"from":"Kat")"), false, {}, 0, false},
        {"already on that server", invite(R"(,"until":1700000060,"from":"Kat")"), true, 9, 0, false},
        {"on another server", invite(R"(,"until":1700000060,"from":"Kat","channel":2,"room":14)"), true, 4},
        {"capped and cleaned", invite(R"(,"until":1700000060,"from":"\u0001Kat\u0002Kat012345678901234","channel":300,"room":70000)"),
         true, {}, 0, true, "KatKat0123456789", 255, 65535},
        {"the newest replaces", invite(R"(,"until":1700000060,"from":"Old","channel":1,"room":1)") + "," +
                                    invite(R"(,"until":1700000060,"from":"Kat","channel":2,"room":14)")},
    };
    for (const Case& c : cases) {
        Signed t;
        t.s.room_invites = c.invites_on;
        t.s.server_id = c.on_server;
        // The reply carries no "now", so this offset still holds when the invitation is judged.
        // With 100, the service's clock reads 1700000100 and an invitation ending at 1700000060
        // has run out, though the local clock would still allow it.
        t.s.web.clock_offset = c.clock_offset;
        t.poll_answered(0, 200, R"({"events":[)" + c.events + "]}");
        ASSERT_EQ(t.s.join_target.has_value(), c.joins) << c.name;
        EXPECT_TRUE(t.s.notices.empty()) << c.name;
        if (!c.joins) continue;
        const JoinTarget& target = *t.s.join_target;
        EXPECT_TRUE(target.invited) << c.name;
        EXPECT_EQ(target.name, c.from) << c.name;
        EXPECT_EQ(target.channel, c.channel) << c.name;
        EXPECT_EQ(target.room, c.room) << c.name;
        EXPECT_EQ(target.server.id, 9u) << c.name;
        EXPECT_EQ(target.server.name, "Bravo") << c.name;
        EXPECT_EQ(target.server.address, "10.0.0.2") << c.name;
        EXPECT_EQ(target.server.port, 27300) << c.name;
        EXPECT_EQ(target.server.motd, "hi") << c.name;  // read like a list entry
        EXPECT_EQ(target.server.ping_ms, -1) << c.name;
    }
}

TEST(Polling, HigherRevisionAsksForTheAccountOnce) {
    Signed t;
    // Only a higher revision counts as news: 4 against 4 asks for nothing, 5 against 4 asks once.
    t.s.web.account_rev = 4;
    t.poll_answered(0, 200, R"({"rev":4})");
    EXPECT_EQ(t.count("GET", "/v1/me"), 0u);
    t.poll_answered(6, 200, R"({"rev":5})");
    EXPECT_EQ(t.count("GET", "/v1/me"), 1u);
    // Already 5 although the account request has not been answered: the number is stored when the
    // request is made.
    EXPECT_EQ(t.s.web.account_rev, 5u);
    EXPECT_EQ(t.s.rev_seen, 5u);
    t.poll_answered(12, 200, R"({"rev":5})");
    EXPECT_EQ(t.count("GET", "/v1/me"), 1u);
}

TEST(Polling, SignInRestartsThePoll) {
    Signed t;
    t.poll_answered(0, 200, R"({"cursor":33})");
    t.s.ks_sign_out();
    t.svc.sent.clear();
    eng::json::Value reply = eng::json::Value::object();
    reply["token"] = "tok2";
    t.s.take_sign_in(reply, false);
    // Only 1 second after the last poll, well inside the interval of 6: a new sign-in must also
    // end the wait, besides resetting the cursor and the mark.
    t.s.pump(1);
    ASSERT_EQ(t.count("POST", "/v1/poll"), 1u);
    EXPECT_EQ(t.svc.last().body, R"({"cursor":0,"first":true})");
}

TEST(PrivacySettings, RoomInvitesPostedOnlyOnChange) {
    Signed t;
    // Invitations start out on, so the first false is a change and is posted; the second equals
    // the stored choice and is not.
    t.s.set_room_invites(false);
    ASSERT_EQ(t.count("POST", "/v1/social/settings"), 1u);
    EXPECT_EQ(t.svc.last().body, R"({"invites":false})");
    t.s.set_room_invites(false);
    EXPECT_EQ(t.count("POST", "/v1/social/settings"), 1u);
    EXPECT_FALSE(t.s.room_invites);
    EXPECT_FALSE(t.s.web.invites);

    FakeService svc;
    Session out;
    svc.install(out.client);
    out.client.set_base("http://127.0.0.1:9/");
    // Signed out, the choice is kept in room_invites, but web.invites stays as it was because
    // nothing was posted.
    out.set_room_invites(false);
    EXPECT_FALSE(out.room_invites);
    EXPECT_TRUE(out.web.invites);
    EXPECT_TRUE(svc.sent.empty());
}

TEST(PrivacySettings, SocialSettingsTakenAtOnce) {
    Signed t;
    t.s.set_social_settings(2, 1);
    EXPECT_EQ(t.s.web.presence, 2);
    EXPECT_EQ(t.s.web.messages_from, 1);
    EXPECT_EQ(t.svc.last().url, "http://127.0.0.1:9/v1/social/settings");
    EXPECT_EQ(t.svc.last().body, R"({"presence":2,"messages_from":1})");
    // A refusal puts the old choice back and says why.
    t.svc.answer(409, R"({"error":"Not now.","code":"busy"})");
    // pump delivers the refusal before it looks at the poll, so a poll sent by this same call does
    // not affect the checks.
    t.s.pump(0.001);
    EXPECT_EQ(t.s.web.presence, 0);
    EXPECT_EQ(t.s.web.messages_from, 0);
    ASSERT_FALSE(t.s.notices.empty());
    EXPECT_EQ(t.s.notices.back().kind, 2);
    EXPECT_EQ(t.s.notices.back().text, "Not now.");
}

TEST(PrivacySettings, AcceptedChoiceTakesTheReplyAccount) {
    Signed t;
    t.s.set_social_settings(1, 2);
    // Presence comes back as 2 though 1 was sent, which shows that the reply's account wins over
    // the choice made locally.
    t.svc.answer(200, R"({"me":{"id":7,"presence":2,"messages_from":2}})");
    t.s.client.pump();
    EXPECT_EQ(t.s.web.presence, 2);
    EXPECT_EQ(t.s.web.messages_from, 2);
    // A refusal of an older change does not undo a newer one.
    t.s.set_social_settings(0, 0);
    t.s.set_social_settings(1, 1);
    // Answers the older request, 0 and 0. The session now holds 1 and 1, so the handler sees that
    // the choice was replaced; restoring would have brought back 2 and 2.
    t.svc.answer(409, R"({"error":"No."})");
    t.s.client.pump();
    EXPECT_EQ(t.s.web.presence, 1);
    EXPECT_EQ(t.s.web.messages_from, 1);
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// The status reply's intervals set the pace of the polls that follow.
TEST(Polling, IntervalsFromTheStatus) {
    Signed t;
    t.poll_answered(0, 200, "{}");
    t.s.ks_status();
    t.svc.answer(200, R"({"poll_intervals":{"chat":2,"menu":9,"match":20}})");
    t.s.client.pump();
    EXPECT_EQ(t.s.poll_intervals[1], 9);
    // Past the default 6 but short of 9: the new interval already governs the wait that began at
    // 0.
    t.s.pump(8.9);
    EXPECT_EQ(t.count("POST", "/v1/poll"), 1u);
    t.s.pump(9);
    EXPECT_EQ(t.count("POST", "/v1/poll"), 2u);
}

// Leaving says "away" once on the poll route, and the poll stops.
TEST(Polling, SignOutSaysAway) {
    Signed t;
    t.poll_answered(0, 200, R"({"cursor":3})");
    t.s.ks_sign_out();
    // One is the poll and one the away message, which leaves right at the sign-out without waiting
    // for the interval.
    ASSERT_EQ(t.count("POST", "/v1/poll"), 2u);
    EXPECT_EQ(t.svc.sent[1].request.body, R"({"away":true})");
    t.s.pump(100);
    EXPECT_EQ(t.count("POST", "/v1/poll"), 2u);
}

}  // namespace
}  // namespace lkv
