/*
 * Lays out on the wire the messages a running match sends to its players. Each message or record
 * has one fields template naming its members in wire order, and the same template runs with a
 * Writer to send and a Reader to receive, so both directions share one layout. Nested records and
 * lists go back through the write and read pairs that the header declares. Moving, adding or
 * resizing a line changes the format for the client and for recordings already made.
 */
#include "Game/Proto/match_to_client.h"

namespace lkv::proto {

namespace {

// The smallest roster entry, 29 bytes, its terms in the order of the Player fields below: an empty
// name and an empty parts list still cost one byte each for their length. A new Player field must
// be added here too.
constexpr size_t kPlayerMinBytes = 4 + 1 + 1 + 1 + 12 + 4 + 1 + 1 + 2 + 2;

template <class Io>
void fields(Io& io, Fields<Io, MatchLoad::Player> m) {
    io.u32(m.id);
    io.string(m.name, MatchLoad::Player::kName);
    io.u8(m.team);
    io.u8(m.force);
    io.record(m.loadout);
    io.u32(m.shown_xp);
    io.u8(m.profile_byte);
    io.u16_list(m.parts, MatchLoad::Player::kParts);
    io.i16(m.spray);
    io.u16(m.bonus_flags);
}

// The settings go first, through the helper that leaves the password out. The entry size given for
// the roster is a lower bound, because names and part lists vary in length; the other lists in
// these messages pass an exact record size.
template <class Io>
void fields(Io& io, Fields<Io, MatchLoad> m) {
    settings_without_password(io, m.settings);
    io.u32(m.seed);
    io.u32(m.own_id);
    io.record_list(m.players, MatchLoad::kPlayers, kPlayerMinBytes);
}

template <class Io>
void fields(Io& io, Fields<Io, MatchBegin> m) {
    io.u32(m.tick);
}

// The widths must add up to SnapshotItem::kBytes, which Snapshot hands to record_list: 4 for the
// id, 24 for two vectors, 4 for two angles and 6 for the last three fields make 38.
template <class Io>
void fields(Io& io, Fields<Io, SnapshotItem> m) {
    io.u32(m.id);
    io.vec3(m.position);
    io.vec3(m.velocity);
    io.angle16(m.yaw);
    io.angle16(m.pitch);
    io.u16(m.flags);
    io.u16(m.health);
    io.i16(m.weapon);
}

template <class Io>
void fields(Io& io, Fields<Io, Snapshot> m) {
    io.u32(m.tick);
    io.f32(m.seconds_left);
    io.record_list(m.items, Snapshot::kItems, SnapshotItem::kBytes);
}

template <class Io>
void fields(Io& io, Fields<Io, Spawn> m) {
    io.u32(m.id);
    io.u8(m.team);
    io.u8(m.spawn_index);
    io.u16(m.health);
    io.u8(m.force);
    io.record(m.loadout);
    // The flag does not shorten the message: position and yaw follow even when it is clear, so a
    // reader takes the same fields either way and looks at the flag afterwards.
    io.flag(m.has_position);
    io.vec3(m.position);
    io.angle16(m.yaw);
}

template <class Io>
void fields(Io& io, Fields<Io, Damage> m) {
    io.u32(m.attacker);
    io.u32(m.victim);
    io.u16(m.damage);
    io.u16(m.health);
    io.u8(m.zone);
    io.vec3(m.attacker_position);
}

template <class Io>
void fields(Io& io, Fields<Io, Kill> m) {
    io.u32(m.killer);
    io.u32(m.victim);
    // Unsigned here, with kNoWeaponNumber as the default, while the shot and grenade messages
    // carry a signed weapon that defaults to -1. The two forms need converting before they are
    // compared.
    io.u16(m.weapon);
    io.u16(m.flags);
    io.u16(m.killer_health);
}

template <class Io>
void fields(Io& io, Fields<Io, ShotFx> m) {
    io.u32(m.shooter);
    io.i16(m.weapon);
    io.vec3(m.origin);
    io.vec3(m.end);
}

template <class Io>
void fields(Io& io, Fields<Io, GrenadeFx> m) {
    io.u32(m.thrower);
    io.i16(m.weapon);
    io.vec3(m.position);
    io.vec3(m.velocity);
    io.flag(m.went_off);
}

template <class Io>
void fields(Io& io, Fields<Io, RoundStart> m) {
    io.u8(m.round);
    io.f32(m.seconds_left);
}

template <class Io>
void fields(Io& io, Fields<Io, RoundEnd> m) {
    io.u8(m.winner);
    io.u8(m.reason);
    io.u8(m.red_wins);
    io.u8(m.blue_wins);
}

template <class Io>
void fields(Io& io, Fields<Io, ScoreEntry> m) {
    io.u32(m.id);
    io.i16(m.kills);
    io.i16(m.deaths);
    io.i16(m.assists);
    io.i16(m.points);
    // Holds the reserved two bytes between points and mode_score. Without it an entry would shrink
    // from 22 bytes to 20 and the fields after it would be read from the wrong place.
    io.unused16();
    // Two int16 halves, low half first: the same bytes as one little-endian int32.
    io.i32(m.mode_score);
    io.i16(m.mode_count);
    io.i16(m.head_shots);
}

// Shared by Score and MatchOver so that both carry the same table; Score::kEntries, 24, is the
// limit applied to either.
template <class Io>
void scores(Io& io, Fields<Io, std::vector<ScoreEntry>> entries) {
    io.record_list(entries, Score::kEntries, ScoreEntry::kBytes);
}

template <class Io>
void fields(Io& io, Fields<Io, Score> m) {
    io.i16(m.red_wins);
    io.i16(m.blue_wins);
    scores(io, m.entries);
}

template <class Io>
void fields(Io& io, Fields<Io, MatchOver> m) {
    io.u8(m.winner);
    io.u32(m.winner_id);
    scores(io, m.scores);
    reward_list(io, m.rewards);
    io.u32(m.match_id);
    io.flag(m.no_progress);
}

template <class Io>
void fields(Io& io, Fields<Io, RadioFx> m) {
    io.u32(m.sender);
    io.u8(m.group);
    io.u8(m.line);
}

template <class Io>
void fields(Io& io, Fields<Io, ModeObject> m) {
    io.u8(m.kind);
    io.u8(m.team);
    io.u8(m.state);
    io.u8(m.index);
    io.u32(m.value);
    io.vec3(m.position);
    io.f32(m.a);
    io.f32(m.b);
    io.f32(m.seconds_left);
}

template <class Io>
void fields(Io& io, Fields<Io, ModeMarker> m) {
    io.u32(m.id);
    io.u8(m.role);
    io.u8(m.undead_kind);
    io.u8(m.level);
    io.u8(m.effects);
    io.u16(m.max_health);
    io.f32(m.seconds_left);
}

template <class Io>
void fields(Io& io, Fields<Io, ModeState> m) {
    io.u8(m.phase);
    io.f32(m.seconds_left);
    // The six counters, like the five waits further down, go out with no count in front. Changing
    // the length of either array therefore shifts what follows it.
    for (auto& c : m.counters) io.i16(c);
    // Full lists come to 96 * 32 = 3072 bytes of objects and 24 * 14 = 336 bytes of markers, which
    // makes this by far the largest of the messages sent during play.
    io.record_list(m.objects, ModeState::kObjects, ModeObject::kBytes);
    io.record_list(m.markers, ModeState::kMarkers, ModeMarker::kBytes);
    for (auto& f : m.power_waits) io.f32(f);
    io.u8(m.streak);
    io.u8(m.kills_on_killer);
    io.u8(m.deaths_by_killer);
}

template <class Io>
void fields(Io& io, Fields<Io, ModeEvent> m) {
    io.u8(m.kind);
    io.u32(m.soldier);
    io.u32(m.value);
    io.u8(m.a);
    io.u8(m.b);
    io.vec3(m.position);
}

template <class Io>
void fields(Io& io, Fields<Io, SprayFx> m) {
    io.u32(m.sprayer);
    io.i16(m.spray);
    io.vec3(m.point);
    io.vec3(m.normal);
}

template <class Io>
void fields(Io& io, Fields<Io, Rearm> m) {
    io.u32(m.soldier);
    io.u8(m.slot);
    io.i16(m.weapon);
    io.u16(m.magazine);
    io.u16(m.reserve);
}

template <class Io>
void fields(Io& io, Fields<Io, SpecialPoint> m) {
    io.u32(m.soldier);
    io.u8(m.mission);
    io.u16(m.sp);
}

template <class Io>
void fields(Io& io, Fields<Io, HorrorItemUsed> m) {
    io.u32(m.soldier);
    io.u8(m.item);
    io.u16(m.left);
}

template <class Io>
void fields(Io& io, Fields<Io, CannonFx> m) {
    io.u8(m.cannon);
    io.u32(m.soldier);
    io.vec3(m.muzzle);
    io.vec3(m.velocity);
}

}  // namespace

// Player has its pair written out; both calls reach the same fields template, so the order written
// is the order read.
void write(Writer& w, const MatchLoad::Player& m) { fields(w, m); }
void read(Reader& r, MatchLoad::Player& m) { fields(r, m); }
LKV_WIRE_BY_FIELDS(MatchLoad)
LKV_WIRE_BY_FIELDS(MatchBegin)
LKV_WIRE_BY_FIELDS(SnapshotItem)
LKV_WIRE_BY_FIELDS(Snapshot)
LKV_WIRE_BY_FIELDS(Spawn)
LKV_WIRE_BY_FIELDS(Damage)
LKV_WIRE_BY_FIELDS(Kill)
LKV_WIRE_BY_FIELDS(ShotFx)
LKV_WIRE_BY_FIELDS(GrenadeFx)
LKV_WIRE_BY_FIELDS(RoundStart)
LKV_WIRE_BY_FIELDS(RoundEnd)
LKV_WIRE_BY_FIELDS(ScoreEntry)
LKV_WIRE_BY_FIELDS(Score)
LKV_WIRE_BY_FIELDS(MatchOver)
LKV_WIRE_BY_FIELDS(RadioFx)
LKV_WIRE_BY_FIELDS(ModeObject)
LKV_WIRE_BY_FIELDS(ModeMarker)
LKV_WIRE_BY_FIELDS(ModeState)
LKV_WIRE_BY_FIELDS(ModeEvent)
LKV_WIRE_BY_FIELDS(SprayFx)
LKV_WIRE_BY_FIELDS(Rearm)
LKV_WIRE_BY_FIELDS(SpecialPoint)
LKV_WIRE_BY_FIELDS(HorrorItemUsed)
LKV_WIRE_BY_FIELDS(CannonFx)

}  // namespace lkv::proto
