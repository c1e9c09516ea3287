// The session's reading of server messages: malformed or out-of-state messages change nothing,
// the match queue's bound and reset, invitations, recordings in order, held match results, and
// the pack step's consent.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Client/Session/session.h"

namespace lkv {
namespace {

using Bytes = std::vector<uint8_t>;

// A session that took Welcome: state alone decides what dispatch takes.
void make_joined(Session& s) {
    s.state = Session::OnServer;
    // Other tests rely on this number: the own lobby row and the own seat are those of peer 5, and
    // a Welcome that names peer 9 must not replace it.
    s.own_id = 5;
}

// A Kill is only queued by the session, not read, so it stands for the match messages in general.
// The killer's number marks one so that it can be told from the others in the queue.
Bytes kill_message(uint32_t killer) {
    proto::Kill k;
    k.killer = killer;
    k.victim = 2;
    return proto::encode(k);
}

proto::ServerInfo server_info_of(uint64_t id) {
    proto::ServerInfo info;
    info.server_id = id;
    return info;
}

// Everything the dispatcher may change, copied for comparison.
struct Seen {
    // For the lists that handlers append to, the length is enough: the sessions compared start
    // with them empty, so anything taken shows as a longer list.
    size_t notices, shop, staff, service, capsule, lobby_chat, room_chat, invitations, queue;
    uint32_t state;
    std::optional<proto::Profile> profile;
    std::optional<proto::ChannelList> channels;
    uint8_t channel;
    std::map<uint16_t, proto::RoomSummary> rooms;
    std::map<uint32_t, proto::LobbyUser> soldiers;
    std::optional<proto::RoomState> room;
    std::optional<proto::MatchLoad> load;
    std::optional<proto::MatchOver> over;
    bool shop_state, games, inventory, replays, vote;
    std::optional<proto::StaffReportList> reports;
    std::optional<proto::StaffAccountCard> card;
    std::optional<proto::StaffRecordingList> recordings;
    uint32_t replay_received;
    // In the order in which seen fills them: join failed, channel entered, room entered, room
    // left, disconnected.
    bool events[5];
    // The defaulted comparison covers each member, the array included, element by element. A field
    // added to Seen is compared at once, but it also has to be filled in seen.
    bool operator==(const Seen&) const = default;
};

// The values follow the order of Seen's members. Many neighbours have the same type, so two
// swapped ones would compile and only make a failure harder to read.
Seen seen(const Session& s) {
    return Seen{s.notices.size(), s.shop_results.size(), s.staff_results.size(),
                s.service_results.size(), s.capsule_results.size(), s.lobby_chat.size(),
                s.room_chat.size(), s.room_invitations.size(), s.match_queue.size(), s.state,
                s.profile, s.channel_list, s.channel, s.rooms, s.soldiers, s.room_state,
                s.match_load, s.match_over, s.server_shop.has_value(), s.games_state.has_value(),
                s.inventory_received, s.replay_list_received, s.vote.shown, s.staff_reports,
                s.staff_card, s.staff_recordings, s.replay_download.received,
                {s.join_failed_event, s.entered_channel_event, s.entered_room_event,
                 s.left_room_event, s.disconnected_event}};
}

// Each message is tried on a fresh session, so that no earlier message can hide or cause a change.
TEST(SessionDispatch, MalformedMessagesLeaveTheSessionUnchanged) {
    // Each message's sound form, which must change the session (else the malformed forms below
    // would prove nothing), and its broken forms, which must not.
    proto::Profile profile;
    profile.code_name = "Rook";
    profile.role = 2;
    proto::ChannelList channels;
    channels.channels.resize(3);
    proto::LobbyState lobby;
    lobby.rooms.resize(2);
    lobby.rooms[1].room = 4;
    proto::ChatLine line;
    line.sender = "Ann";
    line.text = "hi";
    proto::RoomState room;
    room.room = 3;
    room.seats.resize(2);
    proto::Inventory inventory;
    inventory.weapons = {1, 2};
    // A negative balance is well formed on the wire: the message must be taken, and the balance is
    // only raised to 0 when it is stored.
    inventory.coins = -5;
    proto::VoteState vote;
    vote.running = true;
    vote.seconds_left = 20;
    proto::ReplayList replays;
    replays.recordings.resize(2);
    proto::RoomInvited invited;
    invited.room = 9;
    proto::MatchOver over;
    over.match_id = 77;
    proto::LobbyUser user;
    user.peer = 12;
    proto::StaffAccountCard card;
    card.code_name = "X";
    proto::GamesState games;
    games.games.modes_off = 3;

    // An encoded message starts with its code byte, followed by the fields. The broken forms below
    // build on that.
    const std::vector<std::pair<const char*, Bytes>> sound = {
        {"Profile", proto::encode(profile)},
        {"Notice", proto::encode_notice(1, "Welcome back.")},
        {"ChannelList", proto::encode(channels)},
        {"ChannelJoined", proto::encode(proto::ChannelJoined{2, "Free"})},
        {"LobbyState", proto::encode(lobby)},
        {"LobbyUser", proto::encode(user)},
        {"ChatLine", proto::encode(line)},
        {"RoomState", proto::encode(room)},
        {"MatchOver", proto::encode(over)},
        {"Inventory", proto::encode(inventory)},
        {"ShopResult", proto::encode(proto::ShopResult{1, "Bought."})},
        {"StaffResult", proto::encode(proto::StaffResult{1, "Done."})},
        {"StaffAccountCard", proto::encode(card)},
        {"ReplayList", proto::encode(replays)},
        {"VoteState", proto::encode(vote)},
        {"RoomInvited", proto::encode(invited)},
        {"GamesState", proto::encode(games)},
        {"Kill", kill_message(1)},
    };
    for (const auto& [name, bytes] : sound) {
        // Joined, so that the state lets the message through and only its form decides.
        Session s;
        make_joined(s);
        const Seen before = seen(s);
        s.dispatch(bytes);
        EXPECT_NE(seen(s), before) << name << ": its sound form must count";

        struct Broken {
            const char* how;
            Bytes bytes;
        };
        // One byte less cuts into the last field; one byte more leaves a rest after it. Both have
        // to be refused, as a message must be used up exactly.
        Bytes shorter(bytes.begin(), bytes.end() - 1);
        Bytes longer = bytes;
        longer.push_back(0);
        Bytes other_code = bytes;
        // Only the code changes; the fields behind it stay sound.
        other_code[0] = 1;  // a code that travels to the server
        for (const Broken& b : {Broken{"short", shorter}, Broken{"one byte over", longer},
                                Broken{"code of the other way", other_code}}) {
            // A new session for each broken form, since the one above has already taken the sound
            // message.
            Session t;
            make_joined(t);
            const Seen untouched = seen(t);
            t.dispatch(b.bytes);
            EXPECT_EQ(seen(t), untouched) << name << ": " << b.how;
        }
    }

    // Over a cap, a NaN, no code, codes without a message, out of state.
    Bytes channel_over_cap = {uint8_t(proto::Msg::ChannelList)};
    {
        // Written field by field, with a count one over the cap and just as many entries behind
        // it. Length and count agree, so only the cap can be the reason for the refusal.
        proto::Writer w(channel_over_cap);
        w.string("", 64);
        w.varint(proto::ChannelList::kChannels + 1);
        // The loop runs to kChannels inclusive and so writes kChannels + 1 entries, as the count
        // says.
        for (size_t i = 0; i <= proto::ChannelList::kChannels; ++i) write(w, proto::ChannelInfo{});
        w.i32(0);
        w.flag(false);
    }
    proto::VoteState nan_vote = vote;
    // The same vote is taken above with 20 seconds left, so the NaN alone must refuse it.
    nan_vote.seconds_left = std::numeric_limits<float>::quiet_NaN();
    Bytes replays_over_cap = {uint8_t(proto::Msg::ReplayList)};
    {
        proto::Writer w(replays_over_cap);
        // Again a true count, one over the cap, with all its entries following.
        w.varint(proto::ReplayList::kRecordings + 1);
        for (size_t i = 0; i <= proto::ReplayList::kRecordings; ++i) write(w, proto::ReplayEntry{});
    }
    // These need no sound twin: each breaks one rule of form, code, cap or state. The last one is
    // well formed and in state, and is dropped by its own handler, because the session is in no
    // room.
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"channel list over its cap", channel_over_cap},
        {"recording list over its cap", replays_over_cap},
        {"NaN in a vote", proto::encode(nan_vote)},
        {"empty", {}},
        {"unnamed code", {200, 1, 2}},
        {"code without a message", {uint8_t(proto::Msg::ClanState), 0}},
        {"fixed size one over", {uint8_t(proto::Msg::RoomRemoved), 1, 0, 0}},
        {"ServerInfo once on a server", proto::encode(server_info_of(7))},
        {"Welcome once on a server", proto::encode(proto::Welcome{9, "x", "y"})},
        {"RoomLeft outside a room", proto::encode(proto::RoomLeft{"kicked"})},
    };
    for (const auto& [name, bytes] : refused) {
        Session s;
        make_joined(s);
        const Seen before = seen(s);
        s.dispatch(bytes);
        EXPECT_EQ(seen(s), before) << name;
        // Seen does not hold own_id, so the Welcome that names peer 9 is checked here.
        EXPECT_EQ(s.own_id, 5u) << name;
    }
}

// Both joining states are tried with messages that belong to a server, and with two of the join's
// own that come before their step.
TEST(SessionDispatch, BeforeWelcomeOnlyTheJoinsMessagesAreTaken) {
    proto::Profile profile;
    proto::ChatLine line;
    line.text = "early";
    const std::vector<std::pair<const char*, Bytes>> early = {
        {"Profile", proto::encode(profile)},
        {"ChatLine", proto::encode(line)},
        {"Kill", kill_message(3)},
        {"MatchLoad", proto::encode(proto::MatchLoad{})},
        {"Welcome before Ready", proto::encode(proto::Welcome{9, "x", "y"})},
        {"ManifestPart before Join", proto::encode(proto::ManifestPart{})},
    };
    for (uint32_t state : {uint32_t(Session::Connecting), uint32_t(Session::Connected)}) {
        for (const auto& [name, bytes] : early) {
            Session s;
            s.state = state;
            // The step at which only ServerInfo is due, so a Welcome or a ManifestPart is too
            // early although the state would let it through.
            s.join_step = JoinHelloSent;
            const Seen before = seen(s);
            s.dispatch(bytes);
            EXPECT_EQ(seen(s), before) << name;
            // The step is not part of Seen and is compared on its own.
            EXPECT_EQ(s.join_step, JoinHelloSent) << name;
        }
    }
    // Idle and failed sessions take nothing at all, not even a notice.
    for (uint32_t state : {uint32_t(Session::Idle), uint32_t(Session::Failed)}) {
        // A notice is the message to try here, because it is taken both while joining and on a
        // server: if even that is dropped, the state alone did it.
        Session s;
        s.state = state;
        s.dispatch(proto::encode_notice(0, "hello"));
        EXPECT_TRUE(s.notices.empty());
    }
    // ServerInfo only at its step and only whole: a NaN K/D drops it.
    proto::ServerInfo nan_info = server_info_of(7);
    nan_info.min_kd = std::numeric_limits<float>::quiet_NaN();
    // Two reasons for a drop are kept apart. At JoinHelloSent the step fits and the NaN refuses;
    // at the two later steps the message is sound and the step refuses.
    for (uint8_t step : {uint8_t(JoinHelloSent), uint8_t(JoinTicketAsked), uint8_t(JoinJoinSent)}) {
        Session s;
        s.state = Session::Connected;
        // Matches the id that the message brings, so a message wrongly taken would go on and set
        // server_info.
        s.listed_id = 7;
        s.join_step = step;
        s.dispatch(proto::encode(step == JoinHelloSent ? nan_info : server_info_of(7)));
        EXPECT_FALSE(s.server_info.has_value()) << int(step);
        EXPECT_EQ(s.join_step, step);
        // Dropped means ignored: the join is not failed by it and goes on waiting.
        EXPECT_TRUE(s.join_error.empty());
    }
    // A notice is taken while joining.
    Session s;
    s.state = Session::Connected;
    s.dispatch(proto::encode_notice(9, "Queue: 3 ahead."));
    ASSERT_EQ(s.notices.size(), 1u);
    // The kind of 9 was lowered to 3, the highest one.
    EXPECT_EQ(s.notices[0].kind, 3);
}

// listed_id stays 0 here, so on_server_info takes the path for a typed address and has to split
// it.
TEST(SessionDispatch, ATypedAddressWithoutAUsablePortStopsTheJoin) {
    const struct {
        const char* address;
        bool goes_on;
    } cases[] = {{"127.0.0.1", true}, {"127.0.0.1:27300", true}, {"127.0.0.1:0", false}, {"127.0.0.1:99999", false}};
    for (const auto& c : cases) {
        Session s;
        s.state = Session::Connected;
        s.join_step = JoinHelloSent;
        s.server_address = c.address;
        // The server is listed at both ports, so the address with and without a port finds an
        // entry and the form of the port alone decides the case.
        for (const uint16_t port : {proto::kGamePort, uint16_t(27300)}) {
            ServerEntry listed;
            listed.id = 7;
            listed.address = "127.0.0.1";
            listed.port = port;
            s.servers.push_back(listed);
        }
        // For the two usable ports the join may still end for another reason, so what follows
        // checks only whether it ended with kJoinNoAddress.
        s.dispatch(proto::encode(server_info_of(7)));
        // Going on, it asks the service for a ticket (none answers here).
        EXPECT_EQ(s.join_error == kJoinNoAddress, !c.goes_on) << c.address << ": " << s.join_error;
    }
}

TEST(SessionDispatch, RefusedOnAServerIsADisconnectionWithItsText) {
    Session s;
    make_joined(s);
    // Puts one message into the queue, so that the empty queue at the end proves it was cleared.
    s.dispatch(kill_message(1));
    s.dispatch(proto::encode_refused("You were banned."));
    EXPECT_TRUE(s.disconnected_event);
    EXPECT_EQ(s.disconnect_text, "You were banned.");
    EXPECT_EQ(s.state, Session::Failed);
    // The player was on the server already: the event for a failed join must not come as well.
    EXPECT_FALSE(s.join_failed_event);
    EXPECT_TRUE(s.match_queue.empty());
    // disconnect has forgotten the own number; the Refused handler itself does not touch it.
    EXPECT_EQ(s.own_id, 0u);
}

// Pins which end of the queue gives way when it is full.
TEST(SessionDispatch, MatchQueueKeepsTheNewest4096) {
    Session s;
    make_joined(s);
    // One message more than the queue holds. The killers are numbered from 1, so the front must be
    // 2 and the back 4097 afterwards.
    for (uint32_t i = 1; i <= 4097; ++i) s.dispatch(kill_message(i));
    ASSERT_EQ(s.match_queue.size(), Session::kMatchQueueMax);
    proto::Kill first, last;
    ASSERT_TRUE(proto::decode(s.match_queue.front(), first));
    ASSERT_TRUE(proto::decode(s.match_queue.back(), last));
    EXPECT_EQ(first.killer, 2u);
    EXPECT_EQ(last.killer, 4097u);
}

TEST(SessionDispatch, MatchLoadEmptiesTheQueueSoNoEarlierMatchReachesTheNewWorld) {
    Session s;
    make_joined(s);
    s.dispatch(kill_message(1));
    proto::MatchOver over;
    over.match_id = 4;
    s.dispatch(proto::encode(over));
    // The kill and the MatchOver: a result is queued for the world as well as held by the session.
    ASSERT_EQ(s.match_queue.size(), 2u);
    proto::MatchLoad load;
    load.seed = 99;
    s.dispatch(proto::encode(load));
    ASSERT_TRUE(s.match_load.has_value());
    EXPECT_EQ(s.match_load->seed, 99u);
    EXPECT_TRUE(s.match_queue.empty());
    // The queue works on after it was emptied: what comes after MatchLoad belongs to the new match
    // and stays.
    s.dispatch(kill_message(8));
    ASSERT_EQ(s.match_queue.size(), 1u);
    proto::Kill k;
    ASSERT_TRUE(proto::decode(s.match_queue.front(), k));
    EXPECT_EQ(k.killer, 8u);
}

// The order matters in this test: rewards first with no result held, then the result, then rewards
// that belong to it.
TEST(SessionDispatch, MatchOverIsHeldAndMatchRewardsReplaceItsLines) {
    Session s;
    make_joined(s);
    // Rewards with no result held: only the text is told.
    proto::MatchRewards early;
    early.text = "Rewards could not be saved.";
    s.dispatch(proto::encode(early));
    EXPECT_FALSE(s.match_over.has_value());
    ASSERT_EQ(s.notices.size(), 1u);
    // A warning, while the notice of a vote's text is told as information.
    EXPECT_EQ(s.notices.back().kind, 2);

    proto::MatchOver over;
    over.match_id = 31;
    // One line here and three in the rewards below: three afterwards, not four, shows that the
    // lines are replaced and not added.
    over.rewards.resize(1);
    s.dispatch(proto::encode(over));
    ASSERT_TRUE(s.match_over.has_value());
    EXPECT_EQ(s.match_over->match_id, 31u);
    EXPECT_EQ(s.match_queue.size(), 1u);  // the world sees it too

    proto::MatchRewards rewards;
    rewards.lines.resize(3);
    // A value in the last line shows that the contents came over and not only the number of lines.
    rewards.lines[2].xp = 120;
    s.dispatch(proto::encode(rewards));
    ASSERT_EQ(s.match_over->rewards.size(), 3u);
    EXPECT_EQ(s.match_over->rewards[2].xp, 120u);
    EXPECT_EQ(s.notices.size(), 1u);  // an empty text tells nothing
}

TEST(SessionDispatch, RoomInvitedTwiceForARoomKeepsOneAtTheBack) {
    Session s;
    make_joined(s);
    proto::RoomInvited a;
    a.room = 4;
    a.inviter = "Ann";
    proto::RoomInvited b;
    b.room = 6;
    b.inviter = "Bob";
    // The same room as the first invitation but from another person, so the test can tell which of
    // the two was kept.
    proto::RoomInvited again = a;
    again.inviter = "Cid";
    s.dispatch(proto::encode(a));
    s.dispatch(proto::encode(b));
    s.dispatch(proto::encode(again));
    ASSERT_EQ(s.room_invitations.size(), 2u);
    // Room 4 came first but was sent again, so room 6 now stands in front of it.
    EXPECT_EQ(s.room_invitations[0].room, 6);
    EXPECT_EQ(s.room_invitations[1].room, 4);
    EXPECT_EQ(s.room_invitations[1].inviter, "Cid");
}

// A chunk with an error and no bytes, as a server refuses a recording.
proto::ReplayChunk refusal_chunk(uint32_t match, std::string error) {
    proto::ReplayChunk c;
    c.match = match;
    c.error = std::move(error);
    return c;
}

// Total and offset are given freely and need not fit the bytes, which the cases below use to build
// chunks that must be dropped.
proto::ReplayChunk chunk(uint32_t match, uint32_t total, uint32_t offset, Bytes bytes) {
    proto::ReplayChunk c;
    c.match = match;
    c.total = total;
    c.offset = offset;
    c.bytes = std::move(bytes);
    return c;
}

TEST(SessionDispatch, RecordingChunksAreTakenOnlyInOrder) {
    // received counts the bytes that must be held after all chunks of the case were sent.
    struct Case {
        const char* name;
        std::vector<proto::ReplayChunk> chunks;
        uint32_t received;
        bool complete;
        std::string error;
    } cases[] = {
        {"in order", {chunk(7, 6, 0, {1, 2, 3}), chunk(7, 6, 3, {4, 5, 6})}, 6, true, ""},
        // The fault this guards: each of these once counted its length and marked the file done.
        {"repeated", {chunk(7, 6, 0, {1, 2, 3}), chunk(7, 6, 0, {1, 2, 3})}, 3, false, ""},
        {"overlapping", {chunk(7, 6, 0, {1, 2, 3}), chunk(7, 6, 2, {3, 4, 5, 6})}, 3, false, ""},
        {"a hole", {chunk(7, 6, 0, {1, 2}), chunk(7, 6, 4, {5, 6})}, 2, false, ""},
        {"another total", {chunk(7, 6, 0, {1, 2, 3}), chunk(7, 4, 3, {4})}, 3, false, ""},
        {"past the total", {chunk(7, 2, 0, {1, 2, 3})}, 0, false, ""},
        {"over 256 MiB", {chunk(7, ReplayDownload::kMaxTotal + 1, 0, {1})}, 0, false, ""},
        {"another match", {chunk(8, 3, 0, {1, 2, 3})}, 0, false, ""},
        {"error", {refusal_chunk(7, "No such recording.")}, 0, false,
         "No such recording."},
    };
    for (const Case& c : cases) {
        Session s;
        make_joined(s);
        // Opens the download for recording 7. Without a request each chunk would be dropped, and
        // the cases would prove nothing.
        s.request_recording(7);
        for (const proto::ReplayChunk& piece : c.chunks) s.dispatch(proto::encode(piece));
        EXPECT_EQ(s.replay_download.received, c.received) << c.name;
        // The count and the bytes held have to agree in each case: a chunk that is counted but not
        // kept would make a recording complete with a hole in it.
        EXPECT_EQ(s.replay_download.bytes.size(), c.received) << c.name;
        EXPECT_EQ(s.replay_download.complete, c.complete) << c.name;
        EXPECT_EQ(s.replay_download.error, c.error) << c.name;
    }
    // The bytes are the file's, in order.
    Session s;
    make_joined(s);
    s.request_recording(7);
    // Falling values, so that pieces joined in the wrong order would show.
    s.dispatch(proto::encode(chunk(7, 4, 0, {9, 8})));
    s.dispatch(proto::encode(chunk(7, 4, 2, {7, 6})));
    EXPECT_EQ(s.replay_download.bytes, (Bytes{9, 8, 7, 6}));
    // Leaving the server ends a download that waits, so nothing waits for it for ever.
    s.request_recording(9);
    // The error set here also closes the download to later chunks, since on_replay_chunk drops
    // what comes once an error stands.
    s.disconnect("left");
    EXPECT_EQ(s.replay_download.error, kDisconnected);
}

// Follows one player from the channel into a room and out again on one session, so each step
// builds on what the earlier ones left.
TEST(SessionDispatch, LobbyRoomAndChat) {
    Session s;
    make_joined(s);
    proto::Profile me;
    me.code_name = "Me";
    // Above the highest level, to see it held to 4.
    me.role = 9;
    s.dispatch(proto::encode(me));
    EXPECT_EQ(s.staff_level, 4);

    proto::LobbyState lobby;
    lobby.rooms.resize(1);
    lobby.rooms[0].room = 3;
    lobby.users.resize(1);
    lobby.users[0].peer = 40;
    // ChannelJoined goes before the lobby list, because it clears the rooms and soldiers that the
    // list fills.
    s.dispatch(proto::encode(proto::ChannelJoined{2, "Free"}));
    EXPECT_TRUE(s.entered_channel_event);
    s.dispatch(proto::encode(lobby));
    // The only room and the only soldier are taken away again by their numbers, so both maps must
    // end empty.
    s.dispatch(proto::encode(proto::RoomRemoved{3}));
    s.dispatch(proto::encode(proto::LobbyUserLeft{40}));
    EXPECT_TRUE(s.rooms.empty());
    EXPECT_TRUE(s.soldiers.empty());

    proto::ChatLine whisper;
    whisper.scope = proto::ChatWhisper;
    // The receiver is left empty, which marks a whisper that came to the player.
    whisper.sender = "Ann";
    s.dispatch(proto::encode(whisper));
    EXPECT_EQ(s.whisper_from, "Ann");
    whisper.sender = "Me";  // the player's own whisper echoed back
    s.dispatch(proto::encode(whisper));
    EXPECT_EQ(s.whisper_from, "Ann");
    // Both whispers are shown, the player's own too; only the name to answer ignored the second.
    EXPECT_EQ(s.lobby_chat.size(), 2u);

    proto::RoomState room;
    room.room = 5;
    room.seats.resize(1);
    // The same number as own_id, by which my_seat finds the player's seat.
    room.seats[0].peer = 5;
    s.dispatch(proto::encode(room));
    EXPECT_TRUE(s.entered_room_event);
    ASSERT_NE(s.my_seat(), nullptr);
    proto::ChatLine said;
    said.text = "in the room";
    // More lines than a chat keeps, so the room's chat must stop at its bound.
    for (int i = 0; i < 205; ++i) s.dispatch(proto::encode(said));
    EXPECT_EQ(s.room_chat.size(), Session::kChatLinesMax);
    // While the player is in a room, no line goes to the lobby's chat: the two whispers from
    // before are still all it holds.
    EXPECT_EQ(s.lobby_chat.size(), 2u);
    s.dispatch(proto::encode(proto::RoomLeft{"The host kicked you."}));
    EXPECT_TRUE(s.left_room_event);
    EXPECT_EQ(s.left_room_text, "The host kicked you.");
    EXPECT_FALSE(s.room_state.has_value());
    // The seat was part of the room state, so it is gone with the room.
    EXPECT_EQ(s.my_seat(), nullptr);

    // Modes: the channel's mask, less those the server switched off.
    proto::ChannelList list;
    list.channels.resize(1);
    // The id of the channel joined above, by which its entry in the list is found.
    list.channels[0].id = 2;
    list.channels[0].modes = 0x0F;
    s.dispatch(proto::encode(list));
    proto::GamesState games;
    // Bit 0 is switched off: 0x0F without 0x01 leaves 0x0E.
    games.games.modes_off = 0x01;
    s.dispatch(proto::encode(games));
    EXPECT_EQ(s.allowed_modes(), 0x0E);
}

// The profile's revision is compared with the newest one seen. While it lags behind, a pump asks
// again, but not before 1.25 s have passed since the last time.
TEST(SessionDispatch, AnOlderProfileRevisionAsksForARefreshAtMostEvery1_25s) {
    Session s;
    make_joined(s);
    proto::Profile p;
    p.revision = 3;
    s.dispatch(proto::encode(p));
    s.pump(10);
    // The starting value, so far back that the first request never has to wait.
    EXPECT_EQ(s.refresh_sent_at, -1000);  // nothing newer seen yet
    // Now newer than the profile's 3, so the next pump asks.
    s.rev_seen = 5;
    s.pump(11);
    EXPECT_EQ(s.refresh_sent_at, 11);
    s.pump(12);
    // Only 1 s after the request at 11: too early.
    EXPECT_EQ(s.refresh_sent_at, 11);
    s.pump(12.5);
    // 1.5 s after the request at 11: late enough.
    EXPECT_EQ(s.refresh_sent_at, 12.5);
    // The profile has caught up with revision 5, so even the long gap up to 20 brings no further
    // request.
    p.revision = 5;
    s.dispatch(proto::encode(p));
    s.pump(20);
    EXPECT_EQ(s.refresh_sent_at, 12.5);
}

// A name colour used shows in the soldier's own lobby row at once; the others' rows are the server's.
TEST(SessionDispatch, TheOwnLobbyRowFollowsTheProfile) {
    Session s;
    make_joined(s);
    proto::LobbyState lobby;
    // Peer 5 is the session's own number, 6 is somebody else's.
    lobby.users = {{5, "tour", 100, 0, "", 0, 0}, {6, "Ash", 200, 0, "Owls", 2, 1}};
    s.dispatch(proto::encode(lobby));
    proto::Profile p;
    p.code_name = "tour2";
    p.clan = "Night Owls";
    p.name_colour = 3;
    p.clan_colour = 4;
    s.dispatch(proto::encode(p));
    // The profile came after the lobby list: its values must have replaced those of the row.
    const proto::LobbyUser& own = s.soldiers.at(5);
    EXPECT_EQ(own.code_name, "tour2");
    EXPECT_EQ(own.clan, "Night Owls");
    EXPECT_EQ(own.name_colour, 3);
    EXPECT_EQ(own.clan_colour, 4);
    EXPECT_EQ(own.xp, 100);  // the shown XP stays the server's
    // Compared whole, so any field that leaked from the profile into the other soldier's row would
    // show.
    EXPECT_EQ(s.soldiers.at(6), (proto::LobbyUser{6, "Ash", 200, 0, "Owls", 2, 1}));
}

TEST(SessionDispatch, InventoryRowsAndTheirQueries) {
    Session s;
    make_joined(s);
    // A fixed service time of 1000, noted when the inventory arrives. The times left below are
    // counted from it.
    s.local_clock = [] { return int64_t(1000); };
    proto::Inventory inv;
    inv.weapons = {1, 2};
    // Weapon 1 has 100 s left and a condition of 40. Weapon 2 has no row, which means owned for
    // good and in full condition.
    inv.weapon_terms = {{1, 100, 40}};
    inv.forces = {3};
    // Item 1001 gives effect 1 for 10 s more; item 1005 is a package (effects 1..4) for good.
    inv.items = {{1001, 10, 1}, {1005, proto::kForGood, 2}, {2001, proto::kForGood, 0}};
    // 2002 is worn but stands in no item row, so the queries about owned parts must leave it out.
    inv.equipped = {2001, 1001, 2002};
    inv.coins = -7;
    inv.horror = {1, 2, 3, 4, 5, 6, 7};
    s.dispatch(proto::encode(inv));
    // From -7 coins; a plain cast to unsigned would have made a fortune of it.
    EXPECT_EQ(s.coins, 0u);
    EXPECT_EQ(s.horror_items[6], 7);
    EXPECT_TRUE(s.owns_weapon(2));
    EXPECT_FALSE(s.owns_weapon(3));
    EXPECT_TRUE(s.is_worn(2001));
    EXPECT_EQ(s.worn_parts(0), std::vector<uint16_t>{2001});  // 2002 is worn but not owned

    EXPECT_EQ(s.weapon_wear(1), 40);
    EXPECT_EQ(s.weapon_wear(2), 100);
    EXPECT_EQ(s.weapon_wear(3), 100);  // not owned
    EXPECT_EQ(s.mend_price(1), 4320u);  // 60 points of a 24000 SP weapon at 30 %
    // Without wear there is nothing to pay for.
    EXPECT_EQ(s.mend_price(2), 0u);
    EXPECT_EQ(s.sell_back_price(ShopWeapon, 1), 2880u);
    EXPECT_EQ(s.sell_back_price(ShopWeapon, 3), 0u);

    // 1000 + 100 - 1030 = 70 s.
    EXPECT_EQ(s.weapon_time_left(1, 1030), 70u);
    // The term ended at 1100. The time left stays at 0 and does not wrap round below it.
    EXPECT_EQ(s.weapon_time_left(1, 2000), 0u);
    EXPECT_EQ(s.weapon_time_left(2, 5000), proto::kForGood);
    // Not owned is 0 and owned without a term is kForGood, so the two cannot be confused.
    EXPECT_EQ(s.weapon_time_left(3, 1000), 0u);
    EXPECT_EQ(s.part_time_left(1005, 99999), proto::kForGood);
    // 1000 + 10 - 1004 = 6 s.
    EXPECT_EQ(s.part_time_left(1001, 1004), 6u);
    EXPECT_EQ(s.force_time_left(3, 1000), proto::kForGood);

    // Item effects run on the session clock the message arrived at (0 here).
    EXPECT_TRUE(s.has_item_effect(1, 8.5));
    EXPECT_TRUE(s.has_item_effect(1, 9.5));   // the package still gives it
    EXPECT_TRUE(s.has_item_effect(4, 1e6));
    EXPECT_FALSE(s.has_item_effect(5, 0));
    // Without the package only item 1001 is left to give effect 1. Its 10 s leave 1.5 s at 8.5 and
    // 0.5 s at 9.5.
    inv.items = {{1001, 10, 1}};
    s.dispatch(proto::encode(inv));
    EXPECT_TRUE(s.has_item_effect(1, 8.5));
    EXPECT_FALSE(s.has_item_effect(1, 9.5));  // less than 1 s left
}

// The pack step without a network: sends go nowhere while no connection is open.
struct PackJoin {
    std::filesystem::path cache;
    Session s;
    std::string manifest_text;

    // Puts the session where a join stands once its Join is sent, with the server's info already
    // taken. The manifest names one pack of the given size, and its id is the hash of its text, as
    // a server announces it.
    explicit PackJoin(uint32_t pack_size) {
        cache = eng::fs::make_private_temp_folder("lkv-session-packs-");
        // Sixty-four times the same digit has the form of a SHA-256 but belongs to no content
        // here, which is enough for tests that stop before any download.
        manifest_text = std::string(R"({"packs":[{"id":"big_pack","sha256":")") +
                        std::string(64, 'a') + R"(","size":)" + std::to_string(pack_size) + "}]}";
        s.cache_folder = cache;
        s.state = Session::Connected;
        s.join_step = JoinJoinSent;
        proto::ServerInfo info;
        info.server_id = 7;
        const auto digest = eng::crypto::sha256(manifest_text);
        info.manifest_id = eng::hex_encode(digest);
        s.server_info = info;
    }
    ~PackJoin() {
        // With an error code the removal does not throw from the destructor when the folder is
        // already gone or cannot be removed.
        std::error_code ec;
        std::filesystem::remove_all(cache, ec);
    }
    // Sends the manifest as it stands, in a single part. Tests change the text or the announced id
    // before this call, not after it.
    void send_manifest() {
        proto::ManifestPart part;
        part.bytes.assign(manifest_text.begin(), manifest_text.end());
        s.dispatch(proto::encode(part));
    }
    // A manifest of `good` usable packs followed by one of the given size (0: unusable), announced.
    void send_packs(size_t good, std::optional<uint32_t> last) {
        std::string list;
        const auto add = [&](size_t i, uint32_t size) {
            // Hashing the number gives each pack a checksum of its own, so no entry is refused as
            // a copy of another.
            const std::string hex = eng::hex_encode(eng::crypto::sha256(std::to_string(i)));
            list += (list.empty() ? "" : ",") + std::string(R"({"id":"pack_)") + std::to_string(i) +
                    R"(","sha256":")" + hex + R"(","size":)" + std::to_string(size) + "}";
        };
        for (size_t i = 0; i < good; ++i) add(i, 100);
        // No value adds no pack at all, while 0 adds one that cannot be used.
        if (last) add(good, *last);
        manifest_text = R"({"packs":[)" + list + "]}";
        // The announced id is renewed with the text; otherwise the manifest would be refused as
        // altered before its packs were looked at.
        s.server_info->manifest_id = eng::hex_encode(eng::crypto::sha256(manifest_text));
        send_manifest();
    }
};

TEST(SessionPacks, DecliningRaisesTheJoinFailedEventSoTheJoiningModalCloses) {
    PackJoin j(6 * 1024 * 1024);  // over the 5 MiB ask threshold
    j.send_manifest();
    ASSERT_EQ(j.s.join_step, JoinAsking) << j.s.join_error;
    ASSERT_TRUE(j.s.pack_plan.has_value());
    EXPECT_TRUE(j.s.pack_plan->asking);
    // The plan, the step and the state all have to be cleared together with the event, or the join
    // would be left half open behind a closed window.
    j.s.decline_packs();
    EXPECT_TRUE(j.s.join_failed_event);
    EXPECT_EQ(j.s.join_error, kJoinDeclined);
    EXPECT_EQ(j.s.state, Session::Failed);
    EXPECT_FALSE(j.s.pack_plan.has_value());
    EXPECT_EQ(j.s.join_step, JoinNone);
}

// Each case spoils one thing and expects the text that belongs to it, so a check that fires too
// early shows as the wrong text.
TEST(SessionPacks, ManifestRefusals) {
    struct Case {
        const char* name;
        std::function<void(PackJoin&)> act;
        std::string text;
        // Small enough to pass the size limit; only the case about that limit sets another.
        uint32_t size = 100;
    } cases[] = {
        {"count over 64",
         [](PackJoin& j) { j.s.dispatch(proto::encode(proto::ManifestPart{0, 65, {1}})); },
         "The server sent a manifest that cannot be read."},
        {"altered",
         [](PackJoin& j) {
             // One bit is turned after the id was computed, so the hash no longer fits the text.
             j.manifest_text[10] ^= 1;
             j.send_manifest();
         },
         "The server's manifest is not the one it announced."},
        {"a piece missing",
         [](PackJoin& j) {
             // The second of two parts comes first, so the beginning is not there.
             j.s.dispatch(proto::encode(proto::ManifestPart{1, 2, {'{', '}'}}));
         },
         "The server's manifest came with a piece missing."},
        {"over 50 MB", [](PackJoin&) {}, "This server's packs are over the 50 MB limit: it cannot be joined.",
         62914560},
        {"taken down",
         [](PackJoin& j) {
             // The checksum that the fixture's manifest names: a pack is blocked by its content,
             // not by its id.
             j.s.blocked_packs = {std::string(64, 'a')};
             j.send_manifest();
         },
         "This server's pack \"big_pack\" has been taken down by Quorvane: the server cannot be "
         "joined with it."},
        // Every entry is checked before the count.
        {"65 good packs and an unusable 66th", [](PackJoin& j) { j.send_packs(65, 0); },
         "The server's manifest names a pack that cannot be one."},
        {"66 good packs", [](PackJoin& j) { j.send_packs(65, 100); },
         "The server's manifest lists no packs it could have."},
        {"no packs", [](PackJoin& j) { j.send_packs(0, std::nullopt); },
         "The server's manifest lists no packs it could have."},
    };
    for (Case& c : cases) {
        PackJoin j(c.size);
        c.act(j);
        // Some cases only prepare the session and still need the manifest sent. Those that have
        // failed already keep their first text.
        if (j.s.join_error.empty()) j.send_manifest();
        EXPECT_EQ(j.s.join_error, c.text) << c.name;
        EXPECT_TRUE(j.s.join_failed_event) << c.name;
        EXPECT_EQ(j.s.state, Session::Failed) << c.name;
    }
}

// A served pack: its bytes and the manifest that names it.
struct ServedPack {
    // Real content here, unlike PackJoin's pack, so a download can be carried through and pass its
    // checksum.
    Bytes bytes;
    std::string sha;
    std::string manifest;

    explicit ServedPack(size_t size) {
        // Steps of 7 give 1, 8, 15 and so on, with no value repeated within the first 256 bytes,
        // so a piece put in the wrong place changes the content and its hash.
        for (size_t i = 0; i < size; ++i) bytes.push_back(uint8_t(i * 7 + 1));
        sha = eng::hex_encode(eng::crypto::sha256(bytes));
        manifest = R"({"packs":[{"id":"small_pack","sha256":")" + sha + R"(","size":)" +
                   std::to_string(size) + "}]}";
    }
    // Offset and length must lie inside the pack, as the iterators are not checked. Tests that
    // want a chunk that does not fit spoil the result afterwards.
    proto::ContentChunk chunk(uint32_t offset, size_t length) const {
        proto::ContentChunk c;
        c.pack = sha;
        c.total = uint32_t(bytes.size());
        c.offset = offset;
        c.bytes.assign(bytes.begin() + offset, bytes.begin() + offset + length);
        return c;
    }
};

struct Download {
    // Declared before the session's fixture, whose manifest the constructor replaces with this
    // pack's.
    ServedPack pack{100};
    PackJoin j{100};
    std::vector<std::filesystem::path> handed;

    Download() {
        j.manifest_text = pack.manifest;
        j.s.server_info->manifest_id = eng::hex_encode(eng::crypto::sha256(pack.manifest));
        // Keeps the file paths that the session hands over. It holds the address of this Download,
        // so the object must stay where it was built.
        j.s.packs_callback = [this](const std::vector<std::filesystem::path>& files, const eng::json::Value&,
                                    const std::string&, std::string*) {
            handed = files;
            // True accepts the packs, and the session goes on to Ready.
            return true;
        };
        // The cache is empty and the pack far below the ask threshold, so the session starts
        // downloading at once and tests begin at that step.
        j.send_manifest();
    }
};

TEST(SessionPacks, ADownloadedPackIsCheckedKeptAndHandedOver) {
    Download d;
    ASSERT_EQ(d.j.s.join_step, JoinDownloading) << d.j.s.join_error;
    d.j.s.dispatch(proto::encode(d.pack.chunk(0, 40)));
    d.j.s.dispatch(proto::encode(d.pack.chunk(0, 40)));   // repeated: dropped
    d.j.s.dispatch(proto::encode(d.pack.chunk(60, 40)));  // a hole: dropped
    // Only the first 40 bytes count: neither the repeat nor the piece at 60 moved the count.
    EXPECT_EQ(d.j.s.pack_plan->bytes_received, 40u);
    // 40 + 60 = 100 bytes: the piece at the offset already held completes the pack, and its
    // checksum is tested.
    d.j.s.dispatch(proto::encode(d.pack.chunk(40, 60)));
    ASSERT_EQ(d.j.s.join_step, JoinReadySent) << d.j.s.join_error;
    ASSERT_EQ(d.handed.size(), 1u);
    EXPECT_EQ(eng::fs::read_file(d.handed[0]), std::optional<Bytes>(d.pack.bytes));
    // The file is named after the checksum and not after the id the server gave it, so its name
    // comes from its content.
    EXPECT_EQ(d.handed[0].filename(), d.pack.sha + ".lkvpack");

    // The next join of a server with that pack finds it in the cache and asks for nothing.
    PackJoin again(100);
    // The second fixture's own folder is removed before it takes over the first one's, or nothing
    // would delete it later.
    std::filesystem::remove_all(again.cache);
    again.cache = d.j.cache;
    again.s.cache_folder = d.j.cache;
    again.manifest_text = d.pack.manifest;
    again.s.server_info->manifest_id = eng::hex_encode(eng::crypto::sha256(d.pack.manifest));
    again.s.packs_callback = [](const auto&, const auto&, const auto&, std::string*) { return true; };
    again.send_manifest();
    // No chunk was sent to this session, so it can only have reached this step by way of the
    // cache.
    EXPECT_EQ(again.s.join_step, JoinReadySent) << again.s.join_error;
    again.cache.clear();  // the first fixture removes the folder
}

TEST(SessionPacks, ABadChecksumIsAskedForOnceMoreThenEndsTheJoin) {
    Download d;
    proto::ContentChunk bad = d.pack.chunk(0, 100);
    // The size stays right, so only the checksum can find the fault.
    bad.bytes[0] ^= 0xFF;
    d.j.s.dispatch(proto::encode(bad));
    EXPECT_EQ(d.j.s.join_step, JoinDownloading);
    EXPECT_EQ(d.j.s.pack_plan->retries, 1);
    // The bytes received are thrown away and the pack starts again from 0, since nobody can tell
    // which of them was wrong.
    EXPECT_EQ(d.j.s.pack_plan->bytes_received, 0u);
    // The one retry is used up, so the same fault now ends the join.
    d.j.s.dispatch(proto::encode(bad));
    EXPECT_EQ(d.j.s.join_error,
              "The pack \"small_pack\" did not arrive as the server's manifest describes it.");
    EXPECT_TRUE(d.j.s.join_failed_event);
}

TEST(SessionPacks, WaitingInTheQueueIsNoStallButSilenceWhileServedIs) {
    Download d;
    Session& s = d.j.s;
    // A chunk without bytes but with a place in the queue: the server is there and has not begun
    // to serve.
    proto::ContentChunk queued;
    queued.pack = d.pack.sha;
    queued.queue = 3;
    s.dispatch(proto::encode(queued));
    EXPECT_EQ(s.pack_plan->queue_place, 3);
    // Far beyond the time allowed to a server that is serving, and yet no retry is counted.
    s.pump(s.now + 100);
    EXPECT_EQ(s.join_step, JoinDownloading);
    EXPECT_EQ(s.pack_plan->retries, 0);
    // The first bytes end the waiting; from now on silence counts.
    s.dispatch(proto::encode(d.pack.chunk(0, 10)));
    // The pump above moved the session clock, so the limits below are measured from here and not
    // from 0.
    const double served = s.now;
    // 29 s and 31 s lie on either side of the time allowed, so the test holds the limit between
    // the two.
    s.pump(served + 29);
    EXPECT_EQ(s.pack_plan->retries, 0);
    s.pump(served + 31);
    EXPECT_EQ(s.pack_plan->retries, 1);
    EXPECT_EQ(s.join_step, JoinDownloading);
    // 31 s after the retry, which started the time anew. There is no second retry.
    s.pump(served + 62);
    EXPECT_EQ(s.join_error, "The server stopped sending its packs.");
    EXPECT_TRUE(s.join_failed_event);
}

// The server's own reason is shown instead of a general text, and no retry is made.
TEST(SessionPacks, AServerRefusalTextEndsTheJoinAsItStands) {
    Download d;
    proto::ContentChunk refusal;
    refusal.pack = d.pack.sha;
    refusal.error = "This server has no such pack.";
    d.j.s.dispatch(proto::encode(refusal));
    EXPECT_EQ(d.j.s.join_error, "This server has no such pack.");
}

// What the session sent, by message code.
struct Sent {
    std::vector<Bytes> messages;
    explicit Sent(Session& s) {
        // Each message is copied, as the span is only a view. The observer holds this object's
        // address, so a Sent must not be moved.
        s.send_observer = [this](std::span<const uint8_t> m) { messages.emplace_back(m.begin(), m.end()); };
    }
    int count(proto::Msg code) const {
        int n = 0;
        // The test for empty comes first, so m[0] is read only where there is one. The truth value
        // adds 1 or 0.
        for (const Bytes& m : messages) n += !m.empty() && m[0] == uint8_t(code);
        return n;
    }
};

TEST(SessionPacks, AServerWithoutPacksIsJoinedWithoutTouchingTheCache) {
    PackJoin j(100);
    // With the folder gone, a session that touched its cache would create it again, which the
    // check at the end would find.
    std::filesystem::remove_all(j.cache);
    // An empty manifest id is how a server says that it has no packs.
    j.s.server_info->manifest_id.clear();
    Sent sent(j.s);
    int calls = 0;
    // The callback runs without packs as well, with no files, a null manifest and an empty id, so
    // the receiver must be ready for all three.
    j.s.packs_callback = [&](const std::vector<std::filesystem::path>& files, const eng::json::Value& manifest,
                             const std::string& id, std::string*) {
        ++calls;
        EXPECT_TRUE(files.empty());
        EXPECT_TRUE(manifest.is_null());
        EXPECT_TRUE(id.empty());
        return true;
    };
    // One part of one, without bytes: the answer to the Join still comes, and the session waits
    // for it.
    j.s.dispatch(proto::encode(proto::ManifestPart{0, 1, {}}));
    EXPECT_EQ(j.s.join_step, JoinReadySent) << j.s.join_error;
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(sent.count(proto::Msg::Ready), 1);
    proto::Ready ready;
    ASSERT_TRUE(proto::decode(sent.messages.back(), ready));
    EXPECT_EQ(ready.manifest_id, "");
    EXPECT_FALSE(std::filesystem::exists(j.cache));
    // No plan is made when there is nothing to fetch, so code that reads pack_plan has to test it
    // first.
    EXPECT_FALSE(j.s.pack_plan.has_value());

    // The App's refusal ends the join with its text as it stands.
    PackJoin k(100);
    k.s.server_info->manifest_id.clear();
    k.s.packs_callback = [](const auto&, const auto&, const auto&, std::string* error) {
        *error = "The game is still starting: join again in a moment.";
        return false;
    };
    k.s.dispatch(proto::encode(proto::ManifestPart{0, 1, {}}));
    EXPECT_EQ(k.s.join_error, "The game is still starting: join again in a moment.");
}

// 5242880 bytes are exactly 5 MiB and are fetched unasked; one byte more brings the question.
TEST(SessionPacks, OnlyMoreThanTheThresholdIsAskedAbout) {
    const struct {
        uint32_t size;
        uint8_t step;
    } cases[] = {{5242880, JoinDownloading}, {5242881, JoinAsking}};
    for (const auto& c : cases) {
        PackJoin j(c.size);
        Sent sent(j.s);
        j.send_manifest();
        EXPECT_EQ(j.s.join_step, c.step) << c.size << " " << j.s.join_error;
        // Nothing is cached, so the whole pack is to be fetched, whether or not the player is
        // asked first.
        EXPECT_EQ(j.s.pack_plan->bytes_to_download, c.size);
        // While the question stands, nothing may have been requested.
        EXPECT_EQ(sent.count(proto::Msg::ContentRequest), c.step == JoinDownloading ? 1 : 0);
        if (c.step == JoinAsking) {
            j.s.accept_packs();
            EXPECT_EQ(j.s.join_step, JoinDownloading);
            EXPECT_FALSE(j.s.pack_plan->asking);
            EXPECT_EQ(sent.count(proto::Msg::ContentRequest), 1);
        }
    }
}

TEST(SessionPacks, TheCacheIsUsedOnlyWhenItsFileHashesRight) {
    ServedPack pack(100);
    Bytes wrong = pack.bytes;
    // One bit differs and the size is right, so a check of the size alone would take the file.
    wrong[50] ^= 1;
    const struct {
        const char* name;
        const Bytes* held;
        bool used;
    } cases[] = {{"cached", &pack.bytes, true}, {"wrong content of the right size", &wrong, false}};
    for (const auto& c : cases) {
        PackJoin j(100);
        j.manifest_text = pack.manifest;
        j.s.server_info->manifest_id = eng::hex_encode(eng::crypto::sha256(pack.manifest));
        // Built the way the session names its files; under another name the file would not be
        // found and the first case would fail.
        const std::filesystem::path file = j.cache / (pack.sha + ".lkvpack");
        ASSERT_TRUE(eng::fs::write_atomic(file, std::span<const uint8_t>(*c.held)));
        // A leftover of a broken download, which shows whether the cache was tidied.
        std::ofstream(j.cache / "old.part") << "x";
        Sent sent(j.s);
        j.s.packs_callback = [](const auto&, const auto&, const auto&, std::string*) { return true; };
        j.send_manifest();
        // The good file leads straight to Ready; the wrong one is treated as if it were not there,
        // and the pack is fetched.
        EXPECT_EQ(j.s.join_step, c.used ? JoinReadySent : JoinDownloading) << c.name << " " << j.s.join_error;
        EXPECT_EQ(sent.count(proto::Msg::ContentRequest), c.used ? 0 : 1) << c.name;
        // The wrong file is deleted and not left to be tried again at each join.
        EXPECT_EQ(std::filesystem::exists(file), c.used) << c.name;
        EXPECT_EQ(std::filesystem::exists(j.cache / "old.part"), !c.used) << c.name << ": pruned after use";
    }
}

TEST(SessionPacks, ChunksThatDoNotFitAreDroppedAndServerTextsAreCleaned) {
    const struct {
        const char* name;
        std::function<void(proto::ContentChunk&)> spoil;
    } drops[] = {
        {"another pack", [](proto::ContentChunk& c) { c.pack = std::string(64, 'b'); }},
        {"another total", [](proto::ContentChunk& c) { c.total = 99; }},
        {"an offset ahead", [](proto::ContentChunk& c) { c.offset = 1; }},
        {"past the total", [](proto::ContentChunk& c) { c.bytes.push_back(0); }},
    };
    for (const auto& d : drops) {
        Download dl;
        // The chunk covers the whole pack, so unspoilt it would finish the download. That nothing
        // is handed over shows that it was dropped.
        proto::ContentChunk c = dl.pack.chunk(0, 100);
        d.spoil(c);
        dl.j.s.dispatch(proto::encode(c));
        EXPECT_EQ(dl.j.s.join_step, JoinDownloading) << d.name;
        EXPECT_EQ(dl.j.s.pack_plan->bytes_received, 0u) << d.name;
        EXPECT_TRUE(dl.handed.empty()) << d.name;
    }
    Download dl;
    proto::ContentChunk refusal;
    refusal.pack = dl.pack.sha;
    // The control characters and the outer spaces go, and the newline leaves a single space. The
    // printable rest of the escape sequence, "[2J", stays as harmless text.
    refusal.error = "  \x1b[2JNo\x01 more\n packs.\x7f  ";
    dl.j.s.dispatch(proto::encode(refusal));
    EXPECT_EQ(dl.j.s.join_error, "[2JNo more packs.");
}

TEST(SessionPacks, PruningRemovesTheOldestUnusedFirstAndNeverTheJoinedServers) {
    namespace fs = std::filesystem;
    PackJoin j(100);
    // Ten hours back, so that all four files lie in the past, an hour apart.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(10);
    const std::string joined(64, 'a');
    const struct {
        std::string stem;
        int hours;  // age order: more is newer
    } files[] = {{joined, 0}, {std::string(64, 'b'), 1}, {std::string(64, 'c'), 2}, {std::string(64, 'd'), 3}};
    for (const auto& f : files) {
        const fs::path p = j.cache / (f.stem + ".lkvpack");
        std::ofstream(p).put('x');
        // Sets the length without writing the content, so four large files cost hardly any disk
        // space.
        fs::resize_file(p, 20u << 20);  // sparse: 80 MiB in all
        fs::last_write_time(p, base + std::chrono::hours(f.hours));
    }
    std::ofstream(j.cache / "stray.part") << "x";
    // 80 MiB are over the limit of 50. Without b there are 60, still over; without c there are 40,
    // so the pruning stops and d stays.
    j.s.cache_limit = 50u << 20;
    j.s.pack_plan = Session::PackPlan{};
    // Names the oldest file as a pack of the server being joined. By age alone it would be the
    // first to go.
    j.s.pack_plan->packs.push_back({"big_pack", joined, 100, true});
    j.s.prune_pack_cache();
    EXPECT_TRUE(fs::exists(j.cache / (joined + ".lkvpack")));  // the oldest, but the server's
    EXPECT_FALSE(fs::exists(j.cache / (std::string(64, 'b') + ".lkvpack")));
    EXPECT_FALSE(fs::exists(j.cache / (std::string(64, 'c') + ".lkvpack")));
    EXPECT_TRUE(fs::exists(j.cache / (std::string(64, 'd') + ".lkvpack")));
    // A leftover part goes whatever the total size is.
    EXPECT_FALSE(fs::exists(j.cache / "stray.part"));
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// The server answers each staff message once, in order: a find with a card or a result, an
// account edit with a card and then its result. A message of the day becomes the session's only
// when its own answer says the server took it, cleaned as the server cleans it.
TEST(SessionDispatch, AMessageOfTheDayIsTakenOnlyWithItsOwnAnswer) {
    struct Step {
        const char* name;
        std::vector<std::vector<uint8_t>> answers;  // after: edit, find, motd sent in that order
        std::string motd;
    };
    const auto card = proto::encode(proto::StaffAccountCard{});
    const auto ok = proto::encode(proto::StaffResult{1, "Done."});
    const auto no = proto::encode(proto::StaffResult{0, "No."});
    const Step steps[] = {
        {"every answer in order, the last one taken", {card, ok, card, ok}, "Hi there!"},
        {"the find found nobody", {card, ok, no, ok}, "Hi there!"},
        {"the edit was refused, the motd taken", {no, card, ok}, "Hi there!"},
        {"the motd refused", {card, ok, card, no}, "old"},
        {"the motd's answer not here yet", {card, ok, card}, "old"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Session s;
        make_joined(s);
        // A known former text, so that a message taken too early or not at all can be told from
        // the new one.
        s.motd = "old";
        // The edit comes first because it can take two answers, a card and a result, or only one
        // when it is refused. Counting answers alone would therefore give the motd the wrong one.
        s.staff_edit_account("#4", proto::FieldClearLoadout, 0, "");
        s.staff_find_account("bob");
        // Sent with spaces and a control character around it: the text kept must be the cleaned
        // one, not what was typed.
        s.staff_edit_motd("  Hi there!\x01  ");
        // Answers carry nothing that names their request, so their order is all the session has to
        // go by.
        for (const auto& answer : step.answers) s.dispatch(answer);
        EXPECT_EQ(s.motd, step.motd);
    }
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// A shop save knows its own answer among the other staff messages' answers: the server answers
// them in order, and a save whose answer can no longer come (the connection went) ends refused.
TEST(SessionDispatch, AShopSaveTakesItsOwnAnswer) {
    struct Step {
        const char* name;
        std::vector<std::vector<uint8_t>> answers;  // after: channel edit, shop save, find sent in that order
        // How many of the saves sent have been answered; it stays 0 while only other requests have
        // got theirs.
        uint32_t answered;
        bool ok;
        std::string text;
    };
    const auto card = proto::encode(proto::StaffAccountCard{});
    const auto ok = proto::encode(proto::StaffResult{1, "The shop is saved."});
    const auto no = proto::encode(proto::StaffResult{0, "Only the Owner, Server Admins and Game Masters change the shop."});
    const Step steps[] = {
        {"the channel's answer is not the shop's", {ok}, 0, false, ""},
        {"taken", {no, ok, card}, 1, true, "The shop is saved."},
        {"refused", {ok, no}, 1, false, "Only the Owner, Server Admins and Game Masters change the shop."},
        {"a card does not answer it", {ok, card}, 0, false, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Session s;
        make_joined(s);
        // Sent before the save, so the first result belongs to the channel. Taking it for the
        // shop's would report a save that has not been answered.
        s.staff_edit_channel(proto::ChannelEdit::Save, proto::ChannelInfo{});
        s.staff_save_shop(ShopConfig{});
        s.staff_find_account("bob");
        // Counted when the message is sent. The save is open as long as answered is behind this
        // number.
        EXPECT_EQ(s.shop_save.sent, 1u);
        for (const auto& answer : step.answers) s.dispatch(answer);
        EXPECT_EQ(s.shop_save.answered, step.answered);
        EXPECT_EQ(s.shop_save.ok, step.ok);
        EXPECT_EQ(s.shop_save.text, step.text);
    }
    Session s;
    make_joined(s);
    s.staff_save_shop(ShopConfig{});
    s.staff_save_shop(ShopConfig{});
    // Two saves are open when the connection goes. Both are counted as answered, or a window
    // waiting for the second would wait for good.
    s.disconnect("gone");
    EXPECT_EQ(s.shop_save.answered, 2u);
    EXPECT_FALSE(s.shop_save.ok);
    // A save ended by the disconnection has a reason to show, although the server sent none.
    EXPECT_FALSE(s.shop_save.text.empty());
}

}  // namespace
}  // namespace lkv
