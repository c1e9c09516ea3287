#include "Game/Proto/join.h"

namespace lkv::proto {

void write(Writer& w, const Hello& m) {
    w.u32(m.version);
    w.u8(m.platform);
    w.u32(m.word1);
    w.u32(m.word2);
}

void read(Reader& r, Hello& m) {
    m.version = r.u32();
    m.platform = r.u8();
    m.word1 = r.u32();
    m.word2 = r.u32();
}

void write(Writer& w, const ServerInfo& m) {
    w.u64(m.server_id);
    w.string(m.name, ServerInfo::kName);
    w.string(m.motd, ServerInfo::kMotd);
    w.u8(m.tier);
    w.flag(m.no_progress);
    w.u8(m.min_rank);
    w.u8(m.max_rank);
    w.f32(m.min_kd);
    w.string(m.manifest_id, ServerInfo::kManifestId);
    w.u32(m.pack_bytes);
    w.u32(m.reserved);
    w.u16(m.players);
    w.u16(m.slots);
}

void read(Reader& r, ServerInfo& m) {
    m.server_id = r.u64();
    r.read_string(m.name, ServerInfo::kName);
    r.read_string(m.motd, ServerInfo::kMotd);
    m.tier = r.u8();
    m.no_progress = r.flag();
    m.min_rank = r.u8();
    m.max_rank = r.u8();
    m.min_kd = r.f32();
    r.read_string(m.manifest_id, ServerInfo::kManifestId);
    m.pack_bytes = r.u32();
    m.reserved = r.u32();
    m.players = r.u16();
    m.slots = r.u16();
}

void write(Writer& w, const Join& m) {
    w.string(m.ticket, Join::kTicket);
    w.string(m.password, Join::kPassword);
}

void read(Reader& r, Join& m) {
    r.read_string(m.ticket, Join::kTicket);
    r.read_string(m.password, Join::kPassword);
}

void write(Writer& w, const Ready& m) { w.string(m.manifest_id, Ready::kManifestId); }
void read(Reader& r, Ready& m) { r.read_string(m.manifest_id, Ready::kManifestId); }

void write(Writer& w, const Welcome& m) {
    w.u32(m.peer);
    w.string(m.server_name, Welcome::kServerName);
    w.string(m.motd, Welcome::kMotd);
}

void read(Reader& r, Welcome& m) {
    m.peer = r.u32();
    r.read_string(m.server_name, Welcome::kServerName);
    r.read_string(m.motd, Welcome::kMotd);
}

void write(Writer& w, const Refused& m) { w.string(m.reason, Refused::kReason); }
void read(Reader& r, Refused& m) { r.read_string(m.reason, Refused::kReason); }

void write(Writer& w, const Notice& m) {
    w.u8(m.kind);
    w.string(m.text, Notice::kText);
}

void read(Reader& r, Notice& m) {
    m.kind = r.u8();
    r.read_string(m.text, Notice::kText);
}

void write(Writer& w, const Refresh& m) { w.u32(m.revision); }
void read(Reader& r, Refresh& m) { m.revision = r.u32(); }

void write(Writer& w, const Profile& m) {
    w.u64(m.account);
    w.string(m.code_name, Profile::kCodeName);
    w.u32(m.xp);
    w.u32(m.sp);
    w.u32(m.kills);
    w.u32(m.deaths);
    w.u32(m.wins);
    w.u32(m.losses);
    w.u32(m.headshots);
    w.u32(m.matches);
    w.u8(m.force);
    write(w, m.loadout);
    w.u8(m.sp_charge);
    w.string(m.clan, Profile::kClan);
    write(w, m.clan_mark);
    w.u8(m.role);
    w.u8(m.name_colour);
    w.u8(m.clan_colour);
    w.u8(m.fake_rank);
    w.u32(m.forfeits);
    w.u32(m.team_kills);
    w.u32(m.missions);
    w.u32(m.attended);
    w.u32(m.rounds);
    w.u32(m.survived);
    w.u64(m.shots);
    w.u64(m.hits);
    w.u8(m.server_role);
    w.u8(m.global_role);
    w.u32(m.revision);
}

void read(Reader& r, Profile& m) {
    m.account = r.u64();
    r.read_string(m.code_name, Profile::kCodeName);
    m.xp = r.u32();
    m.sp = r.u32();
    m.kills = r.u32();
    m.deaths = r.u32();
    m.wins = r.u32();
    m.losses = r.u32();
    m.headshots = r.u32();
    m.matches = r.u32();
    m.force = r.u8();
    read(r, m.loadout);
    m.sp_charge = r.u8();
    r.read_string(m.clan, Profile::kClan);
    read(r, m.clan_mark);
    m.role = r.u8();
    m.name_colour = r.u8();
    m.clan_colour = r.u8();
    m.fake_rank = r.u8();
    m.forfeits = r.u32();
    m.team_kills = r.u32();
    m.missions = r.u32();
    m.attended = r.u32();
    m.rounds = r.u32();
    m.survived = r.u32();
    m.shots = r.u64();
    m.hits = r.u64();
    m.server_role = r.u8();
    m.global_role = r.u8();
    m.revision = r.u32();
}

namespace {

constexpr size_t kHeldBytes = 8;
constexpr size_t kWeaponTermBytes = 7;
constexpr size_t kGiftMinBytes = 10;

void write_held(Writer& w, const Inventory::Held& h) {
    w.u16(h.number);
    w.u32(h.seconds);
    w.u16(h.count);
}

void read_held(Reader& r, Inventory::Held& h) {
    h.number = r.u16();
    h.seconds = r.u32();
    h.count = r.u16();
}

}  // namespace

void write(Writer& w, const Inventory& m) {
    w.write_u16_list(m.weapons, Inventory::kWeapons);
    w.write_u16_list(m.forces, Inventory::kForces);
    w.list(m.items, Inventory::kItems, write_held);
    w.write_u16_list(m.equipped, Inventory::kEquipped);
    w.list(m.weapon_terms, Inventory::kWeaponTerms, [](Writer& w, const Inventory::WeaponTerm& t) {
        w.u16(t.weapon);
        w.u32(t.seconds);
        w.u8(t.condition);
    });
    w.list(m.force_terms, Inventory::kForceTerms, write_held);
    w.list(m.sprays, Inventory::kSprays, write_held);
    w.u16(m.spray);
    w.i32(m.coins);
    w.list(m.gifts, Inventory::kGifts, [](Writer& w, const Inventory::Gift& g) {
        w.u32(g.id);
        w.u8(g.kind);
        w.u16(g.item);
        w.u16(g.days);
        w.string(g.sender, Inventory::kGiftSender);
    });
    for (uint16_t count : m.horror) w.u16(count);
    w.list(m.bags, Inventory::kBags, write_held);
}

void read(Reader& r, Inventory& m) {
    r.read_u16_list(m.weapons, Inventory::kWeapons);
    r.read_u16_list(m.forces, Inventory::kForces);
    r.read_list(m.items, Inventory::kItems, kHeldBytes, read_held);
    r.read_u16_list(m.equipped, Inventory::kEquipped);
    r.read_list(m.weapon_terms, Inventory::kWeaponTerms, kWeaponTermBytes, [](Reader& r, Inventory::WeaponTerm& t) {
        t.weapon = r.u16();
        t.seconds = r.u32();
        t.condition = r.u8();
    });
    r.read_list(m.force_terms, Inventory::kForceTerms, kHeldBytes, read_held);
    r.read_list(m.sprays, Inventory::kSprays, kHeldBytes, read_held);
    m.spray = r.u16();
    m.coins = r.i32();
    r.read_list(m.gifts, Inventory::kGifts, kGiftMinBytes, [](Reader& r, Inventory::Gift& g) {
        g.id = r.u32();
        g.kind = r.u8();
        g.item = r.u16();
        g.days = r.u16();
        r.read_string(g.sender, Inventory::kGiftSender);
    });
    for (uint16_t& count : m.horror) count = r.u16();
    r.read_list(m.bags, Inventory::kBags, kHeldBytes, read_held);
}

void write(Writer& w, const MatchRewards& m) {
    encode_reward_list(w, m.lines);
    w.string(m.text, MatchRewards::kText);
}

void read(Reader& r, MatchRewards& m) {
    decode_reward_list(r, m.lines);
    r.read_string(m.text, MatchRewards::kText);
}

std::vector<uint8_t> encode_refused(std::string_view reason) {
    std::vector<uint8_t> out;
    out.reserve(64);
    out.push_back(static_cast<uint8_t>(Msg::Refused));
    Writer(out).string(reason, Refused::kReason);
    return out;
}

std::vector<uint8_t> encode_notice(uint8_t kind, std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(64);
    out.push_back(static_cast<uint8_t>(Msg::Notice));
    Writer w(out);
    w.u8(kind);
    w.string(text, Notice::kText);
    return out;
}

}  // namespace lkv::proto
