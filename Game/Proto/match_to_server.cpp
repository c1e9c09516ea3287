/*
 * Lays out on the wire what a player's client sends during a match, and holds the acceptance rules
 * that need more than the message's own header. As with the messages to the client, one fields
 * template per type serves both writing and reading. Reading does not apply the rules: a decoded
 * message may still break them, so the match has to call speed_ok, line_ok or normal_ok itself.
 */
#include "Game/Proto/match_to_server.h"

#include <cmath>

#include "Game/Rules/modes.h"

namespace lkv::proto {

// Only x and z count, so a fast fall or jump does not fail the test. The limit itself passes: x
// 960 and z 1280 give exactly 1600. A NaN fails, since its comparison is false.
bool Input::speed_ok() const {
    const double vx = velocity.x, vz = velocity.z;
    return std::sqrt(vx * vx + vz * vz) <= kMaxHorizontalSpeed;
}

// Lines count from 0, so a page of size n accepts 0 to n - 1.
bool Radio::line_ok() const { return line < lkv::radio_page_size(page); }

// A pass does not mean unit length: (0, 1.4, 0) is accepted, while a zero vector is refused.
bool Spray::normal_ok() const {
    const float len = eng::length(normal);
    return len >= 0.5f && len <= 1.5f;
}

// These two have no body; the message code alone says everything, so nothing is written or
// consumed.
void write(Writer&, const LoadDone&) {}
void read(Reader&, LoadDone&) {}
void write(Writer&, const LeaveMatch&) {}
void read(Reader&, LeaveMatch&) {}

namespace {

template <class Io>
void fields(Io& io, Fields<Io, Input> m) {
    io.u32(m.counter);
    io.vec3(m.position);
    io.vec3(m.velocity);
    io.angle16(m.yaw);
    io.angle16(m.pitch);
    io.u16(m.flags);
    io.u8(m.slot);
    io.i16(m.actions);
}

template <class Io>
void fields(Io& io, Fields<Io, HitClaim> m) {
    io.u32(m.victim);
    io.u8(m.zone);
    io.vec3(m.point);
    io.u8(m.depth);
}

template <class Io>
void fields(Io& io, Fields<Io, Shoot> m) {
    io.u32(m.counter);
    io.i16(m.weapon);
    io.vec3(m.origin);
    io.vec3(m.aim);
    io.vec3(m.end);
    // Each claim is 18 bytes (4 + 1 + 12 + 1), so a full list of 16 takes 288.
    io.record_list(m.claims, Shoot::kClaims, HitClaim::kBytes);
}

template <class Io>
void fields(Io& io, Fields<Io, Throw> m) {
    io.i16(m.weapon);
    io.vec3(m.position);
    io.vec3(m.velocity);
}

template <class Io>
void fields(Io& io, Fields<Io, Radio> m) {
    io.u8(m.page);
    io.u8(m.line);
}

template <class Io>
void fields(Io& io, Fields<Io, UseSkill> m) {
    io.u8(m.power);
    io.vec3(m.aim);
}

template <class Io>
void fields(Io& io, Fields<Io, PickClass> m) {
    io.u8(m.kind);
}

template <class Io>
void fields(Io& io, Fields<Io, Spray> m) {
    io.vec3(m.point);
    io.vec3(m.normal);
}

template <class Io>
void fields(Io& io, Fields<Io, DropWeapon> m) {
    io.u8(m.slot);
    io.u16(m.magazine);
    io.u16(m.reserve);
}

template <class Io>
void fields(Io& io, Fields<Io, PickUpWeapon> m) {
    io.u16(m.magazine0);
    io.u16(m.magazine1);
    io.u16(m.reserve0);
    io.u16(m.reserve1);
}

template <class Io>
void fields(Io& io, Fields<Io, UseHorrorItem> m) {
    io.u8(m.item);
}

template <class Io>
void fields(Io& io, Fields<Io, CannonUse> m) {
    io.u8(m.action);
    io.u8(m.cannon);
    io.vec3(m.aim);
}

}  // namespace

// LoadDone and LeaveMatch are not listed because their pairs are already defined above.
LKV_WIRE_BY_FIELDS(Input)
LKV_WIRE_BY_FIELDS(HitClaim)
LKV_WIRE_BY_FIELDS(Shoot)
LKV_WIRE_BY_FIELDS(Throw)
LKV_WIRE_BY_FIELDS(Radio)
LKV_WIRE_BY_FIELDS(UseSkill)
LKV_WIRE_BY_FIELDS(PickClass)
LKV_WIRE_BY_FIELDS(Spray)
LKV_WIRE_BY_FIELDS(DropWeapon)
LKV_WIRE_BY_FIELDS(PickUpWeapon)
LKV_WIRE_BY_FIELDS(UseHorrorItem)
LKV_WIRE_BY_FIELDS(CannonUse)

}  // namespace lkv::proto
