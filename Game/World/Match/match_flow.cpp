// The messages of the match as a whole: its begin and end, rounds, scores, radio, sprays,
// re-arming, special points and horror items, each read whole by its route.
#include <algorithm>
#include <cmath>

#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/options.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/sprays.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/theme.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// Caps for lists that grow with incoming messages; each drops its oldest entry first.
constexpr size_t kCentreLines = 4;
constexpr size_t kSprays = 64;

}  // namespace

// A score for an id not in the soldiers map is dropped; no soldier is created for it. Counts are
// cut to 16 bits.
void GameWorld::apply_score_entry(const proto::ScoreEntry& e, bool with_ping) {
    auto it = soldiers.find(e.id);
    if (it == soldiers.end()) return;
    Soldier& s = it->second;
    s.kills = uint16_t(e.kills);
    s.deaths = uint16_t(e.deaths);
    s.tab_extra = uint16_t(e.assists);
    s.points = uint16_t(e.points);
    // The wire's ping slot always reads 0: nothing to copy either way.
    (void)with_ping;
    // mode_score packs two counters, the first in the low 16 bits and the second in the high:
    // 0x00030005 gives 5 and 3. The cast to unsigned comes before the shift, so a set top bit
    // brings in no sign bits.
    s.mode_counts = {uint16_t(uint32_t(e.mode_score) & 0xFFFF), uint16_t(uint32_t(e.mode_score) >> 16),
                     uint16_t(e.mode_count)};
    s.headshots = uint16_t(e.head_shots);
}

void GameWorld::apply_score(const proto::Score& score) {
    team_scores = {uint16_t(score.red_wins), uint16_t(score.blue_wins)};
    for (const proto::ScoreEntry& e : score.entries) apply_score_entry(e, true);
}

void GameWorld::apply_match_begin(double now) {
    // A repeated begin message must not restart the banner.
    if (match_begun) return;
    match_begun = 1;
    banner = mode_info(room.mode).name;
    banner_time = now;
}

void GameWorld::apply_round_start(const proto::RoundStart& m, double now) {
    round = m.round;
    time_left = m.seconds_left;
    banner = mode_info(room.mode).rounds ? eng::format("ROUND %u", unsigned(m.round))
                                         : std::string(mode_info(room.mode).name);
    // A round starting within 3 s of a change of sides carries both notes, as in "SIDES CHANGED  -
    // ROUND 4".
    if (now - sides_changed_time < 3) banner = "SIDES CHANGED  -  " + banner;
    banner_time = now;
}

void GameWorld::apply_round_end(const proto::RoundEnd& m, double now) {
    team_scores = {m.red_wins, m.blue_wins};
    round_end_reason = m.reason;
    round_winner = m.winner;
    round_end_time = now;
    // Stops at 65535 instead of wrapping to 0. With rounds_side_won it can decide the horror
    // result in apply_match_over.
    rounds_ended = uint16_t(std::min(rounds_ended + 1, 0xFFFF));
    if ((team == TeamRed || team == TeamBlue) && m.winner == team)
        rounds_side_won = uint16_t(std::min(rounds_side_won + 1, 0xFFFF));
    banner = m.winner == TeamRed ? "RED TEAM WINS THE ROUND" : m.winner == TeamBlue ? "BLUE TEAM WINS THE ROUND" : "DRAW";
    banner_time = now;
    // The result is 0 for won, 1 for lost and 2 for a draw; without a red or blue team the
    // previous value stays.
    if (team == TeamRed || team == TeamBlue) {
        // Any winner but red and blue is a draw.
        round_result = m.winner > TeamBlue ? 2 : m.winner == team ? 0 : 1;
        round_result_time = now;
    }
}

void GameWorld::apply_radio_fx(const proto::RadioFx& m) {
    // Set before each line, so a changed voice setting is heard from the next radio call. An
    // unknown sender's line still plays, with the woman flag false.
    sounds->voice = radio_voice_code(app->settings.radio_voice);
    auto it = soldiers.find(m.sender);
    sounds->radio(m.group, m.line, it != soldiers.end() && is_woman(it->second.force));
}

void GameWorld::apply_spray_fx(const proto::SprayFx& m, double now) {
    const SprayInfo* info = spray_by_number(uint16_t(m.spray));
    // Checked before anything is erased, so an unknown number leaves the soldier's earlier spray
    // in place.
    if (!info) return;
    // One spray per soldier. Erasing the old and adding at the back keeps the list in order of
    // age, which lets the cap drop from the front.
    std::erase_if(sprays, [&](const WallSpray& s) { return s.soldier == m.sprayer; });
    sprays.push_back(WallSpray{m.point, m.normal, uint16_t(m.spray), m.sprayer, now});
    while (sprays.size() > kSprays) sprays.erase(sprays.begin());
    // Each picture loads once per number. Before the renderer is ready no entry is made, so a
    // later spray of that number can still load it.
    if (!spray_art.contains(uint16_t(m.spray)) && renderer_ready)
        spray_art[uint16_t(m.spray)] = renderer.textures.load_keyed(kv1::data::Kind::effect, info->picture);
    sounds->spray(m.point);
}

void GameWorld::apply_special_point(const proto::SpecialPoint& m, double now) {
    // The mission is bounded before it is looked up, and other soldiers' points are not shown.
    if (m.mission > 8 || m.soldier != local_id) return;
    centre_lines.push_back(CentreLine{eng::format("SPECIAL POINT  +%u SP", unsigned(m.sp)),
                                      round_mission(m.mission).text, now});
    while (centre_lines.size() > kCentreLines) centre_lines.pop_front();
}

void GameWorld::apply_horror_item_used(const proto::HorrorItemUsed& m, double now) {
    // The item also indexes the session's counts below, so the bound comes first.
    if (m.item > 6) return;
    const HorrorItem& item = horror_item(m.item);
    if (m.soldier == local_id) {
        app->session.horror_items[m.item] = m.left;
        if (m.item == 0) rebirth_time = now;
        centre_lines.push_back(CentreLine{item.name, item.text, now});
        while (centre_lines.size() > kCentreLines) centre_lines.pop_front();
    } else if (auto it = soldiers.find(m.soldier); it != soldiers.end()) {
        feed_line(m.item == 0 ? it->second.name + " is reborn" : it->second.name + " used " + item.name,
                  ui::palette()[9].packed());
    }
}

void GameWorld::apply_match_over(std::span<const uint8_t> message, double now) {
    // Set before decoding: an unreadable message still ends the match and leads to the result
    // screen, only without new scores or result text.
    match_over = 1;
    proto::MatchOver m;
    if (proto::decode(message, m)) {
        for (const proto::ScoreEntry& e : m.scores) apply_score_entry(e, false);
        const ModeInfo& info = mode_info(room.mode);
        // With no team named as winner, 4 of 7 rounds wins (8 >= 7) and 3 loses (6 < 7). With no
        // rounds ended the max makes it 0 >= 1, a loss. A reward line for the local soldier
        // overrides all of this.
        if (room.mode == ModeHorror || room.mode == ModeHorror2) {
            // Without a reward line (a match that counts no progress) the rule the server
            // applies: the side won with the soldier in at least half the rounds.
            bool won = m.winner <= TeamBlue ? m.winner == team
                                            : 2u * rounds_side_won >= std::max<unsigned>(rounds_ended, 1);
            for (const proto::RewardLine& r : m.rewards)
                if (r.soldier == local_id) won = r.won;
            banner = won ? "YOU WIN" : "YOU LOSE";
        } else if (info.team) {
            banner = m.winner == TeamNone ? "DRAW" : m.winner == team ? "YOU WIN" : "YOU LOSE";
        } else {
            banner = m.winner_id == local_id ? "YOU WIN" : "YOU LOSE";
        }
        banner_time = now;
        result_text = banner;
    }
    // A replay keeps its screen and the mouse as they are.
    if (!replaying) {
        if (!app->windowless) app->window.set_relative_mouse(false);
        app->go(Screen::result);
    }
}

void GameWorld::apply_rearm(const proto::Rearm& r) {
    if (r.slot > 5) return;
    const uint16_t weapon = uint16_t(r.weapon);
    if (auto it = soldiers.find(r.soldier); it != soldiers.end()) {
        it->second.weapons[r.slot] = weapon;
        // Keeps the last real weapon when the slot is emptied.
        if (weapon != kNoWeaponNumber) it->second.last_weapons[r.slot] = weapon;
    }
    if (r.soldier != local_id) return;
    slot_weapons[r.slot] = weapon;
    if (weapon != kNoWeaponNumber) {
        last_slot_weapons[r.slot] = weapon;
        magazine[r.slot] = r.magazine;
        reserve[r.slot] = r.reserve;
        // With auto switch off, a weapon for another slot is stored but not drawn while the hand
        // holds one. An empty hand still takes it.
        if (!app->settings.auto_switch && slot != r.slot && slot <= 5 && slot_weapons[slot] != kNoWeaponNumber) return;
        select_slot(r.slot);
        sounds->draw(local_id, weapon, std::nullopt);
    } else if (slot == r.slot) {
        // The slot in hand was just emptied, so the lowest filled slot is taken; if none is
        // filled, the selection stays.
        for (uint32_t i = 0; i < 6; ++i) {
            if (slot_weapons[i] != kNoWeaponNumber) {
                select_slot(i);
                break;
            }
        }
    }
}

}  // namespace lkv
