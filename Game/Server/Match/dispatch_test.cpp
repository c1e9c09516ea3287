#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "Game/Rules/modes.h"
#include "Game/Server/Match/match_test_support.h"

namespace lkvs {
namespace {

using namespace lkvs::testing;
namespace proto = lkv::proto;

proto::Input input_at(eng::Vec3 position, eng::Vec3 velocity = {}, float yaw = 0) {
    proto::Input in;
    in.position = position;
    in.velocity = velocity;
    in.yaw = yaw;
    in.flags = lkv::StAlive | lkv::StOnGround;
    return in;
}

// Messages whose state or sender does not allow them leave no trace.
TEST(MatchDispatch, WrongStateOrSender) {
    struct Case {
        const char* what;
        uint32_t state;
        bool alive;
        uint8_t role;
        std::vector<uint8_t> bytes;
    };
    const proto::Shoot rifle_shot = shot(weapons::kRifle, {0, 164, 0}, {0, 164, 1000});
    const Case cases[] = {
        {"a shot while loading", Match::Loading, true, 0, proto::encode(rifle_shot)},
        {"a shot between rounds", Match::BetweenRounds, true, 0, proto::encode(rifle_shot)},
        {"a shot when dead", Match::Playing, false, 0, proto::encode(rifle_shot)},
        {"a throw when dead", Match::Playing, false, 0,
         proto::encode(proto::Throw{weapons::kFrag, {0, 100, 0}, {0, 0, 500}})},
        {"a spray when dead", Match::Playing, false, 0, proto::encode(proto::Spray{{0, 100, 100}, {0, 0, -1}})},
        {"a spray between rounds", Match::BetweenRounds, true, 0,
         proto::encode(proto::Spray{{0, 100, 100}, {0, 0, -1}})},
        {"a weapon drop by an undead", Match::Playing, true, 2, proto::encode(proto::DropWeapon{0, 30, 90})},
        {"a weapon drop between rounds", Match::BetweenRounds, true, 0, proto::encode(proto::DropWeapon{0, 30, 90})},
        {"a lobby message", Match::Playing, true, 0, std::vector<uint8_t>{30, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        enter(*f.match, c.state, f.now);
        auto sender = f.soldier(1, 0, {0, 0, 0});
        sender.alive = c.alive;
        sender.role = c.role;
        sender.spray = 3;
        const Match::Player& a = f.put(std::move(sender));
        f.add(2, 1, {0, 0, 500});
        f.send(1, c.bytes);
        EXPECT_TRUE(f.h.sent.empty());
        EXPECT_EQ(a.shots, 0u);
        EXPECT_TRUE(a.launches.empty());
        EXPECT_EQ(a.loadout[0], weapons::kRifle);
        EXPECT_FALSE(a.sprayed);
        EXPECT_TRUE(f.match->items.empty());
    }
    // Nobody speaks for a player who left, or one the match does not know.
    Fight f;
    auto gone = f.soldier(1, 0);
    gone.left = true;
    f.put(std::move(gone));
    f.add(2, 1, {0, 0, 500});
    f.send(1, rifle_shot);
    f.send(9, rifle_shot);
    f.send(1, std::vector<uint8_t>{});
    EXPECT_TRUE(f.h.sent.empty());
}

TEST(MatchDispatch, Input) {
    Fight f(1, true);
    const Match::Player& p = f.add(1, 0, {0, 0, -600});
    // Too fast: only the time of the Input is kept.
    f.now = 101;
    f.send(1, input_at({10, 0, -600}, {1601, 0, 0}));
    EXPECT_EQ(p.last_input_at, 101);
    EXPECT_EQ(p.pos.x, 0);
    // Falling fast is no horizontal speed.
    f.send(1, input_at({10, 0, -600}, {0, -5000, 0}, 90));
    EXPECT_EQ(p.pos.x, 10);
    EXPECT_EQ(p.yaw, 90);
    EXPECT_EQ(p.last_move_check_at, 101);
    // Two seconds later the bound is 2810 cm: 2800 passes, then 2811 is a fault; both are stored.
    f.now = 103;
    f.send(1, input_at({10, 0, 2200}));
    EXPECT_EQ(p.impossible_moves, 0u);
    EXPECT_EQ(p.pos.z, 2200);
    f.now = 105;
    f.send(1, input_at({10, 0, 2200 - 2811}));
    EXPECT_EQ(p.impossible_moves, 1u);
    EXPECT_EQ(p.pos.z, 2200 - 2811);
    // Far outside the map: a fault, and the position is not taken.
    f.now = 106;
    f.send(1, input_at({9e5f, 0, 0}));
    EXPECT_EQ(p.impossible_moves, 2u);
    EXPECT_EQ(p.pos.z, 2200 - 2811);
    // A non-finite float drops the message whole, the time of the Input included.
    proto::Input bad = input_at({0, 0, 0});
    bad.position.x = std::numeric_limits<float>::quiet_NaN();
    f.now = 107;
    f.send(1, bad);
    EXPECT_EQ(p.last_input_at, 106);
    // The held slot is at most 5; the use key's time is kept while it is held.
    proto::Input use = input_at(p.pos);
    use.slot = 9;
    use.actions = 0x40;
    f.send(1, use);
    EXPECT_EQ(p.slot, 5);
    EXPECT_EQ(p.use_held_since, 107);
    f.now = 108;
    f.send(1, use);
    EXPECT_EQ(p.use_held_since, 107);
    use.actions = 0;
    f.send(1, use);
    EXPECT_EQ(p.use_held_since, 0);
}

TEST(MatchDispatch, Throw) {
    struct Case {
        const char* what;
        uint16_t weapon;
        bool sent;
    };
    const Case cases[] = {
        {"a carried frag", weapons::kFrag, true},
        {"a carried smoke", weapons::kSmoke, true},
        {"a grenade he does not carry", weapons::kFlash, false},
        {"a carried rifle", weapons::kRifle, false},
        {"a number the catalog lacks", 0x7ABC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        f.add(1, 0);
        f.add(2, 1, {0, 0, 500});
        f.send(1, proto::Throw{static_cast<int16_t>(c.weapon), {0, 150, 0}, {0, 200, 700}});
        EXPECT_EQ(f.count<proto::GrenadeFx>(2), c.sent ? 1u : 0u);
        EXPECT_EQ(f.count<proto::GrenadeFx>(1), 0u);  // never back to the thrower
        EXPECT_EQ(f.player(1).launches.size(), c.sent ? 1u : 0u);
    }

    // A life holds the frag's magazine and reserve; a new life a new stock.
    Fight f;
    f.add(1, 0);
    f.add(2, 1, {0, 0, 500});
    const lkv::WeaponDef* frag = lkv::weapon_by_number(weapons::kFrag);
    const uint32_t stock = uint32_t{frag->magazine} + frag->reserve;
    for (uint32_t i = 0; i <= stock; ++i) {
        f.now += 1;
        f.send(1, proto::Throw{weapons::kFrag, {0, 150, 0}, {0, 200, 700}});
    }
    EXPECT_EQ(f.count<proto::GrenadeFx>(2), stock);
    respawn(f, 1);
    f.send(1, proto::Throw{weapons::kFrag, {0, 150, 0}, {0, 200, 700}});
    EXPECT_EQ(f.count<proto::GrenadeFx>(2), stock + 1);
}

// A throw starts within an arm's reach of the thrower's eye, plus what his speed allows since his
// last Input (half a second of it at most); the start the client names is checked against that.
TEST(MatchDispatch, ThrowStartsNearTheThrower) {
    struct Case {
        const char* what;
        eng::Vec3 from;      // the thrower's feet, as his last Input left them
        eng::Vec3 offset;    // of the throw's start from his eye
        double since_input;  // seconds
        bool taken;
    };
    const Case cases[] = {
        {"from his own place", {0, 0, 0}, {0, 0, 55}, 0.03, true},
        {"from the far end of the arena, 30 m away", {0, 0, -3000}, {0, 0, 3055}, 0.03, false},
        {"an arm's reach", {0, 0, 0}, {0, 0, 150}, 0, true},
        {"past an arm's reach", {0, 0, 0}, {0, 0, 151}, 0, false},
        {"half a second without Input", {0, 0, 0}, {0, 0, 1430}, 0.5, true},
        {"five seconds without Input gain nothing more", {0, 0, 0}, {0, 0, 1431}, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        auto thrower = f.soldier(1, 0, c.from);
        thrower.last_input_at = f.now - c.since_input;
        const Match::Player& a = f.put(std::move(thrower));
        const Match::Player& v = f.add(2, 1, {0, 0, 3000});
        const eng::Vec3 start = c.from + eng::Vec3{0, f.match->move.eye_height(a.action_bits), 0} + c.offset;
        f.send(1, proto::Throw{weapons::kFrag, start, {0, 200, 700}});
        EXPECT_EQ(f.count<proto::GrenadeFx>(2), c.taken ? 1u : 0u);
        EXPECT_EQ(a.launches.size(), c.taken ? 1u : 0u);
        // The burst the client then reports hurts only after a throw that was taken.
        f.now += 2;
        move_to(f, 2, start + eng::Vec3{0, 0, 100});
        f.send(1, shot(weapons::kFrag, start, start));
        EXPECT_EQ(v.health < 100, c.taken);
    }
}

TEST(MatchDispatch, Radio) {
    Fight f(1);
    f.add(1, 0);
    f.add(2, 0, {0, 0, 300});
    f.add(3, 1, {0, 0, 600});
    f.send(1, proto::Radio{0, 1});
    // The sender and his team hear it; the other team does not.
    EXPECT_EQ(f.count<proto::RadioFx>(1), 1u);
    EXPECT_EQ(f.count<proto::RadioFx>(2), 1u);
    EXPECT_EQ(f.count<proto::RadioFx>(3), 0u);
    const auto chat = f.got<proto::ChatLine>(2);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].scope, 3);
    EXPECT_EQ(chat[0].text, std::string("(Radio) ") + lkv::radio_text(0, 1));
    // One line a life, as with sprays.
    f.send(1, proto::Radio{0, 2});
    EXPECT_EQ(f.count<proto::RadioFx>(2), 1u);
    respawn(f, 1);
    f.send(1, proto::Radio{0, 2});
    EXPECT_EQ(f.count<proto::RadioFx>(2), 2u);
    // A line its page lacks, or a message of the wrong length.
    respawn(f, 1);
    f.send(1, proto::Radio{0, static_cast<uint8_t>(lkv::radio_page_size(0))});
    f.send(1, proto::Radio{4, 0});
    f.send(1, std::vector<uint8_t>{23, 0});
    f.send(1, std::vector<uint8_t>{23, 0, 1, 0});
    EXPECT_EQ(f.count<proto::RadioFx>(2), 2u);

    // Without teams everyone hears it.
    Fight all(2);
    all.add(1, 2);
    all.add(3, 2, {0, 0, 600});
    all.send(1, proto::Radio{1, 0});
    EXPECT_EQ(all.count<proto::RadioFx>(3), 1u);
}

TEST(MatchDispatch, LoadDone) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t state;
        double respawn_at;  // relative to now; -1 absolute
        bool brought_up;
    };
    const Case cases[] = {
        {"between rounds, no respawn", 0, Match::BetweenRounds, 1, true},
        {"playing, no respawn", 0, Match::Playing, -1, true},
        {"playing, respawn", 1, Match::Playing, 1, true},
        {"loading", 1, Match::Loading, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f(c.mode);
        enter(*f.match, c.state, f.now);
        f.room.seats.push_back({1, 0, 0, 1});
        auto loading = f.soldier(1, 0);
        loading.loaded = false;
        loading.respawn_at = -1;
        const Match::Player& p = f.put(std::move(loading));
        f.add(2, 1, {0, 0, 500});
        auto dead = f.soldier(3, 1, {0, 0, 900});
        dead.alive = false;
        f.put(std::move(dead));
        f.send(1, proto::LoadDone{});
        EXPECT_TRUE(p.loaded);
        EXPECT_EQ(f.room.seats[0].ready, c.state == Match::Loading ? 3 : 4);
        EXPECT_EQ(f.count<proto::MatchBegin>(1), c.brought_up ? 1u : 0u);
        EXPECT_EQ(f.count<proto::RoundStart>(1), c.brought_up ? 1u : 0u);
        const auto spawns = f.got<proto::Spawn>(1);
        if (c.brought_up) {
            ASSERT_EQ(spawns.size(), 1u);  // the living other, not himself nor the dead
            EXPECT_EQ(spawns[0].id, 2u);
            EXPECT_TRUE(spawns[0].has_position);
            EXPECT_EQ(p.respawn_at, c.respawn_at < 0 ? -1 : f.now + c.respawn_at);
        } else {
            EXPECT_TRUE(spawns.empty());
        }
        // A second LoadDone is ignored.
        f.clear();
        f.send(1, proto::LoadDone{});
        EXPECT_TRUE(f.h.sent.empty());
    }
}

TEST(MatchDispatch, Spray) {
    struct Case {
        const char* what;
        eng::Vec3 point, normal;
        bool sent;
    };
    // The eye of a standing soldier at the origin is 164 cm up.
    const Case cases[] = {
        {"on a wall in reach", {0, 164, 270}, {0, 0, -1}, true},
        {"271 cm from the eye", {0, 164, 271}, {0, 0, -1}, false},
        {"a normal of 1.6", {0, 164, 100}, {0, 0, -1.6f}, false},
        {"a normal of 0.4", {0, 164, 100}, {0, 0, -0.4f}, false},
        {"a normal of 1.5 is scaled to 1", {0, 164, 100}, {0, 0, -1.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight f;
        auto sprayer = f.soldier(1, 0);
        sprayer.spray = 4;
        f.put(std::move(sprayer));
        f.add(2, 1, {0, 0, 500});
        f.send(1, proto::Spray{c.point, c.normal});
        const auto fx = f.got<proto::SprayFx>(2);
        ASSERT_EQ(fx.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(fx[0].spray, 4);
        EXPECT_NEAR(eng::length(fx[0].normal), 1, 1e-5);
        // One spray a life.
        f.send(1, proto::Spray{c.point, c.normal});
        EXPECT_EQ(f.count<proto::SprayFx>(2), 1u);
    }
    // No spray owned, no spray.
    Fight f;
    f.add(1, 0);
    f.add(2, 1, {0, 0, 500});
    f.send(1, proto::Spray{{0, 164, 100}, {0, 0, -1}});
    EXPECT_EQ(f.count<proto::SprayFx>(2), 0u);
}

TEST(MatchDispatch, LeaveMatch) {
    Fight f;
    f.room.seats.push_back({1, 0, 0, 4});
    f.add(1, 0);
    f.add(2, 1, {0, 0, 500});
    f.send(1, proto::LeaveMatch{});
    EXPECT_TRUE(f.player(1).left);
    EXPECT_FALSE(f.player(1).alive);
    EXPECT_EQ(f.room.seats[0].ready, 0);
    EXPECT_FALSE(f.match->find_player(1));
}

// Counting happens where the messages are handled: movement faults from Inputs, unseen hits from
// claims on soldiers behind solid walls.
TEST(MatchAnticheat, CountedFromMessages) {
    Fight f(1, true);
    const Match::Player& a = f.add(1, 0, {0, 0, -600});
    f.add(2, 1, {0, 0, 600});
    proto::Input in;
    in.position = {0, 0, -600};
    in.flags = lkv::StAlive | lkv::StOnGround;
    f.send(1, in);
    f.now += 0.1;
    in.position = {0, 0, 1000};  // 1600 cm in 0.1 s
    f.send(1, in);
    EXPECT_EQ(a.impossible_moves, 1u);
    move_to(f, 1, {0, 0, -600});
    for (int i = 0; i < 4; ++i) {
        f.now += 1;
        f.send(1, shot(weapons::kRifle, {0, 164, -600}, {0, 100, 600}, {claim(2, 1, {0, 100, 600})}));
    }
    EXPECT_EQ(a.unseen_hits, 4u);
    EXPECT_EQ(a.shots, 4u);
    EXPECT_EQ(a.hits, 0u);
    EXPECT_EQ(f.player(2).health, 100);
}

// A client 100 ms away from the server, dying five times: until the Kill reaches it, it sends its
// living soldier; until the Spawn does, it sends where he fell, without the alive flag, though the
// server has brought him back. None of that is a move no one could make, and no report follows.
// The match's draws pick the spawn points, so each seed puts the new lives elsewhere, some near
// where he fell and some far.
TEST(MatchAnticheat, RespawnsAtADistanceAreNoImpossibleMoves) {
    constexpr double kDelay = 0.1, kStep = 1.0 / 120, kInputEvery = 1.0 / 30;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        Fight f(lkv::ModeTeamDeathmatch, true);
        f.match->rng.seed(seed);
        f.h.join(1, 501, "Faraway");
        Match::Player& p = f.add(1, 0, {-1000, 0, -1000});
        struct Client {
            bool alive = true;
            eng::Vec3 feet{-1000, 0, -1000};
        } client;
        struct InFlight {
            double at;
            std::vector<uint8_t> bytes;
        };
        std::deque<InFlight> up, down;
        size_t heard = 0;
        double next_input = f.now;
        int deaths = 0;
        for (double end = f.now + 30; f.now < end; f.now += kStep) {
            f.match->update(f.now);
            if (deaths < 5 && p.alive && f.now - p.spawned_at > 2) {
                blow_up(*f.match, 1, f.now);
                ++deaths;
            }
            for (; heard < f.h.sent.size(); ++heard) {
                if (f.h.sent[heard].peer == 1) down.push_back({f.now + kDelay, f.h.sent[heard].bytes});
            }
            for (; !down.empty() && down.front().at <= f.now; down.pop_front()) {
                proto::Kill kill;
                proto::Spawn spawn;
                if (proto::decode(down.front().bytes, kill) && kill.victim == 1) client.alive = false;
                if (proto::decode(down.front().bytes, spawn) && spawn.id == 1) {
                    client.alive = true;
                    client.feet = f.match->pick_spawn_point(p, spawn.spawn_index);
                }
            }
            if (f.now >= next_input) {
                next_input += kInputEvery;
                if (client.alive) client.feet.x += 300 * kInputEvery;  // walking
                proto::Input in = input_at(client.feet, {client.alive ? 300.0f : 0.0f, 0, 0});
                if (!client.alive) in.flags = lkv::StOnGround;
                up.push_back({f.now + kDelay, proto::encode(in)});
            }
            for (; !up.empty() && up.front().at <= f.now; up.pop_front()) f.send(1, up.front().bytes);
        }
        ASSERT_EQ(deaths, 5);
        ASSERT_TRUE(p.alive);
        EXPECT_EQ(p.impossible_moves, 0u);
        // The server holds him where his client showed him a moment ago, not where he last fell.
        EXPECT_LE(eng::length(p.pos - client.feet), 300 * (kDelay + kInputEvery));
        f.match->remove_player(1, false);
        EXPECT_TRUE(f.h.reports.empty());
    }
}

}  // namespace
}  // namespace lkvs
