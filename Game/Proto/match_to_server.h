#pragma once
// Match messages a player's client sends while it is in a match. Every float must be finite.
// Besides the wire, a few acceptance rules depend on the message alone; they are given here so
// that the match applies them the same way everywhere.
#include <cstdint>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Proto/wire.h"

namespace lkv::proto {

// Soldier ids: a player's peer id, or kBotBit | n for bot n.
constexpr uint32_t kBotBit = 0x80000000;
// Weapon numbers are int16; -1 is none.
constexpr int16_t kNoWeapon = -1;

struct LoadDone {
    static constexpr Msg kCode = Msg::LoadDone;
    bool operator==(const LoadDone&) const = default;
};

struct LeaveMatch {
    static constexpr Msg kCode = Msg::LeaveMatch;
    bool operator==(const LeaveMatch&) const = default;
};

struct Input {
    static constexpr Msg kCode = Msg::Input;
    static constexpr float kMaxHorizontalSpeed = 1600;  // cm/s
    // State flag bits the server reads itself.
    static constexpr uint16_t kAlive = 0x1, kOnGround = 0x4, kHidden = 0x80, kNoFallHarm = 0x100;
    static constexpr int16_t kActionHeld = 0x40;
    uint32_t counter = 0;
    eng::Vec3 position;
    eng::Vec3 velocity;  // cm/s
    float yaw = 0;       // degrees, sent as Angle16
    float pitch = 0;
    uint16_t flags = 0;
    uint8_t slot = 0;  // current weapon slot 0..5
    int16_t actions = 0;
    bool operator==(const Input&) const = default;
    // The horizontal speed is at most 1600 cm/s.
    bool speed_ok() const;
};

// One hit the shooter's client found: 18 bytes.
struct HitClaim {
    static constexpr size_t kBytes = 18;
    uint32_t victim = 0;
    uint8_t zone = 0;  // 1 head
    eng::Vec3 point;
    uint8_t depth = 0;  // cm of solid matter passed, 1..255; 0 for a clear line
    bool operator==(const HitClaim&) const = default;
};

struct Shoot {
    static constexpr Msg kCode = Msg::Shoot;
    static constexpr size_t kClaims = 16;
    uint32_t counter = 0;
    int16_t weapon = kNoWeapon;
    eng::Vec3 origin;  // the eye
    eng::Vec3 aim;     // unit direction
    eng::Vec3 end;     // the first pellet's impact or the end of its range
    std::vector<HitClaim> claims;
    bool operator==(const Shoot&) const = default;
};

struct Throw {
    static constexpr Msg kCode = Msg::Throw;
    int16_t weapon = kNoWeapon;
    eng::Vec3 position;
    eng::Vec3 velocity;
    bool operator==(const Throw&) const = default;
};

struct Radio {
    static constexpr Msg kCode = Msg::Radio;
    uint8_t page = 0;  // 0..3
    uint8_t line = 0;
    bool operator==(const Radio&) const = default;
    // The line exists on its page.
    bool line_ok() const;
};

struct UseSkill {
    static constexpr Msg kCode = Msg::UseSkill;
    uint8_t power = 0;
    eng::Vec3 aim;  // shorter than 0.001: the soldier's own view direction
    bool operator==(const UseSkill&) const = default;
};

struct PickClass {
    static constexpr Msg kCode = Msg::PickClass;
    uint8_t kind = 0;  // undead kind 3..6
    bool operator==(const PickClass&) const = default;
};

struct Spray {
    static constexpr Msg kCode = Msg::Spray;
    eng::Vec3 point;
    eng::Vec3 normal;  // unit length
    bool operator==(const Spray&) const = default;
    // The normal's length lies within 0.5..1.5.
    bool normal_ok() const;
};

struct DropWeapon {
    static constexpr Msg kCode = Msg::DropWeapon;
    uint8_t slot = 0;  // 0 or 1
    uint16_t magazine = 0;
    uint16_t reserve = 0;
    bool operator==(const DropWeapon&) const = default;
    bool slot_ok() const { return slot <= 1; }
};

struct PickUpWeapon {
    static constexpr Msg kCode = Msg::PickUpWeapon;
    uint16_t magazine0 = 0, magazine1 = 0;
    uint16_t reserve0 = 0, reserve1 = 0;
    bool operator==(const PickUpWeapon&) const = default;
};

struct UseHorrorItem {
    static constexpr Msg kCode = Msg::UseHorrorItem;
    uint8_t item = 0;  // 1..6
    bool operator==(const UseHorrorItem&) const = default;
};

struct CannonUse {
    static constexpr Msg kCode = Msg::CannonUse;
    enum Action : uint8_t { Take = 0, LetGo = 1, Fire = 2 };
    uint8_t action = Take;
    uint8_t cannon = 0;
    eng::Vec3 aim;
    bool operator==(const CannonUse&) const = default;
};

void write(Writer& w, const LoadDone&);
void read(Reader& r, LoadDone&);
void write(Writer& w, const LeaveMatch&);
void read(Reader& r, LeaveMatch&);
void write(Writer& w, const Input& m);
void read(Reader& r, Input& m);
void write(Writer& w, const HitClaim& m);
void read(Reader& r, HitClaim& m);
void write(Writer& w, const Shoot& m);
void read(Reader& r, Shoot& m);
void write(Writer& w, const Throw& m);
void read(Reader& r, Throw& m);
void write(Writer& w, const Radio& m);
void read(Reader& r, Radio& m);
void write(Writer& w, const UseSkill& m);
void read(Reader& r, UseSkill& m);
void write(Writer& w, const PickClass& m);
void read(Reader& r, PickClass& m);
void write(Writer& w, const Spray& m);
void read(Reader& r, Spray& m);
void write(Writer& w, const DropWeapon& m);
void read(Reader& r, DropWeapon& m);
void write(Writer& w, const PickUpWeapon& m);
void read(Reader& r, PickUpWeapon& m);
void write(Writer& w, const UseHorrorItem& m);
void read(Reader& r, UseHorrorItem& m);
void write(Writer& w, const CannonUse& m);
void read(Reader& r, CannonUse& m);

}  // namespace lkv::proto
