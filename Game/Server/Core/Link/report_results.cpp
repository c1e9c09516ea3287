// The web service's answer to a match report: what each player earned, told in notices and in
// MatchRewards, and his profile fetched again.
#include <algorithm>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/sprays.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

// Fields missing from the reply take neutral values: 100 for the percentages, 255 for no drop, 25
// for the levels left.
lkv::proto::RewardLine reward_line(const eng::json::Value& e, uint32_t soldier) {
    lkv::proto::RewardLine line;
    line.soldier = soldier;
    line.xp = int32_t(uint32_t(e.get("xp").as_int(0)));
    line.sp = int32_t(uint32_t(e.get("sp").as_int(0)));
    line.ranked_up = e.get("ranked_up").as_bool(false);
    // Clamped, not cut to its low byte: 300 bags read as 255, where a bare cast would give 44.
    line.bags = uint8_t(std::min<uint64_t>(e.get("bags").as_uint(0), 255));
    line.dropped = uint8_t(e.get("dropped").as_int(255));
    line.sp_pct = uint16_t(e.get("sp_pct").as_int(100));
    line.xp_pct = uint16_t(e.get("xp_pct").as_int(100));
    line.won = e.get("won").as_bool(false);
    line.special = uint16_t(e.get("special").as_int(0));
    line.set = uint8_t(e.get("set").as_int(0));
    line.clan_points = uint16_t(e.get("clan_points").as_int(0));
    line.spare = 0;
    line.xp_capped = e.get("xp_capped").as_bool(false);
    line.levels_left = uint8_t(std::min<uint64_t>(e.get("levels_left").as_uint(25), 255));
    return line;
}

}  // namespace

// Sorts the reply into three cases: answered but refused, not answered, and accepted. Whichever it
// is, the roster gets one MatchRewards, with either a text or the reward lines.
void Server::on_report_reply(uint32_t match, const std::map<uint64_t, uint32_t>& roster, const KeslReply& reply) {
    if (stopping_) return;
    lkv::proto::MatchRewards rewards;
    if (reply_answered(reply.status) && !reply_ok(reply.status)) {
        rewards.text = "Quorvane refused this match's report: " + reply.error;
        // A refusal is final, so the report is marked done just as after success. The branch for
        // services being down leaves it waiting.
        report_done(match);
        eng::log::print(eng::log::error, "Kesl: match %u's report refused: %s", unsigned(match), reply.error.c_str());
    } else if (!reply_ok(reply.status)) {
        rewards.text = "Quorvane services are down: this match is kept and counted as soon as they are back.";
    } else {
        report_done(match);
        const eng::json::Value& entries = reply.json.get("rewards");
        for (size_t i = 0; i < entries.size(); ++i) take_reward(entries.at(i), roster, rewards);
    }
    // The refusal text carries the service's own error and the lines follow the reply's length, so
    // both are cut to the message's limits before encoding.
    if (rewards.text.size() > lkv::proto::MatchRewards::kText) rewards.text.resize(lkv::proto::MatchRewards::kText);
    if (rewards.lines.size() > lkv::proto::RewardLine::kMaxLines) rewards.lines.resize(lkv::proto::RewardLine::kMaxLines);
    // Encoded once, since everyone on the roster gets the same bytes.
    const std::vector<uint8_t> bytes = lkv::proto::encode(rewards);
    for (const auto& [account, id] : roster) {
        const Peer* p = find_peer(id);
        // The roster dates from the match. The connection may be gone or now hold another account,
        // so the account is compared before sending.
        if (p && p->soldier && p->soldier->id == account) send_to(id, bytes, true);
    }
}

// Adds one player's line to the shared table, then tells that player alone what he earned, wore
// out or found.
void Server::take_reward(const eng::json::Value& e, const std::map<uint64_t, uint32_t>& roster,
                         lkv::proto::MatchRewards& rewards) {
    const uint64_t account = e.get("account").as_uint(0);
    const auto it = roster.find(account);
    // An account that is not on the match's roster gets neither a line nor a notice.
    if (it == roster.end()) return;
    const uint32_t id = it->second;
    const lkv::proto::RewardLine line = reward_line(e, id);
    // A forfeit keeps the player out of the table, but his notices and profile fetch below still
    // happen.
    if (!e.get("forfeit").as_bool(false)) rewards.lines.push_back(line);
    const Peer* p = find_peer(id);
    // Tested after the line is added, so a player who has left still shows in the table the others
    // receive.
    if (!p || !p->soldier || p->soldier->id != account) return;

    const eng::json::Value& worn = e.get("worn");
    for (size_t i = 0; i < worn.size(); ++i) {
        const std::string name = worn.at(i).get("name").as_string();
        const uint64_t left = worn.at(i).get("left").as_uint(0);
        // Zero means broken. A missing "left" also reads as zero and takes the broken notice.
        if (left != 0) {
            // The value is clamped to 32 bits because the format prints an unsigned int.
            notify(id, Toast::warning,
                   eng::format("Your %s is wearing out: %u%% left. Mend it in your inventory.", name.c_str(),
                               unsigned(std::min<uint64_t>(left, 0xFFFFFFFFu))));
        } else {
            notify(id, Toast::warning, "Your " + name + " is broken: it stays behind until it is mended (Inventory).");
        }
    }
    if (line.bags != 0) {
        notify(id, Toast::success,
               eng::format("Promoted! %u Duffle Bag%s in your inventory's Gift tab.", unsigned(line.bags),
                           line.bags == 1 ? "" : "s"));
    }
    const eng::json::Value& quests = e.get("quests_done");
    for (size_t i = 0; i < quests.size(); ++i) {
        notify(id, Toast::success, "Quest done: " + quests.at(i).as_string() + ". Collect it under Rewards.");
    }
    // 255 is the default reward_line gives when the reply names no drop, so it must not reach
    // box_info.
    if (line.dropped != 255) {
        notify(id, Toast::success,
               std::string("You found a ") + lkv::box_info(line.dropped).name + "! It is in your inventory's Gift tab.");
    }
    if (line.xp_capped) notify(id, Toast::info, "Daily experience limit reached: SP still counts; resets at 00:00 UTC.");
    // Runs for forfeits too, as the account's stored profile may have changed with this report.
    fetch_profile(id, account, false);
}

}  // namespace lkvs
