/*
 * Turns match events into playback requests on a sound player. preload builds the surface tree
 * that surface_between queries, and the material it finds picks the sound of impacts, explosions,
 * landings and steps. reload queues its steps against the clock that tick sets, so tick has to
 * keep running for the later steps to be heard. Fire and draw sounds are remembered by voice id
 * per soldier, so that a new one can cut an old one. With a null player nothing plays, yet
 * footsteps are still tracked and queued reload steps still expire.
 */
#include "Game/World/Match/match_sounds.h"

#include <algorithm>
#include <cmath>

#include "Game/Client/App/sound_player.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"

namespace lkv {

namespace {

// preload looks these up in the sound tables and loads the files of all their events; a name the
// tables lack is skipped.
constexpr const char* kPreloadedSounds[] = {"Walk", "Jump", "Impact", "KnifeImpact", "GrenadeImpact", "BodyCenter",
                                            "BodyVoice", "Explosion", "FlashBang", "SmokeGrenadeImpact",
                                            "Operation", "Kill"};
// Played by path and not through an event table, so preload loads it separately and body_hit
// supplies the range and volume itself.
constexpr const char* kHeadRicochet = "general/kv_h_ric_head.mp3";

}  // namespace

// Unsigned arithmetic wraps modulo 2^32, so the sequence depends only on random_state. The low
// bits of such a generator repeat after short periods, which is why users of the value drop the
// lowest 8.
uint32_t MatchSounds::next_random() {
    random_state = random_state * 1664525u + 1013904223u;
    return random_state;
}

// Maps 16 bits onto 0.95 to 1.05, both ends included: 0 gives 0.95, 0xFFFF gives 1.05 and 0x8000
// lands almost exactly on 1.
float MatchSounds::random_pitch() {
    const uint32_t x = next_random();
    return 0.95f + 0.1f * float((x >> 8) & 0xFFFF) / 65535.0f;
}

std::string MatchSounds::voice_file(std::string_view file) const {
    if (voice == "eng") return std::string(file);
    // The prefix is nine characters long, so a match also guarantees that substr(9) is in range; a
    // name that is only the prefix gets an empty tail.
    if (file.size() > 8 && file.substr(0, 9) == "radio_eng") return "radio_" + voice + std::string(file.substr(9));
    return std::string(file);
}

// A missing tree and a ray that hits nothing both give 8, so callers always have a kind to turn
// into a material name but cannot tell the two apart.
uint8_t MatchSounds::surface_between(const eng::Vec3& from, const eng::Vec3& to) const {
    if (!has_surfaces) return 8;
    eng::Bvh::Hit hit;
    surfaces.ray_cast(hit, from, to);
    return hit.fraction < 1 ? hit.kind : 8;
}

void MatchSounds::preload(const kv1::data::Map& map, std::span<const uint16_t> weapons) {
    // Comes before the player check because footstep reports carry a surface even when nothing can
    // play.
    map.build_surface_bvh(surfaces);
    has_surfaces = surfaces.empty() ? 0 : 1;
    if (!player_) return;
    for (uint16_t number : weapons) {
        auto set = player_->weapon_sounds(int16_t(number));
        if (!set) continue;
        for (const kv1::data::WeaponSound* s : {&set->attack, &set->apear, &set->rolling})
            if (!s->file.empty()) player_->load(s->file);
        for (const kv1::data::WeaponSound& s : set->reload)
            if (!s.file.empty()) player_->load(s.file);
    }
    auto tables = player_->tables();
    if (tables) {
        for (const char* name : kPreloadedSounds) {
            if (const kv1::data::NamedSound* sound = tables->find_weapon(name)) {
                for (const auto& [event, files] : sound->events)
                    for (const std::string& f : files) player_->load(f);
            }
        }
        // The files loaded are those of the language set at this moment, so voice must be chosen
        // before preload runs.
        for (int page = 0; page < 4; ++page) {
            for (int line = 0; line < radio_page_size(page); ++line) {
                const kv1::data::NamedSound* sound = tables->find_weapon(radio_sound(page, line));
                if (!sound) continue;
                for (const auto& [event, files] : sound->events)
                    for (const std::string& f : files) player_->load(voice_file(f));
            }
        }
    }
    player_->load(kHeadRicochet);
}

// A position makes the shot positional at 0.8 of the weapon's volume; without one it plays as the
// listener's own at 0.5. A volume of 1 thus becomes 0.8 or 0.5.
void MatchSounds::fire(uint32_t soldier, int weapon, const std::optional<eng::Vec3>& at) {
    if (!player_) return;
    auto set = player_->weapon_sounds(int16_t(weapon));
    if (!set || set->attack.file.empty()) return;
    const kv1::data::WeaponSound& s = set->attack;
    const uint32_t voice_id = at ? player_->play_at(s.file, *at, s.min_distance, s.max_distance, s.volume * 0.8f, 1)
                                 : player_->play_own(s.file, s.volume * 0.5f, 1);
    // Zero means no voice was started; storing it would push a real voice out of the list.
    if (voice_id == 0) return;
    std::vector<uint32_t>& voices = fire_voices_[soldier];
    voices.push_back(voice_id);
    // At most two fire sounds of one soldier overlap.
    if (voices.size() > 2) {
        // New ids go to the back, so the front is the oldest. Ids stay listed after their sound
        // has ended, so stop may be given a voice that is already over.
        player_->stop(voices.front(), 0.06f);
        voices.erase(voices.begin());
    }
}

void MatchSounds::empty_gun() {
    if (player_) player_->play_event("Operation", "FireEmptyGun", std::nullopt, 1, 1);
}

// The soldier's pending steps are dropped first, whatever the weapon, so a call with a weapon that
// has no reload sounds simply cancels his running reload.
void MatchSounds::reload(uint32_t soldier, int weapon, float reload_time, const std::optional<eng::Vec3>& at) {
    std::erase_if(scheduled_, [soldier](const ScheduledSound& s) { return s.soldier == soldier; });
    auto set = player_ ? player_->weapon_sounds(int16_t(weapon)) : nullptr;
    if (set && !set->reload.empty()) {
        const size_t n = set->reload.size();
        for (size_t i = 0; i < n; ++i) {
            const kv1::data::WeaponSound& step = set->reload[i];
            ScheduledSound s;
            // The steps are spread evenly over the first 85% of the reload. With now 10, a reload
            // time of 2 and 4 steps they fall due at 10, 10.425, 10.85 and 11.275.
            s.due = now + double(i) * 0.85 * double(reload_time) / double(n);
            s.file = step.file;
            s.min_m = step.min_distance;
            s.max_m = step.max_distance;
            s.gain = step.volume;
            s.soldier = soldier;
            s.positional = at ? 1 : 0;
            // The position is fixed when the reload starts; later steps sound there even if the
            // soldier has moved on.
            if (at) s.position = *at;
            scheduled_.push_back(std::move(s));
        }
    }
    // The first step is due exactly at now, so this plays it at once instead of leaving it for the
    // next frame.
    tick(now);
}

// The time given here becomes the base for the next reload. After a long gap all overdue steps
// play together in this one call.
void MatchSounds::tick(double t) {
    now = t;
    std::vector<ScheduledSound> due;
    std::erase_if(scheduled_, [&](ScheduledSound& s) {
        if (s.due > t) return false;
        due.push_back(std::move(s));
        return true;
    });
    // Due steps have already left the queue here, so a silent stretch leaves no backlog to burst
    // out when the player returns.
    if (!player_) return;
    for (const ScheduledSound& s : due) {
        if (s.positional) player_->play_at(s.file, s.position, s.min_m, s.max_m, s.gain, 1);
        else player_->play_own(s.file, s.gain * 0.85f, 1);
    }
}

void MatchSounds::draw(uint32_t soldier, int weapon, const std::optional<eng::Vec3>& at) {
    if (!player_) return;
    // The old draw sound stops before the new weapon is looked up, so switching to a weapon
    // without one still cuts it.
    if (auto it = draw_voices_.find(soldier); it != draw_voices_.end()) player_->stop(it->second, 0.04f);
    auto set = player_->weapon_sounds(int16_t(weapon));
    if (!set || set->apear.file.empty()) {
        draw_voices_.erase(soldier);
        return;
    }
    const kv1::data::WeaponSound& s = set->apear;
    const float gain = s.volume * 0.7f;
    const uint32_t voice_id = at ? player_->play_at(s.file, *at, s.min_distance, s.max_distance, gain, 1)
                                 : player_->play_own(s.file, gain, 1);
    // If nothing started, the entry goes too; otherwise the next draw would stop an id that was
    // stopped above.
    if (voice_id != 0) draw_voices_[soldier] = voice_id;
    else draw_voices_.erase(soldier);
}

// Pitch and surface are worked out before the player check, so the random sequence advances
// equally when silent. The probe reaches 25 lengths of direction to either side of the point, so
// it crosses the surface even when the point lies slightly off it.
void MatchSounds::melee_impact(const eng::Vec3& point, const eng::Vec3& direction, bool melee) {
    const float pitch = random_pitch();
    const uint8_t surface = surface_between(point - direction * 25, point + direction * 25);
    if (player_) player_->play_event(melee ? "KnifeImpact" : "Impact", kv1::data::material_name(surface), point, 1, pitch);
}

void MatchSounds::body_hit(const eng::Vec3& point, uint8_t zone, bool victim_local, bool woman) {
    const float pitch = random_pitch();
    // A local victim gets no position, so the hit is heard as his own and does not fade with
    // distance.
    const std::optional<eng::Vec3> at = victim_local ? std::nullopt : std::optional<eng::Vec3>(point);
    if (!player_) return;
    // Zone 1 plays the head ricochet and the others the body sound. The pain voice follows in both
    // cases.
    if (zone != 1) player_->play_event("BodyCenter", "Default", at, 1, pitch);
    else if (victim_local) player_->play_own(kHeadRicochet, 1, pitch);
    else player_->play_at(kHeadRicochet, point, 0, 50, 1, pitch);
    player_->play_event("BodyVoice", woman ? "Woman" : "Man", at, 0.9f, 1);
}

void MatchSounds::grenade_bounce(const eng::Vec3& point, const eng::Vec3& direction) {
    const float pitch = random_pitch();
    const uint8_t surface = surface_between(point - direction * 25, point + direction * 25);
    if (player_) player_->play_event("GrenadeImpact", kv1::data::material_name(surface), point, 1, pitch);
}

// An unknown weapon number is silent. Weapons that are neither smoke, gas nor flash end in the
// last branch, which layers a blast with a quieter sound of the ground material.
void MatchSounds::explosion(int weapon, const eng::Vec3& position) {
    const WeaponDef* def = weapon_by_number(weapon);
    if (!def || !player_) return;
    if (def->grenade == GrenadeSmoke || def->grenade == GrenadeGas) {
        player_->play_event("SmokeGrenadeImpact", "Default", position, 1, 1);
    } else if (def->grenade == GrenadeFlash) {
        player_->play_event("FlashBang", "Default", position, 1, 1);
    } else {
        player_->play_event("Explosion", def->code == "rgd5" ? "RGD5" : "M69", position, 1, 1);
        // Probes from 50 above the blast to 30 below it: at height 100 the segment runs from 150
        // down to 70. Ground further down counts as no hit.
        const uint8_t surface = surface_between(position + eng::Vec3{0, 50, 0}, position - eng::Vec3{0, 30, 0});
        player_->play_event("Explosion", kv1::data::material_name(surface), position, 0.6f, 1);
    }
}

const char* MatchSounds::announcer_event(uint32_t flags) {
    static constexpr std::pair<uint32_t, const char*> kOrder[] = {
        {0x040, "BrackenfallKill"}, {0x020, "MultiKill"}, {0x010, "DoubleKill"}, {0x400, "Exellent"},
        {0x001, "HeadShotKill"},    {0x004, "KnifeKill"}, {0x002, "GrenadeKill"}};
    // The table's order is the priority, not the bit values: flags 0x005 give HeadShotKill,
    // because 0x001 is listed before 0x004.
    for (const auto& [bit, event] : kOrder)
        if (flags & bit) return event;
    return nullptr;
}

void MatchSounds::kill_announce(uint32_t flags) {
    const char* event = announcer_event(flags);
    if (event && player_) player_->play_event("Kill", event, std::nullopt, 1, 1);
}

void MatchSounds::spray(const eng::Vec3& point) {
    if (player_) player_->play_event("Spray", "Default", point, 1, 1);
}

void MatchSounds::special_point() {
    // An event of "Kill", so preload has already loaded it with the kill lines.
    if (player_) player_->play_event("Kill", "SpecialPoint", std::nullopt, 1, 1);
}

void MatchSounds::radio(int page, int line, bool woman) {
    const std::string_view name = radio_sound(page, line);
    if (name.empty() || !player_) return;
    auto tables = player_->tables();
    const kv1::data::NamedSound* sound = tables ? tables->find_weapon(name) : nullptr;
    const std::vector<std::string>* files =
        sound ? kv1::data::SoundTables::find_sound(sound, woman ? "woman" : "man") : nullptr;
    if (!files || files->empty()) return;
    // The shift leaves a 24-bit value, which the remainder brings into range: with 3 files, 7
    // picks index 1. The list is known to be non-empty here, so the division is valid.
    size_t index = next_random() >> 8;
    if (index >= files->size()) index %= files->size();
    const std::string& file = (*files)[index];
    // A line missing in the chosen language plays as named.
    if (player_->play_own(voice_file(file), sound->volume, 1) == 0) player_->play_own(file, sound->volume, 1);
}

void MatchSounds::footsteps(FootstepReport& report, uint32_t soldier, const eng::Vec3& position,
                            const eng::Vec3& velocity, bool grounded, bool on_ladder, bool quiet, bool local,
                            double t) {
    // Cleared first, so each early return below reports nothing.
    report = FootstepReport{};
    auto [it, added] = footsteps_.try_emplace(soldier);
    FootstepState& st = it->second;
    // The first sight of a soldier only records where he is; measuring from the default position
    // would invent a move.
    if (added || !st.seen) {
        st.seen = 1;
        st.last = position;
        st.grounded = (grounded || on_ladder) ? 1 : 0;
        return;
    }
    const eng::Vec3 move = position - st.last;
    st.last = position;
    const std::optional<eng::Vec3> at = local ? std::nullopt : std::optional<eng::Vec3>(position);

    if (on_ladder) {
        // A ladder counts as ground, so stepping off it into the air starts the fall timer below.
        st.grounded = 1;
        if (quiet) return;
        const float dy = std::fabs(move.y);
        // Only height counts, and a jump of over 300 in one call is ignored. With 40 stored, a
        // climb of 20 makes 60: one step, 5 carried over.
        if (dy <= 300) st.distance += dy;
        if (st.distance >= 55) {
            st.distance -= 55;
            st.toggle ^= 1;
            if (player_) player_->play_event("Walk", "Metal", at, local ? 0.4f : 0.9f, st.toggle ? 0.95f : 1.05f);
            report.ladder = 1;
            report.surface = 1;
        }
        return;
    }

    // Must run before st.grounded is updated. Short hops of 0.3 or less stay silent, while quiet
    // does not suppress a landing. A soldier first seen in the air has left_ground 0, so his fall
    // is timed from 0.
    if (grounded && !st.grounded && t - st.left_ground > 0.3) {
        report.landing = 1;
        report.surface = surface_between(position + eng::Vec3{0, 20, 0}, position - eng::Vec3{0, 60, 0});
        const float pitch = random_pitch();
        if (player_) player_->play_event("Jump", kv1::data::material_name(report.surface), at, local ? 0.6f : 1.0f, pitch);
    }
    if (!grounded && st.grounded) st.left_ground = t;
    st.grounded = grounded ? 1 : 0;

    if (!grounded) return;
    const float h = std::sqrt(move.x * move.x + move.z * move.z);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    // Slow, quiet or teleport-like moves add nothing and cap the stored distance at half a stride:
    // 120 drops to 75, so at least 75 more must be walked before the next step.
    if (h > 300 || speed < 120 || quiet) {
        st.distance = std::min(st.distance, 75.0f);
        return;
    }
    st.distance += h;
    // At most one step per call, with the rest kept: 100 stored plus 100 walked gives a step and
    // leaves 50.
    if (st.distance >= 150) {
        st.distance -= 150;
        st.toggle ^= 1;
        report.step = 1;
        report.surface = surface_between(position + eng::Vec3{0, 20, 0}, position - eng::Vec3{0, 60, 0});
        if (player_)
            player_->play_event("Walk", kv1::data::material_name(report.surface), at, local ? 0.45f : 1.0f,
                                st.toggle ? 0.97f : 1.03f);
    }
}

}  // namespace lkv
