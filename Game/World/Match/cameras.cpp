// The cameras that are not the local soldier's own eye: a dead player's view of the others, and
// the camera of a recording with its keys (follow a soldier, eyes / chase / free flight); how
// recorded messages enter the world, and the rewind before a seek; the tour's look at water and
// its two HUD queries.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "Game/Client/App/app.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/maths.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/local_actions.h"

namespace lkv {

namespace {

// These are Windows virtual-key numbers. Letter keys need no constant, because there a letter's
// code equals its capital character, so 'V' and 'W' are passed as they are.
constexpr uint32_t kKeyTab = 0x09, kKeyShift = 0x10, kKeyCtrl = 0x11, kKeySpace = 0x20, kKeyLeft = 0x25,
                   kKeyRight = 0x27;
constexpr uint32_t kMouseLeft = eng::kMouseButtonBase + 1, kMouseRight = eng::kMouseButtonBase + 2;
constexpr uint32_t kPadLeftShoulder = 0x100, kPadRightShoulder = 0x200, kPadA = 0x1000;
constexpr float kFreeSpeed = 600, kFreeFastSpeed = 1800;

// Guards angles and settings before they reach std::clamp or the camera: clamp lets a NaN through,
// since every comparison with it is false.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A widget of the interface is under the mouse or in use.
bool ui_has_mouse() { return ImGui::GetCurrentContext() && ImGui::GetIO().WantCaptureMouse; }

// True only in the frame the button goes down: the bit is set now and was clear in the previous
// state. A held button therefore steps once.
bool pad_pressed(const eng::Pads& pads, uint32_t bit) {
    return pads.connected && (pads.buttons & bit) && !(pads.previous_buttons & bit);
}

// The next soldier to watch from `from`, `step` (+1 or -1) at a time through the candidates in id
// order, the first living one; the last one tried when none lives; `from` when there are none.
// A `from` that is no candidate sits just before the first candidate above it.
template <class Candidate>
uint32_t step_to_living(const std::map<uint32_t, GameWorld::Soldier>& soldiers, uint32_t from, int step,
                        Candidate candidate) {
    // The map is walked in ascending id order, so this list is sorted. The search for `from` below
    // relies on that.
    std::vector<const GameWorld::Soldier*> list;
    for (const auto& [id, s] : soldiers)
        if (candidate(s)) list.push_back(&s);
    if (list.empty()) return from;
    const int count = int(list.size());
    step = step < 0 ? -1 : 1;
    int index = 0;
    while (index < count && list[size_t(index)]->id < from) ++index;
    // `from` lies above every candidate. Index 0 then wraps correctly: a forward step ends on the
    // lowest id, a backward step on the highest.
    if (index == count) index = 0;
    const bool member = list[size_t(index)]->id == from;
    // For candidates 3, 7, 9 and `from` 5, the search stops at 7. Going forward, the index backs
    // up to 3 so that the first step lands on 7; going backward, it stays on 7 and the first step
    // lands on 3.
    if (!member && step > 0) index = (index - 1 + count) % count;
    // With `count` tries a candidate `from` is itself tried last, so a lone survivor stays
    // watched, and when nobody lives the view stays on `from`.
    for (int tries = 0; tries < count; ++tries) {
        index = (index + step + count) % count;
        if (list[size_t(index)]->alive) break;
    }
    return list[size_t(index)]->id;
}

}  // namespace

// Puts the camera at the soldier's eye when `chase` is 0 and he lives, otherwise behind him, so a
// dead soldier is shown from outside in either mode. Returns false and leaves the camera alone
// when the id is unknown; the playback camera then falls back to free flight.
bool GameWorld::spectate_camera(uint32_t id, int chase) {
    auto it = soldiers.find(id);
    if (it == soldiers.end()) return false;
    const Soldier& s = it->second;
    const eng::Vec3 eye = s.position + eng::Vec3{0, move_params.eye_height(s.action_flags), 0};
    camera.yaw = finite_or(s.yaw, 0);
    camera.pitch = finite_or(s.pitch, 0);
    if (chase == 0 && s.alive) {
        camera.eye = eye;
    } else {
        // Between 45 degrees down and 25 up, whatever he looks at.
        camera.pitch = std::clamp(camera.pitch / 2, -35.0f, 35.0f) - 10;
        // The wanted place is 220 units back along the view and 40 up. It uses the softened pitch
        // just set, so the camera looks along the same line it was moved back on.
        eng::Vec3 point = eye - view_direction(radians(camera.yaw), radians(camera.pitch)) * 220.0f + eng::Vec3{0, 40, 0};
        if (collision) {
            eng::Bvh::Hit hit;
            collision->ray_cast(hit, eye, point);
            // A wall between eye and camera pulls the camera in, slightly short of the hit: a hit
            // at 0.5 of the way puts it at 0.45. The floor of 0.1 keeps it from collapsing into
            // the head.
            if (hit.fraction < 1) point = eye + (point - eye) * std::max(hit.fraction - 0.05f, 0.1f);
        }
        camera.eye = point;
    }
    const int32_t width = app->render_size[0], height = app->render_size[1];
    // A height of zero would divide by zero, so the shape falls back to 16:9.
    camera.setup(height > 0 ? float(width) / float(height) : 16.0f / 9.0f);
    app->sounds.set_listener(camera.eye, camera.yaw);
    return true;
}

// Whom a dead player may step through, in ascending id order: living soldiers with a body, not
// himself and not observers, and in team modes his own side only. follow_next is wider: it takes
// both teams and keeps the dead as candidates.
std::vector<uint32_t> GameWorld::watch_candidates() const {
    const bool team_mode = mode_info(room.mode).team;
    std::vector<uint32_t> out;
    for (const auto& [id, s] : soldiers) {
        if (id == local_id || !s.alive || !s.body || s.team == TeamObserver) continue;
        if (team_mode && s.team != team) continue;
        out.push_back(id);
    }
    return out;
}

// The id is not checked here. The next update_spectator clears it if that soldier is unknown or
// dead, and picks the first candidate instead.
void GameWorld::watch_soldier(uint32_t id) { spectated_id = id; }

// A `followed` of 0 changes the mode only and keeps the soldier. Mode 0 is his eyes, 1 the chase
// view, and anything higher free flight.
void GameWorld::set_recording_view(uint8_t mode, uint32_t followed) {
    watch_camera.mode = mode;
    if (followed != 0) watch_camera.followed = followed;
}

void GameWorld::cycle_watched(int step) {
    const std::vector<uint32_t> list = watch_candidates();
    if (list.empty()) {
        spectated_id = 0;
        return;
    }
    const int n = int(list.size());
    step = step < 0 ? -1 : 1;
    const auto at = std::find(list.begin(), list.end(), spectated_id);
    // When the watched soldier is not in the list, -1 makes a forward step land on index 0, and 0
    // makes a backward step land on the last. With four entries, (1 + 4 - 1) % 4 is 0 and (-1 + 4
    // + 0) % 4 is 3.
    const int d = at != list.end() ? int(at - list.begin()) : step > 0 ? -1 : 0;
    spectated_id = list[size_t((step + n + d) % n)];
}

// The order matters: a dead or vanished soldier is dropped first, a new one is chosen, then input
// may step further, and only then is the camera placed. A soldier chosen this frame is thus also
// shown this frame.
void GameWorld::update_spectator() {
    if (spectated_id != 0) {
        auto it = soldiers.find(spectated_id);
        if (it == soldiers.end() || !it->second.alive) spectated_id = 0;
    }
    if (spectated_id == 0) cycle_watched(1);

    const eng::Input& keys = app->window.input;
    const eng::Pads& pads = app->pads;
    if (!menu_open && !chat_open && !ui_takes_text() && !input_blocked()) {
        // A reference into the watch camera, so the choice between eyes and chase outlasts the
        // frame. It is kept apart from `mode`, which belongs to recordings.
        uint8_t& chase = watch_camera.live_mode;
        if (keys.pressed(kMouseLeft)) cycle_watched(1);
        if (keys.pressed(kMouseRight)) cycle_watched(-1);
        if (keys.pressed(kKeySpace)) chase = chase ? 0 : 1;
        // A tap is one step: the touch buttons act on the press, not while held.
        if (touch.pressed(InShoot)) cycle_watched(1);
        if (touch.pressed(InJump)) chase = chase ? 0 : 1;
        if (pad_pressed(pads, kPadRightShoulder)) cycle_watched(1);
        if (pad_pressed(pads, kPadLeftShoulder)) cycle_watched(-1);
        if (pad_pressed(pads, kPadA)) chase = chase ? 0 : 1;
    }
    // The id is still 0 when there is nobody to watch; the camera then stays where it was.
    if (spectated_id != 0) spectate_camera(spectated_id, watch_camera.live_mode);
}

// Dead soldiers remain candidates, so that when nobody lives there is still someone to follow.
// Without any candidate `followed` is unchanged.
void GameWorld::follow_next(int step) {
    watch_camera.followed = step_to_living(soldiers, watch_camera.followed, step,
                                           [](const Soldier& s) { return s.body != nullptr && s.team != TeamObserver; });
}

void GameWorld::update_playback_camera(float dt) {
    // A bad or negative step counts as no time. Otherwise a NaN would enter `free_eye`, which is
    // carried from frame to frame, and never leave it.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    const Settings& settings = app->settings;
    eng::Window& window = app->window;
    const eng::Input& keys = window.input;
    WatchCamera& watch = watch_camera;
    const bool typing = ui_takes_text();
    const UiState* ui = app->ui_state.get();
    // Keeps a click on the interface from also switching the soldier or turning the free camera.
    const bool ui_busy = ui_has_mouse() || (ui && ui->staff_open);

    // The followed soldier can vanish between frames, for example when reset_for_seek erases those
    // outside the roster.
    if (watch.followed != 0 && !soldiers.count(watch.followed)) watch.followed = 0;
    if (watch.followed == 0) follow_next(1);

    if (typing) {
        // The Tab key is not read while typing, so without this the flag would keep its last
        // value.
        scores_held = 0;
    } else {
        if (keys.pressed(kKeyRight) || (keys.pressed(kMouseLeft) && !ui_busy)) follow_next(1);
        if (keys.pressed(kKeyLeft)) follow_next(-1);
        if (keys.pressed('V')) watch.mode = uint8_t((watch.mode + 1) % 3);
        scores_held = keys.held(kKeyTab);
    }
    // Set before either branch runs, since both end in camera.setup.
    camera.fov = std::isfinite(settings.fov) ? std::clamp(settings.fov, 1.0f, 179.0f) : 80.0f;

    // The call is part of the condition: it places the camera and reports whether it could. Mode
    // 2, nobody to follow, or a failed call all go on to free flight.
    if (watch.followed != 0 && watch.mode <= 1 && spectate_camera(watch.followed, watch.mode)) {
        window.set_relative_mouse(false);
        // Free flight starts from the view of the moment.
        watch.free_eye = camera.eye;
        watch.free_yaw = camera.yaw;
        watch.free_pitch = camera.pitch;
        watch.placed = 1;
        return;
    }

    // Reached only when free flight begins before any followed view has left its place behind. The
    // start is then 260 units above the soldier, or 400 above the origin if there is none.
    if (!watch.placed) {
        auto it = soldiers.find(watch.followed);
        if (it != soldiers.end()) {
            watch.free_eye = it->second.position + eng::Vec3{0, 260, 0};
            watch.free_yaw = finite_or(it->second.yaw, 0);
        } else {
            watch.free_eye = {0, 400, 0};
            watch.free_yaw = 0;
        }
        watch.free_pitch = -20;
        watch.placed = 1;
    }
    if (ui_busy || !keys.held(kMouseRight)) {
        window.set_relative_mouse(false);
    } else {
        // The mouse is captured only while the right button is held and the window has focus.
        window.set_relative_mouse(window.focused);
        const float s = finite_or(settings.sensitivity, 1) * 0.066f;
        if (std::isfinite(keys.mouse_dx) && std::isfinite(keys.mouse_dy)) {
            // Wraps the yaw into -180 up to 180. From 170, a turn of 20 gives fmod(370, 360) = 10,
            // so -170. fmod keeps the sign of its input, hence the extra 360 for negative results.
            float y = std::fmod(watch.free_yaw + keys.mouse_dx * s + 180.0f, 360.0f);
            if (y < 0) y += 360.0f;
            watch.free_yaw = finite_or(y - 180.0f, 0);
            watch.free_pitch = std::clamp(finite_or(watch.free_pitch - keys.mouse_dy * s, 0), -89.0f, 89.0f);
        }
    }
    if (!typing) {
        const float cy = radians(watch.free_yaw);
        const eng::Vec3 forward = view_direction(radians(watch.free_yaw), radians(watch.free_pitch));
        // Built from the yaw alone, so moving sideways stays level however steeply the camera
        // looks.
        const eng::Vec3 right{std::cos(cy), 0, -std::sin(cy)};
        eng::Vec3 move;
        if (keys.held('W')) move = move + forward;
        if (keys.held('S')) move = move - forward;
        if (keys.held('D')) move = move + right;
        if (keys.held('A')) move = move - right;
        if (keys.held('E') || keys.held(kKeySpace)) move.y += 1;
        if (keys.held('Q') || keys.held(kKeyCtrl)) move.y -= 1;
        // Dividing by the length keeps the speed the same for one key or several: forward plus
        // right is still 600 units a second. Opposite keys cancel to zero, which must not be
        // divided by.
        const float length = eng::length(move);
        if (length > 0)
            watch.free_eye = watch.free_eye + move * ((keys.held(kKeyShift) ? kFreeFastSpeed : kFreeSpeed) * dt / length);
    }
    camera.eye = watch.free_eye;
    camera.yaw = watch.free_yaw;
    camera.pitch = watch.free_pitch;
    const int32_t width = app->render_size[0], height = app->render_size[1];
    camera.setup(height > 0 ? float(width) / float(height) : 16.0f / 9.0f);
    app->sounds.set_listener(camera.eye, camera.yaw);
}

void GameWorld::start_playback(const proto::MatchLoad& load) {
    replaying = 1;
    set_up_match(load, 1);
}

void GameWorld::feed_recorded(std::span<const uint8_t> message, uint8_t skipping) {
    // The first byte selects the message kind below, so an empty message has to be dropped before
    // that.
    if (message.empty()) return;
    if (skipping) {
        // Re-simulating to a later point: what only shows or sounds in the moment is left out,
        // and so is what is no match message.
        const proto::MatchMessage* kind = proto::match_message(message[0]);
        if (!kind || kind->momentary) return;
        // The loading worker reads the roster until the world is ready: until then it waits.
        if (ready) {
            // While skipping, the message is applied at once instead of queued, with sound muted
            // just for the call so that the passed-over stretch is not heard.
            sounds->set_silent(true);
            on_message(message);
            sounds->set_silent(false);
            return;
        }
    }
    // The bytes are copied because the span does not own them. Messages of normal playback land
    // here, and so do skipped ones that arrive before the world is ready.
    replay_queue.emplace_back(message.begin(), message.end());
}

void GameWorld::reset_for_seek() {
    // Messages still waiting belong to the old point in time and must not be applied after the
    // seek.
    replay_queue.clear();
    tracers.clear();
    grenades.clear();
    smokes.clear();
    cases.clear();
    marks.clear();
    puffs.clear();
    blasts.clear();
    // The sprays on the walls are rebuilt as of the seek's time by the messages fed again.
    sprays.clear();
    // The roster stays the loading worker's until the world is ready.
    if (!ready) return;
    // Everything the match's messages build goes back to how the load left it: the messages
    // fed again make the match as it stood at the seek's time.
    kill_feed.clear();
    centre_lines.clear();
    event_feed.clear();
    cannon_balls.clear();
    damage_dealt.clear();
    damage_taken.clear();
    damage_given.clear();
    death_info.reset();
    // The -10 here and below stands for "long ago" on a clock that counts from zero, so that
    // is_blinded, for one, reads false.
    flash_until = -10;
    notice.clear();
    notice_time = -10;
    objective_held = 0;
    match_begun = 0;
    match_over = 0;
    result_text.clear();
    time_left = 0;
    round = 0;
    team_scores = {};
    banner.clear();
    banner_time = -10;
    round_end_reason = 0;
    round_winner = -1;
    round_end_time = -10;
    round_result = -1;
    round_result_time = -10;
    rebirth_time = sides_changed_time = hosts_banner_time = -10;
    hit_given_time = hurt_time = hit_marker_time = kill_effect_time = death_time = -10;
    mode_state = proto::ModeState{};
    mode_entries.clear();
    mode_soldiers.clear();
    mode_state_time = -10;
    action_flags = 0;
    alive = 0;
    health = 0;
    // Soldiers that are not in the roster came in through later messages. They are removed, and
    // the messages fed again bring them back if they belong to the new time.
    std::erase_if(soldiers, [this](const auto& entry) {
        return std::none_of(roster.begin(), roster.end(), [&](const proto::MatchLoad::Player& p) { return p.id == entry.first; });
    });
    // Roster soldiers are reset field by field rather than recreated, so whatever is not listed
    // here, such as `body`, survives the seek.
    for (const proto::MatchLoad::Player& p : roster) {
        auto it = soldiers.find(p.id);
        if (it == soldiers.end()) continue;
        Soldier& s = it->second;
        s.team = p.team;
        s.weapons = s.last_weapons = s.loadout = p.loadout.weapons;
        s.alive = 0;
        s.health = 0;
        s.position = s.velocity = eng::Vec3{};
        s.yaw = s.pitch = 0;
        s.action_flags = 0;
        s.held_weapon = s.last_held_weapon = kNoWeaponNumber;
        s.history.clear();
        s.last_snapshot_time = 0;
        s.kills = s.deaths = s.tab_extra = s.points = s.ping = s.headshots = 0;
        s.death_clip.clear();
        s.death_clip_time = -10;
        s.hidden = s.big_head = s.mode_mark = 0;
        s.mode_counts = {};
        // The world holds its own copies of the local soldier's team and weapons, which must go
        // back together with his entry.
        if (p.id == local_id) {
            team = p.team;
            slot_weapons = loadout = last_slot_weapons = p.loadout.weapons;
        }
    }
}

// Moves the local soldier to the spawn with the best view of the widest water and turns him
// towards it. Returns false, with nothing moved, when there is no map, collision, water or spawn.
bool GameWorld::face_water() {
    if (!map || !collision) return false;
    const LevelBatch* water = nullptr;
    float widest = 0;
    for (const LevelBatch& b : level.batches) {
        // Skips boxes whose minimum exceeds their maximum. Written as a negation it also rejects
        // NaN bounds, for which every comparison is false.
        if (!b.water || !(b.min.x <= b.max.x && b.min.z <= b.max.z)) continue;
        const float area = (b.max.x - b.min.x) * (b.max.z - b.min.z);
        if (!water || area > widest) {
            water = &b;
            widest = area;
        }
    }
    if (!water) return false;
    const eng::Vec3 target = (water->min + water->max) * 0.5f + eng::Vec3{0, 20, 0};

    const BodySize& body = move_params;
    bool found = false;
    double best = 0;
    eng::Vec3 best_stand;
    for (const kv1::data::MapSpawn& spawn : map->spawns) {
        const eng::Vec3 stand = ground_probe(body, *collision, eng::Vec3{spawn.x, spawn.y, spawn.z});
        const eng::Vec3 eye = stand + eng::Vec3{0, body.stand_eye, 0};
        const eng::Vec3 d = target - eye;
        double cost = double(eng::dot(d, d));
        eng::Bvh::Hit hit;
        collision->ray_cast(hit, eye, target);
        // A blocked view costs as much as some 6,300 units of distance, since costs are squared
        // distances. A clear spawn 3,000 away (9,000,000) beats a blocked one 500 away
        // (40,250,000), yet a blocked one is still taken if all are.
        if (hit.fraction < 1) cost += 40000000.0;
        if (!found || cost < best) {
            found = true;
            best = cost;
            best_stand = stand;
        }
    }
    if (!found) return false;
    move_state.position = best_stand;
    move_state.on_ground = true;
    move_state.on_ladder = false;
    clear_local_motion();

    // Measured again from the eye of the soldier as now placed, so it has to follow the change of
    // `move_state`.
    const eng::Vec3 d = eng::normalize(target - eye_position(move_params, move_state));
    // Lower than any dot product of two unit vectors, so the first direction tried is always
    // accepted.
    float best_dot = -2;
    // Tries 180 yaws by 31 pitches and keeps the direction closest to the target, which avoids
    // having to invert view_direction. The result lies on a two-degree grid, with pitch between
    // -40 and 20.
    for (int y = 0; y < 360; y += 2) {
        for (int p = -40; p <= 20; p += 2) {
            const float score = eng::dot(view_direction(radians(float(y)), radians(float(p))), d);
            if (score > best_dot) {
                best_dot = score;
                yaw = float(y);
                pitch = float(p);
            }
        }
    }
    return true;
}

// Lists the hits on one soldier and their stored total, as in "27 40 = 67". Empty when he was
// never hit or the last hit is more than three seconds old.
std::string GameWorld::damage_numbers_text(uint32_t id) const {
    auto it = damage_dealt.find(id);
    if (it == damage_dealt.end() || clock() - it->second.last > 3.0) return {};
    std::string line;
    for (const DamageNumbers::Hit& hit : it->second.hits) line += std::to_string(hit.amount) + " ";
    return line + "= " + std::to_string(it->second.total);
}

bool GameWorld::is_blinded() const { return flash_until > clock(); }

}  // namespace lkv
