#include "Game/Proto/match_to_client.h"

namespace lkv::proto {

namespace {

constexpr size_t kPlayerMinBytes = 4 + 1 + 1 + 1 + 12 + 4 + 1 + 1 + 2 + 2;

}  // namespace

void write(Writer& w, const MatchLoad::Player& m) {
    w.u32(m.id);
    w.string(m.name, MatchLoad::Player::kName);
    w.u8(m.team);
    w.u8(m.force);
    write(w, m.loadout);
    w.u32(m.shown_xp);
    w.u8(m.profile_byte);
    w.write_u16_list(m.parts, MatchLoad::Player::kParts);
    w.i16(m.spray);
    w.u16(m.bonus_flags);
}

void read(Reader& r, MatchLoad::Player& m) {
    m.id = r.u32();
    r.read_string(m.name, MatchLoad::Player::kName);
    m.team = r.u8();
    m.force = r.u8();
    read(r, m.loadout);
    m.shown_xp = r.u32();
    m.profile_byte = r.u8();
    r.read_u16_list(m.parts, MatchLoad::Player::kParts);
    m.spray = r.i16();
    m.bonus_flags = r.u16();
}

void write(Writer& w, const MatchLoad& m) {
    write_without_password(w, m.settings);
    w.u32(m.seed);
    w.u32(m.own_id);
    w.list(m.players, MatchLoad::kPlayers, [](Writer& w, const MatchLoad::Player& p) { write(w, p); });
}

void read(Reader& r, MatchLoad& m) {
    read(r, m.settings);
    m.seed = r.u32();
    m.own_id = r.u32();
    r.read_list(m.players, MatchLoad::kPlayers, kPlayerMinBytes, [](Reader& r, MatchLoad::Player& p) { read(r, p); });
}

void write(Writer& w, const MatchBegin& m) { w.u32(m.tick); }
void read(Reader& r, MatchBegin& m) { m.tick = r.u32(); }

void write(Writer& w, const SnapshotItem& m) {
    w.u32(m.id);
    w.vec3(m.position);
    w.vec3(m.velocity);
    w.angle16(m.yaw);
    w.angle16(m.pitch);
    w.u16(m.flags);
    w.u16(m.health);
    w.i16(m.weapon);
}

void read(Reader& r, SnapshotItem& m) {
    m.id = r.u32();
    m.position = r.vec3();
    m.velocity = r.vec3();
    m.yaw = r.angle16();
    m.pitch = r.angle16();
    m.flags = r.u16();
    m.health = r.u16();
    m.weapon = r.i16();
}

void write(Writer& w, const Snapshot& m) {
    w.u32(m.tick);
    w.f32(m.seconds_left);
    w.list(m.items, Snapshot::kItems, [](Writer& w, const SnapshotItem& i) { write(w, i); });
}

void read(Reader& r, Snapshot& m) {
    m.tick = r.u32();
    m.seconds_left = r.f32();
    r.read_list(m.items, Snapshot::kItems, SnapshotItem::kBytes, [](Reader& r, SnapshotItem& i) { read(r, i); });
}

void write(Writer& w, const Spawn& m) {
    w.u32(m.id);
    w.u8(m.team);
    w.u8(m.spawn_index);
    w.u16(m.health);
    w.u8(m.force);
    write(w, m.loadout);
    w.flag(m.has_position);
    w.vec3(m.position);
    w.angle16(m.yaw);
}

void read(Reader& r, Spawn& m) {
    m.id = r.u32();
    m.team = r.u8();
    m.spawn_index = r.u8();
    m.health = r.u16();
    m.force = r.u8();
    read(r, m.loadout);
    m.has_position = r.flag();
    m.position = r.vec3();
    m.yaw = r.angle16();
}

void write(Writer& w, const Damage& m) {
    w.u32(m.attacker);
    w.u32(m.victim);
    w.u16(m.damage);
    w.u16(m.health);
    w.u8(m.zone);
    w.vec3(m.attacker_position);
}

void read(Reader& r, Damage& m) {
    m.attacker = r.u32();
    m.victim = r.u32();
    m.damage = r.u16();
    m.health = r.u16();
    m.zone = r.u8();
    m.attacker_position = r.vec3();
}

void write(Writer& w, const Kill& m) {
    w.u32(m.killer);
    w.u32(m.victim);
    w.u16(m.weapon);
    w.u16(m.flags);
    w.u16(m.killer_health);
}

void read(Reader& r, Kill& m) {
    m.killer = r.u32();
    m.victim = r.u32();
    m.weapon = r.u16();
    m.flags = r.u16();
    m.killer_health = r.u16();
}

void write(Writer& w, const ShotFx& m) {
    w.u32(m.shooter);
    w.i16(m.weapon);
    w.vec3(m.origin);
    w.vec3(m.end);
}

void read(Reader& r, ShotFx& m) {
    m.shooter = r.u32();
    m.weapon = r.i16();
    m.origin = r.vec3();
    m.end = r.vec3();
}

void write(Writer& w, const GrenadeFx& m) {
    w.u32(m.thrower);
    w.i16(m.weapon);
    w.vec3(m.position);
    w.vec3(m.velocity);
    w.flag(m.went_off);
}

void read(Reader& r, GrenadeFx& m) {
    m.thrower = r.u32();
    m.weapon = r.i16();
    m.position = r.vec3();
    m.velocity = r.vec3();
    m.went_off = r.flag();
}

void write(Writer& w, const RoundStart& m) {
    w.u8(m.round);
    w.f32(m.seconds_left);
}

void read(Reader& r, RoundStart& m) {
    m.round = r.u8();
    m.seconds_left = r.f32();
}

void write(Writer& w, const RoundEnd& m) {
    w.u8(m.winner);
    w.u8(m.reason);
    w.u8(m.red_wins);
    w.u8(m.blue_wins);
}

void read(Reader& r, RoundEnd& m) {
    m.winner = r.u8();
    m.reason = r.u8();
    m.red_wins = r.u8();
    m.blue_wins = r.u8();
}

void write(Writer& w, const ScoreEntry& m) {
    w.u32(m.id);
    w.i16(m.kills);
    w.i16(m.deaths);
    w.i16(m.assists);
    w.i16(m.points);
    w.i16(0);
    // Two int16 halves, low half first: the same bytes as one little-endian int32.
    w.i32(m.mode_score);
    w.i16(m.mode_count);
    w.i16(m.head_shots);
}

void read(Reader& r, ScoreEntry& m) {
    m.id = r.u32();
    m.kills = r.i16();
    m.deaths = r.i16();
    m.assists = r.i16();
    m.points = r.i16();
    (void)r.i16();
    m.mode_score = r.i32();
    m.mode_count = r.i16();
    m.head_shots = r.i16();
}

namespace {

void write_scores(Writer& w, const std::vector<ScoreEntry>& entries) {
    w.list(entries, Score::kEntries, [](Writer& w, const ScoreEntry& e) { write(w, e); });
}

void read_scores(Reader& r, std::vector<ScoreEntry>& entries) {
    r.read_list(entries, Score::kEntries, ScoreEntry::kBytes, [](Reader& r, ScoreEntry& e) { read(r, e); });
}

}  // namespace

void write(Writer& w, const Score& m) {
    w.i16(m.red_wins);
    w.i16(m.blue_wins);
    write_scores(w, m.entries);
}

void read(Reader& r, Score& m) {
    m.red_wins = r.i16();
    m.blue_wins = r.i16();
    read_scores(r, m.entries);
}

void write(Writer& w, const MatchOver& m) {
    w.u8(m.winner);
    w.u32(m.winner_id);
    write_scores(w, m.scores);
    encode_reward_list(w, m.rewards);
    w.u32(m.match_id);
    w.flag(m.no_progress);
}

void read(Reader& r, MatchOver& m) {
    m.winner = r.u8();
    m.winner_id = r.u32();
    read_scores(r, m.scores);
    decode_reward_list(r, m.rewards);
    m.match_id = r.u32();
    m.no_progress = r.flag();
}

void write(Writer& w, const RadioFx& m) {
    w.u32(m.sender);
    w.u8(m.group);
    w.u8(m.line);
}

void read(Reader& r, RadioFx& m) {
    m.sender = r.u32();
    m.group = r.u8();
    m.line = r.u8();
}

void write(Writer& w, const ModeObject& m) {
    w.u8(m.kind);
    w.u8(m.team);
    w.u8(m.state);
    w.u8(m.index);
    w.u32(m.value);
    w.vec3(m.position);
    w.f32(m.a);
    w.f32(m.b);
    w.f32(m.seconds_left);
}

void read(Reader& r, ModeObject& m) {
    m.kind = r.u8();
    m.team = r.u8();
    m.state = r.u8();
    m.index = r.u8();
    m.value = r.u32();
    m.position = r.vec3();
    m.a = r.f32();
    m.b = r.f32();
    m.seconds_left = r.f32();
}

void write(Writer& w, const ModeMarker& m) {
    w.u32(m.id);
    w.u8(m.role);
    w.u8(m.undead_kind);
    w.u8(m.level);
    w.u8(m.effects);
    w.u16(m.max_health);
    w.f32(m.seconds_left);
}

void read(Reader& r, ModeMarker& m) {
    m.id = r.u32();
    m.role = r.u8();
    m.undead_kind = r.u8();
    m.level = r.u8();
    m.effects = r.u8();
    m.max_health = r.u16();
    m.seconds_left = r.f32();
}

void write(Writer& w, const ModeState& m) {
    w.u8(m.phase);
    w.f32(m.seconds_left);
    for (int16_t c : m.counters) w.i16(c);
    w.list(m.objects, ModeState::kObjects, [](Writer& w, const ModeObject& o) { write(w, o); });
    w.list(m.markers, ModeState::kMarkers, [](Writer& w, const ModeMarker& k) { write(w, k); });
    for (float f : m.power_waits) w.f32(f);
    w.u8(m.streak);
    w.u8(m.kills_on_killer);
    w.u8(m.deaths_by_killer);
}

void read(Reader& r, ModeState& m) {
    m.phase = r.u8();
    m.seconds_left = r.f32();
    for (int16_t& c : m.counters) c = r.i16();
    r.read_list(m.objects, ModeState::kObjects, ModeObject::kBytes, [](Reader& r, ModeObject& o) { read(r, o); });
    r.read_list(m.markers, ModeState::kMarkers, ModeMarker::kBytes, [](Reader& r, ModeMarker& k) { read(r, k); });
    for (float& f : m.power_waits) f = r.f32();
    m.streak = r.u8();
    m.kills_on_killer = r.u8();
    m.deaths_by_killer = r.u8();
}

void write(Writer& w, const ModeEvent& m) {
    w.u8(m.kind);
    w.u32(m.soldier);
    w.u32(m.value);
    w.u8(m.a);
    w.u8(m.b);
    w.vec3(m.position);
}

void read(Reader& r, ModeEvent& m) {
    m.kind = r.u8();
    m.soldier = r.u32();
    m.value = r.u32();
    m.a = r.u8();
    m.b = r.u8();
    m.position = r.vec3();
}

void write(Writer& w, const SprayFx& m) {
    w.u32(m.sprayer);
    w.i16(m.spray);
    w.vec3(m.point);
    w.vec3(m.normal);
}

void read(Reader& r, SprayFx& m) {
    m.sprayer = r.u32();
    m.spray = r.i16();
    m.point = r.vec3();
    m.normal = r.vec3();
}

void write(Writer& w, const Rearm& m) {
    w.u32(m.soldier);
    w.u8(m.slot);
    w.i16(m.weapon);
    w.u16(m.magazine);
    w.u16(m.reserve);
}

void read(Reader& r, Rearm& m) {
    m.soldier = r.u32();
    m.slot = r.u8();
    m.weapon = r.i16();
    m.magazine = r.u16();
    m.reserve = r.u16();
}

void write(Writer& w, const SpecialPoint& m) {
    w.u32(m.soldier);
    w.u8(m.mission);
    w.u16(m.sp);
}

void read(Reader& r, SpecialPoint& m) {
    m.soldier = r.u32();
    m.mission = r.u8();
    m.sp = r.u16();
}

void write(Writer& w, const HorrorItemUsed& m) {
    w.u32(m.soldier);
    w.u8(m.item);
    w.u16(m.left);
}

void read(Reader& r, HorrorItemUsed& m) {
    m.soldier = r.u32();
    m.item = r.u8();
    m.left = r.u16();
}

void write(Writer& w, const CannonFx& m) {
    w.u8(m.cannon);
    w.u32(m.soldier);
    w.vec3(m.muzzle);
    w.vec3(m.velocity);
}

void read(Reader& r, CannonFx& m) {
    m.cannon = r.u8();
    m.soldier = r.u32();
    m.muzzle = r.vec3();
    m.velocity = r.vec3();
}

}  // namespace lkv::proto
