/*
 * Describes the join and server messages as field lists that serve writing and reading alike: a
 * `fields` template visits a message's members in wire order, and LKV_WIRE_BY_FIELDS makes the
 * write and read functions from it. Inventory nests smaller field lists for its entries. The two
 * encode functions at the end skip the structs and build a whole message, code byte included,
 * straight from a sentence.
 */
#include "Game/Proto/join.h"

namespace lkv::proto {

namespace {

// Fewest bytes one list entry takes; keep these three in step with the entry field lists below.
// Held is 2 + 4 + 2 = 8.
constexpr size_t kHeldBytes = 8;
// A weapon term is 2 + 4 + 1 = 7 bytes.
constexpr size_t kWeaponTermBytes = 7;
// A gift is 4 + 1 + 2 + 2 for its numbers and 1 for the length of an empty sender, so 10; a longer
// name adds to that.
constexpr size_t kGiftMinBytes = 10;

// With the code byte this makes 1 + 4 + 1 + 4 + 4 = 14 bytes, the length join_test.cpp holds it
// to.
template <class Io>
void fields(Io& io, Fields<Io, Hello> m) {
    io.u32(m.version);
    io.u8(m.platform);
    io.u32(m.word1);
    io.u32(m.word2);
}

template <class Io>
void fields(Io& io, Fields<Io, ServerInfo> m) {
    io.u64(m.server_id);
    io.string(m.name, ServerInfo::kName);
    io.string(m.motd, ServerInfo::kMotd);
    io.u8(m.tier);
    io.flag(m.no_progress);
    io.u8(m.min_rank);
    io.u8(m.max_rank);
    io.f32(m.min_kd);
    io.string(m.manifest_id, ServerInfo::kManifestId);
    io.u32(m.pack_bytes);
    io.u32(m.reserved);
    io.u16(m.players);
    io.u16(m.slots);
}

template <class Io>
void fields(Io& io, Fields<Io, Join> m) {
    io.string(m.ticket, Join::kTicket);
    io.string(m.password, Join::kPassword);
}

template <class Io>
void fields(Io& io, Fields<Io, Ready> m) {
    io.string(m.manifest_id, Ready::kManifestId);
}

template <class Io>
void fields(Io& io, Fields<Io, Welcome> m) {
    io.u32(m.peer);
    io.string(m.server_name, Welcome::kServerName);
    io.string(m.motd, Welcome::kMotd);
}

template <class Io>
void fields(Io& io, Fields<Io, Refused> m) {
    io.string(m.reason, Refused::kReason);
}

template <class Io>
void fields(Io& io, Fields<Io, Notice> m) {
    io.u8(m.kind);
    io.string(m.text, Notice::kText);
}

template <class Io>
void fields(Io& io, Fields<Io, Refresh> m) {
    io.u32(m.revision);
}

// The numbers carry no tags, so a new or moved field shifts what follows it and both ends must
// change together.
template <class Io>
void fields(Io& io, Fields<Io, Profile> m) {
    io.u64(m.account);
    io.string(m.code_name, Profile::kCodeName);
    io.u32(m.xp);
    io.u32(m.sp);
    io.u32(m.kills);
    io.u32(m.deaths);
    io.u32(m.wins);
    io.u32(m.losses);
    io.u32(m.headshots);
    io.u32(m.matches);
    io.u8(m.force);
    io.record(m.loadout);
    io.u8(m.sp_charge);
    io.string(m.clan, Profile::kClan);
    io.record(m.clan_mark);
    io.u8(m.role);
    io.u8(m.name_colour);
    io.u8(m.clan_colour);
    io.u8(m.fake_rank);
    io.u32(m.forfeits);
    io.u32(m.team_kills);
    io.u32(m.missions);
    io.u32(m.attended);
    io.u32(m.rounds);
    io.u32(m.survived);
    io.u64(m.shots);
    io.u64(m.hits);
    io.u8(m.server_role);
    io.u8(m.global_role);
    io.u32(m.revision);
}

template <class Io>
void fields(Io& io, Fields<Io, Inventory::Held> h) {
    io.u16(h.number);
    io.u32(h.seconds);
    io.u16(h.count);
}

template <class Io>
void fields(Io& io, Fields<Io, Inventory::WeaponTerm> t) {
    io.u16(t.weapon);
    io.u32(t.seconds);
    io.u8(t.condition);
}

template <class Io>
void fields(Io& io, Fields<Io, Inventory::Gift> g) {
    io.u32(g.id);
    io.u8(g.kind);
    io.u16(g.item);
    io.u16(g.days);
    io.string(g.sender, Inventory::kGiftSender);
}

template <class Io>
void fields(Io& io, Fields<Io, Inventory> m) {
    // The entry overload is picked by the item's type, so the Held, WeaponTerm and Gift lists
    // share this one visitor.
    const auto each = [](auto& io, auto& item) { fields(io, item); };
    io.u16_list(m.weapons, Inventory::kWeapons);
    io.u16_list(m.forces, Inventory::kForces);
    io.list(m.items, Inventory::kItems, kHeldBytes, each);
    io.u16_list(m.equipped, Inventory::kEquipped);
    io.list(m.weapon_terms, Inventory::kWeaponTerms, kWeaponTermBytes, each);
    io.list(m.force_terms, Inventory::kForceTerms, kHeldBytes, each);
    io.list(m.sprays, Inventory::kSprays, kHeldBytes, each);
    io.u16(m.spray);
    io.i32(m.coins);
    io.list(m.gifts, Inventory::kGifts, kGiftMinBytes, each);
    // A fixed array needs no count on the wire: seven u16 values, 14 bytes.
    for (auto& count : m.horror) io.u16(count);
    io.list(m.bags, Inventory::kBags, kHeldBytes, each);
}

template <class Io>
void fields(Io& io, Fields<Io, MatchRewards> m) {
    reward_list(io, m.lines);
    io.string(m.text, MatchRewards::kText);
}

}  // namespace

LKV_WIRE_BY_FIELDS(Hello)
LKV_WIRE_BY_FIELDS(ServerInfo)
LKV_WIRE_BY_FIELDS(Join)
LKV_WIRE_BY_FIELDS(Ready)
LKV_WIRE_BY_FIELDS(Welcome)
LKV_WIRE_BY_FIELDS(Refused)
LKV_WIRE_BY_FIELDS(Notice)
LKV_WIRE_BY_FIELDS(Refresh)
LKV_WIRE_BY_FIELDS(Profile)
LKV_WIRE_BY_FIELDS(Inventory)
LKV_WIRE_BY_FIELDS(MatchRewards)

std::vector<uint8_t> encode_refused(std::string_view reason) {
    std::vector<uint8_t> out;
    out.reserve(64);
    // The Writer adds just the body here, so the message code has to go in first by hand.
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
    // Longer text is cut at kText: 400 bytes go out as 300.
    w.string(text, Notice::kText);
    return out;
}

}  // namespace lkv::proto
