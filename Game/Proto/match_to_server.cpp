#include "Game/Proto/match_to_server.h"

#include <cmath>

#include "Game/Rules/modes.h"

namespace lkv::proto {

bool Input::speed_ok() const {
    const double vx = velocity.x, vz = velocity.z;
    return std::sqrt(vx * vx + vz * vz) <= kMaxHorizontalSpeed;
}

bool Radio::line_ok() const { return line < lkv::radio_page_size(page); }

bool Spray::normal_ok() const {
    const float len = eng::length(normal);
    return len >= 0.5f && len <= 1.5f;
}

void write(Writer&, const LoadDone&) {}
void read(Reader&, LoadDone&) {}
void write(Writer&, const LeaveMatch&) {}
void read(Reader&, LeaveMatch&) {}

void write(Writer& w, const Input& m) {
    w.u32(m.counter);
    w.vec3(m.position);
    w.vec3(m.velocity);
    w.angle16(m.yaw);
    w.angle16(m.pitch);
    w.u16(m.flags);
    w.u8(m.slot);
    w.i16(m.actions);
}

void read(Reader& r, Input& m) {
    m.counter = r.u32();
    m.position = r.vec3();
    m.velocity = r.vec3();
    m.yaw = r.angle16();
    m.pitch = r.angle16();
    m.flags = r.u16();
    m.slot = r.u8();
    m.actions = r.i16();
}

void write(Writer& w, const HitClaim& m) {
    w.u32(m.victim);
    w.u8(m.zone);
    w.vec3(m.point);
    w.u8(m.depth);
}

void read(Reader& r, HitClaim& m) {
    m.victim = r.u32();
    m.zone = r.u8();
    m.point = r.vec3();
    m.depth = r.u8();
}

void write(Writer& w, const Shoot& m) {
    w.u32(m.counter);
    w.i16(m.weapon);
    w.vec3(m.origin);
    w.vec3(m.aim);
    w.vec3(m.end);
    w.list(m.claims, Shoot::kClaims, [](Writer& w, const HitClaim& c) { write(w, c); });
}

void read(Reader& r, Shoot& m) {
    m.counter = r.u32();
    m.weapon = r.i16();
    m.origin = r.vec3();
    m.aim = r.vec3();
    m.end = r.vec3();
    r.read_list(m.claims, Shoot::kClaims, HitClaim::kBytes, [](Reader& r, HitClaim& c) { read(r, c); });
}

void write(Writer& w, const Throw& m) {
    w.i16(m.weapon);
    w.vec3(m.position);
    w.vec3(m.velocity);
}

void read(Reader& r, Throw& m) {
    m.weapon = r.i16();
    m.position = r.vec3();
    m.velocity = r.vec3();
}

void write(Writer& w, const Radio& m) {
    w.u8(m.page);
    w.u8(m.line);
}

void read(Reader& r, Radio& m) {
    m.page = r.u8();
    m.line = r.u8();
}

void write(Writer& w, const UseSkill& m) {
    w.u8(m.power);
    w.vec3(m.aim);
}

void read(Reader& r, UseSkill& m) {
    m.power = r.u8();
    m.aim = r.vec3();
}

void write(Writer& w, const PickClass& m) { w.u8(m.kind); }
void read(Reader& r, PickClass& m) { m.kind = r.u8(); }

void write(Writer& w, const Spray& m) {
    w.vec3(m.point);
    w.vec3(m.normal);
}

void read(Reader& r, Spray& m) {
    m.point = r.vec3();
    m.normal = r.vec3();
}

void write(Writer& w, const DropWeapon& m) {
    w.u8(m.slot);
    w.u16(m.magazine);
    w.u16(m.reserve);
}

void read(Reader& r, DropWeapon& m) {
    m.slot = r.u8();
    m.magazine = r.u16();
    m.reserve = r.u16();
}

void write(Writer& w, const PickUpWeapon& m) {
    w.u16(m.magazine0);
    w.u16(m.magazine1);
    w.u16(m.reserve0);
    w.u16(m.reserve1);
}

void read(Reader& r, PickUpWeapon& m) {
    m.magazine0 = r.u16();
    m.magazine1 = r.u16();
    m.reserve0 = r.u16();
    m.reserve1 = r.u16();
}

void write(Writer& w, const UseHorrorItem& m) { w.u8(m.item); }
void read(Reader& r, UseHorrorItem& m) { m.item = r.u8(); }

void write(Writer& w, const CannonUse& m) {
    w.u8(m.action);
    w.u8(m.cannon);
    w.vec3(m.aim);
}

void read(Reader& r, CannonUse& m) {
    m.action = r.u8();
    m.cannon = r.u8();
    m.aim = r.vec3();
}

}  // namespace lkv::proto
