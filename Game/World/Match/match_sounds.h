#pragma once
// The sounds of a match: fire, draw, reload steps, impacts by surface, hits and pain voices,
// grenades, the kill announcer, radio lines in the chosen language and footsteps. Everything
// plays through the App's sound player; preload runs on the match loader, the rest on the main
// thread.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Engine/Core/vec3.h"

namespace kv1::data {
struct Map;
}

namespace lkv {

class SoundPlayer;

struct FootstepReport {
    uint8_t step = 0;
    uint8_t landing = 0;
    uint8_t ladder = 0;
    uint8_t surface = 0;
};

class MatchSounds {
public:
    struct FootstepState {
        uint8_t seen = 0;
        eng::Vec3 last;
        float distance = 0;
        uint8_t grounded = 0;
        double left_ground = 0;
        uint8_t toggle = 0;
    };
    struct ScheduledSound {
        double due = 0;
        std::string file;
        float min_m = 0, max_m = 0, gain = 1;
        uint32_t soldier = 0;
        uint8_t positional = 0;
        eng::Vec3 position;
    };

    explicit MatchSounds(SoundPlayer* player) : player_(player), own_player_(player) {}

    // While a recording is skipped through to a later time nothing sounds: what is replayed then
    // builds the match's state, it does not happen now.
    void set_silent(bool silent) { player_ = silent ? nullptr : own_player_; }
    bool silent() const { return player_ == nullptr; }

    void preload(const kv1::data::Map& map, std::span<const uint16_t> weapons);
    void fire(uint32_t soldier, int weapon, const std::optional<eng::Vec3>& at);
    void empty_gun();
    void reload(uint32_t soldier, int weapon, float reload_time, const std::optional<eng::Vec3>& at);
    void tick(double now);
    void draw(uint32_t soldier, int weapon, const std::optional<eng::Vec3>& at);
    void melee_impact(const eng::Vec3& point, const eng::Vec3& direction, bool melee);
    void body_hit(const eng::Vec3& point, uint8_t zone, bool victim_local, bool woman);
    void grenade_bounce(const eng::Vec3& point, const eng::Vec3& direction);
    void explosion(int weapon, const eng::Vec3& position);
    void kill_announce(uint32_t flags);
    // The announcer's line for kill flags, the first that applies; null for none.
    static const char* announcer_event(uint32_t flags);
    void special_point();
    void spray(const eng::Vec3& point);
    void radio(int page, int line, bool woman);
    void footsteps(FootstepReport& report, uint32_t soldier, const eng::Vec3& position, const eng::Vec3& velocity,
                   bool grounded, bool on_ladder, bool quiet, bool local, double now);
    void forget_footsteps(uint32_t soldier) { footsteps_.erase(soldier); }

    // The radio file in the current language: "radio_eng..." becomes "radio_<voice>...".
    std::string voice_file(std::string_view file) const;
    // The surface class under a segment: the hit triangle's kind, 8 when nothing is hit.
    uint8_t surface_between(const eng::Vec3& from, const eng::Vec3& to) const;
    float random_pitch();

    std::string voice = "eng";
    eng::Bvh surfaces;
    uint8_t has_surfaces = 0;
    double now = 0;
    uint32_t random_state = 0x2545F491u;

    const std::vector<ScheduledSound>& scheduled() const { return scheduled_; }
    const std::map<uint32_t, FootstepState>& footstep_states() const { return footsteps_; }
    const std::map<uint32_t, std::vector<uint32_t>>& fire_voices() const { return fire_voices_; }

private:
    uint32_t next_random();

    SoundPlayer* player_;
    SoundPlayer* own_player_;
    std::map<uint32_t, FootstepState> footsteps_;
    std::vector<ScheduledSound> scheduled_;
    std::map<uint32_t, std::vector<uint32_t>> fire_voices_;
    std::map<uint32_t, uint32_t> draw_voices_;
};

}  // namespace lkv
