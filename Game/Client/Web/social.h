#pragma once
// The service's social replies read into records: friends, mail, clans, clan marks and ID cards.
// Every reader is lenient: a missing or mistyped member takes its default, numbers are capped to
// their fields and texts are cleaned and capped.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Proto/request_words.h"
#include "Game/Rules/emblem.h"

namespace lkv {

struct FriendEntry {
    std::string name;
    uint8_t state = 0;  // 0 friends, 1 asks the player, 2 asked by the player, 3 blocked
    bool online = false;
    uint32_t xp = 0;
    std::string clan;
    std::string where;
    uint8_t channel = 0;
    uint16_t room = 0;
    bool joinable = false;
    uint64_t last_seen = 0;
    uint64_t server = 0;
    std::string server_name;
    bool operator==(const FriendEntry&) const = default;
};

struct MailItem {
    static constexpr size_t kText = 600;
    uint32_t id = 0;
    std::string from;
    uint64_t time = 0;
    std::string text;  // as sent, cut at a character boundary
    bool read = false;
    bool saved = false;
    bool system = false;
    uint64_t expires = 0;
    bool operator==(const MailItem&) const = default;
};

struct Inbox {
    std::vector<MailItem> items;
    int64_t now = 0;
    uint16_t saved_max = 50;
    uint16_t unsaved_max = 30;
    bool operator==(const Inbox&) const = default;
};

// One clan invitation waiting for the player's answer.
struct ClanInvite {
    std::string clan;
    std::string from;
    Emblem mark;
    uint16_t members = 0;
    bool operator==(const ClanInvite&) const = default;
};

// The public profile of one soldier.
struct IdCard {
    bool found = false;
    std::string code_name;
    std::string clan;
    Emblem clan_mark;
    std::string message;
    uint32_t xp = 0;
    uint8_t name_colour = 0;
    uint8_t clan_colour = 0;
    bool online = false;
    uint16_t room = 0;
    std::string where;
    uint32_t kills = 0, deaths = 0, wins = 0, losses = 0, headshots = 0, matches = 0,
             forfeits = 0, team_kills = 0, missions = 0, attended = 0, rounds = 0, survived = 0;
    uint64_t shots = 0, hits = 0;
    uint8_t force = 0;
    std::array<int16_t, 6> loadout{-1, -1, -1, -1, -1, -1};
    std::vector<uint16_t> parts;
    bool operator==(const IdCard&) const = default;
};

}  // namespace lkv

namespace lkv::proto {

struct ClanMember {
    std::string name;
    uint32_t xp = 0;
    bool online = false;
    uint8_t rank = 0;
    uint64_t joined = 0;
    bool operator==(const ClanMember&) const = default;
};

struct ClanApplicant {
    std::string name;
    uint32_t xp = 0;
    uint64_t time = 0;
    bool online = false;
    bool operator==(const ClanApplicant&) const = default;
};

struct ClanLogEntry {
    uint64_t time = 0;
    std::string text;
    bool operator==(const ClanLogEntry&) const = default;
};

// The player's clan; when `member` is false only `applied` means anything.
struct ClanState {
    bool member = false;
    std::string name;
    std::string master;
    std::string notice;
    std::string founded;
    Emblem mark;
    std::vector<ClanMember> members;
    uint8_t my_rank = 0;
    std::vector<ClanApplicant> applicants;
    std::vector<ClanLogEntry> log;
    std::string applied;
    bool open = false;
    uint32_t wins = 0, losses = 0, draws = 0, points = 0;
    uint16_t rank = 0;
    bool operator==(const ClanState&) const = default;
};

// One clan of the directory.
struct ClanListing {
    std::string name;
    std::string owner;
    std::string founded;
    std::string notice;
    uint16_t members = 0;
    uint16_t online = 0;
    bool open = false;
    Emblem mark;
    uint32_t wins = 0, losses = 0, draws = 0, points = 0;
    uint16_t rank = 0;
    bool operator==(const ClanListing&) const = default;
};

}  // namespace lkv::proto

namespace lkv {

// A string member cleaned to printable ASCII, at most max_bytes, trimmed; anything else "".
std::string json_text_capped(const eng::json::Value& value, size_t max_bytes);
// A text taken as sent but cut to at most max_bytes without splitting a UTF-8 character.
std::string json_text_cut(const eng::json::Value& value, size_t max_bytes);

std::vector<FriendEntry> read_friends(const eng::json::Value& reply);
Inbox read_inbox(const eng::json::Value& reply);

Emblem read_clan_mark(const eng::json::Value& value);
eng::json::Value write_clan_mark(const Emblem& mark);
// The clan state; with invite given, an "invite" object beside a non-member state fills it.
proto::ClanState read_clan_state(const eng::json::Value& value, std::optional<ClanInvite>* invite = nullptr);
ClanInvite read_clan_invite(const eng::json::Value& value);
std::vector<proto::ClanListing> read_clan_listing(const eng::json::Value& reply);

// The card of a reply; a value that says nothing (a failed request) gives an unknown soldier of
// the name asked for.
IdCard read_id_card(const eng::json::Value& value, const std::string& asked);

}  // namespace lkv
