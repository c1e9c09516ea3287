#pragma once
// The byte language of the match fuzz driver (match_fuzz_driver.h), and a writer of inputs in it:
// scripted games of each mode that reach deep into the mode rules (a bomb planted and defused, an
// item carried home, a stronghold taken, a cannon fired, a hostage rescued). They seed the fuzz
// target (make_fuzz_seeds) and are the fixed inputs of the driver's test. Header only and free of
// the match's own headers, so the seed writer can use it without linking the server.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lkvs::fuzzing {

// The first input byte picks the mode (byte % 12) and, in Team Battle, the map's objective kind
// (1 + byte / 12 % 4); the second the target (byte & 3: rounds 1, 2, 3, 1 in modes of rounds,
// else points or kills 5, 30, 100, none), the bots' skill (byte >> 2 & 3), whether the map arrives
// only with the first tick of the round (byte & 0x10), whether peer 5 joins to play rather than to
// watch (byte & 0x20) and each human's stock of every horror item (byte >> 6). Rounds last two
// minutes. Then steps follow, each an operation
// byte (taken % kOps), a sender byte (Who) and the operation's own bytes.
enum Op : uint8_t {
    OpRaw = 0,     // n, then n bytes handed to the match as they are
    OpCoded,       // code pick, n, then n bytes behind that in-match code
    OpInput,       // an Input of any values
    OpShoot,       // a Shoot of any values and up to 17 claims
    OpThrow,       // a Throw of any values
    OpTick,        // b: the clock moves b/64 s and the match ticks
    OpWait,        // b: the clock moves b/16 s without a tick
    OpLeave,       // b: LeaveMatch when b % 4 == 0
    OpPlace,       // use (b % 3 != 0: held), spot: an Input standing somewhere around an objective
    OpUseSkill,    // power (b % 11), aim
    OpHorrorItem,  // item (b % 9)
    OpPickClass,   // kind (b % 8)
    OpCannon,      // action (b % 4), cannon pick (0..5, 6, 255), aim
    OpDrop,        // slot (b % 3), magazine and reserve (16-bit each)
    OpPickUp,      // b & 1: walk to a spot first (spot follows), then the four 16-bit round counts
    OpRun,         // n, d: 1 + n % 32 ticks of (1 + d % 32)/120 s
    OpAimedShot,   // b, victim (Who): a hit claim on him, zone 1 + b % 5; b & 0x80: from next to him
    OpDue,         // pick, near: the clock to something due (a fuse, timer, cooldown) and a tick
    OpRadio,       // page (b % 5), line (b % 9)
    OpSpray,       // angle, reach (2 cm steps) from the eyes, normal length (hundredths)
    kOps
};

// Sender and victim bytes: humans 1..4 (1 and 3 red, 2 and 4 blue at the start), the bot, a
// peer id the match does not know, human 1 again, and peer 5, who joins once the round runs, to
// watch (team 3) or to play blue; he is loaded only once he sends LoadDone.
enum Who : uint8_t { Red1 = 0, Blue2 = 1, Red3 = 2, Blue4 = 3, Bot = 4, Nobody = 5, Watcher = 7 };

// Spots: around item `item` (its index in the match's list) or around a player, then
// one of these offsets.
enum Offset : uint8_t { AtCentre = 0, HalfIn, EdgeIn, JustOut, Above199, Above260, Off240, Far };

// Aims of the undead powers and the cannons.
enum Aim : uint8_t { AimNone = 0, AimTiny, AimUp, AimDown, AimAt, AimBytes, AimHuge, AimDenormal };

constexpr uint8_t kDueFixed = 6;
constexpr uint8_t kDuePerPlayer = 11;  // after the five power cooldowns

class FuzzScript {
public:
    // `target` is the second byte's pick (0..3).
    FuzzScript(uint8_t mode, uint8_t objective = 1, uint8_t target = 0, uint8_t horror_stock = 2, bool late_map = false,
               bool late_player = false) {
        const uint8_t setup = uint8_t(mode + (mode == 0 ? 12 * ((objective + 3) % 4) : 0));
        bytes_ = {setup, uint8_t((target & 3) | (late_map ? 0x10 : 0) | (late_player ? 0x20 : 0) | (horror_stock & 3) << 6)};
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

    FuzzScript& tick(uint8_t sixty_fourths = 8) { return put({OpTick, 0, sixty_fourths}); }
    FuzzScript& wait(uint8_t sixteenths) { return put({OpWait, 0, sixteenths}); }
    // `ticks` ticks (1..32) of `dt` 120ths of a second (1..32).
    FuzzScript& run(uint8_t ticks, uint8_t dt = 12) {
        return put({OpRun, 0, uint8_t(ticks - 1), uint8_t(dt - 1)});
    }
    // Ticks of 0.2 s for about that long.
    FuzzScript& seconds(double s) {
        for (int ticks = int(s * 5 + 0.999); ticks > 0; ticks -= 32) run(uint8_t(ticks < 32 ? ticks : 32), 24);
        return *this;
    }
    FuzzScript& leave(Who who) { return put({OpLeave, who, 0}); }
    FuzzScript& load_done(Who who) { return put({OpCoded, who, 0, 0}); }  // code pick 0: LoadDone
    FuzzScript& radio(Who who, uint8_t page, uint8_t line) { return put({OpRadio, who, page, line}); }
    // A spray `reach` cm ahead (2 cm steps) with a normal `normal` hundredths long.
    FuzzScript& spray(Who who, uint8_t reach, uint8_t normal = 100) { return put({OpSpray, who, 0, uint8_t(reach / 2), normal}); }
    // Standing at item `item` (or, with `at_player`, at that player) with the use key held or not.
    FuzzScript& place(Who who, uint8_t item, bool use_key, Offset offset = AtCentre, uint8_t angle = 0) {
        put({OpPlace, who, uint8_t(use_key ? 1 : 0)});
        return spot(item, offset, angle);
    }
    FuzzScript& place_at_player(Who who, Who other, bool use_key, Offset offset = AtCentre) {
        put({OpPlace, who, uint8_t(use_key ? 1 : 0), uint8_t(offset * 4 + 3), other, 0});
        return put({0});  // yaw
    }
    FuzzScript& skill(Who who, uint8_t power, Aim aim = AimNone, Who at = Red1) {
        put({OpUseSkill, who, power});
        return aim_bytes(aim, at);
    }
    FuzzScript& horror_item(Who who, uint8_t item) { return put({OpHorrorItem, who, item}); }
    FuzzScript& pick_class(Who who, uint8_t kind) { return put({OpPickClass, who, kind}); }
    // `cannon` is a pick: 0..5 name those cannons, 6 the number 6, 7 the number 255.
    FuzzScript& cannon(Who who, uint8_t action, uint8_t cannon, Aim aim = AimNone, Who at = Red1) {
        put({OpCannon, who, action, cannon});
        return aim_bytes(aim, at);
    }
    // Fire along (x, y, z) in cm: each as a coordinate byte, 16 × (byte − 128), so a multiple of 16
    // whose byte is not 0..3 mod 16 (those read as NaN, infinity, 3e38 and −1e7): 64..240,
    // 320..496, ..., 1600..1776 cm, and the same below zero.
    FuzzScript& fire(Who who, uint8_t cannon, int x, int y, int z) {
        return put({OpCannon, who, 2, cannon, AimBytes, coordinate(x), coordinate(y), coordinate(z)});
    }
    FuzzScript& drop(Who who, uint8_t slot, uint16_t magazine = 30, uint16_t reserve = 90) {
        put({OpDrop, who, slot});
        return put({uint8_t(magazine), uint8_t(magazine >> 8), uint8_t(reserve), uint8_t(reserve >> 8)});
    }
    // A pick-up standing at item `item` first.
    FuzzScript& pick_up_at(Who who, uint8_t item) {
        put({OpPickUp, who, 1});
        spot(item, AtCentre, 0);
        return put({30, 0, 12, 0, 90, 0, 36, 0});
    }
    // A hit claim on `victim` in body zone 1..5 (1 the head) with the weapon of the first filled
    // of the shooter's slots 0..2 from `slot` on; `close`: from right next to him.
    FuzzScript& aimed_shot(Who who, Who victim, uint8_t zone = 1, bool close = false, uint8_t slot = 0) {
        return put({OpAimedShot, who, uint8_t((zone + 4) % 5 | (slot & 3) << 3 | (close ? 0x80 : 0)), victim});
    }
    // The clock to the `pick`th due time plus near 0..3 (-1 ms, 0, +1 ms, +0.5 s), and a tick. The
    // list: the round's end, the mode clock, 3 s after it, 5 s after the state began, the treasure,
    // 11 s into the round (kDueFixed entries), then every item's timer in list order, then per
    // player by id his five power cooldowns and kDuePerPlayer other times: respawn, end of the kind
    // choice, speed, boost, rage, protection, 2 s after his spawn, 2, 3, 5 and 7 s of the use key.
    FuzzScript& due(uint8_t pick, uint8_t near = 2) { return put({OpDue, 0, pick, near}); }
    // Any bytes for the match, as they are.
    FuzzScript& raw(std::initializer_list<uint8_t> message) {
        put({OpRaw, 0, uint8_t(message.size())});
        return put(message);
    }

private:
    std::vector<uint8_t> bytes_;

    FuzzScript& put(std::initializer_list<uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    FuzzScript& spot(uint8_t item, Offset offset, uint8_t angle) { return put({uint8_t(offset * 4), item, angle, 0}); }
    static uint8_t coordinate(int cm) { return uint8_t(128 + cm / 16); }
    FuzzScript& aim_bytes(Aim aim, Who at) {
        put({aim});
        if (aim == AimAt) put({at});
        if (aim == AimBytes) put({0x85, 0x94, 0x85});  // (80, 320, 80) cm
        return *this;
    }
};

// A scripted game, the mode events (ModeEvent kinds) it must reach and other messages (by code)
// it must send.
struct NamedScript {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> reaches;
    std::vector<uint8_t> sends = {};
};

constexpr uint8_t kKill = 83, kRadioFx = 94, kSprayFx = 113, kRearm = 115, kHorrorItemUsed = 118, kCannonFx = 119;

// Each human in turn hits each other soldier `rounds` times (head and body in turn), with ticks
// between for the fire rate; `close`: from right next to him, with the first filled slot from
// `slot` (2: knives and claws).
inline FuzzScript& shootout(FuzzScript& s, bool close = false, uint8_t slot = 0, int rounds = 2) {
    for (Who shooter : {Red1, Blue2, Red3, Blue4}) {
        for (Who victim : {Red1, Blue2, Red3, Blue4, Bot}) {
            if (victim == shooter) continue;
            for (int r = 0; r < rounds; ++r) s.aimed_shot(shooter, victim, uint8_t(1 + r % 2), close, slot).run(3, 12);
        }
    }
    return s;
}

inline std::vector<NamedScript> fuzz_scripts() {
    std::vector<NamedScript> all;
    const uint8_t bomb = 2, bomb_timer = kDueFixed + 2;  // after the two sites
    {
        FuzzScript s(0, 1);
        s.load_done(Watcher).place(Watcher, 0, true).tick();  // a watcher at a site plants nothing
        s.place(Red1, 0, true).seconds(6).due(bomb_timer, 2);
        all.push_back({"bomb planted and gone off", s.bytes(), {0, 1, 4}});
    }
    {
        FuzzScript s(0, 1);
        s.leave(Bot).place(Red3, 1, true, HalfIn).seconds(2).place(Red3, 1, false).tick();  // let go half way
        s.place(Red1, 0, true, EdgeIn).seconds(6).place(Blue2, bomb, true).seconds(3);
        s.place(Blue2, bomb, true, Off240).tick().place(Blue4, bomb, true, Above199).seconds(8.4);
        all.push_back({"bomb planted and defused", s.bytes(), {0, 1, 2, 3}});
    }
    {
        FuzzScript s(0, 2);
        s.place(Blue2, 0, false).tick().place(Red1, 0, false).tick().leave(Red1).tick();
        s.place(Blue4, 0, false).seconds(4).place(Red3, 0, false).tick().place(Red3, 1, false).tick();
        all.push_back({"item taken, dropped, returned, brought home", s.bytes(), {5, 6, 7, 8}});
    }
    {
        FuzzScript s(0, 3, 2);
        s.place(Red1, 0, false).tick().place(Red3, 0, false, EdgeIn).tick();
        all.push_back({"escape", s.bytes(), {9}});
    }
    {
        FuzzScript s(0, 4);
        s.place(Blue2, 0, false).tick().place(Blue2, 1, false).tick().place(Blue2, 2, false).tick();
        all.push_back({"either side carries home", s.bytes(), {5, 8}});
    }
    {
        FuzzScript s(9);
        s.place(Red1, 0, false).seconds(10.6).place(Red3, 2, false).tick().place(Red3, 1, false).tick();
        s.place(Blue2, 0, false, HalfIn).seconds(11.5);
        all.push_back({"occupy", s.bytes(), {5, 8, 14}});
    }
    {
        // Three rounds: the host's powers and his self bomb end the first; claws in the second.
        FuzzScript s(6, 1, 2, 2);
        s.seconds(4).due(1, 2);
        for (Who w : {Red1, Blue2, Red3, Blue4}) {
            for (uint8_t power = 1; power <= 4; ++power) s.skill(w, uint8_t(power), Aim(power % 8), Blue2);
            for (uint8_t item = 1; item <= 6; ++item) s.horror_item(w, item);
        }
        s.seconds(2.2);
        for (Who w : {Red1, Blue2, Red3, Blue4}) s.skill(w, 5).skill(w, 5);
        s.seconds(6).due(1, 2);
        shootout(s, true, 2, 10);
        all.push_back({"horror hosts, powers, claws", s.bytes(), {13, 19, 12}, {kHorrorItemUsed}});
    }
    {
        FuzzScript s(10, 1, 3, 2);
        for (Who w : {Red1, Blue2, Red3, Blue4}) s.pick_class(w, 5);
        s.seconds(17);
        for (Who w : {Red1, Blue2, Red3, Blue4}) {
            s.place(w, 0, false).tick().place(w, 3, true).seconds(3);
            for (uint8_t power : {6, 8, 3}) s.skill(w, power, AimAt, Blue4);
            s.horror_item(w, 1).horror_item(w, 4);
        }
        shootout(s, true, 2, 6);
        // The undead come back as hunters and drillers (at level 2) and use their powers.
        for (Who w : {Red1, Blue2, Red3, Blue4}) s.pick_class(w, 6).pick_class(w, 4);
        s.seconds(7);
        for (Who w : {Red1, Blue2, Red3, Blue4}) {
            for (Who at : {Red1, Blue2, Red3, Blue4, Bot}) s.skill(w, 9, AimAt, at).skill(w, 7, AimAt, at).skill(w, 2);
        }
        all.push_back({"second horror: kinds, supplies, hostage, powers", s.bytes(), {12, 17, 18, 19, 22}, {kHorrorItemUsed}});
    }
    {
        // The host comes back as a hunter at once and snatches and jumps.
        FuzzScript s(10, 1, 3, 2);
        for (Who w : {Red1, Blue2, Red3, Blue4}) s.pick_class(w, 6);
        s.seconds(3);
        for (Who w : {Red1, Blue2, Red3, Blue4}) {
            for (Who at : {Red1, Blue2, Red3, Blue4, Bot}) {
                if (at != w) s.place_at_player(w, at, false, Off240).skill(w, 9, AimAt, at).skill(w, 2);
            }
        }
        all.push_back({"second horror: a hunter", s.bytes(), {19, 22}});
    }
    {
        FuzzScript s(11, 1, 3);
        s.place(Red1, 0, false).seconds(10.6);
        s.place(Blue2, 3, false, HalfIn).cannon(Blue2, 0, 0).cannon(Blue2, 2, 0, AimAt, Red1).seconds(8.6);
        s.cannon(Blue2, 2, 0, AimDown).run(2).cannon(Blue2, 2, 0, AimUp).seconds(8.6).cannon(Blue2, 1, 0);
        // Manned again, then fired from across the map before a tick lets the cannon go.
        s.cannon(Blue2, 0, 0).seconds(3.2).place_at_player(Blue2, Red1, false).cannon(Blue2, 2, 0, AimAt, Red1);
        // Cannon 2 on the floor, facing +x, with an enemy right in front of its muzzle; then a
        // ball from the deck out over the edge of the world, where it flies until it is too old.
        s.place(Red1, 5, false, HalfIn, 64).place(Blue2, 5, false).cannon(Blue2, 0, 2).fire(Blue2, 2, 160, 64, 64);
        s.tick().place(Blue4, 4, false, HalfIn).cannon(Blue4, 0, 1).fire(Blue4, 1, 1600, 1600, 64).seconds(10.5);
        // A treasure opener who lets go half way.
        s.due(kDueFixed + 9, 2).place(Red1, 9, true).seconds(1).place(Red1, 9, false).tick();
        s.due(kDueFixed + 9, 2).place(Red3, 9, true).seconds(4);
        all.push_back({"pirate strongholds, cannons, treasure", s.bytes(), {15, 16}, {kCannonFx}});
    }
    {
        // One human left when the hosts are due: the choice waits in steps of 5 s.
        FuzzScript s(6, 1, 3, 0);
        s.leave(Blue2).leave(Red3).leave(Blue4).leave(Bot).due(1, 2).due(1, 2);
        all.push_back({"horror with one human", s.bytes(), {}});
    }
    {
        // The map comes after the round began: its bomb sites are built late.
        FuzzScript s(0, 1, 0, 2, true);
        s.tick().place(Red1, 0, true).seconds(6);
        all.push_back({"bomb sites of a late map", s.bytes(), {0, 1}});
    }
    {
        FuzzScript s(8, 1, 3);
        s.seconds(3);
        shootout(s, true);
        s.place_at_player(Red1, Blue2, false).tick().place_at_player(Blue2, Red1, false).tick();
        all.push_back({"slayer pickups", s.bytes(), {21}});
    }
    {
        FuzzScript s(4);
        s.seconds(3);
        shootout(s, true, 0, 12);
        all.push_back({"captain down", s.bytes(), {11}});
    }
    {
        FuzzScript s(1, 1, 1, 2, false, true);
        s.load_done(Watcher).seconds(3).radio(Red1, 0, 2).radio(Blue2, 3, 7).spray(Red1, 100).spray(Red1, 100);
        shootout(s, true).drop(Red1, 0).pick_up_at(Blue2, 0);
        s.aimed_shot(Watcher, Red1, 1, true).drop(Watcher, 0).pick_up_at(Watcher, 0);
        all.push_back({"team deathmatch: a late joiner, radio, sprays, kills, weapons", s.bytes(), {},
                       {kKill, kRearm, kRadioFx, kSprayFx}});
    }
    return all;
}

}  // namespace lkvs::fuzzing
