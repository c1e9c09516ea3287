/*
 * Reads the social replies (friends, mail, clans and ID cards) into records, and writes a clan
 * mark back to JSON. Two text helpers carry most of the work: one cleans and limits short texts,
 * the other only cuts long ones. Lists that are missing or mistyped come out empty, and each array
 * element yields one row, with defaults where its members are absent. Clan marks are read by one
 * function wherever they occur, so they follow the same rules in invitations, clan pages, listings
 * and ID cards.
 */
#include "Game/Client/Web/social.h"

#include "Engine/Core/strings.h"
#include "Game/Client/Web/reply_fields.h"
#include "Game/Client/Web/shop_replies.h"

namespace lkv {

using eng::json::Value;
using detail::capped;
using detail::flag;

// For names and short lines. Anything but a string gives an empty text, so a number sent in place
// of a name is not converted.
std::string json_text_capped(const Value& value, size_t max_bytes) {
    return value.is_string() ? eng::clean_text(value.text, max_bytes) : std::string();
}

// For long texts that must stay as sent: nothing is cleaned, only the end is cut.
std::string json_text_cut(const Value& value, size_t max_bytes) {
    if (!value.is_string()) return {};
    const std::string& text = value.text;
    if (text.size() <= max_bytes) return text;
    // text[cut] is the first byte left out, and it exists because the text is longer than the
    // limit. With a limit of 5 and "abcd" followed by a two-byte character, text[5] is that
    // character's second byte, so the cut moves to 4 and "abcd" remains.
    size_t cut = max_bytes;
    // Back off over the continuation bytes of the character the cut would split (at most three:
    // text that is not UTF-8 is cut where it stands).
    for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i) --cut;
    return text.substr(0, cut);
}

std::vector<FriendEntry> read_friends(const Value& reply) {
    std::vector<FriendEntry> out;
    const Value& entries = reply.get("entries");
    if (!entries.is_array()) return out;
    out.reserve(entries.size());
    for (const Value& e : entries.elements) {
        // The reference is used only until the next emplace_back. The same pattern serves the
        // other lists below.
        FriendEntry& f = out.emplace_back();
        // The limits given to the text helpers are handed to clean_text as a number of bytes, so a
        // name in a script with multi-byte characters fits fewer letters.
        f.name = json_text_capped(e.get("name"), 16);
        f.state = capped<uint8_t>(e.get("state"));
        f.online = flag(e.get("online"));
        f.xp = capped<uint32_t>(e.get("xp"));
        f.clan = json_text_capped(e.get("clan"), 24);
        f.where = json_text_capped(e.get("where"), 96);
        f.channel = capped<uint8_t>(e.get("channel"));
        f.room = capped<uint16_t>(e.get("room"));
        f.joinable = flag(e.get("joinable"));
        f.last_seen = e.get("last_seen").as_uint(0);
        f.server = e.get("server").as_uint(0);
        f.server_name = json_text_capped(e.get("server_name"), 48);
    }
    return out;
}

// The items and the figures after them are read independently, so a reply without a list still
// gives the time and the limits.
Inbox read_inbox(const Value& reply) {
    Inbox box;
    const Value& items = reply.get("items");
    if (items.is_array()) {
        box.items.reserve(items.size());
        for (const Value& e : items.elements) {
            MailItem& m = box.items.emplace_back();
            m.id = capped<uint32_t>(e.get("id"));
            m.from = json_text_capped(e.get("from"), 24);
            m.time = e.get("time").as_uint(0);
            // Cut and not cleaned, unlike the sender's name above, so the body keeps the
            // characters it was sent with.
            m.text = json_text_cut(e.get("text"), MailItem::kText);
            m.read = flag(e.get("read"));
            m.saved = flag(e.get("saved"));
            m.system = flag(e.get("system"));
            m.expires = e.get("expires").as_uint(0);
        }
    }
    const Value& now = reply.get("now");
    // The service's own time, or 0 when the reply gives none.
    box.now = now.is_number() ? now.as_int(0) : 0;
    // 50 saved and 30 unsaved stand in when the reply names no limits; a limit that is sent as 0
    // remains 0.
    box.saved_max = capped<uint16_t>(reply.get("saved_max"), 50);
    box.unsaved_max = capped<uint16_t>(reply.get("unsaved_max"), 30);
    return box;
}

// Something other than an object gives the default mark, so callers can pass a missing member
// without checking.
Emblem read_clan_mark(const Value& value) {
    Emblem mark;
    if (!value.is_object()) return mark;
    // Background and symbol fall back to 1 and frame to 0, so a partly filled mark differs from
    // one read as all zeros.
    mark.background = capped<uint8_t>(value.get("background"), 1);
    mark.frame = capped<uint8_t>(value.get("frame"), 0);
    mark.symbol = capped<uint8_t>(value.get("symbol"), 1);
    const Value& hex = value.get("emblem");
    Emblem::from_hex(hex.is_string() ? std::string_view(hex.text) : std::string_view(), mark);
    // Comes last, when all the fields have been read. The reads above only limit the numbers to
    // what a byte holds, so 255 would still get this far.
    mark.clamp();
    return mark;
}

// Writes the same four keys read_clan_mark looks for, so a key renamed in one must be renamed in
// the other.
Value write_clan_mark(const Emblem& mark) {
    Value out = Value::object();
    // Widened to unsigned because uint8_t is a character type in C++, and these are meant as
    // numbers.
    out["background"] = unsigned(mark.background);
    out["frame"] = unsigned(mark.frame);
    out["symbol"] = unsigned(mark.symbol);
    out["emblem"] = mark.to_hex();
    return out;
}

ClanInvite read_clan_invite(const Value& value) {
    ClanInvite invite;
    invite.clan = json_text_capped(value.get("clan"), 12);
    invite.from = json_text_capped(value.get("from"), 16);
    invite.mark = read_clan_mark(value.get("mark"));
    invite.members = capped<uint16_t>(value.get("members"));
    return invite;
}

// Handles both the member's and the outsider's view. The invite pointer may be null. It is written
// only for a non-member whose reply holds an invite object; otherwise the caller's value stays as
// it was, so an older invite has to be reset by the caller.
proto::ClanState read_clan_state(const Value& value, std::optional<ClanInvite>* invite) {
    proto::ClanState c;
    c.member = flag(value.get("member"));
    // Read before the membership test, because a pending application matters to players who are in
    // no clan.
    c.applied = json_text_capped(value.get("applied"), 12);
    // Non-members stop here, and the clan's name, lists and record keep their defaults even if the
    // reply contains them.
    if (!c.member) {
        if (invite && value.get("invite").is_object()) *invite = read_clan_invite(value.get("invite"));
        return c;
    }
    c.name = json_text_capped(value.get("name"), 12);
    c.master = json_text_capped(value.get("master"), 16);
    c.notice = json_text_capped(value.get("notice"), 80);
    c.founded = json_text_capped(value.get("founded"), 16);
    c.mark = read_clan_mark(value.get("mark"));
    const Value& members = value.get("members");
    if (members.is_array()) {
        c.members.reserve(members.size());
        for (const Value& e : members.elements) {
            proto::ClanMember& m = c.members.emplace_back();
            m.name = json_text_capped(e.get("name"), 16);
            m.xp = capped<uint32_t>(e.get("xp"));
            m.online = flag(e.get("online"));
            m.rank = capped<uint8_t>(e.get("rank"));
            m.joined = e.get("joined").as_uint(0);
        }
    }
    // The player's own rank, separate from the rank in each member row and from the clan's rank
    // read at the end.
    c.my_rank = capped<uint8_t>(value.get("my_rank"));
    const Value& applicants = value.get("applicants");
    if (applicants.is_array()) {
        c.applicants.reserve(applicants.size());
        for (const Value& e : applicants.elements) {
            proto::ClanApplicant& a = c.applicants.emplace_back();
            a.name = json_text_capped(e.get("name"), 16);
            a.xp = capped<uint32_t>(e.get("xp"));
            a.time = e.get("time").as_uint(0);
            a.online = flag(e.get("online"));
        }
    }
    const Value& log = value.get("log");
    if (log.is_array()) {
        c.log.reserve(log.size());
        for (const Value& e : log.elements) {
            proto::ClanLogEntry& l = c.log.emplace_back();
            l.time = e.get("time").as_uint(0);
            l.text = json_text_capped(e.get("text"), 96);
        }
    }
    c.open = flag(value.get("open"));
    c.wins = capped<uint32_t>(value.get("wins"));
    c.losses = capped<uint32_t>(value.get("losses"));
    c.draws = capped<uint32_t>(value.get("draws"));
    c.points = capped<uint32_t>(value.get("points"));
    c.rank = capped<uint16_t>(value.get("rank"));
    return c;
}

// One row per clan for browsing. It shares its text limits with read_clan_state, so a clan's name
// or notice is shortened alike in both places.
std::vector<proto::ClanListing> read_clan_listing(const Value& reply) {
    std::vector<proto::ClanListing> out;
    const Value& clans = reply.get("clans");
    if (!clans.is_array()) return out;
    out.reserve(clans.size());
    for (const Value& e : clans.elements) {
        proto::ClanListing& c = out.emplace_back();
        c.name = json_text_capped(e.get("name"), 12);
        c.owner = json_text_capped(e.get("owner"), 16);
        c.founded = json_text_capped(e.get("founded"), 16);
        c.notice = json_text_capped(e.get("notice"), 80);
        // A head count here, whereas the same key in a clan state holds the list of members.
        c.members = capped<uint16_t>(e.get("members"));
        c.online = capped<uint16_t>(e.get("online"));
        c.open = flag(e.get("open"));
        c.mark = read_clan_mark(e.get("mark"));
        c.wins = capped<uint32_t>(e.get("wins"));
        c.losses = capped<uint32_t>(e.get("losses"));
        c.draws = capped<uint32_t>(e.get("draws"));
        c.points = capped<uint32_t>(e.get("points"));
        c.rank = capped<uint16_t>(e.get("rank"));
    }
    return out;
}

// The name asked for is needed because a reply may come without one, and the card should still say
// whom it concerns.
IdCard read_id_card(const Value& value, const std::string& asked) {
    IdCard card;
    card.found = flag(value.get("found"));
    const Value& name = value.get("code_name");
    // Both sources pass through the same cleaning and 16-byte limit, so a typed name is treated no
    // differently from the service's.
    card.code_name = eng::clean_text(name.is_string() ? std::string_view(name.text) : std::string_view(asked), 16);
    // An unknown player's card holds just the name; all other fields keep their defaults.
    if (!card.found) return card;
    card.clan = json_text_capped(value.get("clan"), 24);
    card.clan_mark = read_clan_mark(value.get("clan_mark"));
    card.message = json_text_capped(value.get("message"), 60);
    card.xp = capped<uint32_t>(value.get("xp"));
    card.name_colour = capped<uint8_t>(value.get("name_colour"));
    card.clan_colour = capped<uint8_t>(value.get("clan_colour"));
    card.online = flag(value.get("online"));
    card.room = capped<uint16_t>(value.get("room"));
    card.where = json_text_capped(value.get("where"), 96);
    // Without a stats object the lookups below find nothing, and each counter falls back to 0.
    const Value& s = value.get("stats");
    card.kills = capped<uint32_t>(s.get("kills"));
    card.deaths = capped<uint32_t>(s.get("deaths"));
    card.wins = capped<uint32_t>(s.get("wins"));
    card.losses = capped<uint32_t>(s.get("losses"));
    card.headshots = capped<uint32_t>(s.get("headshots"));
    card.matches = capped<uint32_t>(s.get("matches"));
    card.forfeits = capped<uint32_t>(s.get("forfeits"));
    card.team_kills = capped<uint32_t>(s.get("team_kills"));
    card.missions = capped<uint32_t>(s.get("missions"));
    card.attended = capped<uint32_t>(s.get("attended"));
    card.rounds = capped<uint32_t>(s.get("rounds"));
    card.survived = capped<uint32_t>(s.get("survived"));
    // Shots and hits are read without the 32-bit limit the other counters get.
    card.shots = s.get("shots").as_uint(0);
    card.hits = s.get("hits").as_uint(0);
    card.force = capped<uint8_t>(value.get("force"));
    const Value& loadout = value.get("loadout");
    // Fills each slot of the fixed loadout and ignores further entries. A slot that holds no text,
    // or a code the catalog lacks, becomes -1.
    for (size_t i = 0; i < card.loadout.size(); ++i) card.loadout[i] = json_item_number(loadout.at(i));
    const Value& parts = value.get("parts");
    if (parts.is_array()) {
        card.parts.reserve(parts.size());
        // Parts arrive as numbers, not codes, so they are stored without a catalog lookup and may
        // name a part this client does not know.
        for (const Value& p : parts.elements) card.parts.push_back(capped<uint16_t>(p));
    }
    return card;
}

}  // namespace lkv
