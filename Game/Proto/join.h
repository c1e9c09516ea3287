/*
 * Holds the join conversation and the joined player's own data as plain structs, each with its
 * message code, any caps on its strings and lists, and defaults for an unset value. The write and
 * read pairs declared at the end move a struct's body; encode_refused and encode_notice build a
 * full message without a struct. Member order here follows the field lists in join.cpp, but those
 * lists alone decide the wire order. A member added here without a line there would not travel.
 */
#pragma once
// Join and server messages: the greeting, the join with its ticket, and what the server tells a
// joined player about itself and his own soldier.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Proto/records.h"

namespace lkv::proto {

struct Hello {
    static constexpr Msg kCode = Msg::Hello;
    // A default Hello announces this build's protocol; raising the constant changes the golden
    // Hello bytes in join_test.cpp.
    uint32_t version = kProtocolVersion;
    uint8_t platform = 0;  // 0 Windows, 1 Android, 2 macOS, 3 Linux
    uint32_t word1 = 1;
    uint32_t word2 = 7;
    bool operator==(const Hello&) const = default;
};

struct ServerInfo {
    static constexpr Msg kCode = Msg::ServerInfo;
    // kManifestId is repeated in Ready: keep the two equal, or an id that fits one message is cut
    // in the other.
    static constexpr size_t kName = 64, kMotd = 512, kManifestId = 64;
    uint64_t server_id = 0;
    std::string name;
    std::string motd;
    uint8_t tier = 0;
    bool no_progress = false;
    // The defaults 0 and 255 span the whole uint8_t range.
    uint8_t min_rank = 0;
    uint8_t max_rank = 255;
    float min_kd = 0;
    std::string manifest_id;
    uint32_t pack_bytes = 0;
    uint32_t reserved = 1;
    uint16_t players = 0;
    uint16_t slots = 0;
    bool operator==(const ServerInfo&) const = default;
};

struct Join {
    static constexpr Msg kCode = Msg::Join;
    // The writer cuts a string at its cap, and a cut ticket is no longer the same ticket, so it
    // must fit in 4096 bytes.
    static constexpr size_t kTicket = 4096, kPassword = 32;
    std::string ticket;
    std::string password;
    bool operator==(const Join&) const = default;
};

struct Ready {
    static constexpr Msg kCode = Msg::Ready;
    static constexpr size_t kManifestId = 64;
    std::string manifest_id;
    bool operator==(const Ready&) const = default;
};

struct Welcome {
    static constexpr Msg kCode = Msg::Welcome;
    // Same sizes as ServerInfo::kName and kMotd, so the two strings have the same room in both
    // messages.
    static constexpr size_t kServerName = 64, kMotd = 512;
    uint32_t peer = 0;
    std::string server_name;
    std::string motd;
    bool operator==(const Welcome&) const = default;
};

struct Refused {
    static constexpr Msg kCode = Msg::Refused;
    static constexpr size_t kReason = 200;
    std::string reason;
    bool operator==(const Refused&) const = default;
};

struct Notice {
    static constexpr Msg kCode = Msg::Notice;
    // encode_notice uses this cap too, so both ways of building a Notice cut at the same byte.
    static constexpr size_t kText = 300;
    uint8_t kind = 0;  // a notification kind 0..3: 0 information, 1 success, 2 refusal, 3 failure
    std::string text;
    bool operator==(const Notice&) const = default;
};

struct Refresh {
    static constexpr Msg kCode = Msg::Refresh;
    uint32_t revision = 0;
    bool operator==(const Refresh&) const = default;
};

// The defaulted equality covers each member, so one missing from the field list shows up in a
// round trip once the test gives it a non-default value.
struct Profile {
    static constexpr Msg kCode = Msg::Profile;
    static constexpr size_t kCodeName = 16, kClan = 24;
    uint64_t account = 0;
    std::string code_name;
    uint32_t xp = 0;
    uint32_t sp = 0;
    uint32_t kills = 0;
    uint32_t deaths = 0;
    uint32_t wins = 0;
    uint32_t losses = 0;
    uint32_t headshots = 0;
    uint32_t matches = 0;
    uint8_t force = 0;
    lkv::Loadout loadout;
    uint8_t sp_charge = 0;
    std::string clan;
    lkv::ClanMark clan_mark;
    uint8_t role = 0;  // the staff role in effect
    uint8_t name_colour = 0;
    uint8_t clan_colour = 0;
    uint8_t fake_rank = 0;
    uint32_t forfeits = 0;
    uint32_t team_kills = 0;
    uint32_t missions = 0;
    uint32_t attended = 0;
    uint32_t rounds = 0;
    uint32_t survived = 0;
    // 64 bits, where the kill and match counters have 32; join_test.cpp sends 1 << 40 to hold
    // this.
    uint64_t shots = 0;
    uint64_t hits = 0;
    uint8_t server_role = 0;
    uint8_t global_role = 0;
    uint32_t revision = 0;
    bool operator==(const Profile&) const = default;
};

// Seconds left of a term: kForGood for a thing held for good, otherwise at most kForGood - 1.
constexpr uint32_t kForGood = 0xFFFFFFFF;

struct Inventory {
    static constexpr Msg kCode = Msg::Inventory;
    // All but kGiftSender bound a list's entries; that one bounds the bytes of a name. Writers cut
    // a list to its cap, so 31 gifts go out as 30, and readers refuse a count above it.
    static constexpr size_t kWeapons = 1024, kForces = 64, kItems = 2048, kEquipped = 256,
                            kWeaponTerms = 1024, kForceTerms = 64, kSprays = 64, kGifts = 30,
                            kBags = 64, kGiftSender = 16;
    // Items, force terms, sprays and bags share one 8-byte form; count is an item's uses, a
    // bag's count, and 0 for force terms and sprays.
    struct Held {
        uint16_t number = 0;
        // Time left, not an end time, so the value starts to go stale as soon as it is sent.
        uint32_t seconds = 0;
        uint16_t count = 0;
        bool operator==(const Held&) const = default;
    };
    struct WeaponTerm {
        uint16_t weapon = 0;
        uint32_t seconds = 0;
        uint8_t condition = 100;  // 0..100
        bool operator==(const WeaponTerm&) const = default;
    };
    struct Gift {
        uint32_t id = 0;
        uint8_t kind = 0;
        uint16_t item = 0;
        uint16_t days = 0;
        std::string sender;
        bool operator==(const Gift&) const = default;
    };

    std::vector<uint16_t> weapons;
    std::vector<uint16_t> forces;
    std::vector<Held> items;
    std::vector<uint16_t> equipped;
    std::vector<WeaponTerm> weapon_terms;
    std::vector<Held> force_terms;
    std::vector<Held> sprays;
    uint16_t spray = 0;
    // Signed, so a balance below zero survives the wire; the tests send -5.
    int32_t coins = 0;
    std::vector<Gift> gifts;
    // The size is part of the format: the wire has no count for this array.
    std::array<uint16_t, 7> horror{};
    std::vector<Held> bags;  // seconds always kForGood
    bool operator==(const Inventory&) const = default;
};

struct MatchRewards {
    static constexpr Msg kCode = Msg::MatchRewards;
    static constexpr size_t kText = 200;
    std::vector<RewardLine> lines;
    std::string text;  // empty when the lines are valid
    bool operator==(const MatchRewards&) const = default;
};

void write(Writer& w, const Hello& m);
void read(Reader& r, Hello& m);
void write(Writer& w, const ServerInfo& m);
void read(Reader& r, ServerInfo& m);
void write(Writer& w, const Join& m);
void read(Reader& r, Join& m);
void write(Writer& w, const Ready& m);
void read(Reader& r, Ready& m);
void write(Writer& w, const Welcome& m);
void read(Reader& r, Welcome& m);
void write(Writer& w, const Refused& m);
void read(Reader& r, Refused& m);
void write(Writer& w, const Notice& m);
void read(Reader& r, Notice& m);
void write(Writer& w, const Refresh& m);
void read(Reader& r, Refresh& m);
void write(Writer& w, const Profile& m);
void read(Reader& r, Profile& m);
void write(Writer& w, const Inventory& m);
void read(Reader& r, Inventory& m);
void write(Writer& w, const MatchRewards& m);
void read(Reader& r, MatchRewards& m);

// Refused and Notice straight from their sentence, cut to the cap.
std::vector<uint8_t> encode_refused(std::string_view reason);
// Gives the same bytes as encoding a Notice, without copying the text into a struct first.
std::vector<uint8_t> encode_notice(uint8_t kind, std::string_view text);

}  // namespace lkv::proto
