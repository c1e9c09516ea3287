#pragma once
// The game of one match on the player's machine: the room, the roster, the loaded map and
// models, the match messages applied, the local soldier's slots and the HUD state. Loading runs
// on the world's own worker; everything else on the main thread.
//
// Index of this file:
// - The records in the world's lists (world_records.h), the roster's soldier, the first-person
//   and carried weapons, the loading job, the cameras' and the tour's small groups
// - Public: the App's interface; set-up, messages and recordings; read-only queries; the
//   members, which the HUD, the screens, the tour and the tests read
// - Private, by job: loading; match messages; the frame's passes; the local soldier; weapons and
//   slots; radio, notices and feeds; effects; animation; cameras; drawing; sending and the clock.
//   Tests reach them through testing::WorldTestAccess (world_test_access.h).
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Engine/Core/bvh.h"
#include "Engine/Core/vec3.h"
#include "Game/Client/App/match_world.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Data/Models/carried.h"
#include "Game/Data/Models/model.h"
#include "Game/Proto/match_to_client.h"
#include "Game/Render/FramePipe/frame_settings.h"
#include "Game/Render/World/camera.h"
#include "Game/Render/World/world_renderer.h"
#include "Game/Rules/body.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/room_settings.h"
#include "Game/Rules/sides.h"
#include "Game/Rules/soldier_clips.h"
#include "Game/World/Match/cases.h"
#include "Game/World/Match/effects.h"
#include "Game/World/Match/floorplan.h"
#include "Game/World/Match/match_sounds.h"
#include "Game/World/Match/touch_controls.h"
#include "Game/World/Match/world_records.h"

namespace kv1::data {
struct Map;
}

struct ImDrawList;

namespace lkv {

class App;
struct WeaponDef;

namespace testing {
class WorldTestAccess;
}

// The name of the object a map's mission is about.
std::string objective_name(std::string_view map_key);

// The file an undead body plays for a clip; empty when it has none.
std::string undead_clip_file(std::string_view clip);

// A model's rest pose as a skinning palette: cannons and their balls are never animated.
void pose_rest(const kv::Model& model, std::vector<kv::Mat4>& palette);


// What the HUD layer above keeps with the world for its life (its kill-effect table and scope
// pictures): that layer fills the world's `hud_cache` with its own kind of this.
class GameWorld;
struct HudCache {
    virtual ~HudCache() = default;
    // The name of the HUD's kill mark number `index` (its kill-effect table's, in table order);
    // empty past the last.
    virtual std::string kill_mark_name(const GameWorld& world, int32_t index);
};

class GameWorld final : public MatchWorldBase {
public:
    struct Soldier {
        uint32_t id = 0;
        std::string name;
        uint8_t team = 0;
        uint8_t force = 0;
        std::array<uint16_t, 6> weapons = Loadout{}.weapons;
        uint8_t alive = 0;
        int32_t health = 0;
        eng::Vec3 position;
        eng::Vec3 velocity;
        float yaw = 0, pitch = 0;
        uint16_t action_flags = 0;
        uint16_t held_weapon = kNoWeaponNumber;
        uint16_t kills = 0, deaths = 0, tab_extra = 0, points = 0, ping = 0, headshots = 0;
        uint32_t xp = 0;
        uint8_t name_colour = 0;
        uint16_t badges = 0;
        std::vector<uint16_t> parts;
        std::string look_key;
        std::deque<SnapshotEntry> history;
        double last_snapshot_time = 0;
        std::shared_ptr<kv::Model> body;
        ModelMeshHandle body_mesh;
        std::vector<kv::Mat4> pose, model_pose, skin;
        std::string leg_clip, upper_clip;
        float leg_time = 0, upper_time = 0;
        float leg_yaw = 0;
        uint8_t was_grounded = 1;
        uint8_t was_crouched = 0;
        double jump_time = -10, crouch_time = -10;
        uint16_t last_held_weapon = kNoWeaponNumber;
        double switch_time = -10;
        double attack_time = -10, burst_time = -10;
        uint32_t attack_count = 0;
        std::string death_clip;
        double death_clip_time = -10;
        eng::Vec3 muzzle_point, muzzle_dir;
        double drawn_time = -10;
        eng::Vec3 case_point;
        uint8_t case_point_valid = 0;
        uint8_t hidden = 0;
        uint8_t big_head = 0;
        uint8_t mode_mark = 0;
        std::array<uint16_t, 3> mode_counts{};
        std::array<uint16_t, 6> last_weapons = Loadout{}.weapons;
        std::array<uint16_t, 6> loadout = Loadout{}.weapons;
        uint16_t spray = 0;
    };

    struct ViewWeapon {
        std::shared_ptr<kv::Model> model;
        ModelMeshHandle mesh;
        std::vector<kv::Mat4> local_pose, model_pose, skin;
        eng::Vec3 hands_min{1e30f, 1e30f, 1e30f}, hands_max{-1e30f, -1e30f, -1e30f};
        eng::Vec3 gun_min{1e30f, 1e30f, 1e30f}, gun_max{-1e30f, -1e30f, -1e30f};
        // The camera point's offset, worked out for the model named here (a model put in its
        // place later is worked out again).
        std::weak_ptr<kv::Model> camera_of;
        eng::Vec3 camera_offset;
    };

    struct CarriedEntry {
        std::shared_ptr<kv::CarriedModel> model;
        ModelMeshHandle mesh;
        int32_t flame_bone = -1;
        kv::Mat4 flame;
        int32_t cartridge_bone = -1;
        kv::Mat4 cartridge;
        float scale = 1;
        eng::Vec3 centre;
        float hand_scale = 0;  // the size a hand gives it, worked out when it first lies on the ground
    };

    // The character-model list shared by every world, read again when the content changes.
    // The archives' character models, read by the world's first body and again when the App's
    // content changes or the list came out empty.
    struct CharacterModels {
        std::mutex mutex;
        std::vector<kv::CharacterModelEntry> list;
        uint32_t generation = 0;
    };

    struct LoadJob {
        GameWorld* world = nullptr;
        proto::MatchLoad load;
        std::string map_title;
        float brightness = 1;
    };

    // Every message the world sends goes through here: the Session's connection, or a test's
    // capture.
    using Sender = std::function<void(std::vector<uint8_t> message, bool reliable)>;

    // The recording camera (mode 0 eyes, 1 chase, 2 free; the soldier followed; the free
    // camera) and the live spectator's mode (0 eyes, else chase) set by the spectator screen.
    struct WatchCamera {
        uint8_t mode = 1;
        uint8_t live_mode = 0;
        uint32_t followed = 0;
        eng::Vec3 free_eye;
        float free_yaw = 0, free_pitch = 0;
        uint8_t placed = 0;
    };

    // The test drive: what the input step takes every frame as if the player pressed it. Written
    // by the tour only, zero in play. The camera offsets swing the third-person camera (a yaw
    // offset of 0 is off, the pitch counts only with it); third_person holds that view while set.
    struct ScriptedInput {
        uint8_t forward = 0, fire = 0, jump = 0, crouch = 0, walk = 0;
        float turn_rate = 0;  // degrees a second
        float strafe = 0;     // -1..1
        float camera_yaw = 0, camera_pitch = -12;
        uint8_t third_person = 0;
        uint8_t third_person_was = 0;  // the input step's memory, so letting go returns to the eyes
    };

    struct SoldierHit {
        bool hit = false;
        uint32_t id = 0;
        uint8_t zone = 0;
        float distance = 0;
    };

    struct CanvasPoint {
        float x = 0, y = 0;
    };

    // One marker over the 3D view: where, what it says, in which colour, with which picture
    // (null: the disc) and how far above the point it floats.
    struct MarkerView {
        eng::Vec3 point;
        std::string label;
        uint32_t colour = 0;
        const char* picture = nullptr;
        float height = 0;
    };

    // A line of text in a draw colour; empty text draws nothing.
    struct HudLine {
        std::string text;
        uint32_t colour = 0;
    };

    // A soldier's dot on the radar: its offset from the centre in pixels, its colour, whether it
    // is an ally (with a facing tick along `facing`, radians against the view) and whether it
    // stands on another floor (drawn hollow).
    struct RadarBlip {
        uint32_t id = 0;
        CanvasPoint offset;
        uint32_t colour = 0;
        bool ally = false;
        bool other_floor = false;
        float facing = 0;
    };

    // The most cannon balls in flight the world keeps, whatever a server sends.
    static constexpr size_t kMaxCannonBalls = 64;
    static constexpr double kCannonBallLife = 10.0;

    //-----------------------------------------------------------------------------------------
    // [SECTION] The App's interface
    //-----------------------------------------------------------------------------------------

    explicit GameWorld(App& app);
    ~GameWorld() override;
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;

    void update(float dt) override;
    float progress() const override { return load_progress(); }
    std::string step_text() const override { return load_step_text(); }
    bool is_ready() const override { return ready != 0; }
    bool has_failed() const override { return load_failed.load() != 0; }
    std::string state_line() const override;
    bool takes_input() const override { return mouse_look != 0; }
    PlayFigures play_figures() const override;
    void render(double now) override;
    uint8_t game_mode() const override { return room.mode; }
    bool free_camera() const override { return watch_camera.mode == 2; }

    //-----------------------------------------------------------------------------------------
    // [SECTION] Set-up, messages and recordings
    //-----------------------------------------------------------------------------------------

    static std::string make_look_key(uint8_t force, std::span<const uint16_t> parts);
    void set_up_match(const proto::MatchLoad& load, uint8_t playback);
    std::string load_step_text() const;
    // Applies one match message whole, or nothing of it.
    void on_message(std::span<const uint8_t> message);
    void start_playback(const proto::MatchLoad& load);
    // A recorded message; while skipping, what is only seen or heard in the moment is left out.
    void feed_recorded(std::span<const uint8_t> message, uint8_t skipping) override;
    void reset_for_seek() override;
    // One shot of the current slot's weapon.
    void fire();

    //-----------------------------------------------------------------------------------------
    // [SECTION] Queries: read-only, for the HUD, the screens and the passes' helpers
    //-----------------------------------------------------------------------------------------

    const WeaponDef* weapon_in_slot(uint32_t slot) const;
    // The spread cone in degrees; k weighs the shots' own spread (the crosshair uses 0.6).
    float current_spread(float k) const;
    // The scope's magnification of the held weapon: 1 unscoped or without a scope.
    float scope_zoom() const;
    // The ground weapon nearest the local soldier's feet within reach (a later entry wins a
    // tie); null when none.
    const ModeEntry* nearest_ground_weapon() const;
    // The hint's line for the nearest ground weapon; empty when nothing is offered.
    std::string pick_up_hint() const;
    std::string name_of(uint32_t id) const;
    const ModeSoldier* mode_soldier(uint32_t id) const;
    bool local_is_down() const;
    std::string damage_numbers_text(uint32_t id) const;
    // The soldier whose eyes the camera is in (his body is not drawn); 0 when none.
    uint32_t eyes_soldier() const;
    // A clip of the look, by the clip's name; null when the look has none of that name.
    const kv::ModelAnimation* find_clip(std::string_view clip, std::string_view look_key) const;

    //-----------------------------------------------------------------------------------------
    // [SECTION] The mode's HUD: objective, markers, cannons, undead, radar, kill effects. The
    // drawing members draw on the UI library's lists in canvas units; the rest is pure.
    //-----------------------------------------------------------------------------------------

    // The mode-state header, as the game server fills it; counts are 16-bit on the wire.
    float undead_countdown() const { return mode_state.seconds_left; }
    bool undead_have_come() const { return mode_state.phase != 0; }
    uint16_t escaped_count() const { return uint16_t(mode_state.counters[0]); }
    uint16_t escapes_needed() const { return uint16_t(mode_state.counters[1]); }
    uint16_t humans_alive() const { return uint16_t(mode_state.counters[2]); }
    uint16_t undead_alive() const { return uint16_t(mode_state.counters[3]); }
    uint16_t red_points() const { return uint16_t(mode_state.counters[4]); }
    uint16_t blue_points() const { return uint16_t(mode_state.counters[5]); }
    uint8_t rage_count() const { return mode_state.streak; }
    float power_cooldown(size_t power_slot) const {
        return power_slot < mode_state.power_waits.size() ? mode_state.power_waits[power_slot] : 0.0f;
    }

    // The loaded map's mission (MapTraits::Objective); 0 without a map.
    uint8_t mission_kind() const;
    std::string objective_text() const;
    // A server's seconds as a whole number rounded up, in 0..359999 (NaN as 0).
    static int32_t whole_seconds(float seconds);
    // "0:09", "1:15": minutes and seconds of the rounded-up time.
    static std::string bomb_timer_text(float seconds);
    // 'A'..'Z' for 0..25, '?' for any other byte.
    static char site_letter(uint8_t index);
    // top: the column's first line (66, or lower while a panel lies there).
    void draw_mode_status(double now, float top = 66) const;
    void draw_horror_items(double now) const;

    // The local soldier plays the undead side (or the tour's preview does).
    bool local_is_undead() const;
    // The undead side's view of the mode: the local role or the preview.
    bool undead_view() const;
    bool to_canvas(const eng::Vec3& point, CanvasPoint& out) const;
    // The markers the mode entries make for the local soldier, in list order.
    std::vector<MarkerView> mode_markers() const;
    void draw_mode_markers() const;

    bool manning_cannon() const;
    // Whether the soldier is the gunner of a cannon: his hands are on it, not on his weapon.
    bool mans_cannon(uint32_t id) const;
    HudLine cannon_prompt() const;
    // Balls past their life leave the list, oldest first; then the cap holds.
    void prune_cannon_balls(double now);
    void draw_cannon_hud(double now);
    std::string cannon_ball_report() const;

    void draw_undead_hud(double now) const;
    void draw_undead_select(double now);
    // The tour's choice: sends PickClass whatever the rank.
    void pick_class(uint8_t kind);
    bool stand_at_objective(uint8_t type);
    bool stand_near_undead();
    // The undead HUD's title for an entry in the match's mode.
    std::string undead_title(const ModeSoldier& entry) const;

    // The view cone's half angle in degrees for a field of view.
    static float radar_cone_half_angle(float fov);
    // The soldiers' dots for a radar of that radius in pixels.
    std::vector<RadarBlip> radar_blips(double now, float radius) const;
    CanvasPoint radar_offset(const eng::Vec3& point, float pixels_per_cm) const;
    void draw_radar(double now) const;

    // The kill effect's key for a kill in the mode; null for none.
    static const char* kill_effect_key_for(uint8_t mode, uint32_t flags, bool undead);
    void show_kill_effect(const std::string& key, uint8_t flag);
    // The match chat's entry closes and its text goes.
    void close_chat();
    // The centre banners' lines past their five seconds go, and the damage numbers three seconds
    // after their last hit (their soldiers' ids returned).
    void drop_old_centre_lines(double now);
    std::vector<uint32_t> drop_old_damage_numbers(double now);
    // The HUD layer's cache, of the kind that layer keeps, made on first use. It holds pictures
    // and layout, not match state, so drawing from a read-only world may fill it.
    template <class T>
    T& hud_cache_of() const {
        if (!hud_cache) hud_cache = std::make_unique<T>();
        return static_cast<T&>(*hud_cache);
    }

    //-----------------------------------------------------------------------------------------
    // [SECTION] Spectating, and the tour's staged situations
    //-----------------------------------------------------------------------------------------

    // The soldiers a down player may watch, in id order: alive, placed, not himself, and on his
    // side in a team mode.
    std::vector<uint32_t> watch_candidates() const;
    // One step (+1 or -1) through the candidates; nobody when there are none.
    void cycle_watched(int step);
    // The soldier a down player watches (0 nobody), as a staged scene puts him.
    void watch_soldier(uint32_t id);
    // The recording camera's view: 0 in the followed soldier's eyes, 1 behind him (the chase
    // view), 2 free; `followed` 0 keeps the soldier it follows.
    void set_recording_view(uint8_t mode, uint32_t followed = 0);
    // The down player's controls, once a frame of the input step.
    void update_spectator();
    // The tour's sample death (a made-up killer and a line in the feed) and round end.
    void fake_death();
    void show_round_summary();

    //-----------------------------------------------------------------------------------------
    // [SECTION] The tour's operations: placing and facing, the staged effects and the reports
    // it logs (tour_probes.cpp, tour_placement.cpp)
    //-----------------------------------------------------------------------------------------

    // A full magazine in the held slot and no weapon countdown left.
    void ready_weapon();
    // "<clip> + <clip> at <speed> cm/s, legs <angle> degrees off the aim" of the local soldier's
    // entry in the table; empty while he has none.
    std::string body_report() const;
    // "<first-person clip> at <time> cs".
    std::string view_report() const;
    std::string recoil_report() const;
    // The first slot 0..5 whose weapon has a scope; -1 when none.
    int first_scoped_slot() const;
    // At his side's spawn `spawn_index` (negative as 0) looking along the yaw, or toward the sun;
    // walked up to the wall ahead when the distance is above 0.
    void place_at_spawn(int spawn_index, float view_yaw, float wall_distance, bool toward_sun);
    void face_away_from_sun();
    bool face_water();
    // Toward the longest free line of sight of 24 directions, level.
    void face_open_view();
    // Toward the map's glow k; false when the map has none of that number.
    bool face_glow(int k);
    // Picks the nearest living soldier as `probe_target` and aims at him.
    bool nearest_enemy();
    bool stand_near_enemy(float distance, float angle);
    // Puts the soldier on the ground at the point, at rest; nothing before the map is loaded.
    void place_local_soldier(const eng::Vec3& point, float view_yaw, float view_pitch);
    void select_slot(uint32_t slot);
    // The next throwable cell with a round after the one in hand (cell 3 from any other), as key 4 does.
    void next_throwable();
    void say_radio(int group, int line);
    // Takes up the first throwable with a round so that letting go of fire throws it.
    bool test_throw();
    // A throwable of the kind (the carried one, else the catalog's with a model) thrown along
    // the view, seen by this world only.
    bool throw_test_grenade(uint8_t grenade_kind);
    bool put_blood_ahead();
    // The spray key: the carried spray on the wall ahead (sent to the server); false, with a
    // notice when none is carried, when there is no wall or one is already up.
    bool use_spray();
    bool is_blinded() const;
    std::string effects_report() const;
    // The tour's line on the soldier in `probe_target`.
    std::string remote_report() const;
    std::string lamps_report() const;
    // The on-screen touch controls are up (the setting on and a finger used them).
    bool touch_controls_on() const;
    void draw_pick_up_hint();
    // Stages the HUD's kill mark number `index` (0..30) as a kill would show it and gives its
    // name; none past the last, or before the HUD has taken up this world.
    std::optional<std::string> show_kill_mark(int32_t index);

    //-----------------------------------------------------------------------------------------
    // [SECTION] Members by lifetime. The world's whole life: its App, the loader and the sender
    //-----------------------------------------------------------------------------------------

    App* app;
    std::thread load_thread;
    std::atomic<float> load_fraction{0};
    std::atomic<uint8_t> load_done{0};
    std::atomic<uint8_t> load_failed{0};
    std::atomic<bool> stop_requested{false};
    mutable std::mutex load_mutex;
    std::string load_step = "Loading";
    uint8_t finishing = 0;
    uint8_t ready = 0;
    uint8_t match_begun = 0;
    // The App clock of the moment, for tests and for the time before the App's first frame.
    std::function<double()> clock_source;
    Sender sender;
    bool load_done_sent = false;
    bool render_failure_logged = false;
    // Every effect's random numbers, so a run's effects repeat with its inputs.
    std::mt19937 effects_random{24301u};

    //-----------------------------------------------------------------------------------------
    // [SECTION] From MatchLoad, when the world is made
    //-----------------------------------------------------------------------------------------

    RoomSettings room;
    uint8_t playback = 0;
    uint32_t local_id = 0;
    uint32_t shot_seed = 0;
    // The shots' generator, seeded from shot_seed as the server's is.
    std::mt19937 shot_random{12345u};
    std::array<uint16_t, 6> loadout = Loadout{}.weapons;
    // The load's roster, which a seek back to the start restores.
    std::vector<proto::MatchLoad::Player> roster;

    //-----------------------------------------------------------------------------------------
    // [SECTION] Loaded once: by the loader and the main thread's finish, or on first use (the
    // meshes after the renderer, so they go back to it while it lives)
    //-----------------------------------------------------------------------------------------

    std::unique_ptr<MatchSounds> sounds;
    std::unique_ptr<kv1::data::Map> map;
    std::unique_ptr<eng::Bvh> collision;
    WorldRenderer renderer;
    uint8_t renderer_ready = 0;
    LevelMesh level;
    WorldLighting lighting;
    std::shared_ptr<eng::Texture> corona_art;
    TextureLoader::Entry corona_entry;  // corona_art, as the sprite queue takes it
    float hour_level = -1;
    std::map<uint16_t, std::shared_ptr<kv::Model>> view_models;
    std::map<uint16_t, ViewWeapon> fp_models;
    std::map<std::string, std::shared_ptr<kv::Model>> body_models;
    std::map<std::string, std::shared_ptr<kv::ModelAnimation>> motions;
    std::map<std::string, ModelMeshHandle> body_meshes;
    std::map<std::string, std::shared_ptr<kv::CarriedModel>> carried_models;
    std::map<std::string, CarriedEntry> carried_cache;
    // The shadow pass casts each carried model once for all the soldiers holding it (depth alone
    // comes out the same in any order): its copies, and the places gathered in this pass.
    static constexpr uint32_t kShadowCopies = 16;
    std::map<std::shared_ptr<kv::CarriedModel>, ModelMeshHandle> shadow_copies;
    std::vector<std::pair<std::shared_ptr<kv::CarriedModel>, kv::Mat4>> shadow_weapons;
    std::vector<kv::Mat4> shadow_places;
    std::array<const TextureLoader::Entry*, 6> sprite_art{};
    MoveParams move_params;
    std::map<uint16_t, const TextureLoader::Entry*> spray_art;
    std::array<const TextureLoader::Entry*, 38> effect_art{};
    std::shared_ptr<kv::Model> cartridge, cartridge_sg;
    std::shared_ptr<kv::Model> cannon_model, cannon_ball_model;
    std::array<ModelMeshHandle, 2> case_meshes;  // rifle case, shotgun shell
    std::array<ModelMeshHandle, 2> case_copies;  // the same, kMaxBones of them to a draw
    std::vector<kv::Mat4> case_places;           // the run of cases draw_cases is gathering
    Floorplan floorplan;
    ModelMeshHandle cannon_mesh, cannon_ball_mesh;
    std::vector<kv::Mat4> cannon_palette, cannon_ball_palette;

    //-----------------------------------------------------------------------------------------
    // [SECTION] Per frame: the match as it runs, in the order of the world's record; the later
    // ones serve the tour, the tests and the drawing
    //-----------------------------------------------------------------------------------------

    std::map<uint32_t, DamageNumbers> damage_dealt;
    uint8_t hud_hidden = 0;
    std::string notice;
    double notice_time = -10;
    uint8_t objective_held = 0;
    uint32_t lamps_near = 0, lamps_in_sight = 0, coronas_drawn = 0;
    Camera camera;
    std::map<uint32_t, Soldier> soldiers;
    MoveState move_state, prev_move_state;
    float step_time = 0, step_smooth = 0, prev_step_smooth = 0;
    float yaw = 0, pitch = 0;
    uint8_t alive = 0;
    int32_t health = 0;
    uint8_t team = 0;
    std::array<uint16_t, 6> slot_weapons = Loadout{}.weapons;
    std::array<int32_t, 6> magazine{}, reserve{};
    std::array<uint16_t, 6> last_slot_weapons = Loadout{}.weapons;
    double drop_press_time = -1;
    uint8_t sprayed = 0;
    std::string last_shot_text;
    uint32_t own_footstep_count = 0;
    uint32_t remote_steps = 0;
    std::vector<std::pair<float, float>> shot_angles;
    std::vector<WallSpray> sprays;
    uint32_t slot = 0, last_slot = 0;
    double slot_change_time = -10;
    float fire_wait = 0, reload_left = 0, busy_left = 0, shot_spread = 0, move_spread = 0, recoil_up = 0,
          recoil_side = 0, kick_pitch = 0, kick_yaw = 0;
    int32_t recoil_side_dir = 1;
    uint8_t trigger_released = 1;
    uint8_t firing = 0, walking = 0;
    ScriptedInput scripted_input;
    uint8_t scoped = 0;
    int32_t zoom_level = 0;
    uint8_t third_person = 0;
    std::string fp_clip = "draw";
    uint32_t fp_shot_index = 0;
    float fp_time = 0, fp_speed = 1;
    uint8_t fp_loop = 0;
    kv::Mat4 view_model_matrix;
    uint8_t fp_muzzle_valid = 0;
    eng::Vec3 fp_flame_pos, fp_flame_dir, fp_muzzle_world;
    double last_shot_time = -10;
    uint32_t flash_variant = 0;
    double input_sent_time = 0;
    uint32_t step_count = 0;
    double death_time = -10;
    uint32_t shots_fired = 0;
    uint32_t tracers_snapped = 0, tracers_unsnapped = 0;
    uint32_t probe_target = 0;
    uint8_t tour_lines_logged = 0;  // bits of the tour's once-only lines (tour_placement.cpp)
    float tracer_gap_px = -1;
    float time_left = 0;
    uint8_t round = 0;
    std::array<uint16_t, 2> team_scores{};
    std::string banner;
    double banner_time = -10;
    std::deque<KillFeedEntry> kill_feed;
    std::deque<CentreLine> centre_lines;
    double rebirth_time = -10;
    std::vector<CannonBall> cannon_balls;
    std::vector<Tracer> tracers;
    double hit_given_time = -10, hurt_time = -10;
    eng::Vec3 hurt_point;
    float hurt_extra = 0;
    uint8_t scores_held = 0, menu_open = 0, mouse_look = 0;
    int32_t radio_group = -1;
    int32_t radio_line = 0;
    // Set when loading ends: what was pressed while the match loaded is not played into it.
    uint8_t presses_before_ready = 0;
    uint32_t pad_consumed = 0;
    TouchControls touch;
    uint8_t number_keys_taken = 0, chat_open = 0;
    std::string chat_text;
    uint32_t chat_scope = 0;
    std::vector<Grenade> grenades;
    std::vector<SmokeCloud> smokes;
    uint8_t holding_grenade = 0;
    double throw_time = -1;
    uint8_t shadows_drawn = 0;
    std::vector<SpentCase> cases;
    std::deque<Mark> marks;
    std::vector<Puff> puffs;
    std::array<uint32_t, 13> footsteps_seen{};
    std::vector<Blast> blasts;
    std::optional<DeathInfo> death_info;
    std::map<uint32_t, HitTally> damage_taken, damage_given;
    uint32_t spectated_id = 0;
    uint8_t round_end_reason = 0;
    uint8_t replaying = 0;
    std::deque<std::vector<uint8_t>> replay_queue;
    // The replay clock (milliseconds) at the last update: the round clock runs with it.
    double replay_clock_seen = 0;
    WatchCamera watch_camera;
    eng::Vec3 case_point;  // where the first-person weapon throws its cases
    uint8_t case_point_valid = 0;
    float shake = 0;
    double flash_until = -10;
    uint8_t match_over = 0;
    double kill_effect_time = -10;
    std::string kill_effect_key;
    uint8_t kill_effect_flag = 0;
    double hit_marker_time = -10;
    uint8_t hit_marker_kind = 0, hit_marker_kill = 0;
    int32_t round_result = -1;
    double round_result_time = -10;
    // Rounds ended, and those the local soldier's side won at their end: the match's result when
    // the server sends no reward line that says it.
    uint16_t rounds_ended = 0, rounds_side_won = 0;
    proto::ModeState mode_state;  // the header; its lists live below
    std::vector<ModeEntry> mode_entries;
    std::vector<ModeSoldier> mode_soldiers;
    double mode_state_time = -10;
    std::deque<FeedLine> event_feed;
    int32_t undead_choice = 0;
    uint8_t undead_chosen = 0;
    double sides_changed_time = -10, hosts_banner_time = -10;
    uint16_t action_flags = 0;
    uint8_t preview_undead = 0;
    uint8_t preview_select = 1;
    // The last round's winning side (-1 until a RoundEnd) and when it ended; the tour forces the
    // round panel in modes without rounds. The match's result as the score board names it.
    int32_t round_winner = -1;
    double round_end_time = -10;
    uint8_t round_result_forced = 0;
    std::string result_text;
    uint8_t tour_score = 0;  // the tour holds the score board up
    // The tour's figures of the local soldier's play.
    float distance_walked = 0;
    uint32_t claims_sent = 0;

    //-----------------------------------------------------------------------------------------
    // [SECTION] Kept for the layers above and the content: the HUD's cache, the character models
    //-----------------------------------------------------------------------------------------

    mutable std::unique_ptr<HudCache> hud_cache;
    CharacterModels character_models;

private:
    friend struct WorldRoutes;
    friend class testing::WorldTestAccess;

    //-----------------------------------------------------------------------------------------
    // [SECTION] Loading (the worker's part, then the main thread's finish)
    //-----------------------------------------------------------------------------------------

    std::shared_ptr<kv::Model> build_body(uint8_t force, std::span<const uint16_t> parts);
    // The set-up without its worker: room, identity, shot generator and roster.
    void take_roster(const proto::MatchLoad& load, uint8_t playback);
    void stop_loading();
    void load(const LoadJob& job);
    void set_load_step(float fraction, std::string text);
    float load_progress() const;
    void build_floorplan(const kv1::data::Map& map);
    void set_floorplan(Floorplan plan);
    bool finish_load();
    void load_effect_art();
    void build_case_meshes();
    const CarriedEntry* carried_model(int weapon);

    //-----------------------------------------------------------------------------------------
    // [SECTION] Match messages (one route each)
    //-----------------------------------------------------------------------------------------

    void pump_messages();
    void apply_match_begin(double now);
    void apply_snapshot(proto::Snapshot& snapshot, double now);
    void apply_spawn(const proto::Spawn& spawn, double now);
    void apply_damage(const proto::Damage& damage, double now);
    void apply_kill(const proto::Kill& kill, double now);
    void apply_shot_fx(const proto::ShotFx& shot, double now);
    void apply_grenade_fx(const proto::GrenadeFx& fx, double now);
    void apply_round_start(const proto::RoundStart& start, double now);
    void apply_round_end(const proto::RoundEnd& end, double now);
    void apply_score(const proto::Score& score);
    void apply_score_entry(const proto::ScoreEntry& entry, bool with_ping);
    void apply_match_over(std::span<const uint8_t> message, double now);
    void apply_radio_fx(const proto::RadioFx& radio);
    void apply_mode_state(proto::ModeState& state);
    void apply_mode_event(const proto::ModeEvent& event);
    void apply_spray_fx(const proto::SprayFx& spray, double now);
    void apply_rearm(const proto::Rearm& rearm);
    void apply_special_point(const proto::SpecialPoint& point, double now);
    void apply_horror_item_used(const proto::HorrorItemUsed& used, double now);
    void apply_cannon_fx(const proto::CannonFx& fx, double now);
    Soldier* find_or_add(uint32_t id);

    //-----------------------------------------------------------------------------------------
    // [SECTION] The frame's passes
    //-----------------------------------------------------------------------------------------

    void update_input(float dt);
    void update_weapons(float dt);
    void update_mode_keys(double now);
    void cannon_keys();
    void horror_item_keys();
    void undead_keys(const ModeSoldier& mine);
    // The aim of the camera's yaw and pitch.
    eng::Vec3 camera_aim() const;
    bool place_facing(const eng::Vec3& from, std::span<const eng::Vec3> spots, const eng::Vec3& target);
    void update_remote_soldiers(float dt);
    void update_effects(float dt, double now);
    void update_playback_camera(float dt);
    // How far the round clock runs this frame.
    float round_clock_step(float dt);

    //-----------------------------------------------------------------------------------------
    // [SECTION] The local soldier: input, movement and spawning
    //-----------------------------------------------------------------------------------------

    bool action_pressed(int action);
    bool action_held(int action) const;
    // A dialog holds the keyboard: match input stands aside.
    bool input_blocked() const;
    void turn_with_keys(float dt);
    // The movement pass of the frame: steps the soldier, places the camera, sends Input.
    void move_local(float dt, bool open_path);
    // The local soldier at rest: no velocity, no step left to draw, no recoil or kick.
    void clear_local_motion();
    // On the ground at the point and at rest, his view unchanged.
    void settle_local(const eng::Vec3& point);
    void spawn_local(const proto::Spawn& spawn);
    eng::Vec3 spawn_point(uint8_t team, uint8_t index) const;

    //-----------------------------------------------------------------------------------------
    // [SECTION] Weapons, slots and what lies on the ground
    //-----------------------------------------------------------------------------------------

    void start_reload(const WeaponDef& weapon);
    void refill();
    // The nearest soldier the ray enters that the local soldier may claim.
    SoldierHit ray_hit_soldiers(const eng::Vec3& origin, const eng::Vec3& direction, float max_distance) const;
    void throw_grenade();
    void send_spray(const eng::Vec3& point, const eng::Vec3& normal);
    void drop_weapon();
    void pick_up_weapon();

    //-----------------------------------------------------------------------------------------
    // [SECTION] Radio, notices, feeds and the tour's lines
    //-----------------------------------------------------------------------------------------

    void show_notice(std::string text);
    // Takes the text over.
    void feed_line(std::string text, uint32_t colour);
    void kill_effect(uint32_t flags);
    std::string actor_text(uint32_t id) const;
    bool is_woman(uint8_t force) const;

    //-----------------------------------------------------------------------------------------
    // [SECTION] Effects: steps, blood, impacts, spent cases
    //-----------------------------------------------------------------------------------------

    void step_effect(const eng::Vec3& position, uint8_t surface, bool landing);
    void grenade_burst(const eng::Vec3& position, int weapon);
    void spawn_blood(const eng::Vec3& point, const eng::Vec3& direction, bool big);
    void bullet_impact(const eng::Vec3& point, const eng::Vec3& normal, uint8_t surface, const eng::Vec3& direction);
    void spawn_case(const eng::Vec3& point, const eng::Vec3& right, const eng::Vec3& up, const eng::Vec3& forward,
                    const eng::Vec3& velocity, int weapon);
    void step_cases(float dt, double now);

    //-----------------------------------------------------------------------------------------
    // [SECTION] Animation: soldiers' clips and the view model
    //-----------------------------------------------------------------------------------------

    void animate_soldiers(Soldier& soldier, float dt);
    // prefix + suffix when the look has that clip, else empty.
    std::string clip_if_present(std::string_view prefix, std::string_view suffix, std::string_view look_key) const;
    // prefix + the first suffix, in list order, whose clip the look has; else empty.
    std::string first_clip_of(std::string_view prefix, std::initializer_list<std::string_view> suffixes,
                              std::string_view look_key) const;
    void set_fp_clip(const std::string& name, bool loop);
    // Poses the held weapon's view model for this frame; false when none is to be drawn.
    bool animate_view_model();

    //-----------------------------------------------------------------------------------------
    // [SECTION] Cameras: spectating, recordings and the tour's placements
    //-----------------------------------------------------------------------------------------

    // The camera on a soldier: in his eyes (chase 0, alive) or behind him.
    bool spectate_camera(uint32_t id, int chase);
    void follow_next(int step);
    bool place_near_spawn(int index);

    //-----------------------------------------------------------------------------------------
    // [SECTION] Drawing, in the render pass's order
    //-----------------------------------------------------------------------------------------

    // In the shadow pass the weapon's place is gathered for cast_weapon_shadows.
    void draw_soldier(Soldier& soldier, uint32_t id, double now, bool shadow_pass);
    void cast_weapon_shadows();
    void draw_blob_shadows(double now, bool shadow_map_drawn);
    bool body_in_colour_pass(uint32_t id) const;
    void draw_ground_weapons();
    void draw_cannons(double now);
    void draw_radar_icons(ImDrawList* list, CanvasPoint centre, float radius,
                          const std::function<CanvasPoint(const eng::Vec3&)>& project) const;
    void draw_tracers(double now);
    void draw_muzzle_flashes(double now);
    void draw_grenades(double now);
    // Marks, blood, smoke and blasts, with the spent cases and the sprays.
    void draw_effects(double now);
    void draw_cases(double now);
    void draw_sprays(double now);
    // The frame's lights (muzzles, blasts, the map's lamps) for Fidelity, and the lamps' coronas.
    void draw_lamps(double now);
    FrameSun frame_sun() const;
    // The view model with its flash, when it was posed this frame.
    void draw_first_person(double now, bool posed);

    //-----------------------------------------------------------------------------------------
    // [SECTION] Sending and the clock
    //-----------------------------------------------------------------------------------------

    void send(std::vector<uint8_t> message, bool reliable);
    double clock() const;
};

}  // namespace lkv
