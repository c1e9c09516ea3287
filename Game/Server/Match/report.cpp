// The match report the web service turns into rewards, and the weapon wear it carries.
#include <algorithm>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/soldiers.h"

namespace lkvs {

using eng::json::Value;

namespace {

Value counts(std::span<const uint16_t> values) {
    Value a = Value::array();
    for (uint16_t v : values) a.push(unsigned(v));
    return a;
}

Value wear_object(const std::map<std::string, uint32_t>& wear) {
    Value o = Value::object();
    for (const auto& [name, count] : wear) o[name] = unsigned(count);
    return o;
}

}  // namespace

// Wear for the primary and secondary slots is one for the match, one more for each full 150 shots,
// plus the extra: 299 shots with an extra of 5 give 1 + 1 + 5 = 7. The shot counters are cleared
// on the way out, so a second call would lose the wear that came from shots.
std::map<std::string, uint32_t> Match::count_wear(Player& player, uint32_t extra) {
    std::map<std::string, uint32_t> wear;
    // Training returns before the counters are cleared, so they keep their values.
    if (settings.mode == 7) return wear;
    for (size_t i = 0; i < 2; ++i) {
        const uint16_t number = player.base_loadout[i];
        const lkv::WeaponDef* w = lkv::weapon_by_number(number);
        if (!w || !w->is_tradable() || number >= 0x8000) continue;
        // Added, not assigned, since both slots may hold the same weapon: 300 and 150 shots with
        // no extra make 3 + 2 = 5 under one code.
        wear[w->code] += player.slot_shots[i] / 150 + extra + 1;
    }
    player.slot_shots = {};
    return wear;
}

uint64_t Match::report_key() const {
    // The start time sits above the low 20 bits of the match id. Ids 5 and 1048581 share those
    // bits, so two such matches differ in their keys only by their start time. A start time of
    // zero or less leaves just the id bits.
    return (uint64_t(started_at > 0 ? started_at : 0) << 20) | (match_id & 0xFFFFF);
}

// Building the report changes the players, because count_wear resets their shot counters; build it
// once per match.
Value Match::build_report(double now, int64_t ended, uint32_t minutes) {
    Value r = Value::object();
    r["match_id"] = static_cast<unsigned long long>(report_key());
    r["ended"] = static_cast<long long>(ended);
    r["mode"] = unsigned(settings.mode);
    r["map"] = settings.map;
    r["minutes"] = unsigned(minutes);
    const double seconds = now - playing_since;
    // Anything under 2 s is reported as 1, which also keeps a negative difference away from the
    // conversion to unsigned. Otherwise the fraction is dropped: 5.9 becomes 5.
    r["seconds"] = seconds < 2 ? 1u : unsigned(seconds);
    r["rounds"] = unsigned(std::max<uint8_t>(rounds_played, 1));
    r["teams"] = mode.team;
    r["winner"] = unsigned(winner);
    unsigned bots = 0;
    for (const auto& [id, p] : players) bots += p.is_bot() ? 1 : 0;
    r["bots"] = bots;
    if (!recording_path.empty()) {
        // The writer hashed the file as it went out; a file it could not finish is read back.
        if (const auto digest = recording.file_digest()) {
            r["recording"] = eng::hex_encode(*digest);
        } else if (const auto file = eng::fs::read_file(recording_path)) {
            r["recording"] = eng::hex_encode(eng::crypto::sha256(*file));
        }
    }
    if (settings.clan_room) {
        // A side's clan id comes from a present player whose clan name equals the one set for that
        // side. It stays 0 if nobody matches, and members of other clans do not affect it.
        std::array<uint64_t, 2> clans{};
        for (const auto& [id, p] : players) {
            if (p.left || p.account == 0 || p.team > TeamBlue) continue;
            const Soldier* s = server->find_account(p.account);
            if (!s || s->clan_id == 0) continue;
            if (s->clan_name == (p.team == TeamRed ? settings.red_clan : settings.blue_clan)) clans[p.team] = s->clan_id;
        }
        Value& c = r["clan_battle"];
        c = Value::object();
        c["red"] = static_cast<unsigned long long>(clans[0]);
        c["blue"] = static_cast<unsigned long long>(clans[1]);
        c["red_score"] = unsigned(red_score);
        c["blue_score"] = unsigned(blue_score);
        c["bots"] = bots;
    }
    Value list = Value::array();
    for (auto& [id, p] : players) {
        if (p.left || p.is_bot() || p.account == 0 || p.team == TeamObserver) continue;
        Value o = Value::object();
        o["account"] = static_cast<unsigned long long>(p.account);
        o["team"] = unsigned(p.team);
        bool won;
        if (mode.win_kind == 2) {
            // At least half of the rounds must be won: 2 of 3 passes as 4 >= 3, 1 of 3 fails as 2
            // >= 3, and 1 of 2 is enough.
            won = 2u * p.horror_wins >= std::max<unsigned>(rounds_played, 1);
        } else if (mode.team) {
            won = p.team == winner;
        } else {
            won = winner_account == p.account;
        }
        o["won"] = won;
        // Capping the bot counts at the totals keeps the subtractions below from wrapping: 3
        // deaths with 5 bot deaths are reported as 0 and 3.
        const unsigned bot_kills = std::min(p.bot_kills, p.kills), bot_deaths = std::min(p.bot_deaths, p.deaths);
        o["kills"] = unsigned(p.kills - bot_kills);
        o["bot_kills"] = bot_kills;
        o["deaths"] = unsigned(p.deaths - bot_deaths);
        o["bot_deaths"] = bot_deaths;
        // Headshots cannot exceed the kills of real players: 10 kills, 4 of them bots, and 7
        // headshots give 6.
        o["headshots"] = std::min<unsigned>(p.kills > p.bot_kills ? p.kills - p.bot_kills : 0, p.head_shots);
        o["score"] = unsigned(p.score);
        o["rounds"] = unsigned(p.rounds);
        o["survived"] = unsigned(p.survived);
        o["missions"] = unsigned(p.missions);
        o["team_kills"] = unsigned(p.team_kills);
        o["shots"] = unsigned(p.shots);
        o["hits"] = std::min(p.shots, p.hits);
        o["special_sp"] = unsigned(p.sp);
        o["multi_kills"] = unsigned(p.multi_kills);
        o["class_kills"] = counts(p.class_kills);
        o["holy_bless"] = p.holy_bless;
        o["force"] = unsigned(p.force);
        o["wear"] = wear_object(count_wear(p, 0));
        o["horror_used"] = counts(p.horror_used);
        list.push(std::move(o));
    }
    for (const auto& [account, l] : leavers) {
        // A forfeit gets a shorter record with no result or kill counts, and its wear is the one
        // stored with the leaver, not counted here.
        if (!l.forfeit) continue;
        Value o = Value::object();
        o["account"] = static_cast<unsigned long long>(account);
        o["team"] = unsigned(l.team);
        o["forfeit"] = true;
        o["force"] = unsigned(l.force);
        o["wear"] = wear_object(l.wear);
        o["horror_used"] = counts(l.horror_used);
        list.push(std::move(o));
    }
    r["players"] = std::move(list);
    return r;
}

void Match::send_report(double now, uint32_t minutes) {
    Value report = build_report(now, server->wall_now(), minutes);
    std::map<uint64_t, uint32_t> roster;
    for (const auto& [id, p] : players) {
        // This filter is wider than the report's player list: it tests neither for having left nor
        // for watching, so the roster can name accounts that have no record in the report.
        if (p.account != 0 && !p.is_bot()) roster[p.account] = id;
    }
    server->post_match_report(report_key(), report, match_id, std::move(roster));
}

}  // namespace lkvs
