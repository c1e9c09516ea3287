#pragma once
// Match messages a running match sends to the players of its room (and appends to its
// recording). Every float must be finite; angles travel as Angle16.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Proto/records.h"

namespace lkv::proto {

// The match messages: what a running match sends to the players of its room, in code order.
// The Session queues them unread for the match world, which reads each whole in its own route.
// A momentary message is only seen or heard the moment it comes (a trace, a sound), so a
// recording skipped through to a later time leaves it out; the others build the match's state.
struct MatchMessage {
    Msg code;
    bool momentary;
};

inline constexpr MatchMessage kMatchMessages[] = {
    {Msg::MatchBegin, false},   {Msg::Snapshot, false},     {Msg::Spawn, false},
    {Msg::Damage, true},        {Msg::Kill, false},         {Msg::ShotFx, true},
    {Msg::GrenadeFx, true},     {Msg::RoundStart, false},   {Msg::RoundEnd, false},
    {Msg::Score, false},        {Msg::MatchOver, false},    {Msg::RadioFx, true},
    {Msg::ModeState, false},    {Msg::ModeEvent, false},    {Msg::SprayFx, false},
    {Msg::Rearm, false},        {Msg::SpecialPoint, false}, {Msg::HorrorItemUsed, false},
    {Msg::CannonFx, false},
};

// The list's row of a code; null for a code that is no match message.
constexpr const MatchMessage* match_message(uint8_t code) {
    for (const MatchMessage& m : kMatchMessages)
        if (static_cast<uint8_t>(m.code) == code) return &m;
    return nullptr;
}
// Whether the code is on the list (for checks at compile time, which take no pointer's
// comparison with null under the sanitizers).
constexpr bool is_match_message(uint8_t code) {
    for (const MatchMessage& m : kMatchMessages)
        if (static_cast<uint8_t>(m.code) == code) return true;
    return false;
}

namespace detail {
constexpr bool match_messages_are_sound() {
    for (size_t i = 0; i < std::size(kMatchMessages); ++i) {
        // By index, not through message_info's pointer: with the sanitizers on, g++ does not take
        // a pointer's comparison with null as a constant.
        const uint8_t row = kRowByCode[static_cast<uint8_t>(kMatchMessages[i].code)];
        if (row == 0) return false;
        const MsgInfo& info = kMessages[row - 1];
        if (info.dir != Dir::ToClient || info.body == Body::NoMessage) return false;
        if (i > 0 && kMatchMessages[i - 1].code >= kMatchMessages[i].code) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::match_messages_are_sound(), "match messages travel to the client, in code order, each once");

// The client re-seeds its shot generator with the MatchLoad seed XOR this.
constexpr uint32_t kShotSeedMix = 0x5F17;

struct MatchLoad {
    static constexpr Msg kCode = Msg::MatchLoad;
    static constexpr size_t kPlayers = 24;
    // Bonus flag bits of a roster entry.
    enum Bonus : uint16_t {
        BonusEffect1 = 0x1, BonusEffect2 = 0x2, BonusEffect10 = 0x4, BonusXp = 0x8,
        BonusSet2 = 0x10, BonusSet5 = 0x20, BonusEvent300 = 0x40, BonusEvent500 = 0x80,
        BonusEvent = 0x100,
    };
    struct Player {
        static constexpr size_t kName = 16, kParts = 32;
        uint32_t id = 0;
        std::string name;
        uint8_t team = 0;  // 0 red, 1 blue, 3 watching
        uint8_t force = 0;
        lkv::Loadout loadout;
        uint32_t shown_xp = 0;
        uint8_t profile_byte = 0;
        std::vector<uint16_t> parts;
        int16_t spray = 0;  // 1..16, 0 for none
        uint16_t bonus_flags = 0;
        bool operator==(const Player&) const = default;
    };
    lkv::RoomSettings settings;  // the password never goes out
    uint32_t seed = 0;
    uint32_t own_id = 0;  // 0 in the recording's copy
    std::vector<Player> players;
    bool operator==(const MatchLoad&) const = default;
};

struct MatchBegin {
    static constexpr Msg kCode = Msg::MatchBegin;
    uint32_t tick = 0;
    bool operator==(const MatchBegin&) const = default;
};

// One soldier in a snapshot: 38 bytes.
struct SnapshotItem {
    static constexpr size_t kBytes = 38;
    static constexpr uint16_t kAlive = 0x1, kHidden = 0x80;
    uint32_t id = 0;
    eng::Vec3 position;
    eng::Vec3 velocity;
    float yaw = 0;
    float pitch = 0;
    uint16_t flags = 0;
    uint16_t health = 0;  // 0..65535
    int16_t weapon = kNoWeapon;
    bool operator==(const SnapshotItem&) const = default;
};

struct Snapshot {
    static constexpr Msg kCode = Msg::Snapshot;
    static constexpr size_t kItems = 24;
    uint32_t tick = 0;
    float seconds_left = 0;
    std::vector<SnapshotItem> items;
    bool operator==(const Snapshot&) const = default;
};

struct Spawn {
    static constexpr Msg kCode = Msg::Spawn;
    uint32_t id = 0;
    uint8_t team = 0;
    uint8_t spawn_index = 0;
    uint16_t health = 100;
    uint8_t force = 0;
    lkv::Loadout loadout;
    bool has_position = false;  // else the client uses the spawn point
    eng::Vec3 position;
    float yaw = 0;
    bool operator==(const Spawn&) const = default;
};

struct Damage {
    static constexpr Msg kCode = Msg::Damage;
    uint32_t attacker = 0;
    uint32_t victim = 0;
    uint16_t damage = 0;
    uint16_t health = 0;  // the victim's, after the hit
    uint8_t zone = 0;     // 1 head, 5 a fall
    eng::Vec3 attacker_position;
    bool operator==(const Damage&) const = default;
};

struct Kill {
    static constexpr Msg kCode = Msg::Kill;
    enum Flag : uint16_t {
        HeadShot = 0x1, Blast = 0x2, Melee = 0x4, Suicide = 0x8, Second = 0x10, Third = 0x20,
        FourthOrLater = 0x40, Revenge = 0x80, ThroughObstacle = 0x100, Infection = 0x200,
        RoleHolder = 0x400, TeamKill = 0x1000, Fall = 0x2000,
    };
    uint32_t killer = 0;
    uint32_t victim = 0;
    uint16_t weapon = kNoWeaponNumber;
    uint16_t flags = 0;
    uint16_t killer_health = 0;
    bool operator==(const Kill&) const = default;
};

struct ShotFx {
    static constexpr Msg kCode = Msg::ShotFx;
    uint32_t shooter = 0;
    int16_t weapon = kNoWeapon;
    eng::Vec3 origin;
    eng::Vec3 end;
    bool operator==(const ShotFx&) const = default;
};

struct GrenadeFx {
    static constexpr Msg kCode = Msg::GrenadeFx;
    uint32_t thrower = 0;
    int16_t weapon = kNoWeapon;
    eng::Vec3 position;
    eng::Vec3 velocity;    // zero at a blast
    bool went_off = false;  // clear: thrown; set: exploded here
    bool operator==(const GrenadeFx&) const = default;
};

struct RoundStart {
    static constexpr Msg kCode = Msg::RoundStart;
    uint8_t round = 1;
    float seconds_left = 0;
    bool operator==(const RoundStart&) const = default;
};

struct RoundEnd {
    static constexpr Msg kCode = Msg::RoundEnd;
    uint8_t winner = 2;  // 0 red, 1 blue, anything else a draw
    uint8_t reason = 0;
    uint8_t red_wins = 0;
    uint8_t blue_wins = 0;
    bool operator==(const RoundEnd&) const = default;
};

// One soldier's match counters: 22 bytes. A reserved int16 after points always goes out as 0.
struct ScoreEntry {
    static constexpr size_t kBytes = 22;
    uint32_t id = 0;
    int16_t kills = 0;
    int16_t deaths = 0;
    int16_t assists = 0;
    int16_t points = 0;
    int32_t mode_score = 0;
    int16_t mode_count = 0;
    int16_t head_shots = 0;
    bool operator==(const ScoreEntry&) const = default;
};

struct Score {
    static constexpr Msg kCode = Msg::Score;
    static constexpr size_t kEntries = 24;
    int16_t red_wins = 0;
    int16_t blue_wins = 0;
    std::vector<ScoreEntry> entries;
    bool operator==(const Score&) const = default;
};

struct MatchOver {
    static constexpr Msg kCode = Msg::MatchOver;
    static constexpr size_t kEntries = 24;
    uint8_t winner = 2;       // 0 red, 1 blue, 2 equal or no sides
    uint32_t winner_id = 0;   // modes without sides
    std::vector<ScoreEntry> scores;
    std::vector<RewardLine> rewards;  // provisional; the real ones follow in MatchRewards
    uint32_t match_id = 0;    // when recorded, else 0
    bool no_progress = false;
    bool operator==(const MatchOver&) const = default;
};

struct RadioFx {
    static constexpr Msg kCode = Msg::RadioFx;
    uint32_t sender = 0;
    uint8_t group = 0;
    uint8_t line = 0;
    bool operator==(const RadioFx&) const = default;
};

// One object of the match's world-object list: 32 bytes.
struct ModeObject {
    static constexpr size_t kBytes = 32;
    static constexpr uint8_t kDroppedWeapon = 10, kCannon = 11;
    uint8_t kind = 0;
    uint8_t team = 0;
    uint8_t state = 0;
    uint8_t index = 0;
    uint32_t value = 0;
    eng::Vec3 position;
    float a = 0;
    float b = 0;
    float seconds_left = 0;
    bool operator==(const ModeObject&) const = default;
};

// One soldier's mode state: 14 bytes.
struct ModeMarker {
    static constexpr size_t kBytes = 14;
    uint32_t id = 0;
    uint8_t role = 0;
    uint8_t undead_kind = 0;
    uint8_t level = 0;
    uint8_t effects = 0;
    uint16_t max_health = 100;
    float seconds_left = 0;
    bool operator==(const ModeMarker&) const = default;
};

struct ModeState {
    static constexpr Msg kCode = Msg::ModeState;
    static constexpr size_t kObjects = 96, kMarkers = 24;
    uint8_t phase = 0;
    float seconds_left = 0;
    std::array<int16_t, 6> counters{};
    std::vector<ModeObject> objects;
    std::vector<ModeMarker> markers;
    std::array<float, 5> power_waits{};
    uint8_t streak = 0;            // the receiver's counter raised by the kill bookkeeping
    uint8_t kills_on_killer = 0;   // the receiver against his last killer
    uint8_t deaths_by_killer = 0;
    bool operator==(const ModeState&) const = default;
};

struct ModeEvent {
    static constexpr Msg kCode = Msg::ModeEvent;
    uint8_t kind = 0;  // 1..24
    uint32_t soldier = 0;
    uint32_t value = 0;
    uint8_t a = 0;
    uint8_t b = 0;
    eng::Vec3 position;
    bool operator==(const ModeEvent&) const = default;
};

struct SprayFx {
    static constexpr Msg kCode = Msg::SprayFx;
    uint32_t sprayer = 0;
    int16_t spray = 0;
    eng::Vec3 point;
    eng::Vec3 normal;
    bool operator==(const SprayFx&) const = default;
};

struct Rearm {
    static constexpr Msg kCode = Msg::Rearm;
    uint32_t soldier = 0;
    uint8_t slot = 0;  // 0..5
    int16_t weapon = kNoWeapon;
    uint16_t magazine = 0;
    uint16_t reserve = 0;
    bool operator==(const Rearm&) const = default;
};

struct SpecialPoint {
    static constexpr Msg kCode = Msg::SpecialPoint;
    uint32_t soldier = 0;
    uint8_t mission = 0;  // 0..8
    uint16_t sp = 0;
    bool operator==(const SpecialPoint&) const = default;
};

struct HorrorItemUsed {
    static constexpr Msg kCode = Msg::HorrorItemUsed;
    uint32_t soldier = 0;
    uint8_t item = 0;  // 0..6
    uint16_t left = 0;
    bool operator==(const HorrorItemUsed&) const = default;
};

struct CannonFx {
    static constexpr Msg kCode = Msg::CannonFx;
    uint8_t cannon = 0;
    uint32_t soldier = 0;
    eng::Vec3 muzzle;
    eng::Vec3 velocity;
    bool operator==(const CannonFx&) const = default;
};

void write(Writer& w, const MatchLoad::Player& m);
void read(Reader& r, MatchLoad::Player& m);
void write(Writer& w, const MatchLoad& m);
void read(Reader& r, MatchLoad& m);
void write(Writer& w, const MatchBegin& m);
void read(Reader& r, MatchBegin& m);
void write(Writer& w, const SnapshotItem& m);
void read(Reader& r, SnapshotItem& m);
void write(Writer& w, const Snapshot& m);
void read(Reader& r, Snapshot& m);
void write(Writer& w, const Spawn& m);
void read(Reader& r, Spawn& m);
void write(Writer& w, const Damage& m);
void read(Reader& r, Damage& m);
void write(Writer& w, const Kill& m);
void read(Reader& r, Kill& m);
void write(Writer& w, const ShotFx& m);
void read(Reader& r, ShotFx& m);
void write(Writer& w, const GrenadeFx& m);
void read(Reader& r, GrenadeFx& m);
void write(Writer& w, const RoundStart& m);
void read(Reader& r, RoundStart& m);
void write(Writer& w, const RoundEnd& m);
void read(Reader& r, RoundEnd& m);
void write(Writer& w, const ScoreEntry& m);
void read(Reader& r, ScoreEntry& m);
void write(Writer& w, const Score& m);
void read(Reader& r, Score& m);
void write(Writer& w, const MatchOver& m);
void read(Reader& r, MatchOver& m);
void write(Writer& w, const RadioFx& m);
void read(Reader& r, RadioFx& m);
void write(Writer& w, const ModeObject& m);
void read(Reader& r, ModeObject& m);
void write(Writer& w, const ModeMarker& m);
void read(Reader& r, ModeMarker& m);
void write(Writer& w, const ModeState& m);
void read(Reader& r, ModeState& m);
void write(Writer& w, const ModeEvent& m);
void read(Reader& r, ModeEvent& m);
void write(Writer& w, const SprayFx& m);
void read(Reader& r, SprayFx& m);
void write(Writer& w, const Rearm& m);
void read(Reader& r, Rearm& m);
void write(Writer& w, const SpecialPoint& m);
void read(Reader& r, SpecialPoint& m);
void write(Writer& w, const HorrorItemUsed& m);
void read(Reader& r, HorrorItemUsed& m);
void write(Writer& w, const CannonFx& m);
void read(Reader& r, CannonFx& m);

}  // namespace lkv::proto
