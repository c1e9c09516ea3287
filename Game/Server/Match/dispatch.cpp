// The in-match messages of the seated players: each registered once with its gate (the sender
// alive, the match playing, the sender human) beside its handler, read whole by its decoder; a
// message that fails any check is dropped without an answer. Every other id is ignored here.
#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Match/match.h"
#include "Game/Server/Match/shot_stats.h"
#include "Game/Server/Match/soldiers.h"
#include "Game/Server/World/hit_checks.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

namespace proto = lkv::proto;

}  // namespace

// Turns a raw message from a peer into a change of match state: the sender is looked up, the route
// table checks its gate against him and the match, and the handler gets the decoded message.
// Handlers test the contents themselves and return silently on a bad value, before they store or
// send anything that rests on it. Input supplies the position, stance and time that later throws
// and sprays are measured against, and feeds the movement counts. anticheat_summary stands apart
// from the messages and turns a player's record into at most one report.
void Match::dispatch(uint32_t peer, std::span<const uint8_t> message, double now) {
    Player* p = find_player(peer);
    if (!p) return;
    // A gate flag restricts only when it is set, so a default Gate admits a dead player in a match
    // that is still loading.
    const auto admits = [&](const Gate& gate) {
        return (!gate.alive || p->alive) && (!gate.playing || state_ == Playing) && (!gate.human || !p->undead());
    };
    routes().dispatch(message, admits, *this, *p, now);
}

const Match::Routes& Match::routes() {
    // Built at compile time and shared by all matches, so the handlers capture nothing and get
    // their match and player as arguments.
    static constexpr Routes table = [] {
        constexpr Gate any{}, alive{.alive = true}, playing{.playing = true};
        constexpr Gate alive_playing{.alive = true, .playing = true};
        constexpr Gate alive_playing_human{.alive = true, .playing = true, .human = true};
        Routes r;
        r.on<proto::LoadDone>(any, [](Match& m, Player& p, double now, const proto::LoadDone&) { m.on_load_done(p, now); });
        r.on<proto::Input>(any, [](Match& m, Player& p, double now, const proto::Input& in) { m.on_input(p, in, now); });
        // Alive is the shot's own check: a thrown weapon's burst needs none.
        r.on<proto::Shoot>(playing, [](Match& m, Player& p, double now, const proto::Shoot& shot) {
            m.handle_shoot(p, shot, now);
        });
        r.on<proto::Throw>(alive, [](Match& m, Player& p, double now, const proto::Throw& t) { m.on_throw(p, t, now); });
        r.on<proto::Radio>(any, [](Match& m, Player& p, double, const proto::Radio& radio) { m.on_radio(p, radio); });
        r.on<proto::LeaveMatch>(any, [](Match& m, Player& p, double, const proto::LeaveMatch&) {
            // Copied first, so that the seat update does not read p after remove_player has worked
            // on it.
            const uint32_t peer = p.id;
            m.remove_player(peer, true);
            m.set_seat_state(peer, 0);
        });
        r.on<proto::UseSkill>(alive_playing, [](Match& m, Player& p, double now, const proto::UseSkill& u) {
            m.use_undead_power(p, u, now);
        });
        r.on<proto::PickClass>(any, [](Match& m, Player& p, double now, const proto::PickClass& c) {
            m.pick_undead_kind(p, c.kind, now);
        });
        r.on<proto::Spray>(alive_playing, [](Match& m, Player& p, double, const proto::Spray& s) { m.on_spray(p, s); });
        r.on<proto::DropWeapon>(alive_playing_human, [](Match& m, Player& p, double now, const proto::DropWeapon& d) {
            // The client names the slot and the ammunition; the place is the position the server
            // holds for him.
            if (d.slot_ok()) m.drop_weapon(p, d.slot, d.magazine, d.reserve, p.pos, now);
        });
        r.on<proto::PickUpWeapon>(alive_playing_human, [](Match& m, Player& p, double now, const proto::PickUpWeapon& u) {
            m.pick_up_weapon(p, {u.magazine0, u.magazine1}, {u.reserve0, u.reserve1}, now);
        });
        r.on<proto::UseHorrorItem>(alive_playing, [](Match& m, Player& p, double now, const proto::UseHorrorItem& u) {
            m.handle_horror_item(p, u.item, now);
        });
        r.on<proto::CannonUse>(alive_playing, [](Match& m, Player& p, double now, const proto::CannonUse& c) {
            m.handle_cannon_use(p, c, now);
        });
        return r;
    }();
    return table;
}

void Match::on_load_done(Player& player, double now) {
    const uint32_t peer = player.id;
    // A repeated LoadDone ends here, or it would send the whole catch-up again and reset
    // respawn_at.
    if (player.loaded) return;
    player.loaded = true;
    set_seat_state(peer, state_ == Loading ? 3 : 4);
    if (state_ != Playing && state_ != BetweenRounds) return;
    // A late joiner is brought up to date, to him alone.
    proto::MatchBegin begin;
    begin.tick = tick;
    send_to(peer, proto::encode(begin), true);
    proto::RoundStart round;
    round.round = rounds_played;
    // A round already past its end shows 0 seconds rather than a negative time: an end at 100 with
    // now at 103 gives 0.
    round.seconds_left = static_cast<float>(std::max(0.0, round_ends_at - now));
    send_to(peer, proto::encode(round), true);
    for (const auto& [id, other] : players) {
        if (id == peer || other.left || !other.alive) continue;
        proto::Spawn spawn;
        spawn.id = id;
        spawn.team = other.team;
        spawn.spawn_index = 0;
        // Clamped before the narrowing cast, which would wrap: a health of -5 would otherwise go
        // out as 65531.
        spawn.health = static_cast<uint16_t>(std::clamp(other.health, 0, 65535));
        spawn.force = other.force;
        spawn.loadout = other.loadout;
        spawn.has_position = true;
        spawn.position = other.pos;
        spawn.yaw = other.yaw;
        send_to(peer, proto::encode(spawn), true);
    }
    // With respawns, or between rounds, he comes in a second from now; joining a running round
    // without respawns leaves -1, no time set.
    player.respawn_at = (mode.respawn || state_ == BetweenRounds) ? now + 1 : -1;
    send_status();
    mode_dirty = true;
}

void Match::on_input(Player& player, const proto::Input& in, double now) {
    // Stored before any check, so even an Input refused below moves this time forward, and
    // on_throw measures the thrower's reach from it.
    player.last_input_at = now;
    if (!in.speed_ok()) return;
    // A client sends Input while it shows its soldier dead; until the Spawn reaches it, that is
    // where he fell, not where the server has brought him back.
    if (player.alive && !(in.flags & proto::Input::kAlive)) return;
    MoveBounds bounds;
    if (map) bounds = {true, map->bounds_min, map->bounds_max};
    if (far_outside(in.position, bounds)) {
        // Nothing can stand there; later integer conversions must never see it.
        if (player.alive) ++player.impossible_moves;
        return;
    }
    // Must run before the fields below are overwritten, while player still holds the previous
    // position. It only counts: a move judged impossible is still stored.
    count_input(player, in.position, in.yaw, in.pitch, now);
    player.pos = in.position;
    player.vel = in.velocity;
    player.yaw = in.yaw;
    player.pitch = in.pitch;
    player.action_bits = in.flags;
    // Slots above 5 are held at 5, so a 9 from the client becomes 5.
    player.slot = std::min<uint8_t>(in.slot, 5);
    player.input_extra = static_cast<uint16_t>(in.actions);
    track_fall(player, in.position, (in.flags & 0x4) != 0, (in.flags & 0x100) != 0, now);
    if (player.input_extra & 0x40) {
        // Only the first Input with the bit set starts the time: held at 107 and still at 108, it
        // stays 107. Zero means not held.
        if (player.use_held_since == 0) player.use_held_since = now;
    } else {
        player.use_held_since = 0;
    }
}

void Match::on_throw(Player& player, const proto::Throw& t, double now) {
    const uint16_t number = static_cast<uint16_t>(t.weapon);
    const int slot = throwable_slot(player.loadout.weapons, number);
    // Negative for a weapon he does not carry or cannot throw. The unchecked catalog lookup
    // further down relies on this return.
    if (slot < 0) return;
    // The start is the client's word: it must lie where his hand can be, on his side of any wall.
    const eng::Vec3 eye = player.pos + eng::Vec3{0, move.eye_height(player.action_bits), 0};
    if (!throw_start_ok(eye, t.position, player.last_input_at, now)) return;
    if (map && !throw_start_clear(map->collision, eye, t.position)) return;
    // Last of the checks because it uses up stock: a throw refused for its start costs him
    // nothing.
    if (!player.life_limits.take_throw(player.spawns, slot, *lkv::weapon_by_number(number))) return;
    // The grenade flies as the server holds the throw, for the others to see and for its burst.
    const eng::Vec3 velocity = bounded_throw_velocity(t.velocity, player.vel);
    // The launch is kept because a burst the client reports later hurts only if its throw was
    // taken here.
    add_launch(player.launches, number, now, t.position, velocity);
    proto::GrenadeFx fx;
    fx.thrower = player.id;
    fx.weapon = t.weapon;
    fx.position = t.position;
    fx.velocity = velocity;
    // The thrower is left out of the broadcast.
    broadcast(proto::encode(fx), true, player.id);
}

void Match::on_radio(Player& player, const proto::Radio& r) {
    if (!r.line_ok()) return;
    // Taken after the line check, so a line that its page lacks does not use up the one radio call
    // of this life.
    if (!player.life_limits.take_radio(player.spawns)) return;
    proto::ChatLine line;
    line.scope = 3;
    line.sender = player.name;
    line.team = player.team;
    line.text = std::string("(Radio) ") + lkv::radio_text(r.page, r.line);
    proto::RadioFx fx;
    fx.sender = player.id;
    fx.group = r.page;
    fx.line = r.line;
    const std::vector<uint8_t> chat = proto::encode(line), effect = proto::encode(fx);
    for (const auto& [id, q] : players) {
        // In team modes only his own side hears it, the sender included; without teams everyone
        // still in the match does.
        if (q.left || (mode.team && q.team != player.team)) continue;
        send_to(id, chat, true);
        send_to(id, effect, true);
    }
    record(effect);
}

void Match::on_spray(Player& player, const proto::Spray& s) {
    if (player.spray == 0 || player.sprayed) return;
    const eng::Vec3 eye = player.pos + eng::Vec3{0, move.eye_height(player.action_bits), 0};
    const float length = eng::length(s.normal);
    // Written as negated ranges so that a NaN length fails too. A normal of 1.5 passes and 1.6
    // does not; the lower bound of 0.5 also keeps the division below away from zero. The point may
    // lie 270 from the eye, not 271.
    if (!(length >= 0.5f && length <= 1.5f) || !(eng::length(s.point - eye) <= 270)) return;
    // Set only once the spray is accepted, so a refused one can be tried again in the same life.
    player.sprayed = true;
    proto::SprayFx fx;
    fx.sprayer = player.id;
    fx.spray = static_cast<int16_t>(player.spray);
    fx.point = s.point;
    fx.normal = s.normal * (1.0f / length);
    broadcast(proto::encode(fx), true);
}

void Match::anticheat_summary(Player& player) {
    if (player.is_bot() || player.judged) return;
    // Marked before the lookups below, so a player is judged once even when no soldier is found or
    // there is nothing to report.
    player.judged = true;
    const Soldier* found = server->soldier_of(player.id);
    if (!found || settings.mode == 7) return;
    const std::string reasons = anticheat_reasons(player, server->options());
    if (reasons.empty()) return;
    const Soldier& soldier = *found;
    // The wall clock is signed; a negative value becomes 0 before the cast, which would otherwise
    // make it a huge time.
    server->add_report(soldier, "Automatic: " + reasons, match_id,
                       static_cast<uint64_t>(std::max<int64_t>(0, server->wall_now())));
    eng::log::print(eng::log::warn, "anticheat: %s (#%llu) in match %u: %s", soldier.code_name.c_str(),
                    static_cast<unsigned long long>(soldier.id), match_id, reasons.c_str());
    server->notify_staff("Automatic report: " + soldier.code_name + " (" + reasons + "). F9 to review.");
}

}  // namespace lkvs
