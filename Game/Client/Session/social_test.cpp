/*
 * Drives a client Session's friend, mail, chat, clan, ID card and poll calls against a fake web
 * service, and checks the requests sent, the notices raised and the state kept. The usual path is
 * to build a WebSessionFixture, call the session, answer a waiting request and read the session's
 * fields; the inbox, clan and card readers are also called directly on parsed JSON. One table of
 * reply classes and notices serves the friend, mail, clan and card tests, while whispers, clan
 * chat and joining have tables of their own. Answered requests stay in svc.sent, so request
 * indexes hold for the life of a fixture, and follow-ups sent by a reply handler land behind them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Game/Client/Session/web_fixture.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

using eng::json::Value;
using testing::ReplyCase;
using testing::WebSessionFixture;
using Act = std::function<void(Session&)>;

// One row of a request table. The request is compared as a whole string, so the order of the JSON
// members counts as much as their values.
struct CallCase {
    const char* name;
    Act act;
    std::string request;  // "METHOD /path body", or "" for nothing sent
};

// Runs each row on a fresh fixture, so no request or state leaks from one row into the next.
// Nothing is answered here: only what the call sends by itself is judged, not what its reply
// handler would send later.
void expect_requests(const std::vector<CallCase>& cases, bool signed_in = true) {
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        WebSessionFixture f(signed_in);
        c.act(f.s);
        if (c.request.empty()) {
            EXPECT_TRUE(f.svc.sent.empty()) << f.last_request();
        } else {
            // A failed ASSERT returns from this function, so the rows after it are not run. It has
            // to come first because request(0) throws on an empty list.
            ASSERT_EQ(f.svc.sent.size(), 1u);
            EXPECT_EQ(f.request(0), c.request);
        }
    }
}

// What the player should be told after a reply. In these tables kind 1 goes with a success text, 2
// with a refusal or failure, and 0 with the text of a delivered whisper.
struct Notice {
    int kind;  // -1: no notice
    std::string text;
};

// The notice rule of an action reply, for every reply class.
const std::vector<std::pair<ReplyCase, Notice>>& notice_rule() {
    // A reply without "ok" counts as not ok, so "Hm." is expected as kind 2. The service's own
    // error text is shown for 409 and 401, but the "busy" of the 503 gives way to kDown, as does a
    // 200 whose body is not JSON. The table is static so that callers can loop over references
    // into it.
    static const std::vector<std::pair<ReplyCase, Notice>> rule = {
        {testing::kOkText, {1, "Done it."}},
        {testing::kNotOkText, {2, "Not that."}},
        {testing::kNoOkText, {2, "Hm."}},
        {testing::kOkNoText, {-1, ""}},
        {testing::kRefused, {2, "Not now."}},
        {testing::kSignedOut, {2, "Your sign-in has run out."}},
        {testing::kNoAnswer, {2, testing::kUnreachable}},
        {testing::kServerError, {2, testing::kDown}},
        {testing::kNotJson, {2, testing::kDown}},
    };
    return rule;
}

// Wants exactly one notice, or none at all. Notices are not cleared here, so the session must not
// carry any from an earlier step.
void expect_notice(const Session& s, const Notice& want) {
    if (want.kind < 0) {
        // The streamed front() is evaluated only when the check fails, which is when the list has
        // an element.
        EXPECT_TRUE(s.notices.empty()) << s.notices.front().text;
        return;
    }
    // Guards front() below. A failure leaves this helper but not the calling test, which goes on
    // with its next check.
    ASSERT_EQ(s.notices.size(), 1u);
    EXPECT_EQ(s.notices.front().kind, want.kind);
    EXPECT_EQ(s.notices.front().text, want.text);
}

// Pins path, body and member order of each call. An op value outside the table still goes out
// under a known name: FriendOp(9) as "unblock", MailOp(9) as "report".
TEST(FriendsAndMail, Requests) {
    expect_requests({
        {"friends", [](Session& s) { s.request_friends(); }, "GET /v1/friends"},
        {"mail", [](Session& s) { s.request_mail(); }, "GET /v1/mail"},
        {"add", [](Session& s) { s.friend_action(proto::FriendAdd, "Bee Two"); },
         R"(POST /v1/friends {"op":"add","code_name":"Bee Two"})"},
        {"friend op past the table", [](Session& s) { s.friend_action(proto::FriendOp(9), "b"); },
         R"(POST /v1/friends {"op":"unblock","code_name":"b"})"},
        {"read", [](Session& s) { s.mail_action(proto::MailRead, 12); }, R"(POST /v1/mail {"op":"read","id":12})"},
        {"read all", [](Session& s) { s.mail_action(proto::MailReadAll, 0); }, R"(POST /v1/mail {"op":"read_all","id":0})"},
        {"mail op past the table", [](Session& s) { s.mail_action(proto::MailOp(9), 4); },
         R"(POST /v1/mail {"op":"report","id":4})"},
        {"send", [](Session& s) { s.send_mail("Bee", "hi"); }, R"(POST /v1/mail {"op":"send","to":"Bee","text":"hi"})"},
    });
    // Without a sign-in both reads are dropped on the client and never reach the service.
    expect_requests({
        {"friends signed out", [](Session& s) { s.request_friends(); }, ""},
        {"mail signed out", [](Session& s) { s.request_mail(); }, ""},
    }, false);
}

// Crosses three posts with the nine reply classes, 27 fixtures in all, so that a handler which
// treats one class differently is named by its trace.
TEST(FriendsAndMail, ActionRepliesFollowTheNoticeRule) {
    const std::vector<std::pair<const char*, Act>> actions = {
        {"friend", [](Session& s) { s.friend_action(proto::FriendAccept, "Bee"); }},
        {"mail", [](Session& s) { s.mail_action(proto::MailDelete, 3); }},
        {"send mail", [](Session& s) { s.send_mail("Bee", "x"); }},
    };
    for (const auto& [name, act] : actions) {
        for (const auto& [reply, want] : notice_rule()) {
            SCOPED_TRACE(std::string(name) + ": " + reply.name);
            WebSessionFixture f;
            act(f.s);
            f.answer(reply);
            expect_notice(f.s, want);
            // Only the 401 ends the sign-in. A 503, a body that is not JSON or no answer at all
            // (status 0) must leave the player signed in.
            EXPECT_EQ(f.s.web.signed_in, reply.status != 401);
        }
    }
}

TEST(FriendsAndMail, ListsAreReplacedWholeAndKeptOnFailure) {
    WebSessionFixture f;
    f.s.request_friends();
    // Numbers out of range are clamped to the field: xp 5000000000 becomes 4294967295, room 70000
    // becomes 65535 and server -4 becomes 0. The tab in "where" is dropped without leaving a
    // blank, a clan that is a number reads as empty, and {} still makes an entry with default
    // values.
    f.answer(200, R"({"entries":[{"name":"Bee","state":1,"online":1,"xp":5000000000,"room":70000,
        "where":"in\tthe lobby","server":-4,"clan":7},{}]})");
    ASSERT_TRUE(f.s.friends.has_value());
    ASSERT_EQ(f.s.friends->size(), 2u);
    const FriendEntry& bee = (*f.s.friends)[0];
    EXPECT_EQ(bee.state, 1);
    EXPECT_TRUE(bee.online);
    EXPECT_EQ(bee.xp, 4294967295u);
    EXPECT_EQ(bee.room, 65535);
    EXPECT_EQ(bee.where, "inthe lobby");
    EXPECT_EQ(bee.server, 0u);
    EXPECT_EQ(bee.clan, "");
    EXPECT_EQ((*f.s.friends)[1], FriendEntry{});

    // A failed read keeps the old two entries and stays silent, unlike a failed friend action,
    // which raises a notice.
    f.s.request_friends();
    f.answer(testing::kServerError);
    EXPECT_EQ(f.s.friends->size(), 2u);
    EXPECT_TRUE(f.s.notices.empty());

    // The reply to a friend action is read as a new list too. This one has no "entries", so the
    // list is present but empty afterwards; nothing is merged with the two old entries.
    f.s.friend_action(proto::FriendRemove, "Bee");
    f.answer(200, R"({"ok":true})");
    ASSERT_TRUE(f.s.friends.has_value());
    EXPECT_TRUE(f.s.friends->empty());
}

TEST(FriendsAndMail, MailIsMarkedReadBeforeTheReply) {
    WebSessionFixture f;
    f.s.request_mail();
    // Id 12 appears twice on purpose, to show below that marking goes by id and does not stop at
    // the first match. The reply names no limits, so 50 and 30 are the defaults.
    f.answer(200, R"({"items":[{"id":12},{"id":13},{"id":12}],"now":5})");
    ASSERT_TRUE(f.s.inbox.has_value());
    EXPECT_EQ(f.s.inbox->saved_max, 50);
    EXPECT_EQ(f.s.inbox->unsaved_max, 30);

    // Nothing has been answered yet: the call itself sets the mark, on both items with id 12.
    f.s.mail_action(proto::MailRead, 12);
    EXPECT_TRUE(f.s.inbox->items[0].read);
    EXPECT_FALSE(f.s.inbox->items[1].read);
    EXPECT_TRUE(f.s.inbox->items[2].read);
    // A delete, unlike a read, changes nothing ahead of its reply: all three items stay and 13 is
    // still unread.
    f.s.mail_action(proto::MailDelete, 13);
    EXPECT_EQ(f.s.inbox->items.size(), 3u);
    EXPECT_FALSE(f.s.inbox->items[1].read);
    // A failed action leaves the marks until the next box.
    f.answer(testing::kNoAnswer);
    // answer() takes the oldest waiting request, so the one that failed was the read of 12, not
    // the delete.
    EXPECT_TRUE(f.s.inbox->items[0].read);
    // Read-all ignores the id and marks the whole box at once, item 13 included.
    f.s.mail_action(proto::MailReadAll, 0);
    for (const MailItem& m : f.s.inbox->items) EXPECT_TRUE(m.read);
}

TEST(FriendsAndMail, MailTextIsCutWholeCharacters) {
    // 598 ASCII bytes and a three-byte character that would straddle the 600th byte.
    const std::string straddling = std::string(598, 'a') + "\xE2\x82\xAC" + "tail";
    // One-byte characters can be cut exactly at the limit, so this text keeps its full 600 bytes.
    const std::string long_ascii(700, 'b');
    Value reply = Value::object();
    Value items = Value::array();
    for (const std::string& text : {straddling, long_ascii, std::string("tab\there")}) {
        Value item = Value::object();
        item["text"] = text;
        items.push(std::move(item));
    }
    reply["items"] = std::move(items);
    const Inbox box = read_inbox(reply);
    // The three-byte character fills bytes 599 to 601. Cutting at 600 would leave broken UTF-8, so
    // the text ends at 598 and the tail behind the character goes as well.
    EXPECT_EQ(box.items[0].text, std::string(598, 'a'));
    EXPECT_EQ(box.items[1].text, std::string(600, 'b'));
    EXPECT_EQ(box.items[2].text, "tab\there");  // free text, not cleaned
}

// Whispers don't follow notice_rule(): the text of a delivered whisper is kind 0 instead of 1, and
// a plain {"ok":false} says nothing.
TEST(Chat, WhisperReplies) {
    struct Case {
        ReplyCase reply;
        // Whether the sender's own lobby_chat holds the whisper once the reply is in; a refused or
        // failed one leaves no line.
        bool line;
        Notice notice;
    };
    const Case cases[] = {
        {{"delivered", 200, R"({"ok":true})"}, true, {-1, ""}},
        {{"delivered with text", 200, R"({"ok":true,"text":"Bee is away.","to":"Bee"})"}, true, {0, "Bee is away."}},
        {testing::kNotOkText, false, {2, "Not that."}},
        {{"refused without text", 200, R"({"ok":false})"}, false, {-1, ""}},
        {testing::kRefused, false, {2, "Not now."}},
        {testing::kServerError, false, {2, testing::kDown}},
        {testing::kNoAnswer, false, {2, testing::kUnreachable}},
        {testing::kNotJson, false, {2, testing::kDown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.name);
        WebSessionFixture f;
        // 130 characters go out uncut, while the line shown to the sender holds 120, so the length
        // limit checked below belongs to the local line and not to the request.
        f.s.chat(proto::ChatWhisper, std::string(130, 'w'), "bee");
        ASSERT_EQ(f.request(0), "POST /v1/whisper {\"to\":\"bee\",\"text\":\"" + std::string(130, 'w') + "\"}");
        f.answer(c.reply);
        ASSERT_EQ(f.s.lobby_chat.size(), c.line ? 1u : 0u);
        if (c.line) {
            const proto::ChatLine& l = f.s.lobby_chat[0].line;
            EXPECT_EQ(l.scope, proto::ChatWhisper);
            EXPECT_EQ(l.sender, "Me");
            EXPECT_EQ(l.text, std::string(120, 'w'));
            // The service's spelling of the receiver when it gives one, else the typed one.
            EXPECT_EQ(l.to, std::string(c.reply.body).find("\"to\"") != std::string::npos ? "Bee" : "bee");
            EXPECT_EQ(l.team, 2);
        }
        expect_notice(f.s, c.notice);
    }
}

// A clan message is followed by an earlier poll whatever the reply was. Its success text is
// dropped, so kOkText expects no notice here although notice_rule() gives it one.
TEST(Chat, ClanChatMovesThePollAndWarnsOnlyOnFailure) {
    const std::pair<ReplyCase, Notice> cases[] = {
        {testing::kOkText, {-1, ""}},
        {testing::kNotOkText, {2, "Not that."}},
        {testing::kRefused, {2, "Not now."}},
        {testing::kNoAnswer, {2, testing::kUnreachable}},
    };
    for (const auto& [reply, want] : cases) {
        SCOPED_TRACE(reply.name);
        WebSessionFixture f;
        f.s.poll_mode = Session::PollMenu;
        f.s.pump(100);  // the first poll goes out
        f.answer(200, R"({"cursor":1})");
        // chat() takes no time, so this pump at 101 is the last moment the session has been told
        // of when the message is sent.
        f.s.pump(101);
        f.s.chat(proto::ChatClan, "hoot", "");
        EXPECT_EQ(f.last_request(), R"(POST /v1/clan {"op":"chat","text":"hoot"})");
        f.answer(reply);
        expect_notice(f.s, want);
        // Counted after the reply, so the check at 101.4 sees only what that pump adds. The poll
        // is not due at 101.4 but goes out at 101.5, with the cursor 1 from the first reply.
        const size_t before = f.svc.sent.size();
        f.s.pump(101.4);
        EXPECT_EQ(f.svc.sent.size(), before);
        f.s.pump(101.5);
        EXPECT_EQ(f.last_request(), R"(POST /v1/poll {"cursor":1})");
    }
}

// A session on server 7, in room 5 of channel 3, whose friend list holds one online friend.
struct InRoom : WebSessionFixture {
    // friend_server is where the online friend plays; with in_room false the session stays on
    // server 7 without a room_state. The fields are set directly and no call is made, so svc.sent
    // is still empty when the test begins.
    explicit InRoom(uint64_t friend_server, bool in_room = true) {
        proto::ServerInfo info;
        info.server_id = 7;
        s.server_info = info;
        s.state = Session::OnServer;
        s.channel = 3;
        if (in_room) {
            proto::RoomState room;
            room.room = 5;
            room.settings.title = "Come";
            room.settings.mode = 2;
            room.settings.map = "dock";
            room.settings.players = 8;
            // Three seats against a limit of 8 let the invitation test tell the two numbers apart:
            // players 3, max_players 8.
            room.seats.resize(3);
            s.room_state = room;
        }
        s.friends = std::vector<FriendEntry>{FriendEntry{}};
        FriendEntry& bee = s.friends->front();
        bee.name = "Bee";
        bee.online = true;
        bee.server = friend_server;
    }
};

// The web service is asked only when the session is in a room and the friend is on some other
// server. The friend "Bee" is found by "bEE", but the request carries the name as typed.
TEST(Chat, RoomInvitationRoads) {
    const char* service = R"(POST /v1/invite {"code_name":"bEE","server":7,"room":5,"channel":3,"title":"Come","mode":2,"map":"dock","players":3,"max_players":8})";
    struct Case {
        const char* name;
        uint64_t friend_server;
        bool in_room;
        const char* request;
    };
    const Case cases[] = {
        {"friend on another server, by case-blind name", 9, true, service},
        {"friend on this server", 7, true, ""},
        {"in the lobby", 9, false, ""},
        {"friend on no server", 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InRoom f(c.friend_server, c.in_room);
        f.s.room_invite("bEE");
        // This shows only that the web was not used; what else the call may have done is not
        // looked at.
        if (*c.request == 0) {
            EXPECT_TRUE(f.svc.sent.empty());
        } else {
            ASSERT_EQ(f.svc.sent.size(), 1u);
            EXPECT_EQ(f.request(0), c.request);
            f.answer(testing::kOkText);
            expect_notice(f.s, {1, "Done it."});
        }
    }
}

TEST(Chat, JoiningAFriend) {
    // The control character after the name is dropped, and the numbers are clamped to their
    // fields: channel 300 to 255, room 70000 to 65535.
    const char* elsewhere = R"({"ok":true,"server":{"id":9,"name":"Far","address":"10.0.0.2","port":27240},
        "friend":"Bee\u0001","channel":300,"room":70000})";
    {
        // The reply names server 9 while the session is on 7, so the target is kept in join_target
        // for a move to another server.
        InRoom f(9);
        f.s.join_friend("Bee");
        EXPECT_EQ(f.request(0), R"(POST /v1/join-friend {"code_name":"Bee"})");
        f.answer(200, elsewhere);
        ASSERT_TRUE(f.s.join_target.has_value());
        EXPECT_EQ(f.s.join_target->server.id, 9u);
        EXPECT_EQ(f.s.join_target->name, "Bee");
        EXPECT_EQ(f.s.join_target->channel, 255);
        EXPECT_EQ(f.s.join_target->room, 65535);
        EXPECT_FALSE(f.s.join_target->invited);
        EXPECT_TRUE(f.s.notices.empty());
    }
    {
        // Same server id as the session's own, 7, so no join_target may be left behind.
        InRoom f(7);
        f.s.join_friend("Bee");
        f.answer(200, R"({"ok":true,"server":{"id":7},"friend":"Bee","channel":3,"room":5})");
        EXPECT_FALSE(f.s.join_target.has_value());  // walked over on this server
        EXPECT_TRUE(f.s.notices.empty());
    }
    // An {"ok":false} without text gets a fixed sentence here, where a whisper would stay silent.
    const std::pair<ReplyCase, Notice> refusals[] = {
        {{"not joinable", 200, R"({"ok":false})"}, {2, "That friend cannot be joined now."}},
        {testing::kNotOkText, {2, "Not that."}},
        {testing::kRefused, {2, "Not now."}},
        {testing::kNoAnswer, {2, testing::kUnreachable}},
    };
    for (const auto& [reply, want] : refusals) {
        SCOPED_TRACE(reply.name);
        // This fixture has no friend list and no server, yet the request goes out: whether a
        // friend can be joined is left to the service.
        WebSessionFixture f;
        f.s.join_friend("Bee");
        f.answer(reply);
        expect_notice(f.s, want);
        EXPECT_FALSE(f.s.join_target.has_value());
    }
}

TEST(Clans, Requests) {
    // Only the background is set, so frame 0 and symbol 1 in the expected request are the
    // defaults. The digits come from the same to_hex(), so the test pins where they go in the
    // body, not how a shape is written.
    Emblem mark;
    mark.background = 3;
    mark.layers.resize(1);
    const std::string hex = mark.to_hex();
    // Members an op has no use for are sent empty, not left out, as in "apply" with its empty
    // code_name. ClanOp(12), outside the table, goes out as "set_open".
    expect_requests({
        {"get", [](Session& s) { s.request_clan(); }, "GET /v1/clan"},
        {"browse", [](Session& s) { s.browse_clans(); }, "GET /v1/clans"},
        {"create", [mark](Session& s) { s.create_clan("Owls", "", mark); },
         (R"(POST /v1/clan {"op":"create","name":"Owls","text":"","mark":{"background":3,"frame":0,"symbol":1,"emblem":")" +
          hex + "\"}}")},
        {"leave", [](Session& s) { s.leave_clan(); }, R"(POST /v1/clan {"op":"leave"})"},
        {"invite", [](Session& s) { s.invite_to_clan("Bee"); }, R"(POST /v1/clan {"op":"invite","code_name":"Bee"})"},
        {"answer", [](Session& s) { s.answer_clan_invite("Owls", false); },
         R"(POST /v1/clan {"op":"answer","clan":"Owls","accept":false})"},
        {"kick", [](Session& s) { s.kick_from_clan("Bee"); }, R"(POST /v1/clan {"op":"kick","code_name":"Bee"})"},
        {"member op past the table", [](Session& s) { s.clan_member_action(proto::ClanOp(12), "", "open"); },
         R"(POST /v1/clan {"op":"set_open","code_name":"","text":"open"})"},
        {"apply", [](Session& s) { s.clan_member_action(proto::ClanApply, "", "Owls"); },
         R"(POST /v1/clan {"op":"apply","code_name":"","text":"Owls"})"},
    });
    // Browsing is open to a signed-out player; asking for one's own clan is not.
    expect_requests({
        {"get signed out", [](Session& s) { s.request_clan(); }, ""},
        {"browse signed out", [](Session& s) { s.browse_clans(); }, "GET /v1/clans"},
    }, false);
}

TEST(Clans, PostRepliesApplyStateNoticeAndRefreshTheAccount) {
    for (const auto& [reply, want] : notice_rule()) {
        SCOPED_TRACE(reply.name);
        WebSessionFixture f;
        f.s.leave_clan();
        f.answer(reply);
        expect_notice(f.s, want);
        // True for a 2xx reply with a JSON object, not for an action that succeeded: kNotOkText,
        // with ok false, still leads to GET /v1/me. Of the 2xx cases only kNotJson, which starts
        // with '<', is left out.
        const bool ok = reply.status >= 200 && reply.status <= 299 && std::string(reply.body)[0] == '{';
        EXPECT_EQ(f.waiting(), ok ? 1u : 0u);
        if (ok) {
            EXPECT_EQ(f.last_request(), "GET /v1/me");
        }
    }
    WebSessionFixture f;
    f.s.leave_clan();
    // Each number is clamped to its own field: the clan rank 70000 to 65535, a member's rank 300
    // to 255, wins -3 to 0. The losses come as the string "4" and read as 0, since strings are not
    // converted.
    f.answer(200, R"({"ok":true,"state":{"member":true,"name":"Owls","rank":70000,"wins":-3,"losses":"4",
        "members":[{"name":"Bee","xp":5000000000,"rank":300}]}})");
    ASSERT_TRUE(f.s.clan.has_value());
    EXPECT_EQ(f.s.clan->rank, 65535);
    EXPECT_EQ(f.s.clan->wins, 0u);
    EXPECT_EQ(f.s.clan->losses, 0u);
    EXPECT_EQ(f.s.clan->members[0].xp, 4294967295u);
    EXPECT_EQ(f.s.clan->members[0].rank, 255);
}

// A clan read that was out at the same time as a clan post may describe the clan from before the
// post. Taking it would undo the newer state, so it is dropped and sent again once no post is
// waiting. answer_request() is used because these replies must arrive out of order.
TEST(Clans, AReadThatOverlappedAWriteIsNotTakenButAskedAgain) {
    const std::string none = R"({"member":false})";
    const std::string owls = R"({"ok":true,"state":{"member":true,"name":"Owls"}})";
    const std::string cats = R"({"member":true,"name":"Cats"})";
    {
        SCOPED_TRACE("asked before the write, answered after it");
        WebSessionFixture f;
        f.s.request_clan();
        f.s.create_clan("Owls", "", Emblem{});
        f.answer_request(1, 200, owls);
        // Request 0 left before the clan was founded, so its "no member" is out of date and must
        // not replace Owls.
        f.answer_request(0, 200, none);
        ASSERT_TRUE(f.s.clan && f.s.clan->member);
        EXPECT_EQ(f.s.clan->name, "Owls");
        ASSERT_EQ(f.svc.sent.size(), 4u);  // the write's GET /v1/me, then the read again
        EXPECT_EQ(f.request(3), "GET /v1/clan");
        f.answer_request(3, 200, cats);
        EXPECT_EQ(f.s.clan->name, "Cats");
    }
    {
        SCOPED_TRACE("asked while the write was out, answered before it");
        WebSessionFixture f;
        f.s.create_clan("Owls", "", Emblem{});
        f.s.request_clan();
        f.answer_request(1, 200, none);
        EXPECT_FALSE(f.s.clan.has_value());
        EXPECT_EQ(f.svc.sent.size(), 2u);  // asked again only once no write is out
        // The post's reply frees the held-back read, which goes out ahead of the account request;
        // in the block above the account request came first.
        f.answer_request(0, 200, owls);
        ASSERT_TRUE(f.s.clan && f.s.clan->member);
        ASSERT_EQ(f.svc.sent.size(), 4u);
        EXPECT_EQ(f.request(2), "GET /v1/clan");
        EXPECT_EQ(f.request(3), "GET /v1/me");
    }
    {
        SCOPED_TRACE("no write about: taken");
        WebSessionFixture f;
        f.s.request_clan();
        f.answer_request(0, 200, cats);
        ASSERT_TRUE(f.s.clan.has_value());
        EXPECT_EQ(f.s.clan->name, "Cats");
        // With no post about there is no second read; otherwise each read could set off another.
        EXPECT_EQ(f.svc.sent.size(), 1u);
    }
}

TEST(Clans, OneInvitationPerClan) {
    WebSessionFixture f;
    const auto invite = [](const char* clan, const char* from) {
        Value v = Value::object();
        v["clan"] = clan;
        v["from"] = from;
        v["members"] = 4;
        return v;
    };
    // By poll events and by a clan reply alike.
    f.s.take_clan(Value::object());
    // A state without membership may carry one invitation beside it, which becomes the first
    // entry: Owls from Ann.
    Value state = Value::object();
    state["member"] = false;
    state["invite"] = invite("Owls", "Ann");
    f.s.take_clan(state);
    Value events = Value::array();
    for (const auto& [clan, from] : {std::pair{"Cats", "Cy"}, {"Owls", "Oz"}, {"Dogs", "Di"}}) {
        Value e = Value::object();
        e["kind"] = "clan_invite";
        e["data"] = invite(clan, from);
        events.push(std::move(e));
    }
    Value poll = Value::object();
    poll["events"] = std::move(events);
    f.s.pump(100);  // the poll goes out
    f.answer(200, poll.dump());
    // Owls was invited twice, and the later one wins and moves to the back: Owls (Ann), then Cats,
    // then Owls (Oz) in place of Ann's, then Dogs, which leaves Cats, Owls, Dogs.
    ASSERT_EQ(f.s.clan_invites.size(), 3u);
    EXPECT_EQ(f.s.clan_invites[0].clan, "Cats");
    EXPECT_EQ(f.s.clan_invites[1].clan, "Owls");
    EXPECT_EQ(f.s.clan_invites[1].from, "Oz");
    EXPECT_EQ(f.s.clan_invites[2].clan, "Dogs");

    f.s.answer_clan_invite("Cats", true);
    EXPECT_EQ(f.s.clan_invites.size(), 2u);  // before any reply

    // A member state empties them and reads no invitation beside it.
    state["member"] = true;
    // The state still holds the Owls invitation from above, so an empty list proves that it is
    // skipped for a member.
    f.s.take_clan(state);
    EXPECT_TRUE(f.s.clan_invites.empty());
    EXPECT_TRUE(f.s.clan->member);
}

TEST(Clans, StateAndListingReaders) {
    Value v;
    ASSERT_TRUE(eng::json::parse(R"({"member":false,"applied":"Owls","name":"X","members":[{"name":"a"}],
        "mark":{"background":9}})", v));
    proto::ClanState c = read_clan_state(v);
    EXPECT_FALSE(c.member);
    EXPECT_EQ(c.applied, "Owls");
    // For a player without a clan only "applied" is taken. The name, members and mark in the reply
    // must leave no trace, hence the comparison with a state that has nothing else set.
    proto::ClanState fresh;
    fresh.applied = "Owls";
    EXPECT_EQ(c, fresh);

    ASSERT_TRUE(eng::json::parse(R"({"member":true,"name":"  A\tBCDEFGHIJKLMN  "})", v));
    // The tab is dropped first, then 12 characters are kept, two blanks and the letters A to J,
    // and only then are the blanks trimmed, which leaves ten.
    EXPECT_EQ(read_clan_state(v).name, "ABCDEFGHIJ");  // outer blanks count towards the 12

    Value none = Value::object();
    ASSERT_TRUE(read_clan_listing(none).empty());
    WebSessionFixture f(false);
    f.s.browse_clans();
    f.answer(200, "{}");
    // An answer without clans gives a list that is present but empty, which differs from one that
    // has not been answered.
    ASSERT_TRUE(f.s.clan_list.has_value());
    EXPECT_TRUE(f.s.clan_list->empty());
}

TEST(Clans, MarkForm) {
    struct Case {
        const char* name;
        const char* json;
        uint8_t background, frame, symbol;
        size_t shapes;
    };
    // One shape takes 24 digits. The bad one has a 'z' in its thirteenth place, so it is dropped
    // while the good shape before it is kept.
    const std::string good(24, '1');
    const std::string bad = std::string(12, 'a') + "z" + std::string(11, 'a');
    // Case holds bare pointers, so these strings need names that live until the loop is done.
    const std::string two = R"({"emblem":")" + good + bad + R"("})";
    // 24 digits and 6 more: the incomplete second shape is dropped, not filled up.
    const std::string thirty = R"({"emblem":")" + good + "123456" + R"("})";
    const Case cases[] = {
        {"not an object", R"("mark")", 1, 0, 1, 0},
        {"background 0", R"({"background":0,"frame":0,"symbol":1})", 1, 0, 1, 0},
        {"missing members", "{}", 1, 0, 1, 0},
        {"a bad digit in the second shape", two.c_str(), 1, 0, 1, 1},
        {"thirty digits", thirty.c_str(), 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value v;
        ASSERT_TRUE(eng::json::parse(c.json, v));
        const Emblem m = read_clan_mark(v);
        EXPECT_EQ(m.background, c.background);
        EXPECT_EQ(m.frame, c.frame);
        EXPECT_EQ(m.symbol, c.symbol);
        EXPECT_EQ(m.layers.size(), c.shapes);
    }
    Emblem mark;
    mark.background = 5;
    mark.layers.resize(2);
    // Writing a mark and reading it back must give an equal one, background and both shapes
    // included.
    EXPECT_EQ(read_clan_mark(write_clan_mark(mark)), mark);
}

TEST(IdCards, ReadsAndFallbacks) {
    Value v;
    ASSERT_TRUE(eng::json::parse(R"({"found":false,"message":"hidden"})", v));
    IdCard want;
    want.code_name = "Bee";
    // With found false nothing but the asked name is filled in; the message in the reply is not
    // taken over.
    EXPECT_EQ(read_id_card(v, "Bee"), want);

    ASSERT_TRUE(eng::json::parse(R"({"found":true,"room":70000,"force":300,"loadout":["A011","nope",""],
        "stats":{"shots":10000000000,"kills":-1},"parts":[1,70000,"x"]})", v));
    // The reply has no name, so the asked one stands in, cleaned and cut from 20 characters to 16.
    const IdCard card = read_id_card(v, std::string(20, 'n') + "\x01");
    EXPECT_EQ(card.code_name, std::string(16, 'n'));
    EXPECT_EQ(card.room, 65535);
    EXPECT_EQ(card.force, 255);
    // A known code becomes its weapon index. An unknown code, an empty one and a slot past the end
    // of the list all read as -1.
    EXPECT_EQ(card.loadout[0], weapon_by_wrd_code("A011"));
    EXPECT_EQ(card.loadout[1], -1);
    EXPECT_EQ(card.loadout[2], -1);
    EXPECT_EQ(card.loadout[5], -1);
    // This count is wider than 32 bits and is kept whole, unlike the xp in the friend and clan
    // lists.
    EXPECT_EQ(card.shots, 10000000000u);
    EXPECT_EQ(card.kills, 0u);
    // An entry that is not a number becomes 0 instead of being skipped, so the later parts would
    // keep their places.
    EXPECT_EQ(card.parts, (std::vector<uint16_t>{1, 65535, 0}));

    ASSERT_TRUE(eng::json::parse(R"({"found":true,"stats":"many"})", v));
    EXPECT_EQ(read_id_card(v, "x").wins, 0u);
}

TEST(IdCards, RequestsAndReplies) {
    expect_requests({
        {"card", [](Session& s) { s.request_id_card("bee"); }, R"(POST /v1/idcard {"name":"bee"})"},
        {"message", [](Session& s) { s.set_card_message("hi"); }, R"(POST /v1/card {"text":"hi"})"},
    });
    {
        WebSessionFixture f;
        f.s.request_id_card("Bee");
        // Even without an answer id_card is filled, with the asked name and found false, and no
        // notice is raised.
        f.answer(testing::kNoAnswer);
        ASSERT_TRUE(f.s.id_card.has_value());
        EXPECT_FALSE(f.s.id_card->found);
        EXPECT_EQ(f.s.id_card->code_name, "Bee");
        EXPECT_TRUE(f.s.notices.empty());
    }
    for (const auto& [reply, want] : notice_rule()) {
        SCOPED_TRACE(reply.name);
        WebSessionFixture f;
        f.s.set_card_message("new");
        f.answer(reply);
        expect_notice(f.s, want);
        const bool ok = reply.status >= 200 && reply.status <= 299 && std::string(reply.body)[0] == '{';
        if (ok) {
            // The player's own card is read again, under the code name from the sign-in, and also
            // when the reply said ok false.
            EXPECT_EQ(f.last_request(), R"(POST /v1/idcard {"name":"Me"})");
        } else {
            EXPECT_EQ(f.waiting(), 0u);
        }
    }
}

TEST(Polling, SocialEvents) {
    WebSessionFixture f;
    // The clan_chat event names no clan, so the line's clan must come from the session's own
    // state.
    f.s.clan = proto::ClanState{};
    f.s.clan->name = "Owls";
    f.s.pump(100);
    f.answer(200, R"({"events":[
        {"kind":"whisper","data":{"from":"Bee","text":"psst","role":2}},
        {"kind":"clan_chat","data":{"from":"Cy","text":"hoot"}},
        {"kind":"friends"},{"kind":"mail","data":{"from":"Bee"}},{"kind":"clan"}]})");
    ASSERT_EQ(f.s.lobby_chat.size(), 2u);
    EXPECT_EQ(f.s.lobby_chat[0].line.scope, proto::ChatWhisper);
    // Role 2 in the event comes out as 1, and the clan line without a role gets 0.
    EXPECT_EQ(f.s.lobby_chat[0].line.role, 1);
    EXPECT_EQ(f.s.whisper_from, "Bee");
    EXPECT_EQ(f.s.lobby_chat[1].line.scope, proto::ChatClan);
    EXPECT_EQ(f.s.lobby_chat[1].line.clan, "Owls");
    EXPECT_EQ(f.s.lobby_chat[1].line.role, 0);
    std::vector<std::string> asked;
    // Starts at 1 because request 0 is the poll itself. The three list events each lead to one
    // read, in the order they came.
    for (size_t i = 1; i < f.svc.sent.size(); ++i) asked.push_back(f.request(i));
    EXPECT_EQ(asked, (std::vector<std::string>{"GET /v1/friends", "GET /v1/mail", "GET /v1/clan"}));
    // Only the mail event with a sender raises a notice; the whisper and the clan line appear as
    // chat lines alone.
    ASSERT_EQ(f.s.notices.size(), 1u);
    EXPECT_EQ(f.s.notices[0].text, "Bee left you a message: see your inbox.");
}

TEST(SignIn, AsksForTheSocialListsAgain) {
    WebSessionFixture f;
    // Present but empty, so the check below can tell a list that was reset from one that was left
    // as it was.
    f.s.friends.emplace();
    f.s.clan_invites.push_back(ClanInvite{});
    Value reply = Value::object();
    reply["token"] = "tok2";
    reply["username"] = "me";
    f.s.take_sign_in(reply, false);
    EXPECT_FALSE(f.s.friends.has_value());
    EXPECT_EQ(f.s.clan_invites.size(), 1u);  // kept
    std::vector<std::string> asked;
    // Starts at 0, since the fixture clears whatever its own sign-in has sent.
    for (size_t i = 0; i < f.svc.sent.size(); ++i) asked.push_back(f.request(i));
    EXPECT_EQ(asked, (std::vector<std::string>{"GET /v1/friends", "GET /v1/mail", "GET /v1/clan"}));
    // Invitations outlast a renewed sign-in but not a sign-out, so they can't pass to the next
    // account.
    f.s.ks_sign_out();
    EXPECT_TRUE(f.s.clan_invites.empty());
}

}  // namespace
}  // namespace lkv
