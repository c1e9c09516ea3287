// Channels and lobbies with several scripted players on a made-up clock.
#include <gtest/gtest.h>

#include "Game/Server/Core/lobby_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;
namespace pr = lkv::proto;

// The ticket key is installed once for the whole suite. Each test builds its own LobbyHarness, so
// players, rooms and channels do not carry over from one test to the next.
class LobbyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

// The values double as peer ids, so they start at 1 and can be used directly in the harness calls.
enum Viewer : uint32_t { kPlain = 1, kVeteran, kClanMember, kModerator, kAdmin, kGlobalGm };

// One player for each kind of right. Veteran has the xp of rank 12 and a K/D of 30 / 10 = 3.0,
// which passes the rank and K/D channels. Server role 1 makes Mod staff but no admin, while role 3
// and global role 2 bring the right to edit. Only Wolf has a clan.
void join_viewers(LobbyHarness& l) {
    l.join(kPlain, "Plain");
    l.join(kVeteran, "Veteran", Player().record(lkv::rank_min_xp(12), 30, 10));
    l.join(kClanMember, "Wolf", Player().in_clan("Wolves"));
    l.join(kModerator, "Mod", Player().server(1));
    l.join(kAdmin, "Admin", Player().server(3));
    l.join(kGlobalGm, "Global", Player().global(2));
}

TEST_F(LobbyTest, ChannelListShowsEachViewerWhatHeMaySeeAndEnter) {
    LobbyHarness l;
    join_viewers(l);
    // Each row is one viewer looking at one channel. The pairs are chosen so that every entry rule
    // is seen both passing and failing.
    const struct {
        uint32_t viewer;
        uint8_t channel;
        bool listed;
        bool may_enter;
    } cases[] = {
        {kPlain, kOpen, true, true},
        {kPlain, kHiddenBand, true, true},  // hidden, but he may enter
        {kVeteran, kHiddenBand, false, false},
        {kAdmin, kHiddenBand, true, true},
        {kPlain, kVeterans, true, false},
        {kVeteran, kVeterans, true, true},
        {kModerator, kVeterans, true, true},  // staff pass rank rules
        {kPlain, kSharp, true, false},
        {kVeteran, kSharp, true, true},
        {kPlain, kClanWar, true, false},
        {kClanMember, kClanWar, true, true},
        {kAdmin, kClanWar, true, false},  // no clan: staff too
        {kPlain, kStaffRoom, true, false},
        {kModerator, kStaffRoom, true, true},
        {kPlain, kHiddenStaff, false, false},
        {kClanMember, kHiddenStaff, false, false},
        {kModerator, kHiddenStaff, true, true},
        {kModerator, kHiddenClans, false, false},  // staff, but neither may enter nor edit
        {kAdmin, kHiddenClans, true, false},      // admins see what they cannot enter
        {kGlobalGm, kHiddenClans, true, false},
        {kClanMember, kHiddenClans, true, true},
    };
    // Everyone asks once before the rows are checked, so all rows of a viewer read the same list.
    for (uint32_t v : {kPlain, kVeteran, kClanMember, kModerator, kAdmin, kGlobalGm}) l.send(v, pr::ListChannels{});
    for (const auto& c : cases) {
        const auto list = l.last<pr::ChannelList>(c.viewer);
        ASSERT_TRUE(list) << c.viewer;
        // Points into the list fetched in this pass and is not used beyond it.
        const pr::ChannelInfo* found = nullptr;
        for (const auto& e : list->channels) {
            if (e.id == c.channel) found = &e;
        }
        EXPECT_EQ(found != nullptr, c.listed) << "viewer " << c.viewer << " channel " << int(c.channel);
        // For a channel that is not listed there is no entry to read, so the may_enter of those
        // rows is not checked.
        if (found) {
            EXPECT_EQ(found->may_enter, c.may_enter) << "viewer " << c.viewer << " channel " << int(c.channel);
        }
    }
    // Each list is followed by GamesState; edit rights and map lists by role.
    const struct {
        uint32_t viewer;
        bool may_edit_channels;
        bool may_edit_games;
    } roles[] = {{kPlain, false, false}, {kModerator, false, false}, {kAdmin, true, true}, {kGlobalGm, true, true}};
    for (const auto& r : roles) {
        const auto codes = l.codes(r.viewer);
        ASSERT_GE(codes.size(), 2u);
        // The order matters as well as the presence: a client can take GamesState as the end of
        // the answer, as the lobby bench does.
        EXPECT_EQ(codes[codes.size() - 2], Msg::ChannelList);
        EXPECT_EQ(codes.back(), Msg::GamesState);
        const auto list = *l.last<pr::ChannelList>(r.viewer);
        EXPECT_EQ(list.may_edit, r.may_edit_channels) << r.viewer;
        EXPECT_EQ(l.last<pr::GamesState>(r.viewer)->may_edit, r.may_edit_games) << r.viewer;
        for (const auto& e : list.channels) {
            if (e.id == kLimited) {
                // The Limited channel has two maps. Those who may not edit still see the channel,
                // but its map list arrives empty.
                EXPECT_EQ(e.maps.size(), r.may_edit_channels ? 2u : 0u) << r.viewer;
            }
        }
    }
}

TEST_F(LobbyTest, EnteringAChannelFollowsItsRules) {
    LobbyHarness l;
    join_viewers(l);
    // The rank names come from the rank table, so renaming a rank does not break the test. Both
    // strings must outlive the table, which keeps only pointers to their text.
    const std::string below = std::string("Hidden Band is for soldiers below ") + lkv::rank_name(1) + ".";
    const std::string above = std::string("Veterans is for soldiers above ") + lkv::rank_name(9) + ".";
    const struct {
        uint32_t who;
        uint8_t channel;
        const char* refusal;  // null: he enters
    } cases[] = {
        {kPlain, kOpen, nullptr},
        {kVeteran, kHiddenBand, below.c_str()},
        {kPlain, kVeterans, above.c_str()},
        {kModerator, kVeterans, nullptr},
        {kPlain, kSharp, "Sharp needs a K/D over 1.5."},
        {kVeteran, kSharp, nullptr},
        {kPlain, kClanWar, "Only clan members are allowed to enter."},
        {kAdmin, kClanWar, "Only clan members are allowed to enter."},
        {kClanMember, kClanWar, nullptr},
        {kPlain, kStaffRoom, "That channel is for the server's staff."},
        {kClanMember, kHiddenStaff, "That channel is for the server's staff."},
        {kModerator, kHiddenStaff, nullptr},
    };
    for (const auto& c : cases) {
        // Puts the player back in no channel, so that a channel of 0 after a refusal proves he was
        // not moved. The clear then drops the answers to this request, which would spoil the exact
        // comparisons below.
        l.send(c.who, pr::LeaveChannel{});
        l.clear();
        l.enter(c.who, c.channel);
        if (c.refusal) {
            // The notice must be the only message: a refused player gets no ChannelJoined and no
            // snapshot.
            EXPECT_EQ(l.codes(c.who), std::vector<Msg>{Msg::Notice}) << c.who << " " << int(c.channel);
            // All refusals go out with the same warning kind, whichever rule caused them.
            EXPECT_EQ(l.last<pr::Notice>(c.who)->kind, 2);
            EXPECT_EQ(l.last_notice(c.who), c.refusal);
            EXPECT_EQ(l.peer(c.who).channel, 0);
        } else {
            // Exactly these two, in this order. The newcomer gets no LobbyUser about himself,
            // since the snapshot already lists him.
            EXPECT_EQ(l.codes(c.who), (std::vector<Msg>{Msg::ChannelJoined, Msg::LobbyState}))
                << c.who << " " << int(c.channel);
            EXPECT_EQ(l.peer(c.who).channel, c.channel);
        }
    }
    // Numbers that name no channel and malformed messages get no answer and move nobody.
    l.enter(kPlain, kOpen);
    l.clear();
    // 0 stands for no channel and is refused even before its rules are looked at; the others are
    // not among the harness's channels.
    for (uint8_t n : {0, 11, 64, 65, 255}) l.enter(kPlain, n);
    // One message lacks the channel number and the next has a byte too many. The second names a
    // real channel, so it shows that the length is checked too.
    l.send_raw(kPlain, {uint8_t(Msg::JoinChannel)});
    l.send_raw(kPlain, {uint8_t(Msg::JoinChannel), kSharp, 0});
    EXPECT_TRUE(l.codes(kPlain).empty());
    EXPECT_EQ(l.peer(kPlain).channel, kOpen);
}

TEST_F(LobbyTest, CapacityCountsEveryoneInsideAndNeverStopsStaff) {
    LobbyHarness l;
    for (uint32_t p = 1; p <= 4; ++p) l.join(p, "P" + std::to_string(p));
    l.join(5, "Mod", Player().server(1));
    l.enter(1, kOpen);
    // Sitting in a room does not take a player out of his channel, so he still fills one of its
    // three places.
    l.make_room(1);  // seated players count too
    l.enter(2, kOpen);
    l.enter(3, kOpen);
    l.clear();
    l.enter(4, kOpen);
    EXPECT_EQ(l.notices(4), std::vector<std::string>{"Open is full."});
    EXPECT_EQ(l.peer(4).channel, 0);
    // Only the two others are counted against the limit of three, so he gets back in although the
    // channel is full.
    l.enter(3, kOpen);  // re-entering his own full channel is not a newcomer
    EXPECT_EQ(l.peer(3).channel, kOpen);
    EXPECT_TRUE(l.notices(3).empty());
    // Staff skip the count, which brings the channel to four, one above its limit.
    l.enter(5, kOpen);
    EXPECT_EQ(l.peer(5).channel, kOpen);
    l.send(4, pr::ListChannels{});
    const auto list = l.last<pr::ChannelList>(4);
    ASSERT_TRUE(list);
    for (const auto& e : list->channels) {
        if (e.id == kOpen) {
            // The list gives the true number and does not cap it at the capacity.
            EXPECT_EQ(e.players, 4);
        }
    }
}

TEST_F(LobbyTest, TheLobbyHidesThoseWhoBlockTheViewerExceptFromStaff) {
    LobbyHarness l;
    // Blocks are kept by account and not by peer id, hence the conversion.
    l.join(1, "Alice", Player().blocking({LobbyHarness::account_of(2)}));
    l.join(2, "Bob");
    l.join(3, "Carol", Player().server(1));
    l.join(4, "Dan");
    l.enter(1, kBig);
    l.clear();
    l.enter(2, kBig);
    l.enter(3, kBig);
    l.enter(4, kBig);
    auto users_of = [&](uint32_t viewer) {
        std::vector<uint32_t> ids;
        // Each viewer's snapshot dates from his own entry and is not updated here. That is why
        // Bob's list has only himself: Alice is hidden from him, and Carol and Dan came later.
        const auto state = l.last<pr::LobbyState>(viewer);
        if (state) {
            for (const auto& u : state->users) ids.push_back(u.peer);
        }
        return ids;
    };
    EXPECT_EQ(users_of(2), (std::vector<uint32_t>{2}));           // Alice blocks Bob
    EXPECT_EQ(users_of(3), (std::vector<uint32_t>{1, 2, 3}));     // staff see everyone
    EXPECT_EQ(users_of(4), (std::vector<uint32_t>{1, 2, 3, 4}));  // Bob blocks nobody
    // Announcements follow the same rule: Alice re-entering reaches Carol and Dan, not Bob.
    l.clear();
    // Entering the channel one is already in still runs the whole path, so the others see a leave
    // followed by a fresh entry.
    l.enter(1, kBig);
    EXPECT_TRUE(l.got<pr::LobbyUser>(2).empty());
    // Bob was never shown Alice, yet he is told that she left, because leave_channel does not look
    // at blocks.
    EXPECT_EQ(l.got<pr::LobbyUserLeft>(2).size(), 1u);  // leaving is told to all
    for (uint32_t other : {3u, 4u}) {
        EXPECT_EQ(l.codes(other), (std::vector<Msg>{Msg::LobbyUserLeft, Msg::LobbyUser})) << other;
        EXPECT_EQ(l.last<pr::LobbyUser>(other)->code_name, "Alice");
    }
    EXPECT_EQ(l.codes(1), (std::vector<Msg>{Msg::ChannelJoined, Msg::LobbyState}));
}

TEST_F(LobbyTest, TheSnapshotListsTheChannelsRoomsAndUsersWithTheirRooms) {
    LobbyHarness l;
    l.join(1, "Alice");
    l.join(2, "Bob");
    l.join(3, "Carol");
    l.enter(1, kBig);
    l.enter(2, kOpen);
    const uint16_t a = l.make_room(1, [](lkv::RoomSettings& s) { s.title = "Alpha"; });
    const uint16_t b = l.make_room(2);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    l.clear();
    l.enter(3, kBig);
    const auto state = *l.last<pr::LobbyState>(3);
    // Bob's room is open at the same time in another channel, so a single room here shows that the
    // snapshot is filtered by channel.
    ASSERT_EQ(state.rooms.size(), 1u);
    EXPECT_EQ(state.rooms[0].room, a);
    EXPECT_EQ(state.rooms[0].title, "Alpha");
    EXPECT_EQ(state.rooms[0].host, "Alice");
    EXPECT_EQ(state.rooms[0].players, 1);
    ASSERT_EQ(state.users.size(), 2u);
    // Users come in ascending peer id, so Alice is first and Carol, the viewer herself, second
    // with no room.
    EXPECT_EQ(state.users[0].code_name, "Alice");
    EXPECT_EQ(state.users[0].room, a);
    EXPECT_EQ(state.users[1].room, 0);
    // Alice learns of Carol; Bob, in another channel, hears nothing.
    EXPECT_EQ(l.codes(1), std::vector<Msg>{Msg::LobbyUser});
    EXPECT_TRUE(l.codes(2).empty());
}

TEST_F(LobbyTest, EnteringAChannelFromARoomLeavesTheRoomFirst) {
    LobbyHarness l;
    l.join(1, "Alice");
    l.join(2, "Bob");
    l.enter(1, kBig);
    l.enter(2, kBig);
    const uint16_t id = l.make_room(1);
    l.join_room(2, id);
    ASSERT_EQ(l.peer(2).room, id);
    l.clear();
    l.enter(2, kOpen);
    // Bob receives the summary of the room he just left because he is still in the old channel
    // when it goes out; only then does he change channels.
    EXPECT_EQ(l.codes(2), (std::vector<Msg>{Msg::RoomLeft, Msg::RoomSummary, Msg::ChannelJoined, Msg::LobbyState}));
    EXPECT_EQ(l.last<pr::RoomLeft>(2)->reason, "");
    EXPECT_EQ(l.peer(2).room, 0);
    ASSERT_NE(l.h.server->find_room(id), nullptr);
    // Alice keeps the room alive. It is closed only when its last player goes, as the second half
    // of the test shows.
    EXPECT_EQ(l.h.server->find_room(id)->seats.size(), 1u);
    // Alice's room page and lobby are current: room state, summary, then Bob's moves.
    EXPECT_EQ(l.codes(1), (std::vector<Msg>{Msg::LobbyUser, Msg::RoomState, Msg::RoomSummary, Msg::LobbyUserLeft}));

    // LeaveChannel from a room: out of both, and the channel list again.
    l.clear();
    l.send(1, pr::LeaveChannel{});
    // She was the last one seated, so the lobby hears that the room is removed instead of getting
    // a new summary.
    EXPECT_EQ(l.codes(1), (std::vector<Msg>{Msg::RoomLeft, Msg::RoomRemoved, Msg::ChannelList, Msg::GamesState}));
    EXPECT_EQ(l.h.server->find_room(id), nullptr);
    EXPECT_EQ(l.peer(1).channel, 0);
}

TEST_F(LobbyTest, AGoneConnectionLeavesRoomAndChannel) {
    LobbyHarness l;
    l.join(1, "Alice");
    l.join(2, "Bob");
    l.enter(1, kBig);
    l.enter(2, kBig);
    const uint16_t id = l.make_room(1);
    l.join_room(2, id);
    l.clear();
    // Calls the server's handler directly, as though the connection had gone, without any
    // LeaveRoom or LeaveChannel from the client.
    l.h.server->on_leave(1);
    // The same order as a willing departure: the room is settled first, with Bob told of his new
    // role before the new room state, and the channel is left last.
    EXPECT_EQ(l.codes(2), (std::vector<Msg>{Msg::LobbyUser, Msg::Notice, Msg::RoomState, Msg::RoomSummary,
                                            Msg::LobbyUserLeft}));
    EXPECT_EQ(l.last_notice(2), "You are the room's host now.");
    // The room outlives its host and passes to the player who stayed.
    EXPECT_EQ(l.h.server->find_room(id)->host, 2u);
}

}  // namespace
