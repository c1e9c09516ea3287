// The mode-state message: the mode's objects and counters for everyone, and per receiver the
// marks on soldiers he may see, his undead powers' waits and his revenge counters.
#include <algorithm>
#include <cmath>

#include "Game/Proto/proto.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/Server/Match/mode_rules.h"

namespace lkvs {

namespace {

// The comparison is strict, so a search whose search_until equals now is already over.
bool searching(const Match::Player& p, double now) { return p.undead() && p.search_until > now; }

// Two cases need no line of sight: in Captain Mode a captain is shown to everyone, and a searching
// undead is shown whoever is not undead. Neither case looks at teams, so a captain passes for his
// own side too; send_mode_state adds is_enemy before it sets 0x10.
bool shown_regardless_of_sight(uint8_t mode, const Match::Player& viewer, const Match::Player& target, double now) {
    return (mode == lkv::ModeCaptain && target.role == ModeRoleCaptain) || (searching(viewer, now) && !target.undead());
}

// The value travels as the bits of a uint16: 65535 and above go out as -1, 40000 as -25536, so a
// reader has to cast back to unsigned.
int16_t wire16(uint32_t v) { return int16_t(uint16_t(std::min<uint32_t>(v, 65535))); }

// Stops at the ends instead of wrapping: 300 becomes 255, where a bare cast would give 44.
uint8_t byte_cap(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// Fills only the fields that the players' copies and the recording share; effects and seconds_left
// keep their defaults until the caller sets them. A max_health of 70000 goes out as 65535, a
// negative one as 0.
lkv::proto::ModeMarker marker_of(const Match::Player& t) {
    lkv::proto::ModeMarker m;
    m.id = t.id;
    m.role = t.role;
    m.undead_kind = t.undead_kind;
    m.level = t.level;
    m.max_health = uint16_t(std::clamp<int32_t>(t.max_health, 0, 65535));
    return m;
}

}  // namespace

bool Match::revealed_to(const Player& viewer, const Player& target, double now) const {
    return shown_regardless_of_sight(settings.mode, viewer, target, now);
}

void Match::send_mode_state(double now) {
    mode_state_sent_at = now;
    mode_dirty = false;

    const bool horror = settings.mode == lkv::ModeHorror || settings.mode == lkv::ModeHorror2;
    lkv::proto::ModeState shared;
    shared.phase = hosts_chosen ? 1 : 0;
    // Only ModeHorror counts down, and only until the hosts are chosen; a clock already past is
    // held at 0.
    shared.seconds_left = settings.mode == lkv::ModeHorror && !hosts_chosen ? float(std::max(0.0, mode_clock - now)) : 0;
    uint32_t humans = 0, standing_undead = 0;
    if (horror) {
        for (const auto& [id, p] : players) {
            if (p.left || !p.loaded || !p.alive) continue;
            // The undead test comes first, so an undead on the blue team is not counted as a human
            // as well.
            if (p.undead()) ++standing_undead;
            else if (p.team == TeamBlue) ++humans;
        }
    }
    const bool points = mode.win_kind == lkv::WinTeamPoints || mode.win_kind == lkv::WinTeamKills;
    shared.counters = {wire16(escaped),         wire16(escapes_needed),           wire16(humans),
                       wire16(standing_undead), wire16(points ? red_score : 0u), wire16(points ? blue_score : 0u)};
    const size_t listed = std::min(items.size(), lkv::proto::ModeState::kObjects);
    shared.objects.reserve(listed);
    for (size_t i = 0; i < listed; ++i) {
        const Item& item = items[i];
        lkv::proto::ModeObject o;
        o.kind = item.kind;
        o.state = item.state;
        o.team = item.kind == Item::Carried ? item.capturer : item.owner;
        o.index = item.index;
        // What value means depends on kind, so a reader must look at kind first.
        o.value = item.kind == Item::OccupyPoint || item.kind == Item::Stronghold ? item.capturer
                  : item.kind == Item::Supply                                    ? item.home_radius
                                                                                 : item.holder;
        o.position = item.position;
        o.a = item.radius;
        o.b = item.progress;
        o.seconds_left = item.timer > now ? float(item.timer - now) : 0.0f;
        shared.objects.push_back(o);
    }

    for (const auto& [rid, r] : players) {
        if (r.left || r.is_bot()) continue;
        // A fresh copy for each receiver keeps one player's markers, waits and counters out of the
        // next player's message.
        lkv::proto::ModeState state = shared;
        const bool search = searching(r, now);
        const bool slayer = settings.mode == lkv::ModeTeamSlayer;
        for (const auto& [tid, t] : players) {
            if (state.markers.size() >= lkv::proto::ModeState::kMarkers) break;
            if (t.left) continue;
            const bool last_killer = slayer && r.last_killer != 0 && t.id == r.last_killer;
            // A running search marks everybody, the other undead included. Speed and jump are left
            // out on purpose of this test: they add flags to a marker but do not earn one.
            const bool marked = t.role != ModeRoleNone || t.picking_kind != 0 || t.max_health != 100 || t.protected_until > now ||
                                t.rage_until > now || t.cleanse_until > now || last_killer || search;
            if (!marked) continue;
            lkv::proto::ModeMarker m = marker_of(t);
            if (t.speed_until > now) m.effects |= 0x1;
            if (t.jump_until > now) m.effects |= 0x2;
            if (t.rage_until > now) m.effects |= 0x4;
            if (t.protected_until > now) m.effects |= 0x8;
            if (is_enemy(r, t) && shown_regardless_of_sight(settings.mode, r, t, now)) m.effects |= 0x10;
            if (last_killer) m.effects |= 0x20;
            if (t.picking_kind != 0) m.effects |= 0x40;
            if (t.cleanse_until > now) m.effects |= 0x80;
            // Protection and cleansing set flags without feeding the time shown. Timers that ran
            // out make this negative, which is sent as 0.
            const double longest = std::max({t.speed_until, t.jump_until, t.rage_until}) - now;
            m.seconds_left = longest > 0 ? float(longest) : 0.0f;
            state.markers.push_back(m);
        }
        if (r.undead()) {
            const lkv::UndeadKind& kind = lkv::undead_kind(r.undead_kind);
            for (size_t s = 0; s < state.power_waits.size(); ++s) {
                const double wait = r.power_ready_at[s] - now;
                // A slot without a power shows 0 even if its ready time lies ahead.
                state.power_waits[s] = kind.powers[s] != 0 && wait > 0 ? float(std::min(wait, 9999.0)) : 0.0f;
            }
        }
        state.streak = byte_cap(r.deaths_in_row);
        if (const auto it = r.rivals.find(r.last_killer); r.last_killer != 0 && it != r.rivals.end()) {
            state.kills_on_killer = byte_cap(it->second.kills);
            state.deaths_by_killer = byte_cap(it->second.deaths);
        }
        send_to(rid, lkv::proto::encode(state), true);
    }

    // The recording shows only what every viewer may see.
    lkv::proto::ModeState recorded = shared;
    // Works from shared, so no receiver's waits or counters get in, and passing effects such as
    // rage neither earn a marker here nor show on one.
    for (const auto& [tid, t] : players) {
        if (recorded.markers.size() >= lkv::proto::ModeState::kMarkers) break;
        if (!t.left && (t.role != ModeRoleNone || t.max_health != 100)) recorded.markers.push_back(marker_of(t));
    }
    record(lkv::proto::encode(recorded));
}

}  // namespace lkvs
