/*
 * Puts a test server through staff work by sending it encoded client messages, then checks the
 * results sent back, the notices or refusals the target gets, and the values left on the soldiers.
 * Small builders encode the messages, and tables pair them with the outcomes expected. Peers are
 * numbered from 1 in the order the players join, and their accounts from 101, so peer 2 is account
 * 102. The permission and sanction tables start a new server for each row, while the report and
 * account tables run their steps on one server, where later steps rely on earlier ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Game/Rules/names.h"
#include "Game/Server/Core/bans.h"
#include "Game/Server/Core/social_test_support.h"
#include "Game/Server/Core/staff_rights.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::StaffAction;

// GoogleTest runs the suite set-up once before the first of these tests and the tear-down after
// the last, so the ticket key is shared: a test that dropped it would break those after it.
class StaffTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

// Zero seconds asks for the command's own default term: the tables expect 10 minutes for a mute,
// one hour off global chat, and a ban without end. The role matters to SetRole, and the target may
// be a code name or "#" and an account number.
std::vector<uint8_t> action(uint8_t what, const std::string& target, int32_t seconds = 0, uint8_t role = 0,
                            const std::string& reason = "") {
    StaffAction m;
    m.target = target;
    m.action = what;
    m.value = seconds;
    m.role = role;
    m.reason = reason;
    return lkv::proto::encode(m);
}

// The generic value and text members of the message carry the days and the item key. What they
// mean depends on the field, so callers pass 0 days or an empty key where the field has no use for
// them.
std::vector<uint8_t> edit_account(const std::string& target, uint8_t field, int32_t days, const std::string& key) {
    lkv::proto::StaffEditAccount m;
    m.target = target;
    m.field = field;
    m.value = days;
    m.text = key;
    return lkv::proto::encode(m);
}

std::vector<uint8_t> motd(const std::string& text) { return lkv::proto::encode(lkv::proto::MotdEdit{text}); }

// An edit with nothing set. Someone with the right to make it is told "Nothing changed.", so the
// matrix can test the right without altering what the server plays.
std::vector<uint8_t> games_unchanged() { return lkv::proto::encode(lkv::proto::GamesEdit{}); }

// Asks for channel 2 to become number 1. The revision must come from the server the message goes
// to, so the matrix reads it just before sending.
std::vector<uint8_t> channel_move(uint32_t revision) {
    lkv::proto::ChannelEdit e;
    e.op = lkv::proto::ChannelEdit::Move;
    e.channel.id = 2;
    e.channel.order = 1;
    e.revision = int32_t(revision);
    return lkv::proto::encode(e);
}

// The ranks as the replies name them: on the server 0 is Player, 1 Moderator, 2 Game Master, 3
// Server Admin and 4 Owner. The global role is a separate scale: {0, 1} may kick an Owner yet may
// not ban a Player, while {0, 2} may also name a Server Admin.
struct Roles {
    uint8_t server = 0, global = 0;
};

// Ana (1) acts on Bo (2); both on the server. No reply at all is an empty list.
TEST_F(StaffTest, PermissionMatrix) {
    using Message = std::function<std::vector<uint8_t>(Social&)>;
    // A row's message is a function of the server because the channel move needs a live revision;
    // these ignore the argument. The captures are by value since the inner lambda outlives this
    // call and its parameters.
    const auto act = [](uint8_t what, int32_t seconds = 0, uint8_t role = 0) {
        return Message([=](Social&) { return action(what, "Bo", seconds, role); });
    };
    const auto bytes = [](std::vector<uint8_t> b) { return Message([b](Social&) { return b; }); };
    // Sent by a Moderator, who may mute others, so the refusal can come from the target being the
    // sender and not from a lack of rank.
    const Message self_mute = [](Social&) { return action(StaffAction::Mute, "Ana"); };
    // The revision is read when the row runs. Building the bytes here would be too early, as no
    // server exists yet.
    const Message move = [](Social& s) { return channel_move(test_access(*s.server).channel_revision()); };
    // Names an item Bo does not hold, so even a permitted edit changes nothing. The reply tells
    // how far the request got: a refusal by rank, or "does not own" once the rank check is passed.
    const Message edit_bo = [](Social&) { return edit_account("Bo", 9, 0, "x:p:none"); };
    // Ana edits herself as a Game Master. Equal rank would block her on another account, but here
    // the answer is about the unknown item, which shows that one's own account passes the rank
    // check.
    const Message edit_self = [](Social&) { return edit_account("Ana", 8, 0, "x:p:none"); };
    const struct {
        Roles ana, bo;
        Message message;
        // The full list of results expected, in order, so an extra reply fails the row just as a
        // wrong one does.
        Results reply;
    } rows[] = {
        // Players: staff commands unanswered, edits refused with the rank they need.
        {{}, {}, act(StaffAction::Kick), {}},
        {{}, {}, act(StaffAction::Mute), {}},
        {{}, {}, bytes({38, 0}), {}},
        {{}, {}, bytes({43}), {}},
        {{}, {}, bytes(lkv::proto::encode(lkv::proto::StaffFindAccount{"Bo"})), {}},
        {{}, {}, edit_bo, {}},
        {{}, {}, move, {{false, "Only the Owner and Server Admins edit channels."}}},
        {{}, {}, bytes(motd("Hi")), {{false, "Only the Owner and Server Admins change the message of the day."}}},
        {{}, {}, bytes(games_unchanged()), {{false, "Only the server's Game Masters choose what it plays."}}},
        // Moderators kick and mute below their rank.
        {{1, 0}, {}, act(StaffAction::Mute), {{true, "Muted Bo for 10 minute(s)."}}},
        {{1, 0}, {}, act(StaffAction::GlobalChatMute), {{true, "Took Bo off global chat for 1 hour(s)."}}},
        {{1, 0}, {}, act(StaffAction::Ban), {{false, "Moderators kick and mute; a ban is for Game Masters and above."}}},
        {{1, 0}, {}, act(StaffAction::Unban), {{false, "Only Game Masters and above lift a ban."}}},
        {{1, 0}, {1, 0}, act(StaffAction::Mute), {{false, "Bo is a Moderator here: they outrank you or share your rank."}}},
        {{1, 0}, {2, 0}, act(StaffAction::Ban), {{false, "Bo is a Game Master here: they outrank you or share your rank."}}},
        {{1, 0}, {}, act(StaffAction::SetRole, 0, 1),
         {{false, "Only the Owner and Server Admins name this server's staff."}}},
        {{1, 0}, {}, edit_bo, {{false, "Only Game Masters and above edit a soldier's data here."}}},
        {{1, 0}, {}, move, {{false, "Only the Owner and Server Admins edit channels."}}},
        {{1, 0}, {}, self_mute, {{false, "You cannot use that on your own account."}}},
        // Game Masters ban and edit items below their rank, and choose what the server plays.
        {{2, 0}, {1, 0}, act(StaffAction::Ban), {{true, "Banned Bo from this server for good."}}},
        {{2, 0}, {2, 0}, act(StaffAction::Ban), {{false, "Bo is a Game Master here: they outrank you or share your rank."}}},
        {{2, 0}, {}, act(StaffAction::Unban), {{true, "Unbanned Bo."}}},
        {{2, 0}, {}, act(StaffAction::SetRole, 0, 1),
         {{false, "Only the Owner and Server Admins name this server's staff."}}},
        {{2, 0}, {3, 0}, edit_bo, {{false, "Bo is a Server Admin here: they outrank you or share your rank."}}},
        {{2, 0}, {2, 0}, edit_self, {{false, "This server has no item x:p:none."}}},
        {{2, 0}, {}, bytes(games_unchanged()), {{true, "Nothing changed."}}},
        {{2, 0}, {}, bytes(motd("Hi")), {{false, "Only the Owner and Server Admins change the message of the day."}}},
        // Server Admins name staff below their own rank and edit channels.
        {{3, 0}, {}, act(StaffAction::SetRole, 0, 2), {{true, "Bo is now a Game Master on this server."}}},
        {{3, 0}, {}, act(StaffAction::SetRole, 0, 3), {{false, "You can name staff only below your own rank."}}},
        {{3, 0}, {}, act(StaffAction::SetRole, 0, 4), {{false, "The Owner is the account that registered the server."}}},
        {{3, 0}, {}, act(StaffAction::SetRole, 0, 0), {{false, "Bo is already a Player here."}}},
        {{3, 0}, {3, 0}, act(StaffAction::Kick), {{false, "Bo is a Server Admin here: they outrank you or share your rank."}}},
        {{3, 0}, {}, move, {{true, "Free Fire 1 is now number 1."}}},
        {{3, 0}, {}, bytes(motd("Hi")), {{true, "The message of the day is changed."}}},
        // The web service's staff: only a higher tier touches them; they touch any server rank.
        {{4, 0}, {0, 1}, act(StaffAction::Mute), {{false, "Bo is Quorvane GM: nobody on a server acts on them."}}},
        {{0, 1}, {0, 1}, act(StaffAction::Mute), {{false, "Bo is Quorvane GM of your tier or above."}}},
        {{0, 2}, {0, 1}, act(StaffAction::Mute), {{true, "Muted Bo for 10 minute(s)."}}},
        {{0, 1}, {4, 0}, act(StaffAction::Kick), {{true, "Kicked Bo."}}},
        {{0, 1}, {}, act(StaffAction::Ban), {{false, "Moderators kick and mute; a ban is for Game Masters and above."}}},
        {{0, 1}, {}, act(StaffAction::SetRole, 0, 1), {{false, "Only the Owner and Server Admins name this server's staff."}}},
        {{0, 2}, {}, act(StaffAction::SetRole, 0, 3), {{true, "Bo is now a Server Admin on this server."}}},
        {{0, 2}, {}, move, {{true, "Free Fire 1 is now number 1."}}},
        {{0, 2}, {3, 0}, edit_bo, {{false, "Bo does not own x:p:none here."}}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        // A new server for each row keeps a ban, a new role or a moved channel from leaking into
        // the next one.
        Social s;
        s.start();
        s.players({"Ana", "Bo"});
        // Roles are written straight onto the joined soldiers, before the message is built and
        // sent, so a row can start from a pair of ranks without commands to reach it.
        s.soldier(1).server_role = r.ana.server;
        s.soldier(1).global_role = r.ana.global;
        s.soldier(2).server_role = r.bo.server;
        s.soldier(2).global_role = r.bo.global;
        s.send(1, r.message(s));
        EXPECT_EQ(s.results(1), r.reply) << "row " << i;
        // No result is not enough for silence: nothing at all may have gone to Ana, so an answer
        // in some other message type fails too.
        if (r.reply.empty()) {
            EXPECT_TRUE(s.to(1).empty()) << "row " << i;
        }
    }
}

TEST_F(StaffTest, SanctionsAndTheirTexts) {
    // The cap on a term: 3650 days, or 315360000 seconds. INT32_MAX seconds is about 24855 days,
    // so the two rows that send it must be cut down to this.
    const uint64_t ten_years = 10ull * 365 * 86400;
    // The first row also sends "bo" in lower case and a control character in the reason: the name
    // must still match and the character must be gone from the text Bo reads.
    const struct {
        const char* what;
        std::vector<uint8_t> message;
        Results reply;
        Notes bo_told;
        // The text Bo is turned away with, or nothing if he stays. Kicks and bans expect this and
        // no notice; mutes expect a notice and no refusal.
        std::optional<std::string> bo_refused;
        // Compares the stored end time with the test's wall clock, or is null where no stored time
        // is checked. The text may be coarser than the value: a ban of 90000 seconds reads "1
        // day(s)" but must end exactly 90000 seconds from now.
        std::function<void(const Soldier&, uint64_t wall)> check;
    } cases[] = {
        {"mute with a reason", action(StaffAction::Mute, "bo", 7200, 0, "spam\x01"),
         {{true, "Muted Bo for 2 hour(s)."}}, {{3, "You have been muted on this server for 2 hour(s): spam"}}, {},
         [](const Soldier& b, uint64_t w) { EXPECT_EQ(b.server_muted_until, w + 7200); }},
        {"unmute", action(StaffAction::Unmute, "Bo"), {{true, "Unmuted Bo."}}, {{1, "You may chat again."}}, {},
         [](const Soldier& b, uint64_t) { EXPECT_EQ(b.server_muted_until, 0u); }},
        {"global mute of 0 s lasts an hour", action(StaffAction::GlobalChatMute, "Bo"),
         {{true, "Took Bo off global chat for 1 hour(s)."}}, {{3, "You are off this server's global chat for 1 hour(s)."}},
         {}, [](const Soldier& b, uint64_t w) { EXPECT_EQ(b.global_chat_muted_until, w + 3600); }},
        {"global unmute", action(StaffAction::GlobalChatUnmute, "Bo"), {{true, "Bo may talk on global chat again."}},
         {{1, "You may talk on global chat again."}}, {},
         [](const Soldier& b, uint64_t) { EXPECT_EQ(b.global_chat_muted_until, 0u); }},
        {"ban of 90000 s", action(StaffAction::Ban, "Bo", 90000, 0, "cheating"),
         {{true, "Banned Bo from this server for 1 day(s)."}}, {},
         std::string("You are banned from this server for another 1 day(s): cheating"),
         [](const Soldier& b, uint64_t w) { EXPECT_EQ(b.banned_until, w + 90000); }},
        {"ban for good", action(StaffAction::Ban, "Bo"), {{true, "Banned Bo from this server for good."}}, {},
         std::string("You are banned from this server for good."),
         [](const Soldier& b, uint64_t) { EXPECT_EQ(b.banned_until, kBanForever); }},
        {"the longest term is ten years", action(StaffAction::Ban, "Bo", INT32_MAX),
         {{true, "Banned Bo from this server for 3650 day(s)."}}, {},
         std::string("You are banned from this server for another 3650 day(s)."),
         [&](const Soldier& b, uint64_t w) { EXPECT_EQ(b.banned_until, w + ten_years); }},
        {"a mute as long as it can be", action(StaffAction::Mute, "Bo", INT32_MAX), {{true, "Muted Bo for 3650 day(s)."}},
         {{3, "You have been muted on this server for 3650 day(s)."}}, {},
         [&](const Soldier& b, uint64_t w) { EXPECT_EQ(b.server_muted_until, w + ten_years); }},
        {"kick with a reason", action(StaffAction::Kick, "Bo", 0, 0, "afk"), {{true, "Kicked Bo."}}, {},
         std::string("Removed by the server's staff: afk"), nullptr},
        {"kick", action(StaffAction::Kick, "#102"), {{true, "Kicked Bo."}}, {},
         std::string("You were removed from the server by its staff."), nullptr},
        {"nobody of that name", action(StaffAction::Mute, "Zed"), {{false, "No soldier here called Zed."}}, {}, {},
         nullptr},
    };
    for (const auto& c : cases) {
        Social s;
        s.start();
        s.players({"Ana", "Bo"});
        s.soldier(1).server_role = 3;
        // Both mutes are already running with 50 seconds left. The unmute rows thus have something
        // to clear, and the mute rows prove that a new term replaces the old: 7200 seconds gives
        // now + 7200, not now + 50 or a sum.
        s.soldier(2).server_muted_until = uint64_t(s.wall) + 50;
        s.soldier(2).global_chat_muted_until = uint64_t(s.wall) + 50;
        s.send(1, c.message);
        EXPECT_EQ(s.results(1), c.reply) << c.what;
        EXPECT_EQ(s.notices(2), c.bo_told) << c.what;
        EXPECT_EQ(s.refusal(2), c.bo_refused) << c.what;
        if (c.check) c.check(s.soldier(2), uint64_t(s.wall));
        // Refused commands skip the log check. With a new server per case the log must hold
        // exactly one entry, and ASSERT stops the test before at(0) if it does not.
        if (!c.reply.empty() && c.reply[0].first) {
            // Every action done is in the staff log, with its target.
            ASSERT_EQ(test_access(*s.server).staff_log().size(), 1u) << c.what;
            // The log holds account numbers, not peer numbers: peer 2 is 102 and peer 1 is 101.
            EXPECT_EQ(test_access(*s.server).staff_log().at(0).get("target").as_uint(), 102u) << c.what;
            EXPECT_EQ(test_access(*s.server).staff_log().at(0).get("actor").as_uint(), 101u) << c.what;
        }
    }
}

// The steps form one story. Report 1 blocks a second report by Ana against Bo until it is
// dismissed; then report 2 can be filed, and report 1 is changed from dismissed to actioned.
// Moving a step changes the replies and ids of those after it.
TEST_F(StaffTest, ReportsFromFilingToResolution) {
    Social s;
    s.start();
    s.players({"Ana", "Bo", "Cy"});
    // A Moderator's rank is enough to be told of new reports, list them and resolve them.
    s.soldier(3).server_role = 1;
    // Peer 0 means the target is found by name, in any letter case; otherwise the peer number
    // picks the target and the name may stay empty.
    auto report = [](uint32_t peer, const std::string& name, uint8_t reason) {
        lkv::proto::ReportPlayer m;
        m.target = peer;
        m.target_name = name;
        m.reason = reason;
        m.note = " aimbot \xed\x95\x9c\x02 ";  // Hangul stays, the control goes
        return lkv::proto::encode(m);
    };
    // 1 marks a report actioned and 2 dismissed. The steps also try 3, and an id that was never
    // given out, to see both refused.
    auto resolve = [](uint32_t id, uint8_t how) { return lkv::proto::encode(lkv::proto::StaffResolveReport{id, how}); };
    const struct {
        uint32_t from;
        std::vector<uint8_t> message;
        Results reply;
        Notes staff_told;
    } steps[] = {
        {1, report(0, "BO", 1), {{true, "Reported Bo. Thank you: staff will review it."}},
         {{0, std::string("New report: Bo (") + lkv::report_reason_name(1) + "). F9 to review."}}},
        {1, report(2, "", 1), {{false, "You already have a report open against Bo."}}, {}},
        {1, report(0, "Zed", 1), {{false, "That soldier could not be found on this server."}}, {}},
        {1, report(1, "", 1), {{false, "You cannot report yourself."}}, {}},
        {1, report(2, "", 6), {{false, "Pick a reason."}}, {}},
        {3, resolve(9, 2), {{false, "That report is gone."}}, {}},
        {3, resolve(1, 3), {{false, "A report can only be actioned or dismissed."}}, {}},
        {3, resolve(1, 2), {{true, "Report dismissed."}}, {}},
        {1, report(2, "", 0), {{true, "Reported Bo. Thank you: staff will review it."}},
         {{0, std::string("New report: Bo (") + lkv::report_reason_name(0) + "). F9 to review."}}},
        {3, resolve(1, 1), {{true, "Report marked actioned."}}, {}},
    };
    size_t n = 0;
    for (const auto& step : steps) {
        // Earlier replies are dropped so that the comparisons below see this step's messages
        // alone.
        s.sent.clear();
        s.send(step.from, step.message);
        EXPECT_EQ(s.results(step.from), step.reply) << "step " << n;
        EXPECT_EQ(s.notices(3), step.staff_told) << "step " << n;
        ++n;
    }
    // Six reports were attempted and four refused, so two stored reports show that a refusal
    // leaves nothing behind.
    ASSERT_EQ(s.server->accounts().reports().size(), 2u);
    // The outer spaces and the control character are gone, while the inner space and the three
    // UTF-8 bytes of the Hangul syllable are kept whole.
    EXPECT_EQ(s.server->accounts().reports()[0].note, "aimbot \xed\x95\x9c");
    s.sent.clear();
    s.send(3, {38, 0});
    const auto lists = s.got<lkv::proto::StaffReportList>(3);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].reports.size(), 2u);
    EXPECT_EQ(lists[0].reports[0].id, 2u);  // newest first
    EXPECT_EQ(lists[0].reports[0].reporter, "Ana (#101)");
    EXPECT_EQ(lists[0].reports[0].target, "#102");
    // The last resolution wins: report 1 was dismissed first and then marked actioned, which is
    // state 1.
    EXPECT_EQ(lists[0].reports[1].state, 1);
    s.sent.clear();
    // With 1 as the second byte the list leaves out resolved reports. Report 2 is still open, so
    // one remains of the two that 0 returned.
    s.send(3, {38, 1});
    ASSERT_EQ(s.got<lkv::proto::StaffReportList>(3).size(), 1u);
    EXPECT_EQ(s.got<lkv::proto::StaffReportList>(3)[0].reports.size(), 1u);
}

TEST_F(StaffTest, FindingAccountsAndEditingOwnItems) {
    Social s;
    s.start();
    s.players({"Ana", "Bob", "Bobby"});
    s.soldier(1).server_role = 2;
    // An exact name beats a longer one that starts the same: "bob" finds Bob though Bobby also
    // begins with it. "bo" fits both and is refused, and "BOBB" fits one. A query of spaces counts
    // as empty.
    auto find = [](const std::string& q) { return lkv::proto::encode(lkv::proto::StaffFindAccount{q}); };
    const struct {
        std::vector<uint8_t> message;
        Results reply;
        // A successful find sends a card and no result, a successful edit sends both, and a
        // refusal sends a result and no card.
        const char* card;  // the code name on the card sent, or null
    } steps[] = {
        {find("   "), {{false, "Type a code name (or #id)."}}, nullptr},
        {find("bo"), {{false, "\"bo\" matches more than one soldier: type more of it."}}, nullptr},
        {find("BOBB"), {}, "Bobby"},
        {find("bob"), {}, "Bob"},
        {find("#103"), {}, "Bobby"},
        {find("zz"), {{false, "No soldier here matching \"zz\"."}}, nullptr},
        {edit_account("Bob", lkv::proto::FieldXp, 0, ""),
         {{false, "That is universal: only Quorvane GM change it, at Quorvane. Here you give and take this server's own "
                  "items (x:<pack>:<name>)."}},
         nullptr},
        {edit_account("Bob", lkv::proto::FieldGrantItem, 0, "sword"),
         {{false, "That is universal: only Quorvane GM change it, at Quorvane. Here you give and take this server's own "
                  "items (x:<pack>:<name>)."}},
         nullptr},
        {edit_account("Bob", lkv::proto::FieldRevokeItem, 0, " x:p:hat "), {{true, "revoked x:p:hat"}}, "Bob"},
        {edit_account("Bob", lkv::proto::FieldRevokeItem, 0, "x:p:hat"), {{false, "Bob does not own x:p:hat here."}},
         nullptr},
        {edit_account("Bob", lkv::proto::FieldClearLoadout, 0, ""), {{true, "this server's loadout overrides cleared"}},
         "Bob"},
        {edit_account("Nobody", lkv::proto::FieldClearLoadout, 0, ""), {{false, "No soldier here called Nobody."}},
         nullptr},
    };
    // Bob holds the same own item twice: a revoke takes both.
    s.soldier(2).custom = {{"x:p:hat", 0, 2}, {"x:p:hat", uint64_t(s.wall) + 100, 2}, {"x:p:cap", 0, 2}};
    // Gives the step that clears the loadout something to remove; the last check of the test looks
    // at this slot.
    s.soldier(2).overrides[0] = "x:p:gun";
    size_t n = 0;
    for (const auto& step : steps) {
        s.sent.clear();
        s.send(1, step.message);
        EXPECT_EQ(s.results(1), step.reply) << "step " << n;
        const auto cards = s.got<lkv::proto::StaffAccountCard>(1);
        EXPECT_EQ(cards.size(), step.card ? 1u : 0u) << "step " << n;
        // EXPECT_EQ lets the test go on after a wrong count, so the emptiness check keeps cards[0]
        // from being read when no card came.
        if (step.card && !cards.empty()) {
            EXPECT_EQ(cards[0].code_name, step.card) << "step " << n;
        }
        ++n;
    }
    // The cap survives because the revoke matches by key. The key was sent with spaces around it,
    // so it must have been trimmed to match at all.
    EXPECT_EQ(s.soldier(2).custom, (std::vector<Soldier::CustomItem>{{"x:p:cap", 0, 2}}));
    EXPECT_TRUE(s.soldier(2).overrides[0].empty());
}

// Asks the server for the card directly, with times set around the present: 10 and 20 seconds
// ahead, one second past, and exactly now.
TEST_F(StaffTest, TheAccountCardShowsOnlyRunningSanctions) {
    Social s;
    s.start();
    s.players({"Ana", "Bo"});
    Soldier& bo = s.soldier(2);
    const uint64_t w = uint64_t(s.wall);
    bo.muted_until = w + 10;
    bo.server_muted_until = w + 20;
    bo.banned_until = w - 1;
    bo.global_chat_muted_until = w;
    bo.stats[Soldier::Kills] = 7;
    auto card = test_access(*s.server).account_card(bo);
    EXPECT_EQ(card.account, "#102");
    // One figure covers two mutes, the soldier's own and this server's: the later end is shown,
    // here 20 seconds ahead rather than 10.
    EXPECT_EQ(card.muted_until, w + 20);
    EXPECT_EQ(card.banned_until, 0u);
    // A sanction that ends at this very second is already over, so the boundary gives 0, like the
    // ban that ended a second ago.
    EXPECT_EQ(card.global_chat_muted_until, 0u);
    EXPECT_EQ(card.kills, 7);
    EXPECT_TRUE(card.online);
    // The mark for a ban without end must reach the card unchanged, not be dropped as a time that
    // has passed.
    bo.banned_until = kBanForever;
    EXPECT_EQ(test_access(*s.server).account_card(bo).banned_until, kBanForever);
}

}  // namespace
