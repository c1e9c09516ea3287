// Rooms with several scripted players on a made-up clock: making, joining, sides, settings,
// kicks, the all-ready count, the start checks and the match's round trip.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "Game/Server/Core/lobby_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;
using lkv::proto::Msg;
namespace pr = lkv::proto;

// Drives the server's room code through a LobbyHarness, which joins numbered players, sends
// messages for them and keeps what each one received. A test usually joins players, enters a
// channel, makes or joins a room, calls clear() so that earlier messages do not count, then acts
// and compares the Room, the peer and the received messages. Many tests are tables whose rows hold
// a setup step, an expected refusal and a check, with a new harness for each row. test_access
// reaches options, switched-off modes and maps to set up states directly. The last test sends
// seeded random traffic and runs expect_in_step after each step.
class RoomsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

// Sides in seat order, so one comparison checks both who stands where and the order of the seats.
// In these tests 0 is red, 1 blue, 2 no side and 3 observer.
std::vector<uint8_t> teams_of(const Room& room) {
    std::vector<uint8_t> out;
    for (const auto& s : room.seats) out.push_back(s.team);
    return out;
}
// Slots count separately on each side, so equal numbers in this list are no clash unless the sides
// are equal too.
std::vector<uint8_t> slots_of(const Room& room) {
    std::vector<uint8_t> out;
    for (const auto& s : room.seats) out.push_back(s.slot);
    return out;
}

// A request is either refused, or corrected and still made. Clan fields and maps outside the
// channel's list are corrected without a word, while a password dropped from a player or moderator
// brings a notice.
TEST_F(RoomsTest, MakingARoomCleansWhatTheChannelAndServerDoNotAllow) {
    const struct {
        const char* name;
        uint8_t channel;
        Player creator;
        std::function<void(lkv::RoomSettings&)> settings;
        // Changes made here come after the channel was entered, so a clan taken away now tests the
        // check made for the room and not the one for the channel.
        std::function<void(LobbyHarness&)> before;  // once in the channel
        // Compared as a whole list: an empty one means the maker must get no notice at all. A
        // notice does not imply a refusal, as the password rows show.
        std::vector<std::string> notices;
        bool made;
        // Run on the settings the room holds, and only when it was made.
        std::function<void(const lkv::RoomSettings&)> check;
    } cases[] = {
        {"clan war without a clan", kClanWar, Player().in_clan("Gone"), {},
         [](LobbyHarness& l) { l.peer(1).soldier->clan_name.clear(); }, {"You are not a member of a clan."}, false,
         {}},
        {"clan war takes the creator's clan", kClanWar, Player().in_clan("Wolves"),
         [](lkv::RoomSettings& s) {
             // The channel decides, not the request: clan_room comes back true, red is the
             // creator's own clan, and blue stays empty until another clan joins.
             s.clan_room = false;
             s.red_clan = "Fake";
             s.blue_clan = "Other";
         },
         {}, {}, true,
         [](const lkv::RoomSettings& s) {
             EXPECT_TRUE(s.clan_room);
             EXPECT_EQ(s.red_clan, "Wolves");
             EXPECT_EQ(s.blue_clan, "");
         }},
        {"no clan battle elsewhere", kBig, Player().in_clan("Wolves"),
         [](lkv::RoomSettings& s) {
             // The reverse case: in a channel that is not for clan battles the flag and the clan
             // name are dropped, even though the creator has a clan.
             s.clan_room = true;
             s.red_clan = "Fake";
         },
         {}, {}, true,
         [](const lkv::RoomSettings& s) {
             EXPECT_FALSE(s.clan_room);
             EXPECT_EQ(s.red_clan, "");
         }},
        {"no map", kBig, Player(), [](lkv::RoomSettings& s) { s.map = " "; }, {},
         {"Those room settings are not valid."}, false, {}},
        {"mode switched off", kBig, Player(), [](lkv::RoomSettings& s) { s.mode = 2; },
         [](LobbyHarness& l) { test_access(*l.h.server).games().modes_off = 1u << 2; }, {"Single Battle is switched off on this server."}, false,
         {}},
        {"mode not in the channel", kLimited, Player(), {}, {}, {"Team Battle is not played in this channel."}, false,
         {}},
        {"map outside the channel's list", kLimited, Player(),
         [](lkv::RoomSettings& s) {
             // Mode 1 is set because this channel refuses the default Team Battle, which would end
             // the request before its map mattered. "Missile" is not in the channel's list, so
             // "town" takes its place.
             s.mode = 1;
             s.map = "Missile";
         },
         {}, {}, true, [](const lkv::RoomSettings& s) { EXPECT_EQ(s.map, "town"); }},
        {"map in the channel's list", kLimited, Player(),
         [](lkv::RoomSettings& s) {
             // Map names match in any letter case, and the room keeps the lower-case form: "YARD"
             // is stored as "yard".
             s.mode = 1;
             s.map = "YARD";
         },
         {}, {}, true, [](const lkv::RoomSettings& s) { EXPECT_EQ(s.map, "yard"); }},
        {"map switched off", kBig, Player(), {}, [](LobbyHarness& l) { test_access(*l.h.server).games().maps_off = {"missile"}; }, {}, true,
         [](const lkv::RoomSettings& s) { EXPECT_EQ(s.map, "allrandom"); }},
        {"password from a player", kBig, Player(), [](lkv::RoomSettings& s) { s.password = "secret"; }, {},
         {"Only staff can lock a room with a password; your room is open."}, true,
         [](const lkv::RoomSettings& s) { EXPECT_EQ(s.password, ""); }},
        {"password from a moderator", kBig, Player().server(1), [](lkv::RoomSettings& s) { s.password = "secret"; },
         {}, {"Only staff can lock a room with a password; your room is open."}, true,
         [](const lkv::RoomSettings& s) { EXPECT_EQ(s.password, ""); }},
        {"password from a game master", kBig, Player().server(2),
         [](lkv::RoomSettings& s) { s.password = "secret"; }, {}, {}, true,
         [](const lkv::RoomSettings& s) { EXPECT_EQ(s.password, "secret"); }},
        {"password from global staff", kBig, Player().global(2),
         [](lkv::RoomSettings& s) { s.password = "secret"; }, {}, {}, true,
         [](const lkv::RoomSettings& s) { EXPECT_EQ(s.password, "secret"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyHarness l;
        l.join(1, "Maker", c.creator);
        l.join(2, "Watcher");
        l.enter(1, c.channel);
        l.enter(2, kBig);
        // Had the channel turned him away, a row that expects no room would pass for the wrong
        // reason.
        ASSERT_EQ(l.peer(1).channel, c.channel);
        if (c.before) c.before(l);
        // Drops the messages from entering and from the row's own step, so the notices below come
        // from the room request alone.
        l.clear();
        const uint16_t id = l.make_room(1, c.settings);
        EXPECT_EQ(l.notices(1), c.notices);
        EXPECT_EQ(id != 0, c.made);
        if (!c.made) {
            EXPECT_TRUE(test_access(*l.h.server).rooms().empty());
            continue;
        }
        const Room& room = *l.h.server->find_room(id);
        EXPECT_EQ(room.host, 1u);
        EXPECT_EQ(room.channel, c.channel);
        if (c.check) c.check(room.settings);
        // The maker sees his room; its channel's lobby learns of it.
        const auto state = l.last<pr::RoomState>(1);
        ASSERT_TRUE(state);
        // The room itself may hold "secret", as in the last two rows, but the message carries an
        // empty password even to its owner.
        EXPECT_EQ(state->settings.password, "");
        ASSERT_EQ(state->seats.size(), 1u);
        EXPECT_TRUE(state->seats[0].host);
        // Player 2 always waits in kBig, so he hears of the room once if it was made there and not
        // at all if it belongs to another channel.
        EXPECT_EQ(l.got<pr::RoomSummary>(2).size(), c.channel == kBig ? 1u : 0u);
    }
    // Outside a channel, or already in a room: nothing.
    LobbyHarness l;
    l.join(1, "Maker");
    l.make_room(1);
    EXPECT_TRUE(test_access(*l.h.server).rooms().empty());
    l.enter(1, kBig);
    const uint16_t id = l.make_room(1);
    // A second request from a seated player neither makes another room nor moves him: the count
    // stays 1 and he keeps the first id.
    l.make_room(1);
    EXPECT_EQ(test_access(*l.h.server).rooms().size(), 1u);
    EXPECT_EQ(l.peer(1).room, id);
}

// Maps the server has, each playable in every mode.
void have_maps(LobbyHarness& l, std::initializer_list<const char*> names) {
    std::vector<lkv::MapTraits> types;
    for (const char* name : names) {
        lkv::MapTraits t;
        t.key = name;
        // All sixteen bits are set, with two bomb sites, so that the mode never rules a map out
        // and only its name matters.
        t.flags = 0xFFFF;
        t.objective = lkv::MapTraits::BombSites;
        t.bombs = 2;
        types.push_back(t);
    }
    test_access(*l.h.server).maps().set_game_types(std::move(types));
}

// A map name is checked at three moments. Making a room and changing its settings refuse an
// unknown name, while the start of the match plays another map instead, because by then the room
// already holds the name.
TEST_F(RoomsTest, AMapTheServerDoesNotHaveIsRefusedOrNamedAsReplaced) {
    // Made or changed to: refused with its name, and no room appears.
    const struct {
        // "TOWN" passes because letter case is ignored. The two random entries pass although
        // neither is among the maps given to the server.
        const char* map;
        bool made;
    } asked[] = {{"nosuchmap", false}, {"TOWN", true}, {"allrandom", true}, {"hotrandom", true}};
    for (const auto& a : asked) {
        LobbyHarness l;
        have_maps(l, {"town", "yard"});
        l.join(1, "Maker");
        l.enter(1, kBig);
        l.clear();
        const uint16_t id = l.make_room(1, [&](lkv::RoomSettings& s) { s.map = a.map; });
        EXPECT_EQ(id != 0, a.made) << a.map;
        EXPECT_EQ(l.notices(1), a.made ? std::vector<std::string>{}
                                       : std::vector<std::string>{"This server has no map called nosuchmap."})
            << a.map;
        if (!a.made) {
            EXPECT_TRUE(test_access(*l.h.server).rooms().empty());
        }
    }
    LobbyHarness l;
    have_maps(l, {"town", "yard"});
    l.join(1, "Host");
    l.join(2, "Guest");
    l.enter(1, kBig);
    l.enter(2, kBig);
    const uint16_t id = l.make_room(1, [](lkv::RoomSettings& s) {
        s.mode = 2;
        s.map = "yard";
    });
    ASSERT_NE(id, 0);
    Room& room = *l.h.server->find_room(id);
    l.join_room(2, id);
    l.clear();
    pr::ChangeRoom change;
    // Starting from the room's current settings leaves the map as the only difference, so the
    // refusal can only be about it.
    change.settings = room.settings;
    change.settings.map = "stale";
    l.send(1, change);
    EXPECT_EQ(room.settings.map, "yard");
    EXPECT_EQ(l.notices(1), std::vector<std::string>{"This server has no map called stale."});

    // Gone by the start (the packs changed): the room is told what it plays instead.
    have_maps(l, {"town"});
    // Without this the start would be refused for a player who is not ready, before any map is
    // chosen.
    l.send(2, pr::SetReady{true});
    l.clear();
    l.send(1, pr::StartMatch{});
    ASSERT_TRUE(room.match);
    EXPECT_EQ(room.match->map_id(), "town");
    // Everyone seated is told about the replacement, not just the host who started the match.
    for (uint32_t p : {1u, 2u}) {
        EXPECT_EQ(l.notices(p), std::vector<std::string>{"yard cannot be played here: town is played instead."}) << p;
    }
}

// Ids are used again from the bottom. With rooms 1 to 4 made, room 3 goes when its only player
// leaves, so player 5 gets 3 and not 5. Once room 1 is gone too, player 6 gets 1 although 5 is
// also free.
TEST_F(RoomsTest, ANewRoomTakesTheLowestFreeId) {
    LobbyHarness l;
    for (uint32_t p = 1; p <= 6; ++p) {
        l.join(p, "P" + std::to_string(p));
        l.enter(p, kBig);
    }
    for (uint32_t p = 1; p <= 4; ++p) EXPECT_EQ(l.make_room(p), p);
    l.clear();
    l.send(3, pr::LeaveRoom{});
    EXPECT_EQ(l.h.server->find_room(3), nullptr);
    EXPECT_EQ(l.last<pr::RoomRemoved>(6)->room, 3);
    EXPECT_EQ(l.make_room(5), 3);
    l.send(1, pr::LeaveRoom{});
    EXPECT_EQ(l.make_room(6), 1);
}

// The rows show what each kind of staff may pass. Global staff get past a password, a full room
// and a closed game in progress. Server staff are held by all three, at the roles tried here, but
// like global staff they are not plain players: a personal block on either side does not stop
// them.
TEST_F(RoomsTest, JoiningARoomChecksBarsSeatsAndPasswords) {
    constexpr uint32_t kHost = 1, kJoiner = 2, kThird = 3;
    const struct {
        const char* name;
        Player host;
        Player joiner;
        std::function<void(LobbyHarness&, Room&)> setup;
        // A delta of 7 turns room 1 into room 8, which does not exist.
        uint16_t room_delta;  // added to the room's id
        bool observe;
        const char* password;
        // A blocked player reads "That room is full.", the same words as for a real lack of seats,
        // so the notice does not reveal the block.
        const char* refusal;  // null: seated
        // Read only for rows that end in a seat: 2 because the room's mode has no sides, 3 for an
        // observer.
        uint8_t team;
    } cases[] = {
        {"open room", Player(), Player(), {}, 0, false, "", nullptr, 2},
        {"no such room", Player(), Player(), {}, 7, false, "", "That room is gone.", 0},
        {"room of another channel", Player(), Player(),
         [](LobbyHarness& l, Room&) { l.enter(kJoiner, kOpen); }, 0, false, "", "That room is gone.", 0},
        {"wrong password", Player().server(2), Player(), [](LobbyHarness&, Room& r) { r.settings.password = "pw"; },
         0, false, "nope", "Wrong room password.", 0},
        {"right password", Player().server(2), Player(), [](LobbyHarness&, Room& r) { r.settings.password = "pw"; },
         0, false, "pw", nullptr, 2},
        {"global staff need no password", Player(), Player().global(1),
         [](LobbyHarness&, Room& r) { r.settings.password = "pw"; }, 0, false, "", nullptr, 2},
        {"server staff do", Player(), Player().server(3), [](LobbyHarness&, Room& r) { r.settings.password = "pw"; },
         0, false, "", "Wrong room password.", 0},
        {"closing", Player(), Player(), [](LobbyHarness&, Room& r) { r.closing = true; }, 0, false, "",
         "That room is closing.", 0},
        {"host blocks the joiner", Player().blocking({LobbyHarness::account_of(kJoiner)}), Player(), {}, 0, false, "",
         "That room is full.", 0},
        {"joiner blocks the host", Player(), Player().blocking({LobbyHarness::account_of(kHost)}), {}, 0, false, "",
         "That room is full.", 0},
        {"blocked staff host", Player().server(1), Player().blocking({LobbyHarness::account_of(kHost)}), {}, 0,
         false, "", nullptr, 2},
        {"blocked staff joiner", Player().blocking({LobbyHarness::account_of(kJoiner)}), Player().server(1), {}, 0,
         false, "", nullptr, 2},
        {"full", Player(), Player(), [](LobbyHarness& l, Room& r) { l.join_room(kThird, r.id); }, 0, false, "",
         "That room is full.", 0},
        {"full for server staff", Player(), Player().server(3),
         [](LobbyHarness& l, Room& r) { l.join_room(kThird, r.id); }, 0, false, "", "That room is full.", 0},
        {"full, global staff", Player(), Player().global(1),
         [](LobbyHarness& l, Room& r) { l.join_room(kThird, r.id); }, 0, false, "", nullptr, 2},
        {"full, as observer", Player(), Player(), [](LobbyHarness& l, Room& r) { l.join_room(kThird, r.id); }, 0,
         true, "", nullptr, 3},
        {"full, no observer seats", Player(), Player(),
         [](LobbyHarness& l, Room& r) {
             // The third player takes the last of two places. An observer could still get in, as
             // the row before shows, but not once observer seats are switched off.
             l.join_room(kThird, r.id);
             r.settings.observer_seats = false;
         },
         0, true, "", "That room is full.", 0},
        {"playing, no joining mid-game", Player(), Player(),
         [](LobbyHarness&, Room& r) {
             // State 2 is playing and 1 is loading; both count as in progress. The state is set by
             // hand, without a match behind it, as only the join check reads it here.
             r.state = 2;
             r.settings.join_in_progress = false;
         },
         0, false, "", "That game is in progress and the host does not allow joining mid-game.", 0},
        {"loading, server staff", Player(), Player().server(4),
         [](LobbyHarness&, Room& r) {
             r.state = 1;
             r.settings.join_in_progress = false;
         },
         0, false, "", "That game is in progress and the host does not allow joining mid-game.", 0},
        {"playing, global staff", Player(), Player().global(1),
         [](LobbyHarness&, Room& r) {
             r.state = 2;
             r.settings.join_in_progress = false;
         },
         0, false, "", nullptr, 2},
        {"playing, joining mid-game allowed", Player(), Player(), [](LobbyHarness&, Room& r) { r.state = 2; }, 0,
         false, "", nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyHarness l;
        l.join(kHost, "Host", c.host);
        l.join(kJoiner, "Joiner", c.joiner);
        l.join(kThird, "Third");
        for (uint32_t p : {kHost, kJoiner, kThird}) l.enter(p, kBig);
        const uint16_t id = l.make_room(kHost, [](lkv::RoomSettings& s) {
            s.mode = 2;  // no sides
            // Two places, so the host and the third player fill the room.
            s.players = 2;
        });
        ASSERT_NE(id, 0);
        Room& room = *l.h.server->find_room(id);
        // Setup writes to the room directly and so skips the checks on messages. That is how a
        // plain player's room comes to have a password, which the server would have taken out of
        // his request.
        if (c.setup) c.setup(l, room);
        l.clear();
        l.join_room(kJoiner, uint16_t(id + c.room_delta), c.observe, c.password);
        if (c.refusal) {
            // The whole list is compared: the refused player gets one notice and nothing else. The
            // checks that follow make sure the attempt left no trace in his peer, in the seats or
            // at the host.
            EXPECT_EQ(l.codes(kJoiner), std::vector<Msg>{Msg::Notice});
            EXPECT_EQ(l.last<pr::Notice>(kJoiner)->kind, 3);
            EXPECT_EQ(l.last_notice(kJoiner), c.refusal);
            EXPECT_EQ(l.peer(kJoiner).room, 0);
            EXPECT_EQ(room.seat_of(kJoiner), nullptr);
            EXPECT_TRUE(l.codes(kHost).empty());
        } else {
            ASSERT_EQ(l.peer(kJoiner).room, id);
            ASSERT_NE(room.seat_of(kJoiner), nullptr);
            EXPECT_EQ(room.seat_of(kJoiner)->team, c.team);
            // Both seated players get the room state; the lobby learns the count and where he sits.
            EXPECT_EQ(l.codes(kHost), (std::vector<Msg>{Msg::RoomState, Msg::RoomSummary, Msg::LobbyUser}));
            // Blank even for someone who has just typed the right password.
            EXPECT_EQ(l.last<pr::RoomState>(kJoiner)->settings.password, "");
            // The third player gets this whether he is still in the lobby or, in the rows with a
            // full room, seated in it.
            EXPECT_EQ(l.last<pr::LobbyUser>(kThird)->room, id);
        }
    }
}

// Follows one room through joining, changing sides and two changes of mode. The steps build on
// each other, so the expected values further down depend on every move before them.
TEST_F(RoomsTest, SidesAndSlotsFollowTheMode) {
    LobbyHarness l;
    for (uint32_t p = 1; p <= 6; ++p) {
        l.join(p, "P" + std::to_string(p));
        l.enter(p, kBig);
    }
    const uint16_t id = l.make_room(1);  // Team Battle
    for (uint32_t p = 2; p <= 4; ++p) l.join_room(p, id);
    l.join_room(5, id, true);
    Room& room = *l.h.server->find_room(id);
    // A new player goes to the smaller side, and to red when they are even: player 1 red, 2 blue,
    // 3 red, 4 blue. Player 5 asked to observe, and observers have slots of their own, so his is 0
    // again.
    EXPECT_EQ(teams_of(room), (std::vector<uint8_t>{0, 1, 0, 1, 3}));
    EXPECT_EQ(slots_of(room), (std::vector<uint8_t>{0, 0, 1, 1, 0}));

    // Changing sides: the lowest free slot of the new side; requests the mode forbids change nothing.
    const struct {
        // The moves run in order on the same room. Player 2 goes to red, where slots 0 and 1 are
        // taken, and gets 2. That frees blue slot 0 for player 5, and player 5 in turn leaves
        // observer slot 0 to player 3.
        uint32_t who;
        uint8_t side;
        uint8_t team, slot;
    } moves[] = {
        {2, 0, 0, 2},    // blue to red
        {5, 1, 1, 0},    // observer to blue, slot 0 is free again
        {3, 9, 3, 0},    // 3 and above: observer
        {4, 2, 2, 0},    // no side is always allowed
    };
    for (const auto& m : moves) {
        l.clear();
        l.send(m.who, pr::SetTeam{m.side});
        const Room::Seat* seat = room.seat_of(m.who);
        EXPECT_EQ(seat->team, m.team) << m.who;
        EXPECT_EQ(seat->slot, m.slot) << m.who;
        // A change of side brings the seated players a new RoomState only; no RoomSummary goes
        // with it.
        EXPECT_EQ(l.codes(1), std::vector<Msg>{Msg::RoomState}) << m.who;
    }
    room.settings.observer_seats = false;
    l.clear();
    l.send(4, pr::SetTeam{3});
    l.send_raw(4, {uint8_t(Msg::SetTeam), 1, 0});  // not exactly 2 bytes
    l.send(6, pr::SetTeam{1});                      // not seated
    // Player 4 would have moved if either of his two messages had been accepted, and the host
    // would have received a RoomState for any change at all.
    EXPECT_EQ(room.seat_of(4)->team, 2);
    EXPECT_TRUE(l.codes(1).empty());

    // A mode without sides: everyone, observers too, on no side; the host's own ready stays.
    for (uint32_t p = 2; p <= 5; ++p) l.send(p, pr::SetReady{true});
    // The host's flag is set by hand to show that a change of mode clears the others' ready but
    // keeps his.
    room.seats[0].ready = 1;
    lkv::proto::ChangeRoom change;
    change.settings = room.settings;
    change.settings.mode = 2;
    l.send(1, change);
    // Player 4 was already on no side in slot 0 and keeps it. The others come over in seat order
    // and take the lowest free slot: players 1, 2 and 3 get 1, 2 and 3, and player 5 gets 4.
    EXPECT_EQ(teams_of(room), (std::vector<uint8_t>{2, 2, 2, 2, 2}));
    EXPECT_EQ(slots_of(room), (std::vector<uint8_t>{1, 2, 3, 0, 4}));  // seat order; slot 0 was held
    std::vector<uint8_t> ready;
    for (const auto& s : room.seats) ready.push_back(s.ready);
    EXPECT_EQ(ready, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    l.send(2, pr::SetTeam{0});  // no sides in this mode
    EXPECT_EQ(room.seat_of(2)->team, 2);
    // Back to a team mode: no side becomes red.
    change.settings.mode = 0;
    l.send(1, change);
    // All five become red, the former observers too: the change does not spread them over both
    // sides. Red was empty, so the slots follow the seat order.
    EXPECT_EQ(teams_of(room), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(slots_of(room), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
}

// The checks on switched-off modes and maps apply only to a value that changes. A room already
// using one can still alter its title or its minutes.
TEST_F(RoomsTest, ChangingTheSettings) {
    const struct {
        const char* name;
        uint8_t channel;
        std::function<void(lkv::RoomSettings&)> change;
        std::function<void(LobbyHarness&)> setup;
        // There are three outcomes: null means the change is taken, a text means refused with
        // exactly that notice, and an empty text means refused in silence.
        const char* refusal;  // null: taken
        std::function<void(const Room&)> check;
    } cases[] = {
        {"taken, password and clans kept", kBig,
         [](lkv::RoomSettings& s) {
             // Only the title gets through. The password and the clan fields keep the room's own
             // values, and the change is not refused because of them.
             s.title = "New";
             s.password = "sneaky";
             s.clan_room = true;
             s.red_clan = "X";
         },
         {}, nullptr,
         [](const Room& r) {
             EXPECT_EQ(r.settings.title, "New");
             EXPECT_EQ(r.settings.password, "");
             EXPECT_FALSE(r.settings.clan_room);
         }},
        {"player limit raised to the seats", kBig, [](lkv::RoomSettings& s) { s.players = 2; },
         [](LobbyHarness& l) { l.join_room(3, 1); }, nullptr,
         [](const Room& r) { EXPECT_EQ(r.settings.players, 3); }},
        {"mode switched off", kBig, [](lkv::RoomSettings& s) { s.mode = 1; },
         [](LobbyHarness& l) { test_access(*l.h.server).games().modes_off = 3; }, "Team Deathmatch is switched off on this server.",
         {}},
        {"current mode switched off stays", kBig, [](lkv::RoomSettings& s) { s.title = "Still"; },
         [](LobbyHarness& l) { test_access(*l.h.server).games().modes_off = 1; }, nullptr,
         [](const Room& r) { EXPECT_EQ(r.settings.title, "Still"); }},
        {"mode outside the channel's mask", kLimited, [](lkv::RoomSettings& s) { s.mode = 0; }, {},
         "Team Battle is not played in this channel.", {}},
        {"map switched off", kBig, [](lkv::RoomSettings& s) { s.map = "town"; },
         [](LobbyHarness& l) { test_access(*l.h.server).games().maps_off = {"town"}; }, "That map is switched off on this server.",
         {}},
        {"current map switched off stays", kBig, [](lkv::RoomSettings& s) { s.minutes = 7; },
         [](LobbyHarness& l) { test_access(*l.h.server).games().maps_off = {"missile"}; }, nullptr,
         [](const Room& r) { EXPECT_EQ(r.settings.minutes, 7); }},
        {"no map: ignored without a word", kBig, [](lkv::RoomSettings& s) { s.map = ""; }, {}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyHarness l;
        for (uint32_t p = 1; p <= 3; ++p) {
            l.join(p, "P" + std::to_string(p));
            l.enter(p, c.channel);
        }
        const uint16_t id = l.make_room(1, [&](lkv::RoomSettings& s) {
            // This channel plays neither the default mode nor the default map, so without these
            // two values there would be no room to change.
            if (c.channel == kLimited) {
                s.mode = 1;
                s.map = "town";
            }
        });
        // The row that seats a third player names room 1 outright and depends on this id.
        ASSERT_EQ(id, 1);
        l.join_room(2, id);
        if (c.setup) c.setup(l);
        Room& room = *l.h.server->find_room(id);
        // Copied after the setup step, so that the comparisons show only what the ChangeRoom
        // messages did.
        const lkv::RoomSettings before = room.settings;
        pr::ChangeRoom change;
        change.settings = room.settings;
        c.change(change.settings);
        l.clear();
        // The same change that the host sends next is tried first by a guest, who gets no notice
        // either.
        l.send(2, change);  // not the host: nothing
        EXPECT_EQ(room.settings, before);
        EXPECT_TRUE(l.codes(2).empty());
        l.send(1, change);
        if (c.refusal) {
            EXPECT_EQ(room.settings, before);
            if (*c.refusal) {
                EXPECT_EQ(l.notices(1), std::vector<std::string>{c.refusal});
            } else {
                EXPECT_TRUE(l.codes(1).empty());
            }
        } else {
            c.check(room);
            // The guest sees a change that was taken as the full room state, followed by the
            // lobby's short entry for the room.
            EXPECT_EQ(l.codes(2), (std::vector<Msg>{Msg::RoomState, Msg::RoomSummary}));
        }
    }
}

// The maker's clan holds red and the first other clan to join takes blue. From then on a player's
// clan decides his side, and no third clan gets a side until one of them empties.
TEST_F(RoomsTest, AClanBattleKeepsEachClanOnItsSide) {
    LobbyHarness l;
    l.join(1, "Red1", Player().in_clan("Wolves"));
    l.join(2, "Blue1", Player().in_clan("Bears"));
    l.join(3, "Third", Player().in_clan("Hawks"));
    l.join(4, "Red2", Player().in_clan("WOLVES"));
    l.join(5, "Blue2", Player().in_clan("bears"));
    for (uint32_t p = 1; p <= 5; ++p) l.enter(p, kClanWar);
    l.join(6, "Plain");
    l.join(7, "Mod", Player().server(1).in_clan("Staffers"));
    // Four places make two for each clan, which is the limit reached further down.
    const uint16_t id = l.make_room(1, [](lkv::RoomSettings& s) { s.players = 4; });
    Room& room = *l.h.server->find_room(id);

    const struct {
        uint32_t who;
        const char* refusal;
        uint8_t team;
    } joins[] = {
        {2, nullptr, 1},  // the first other clan takes blue
        {3, "That room is Wolves against Bears.", 0},
        {4, nullptr, 0},  // clan names ignore letter case
        {5, nullptr, 1},
    };
    for (const auto& j : joins) {
        l.clear();
        l.join_room(j.who, id);
        if (j.refusal) {
            EXPECT_EQ(l.last_notice(j.who), j.refusal);
            EXPECT_EQ(room.seat_of(j.who), nullptr);
        } else {
            ASSERT_NE(room.seat_of(j.who), nullptr) << l.last_notice(j.who);
            EXPECT_EQ(room.seat_of(j.who)->team, j.team) << j.who;
        }
    }
    // Blue keeps the spelling of the player who took it first, although a member of "bears" has
    // joined since.
    EXPECT_EQ(room.settings.blue_clan, "Bears");
    // Sides: only one's own clan's.
    l.clear();
    l.send(4, pr::SetTeam{1});
    EXPECT_EQ(l.notices(4), std::vector<std::string>{"In a Clan Battle you stand with your own clan."});
    EXPECT_EQ(room.seat_of(4)->team, 0);

    // Blue full: half of four.
    l.send(4, pr::LeaveRoom{});
    l.join(8, "Blue3", Player().in_clan("Bears"));
    l.enter(8, kClanWar);
    l.clear();
    l.join_room(8, id);
    // With Red2 gone three of the four places are taken, so the room is not full. Blue is, with
    // players 2 and 5 on its two places.
    EXPECT_EQ(l.last_notice(8), "Your clan's side of that room is full.");

    // The red side empties before the start: blue becomes red.
    l.send(1, pr::LeaveRoom{});
    // Player 1 was the last on red. Bears move over with their name and both seats, blue opens up
    // for another clan, and player 2 becomes host as the first seat left.
    EXPECT_EQ(room.settings.red_clan, "Bears");
    EXPECT_EQ(room.settings.blue_clan, "");
    EXPECT_EQ(teams_of(room), (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(room.host, 2u);
    // The blue side empties: another clan may take it.
    l.join_room(3, id);
    EXPECT_EQ(room.settings.blue_clan, "Hawks");
    l.send(3, pr::LeaveRoom{});
    EXPECT_EQ(room.settings.blue_clan, "");
    // A player whose clan is gone is refused a side; an observer seat needs no clan.
    test_access(*l.h.server).find_peer(3)->soldier->clan_name.clear();
    l.clear();
    l.join_room(3, id);
    EXPECT_EQ(l.last_notice(3), "You are not a member of a clan.");
    // The same player without a clan is let in as an observer, as that seat belongs to neither
    // side.
    l.join_room(3, id, true);
    ASSERT_NE(room.seat_of(3), nullptr);
    EXPECT_EQ(room.seat_of(3)->team, 3);
}

// Each room but the first has one reason to be passed over, so the first try has a single right
// answer. Opening room 3 then shows that the number of seats decides between rooms that fit.
TEST_F(RoomsTest, QuickJoinPicksTheFullestOpenRoom) {
    LobbyHarness l;
    // Rooms 1..6 in Big, hosts 1..6; fillers 11..19.
    for (uint32_t p : {1u, 2u, 3u, 4u, 5u, 6u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u}) {
        // Player 6 blocks player 20 before making his room, so room 6 is ruled out for the joiner
        // although it has places.
        l.join(p, "P" + std::to_string(p), p == 6 ? Player().blocking({LobbyHarness::account_of(20)}) : Player());
        l.enter(p, kBig);
    }
    l.join(20, "Quick");
    l.join(21, "Other");
    l.enter(20, kBig);
    l.enter(21, kOpen);
    // The hosts make their rooms in order on an empty server, so each room's id equals its host's
    // number. The lines below rely on that.
    for (uint32_t p = 1; p <= 6; ++p) l.make_room(p, [](lkv::RoomSettings& s) { s.players = 4; });
    l.make_room(21);  // another channel's room
    l.join_room(11, 1);             // room 1: 2 seats
    l.join_room(12, 2);             // room 2: 2 seats, later locked
    l.join_room(13, 3);             // room 3: 3 seats, later full? no: playing without joining mid-game
    l.join_room(14, 3);
    l.join_room(15, 4);             // room 4: full
    l.join_room(16, 4);
    l.join_room(17, 4);
    l.join_room(18, 5);             // room 5: 2 seats, closing
    // room 6: its host blocks the joiner
    l.h.server->find_room(2)->settings.password = "pw";
    l.h.server->find_room(3)->state = 2;
    l.h.server->find_room(3)->settings.join_in_progress = false;
    l.h.server->find_room(5)->closing = true;
    l.clear();
    l.send(20, pr::QuickJoin{});
    // Room 2 is locked, 3 is in progress, 4 is full, 5 is closing and 6 is blocked. Room 1
    // remains, with two seats.
    EXPECT_EQ(l.peer(20).room, 1);
    l.send(20, pr::LeaveRoom{});
    // Room 3 opens its doors: the fullest wins.
    l.h.server->find_room(3)->settings.join_in_progress = true;
    l.send(20, pr::QuickJoin{});
    // Three seats in room 3 beat two in room 1. A game in progress is no obstacle once the host
    // allows joining.
    EXPECT_EQ(l.peer(20).room, 3);
    l.send(20, pr::LeaveRoom{});
    // Nothing left that fits.
    for (uint16_t r : {1, 3}) l.h.server->find_room(r)->closing = true;
    l.clear();
    l.send(20, pr::QuickJoin{});
    EXPECT_EQ(l.peer(20).room, 0);
    ASSERT_EQ(l.got<pr::Notice>(20).size(), 1u);
    // Finding nothing is not treated like a refused join: the notice is of kind 0, while refused
    // joins bring kind 3.
    EXPECT_EQ(l.last<pr::Notice>(20)->kind, 0);
    EXPECT_EQ(l.last_notice(20), "No open room to join right now: make one!");
}

TEST_F(RoomsTest, AHostKickBarsThePlayerForTenMinutes) {
    LobbyHarness l;
    l.join(1, "Host");
    l.join(2, "Kicked");
    l.join(3, "Global", Player().global(1));
    l.join(4, "Stranger");
    for (uint32_t p = 1; p <= 4; ++p) l.enter(p, kBig);
    const uint16_t id = l.make_room(1);
    l.join_room(2, id);
    l.join_room(3, id);
    Room& room = *l.h.server->find_room(id);
    // Ignored: not the host, not in the room, himself, a global staff member kicked by a player.
    l.send(2, pr::KickPlayer{3});
    l.send(1, pr::KickPlayer{4});
    l.send(1, pr::KickPlayer{1});
    l.send(1, pr::KickPlayer{3});
    // A number that no player has.
    l.send(1, pr::KickPlayer{0xFFFFFFFF});
    EXPECT_EQ(room.seats.size(), 3u);
    // The message carries player 2's number with its last byte missing. It has to be dropped
    // whole, not read as a kick of player 2.
    l.send_raw(1, {uint8_t(Msg::KickPlayer), 2, 0, 0});  // short
    EXPECT_EQ(room.seats.size(), 3u);

    l.clear();
    l.send(1, pr::KickPlayer{2});
    EXPECT_EQ(l.last<pr::RoomLeft>(2)->reason, "The host removed you from the room.");
    EXPECT_EQ(room.seat_of(2), nullptr);
    // The minutes left are rounded up. After 59 seconds 541 remain, which still reads as 10
    // minutes; after 61 seconds 539 remain and it reads 9; with one second left it says 1.
    const struct {
        double after;
        const char* refusal;
    } tries[] = {
        {0, "You were removed from that room: you can join it again in 10 minute(s)."},
        {59, "You were removed from that room: you can join it again in 10 minute(s)."},
        {61, "You were removed from that room: you can join it again in 9 minute(s)."},
        {599, "You were removed from that room: you can join it again in 1 minute(s)."},
        {600.5, nullptr},
    };
    // The times in the table count from this moment and not from the row before, so it is kept
    // while the clock moves on.
    const double kicked_at = l.h.now;
    for (const auto& t : tries) {
        l.tick_to(kicked_at + t.after);
        l.clear();
        l.join_room(2, id);
        if (t.refusal) {
            EXPECT_EQ(l.last_notice(2), t.refusal) << t.after;
        } else {
            EXPECT_NE(room.seat_of(2), nullptr);
            EXPECT_TRUE(room.timed_removals.empty());  // expired in the room timers
        }
    }
    // Kicked by a host with a global role, a global staff member comes back at once.
    test_access(*l.h.server).find_peer(1)->soldier->global_role = 2;
    // The host's earlier kick of this same player was ignored. Now that the host has a global role
    // it works, but it leaves no waiting time behind.
    l.send(1, pr::KickPlayer{3});
    EXPECT_EQ(room.seat_of(3), nullptr);
    l.join_room(3, id);
    EXPECT_NE(room.seat_of(3), nullptr);
}

// The next player in seat order becomes host, and only an empty room is removed.
TEST_F(RoomsTest, LeavingHandsTheRoomOnAndTheLastOneOutRemovesIt) {
    LobbyHarness l;
    for (uint32_t p = 1; p <= 4; ++p) {
        l.join(p, "P" + std::to_string(p));
        l.enter(p, kBig);
    }
    const uint16_t id = l.make_room(1);
    l.join_room(2, id);
    l.join_room(3, id);
    l.send(2, pr::SetReady{true});
    Room& room = *l.h.server->find_room(id);
    l.clear();
    l.send(1, pr::LeaveRoom{});
    EXPECT_EQ(room.host, 2u);
    // He was ready as a guest; taking over as host clears that.
    EXPECT_EQ(room.seat_of(2)->ready, 0);
    EXPECT_EQ(l.notices(2), std::vector<std::string>{"You are the room's host now."});
    EXPECT_EQ(l.got<pr::Notice>(2)[0].kind, 0);
    EXPECT_EQ(l.last<pr::RoomLeft>(1)->reason, "");
    // The new host has moved up to the first seat, as the seats close up when someone leaves.
    EXPECT_TRUE(l.last<pr::RoomState>(3)->seats[0].host);
    EXPECT_EQ(l.last<pr::RoomSummary>(4)->host, "P2");
    l.send(1, pr::LeaveRoom{});  // in no room: nothing
    l.send(3, pr::LeaveRoom{});
    l.clear();
    l.send(2, pr::LeaveRoom{});
    EXPECT_EQ(l.h.server->find_room(id), nullptr);
    // Everyone in the channel is told, including the player whose leaving ended the room and those
    // who had left it before.
    for (uint32_t p = 1; p <= 4; ++p) EXPECT_EQ(l.last<pr::RoomRemoved>(p)->room, id) << p;
}

TEST_F(RoomsTest, TheHostMustStartSoonAfterEveryoneIsReady) {
    // The warning comes when ten seconds remain: at 20 of 30 and at 3 of 13. A wait of 12 would
    // put it at 2, so soon after the first notice that it is left out.
    const struct {
        float wait;
        double warned_at;  // < 0: no warning
    } cases[] = {{30, 20}, {12, -1}, {13, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        LobbyHarness l;
        test_access(*l.h.server).options().ready_wait = c.wait;
        for (uint32_t p = 1; p <= 3; ++p) {
            l.join(p, "P" + std::to_string(p));
            l.enter(p, kBig);
        }
        const uint16_t id = l.make_room(1);
        l.join_room(2, id);
        l.join_room(3, id, true);  // an observer is not waited for
        l.tick();
        // Player 2 is not ready yet, so no count may have begun.
        EXPECT_TRUE(l.notices(1).empty());
        l.clear();
        l.send(2, pr::SetReady{true});
        // A close estimate of when the count begins, just after the message. The margins of 0.1 in
        // the checks below cover the difference.
        const double ready_at = l.h.now + 0.01;
        l.tick();
        const std::string start_within =
            "Everyone is ready: start the game within " + std::to_string(int(c.wait)) + " seconds.";
        EXPECT_EQ(l.notices(1), std::vector<std::string>{start_within});
        l.clear();
        if (c.warned_at >= 0) {
            l.tick_to(ready_at + c.warned_at - 0.1);
            EXPECT_TRUE(l.notices(1).empty());
            l.tick_to(ready_at + c.warned_at + 0.1);
            EXPECT_EQ(l.notices(1), std::vector<std::string>{"Ten seconds to start the game, or the room is handed on."});
            EXPECT_EQ(l.last<pr::Notice>(1)->kind, 2);
        }
        // Checked just before and just after the limit, so a count that runs too short fails as
        // well as one that runs too long.
        l.tick_to(ready_at + c.wait - 0.1);
        EXPECT_EQ(l.peer(1).room, id);
        l.tick_to(ready_at + c.wait + 0.1);
        EXPECT_EQ(l.peer(1).room, 0);
        EXPECT_EQ(l.last<pr::RoomLeft>(1)->reason,
                  "You have been kicked for failing to start the game within " + std::to_string(int(c.wait)) +
                      " seconds after all Users were ready.");
        Room& room = *l.h.server->find_room(id);
        // The room outlives its host: he loses his seat and the next player takes over.
        EXPECT_EQ(room.host, 2u);
        // The new host has nobody ready to wait for: the count stops.
        l.tick_to(l.h.now + 100);
        EXPECT_EQ(room.host, 2u);
        // Zero means no count is running. Besides the new host only the observer is left, and a
        // hundred seconds is longer than any wait in the table.
        EXPECT_EQ(room.ready_since, 0);
    }
    // Unready before the time is up: the count starts over.
    LobbyHarness l;
    for (uint32_t p = 1; p <= 2; ++p) {
        l.join(p, "P" + std::to_string(p));
        l.enter(p, kBig);
    }
    const uint16_t id = l.make_room(1);
    l.join_room(2, id);
    l.send(2, pr::SetReady{true});
    l.tick_to(l.h.now + 25);
    l.send(2, pr::SetReady{false});
    // Gives the room timers a pass while player 2 is not ready, before he is ready again.
    l.tick();
    l.send(2, pr::SetReady{true});
    l.tick_to(l.h.now + 25);
    // Fifty seconds have gone by since player 2 was first ready, but the second count is only 25
    // old, so the host is still there.
    EXPECT_EQ(l.peer(1).room, id);
}

// Every row fills a room in which all are ready, then spoils at most a condition or two. The
// host's start must give the one expected refusal, or begin the match.
TEST_F(RoomsTest, StartChecks) {
    // For clans the balance comes before the size. Two Wolves against one Bear is "Unbalanced",
    // though both sides are also short of three. Two against two is balanced and fails on size,
    // and the same four may start once the option asks for only 2.
    const struct {
        const char* name;
        uint8_t channel;
        uint8_t mode;
        // Listed from player 2 on. The host always belongs to Wolves, which matters only in the
        // clan channel.
        std::vector<std::pair<const char*, uint8_t>> others;  // clan and requested side
        std::function<void(LobbyHarness&, Room&)> setup;
        const char* refusal;  // null: starts
    } cases[] = {
        {"everyone ready", kBig, 0, {{"", 1}}, {}, nullptr},
        {"someone not ready", kBig, 0, {{"", 1}},
         [](LobbyHarness& l, Room&) { l.send(2, pr::SetReady{false}); },
         "Everyone must be READY before the game can start."},
        {"observers need not be ready", kBig, 0, {{"", 1}, {"", 3}},
         [](LobbyHarness& l, Room&) { l.send(3, pr::SetReady{false}); }, nullptr},
        {"one side empty", kBig, 0, {{"", 0}}, {}, "Both teams need at least one soldier."},
        {"one side empty, bots", kBig, 0, {{"", 0}}, [](LobbyHarness&, Room& r) { r.settings.bots = 2; }, nullptr},
        {"one side empty, horror", kBig, 6, {{"", 0}}, {}, nullptr},
        {"alone", kBig, 0, {}, {}, nullptr},
        {"no sides", kBig, 2, {{"", 2}, {"", 2}}, {}, nullptr},
        {"mode switched off since", kBig, 0, {{"", 1}},
         [](LobbyHarness& l, Room&) { test_access(*l.h.server).games().modes_off = 1; },
         "Team Battle is switched off on this server: pick another game type."},
        {"clan battle without blue", kClanWar, 0, {{"Wolves", 0}}, {},
         "A Clan Battle needs another clan on the blue side."},
        {"clan battle too few", kClanWar, 0, {{"Bears", 1}, {"Wolves", 0}, {"Bears", 1}}, {},
         "3 members per each teams are required for the team battle or the clan battle."},
        {"clan battle unbalanced", kClanWar, 0, {{"Bears", 1}, {"Wolves", 0}}, {}, "Unbalanced clan."},
        {"clan battle, enough", kClanWar, 0, {{"Bears", 1}, {"Wolves", 0}, {"Bears", 1}},
         [](LobbyHarness& l, Room&) { test_access(*l.h.server).options().clan_members = 2; }, nullptr},
        {"closing", kBig, 0, {{"", 1}}, [](LobbyHarness&, Room& r) { r.closing = true; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyHarness l;
        l.join(1, "Host", Player().in_clan("Wolves"));
        l.enter(1, c.channel);
        const uint16_t id = l.make_room(1, [&](lkv::RoomSettings& s) {
            s.mode = c.mode;
            // No bots by default, so that an empty side stays empty unless the row adds some.
            s.bots = 0;
        });
        ASSERT_NE(id, 0);
        Room& room = *l.h.server->find_room(id);
        uint32_t p = 2;
        for (const auto& [clan, side] : c.others) {
            l.join(p, "P" + std::to_string(p), Player().in_clan(clan));
            l.enter(p, c.channel);
            l.join_room(p, id, side == 3);
            ASSERT_NE(room.seat_of(p), nullptr) << l.last_notice(p);
            // Joining places a player by balance, so the row's side is asked for separately. An
            // observer already has his from the join.
            if (side < 3) l.send(p, pr::SetTeam{side});
            // The row means nothing if the player stands elsewhere, so this is checked before the
            // start is tried.
            ASSERT_EQ(room.seat_of(p)->team, side) << p;
            l.send(p, pr::SetReady{true});
            ++p;
        }
        // Comes after everyone is ready, so a row can take back one player's ready or change the
        // server's rules since the room was made.
        if (c.setup) c.setup(l, room);
        l.clear();
        // Player 2's start is ignored. In the row where the host is alone there is no player 2,
        // and the message must do nothing either.
        l.send(2, pr::StartMatch{});  // only the host starts
        EXPECT_EQ(room.state, 0);
        l.send(1, pr::StartMatch{});
        if (c.refusal) {
            EXPECT_EQ(room.state, 0);
            EXPECT_FALSE(room.match);
            if (*c.refusal) {
                EXPECT_EQ(l.notices(1), std::vector<std::string>{c.refusal});
                EXPECT_EQ(l.last<pr::Notice>(1)->kind, 2);
            } else {
                // A room that is closing refuses without a notice.
                EXPECT_TRUE(l.codes(1).empty());
            }
            continue;
        }
        EXPECT_EQ(room.state, 1);
        ASSERT_TRUE(room.match);
        EXPECT_EQ(room.match->map_id(), room.settings.map);
        // Starting puts every seat at 3, the host's and any observer's included, whatever their
        // ready was before.
        for (const auto& s : room.seats) EXPECT_EQ(s.ready, 3);
        // The match itself tells its players to load first.
        EXPECT_EQ(l.codes(1), (std::vector<Msg>{Msg::MatchLoad, Msg::RoomState, Msg::RoomSummary}));
        EXPECT_EQ(l.last<pr::RoomSummary>(1)->playing, 1);
    }
}

// Three players in the lobby; 1 makes a room, 2 joins it and is ready, and 1 starts its match.
uint16_t ready_room(LobbyHarness& l) {
    for (uint32_t p = 1; p <= 3; ++p) {
        l.join(p, "P" + std::to_string(p));
        l.enter(p, kBig);
    }
    // A mode without sides, so the start needs no one on red or blue.
    const uint16_t id = l.make_room(1, [](lkv::RoomSettings& s) { s.mode = 2; });
    l.join_room(2, id);
    l.send(2, pr::SetReady{true});
    l.send(1, pr::StartMatch{});
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that gives back the id.
    EXPECT_TRUE(l.h.server->find_room(id)->match);
    return id;
}

// The tour's match end on This PC: ignored while the match loads or for a peer in no room, then
// the match ends as its clock would end it, with its result.
TEST_F(RoomsTest, TheTourEndsItsOwnRoomsMatchOnceItPlays) {
    LobbyHarness l;
    const uint16_t id = ready_room(l);
    Room& room = *l.h.server->find_room(id);
    ASSERT_TRUE(room.match);
    l.h.server->queue_match_end(1);
    // The queued request is handled in a tick, so each one is followed by a tick before the state
    // is read.
    l.h.tick();
    EXPECT_EQ(room.match->state(), Match::Loading);
    l.tick_to(l.h.now + 91);  // nobody loads: the match begins without them
    ASSERT_EQ(room.match->state(), Match::Playing);
    l.clear();
    l.h.server->queue_match_end(3);  // in the lobby, not the room
    l.h.tick();
    EXPECT_EQ(room.match->state(), Match::Playing);
    // Player 2 is not the host: being seated in the room is enough.
    l.h.server->queue_match_end(2);
    l.h.tick();
    // The match object stays while it is ending; it is not dropped at once.
    ASSERT_TRUE(room.match);
    EXPECT_EQ(room.match->state(), Match::Ending);
    EXPECT_FALSE(l.got<pr::MatchOver>(1).empty());
}

TEST_F(RoomsTest, AfterTheMatchTheRoomWaitsAgainOrGoes) {
    {
        SCOPED_TRACE("back to waiting");
        LobbyHarness l;
        const uint16_t id = ready_room(l);
        Room& room = *l.h.server->find_room(id);
        // Messages the room takes only while waiting are ignored meanwhile.
        l.send(2, pr::SetReady{false});
        // Still 3 from the start of the match: a SetReady sent during it changes nothing.
        EXPECT_EQ(room.seat_of(2)->ready, 3);
        l.clear();
        l.finish_matches();
        EXPECT_FALSE(room.match);
        EXPECT_EQ(room.state, 0);
        for (const auto& s : room.seats) EXPECT_EQ(s.ready, 0);
        for (uint32_t p : {1u, 2u}) {
            // Those who played get the room back in its waiting state, then the lobby entry, then
            // their Profile.
            EXPECT_EQ(l.codes(p), (std::vector<Msg>{Msg::RoomState, Msg::RoomSummary, Msg::Profile})) << p;
        }
        // The player who stayed in the lobby hears only that the room is waiting again.
        EXPECT_EQ(l.codes(3), std::vector<Msg>{Msg::RoomSummary});
    }
    {
        SCOPED_TRACE("emptied during the match");
        LobbyHarness l;
        const uint16_t id = ready_room(l);
        l.send(1, pr::LeaveRoom{});
        l.send(2, pr::LeaveRoom{});
        ASSERT_NE(l.h.server->find_room(id), nullptr);  // lives until its match ends
        EXPECT_TRUE(l.got<pr::RoomRemoved>(3).empty());
        l.clear();
        l.finish_matches();
        EXPECT_EQ(l.h.server->find_room(id), nullptr);
        // All three are in the channel when the match ends, so each hears of the removal once,
        // whether or not he ever sat in the room.
        for (uint32_t p = 1; p <= 3; ++p) EXPECT_EQ(l.codes(p), std::vector<Msg>{Msg::RoomRemoved}) << p;
    }
    {
        SCOPED_TRACE("emptied, then joined during the match");
        LobbyHarness l;
        const uint16_t id = ready_room(l);
        l.send(1, pr::LeaveRoom{});
        l.send(2, pr::LeaveRoom{});
        l.join_room(3, id);
        Room& room = *l.h.server->find_room(id);
        EXPECT_EQ(room.host, 3u);  // the first one back hosts it
        EXPECT_TRUE(l.last<pr::RoomState>(3)->seats[0].host);
        l.finish_matches();
        EXPECT_EQ(room.state, 0);
        // The same object as before the match: the room was kept, not removed and made again under
        // the same id.
        EXPECT_EQ(l.h.server->find_room(id), &room);
    }
    {
        SCOPED_TRACE("its channel closed during the match");
        LobbyHarness l;
        l.join(4, "Late");
        l.enter(4, kBig);
        const uint16_t id = ready_room(l);
        // Set by hand. The room is not taken away at once because its match is still running, but
        // new players are already turned away.
        l.h.server->find_room(id)->closing = true;
        l.join_room(4, id);
        EXPECT_EQ(l.last_notice(4), "That room is closing.");
        l.clear();
        l.finish_matches();
        EXPECT_EQ(l.h.server->find_room(id), nullptr);
        EXPECT_EQ(l.codes(1), (std::vector<Msg>{Msg::RoomLeft, Msg::ChannelList, Msg::GamesState}));
        // Player 1 is taken out first, while player 2 is still in the channel, so player 2 sees
        // him leave before his own RoomLeft. Player 1 has nobody before him to see.
        EXPECT_EQ(l.codes(2),
                  (std::vector<Msg>{Msg::LobbyUserLeft, Msg::RoomLeft, Msg::ChannelList, Msg::GamesState}));
        for (uint32_t p : {1u, 2u}) {
            EXPECT_EQ(l.last<pr::RoomLeft>(p)->reason, "The channel was closed.");
            // They lose the channel as well as the room, unlike after an ordinary LeaveRoom.
            EXPECT_EQ(l.peer(p).channel, 0);
            EXPECT_EQ(l.peer(p).room, 0);
        }
        // Player 3 sees both players leave the channel and the room removed after them.
        EXPECT_EQ(l.codes(3), (std::vector<Msg>{Msg::LobbyUserLeft, Msg::LobbyUserLeft, Msg::RoomRemoved}));
    }
}

TEST_F(RoomsTest, RoomStateShowsSeatsThenBotsAndNeverThePassword) {
    LobbyHarness l;
    // Role 2, so that the room keeps its password; with a lower server role it would have been
    // made open.
    l.join(1, "Host", Player().server(2).in_clan("Wolves"));
    l.join(2, "Guest");
    l.join(3, "Watcher");
    for (uint32_t p = 1; p <= 3; ++p) l.enter(p, kBig);
    const uint16_t id = l.make_room(1, [](lkv::RoomSettings& s) {
        s.password = "hidden";
        s.players = 4;
        // Three bots are wanted, but four places less three players leave room for one.
        s.bots = 3;
        s.bot_skill = 2;
    });
    Room& room = *l.h.server->find_room(id);
    EXPECT_EQ(room.settings.password, "hidden");
    l.join_room(2, id, false, "hidden");
    l.join_room(3, id, true, "hidden");  // an observer takes a place too
    const auto state = *l.last<pr::RoomState>(1);
    EXPECT_EQ(state.settings.password, "");
    EXPECT_EQ(state.room, id);
    ASSERT_EQ(state.seats.size(), 4u);  // three players, one free place for a bot
    EXPECT_EQ(state.seats[0].code_name, "Host");
    EXPECT_EQ(state.seats[0].clan, "Wolves");
    EXPECT_TRUE(state.seats[0].host);
    EXPECT_EQ(state.seats[1].code_name, "Guest");
    EXPECT_EQ(state.seats[1].team, 1);
    EXPECT_EQ(state.seats[2].team, 3);
    const auto& bot = state.seats[3];
    // Bot numbers have the top bit set and count up from 1, which keeps them apart from the small
    // player numbers used here.
    EXPECT_EQ(bot.peer, 0x80000001u);
    EXPECT_EQ(bot.code_name, std::string("[BOT] ") + lkv::difficulty_name(2) + " 1");
    EXPECT_EQ(bot.team, 0);  // red and blue even: red
    // The host holds red slot 0, so the bot gets the next one.
    EXPECT_EQ(bot.slot, 1);
    EXPECT_EQ(bot.ready, 1);
    // The lobby learns that there is a password, never what it is.
    EXPECT_TRUE(l.last<pr::RoomSummary>(1)->locked);
    // Seat entries follow the seats; the guest leaving makes room for a second bot on blue.
    l.send(2, pr::LeaveRoom{});
    // Now the host is alone on red. The first bot goes to blue, the smaller side, which makes them
    // even, so the second goes to red and takes slot 1 behind the host. The bots are dealt out
    // anew, and the first one has changed sides.
    const auto after = *l.last<pr::RoomState>(1);
    ASSERT_EQ(after.seats.size(), 4u);
    EXPECT_EQ(after.seats[2].peer, 0x80000001u);
    EXPECT_EQ(after.seats[2].team, 1);
    EXPECT_EQ(after.seats[3].peer, 0x80000002u);
    EXPECT_EQ(after.seats[3].team, 0);
    EXPECT_EQ(after.seats[3].slot, 1);
}

}  // namespace

namespace {

// What must hold between peers and rooms after any message: each seat's peer sits in that room
// and its channel, each seated peer has his seat, hosts are seated, slots are unique per side.
void expect_in_step(Server& server) {
    // This pass goes from the rooms to the peers and the one below goes back. Both are needed: a
    // seat may name a peer who is elsewhere, and a peer may name a room that has no seat for him.
    for (const auto& [id, room] : test_access(server).rooms()) {
        ASSERT_EQ(room->id, id);
        // A room without seats may exist only while its match runs.
        if (!room->match) {
            ASSERT_FALSE(room->seats.empty()) << "room " << id << " kept without seats";
        }
        std::set<uint32_t> seated;
        // Pairs of side and slot, since the same slot number on two sides is no clash.
        std::set<std::pair<uint8_t, uint8_t>> places;
        for (const auto& s : room->seats) {
            ASSERT_TRUE(seated.insert(s.peer).second) << "seated twice in room " << id;
            ASSERT_LE(s.team, 3);
            // Without sides everyone shares one row of 16 slots; red, blue and the observers have
            // 8 each.
            ASSERT_LT(s.slot, s.team == 2 ? 16 : 8);
            ASSERT_TRUE(places.insert({s.team, s.slot}).second) << "slot shared in room " << id;
            const Peer* p = test_access(server).find_peer(s.peer);
            ASSERT_NE(p, nullptr) << "seat of a gone peer in room " << id;
            ASSERT_EQ(p->room, id);
            ASSERT_EQ(p->channel, room->channel);
        }
        // A room that emptied during its match has no one to be host, so its host number is not
        // checked.
        if (!room->seats.empty()) {
            ASSERT_TRUE(seated.count(room->host)) << "host not seated in room " << id;
        }
        if (room->state == 0) {
            ASSERT_FALSE(room->match);
        }
    }
    // Catches a peer who still believes he is in a room that is gone, or that no longer has a seat
    // for him.
    for (const auto& [peer_id, p] : server.peers()) {
        const auto id = peer_id;  // a copy: clang 14's lambdas cannot capture a binding
        if (p.room == 0) continue;
        const Room* room = server.find_room(p.room);
        ASSERT_NE(room, nullptr) << "peer " << id << " in a gone room";
        ASSERT_TRUE(std::any_of(room->seats.begin(), room->seats.end(), [&](const auto& s) { return s.peer == id; }));
    }
}

}  // namespace

// Sends up to 30000 random steps, 1500 for each of 20 seeds, and checks the links between peers
// and rooms after each. No particular outcome is expected of a message, so refusals are as welcome
// as successes.
TEST_F(RoomsTest, RandomLobbyTrafficKeepsPeersAndRoomsInStep) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        // The seed is in the trace, so a failing run can be repeated on its own.
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % uint32_t(n)); };
        LobbyHarness l;
        // A short limit, so that hosts are often removed for waiting: one of the ticks below can
        // move the clock by up to 9.75 seconds.
        test_access(*l.h.server).options().ready_wait = 5;
        // Chosen to reach different rules: two clans, one of them in two spellings, a block
        // against player 2, a server role that may lock rooms, and a global role.
        const Player players[] = {Player().in_clan("Wolves"), Player().in_clan("Bears"),
                                  Player().in_clan("wolves").blocking({LobbyHarness::account_of(2)}),
                                  Player().server(2), Player().global(1)};
        for (uint32_t p = 1; p <= 5; ++p) l.join(p, "P" + std::to_string(p), players[p - 1]);
        for (int step = 0; step < 1500; ++step) {
            const uint32_t p = 1 + uint32_t(pick(5));
            switch (pick(17)) {
            case 0: {
                // Mostly the two channels where rooms fill up; now and then any number.
                const uint8_t channels[] = {kBig, kBig, kBig, kClanWar, kClanWar, kOpen, uint8_t(pick(256))};
                l.enter(p, channels[pick(7)]);
                break;
            }
            case 1: l.send(p, pr::LeaveChannel{}); break;
            case 2: {
                pr::CreateRoom c;
                // Modes run from 0 to 13 and player counts from 0 to 17, so odd requests are mixed
                // in with ordinary ones.
                c.settings.mode = uint8_t(pick(14));
                c.settings.players = uint8_t(pick(18));
                c.settings.bots = uint8_t(pick(4));
                if (pick(4) == 0) c.settings.password = "pw";
                l.send(p, c);
                break;
            }
            case 3:
            case 4:
            // Ids 0 to 3. Zero is no room, and the low numbers are the ones in use, since new
            // rooms take the lowest free id. Three of the 17 cases lead here, to keep the rooms
            // filling up.
            case 5: l.join_room(p, uint16_t(pick(4)), pick(4) == 0, pick(2) ? "pw" : ""); break;
            case 6:
            case 16: l.send(p, pr::QuickJoin{}); break;
            case 7: l.send(p, pr::LeaveRoom{}); break;
            case 8: {
                pr::ChangeRoom c;
                c.settings.mode = uint8_t(pick(14));
                c.settings.players = uint8_t(pick(18));
                c.settings.observer_seats = pick(2);
                l.send(p, c);
                break;
            }
            // Sides 0 to 5, so the values above 3 that also mean observer are tried as well.
            case 9: l.send(p, pr::SetTeam{uint8_t(pick(6))}); break;
            case 10:
            // Ready three times in four, so rooms often reach the all-ready count and can start.
            case 11: l.send(p, pr::SetReady{pick(4) != 0}); break;
            // Numbers 0 and 6 belong to no player, and a player may also name himself.
            case 12: l.send(p, pr::KickPlayer{uint32_t(pick(7))}); break;
            case 13: l.send(p, pr::StartMatch{}); break;
            case 14: l.h.tick(double(pick(40)) * 0.25); break;
            default:
                if (pick(4) == 0) {
                    // A player vanishes without leaving his room first, and after a tick comes
                    // back under the same number. No seat may be left over from before.
                    l.h.server->on_leave(p);
                    l.h.tick();
                    l.join(p, "P" + std::to_string(p), players[p - 1]);
                } else {
                    l.send(p, pr::ListChannels{});
                }
                break;
            }
            // Checked after every step, so a failure points at the message that caused it and not
            // at a later one.
            expect_in_step(*l.h.server);
            // A fatal assertion inside expect_in_step only leaves that function, so the test has
            // to stop itself here.
            if (::testing::Test::HasFatalFailure()) return;
        }
        l.clear();
    }
}
