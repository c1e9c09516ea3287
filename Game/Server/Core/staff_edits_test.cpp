/*
 * Drives a running server object through the edits staff make while it is up: the channel list,
 * the modes and maps it plays, the message of the day, and the log of those actions. A test builds
 * a Scene, writes roles straight onto its soldiers, sends encoded messages as one of them, and
 * then compares replies, broadcasts, state in memory and what the loaders read back from disk.
 * Channel edits carry the revision of the list they were based on. Sent messages pile up in the
 * scene until sent is cleared, so the table-driven tests clear it before a step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "Game/Rules/modes.h"
#include "Game/Server/Core/channel_files.h"
#include "Game/Server/Core/social_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::ChannelEdit;

class StaffEditTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the scenes share one installed key; the matching
    // drop runs after the last test.
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

// Builds the wire form of a channel. A delete or a move finds its channel by id, so the name may
// stay empty. Order 0 means "no place given" when saving an existing channel, but "first" when
// moving one.
lkv::proto::ChannelInfo entry(uint8_t id, const std::string& name, uint8_t order = 0) {
    lkv::proto::ChannelInfo c;
    c.id = id;
    c.name = name;
    c.order = order;
    c.capacity = 100;
    return c;
}

// Builds the server's own record, a different type from the wire one above, for rows pushed
// straight into the list without passing an edit's checks.
lkv::ChannelInfo listed(uint8_t id, const std::string& name, uint8_t order) {
    lkv::ChannelInfo c;
    c.id = id;
    c.name = name;
    c.order = order;
    return c;
}

// Op 0 saves, 1 deletes and 2 moves. The revision has to match the server's when the message
// arrives, or the edit is refused as a clash.
std::vector<uint8_t> edit(uint8_t op, const lkv::proto::ChannelInfo& c, uint32_t revision) {
    ChannelEdit e;
    e.op = op;
    e.channel = c;
    e.revision = int32_t(revision);
    return lkv::proto::encode(e);
}

// Bit n of off switches mode n off: 2 is binary 10, so mode 1 is off. This edit carries no
// revision, so its bytes can be prepared ahead of sending.
std::vector<uint8_t> games(uint16_t off, std::vector<std::string> maps) {
    lkv::proto::GamesEdit e;
    e.games.modes_off = off;
    e.games.maps_off = std::move(maps);
    return lkv::proto::encode(e);
}

// Ana (1) is a Server Admin; Bo (2) and Cy (3) play.
struct Scene : Social {
    // The hook runs after the options are built and before the server starts, so paths and
    // callbacks set there are in force from the start. Server role 3 is the lowest that suffices
    // for channels and the message of the day; without it Ana's edits would be refused.
    explicit Scene(std::function<void(ServerOptions&)> change = nullptr) {
        ServerOptions o = options();
        if (change) change(o);
        start(o);
        players({"Ana", "Bo", "Cy"});
        soldier(1).server_role = 3;
    }
    uint32_t revision() { return test_access(*server).channel_revision(); }
    // Reads the file again on each call, so a check covers both that the write happened and that
    // the result parses back.
    std::vector<lkv::ChannelInfo> on_disk() {
        return load_channels(server->options().channels_file, 512).channels;
    }
};

// The steps share one scene and build on each other: channel 20 is created, moved to the front,
// moved to the end and deleted, so their order matters.
TEST_F(StaffEditTest, ChannelSavesAndMovesRewriteTheFile) {
    Scene s;
    // The message is a function and not ready bytes, because a step needs the revision left by the
    // steps before it. An empty reply means that no answer is expected.
    struct Step {
        const char* what;
        std::function<std::vector<uint8_t>(Scene&)> message;
        Results reply;
        std::function<void(Scene&)> check;
    };
    const Step steps[] = {
        {"a new channel goes by its order", [](Scene& x) { return edit(0, entry(20, "Night Ops", 2), x.revision()); },
         {{true, "Channel Night Ops saved."}},
         [](Scene& x) {
             // After the channel already holding order 2: the sort keeps the list's order.
             EXPECT_EQ(test_access(*x.server).channels()[2].name, "Night Ops");
             EXPECT_EQ(x.on_disk()[2].name, "Night Ops");
         }},
        {"an existing channel keeps its order when the entry gives none",
         [](Scene& x) { return edit(0, entry(13, "Staff Room"), x.revision()); }, {{true, "Channel Staff Room saved."}},
         [](Scene& x) {
             // The entry came with order 0. Taken literally that would sort channel 13 to the
             // front, so finding it still last shows its old order was kept.
             EXPECT_EQ(test_access(*x.server).channels().back().name, "Staff Room");
             EXPECT_EQ(x.on_disk().back().name, "Staff Room");
         }},
        {"official in any case", [](Scene& x) { return edit(0, entry(21, "The OFFICIAL one"), x.revision()); },
         {{false, "A channel's name may not claim to be official (SL-3)."}}, nullptr},
        {"the product's name spelled apart", [](Scene& x) { return edit(0, entry(21, "q.u-o r_VANE"), x.revision()); },
         {{false, "A channel's name may not claim to be official (SL-3)."}}, nullptr},
        {"the record's own checks", [](Scene& x) { return edit(0, entry(21, ""), x.revision()); },
         {{false, "A channel needs a name."}}, nullptr},
        {"a move to order 0 puts it first", [](Scene& x) { return edit(2, entry(20, "", 0), x.revision()); },
         {{true, "Night Ops is now number 1."}},
         [](Scene& x) { EXPECT_EQ(x.on_disk()[0].name, "Night Ops"); }},
        {"a move beyond the end puts it last", [](Scene& x) { return edit(2, entry(20, "", 200), x.revision()); },
         {{true, "Night Ops is now number 14."}},
         [](Scene& x) {
             EXPECT_EQ(x.on_disk().back().name, "Night Ops");
             // A move renumbers the whole list without gaps: with 14 channels the orders run from
             // 1 to 14, and the requested 200 is not stored.
             for (size_t i = 0; i < test_access(*x.server).channels().size(); ++i) {
                 EXPECT_EQ(test_access(*x.server).channels()[i].order, i + 1);
             }
         }},
        {"moving a channel that is gone", [](Scene& x) { return edit(2, entry(40, ""), x.revision()); },
         {{false, "That channel is gone."}}, nullptr},
        {"deleting it", [](Scene& x) { return edit(1, entry(20, ""), x.revision()); },
         {{true, "Channel Night Ops deleted."}},
         [](Scene& x) { EXPECT_EQ(x.on_disk().size(), 13u); }},
        {"deleting one that is gone", [](Scene& x) { return edit(1, entry(20, ""), x.revision()); },
         {{false, "That channel is gone."}}, nullptr},
        {"an unknown operation does nothing", [](Scene& x) { return edit(3, entry(2, ""), x.revision()); }, {},
         nullptr},
    };
    // Tracks the expected revision: a successful step raises it by exactly one, a refused or
    // unknown one leaves it alone.
    uint32_t revision = s.revision();
    for (const Step& step : steps) {
        s.sent.clear();
        s.send(1, step.message(s));
        EXPECT_EQ(s.results(1), step.reply) << step.what;
        // The empty check comes first because the unknown operation has no reply, and reply[0]
        // would then read past the end.
        const bool changed = !step.reply.empty() && step.reply[0].first;
        EXPECT_EQ(s.revision(), changed ? revision + 1 : revision) << step.what;
        // Everyone on the server sees a change at once.
        EXPECT_EQ(s.got<lkv::proto::ChannelList>(3).size(), changed ? 1u : 0u) << step.what;
        revision = s.revision();
        if (step.check) step.check(s);
    }
    // Five steps succeed: two saves, two moves and a delete. Refusals leave no log entry, so index
    // 2 is the first move.
    EXPECT_EQ(test_access(*s.server).staff_log().size(), 5u);
    EXPECT_EQ(test_access(*s.server).staff_log().at(2).get("detail").as_string(), "Night Ops to 1");
}

TEST_F(StaffEditTest, ARevisionClashIsRefusedUntilTheListIsFetchedAgain) {
    Scene s;
    // Global role 2 suffices for channel edits without any server role, so Bo is refused for his
    // old revision and not for his rank.
    s.soldier(2).global_role = 2;  // a second editor
    const uint32_t seen = s.revision();
    s.send(1, edit(0, entry(2, "Renamed"), seen));
    ASSERT_EQ(s.results(1), (Results{{true, "Channel Renamed saved."}}));
    const char* stale = "The channels were changed by someone else meanwhile: look again and redo it.";
    // Saving, deleting and moving are tried with the same old revision, since the clash check has
    // to cover all three. The cast to int makes a failure print a number; a uint8_t would print as
    // a character.
    for (uint8_t op : {0, 1, 2}) {
        s.sent.clear();
        s.send(2, edit(op, entry(3, "Other"), seen));
        EXPECT_EQ(s.results(2), (Results{{false, stale}})) << int(op);
    }
    // Index 2 still holds channel 3 under its old name, so none of the three refused edits touched
    // it.
    EXPECT_EQ(test_access(*s.server).channels()[2].name, "Free Fire 2");
    s.sent.clear();
    // The same editor succeeds once he sends the current revision; the clash leaves no lasting
    // block.
    s.send(2, edit(1, entry(3, ""), s.revision()));
    EXPECT_EQ(s.results(2), (Results{{true, "Channel Free Fire 2 deleted."}}));
}

TEST_F(StaffEditTest, DeletingAChannelClosesItsRoomsButNotARunningMatch) {
    Scene s;
    s.join(4, 104, "Dee");
    // Places are set directly, without join messages. Bo, Cy and Dee are all in channel 3 but in
    // different situations, so one delete shows the three outcomes side by side.
    s.peer(2).channel = 3;              // Bo in the lobby
    s.seat(s.room(8, 3), 3, 2);         // Cy in a waiting room
    Room& playing = s.room(9, 3);       // Dee in a running match
    s.seat(playing, 4, 2);
    // The state and the match object together make room 9 a running one; room 8 gets neither and
    // is closed at once.
    playing.state = 2;
    playing.match = std::make_unique<Match>(*s.server, playing, "depot");
    s.sent.clear();
    s.send(1, edit(1, entry(3, ""), s.revision()));
    EXPECT_EQ(s.results(1), (Results{{true, "Channel Free Fire 2 deleted."}}));
    const Notes closed{{2, "The channel Free Fire 2 was closed by the server's staff."}};
    EXPECT_EQ(s.notices(2), closed);
    EXPECT_EQ(s.notices(3), closed);
    EXPECT_TRUE(s.notices(4).empty());
    EXPECT_EQ(s.peer(2).channel, 0);
    EXPECT_EQ(s.peer(3).channel, 0);
    EXPECT_EQ(s.peer(3).room, 0);
    EXPECT_EQ(s.server->find_room(8), nullptr);
    // This has to be an ASSERT: playing is a reference into room 9, and reading it on the next
    // line would be invalid if the room had been destroyed.
    ASSERT_NE(s.server->find_room(9), nullptr);
    EXPECT_TRUE(playing.closing);
    EXPECT_EQ(s.peer(4).room, 9);
    // Dee, still in her match, is told of room 8 going but gets no removal for her own room 9,
    // which is marked closing and stays until later.
    const auto removed = s.got<lkv::proto::RoomRemoved>(4);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].room, 8);
}

TEST_F(StaffEditTest, ChannelCountLimits) {
    {
        Scene s;
        // Cuts the list down to its first channel, so the delete that follows aims at the last one
        // left.
        test_access(*s.server).channels().resize(1);
        s.send(1, edit(1, entry(1, ""), s.revision()));
        EXPECT_EQ(s.results(1), (Results{{false, "A server keeps at least one channel."}}));
    }
    {
        // With 64 channels every number is taken: a 65th can only come with a number beyond them.
        Scene s;
        // The 13 default channels plus ids 14 to 64, which are 51 more, make 64.
        for (uint8_t id = 14; id <= 64; ++id) test_access(*s.server).channels().push_back(listed(id, "C" + std::to_string(id), 20));
        s.send(1, edit(0, entry(65, "One too many"), s.revision()));
        // Number 64 exists, so this save updates it and the count stays at 64. Both replies are
        // compared together because sent is not cleared in between.
        s.send(1, edit(0, entry(64, "Still fine"), s.revision()));
        EXPECT_EQ(s.results(1), (Results{{false, "A channel's number is 1 to 64."}, {true, "Channel Still fine saved."}}));
        EXPECT_EQ(test_access(*s.server).channels().size(), 64u);
    }
}

TEST_F(StaffEditTest, AFailedWriteIsLiveButNotSaved) {
    // A file stands where the folder of the channel and games files should be.
    Scene s([](ServerOptions& o) {
        // A path below a regular file cannot be created, so writes fail there whatever the
        // account's permissions. The ASSERT leaves just this lambda, not the test.
        const auto blocker = o.channels_file.parent_path() / "blocker";
        std::FILE* f = std::fopen(blocker.string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        o.channels_file = blocker / "channels.cfg";
    });
    s.send(1, edit(0, entry(2, "Renamed"), s.revision()));
    // Role 2 is enough for the games edit but not for the message of the day, so the role goes
    // back to 3 before that one is sent.
    s.soldier(1).server_role = 2;
    s.send(1, games(1, {}));
    s.soldier(1).server_role = 3;
    s.send(1, lkv::proto::encode(lkv::proto::MotdEdit{"Kept in memory"}));
    // The replies still count as successes: the change is applied in memory first, and a failed
    // write alters the text, not the outcome.
    EXPECT_EQ(s.results(1),
              (Results{{true, "The change is live but not saved: channels.cfg cannot be written, so it lasts only "
                              "until the server restarts."},
                       {true, "The change is live but not saved: games.cfg cannot be written, so it lasts only "
                              "until the server restarts."},
                       {true, "The change is live but not saved: motd.cfg cannot be written, so it lasts only "
                              "until the server restarts."}}));
    EXPECT_EQ(s.server->options().motd, "Kept in memory");
    EXPECT_EQ(test_access(*s.server).channels()[1].name, "Renamed");
    EXPECT_EQ(test_access(*s.server).games().modes_off, 1);
}

TEST_F(StaffEditTest, GamesEdits) {
    Scene s;
    // Ana may edit through her server role and Cy through his global role, while Bo has neither.
    // The may_edit check in the loop relies on this.
    s.soldier(1).server_role = 2;
    s.soldier(3).global_role = 2;
    // The third step is cleaned before it is stored: 0xF002 becomes 2, and "Depot", "depot" and a
    // blank become the single map "depot". That is why the fourth, 2 with "DEPOT", changes
    // nothing.
    const struct {
        const char* what;
        std::vector<uint8_t> message;
        Results reply;
        bool broadcast;
    } steps[] = {
        {"the same rule", games(0, {}), {{true, "Nothing changed."}}, false},
        {"every mode off", games(0xFFFF, {}), {{false, "Leave at least one game type on."}}, false},
        {"a new rule", games(0xF002, {"Depot", "depot", " "}), {{true, "What this server plays is saved."}}, true},
        {"the same rule again, spelled differently", games(2, {"DEPOT"}), {{true, "Nothing changed."}}, false},
    };
    for (const auto& step : steps) {
        s.sent.clear();
        s.send(1, step.message);
        EXPECT_EQ(s.results(1), step.reply) << step.what;
        // The new state goes to the plain player as well as to the editors; may_edit is worked out
        // per receiver, so only id 2 gets false.
        for (uint32_t id : {1u, 2u, 3u}) {
            const auto states = s.got<lkv::proto::GamesState>(id);
            ASSERT_EQ(states.size(), step.broadcast ? 1u : 0u) << step.what;
            if (!states.empty()) {
                EXPECT_EQ(states[0].games.modes_off, 2);
                EXPECT_EQ(states[0].may_edit, id != 2) << id;
            }
        }
    }
    const lkv::GamesConfig disk = load_games(games_path(s.server->options().channels_file));
    EXPECT_EQ(disk.modes_off, 2);
    EXPECT_EQ(disk.maps_off, std::vector<std::string>{"depot"});
    // One entry, because refused and unchanged edits are not logged. Its map count is taken after
    // cleaning, so it says 1 although three names were sent.
    ASSERT_EQ(test_access(*s.server).staff_log().size(), 1u);
    EXPECT_EQ(test_access(*s.server).staff_log().at(0).get("detail").as_string(),
              std::string("off: ") + lkv::mode_info(1).name + "; 1 map(s)");
}

TEST_F(StaffEditTest, MessageOfTheDay) {
    std::vector<std::string> told;
    // The callback keeps a reference to told, which is declared before the scene and therefore
    // outlives the server that calls it.
    Scene s([&](ServerOptions& o) { o.on_motd_changed = [&](const std::string& t) { told.push_back(t); }; });
    // Steps run in order, and a refused text leaves the previous message in place. Global role 2
    // may use the word "official"; with global role 0 the same claim is refused even though Ana's
    // server role allows the edit.
    const struct {
        uint8_t global;
        std::string text;
        Results reply;
        std::string motd;  // afterwards
    } steps[] = {
        {0, "  Play\x01 nice  ", {{true, "The message of the day is changed."}}, "Play nice"},
        {0, "Official K-V Legacy? no: kv_legacy", {{false, "The message of the day may not claim to be official."}},
         "Play nice"},
        {2, "The official word", {{true, "The message of the day is changed."}}, "The official word"},
        {0, "\"Fair\" play # always // here ", {{true, "The message of the day is changed."}},
         "\"Fair\" play # always // here"},
    };
    for (const auto& step : steps) {
        s.sent.clear();
        s.soldier(1).global_role = step.global;
        s.send(1, lkv::proto::encode(lkv::proto::MotdEdit{step.text}));
        EXPECT_EQ(s.results(1), step.reply) << step.text;
        EXPECT_EQ(s.server->options().motd, step.motd) << step.text;
    }
    // Three calls for four steps: the callback gets the cleaned text, and the refused step does
    // not reach it.
    EXPECT_EQ(told, (std::vector<std::string>{"Play nice", "The official word", "\"Fair\" play # always // here"}));

    // A restart keeps what staff set last, over the configured text; new arrivals are told it.
    s.server.reset();
    s.server = std::make_unique<Server>();
    s.sent.clear();
    ServerOptions again = s.options();
    again.motd = "From server.cfg";
    s.start(again);
    // Quotes, # and // come back intact, so the saved file does not treat them as delimiters or
    // comments.
    EXPECT_EQ(s.server->options().motd, "\"Fair\" play # always // here");
    s.join(4, 104, "Di");
    const auto welcomes = s.got<lkv::proto::Welcome>(4);
    ASSERT_EQ(welcomes.size(), 1u);
    EXPECT_EQ(welcomes[0].motd, "\"Fair\" play # always // here");
    // Separators and case are ignored when looking for a claim, yet "Officer" passes because it
    // merely starts like the forbidden word.
    EXPECT_TRUE(ServerTestAccess::claims_official("KV.LEGACY"));
    EXPECT_FALSE(ServerTestAccess::claims_official("Officer Club"));
}

TEST_F(StaffEditTest, TheStaffLogKeepsItsCapAndForgetsWhatTheServiceConfirmed) {
    Scene s;
    const Soldier& ana = s.soldier(1);
    // The details are the numbers 0 to 509, so an entry's text tells its position in the log.
    // Entries 500 to 509 come after the cap is reached and are not kept.
    for (int i = 0; i < 510; ++i) test_access(*s.server).log_staff_action(ana, nullptr, "test", "", std::to_string(i));
    EXPECT_EQ(test_access(*s.server).staff_log().size(), 500u);  // the last ten reached the log file only
    EXPECT_EQ(test_access(*s.server).staff_log_end(), 500u);

    // A heartbeat carried entries up to 200; its reply confirms them.
    test_access(*s.server).confirm_staff_log(200);
    // The argument is an end position, not a count from the front: confirming 200 drops entries 0
    // to 199 and leaves 300, starting with detail "200".
    ASSERT_EQ(test_access(*s.server).staff_log().size(), 300u);
    EXPECT_EQ(test_access(*s.server).staff_log().at(0).get("detail").as_string(), "200");
    test_access(*s.server).log_staff_action(ana, &s.soldier(2), "after", "why", "");
    EXPECT_EQ(test_access(*s.server).staff_log().size(), 301u);
    // The 301st entry sits at index 300. The target is logged by account number, 102 for Bo, and
    // not by his session id 2.
    EXPECT_EQ(test_access(*s.server).staff_log().at(300).get("target").as_uint(), 102u);
    test_access(*s.server).confirm_staff_log(150);  // an older reply: nothing more to drop
    EXPECT_EQ(test_access(*s.server).staff_log().size(), 301u);
    test_access(*s.server).confirm_staff_log(test_access(*s.server).staff_log_end());
    EXPECT_EQ(test_access(*s.server).staff_log().size(), 0u);
    test_access(*s.server).log_staff_action(ana, nullptr, "again", "", "");
    EXPECT_EQ(test_access(*s.server).staff_log().size(), 1u);
    // Positions keep rising after the log is emptied: 500, then 501 with "after" and 502 with
    // "again". Starting over at 0 would let an old confirmation drop new entries.
    EXPECT_EQ(test_access(*s.server).staff_log_end(), 502u);
}

}  // namespace
