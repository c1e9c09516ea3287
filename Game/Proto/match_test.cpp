/*
 * Checks the byte form of the match messages in both directions, and the rules a message can judge
 * from its own fields. Round trips compare decoded values with the originals, golden cases pin
 * exact bytes, and further tests feed wrong lengths, non-finite floats and lists one item over
 * their cap. Many refused inputs are built from a valid encoding or sit beside an accepted twin,
 * so that a refusal can be put down to the one thing changed. Tables of named cases drive several
 * tests, with SCOPED_TRACE or streamed values telling which case failed.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Game/Proto/match_to_client.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Proto/test_support.h"
#include "Game/Rules/modes.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;
using eng::Vec3;

// Infinity and NaN pass through a plain four-byte float field, so the reader has to look for them;
// NonFiniteFloatsAreRefused plants them in different fields.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a roster of 24 players with long names and part lists, for the round trip.
MatchLoad full_match_load() {
    MatchLoad m;
    m.settings.title = "Room";
    m.settings.mode = 6;
    m.seed = 0xCAFEBABE;
    m.own_id = 3;
    MatchLoad::Player p;
    p.id = 3;
    p.name = std::string(16, 'p');
    p.team = 1;
    p.force = 11;
    p.loadout = lkv::default_loadout();
    p.shown_xp = 123456;
    p.profile_byte = 2;
    p.parts = std::vector<uint16_t>(32, 0xC100);
    p.spray = 16;
    // 0x1FF needs nine bits, so a field narrowed to one byte would lose the top flag and fail the
    // comparison.
    p.bonus_flags = 0x1FF;
    m.players = std::vector<MatchLoad::Player>(24, p);
    // An empty player after 23 full ones shows that the reader ends each variable-length entry at
    // the right byte.
    m.players[23] = MatchLoad::Player{};
    return m;
}

// Fills both lists to the largest counts the reader takes, 96 objects and 24 markers;
// ListCapsAndRosterNames tries one more of each.
ModeState full_mode_state() {
    ModeState m;
    m.phase = 2;
    m.seconds_left = 12.5f;
    // Alternating signs and distinct sizes reveal both a lost sign and two counters changing
    // places.
    m.counters = {1, -2, 3, -4, 5, -6};
    m.objects = std::vector<ModeObject>(96, ModeObject{10, 1, 2, 3, 0xFFF0, {1, 2, 3}, 140, -1, 29.5f});
    m.markers = std::vector<ModeMarker>(24, ModeMarker{0x80000001, 2, 5, 3, 0x21, 65535, 4.25f});
    m.power_waits = {0, 1, 2, 3, 9999};
    m.streak = 255;
    m.kills_on_killer = 1;
    m.deaths_by_killer = 2;
    return m;
}

// Sends values near the ends of their ranges through writer and reader, with negative numbers
// where the field is signed.
TEST(MatchMessages, RoundTripsFromClient) {
    Shoot shoot;
    shoot.counter = 99;
    shoot.weapon = -7;
    shoot.origin = {1, 170, -3};
    shoot.aim = {0, 0.6f, 0.8f};
    shoot.end = {5000, -1, 2};
    // 16 claims are the most a shot may carry, so none may be lost here.
    shoot.claims = std::vector<HitClaim>(16, HitClaim{0x80000003, 1, {1, 2, 3}, 255});
    // Angles travel as 16-bit steps of 360 / 65,536 degrees, so the test value must lie on a step
    // to come back equal. 179.989013671875 is step 32,766; a rounder number such as 179.99 would
    // return slightly changed.
    run_all({
        round_trip("LoadDone", LoadDone{}),
        round_trip("Input", Input{7, {1, 2, 3}, {-400, 0, 300}, 179.989013671875f, -45, 0x0105, 5, -1}),
        round_trip("Shoot", shoot),
        round_trip("Shoot without claims", Shoot{}),
        round_trip("Throw", Throw{-3, {1, 2, 3}, {4, 5, 6}}),
        round_trip("Radio", Radio{3, 7}),
        round_trip("LeaveMatch", LeaveMatch{}),
        round_trip("UseSkill", UseSkill{9, {0, 0, 0}}),
        round_trip("PickClass", PickClass{6}),
        round_trip("Spray", Spray{{1, 2, 3}, {0, 1, 0}}),
        round_trip("DropWeapon", DropWeapon{1, 65535, 999}),
        round_trip("PickUpWeapon", PickUpWeapon{1, 2, 3, 4}),
        round_trip("UseHorrorItem", UseHorrorItem{6}),
        round_trip("CannonUse", CannonUse{CannonUse::Fire, 2, {0, 0, 1}}),
    });
}

// Covers the server's messages, with the list-bearing ones tried both full and empty.
TEST(MatchMessages, RoundTripsToClient) {
    Snapshot snap;
    snap.tick = 12000;
    snap.seconds_left = 0;
    // The angles again lie on steps: -180 is -32,768, the lowest 16-bit value, and 89.9945 is step
    // 16,383, one below 90 degrees.
    snap.items = std::vector<SnapshotItem>(24, SnapshotItem{0x80000001, {1, 2, 3}, {4, 5, 6}, -180, 89.994506835937f,
                                                            0x0105, 65535, -2});
    Score score{3, -1, std::vector<ScoreEntry>(24, ScoreEntry{5, 1, 2, 3, 4, -100000, 6, 7})};
    MatchOver over;
    over.winner = 2;
    over.winner_id = 5;
    // Uses the same 24 entries as the Score case, so MatchOver carries two full lists, scores and
    // rewards.
    over.scores = score.entries;
    over.rewards = std::vector<RewardLine>(24);
    over.rewards[0].spare = 1;
    over.rewards[0].won = true;
    // match_id and no_progress follow both lists on the wire, so a list read to the wrong length
    // would spoil them.
    over.match_id = 77;
    over.no_progress = true;
    run_all({
        round_trip("MatchLoad", full_match_load()),
        round_trip("MatchLoad empty", MatchLoad{}),
        round_trip("MatchLoad one empty player", MatchLoad{{}, 0, 0, {MatchLoad::Player{}}}),
        round_trip("MatchBegin", MatchBegin{1}),
        round_trip("Snapshot", snap),
        round_trip("Snapshot empty", Snapshot{}),
        round_trip("Spawn", Spawn{3, 1, 7, 100, 4, lkv::default_loadout(), true, {1, 2, 3}, 90}),
        round_trip("Damage", Damage{1, 2, 65535, 0, 5, {1, 2, 3}}),
        round_trip("Kill", Kill{1, 1, 0xFFFF, Kill::Suicide | Kill::Fall, 0}),
        round_trip("ShotFx", ShotFx{1, 5, {1, 2, 3}, {4, 5, 6}}),
        round_trip("GrenadeFx", GrenadeFx{1, 40, {1, 2, 3}, {0, 0, 0}, true}),
        round_trip("RoundStart", RoundStart{1, 180}),
        round_trip("RoundEnd", RoundEnd{1, 2, 255, 0}),
        round_trip("Score", score),
        round_trip("Score empty", Score{}),
        round_trip("MatchOver", over),
        round_trip("MatchOver empty", MatchOver{}),
        round_trip("RadioFx", RadioFx{1, 2, 3}),
        round_trip("ModeState", full_mode_state()),
        round_trip("ModeState empty", ModeState{}),
        round_trip("ModeState one marker", with<ModeState>([](ModeState& m) { m.markers.resize(1); })),
        round_trip("ModeEvent", ModeEvent{24, 1, 2, 3, 4, {5, 6, 7}}),
        round_trip("SprayFx", SprayFx{1, 16, {1, 2, 3}, {0, 0, 1}}),
        round_trip("Rearm", Rearm{1, 5, -1, 0, 0}),
        round_trip("SpecialPoint", SpecialPoint{1, 8, 500}),
        round_trip("HorrorItemUsed", HorrorItemUsed{1, 6, 3}),
        round_trip("CannonFx", CannonFx{1, 2, {3, 4, 5}, {6, 7, 8}}),
    });
}

// Pins the client's bytes. Floats are four bytes, low byte first, so 1 is 00 00 80 3F; an angle is
// two bytes, so 90 is step 16,384, or 00 40, and -90 is 00 C0.
TEST(MatchMessages, GoldenBytesFromClient) {
    // One claim is enough to show its place: the count 01 comes after the three vectors, followed
    // by the claim's own fields. The weapon of -1 must appear as FF FF.
    Shoot shoot{2, -1, {1, 0, 0}, {0, 0, 1}, {0, 2, 0}, {HitClaim{0x80000001, 1, {1, 1, 1}, 0}}};
    run_all({
        golden("LoadDone", LoadDone{}, hex("13")),
        golden("LeaveMatch", LeaveMatch{}, hex("18")),
        golden("Input", Input{1, {1, 2, 3}, {0.5f, 0, -1}, 90, -90, 0x0105, 2, 0x40},
               hex("14 01000000 0000803F 00000040 00004040 0000003F 00000000 000080BF 0040 00C0 0501 02 4000")),
        golden("Shoot", shoot,
               hex("15 02000000 FFFF 0000803F 00000000 00000000 00000000 00000000 0000803F"
                   " 00000000 00000040 00000000 01 01000080 01 0000803F 0000803F 0000803F 00")),
        golden("Throw", Throw{0x0105, {0, 0, 0}, {1, 2, 3}},
               hex("16 0501 00000000 00000000 00000000 0000803F 00000040 00004040")),
        golden("Radio", Radio{2, 3}, hex("17 02 03")),
        golden("UseSkill", UseSkill{4, {0, 1, 0}}, hex("33 04 00000000 0000803F 00000000")),
        golden("PickClass", PickClass{5}, hex("34 05")),
        golden("Spray", Spray{{1, 2, 3}, {0, 0, 1}},
               hex("3D 0000803F 00000040 00004040 00000000 00000000 0000803F")),
        golden("DropWeapon", DropWeapon{1, 30, 90}, hex("A0 01 1E00 5A00")),
        golden("PickUpWeapon", PickUpWeapon{1, 2, 3, 4}, hex("A1 0100 0200 0300 0400")),
        golden("UseHorrorItem", UseHorrorItem{6}, hex("A4 06")),
        golden("CannonUse", CannonUse{2, 1, {0, 0, -1}}, hex("A5 02 01 00000000 00000000 000080BF")),
    });
}

// Pins the server's bytes, mostly with small distinct numbers so that swapped fields are easy to
// spot in the hex.
TEST(MatchMessages, GoldenBytesToClient) {
    MatchLoad load;
    load.seed = 0x11223344;
    // The loadout is six two-byte entries with no count in front, while the parts list does have
    // one: 01, then 00 C0 for 0xC000.
    load.players = {MatchLoad::Player{1, "A", 0, 2, {{1, 2, 3, 0xFFFF, 0xFFFF, 0xFFFF}}, 100, 3, {0xC000}, 4, 0x0108}};
    RewardLine provisional;
    provisional.soldier = 5;
    provisional.won = true;
    provisional.spare = 1;
    ModeState mode;
    mode.phase = 1;
    mode.seconds_left = 2;
    // Only the first and last counters are set, which shows that all six are sent in order, two
    // bytes each, without a count.
    mode.counters = {1, 0, 0, 0, 0, -1};
    mode.objects = {ModeObject{11, 1, 2, 3, 9, {0, 0, 0}, 140, 0, 1}};
    mode.markers = {ModeMarker{4, 2, 5, 1, 0x20, 200, 0.5f}};
    // The five waits are floats and also go without a count; 9999 appears as 00 3C 1C 46, just
    // before the three single bytes.
    mode.power_waits = {0, 0, 0, 0, 9999};
    mode.streak = 3;
    mode.kills_on_killer = 4;
    mode.deaths_by_killer = 5;
    // In a score entry two zero bytes stand between the 5 and 0x00010002, with no value in the
    // initialiser to match them. They belong to the layout, and dropping them would shift the
    // fields that follow.
    run_all({
        golden("MatchLoad", load,
               hex("4E  0B 4C6574277320706C617921 00 00 07 6D697373696C65 10 05 03 00 01 01 01 00 00 01 00 00 00 00"
                   "  44332211 00000000 01"
                   "  01000000 01 41 00 02 0100 0200 0300 FFFF FFFF FFFF 64000000 03 01 00C0 0400 0801")),
        golden("MatchBegin", MatchBegin{0x01020304}, hex("4F 04030201")),
        golden("Snapshot empty", Snapshot{1, 0, {}}, hex("50 01000000 00000000 00")),
        golden("Snapshot", Snapshot{5, 1, {SnapshotItem{1, {1, 2, 3}, {0, 0, 0}, -180, 0, 0x81, 100, -1}}},
               hex("50 05000000 0000803F 01  01000000 0000803F 00000040 00004040 00000000 00000000 00000000"
                   " 0080 0000 8100 6400 FFFF")),
        golden("Spawn", Spawn{0x80000002, 1, 3, 100, 4, {{1, 2, 3, 4, 0xFFFF, 0xFFFF}}, true, {1, 2, 3}, -90},
               hex("51 02000080 01 03 6400 04 0100 0200 0300 0400 FFFF FFFF 01 0000803F 00000040 00004040 00C0")),
        golden("Damage", Damage{1, 2, 30, 70, 1, {0, 0, 100}},
               hex("52 01000000 02000000 1E00 4600 01 00000000 00000000 0000C842")),
        golden("Kill", Kill{1, 2, 0xFFFF, 0x2001, 55}, hex("53 01000000 02000000 FFFF 0120 3700")),
        golden("ShotFx", ShotFx{3, 5, {1, 0, 0}, {0, 0, 1}},
               hex("54 03000000 0500 0000803F 00000000 00000000 00000000 00000000 0000803F")),
        golden("GrenadeFx", GrenadeFx{3, 0x0102, {1, 1, 1}, {0, 0, 0}, true},
               hex("55 03000000 0201 0000803F 0000803F 0000803F 00000000 00000000 00000000 01")),
        golden("RoundStart", RoundStart{1, 180}, hex("56 01 00003443")),
        golden("RoundEnd", RoundEnd{0, 2, 3, 1}, hex("57 00 02 03 01")),
        golden("Score", Score{2, -1, {ScoreEntry{1, 2, 3, 4, 5, 0x00010002, 6, 7}}},
               hex("58 0200 FFFF 01 01000000 0200 0300 0400 0500 0000 02000100 0600 0700")),
        golden("MatchOver", MatchOver{1, 0, {}, {provisional}, 77, false},
               hex("59 01 00000000 00 01 05000000 00000000 00000000 00 00 FF 6400 6400 01 0000 00 0000 01 00 19"
                   " 4D000000 00")),
        golden("RadioFx", RadioFx{0x10, 1, 2}, hex("5E 10000000 01 02")),
        golden("ModeState", mode,
               hex("68 01 00000040 0100 0000 0000 0000 0000 FFFF"
                   " 01 0B 01 02 03 09000000 00000000 00000000 00000000 00000C43 00000000 0000803F"
                   " 01 04000000 02 05 01 20 C800 0000003F"
                   " 00000000 00000000 00000000 00000000 003C1C46 03 04 05")),
        golden("ModeEvent", ModeEvent{14, 5, 6, 1, 2, {0, 0, 0}},
               hex("69 0E 05000000 06000000 01 02 00000000 00000000 00000000")),
        golden("SprayFx", SprayFx{7, 3, {1, 2, 3}, {0, 0, 1}},
               hex("71 07000000 0300 0000803F 00000040 00004040 00000000 00000000 0000803F")),
        golden("Rearm", Rearm{8, 0, -1, 30, 90}, hex("73 08000000 00 FFFF 1E00 5A00")),
        golden("SpecialPoint", SpecialPoint{9, 8, 500}, hex("75 09000000 08 F401")),
        golden("HorrorItemUsed", HorrorItemUsed{9, 0, 2}, hex("76 09000000 00 0200")),
        golden("CannonFx", CannonFx{1, 9, {0, 80, 0}, {0, 0, 1550}},
               hex("77 01 09000000 00000000 0000A042 00000000 00000000 00000000 00C0C144")),
    });
}

// Encodes a message, then cuts it or pads it with zeros to the given size. The size includes the
// code byte, so a case named for 3 payload bytes passes 4.
template <class T>
Bytes resized(T message, size_t size) {
    Bytes b = encode(message);
    b.resize(size, 0);
    return b;
}

// Fixed-size messages must match their length exactly. RoundStart is 1 code byte, 1 byte and a
// 4-byte float, so 6 is accepted while 5 and 7 are refused. LoadDone has no fields and tolerates
// trailing bytes.
TEST(MatchMessages, ExactLengths) {
    struct Case {
        const char* name;
        // Each case decodes a different type, so the call is wrapped in a function to let them
        // share one table.
        std::function<bool()> taken;
        bool expected;
    } cases[] = {
        {"RoundStart 5", [] { return decodes<RoundStart>(resized(RoundStart{}, 5)); }, false},
        {"RoundStart 6", [] { return decodes<RoundStart>(resized(RoundStart{}, 6)); }, true},
        {"RoundStart 7", [] { return decodes<RoundStart>(resized(RoundStart{}, 7)); }, false},
        {"RoundEnd 4", [] { return decodes<RoundEnd>(resized(RoundEnd{}, 4)); }, false},
        {"RoundEnd 6", [] { return decodes<RoundEnd>(resized(RoundEnd{}, 6)); }, false},
        {"RadioFx 6", [] { return decodes<RadioFx>(resized(RadioFx{}, 6)); }, false},
        {"RadioFx 8", [] { return decodes<RadioFx>(resized(RadioFx{}, 8)); }, false},
        {"SpecialPoint 7", [] { return decodes<SpecialPoint>(resized(SpecialPoint{}, 7)); }, false},
        {"SpecialPoint 9", [] { return decodes<SpecialPoint>(resized(SpecialPoint{}, 9)); }, false},
        {"HorrorItemUsed 7", [] { return decodes<HorrorItemUsed>(resized(HorrorItemUsed{}, 7)); }, false},
        {"HorrorItemUsed 9", [] { return decodes<HorrorItemUsed>(resized(HorrorItemUsed{}, 9)); }, false},
        {"Radio of 3 payload bytes", [] { return decodes<Radio>(resized(Radio{}, 4)); }, false},
        {"PickClass of 2 payload bytes", [] { return decodes<PickClass>(resized(PickClass{}, 3)); }, false},
        {"DropWeapon of 4 payload bytes", [] { return decodes<DropWeapon>(resized(DropWeapon{}, 5)); }, false},
        {"PickUpWeapon of 9 payload bytes", [] { return decodes<PickUpWeapon>(resized(PickUpWeapon{}, 10)); }, false},
        {"UseHorrorItem of 0 payload bytes", [] { return decodes<UseHorrorItem>(resized(UseHorrorItem{}, 1)); }, false},
        {"LoadDone with trailing bytes", [] { return decodes<LoadDone>(hex("13 00 00")); }, true},
        {"Snapshot of 10 bytes", [] { return decodes<Snapshot>(resized(Snapshot{}, 10)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.taken(), c.expected);
    }
    // An empty snapshot is 1 + 4 + 4 + 1 = 10 bytes, so the 10-byte case above is a whole message
    // and not a padded one.
    EXPECT_EQ(encode(Snapshot{}).size(), 10u);
}

// The messages have the right length and code, which leaves the infinite or NaN float as the
// reason for refusal. Cases cover single floats, vectors, an array and list items.
TEST(MatchMessages, NonFiniteFloatsAreRefused) {
    struct Case {
        const char* name;
        std::function<bool()> taken;
    } cases[] = {
        {"Damage at infinity", [] { return decodes<Damage>(encode(Damage{1, 2, 3, 4, 5, {kInf, 0, 0}})); }},
        {"Input position NaN", [] { return decodes<Input>(encode(with<Input>([](Input& m) { m.position = {0, kNaN, 0}; }))); }},
        {"Input velocity", [] { return decodes<Input>(encode(with<Input>([](Input& m) { m.velocity = {0, 0, -kInf}; }))); }},
        {"Shoot claim point", [] {
             // Here the bad float sits inside a claim, so checking only the shot's own vectors
             // would not be enough.
             return decodes<Shoot>(encode(with<Shoot>([](Shoot& m) { m.claims = {HitClaim{1, 1, {kNaN, 0, 0}, 0}}; })));
         }},
        {"Snapshot seconds", [] { return decodes<Snapshot>(encode(Snapshot{1, kNaN, {}})); }},
        {"RoundStart seconds", [] { return decodes<RoundStart>(encode(RoundStart{1, kInf})); }},
        {"ModeState power wait", [] { return decodes<ModeState>(encode(with<ModeState>([](ModeState& m) { m.power_waits[2] = kNaN; }))); }},
        {"ModeState object", [] {
             // The infinity is in a plain float of a list item, outside its position vector.
             return decodes<ModeState>(encode(with<ModeState>([](ModeState& m) { m.objects = {ModeObject{0, 0, 0, 0, 0, {}, 0, kInf, 0}}; })));
         }},
        {"Spray normal", [] { return decodes<Spray>(encode(Spray{{0, 0, 0}, {kNaN, 0, 0}})); }},
        {"CannonFx velocity", [] { return decodes<CannonFx>(encode(CannonFx{1, 2, {0, 0, 0}, {kInf, 0, 0}})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.taken());
    }
}

// Tests caps from both sides: the reader drops a message that goes over, while the writer shortens
// the list or name so that its own output is accepted.
TEST(MatchMessages, ListCapsAndRosterNames) {
    // 17 claims are dropped whole; the writer never sends more than 16.
    const auto shoot_with = [](size_t claims) {
        // Builds a shot with any number of claims, since encode would stop at 16. It relies on the
        // claims being the last thing in the message.
        Bytes out = encode(Shoot{});
        out.pop_back();  // the empty claim count
        Writer w(out);
        // The writer appends to the same buffer, so the new count lands where the removed zero was
        // and the claims follow it.
        w.varint(claims);
        for (size_t i = 0; i < claims; ++i) write(w, HitClaim{});
        return out;
    };
    // Both calls use the same builder, so the accepted 16 shows the layout is right and only the
    // count makes 17 fail.
    EXPECT_TRUE(decodes<Shoot>(shoot_with(16)));
    EXPECT_FALSE(decodes<Shoot>(shoot_with(17)));
    Shoot back;
    ASSERT_TRUE(decode(encode(with<Shoot>([](Shoot& m) { m.claims.resize(20); })), back));
    EXPECT_EQ(back.claims.size(), 16u);

    // A roster name of 20 bytes arrives as its first 16; a name of 17 on the wire fails the read.
    MatchLoad load;
    load.players.resize(1);
    load.players[0].name = "ABCDEFGHIJKLMNOPQRST";
    MatchLoad load_back;
    ASSERT_TRUE(decode(encode(load), load_back));
    EXPECT_EQ(load_back.players[0].name, "ABCDEFGHIJKLMNOP");
    Bytes bytes = encode(load);
    // Counts back from the end of the message over the only player: name length, 16 name bytes,
    // team, force, 12 bytes of loadout, 4 of xp, profile byte, empty parts count, 2 of spray and 2
    // of flags, 41 in all. A new field in the player must be added to this sum.
    const size_t name_at = bytes.size() - (1 + 16 + 1 + 1 + 12 + 4 + 1 + 1 + 2 + 2);
    // Stops the test if the offset no longer points at the name's length byte, before the lines
    // below alter the wrong place.
    ASSERT_EQ(bytes[name_at], 16);
    bytes[name_at] = 17;
    // The extra letter goes right after the 16 existing ones, so length and text agree and the
    // fields behind stay aligned. Only the cap can then refuse the name.
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(name_at) + 17, 'Q');
    EXPECT_FALSE(decodes<MatchLoad>(bytes));

    // The password never goes out with the set-up.
    load.settings.password = "secret";
    ASSERT_TRUE(decode(encode(load), load_back));
    EXPECT_TRUE(load_back.settings.password.empty());

    // Lists over their caps: 25 snapshot items, 97 mode objects, 25 markers.
    Bytes snap = hex("50 00000000 00000000 19");
    // Hex 19 in the header is the count of 25. The zeroed items supply exactly the bytes it
    // promises, so the message is not refused for being short.
    snap.resize(snap.size() + 25 * SnapshotItem::kBytes, 0);
    EXPECT_FALSE(decodes<Snapshot>(snap));
    Snapshot snap_back;
    ASSERT_TRUE(decode(encode(with<Snapshot>([](Snapshot& m) { m.items.resize(30); })), snap_back));
    EXPECT_EQ(snap_back.items.size(), 24u);
    // The parts are code, phase and seconds, 12 bytes for six counters, count 61 (97) with its
    // objects, an empty marker list, then 20 bytes for five waits and 3 single bytes.
    Bytes mode = cat({hex("68 00 00000000"), Bytes(12, 0), hex("61"), Bytes(97 * ModeObject::kBytes, 0),
                      hex("00"), Bytes(20 + 3, 0)});
    EXPECT_FALSE(decodes<ModeState>(mode));
    mode = cat({hex("68 00 00000000"), Bytes(12, 0), hex("60"), Bytes(96 * ModeObject::kBytes, 0),
                hex("00"), Bytes(20 + 3, 0)});
    // The same layout with 96 objects is accepted, which proves that the refusal above comes from
    // the count.
    EXPECT_TRUE(decodes<ModeState>(mode));
    // This time the object list is empty and hex 19 asks for 25 markers.
    mode = cat({hex("68 00 00000000"), Bytes(12, 0), hex("00 19"), Bytes(25 * ModeMarker::kBytes, 0), Bytes(20 + 3, 0)});
    EXPECT_FALSE(decodes<ModeState>(mode));
}

// These checks need no match state, only the fields of the message itself, and the cases sit on
// both sides of each boundary.
TEST(MatchMessages, RulesThatDependOnTheMessageAlone) {
    // Speed is judged on x and z together, with 1,600 still allowed. 960² + 1,280² is exactly
    // 1,600² = 2,560,000, while 1,000² + 1,249² = 2,560,001 is one too many.
    struct SpeedCase {
        Vec3 velocity;
        bool ok;
    } speeds[] = {
        {{1600, 0, 0}, true},
        {{1600.5f, 0, 0}, false},
        {{960, 0, 1280}, true},     // exactly 1600 across two axes
        {{1000, 0, 1249}, false},   // just over
        {{0, 5000, 0}, true},       // falling does not count
        {{-1600, -9000, 0}, true},
    };
    for (const SpeedCase& c : speeds) {
        Input in;
        in.velocity = c.velocity;
        EXPECT_EQ(in.speed_ok(), c.ok) << c.velocity.x << " " << c.velocity.z;
    }

    // The page size is taken from the rules, so the boundary cases keep working when lines are
    // added to the page.
    const uint8_t page0 = lkv::radio_page_size(0);
    // With an empty page, page0 - 1 would turn into 255 in the cast below and the second case
    // would make no sense.
    ASSERT_GT(page0, 0);
    struct RadioCase {
        Radio radio;
        bool ok;
    } radios[] = {
        {{0, 0}, true},
        {{0, static_cast<uint8_t>(page0 - 1)}, true},
        {{0, page0}, false},  // a line equal to the page's size
        {{4, 0}, false},
        {{255, 0}, false},
    };
    for (const RadioCase& c : radios) {
        // The casts make the failure text show numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(c.radio.line_ok(), c.ok) << int(c.radio.page) << " " << int(c.radio.line);
    }

    // A normal need not have length 1: lengths of 0.5 and 1.5 pass, while 0, 0.49 and 1.6 fail.
    // The sign of the direction does not matter.
    struct SprayCase {
        Vec3 normal;
        bool ok;
    } sprays[] = {
        {{0, 0, 0}, false},
        {{0, 0, 1}, true},
        {{0.5f, 0, 0}, true},
        {{0, -1.5f, 0}, true},
        {{0, 0.49f, 0}, false},
        {{1.6f, 0, 0}, false},
    };
    for (const SprayCase& c : sprays) {
        // The extra brackets are needed because the preprocessor would otherwise split the macro's
        // argument at the comma inside the braces.
        EXPECT_EQ((Spray{{}, c.normal}.normal_ok()), c.ok) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    }

    EXPECT_TRUE(DropWeapon{0}.slot_ok());
    EXPECT_TRUE(DropWeapon{1}.slot_ok());
    // Slots 0 and 1 are the valid ones, so 2 is the first value refused.
    EXPECT_FALSE(DropWeapon{2}.slot_ok());
}

}  // namespace
