#pragma once
// One match of a room: built when the host starts, updated every tick on the server thread,
// destroyed once it reports state 4 (finished). Player records are kept by id for the whole
// match; a player who leaves keeps his record with `left` set.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Engine/Core/vec3.h"
#include "Game/Proto/match_to_client.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Proto/recording.h"
#include "Game/Proto/routes.h"
#include "Game/Rules/body.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/room_settings.h"
#include "Game/Rules/sides.h"
#include "Game/Server/Match/match_host.h"
#include "Game/Server/World/hit_checks.h"
#include "Game/Server/World/life_limits.h"

namespace lkvs {

using enum lkv::Team;
using enum lkv::ModeRole;

struct Soldier;
struct ServerMap;
class BotBrain;

// Kill flags of the Kill message.
enum KillFlag : uint16_t {
    KillHeadShot = 0x1, KillGrenade = 0x2, KillKnife = 0x4, KillSuicide = 0x8, KillDouble = 0x10,
    KillMulti = 0x20, KillStreak = 0x40, KillRevenge = 0x80, KillThroughWall = 0x100, KillRage = 0x200,
    KillCaptain = 0x400, KillBomb = 0x800, KillTeam = 0x1000, KillFall = 0x2000,
};

// Team names with "red" sort first, then those with neither word, then those with "blue".
bool team_order(const std::string& a, const std::string& b);

class Match {
public:
    enum State : uint32_t { Loading = 0, Playing = 1, BetweenRounds = 2, Ending = 3, Finished = 4 };
    static constexpr uint32_t kBotIdBase = 0x80000000u;
    static constexpr size_t kMaxListed = 24;  // players in MatchLoad, Snapshot, Score and MatchOver

    struct AimSample {
        double time = 0;
        float yaw = 0, pitch = 0;
    };
    using Launch = lkvs::Launch;
    struct Rivalry {
        uint16_t kills = 0, deaths = 0;
    };

    struct Player {
        uint32_t id = 0;
        uint64_t account = 0;  // 0 for bots
        std::string name;
        uint8_t team = TeamRed;  // 0 red, 1 blue, 2 no side, 3 watching
        uint8_t force = 0;
        lkv::Loadout loadout;       // carried in this life
        lkv::Loadout base_loadout;  // the soldier's own choice, after check_loadout
        bool loaded = false;
        bool alive = false;
        bool left = false;
        int32_t health = 0;
        eng::Vec3 pos;  // feet, cm
        eng::Vec3 vel;  // cm/s
        float yaw = 0, pitch = 0;
        uint16_t action_bits = 0;
        uint8_t team_slot = 0;
        uint8_t slot = 0;  // loadout position held
        uint16_t kills = 0, deaths = 0, assists = 0, score = 0, head_shots = 0, bot_kills = 0, bot_deaths = 0;
        std::array<uint16_t, 8> class_kills{};
        uint16_t multi_kills = 0, team_kills = 0, missions = 0;
        uint16_t rounds = 0, survived = 0;
        std::array<uint32_t, 6> slot_shots{};
        bool airborne = false;
        float fall_peak = 0;
        double respawn_at = -1;
        double last_input_at = 0;
        std::array<double, 4> last_fire_at{-10, -10, -10, -10};
        double spawned_at = 0;
        double last_kill_at = -10;
        int32_t streak = 0;
        uint32_t last_killer = 0;
        uint16_t round_kills = 0, round_pistol_kills = 0;
        uint8_t round_knife_award = 0;
        uint32_t killed_by = 0;
        double killed_at = -100;
        uint16_t sp = 0;  // at most 60000
        std::vector<uint16_t> parts;
        uint8_t name_colour = 0;
        uint32_t xp = 0;
        bool holy_bless = false;
        bool no_team_blast = false;
        uint16_t spray = 0;
        uint8_t item_set = 0;
        uint16_t perk_bits = 0;
        bool sprayed = false;
        std::map<uint32_t, int32_t> attackers;  // damage taken in this life, by attacker
        uint8_t spawns = 0;
        uint8_t role = ModeRoleNone;  // 0 none, 1 captain, 2 host undead, 3 infected undead, 4 escaped
        bool undead() const { return role == ModeRoleHostUndead || role == ModeRoleInfected; }
        uint8_t undead_kind = 0, next_undead_kind = 0, picking_kind = 0;
        double pick_until = 0;
        uint8_t level = 1;
        uint16_t infections = 0;
        int32_t max_health = 100;
        std::array<double, 5> power_ready_at{};
        bool self_bomb_used = false;
        double speed_until = 0, jump_until = 0, search_until = 0, protected_until = 0, boost_until = 0,
               lifesteal_until = 0, cleanse_until = 0;
        float boost = 1.0f;
        int32_t deaths_in_row = 0;
        double rage_until = 0;
        std::map<uint32_t, Rivalry> rivals;
        uint16_t mode_score = 0, mode_feats = 0, rescues = 0, plunder = 0;
        uint16_t horror_wins = 0;
        uint16_t input_extra = 0;
        double use_held_since = 0;
        eng::Vec3 death_pos;
        float death_yaw = 0;
        bool respawn_in_place = false;
        std::shared_ptr<BotBrain> bot;  // null for humans
        lkv::MotionState motion;        // bots only
        std::map<uint32_t, double> seen_until;  // enemies in sight, until when
        double last_shot_at = -10;
        std::deque<AimSample> aim_history;  // the last second of aim
        uint32_t shots = 0, hits = 0, swing_head_shots = 0, impossible_moves = 0, unseen_hits = 0;
        uint16_t wall_kills = 0;
        std::vector<Launch> launches;  // recent throws of class-7 weapons
        double last_move_check_at = 0;
        bool judged = false;
        std::array<uint16_t, 7> horror_used{};
        LifeLimits life_limits;  // radio lines and throws of this life

        // Bot ids never meet peer ids.
        bool is_bot() const { return bot != nullptr || id >= kBotIdBase; }
    };

    // A mode object or a dropped weapon lying in the world.
    struct Item {
        enum Kind : uint8_t {
            BombSite = 0, Bomb = 1, Carried = 2, Goal = 3, OccupyPoint = 4, Stronghold = 5, Supply = 6,
            Hostage = 7, Treasure = 8, Pickup = 9, DroppedWeapon = 10, ShipBattery = 11,
        };
        uint8_t kind = 0;
        uint8_t state = 0;
        uint8_t owner = 2;
        uint8_t index = 0;
        uint32_t holder = 0;  // a soldier id; for dropped weapons the weapon number
        eng::Vec3 position;
        eng::Vec3 home;
        eng::Vec3 nav_point;
        float radius = 0;
        float progress = 0;
        double timer = 0;  // explosion, return, reappearance, expiry, next shot
        double since = 0;
        uint8_t capturer = 2;
        uint16_t home_radius = 0;  // supply points: the supply kind
        uint16_t magazine = 0, reserve = 0;
    };

    // A cannon ball in flight.
    struct Projectile {
        eng::Vec3 position;
        eng::Vec3 velocity;  // cm/s
        uint32_t owner = 0;
        uint8_t team = TeamNone;
        double launched = 0;
    };

    struct Leaver {
        uint8_t team = TeamRed;
        bool forfeit = false;
        std::map<std::string, uint32_t> wear;
        std::array<uint16_t, 7> horror_used{};
        uint8_t force = 0;
    };

    Match(MatchHost& server, MatchRoom& room, std::string map_id);
    ~Match();  // closes the recording
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

    // --- Life and the state machine
    void begin(double now);
    void update(double now);
    uint8_t state() const { return uint8_t(state_); }
    void late_join(uint32_t peer);
    void remove_player(uint32_t peer, bool forfeit);
    Player* find_player(uint32_t id);
    const Player* find_player(uint32_t id) const;
    void check_loadout(Player& player, const Soldier& soldier);
    void end(double now);
    // The side file and the report of an ended match, once its recording file is whole.
    void complete_end();
    void check_mode_end(double now);
    void swap_sides();

    uint32_t id() const { return match_id; }
    const std::string& map_id() const { return settings.map; }

    // --- Broadcast, recording, snapshots and status
    // To every human who has not left but `except`, then into the recording.
    void broadcast(const std::vector<uint8_t>& message, bool reliable, uint32_t except = 0);
    void record(std::span<const uint8_t> message);
    void send_to(uint32_t player, std::vector<uint8_t> message, bool reliable);
    void write_info(bool still_recording);
    RecordingInfo recording_info(bool still_recording) const;
    void send_snapshot(double now);
    void send_status();
    void update_sightings(double now);
    bool can_see(const Player& viewer, const Player& target, double now) const;
    lkv::proto::MatchLoad match_load(uint32_t recipient) const;
    lkv::proto::ScoreEntry score_entry(const Player& player) const;

    // --- Report
    void send_report(double now, uint32_t minutes);
    eng::json::Value build_report(double now, int64_t ended, uint32_t minutes);
    std::map<std::string, uint32_t> count_wear(Player& player, uint32_t extra);
    uint64_t report_key() const;

    // --- Rounds, spawns and respawn
    void start_round(double now);
    void first_round(double now);
    void reset_round(double now);
    void finish_round(uint8_t winner, uint8_t reason, double now);
    void round_over(uint8_t winner, uint8_t reason, double now);
    void round_time_up(double now);
    void check_elimination(double now);
    void award_special_point(Player& player, uint8_t mission);
    void respawn_due(Player& player, double now);
    eng::Vec3 pick_spawn_point(Player& player, uint8_t slot);
    void apply_spawn_rules(Player& player, lkv::proto::Spawn& spawn, double now);

    // --- In-match messages, hits, damage and deaths (defined with the dispatcher and the hits)
    void dispatch(uint32_t peer, std::span<const uint8_t> message, double now);
    // What an in-match message needs before its handler runs.
    struct Gate {
        bool alive = false;    // the sender is alive
        bool playing = false;  // the match is in state 1
        bool human = false;    // the sender is not undead
    };
    using Routes = lkv::proto::Routes<Match, Gate, Player&, double>;
    // The in-match messages, by id: a message without a route is one the match ignores.
    static const Routes& routes();
    void anticheat_summary(Player& player);
    bool line_of_sight(const Player& viewer, const Player& target) const;
    bool is_enemy(const Player& a, const Player& b) const;
    void apply_damage(Player& attacker, Player& victim, int32_t amount, uint8_t zone, uint16_t weapon, bool blast,
                      double now, uint16_t flags);
    void on_death(Player& killer, Player& victim, uint16_t weapon, uint16_t flags, double now);
    void drop_weapon(Player& player, uint8_t slot, uint16_t magazine, uint16_t reserve, const eng::Vec3& position,
                     double now);
    void pick_up_weapon(Player& player, const std::array<uint16_t, 2>& magazine, const std::array<uint16_t, 2>& reserve,
                        double now);
    void handle_shoot(Player& shooter, const lkv::proto::Shoot& shot, double now);
    void grenade_blast(Player& thrower, uint16_t weapon, const eng::Vec3& centre, double now);
    void through_wall_search(Player& shooter, uint16_t weapon, const eng::Vec3& start, const eng::Vec3& end,
                             double now);
    void send_shot_fx(const Player& shooter, const lkv::proto::ShotFx& fx, double now);
    void track_fall(Player& player, const eng::Vec3& position, bool on_ground, bool on_ladder, double now);
    // The mode rules' part of the damage entry point: the adjusted amount (below 1: nothing).
    int32_t damage_rules(Player& attacker, Player& victim, int32_t amount, uint16_t weapon, bool blast, double now);

    // --- Mode rules, items and mode state (their own files)
    void mode_rules(double now);
    void reset_round_items(double now);
    bool revealed_to(const Player& viewer, const Player& target, double now) const;
    void send_mode_state(double now);
    void send_mode_event(const lkv::proto::ModeEvent& event);
    // The round's bomb: planted or being defused (the round clock waits for it).
    const Item* ticking_bomb() const;

    // --- Round items and kill scoring
    void place_carried_item();
    // What a death means for the mode: carried items, bombs, team scores, roles and infection.
    void score_kill(Player& killer, Player& victim, uint16_t weapon, uint16_t flags, double now);
    // The horror modes' part of it: Rebirth, infection, evolving and undead rising again.
    void infect(Player& killer, Player& victim, bool counts, double now);
    // Spends one horror item (0..6) of a human; false when he has none to spend.
    bool use_horror_item(Player& player, uint8_t item);
    void blast(Player& attacker, const eng::Vec3& centre, float radius, float damage, uint16_t weapon, double now);

    // --- Undead powers, horror items and undead kinds; cannons (their own files)
    void use_undead_power(Player& player, const lkv::proto::UseSkill& use, double now);
    // The nearest visible enemy within range and the cone (degrees) around the unit direction.
    Player* find_power_target(const Player& user, const eng::Vec3& origin, const eng::Vec3& direction, float range,
                              float cone);
    void handle_horror_item(Player& player, uint8_t item, double now);
    void pick_undead_kind(Player& player, uint8_t kind, double now);
    void handle_cannon_use(Player& player, const lkv::proto::CannonUse& use, double now);
    // Frees cannons whose gunner is gone, then flies every ball by dt seconds.
    void step_projectiles(double now, double dt);
    void burst_cannon_ball(const Projectile& ball, double now);

    // --- Bots (their own files)
    void add_bots();
    void bots_tick(double now);
    void reset_bot(Player& player);
    // The living bots stand in a row `cm` ahead of the peer, facing him, as still targets; when
    // `firing`, his enemies among them fight as Hard bots instead (they hold their places).
    void bots_line_up(uint32_t peer, float cm, bool firing = false);
    void bots_set_flag(uint8_t flag);
    // One decision and movement step of a living bot.
    void bot_think(Player& bot, float dt, double now);
    // Fires one round of the bot's primary weapon, traced by the server.
    void bot_fire(Player& bot, double now);
    // The nearest enemy hit box along the ray within `max_distance`; `distance` gets the hit
    // distance, or `max_distance` when nothing is hit.
    bool ray_hits_player(const Player& shooter, const eng::Vec3& origin, const eng::Vec3& direction,
                         float max_distance, uint32_t& victim, uint8_t& zone, float& distance) const;
    // A bot's route between two nodes of the map's grid: a search's answer, kept for the match so
    // that the same question again (spawn to objective, say) runs none; `later` when a search is
    // due but the tick's searches are spent.
    enum class RouteAnswer : uint8_t { found, none, later };
    RouteAnswer bot_route_between(int32_t start, int32_t goal, std::vector<int32_t>& path);
    // The navigation node a bot's next route leads to; -1 when it stands nowhere on the grid.
    int32_t choose_goal(Player& bot, double now);
    // The mode's objective point for this bot, and whether it is close enough to use it.
    bool bot_objective(const Player& bot, eng::Vec3& point, bool& use, double now) const;

    // The room's seat state of a player (loading 3, in the match 4), when he has a seat.
    void set_seat_state(uint32_t peer, uint8_t state);

    // --- State, in the order the match keeps it
    MatchHost* server = nullptr;  // the server that owns the match
    MatchRoom* room = nullptr;
    lkv::RoomSettings settings;
    lkv::ModeInfo mode{};
    uint32_t state_ = Loading;
    std::map<uint32_t, Player> players;
    double state_since = 0;
    double playing_since = 0;
    double round_ends_at = 0;
    double last_snapshot_at = -1000;
    double last_status_at = -1000;
    uint32_t tick = 0;
    uint8_t rounds_played = 0;
    uint16_t red_score = 0, blue_score = 0;
    bool sides_swapped = false;
    uint32_t seed = 0;
    std::mt19937 rng;
    std::vector<Item> items;
    std::vector<Projectile> projectiles;  // cannon balls, in order of firing
    bool hosts_chosen = false;
    double mode_clock = 0;
    uint16_t escaped = 0, escapes_needed = 0;
    double mode_state_sent_at = -1000;
    bool mode_dirty = true;
    bool items_built = false;
    std::vector<uint8_t> reachable;
    double treasure_at = 0;
    double mode_tick_at = 0;
    std::array<uint8_t, 2> captain_turn{};
    double round_started = 0;
    bool first_kill_done = false;
    std::shared_ptr<const ServerMap> map;
    lkv::MoveParams move;
    double bots_tick_at = 0;
    double bots_status_at = 0;
    uint64_t bots_ticks = 0;  // bot updates run, for the order of bots due together
    uint32_t bots_added = 0;
    uint32_t bot_searches_left = 0;  // route searches the current bot tick may still run
    // Routes searched this match, by start and goal node, on the grid they were searched on.
    struct KeptRoute {
        bool found = false;
        std::vector<int32_t> path;
    };
    std::shared_ptr<const ServerMap> kept_routes_map;
    std::map<std::pair<int32_t, int32_t>, KeptRoute> kept_routes;
    std::deque<std::pair<int32_t, int32_t>> kept_routes_order;  // oldest first
    uint32_t match_id = 0;
    lkv::RecordingWriter recording;
    std::filesystem::path recording_path;
    double recording_t0 = 0;
    double last_flush_at = 0;
    int64_t started_at = 0;
    bool finished = false;
    uint8_t winner = 2;
    uint64_t winner_account = 0;
    bool report_waiting = false;
    // Ended, with the side file and the report waiting for the recording's writer task.
    bool end_pending = false;
    uint32_t end_minutes = 0;
    bool humans_gone = false;
    std::map<uint64_t, Leaver> leavers;

private:
    // The in-match messages no other part handles.
    void on_load_done(Player& player, double now);
    void on_input(Player& player, const lkv::proto::Input& in, double now);
    void on_throw(Player& player, const lkv::proto::Throw& t, double now);
    void on_radio(Player& player, const lkv::proto::Radio& r);
    void on_spray(Player& player, const lkv::proto::Spray& s);
    Player make_player(uint32_t peer_id, const Soldier& soldier, const MatchRoom& room_ref, uint8_t team,
                       uint8_t team_slot);
};

}  // namespace lkvs
