// The cameras that are not the local eye: the chase and eyes placements on a soldier, the dead
// player's view of the others, the recording camera's keys and free flight, and recorded messages
// fed and rewound for a seek, read back from a recording as the replay player reads them.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <tuple>

#include "Game/Client/App/ui_state.h"
#include "Game/Data/Maps/map.h"
#include "Game/Proto/lobby.h"
#include "Game/Proto/recording.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::arena_load;
using testing::Bytes;
using testing::WorldRig;

constexpr double kDegree = 0.017453292519943295;
constexpr uint32_t kKeyTab = 0x09, kKeyLeft = 0x25, kKeyRight = 0x27;

GameWorld::Soldier& add_soldier(GameWorld& w, uint32_t id, uint8_t alive, uint8_t team = 0) {
    GameWorld::Soldier& s = w.soldiers[id];
    s.id = id;
    s.team = team;
    s.alive = alive;
    s.position = {float(id) * 100, 0, 0};
    s.body = std::make_shared<kv::Model>();
    return s;
}

// One frame of the recording camera with a key tapped in it.
void playback_frame(WorldRig& rig, GameWorld& w, uint32_t key = 0, float dt = 0.1f) {
    if (key) rig.app.window.input.set_key(key, true);
    test_access(w).update_playback_camera(dt);
    if (key) rig.app.window.input.set_key(key, false);
    rig.app.window.input.end_frame();
}

// An interface of its own, whose text field or widgets a test can say are in use.
class UiContext {
public:
    UiContext() : context_(ImGui::CreateContext()) {}
    ~UiContext() { ImGui::DestroyContext(context_); }
    ImGuiIO& io() { return ImGui::GetIO(); }

private:
    ImGuiContext* context_;
};

TEST(SpectateCamera, ChasePitchAndPlacement) {
    struct Case {
        float pitch;
        int chase;
        uint8_t alive;
        float camera_pitch;
        bool behind;
    };
    // Half his pitch within +-35, 10 lower: 45 degrees down to 25 up. A dead soldier is chased
    // even when his eyes were asked for.
    for (const Case c : {Case{80, 1, 1, 25, true}, Case{-90, 1, 1, -45, true}, Case{0, 1, 1, -10, true},
                         Case{20, 1, 1, 0, true}, Case{30, 0, 1, 30, false}, Case{30, 0, 0, 5, true}}) {
        WorldRig rig;
        GameWorld& w = rig.make();
        GameWorld::Soldier& s = add_soldier(w, 7, c.alive);
        s.position = {100, 0, 200};
        s.yaw = 90;
        s.pitch = c.pitch;
        s.action_flags = StOnGround;
        ASSERT_TRUE(test_access(w).spectate_camera(7, c.chase));
        EXPECT_FLOAT_EQ(w.camera.pitch, c.camera_pitch) << c.pitch << " " << c.chase;
        EXPECT_EQ(w.camera.yaw, 90);
        const eng::Vec3 eye{100, 164, 200};
        if (!c.behind) {
            EXPECT_EQ(w.camera.eye, eye);
            continue;
        }
        const double p = c.camera_pitch * kDegree;
        EXPECT_NEAR(w.camera.eye.x, 100 - 220 * std::cos(p), 0.01);
        EXPECT_NEAR(w.camera.eye.y, 164 - 220 * std::sin(p) + 40, 0.01);
        EXPECT_NEAR(w.camera.eye.z, 200, 0.01);
    }
    WorldRig rig;
    EXPECT_FALSE(test_access(rig.make()).spectate_camera(7, 0));
}

TEST(SpectateCamera, AWallPullsTheChaseCameraIn) {
    WorldRig rig;
    GameWorld& w = rig.make();
    testing::build_ground(w, -100);  // a wall 100 cm behind him
    GameWorld::Soldier& s = add_soldier(w, 7, 1);
    s.position = {0, 0, 0};
    s.pitch = 20;  // the chase camera looks level: 220 cm straight back from the eye, 40 up
    ASSERT_TRUE(test_access(w).spectate_camera(7, 1));
    // The ray from the eye (164) to (0, 204, -220) meets the wall at 100/220 of the way.
    const float f = 100.0f / 220.0f - 0.05f;
    EXPECT_NEAR(w.camera.eye.z, -220 * f, 0.05f);
    EXPECT_NEAR(w.camera.eye.y, 164 + 40 * f, 0.05f);
    // Inside a wall the camera still keeps a tenth of the way.
    s.position = {0, 0, -99};
    ASSERT_TRUE(test_access(w).spectate_camera(7, 1));
    EXPECT_NEAR(w.camera.eye.z, -99 - 22, 0.05f);
}

TEST(Spectator, CyclingStepsThroughTheCandidatesInIdOrderAndWraps) {
    WorldRig rig;
    GameWorld& w = rig.make();
    w.room.mode = ModeSingleBattle;  // no sides: every other living soldier is a candidate
    w.local_id = 1;
    add_soldier(w, 1, 0);
    for (uint32_t id : {3u, 7u, 9u}) add_soldier(w, id, 1);
    add_soldier(w, 4, 0);                     // down
    add_soldier(w, 5, 1).body.reset();        // not placed yet
    EXPECT_EQ(w.watch_candidates(), (std::vector<uint32_t>{3, 7, 9}));
    struct Case {
        uint32_t from;
        int step;
        uint32_t to;
    };
    for (const Case c : {Case{7, 1, 9}, Case{7, -1, 3}, Case{9, 1, 3}, Case{3, -1, 9}, Case{0, 1, 3}, Case{0, -1, 9},
                         Case{4, 1, 3}, Case{4, -1, 9}}) {
        w.spectated_id = c.from;
        w.cycle_watched(c.step);
        EXPECT_EQ(w.spectated_id, c.to) << c.from << " " << c.step;
    }
    // In a team mode only the local side's living soldiers.
    w.room.mode = ModeTeamBattle;
    w.team = 1;
    w.soldiers[3].team = 1;
    w.soldiers[9].team = 1;
    EXPECT_EQ(w.watch_candidates(), (std::vector<uint32_t>{3, 9}));
    for (auto& [id, s] : w.soldiers) s.alive = 0;
    w.cycle_watched(1);
    EXPECT_EQ(w.spectated_id, 0u);
}

TEST(Spectator, ControlsStepAndSwitchTheViewOncePerPress) {
    WorldRig rig;
    GameWorld& w = rig.make();
    w.room.mode = ModeSingleBattle;
    w.local_id = 1;
    add_soldier(w, 1, 0);
    add_soldier(w, 2, 1);
    add_soldier(w, 3, 1);
    add_soldier(w, 4, 1, 3);
    add_soldier(w, 5, 1);
    w.update_spectator();
    EXPECT_EQ(w.spectated_id, 2u);  // the first step from nobody
    EXPECT_EQ(w.camera.eye, (eng::Vec3{200, 164, 0}));  // in his eyes
    eng::Input& in = rig.app.window.input;
    in.set_mouse_button(0, true);
    w.update_spectator();
    EXPECT_EQ(w.spectated_id, 3u);
    in.end_frame();
    w.update_spectator();  // still held: no second step
    EXPECT_EQ(w.spectated_id, 3u);
    in.set_mouse_button(0, false);
    in.set_mouse_button(1, true);
    w.update_spectator();
    EXPECT_EQ(w.spectated_id, 2u);
    in.end_frame();
    in.set_mouse_button(1, false);
    in.set_key(0x20, true);
    w.update_spectator();
    EXPECT_EQ(w.watch_camera.live_mode, 1);
    EXPECT_LT(w.camera.eye.z, 0);  // behind him now
    in.end_frame();
    in.set_key(0x20, false);
    // The watched soldier goes down: the next one.
    w.soldiers[2].alive = 0;
    w.update_spectator();
    EXPECT_EQ(w.spectated_id, 3u);
    // A touch tap is one step; holding it does nothing more.
    for (int i = 0; i < kTouchButtonCount; ++i)
        if (touch_control_labels[size_t(i)].action == InShoot) {
            w.touch.button_pressed[size_t(i)] = 1;
            w.touch.button_down[size_t(i)] = 1;
        }
    w.update_spectator();
    EXPECT_EQ(w.spectated_id, 5u);  // 4 is an observer
    w.touch.button_pressed.fill(0);
    w.update_spectator();
    EXPECT_EQ(w.spectated_id, 5u);
    // While the menu is open the controls do nothing.
    w.menu_open = 1;
    in.set_mouse_button(0, true);
    w.update_spectator();
    EXPECT_EQ(w.spectated_id, 5u);
    in.end_frame();
    in.set_mouse_button(0, false);
    w.menu_open = 0;
    // Nobody left: none.
    for (uint32_t id : {2u, 3u, 4u, 5u}) w.soldiers.erase(id);
    w.update_spectator();
    EXPECT_EQ(w.spectated_id, 0u);
}

TEST(PlaybackCamera, FollowsTheFirstLivingCandidateAndCyclesItsModes) {
    WorldRig rig;
    GameWorld& w = rig.make();
    add_soldier(w, 2, 0);
    add_soldier(w, 3, 1, 3);
    add_soldier(w, 4, 1).body.reset();  // no body, nobody to follow
    add_soldier(w, 5, 1);
    add_soldier(w, 6, 1);
    EXPECT_EQ(w.watch_camera.mode, 1);
    playback_frame(rig, w);
    EXPECT_EQ(w.watch_camera.followed, 5u);
    playback_frame(rig, w, kKeyRight);
    EXPECT_EQ(w.watch_camera.followed, 6u);
    playback_frame(rig, w, kKeyRight);
    EXPECT_EQ(w.watch_camera.followed, 5u);  // 2 is dead: round past him
    playback_frame(rig, w, kKeyLeft);
    EXPECT_EQ(w.watch_camera.followed, 6u);
    // V three times comes back to chase.
    for (const uint8_t mode : {2, 0, 1}) {
        playback_frame(rig, w, 'V');
        EXPECT_EQ(w.watch_camera.mode, mode);
    }
    // A followed soldier who leaves is replaced on the next frame.
    w.soldiers.erase(6);
    playback_frame(rig, w);
    EXPECT_EQ(w.watch_camera.followed, 5u);
    // With only dead candidates, every one is tried and the search ends where it began.
    w.soldiers[5].alive = 0;
    playback_frame(rig, w, kKeyRight);
    EXPECT_EQ(w.watch_camera.followed, 5u);
    playback_frame(rig, w, kKeyLeft);
    EXPECT_EQ(w.watch_camera.followed, 5u);
}

TEST(PlaybackCamera, FreeFlightStartsFromTheViewAndTypingStopsIt) {
    UiContext ui;
    WorldRig rig;
    GameWorld& w = rig.make();
    add_soldier(w, 5, 1).yaw = 90;
    playback_frame(rig, w);  // chase: the free camera copies the view
    const eng::Vec3 chase_eye = w.camera.eye;
    EXPECT_EQ(w.watch_camera.placed, 1);
    EXPECT_EQ(w.watch_camera.free_eye, chase_eye);
    playback_frame(rig, w, 'V');
    EXPECT_EQ(w.watch_camera.mode, 2);
    EXPECT_EQ(w.camera.eye, chase_eye);

    // W flies along the view at 600 cm/s, 1800 with Shift.
    auto& keys = rig.app.window.input;
    keys.set_key('W', true);
    playback_frame(rig, w, 0, 0.5f);
    const float p = float(w.watch_camera.free_pitch * kDegree);
    EXPECT_NEAR(w.camera.eye.x - chase_eye.x, 300 * std::cos(p), 0.05f);
    EXPECT_NEAR(w.camera.eye.y - chase_eye.y, 300 * std::sin(p), 0.05f);

    // While a text field has the keyboard W moves nothing and Tab shows no score board.
    keys.set_key(kKeyTab, true);
    ui.io().WantTextInput = true;
    const eng::Vec3 before = w.camera.eye;
    playback_frame(rig, w, 0, 0.5f);
    EXPECT_EQ(w.camera.eye, before);
    EXPECT_EQ(w.scores_held, 0);
    playback_frame(rig, w, 'V');
    EXPECT_EQ(w.watch_camera.mode, 2);
    ui.io().WantTextInput = false;
    playback_frame(rig, w, 0, 0.5f);
    EXPECT_EQ(w.scores_held, 1);
    EXPECT_NE(w.camera.eye, before);
    keys.set_key('W', false);
    keys.set_key(kKeyTab, false);

    // The right button looks around; a widget under the mouse keeps it.
    keys.set_mouse_button(1, true);
    keys.mouse_dx = 100;
    keys.mouse_dy = -50;
    const float yaw = w.watch_camera.free_yaw, pitch = w.watch_camera.free_pitch;
    test_access(w).update_playback_camera(0.01f);
    EXPECT_NEAR(w.watch_camera.free_yaw, yaw + 6.6f * rig.app.settings.sensitivity, 1e-3f);
    EXPECT_NEAR(w.watch_camera.free_pitch, pitch + 3.3f * rig.app.settings.sensitivity, 1e-3f);
    ui.io().WantCaptureMouse = true;
    test_access(w).update_playback_camera(0.01f);
    EXPECT_NEAR(w.watch_camera.free_yaw, yaw + 6.6f * rig.app.settings.sensitivity, 1e-3f);
    ui.io().WantCaptureMouse = false;
    keys.mouse_dx = 1e9f;  // a wild delta still leaves the angles in range
    keys.mouse_dy = -1e9f;
    test_access(w).update_playback_camera(0.01f);
    EXPECT_GE(w.watch_camera.free_yaw, -180);
    EXPECT_LE(w.watch_camera.free_yaw, 180);
    EXPECT_EQ(w.watch_camera.free_pitch, 89);

    // Nobody to follow: free flight from above the middle.
    WorldRig empty_rig;
    GameWorld& empty = empty_rig.make();
    test_access(empty).update_playback_camera(0.1f);
    EXPECT_EQ(empty.camera.eye, (eng::Vec3{0, 400, 0}));
    EXPECT_EQ(empty.camera.pitch, -20);
}

// A short recording of soldier 2's fight, read back as the replay player reads it.
std::vector<TimedMessage> recorded_fight() {
    proto::MatchLoad load = arena_load();
    load.own_id = 0;
    RecordingHeader header;
    header.match_load = proto::encode(load);
    Bytes file;
    RecordingWriter writer;
    EXPECT_TRUE(writer.open(lkv::open_recording_memory(file), header, "memory"));
    proto::Snapshot snap;
    snap.seconds_left = 90;
    snap.items.push_back(proto::SnapshotItem{2, {50, 0, 60}, {}, 10, 0, proto::SnapshotItem::kAlive, 100, -1});
    snap.items.push_back(proto::SnapshotItem{3, {70, 0, 80}, {}, 10, 0, proto::SnapshotItem::kAlive, 100, -1});
    proto::ChatLine chat;
    chat.scope = 2;
    chat.sender = "Birch";
    chat.text = "gg";
    proto::Score score;
    score.entries.push_back(proto::ScoreEntry{2, 1, 0, 0, 10, 0, 0, 0});
    const std::vector<Bytes> messages = {
        proto::encode(snap),
        proto::encode(chat),
        proto::encode(proto::ShotFx{2, 3, {50, 150, 60}, {70, 150, 80}}),
        proto::encode(proto::Damage{2, 3, 100, 0, 1, {50, 150, 60}}),
        proto::encode(proto::GrenadeFx{2, 15, {0, 100, 0}, {1, 1, 1}, false}),
        proto::encode(proto::RadioFx{2, 0, 0}),
        proto::encode(proto::Kill{2, 3, 3, 1, 100}),
        proto::encode(score),
    };
    uint32_t ms = 0;
    for (const Bytes& m : messages) writer.append(ms += 50, m);
    writer.close();
    RecordingHeader read_header;
    std::vector<TimedMessage> read;
    bool ended = false;
    EXPECT_TRUE(read_recording(file, read_header, read, ended));
    EXPECT_TRUE(ended);
    EXPECT_EQ(read.size(), messages.size());
    return read;
}

TEST(RecordedFeed, ASeekSkipsChatAndShotsButKeepsSnapshotsKillsAndScores) {
    const std::vector<TimedMessage> fight = recorded_fight();
    proto::MatchLoad load = arena_load();
    load.own_id = 0;
    WorldRig rig;
    GameWorld& w = rig.make();
    w.start_playback(load);
    EXPECT_EQ(w.replaying, 1);
    EXPECT_EQ(w.playback, 1);
    WorldRig::wait_loaded(w);
    w.ready = 1;
    w.sprays.push_back(WallSpray{});

    for (const TimedMessage& m : fight) w.feed_recorded(m.bytes, 1);
    EXPECT_TRUE(w.replay_queue.empty());
    EXPECT_TRUE(w.tracers.empty());
    EXPECT_TRUE(w.grenades.empty());
    EXPECT_TRUE(w.damage_given.empty() && w.damage_taken.empty());
    EXPECT_EQ(w.soldiers[2].history.size(), 1u);
    EXPECT_EQ(w.soldiers[2].kills, 1);
    EXPECT_EQ(w.soldiers[3].alive, 0);
    ASSERT_EQ(w.kill_feed.size(), 1u);
    EXPECT_EQ(w.time_left, 90);

    // Back to the start: the roster forgets the fight, and the sprays go until the messages fed
    // again put back those made before the seek's time.
    w.flash_until = rig.now + 5;
    w.tracers.push_back(Tracer{});
    w.centre_lines.push_back(CentreLine{"x", "", rig.now});
    w.reset_for_seek();
    EXPECT_TRUE(w.kill_feed.empty());
    EXPECT_TRUE(w.tracers.empty());
    EXPECT_TRUE(w.centre_lines.empty());
    EXPECT_FALSE(w.is_blinded());
    for (const auto& [id, s] : w.soldiers) {
        EXPECT_EQ(s.alive, 0);
        EXPECT_TRUE(s.history.empty());
        EXPECT_EQ(s.last_snapshot_time, 0);
        EXPECT_EQ(s.kills + s.deaths + s.points, 0);
    }
    EXPECT_TRUE(w.sprays.empty());

    // Played at speed every message waits for the next update, shots and all.
    for (const TimedMessage& m : fight) w.feed_recorded(m.bytes, 0);
    EXPECT_EQ(w.replay_queue.size(), fight.size());
    test_access(w).pump_messages();
    EXPECT_TRUE(w.replay_queue.empty());
    EXPECT_EQ(w.tracers.size(), 1u);
    EXPECT_EQ(w.soldiers[2].kills, 1);
}

// What the HUD and the score board show of the match, to compare one world with another.
struct ShownMatch {
    float time_left;
    uint8_t round, match_over;
    std::array<uint16_t, 2> scores;
    std::string banner;
    int32_t round_result, round_winner;
    std::vector<std::tuple<uint32_t, uint8_t, uint8_t, uint16_t, uint16_t>> soldiers;  // id, team, alive, kills, deaths
    bool operator==(const ShownMatch&) const = default;
};
ShownMatch shown(const GameWorld& w) {
    ShownMatch m{w.time_left, w.round, w.match_over, w.team_scores, w.banner, w.round_result, w.round_winner, {}};
    for (const auto& [id, s] : w.soldiers) m.soldiers.emplace_back(id, s.team, s.alive, s.kills, s.deaths);
    return m;
}

// A seek back to the start, before any message of the match plays again, shows the match as
// the load left it: no round clock, round, scores or banner of the later match, nobody down or
// up, the roster's sides, and nobody who joined later.
TEST(RecordedFeed, ASeekBackToTheStartShowsTheMatchAsLoaded) {
    proto::MatchLoad load = arena_load();
    load.own_id = 0;
    WorldRig fresh_rig;
    GameWorld& fresh = fresh_rig.make();
    fresh.start_playback(load);
    WorldRig::wait_loaded(fresh);
    fresh.ready = 1;

    WorldRig rig;
    GameWorld& w = rig.make();
    w.start_playback(load);
    WorldRig::wait_loaded(w);
    w.ready = 1;
    proto::Spawn moved;
    moved.id = 3;
    moved.team = 1;  // sides changed
    proto::Snapshot late;
    late.seconds_left = 24;
    late.items.push_back(proto::SnapshotItem{9, {10, 0, 10}, {}, 10, 0, proto::SnapshotItem::kAlive, 100, -1});
    for (const Bytes& m : {proto::encode(proto::RoundStart{4, 120}), proto::encode(moved),
                           proto::encode(proto::RoundEnd{0, 1, 3, 0}), proto::encode(late)})
        w.feed_recorded(m, 1);
    for (const TimedMessage& m : recorded_fight()) w.feed_recorded(m.bytes, 1);
    ASSERT_NE(shown(w), shown(fresh));

    w.reset_for_seek();
    EXPECT_EQ(shown(w), shown(fresh));
    EXPECT_EQ(w.soldiers.count(9), 0u);
}

// The round clock of a recording runs with the replay clock: still while paused, twice as fast
// at x2, by the whole of what a slow frame played at x8 though the world steps at most 0.1 s,
// and a seek's jump does not run it down (the messages fed for the seek set it).
TEST(RecordedFeed, TheRoundClockFollowsTheReplayClock) {
    WorldRig rig;
    if (!rig.start_device()) GTEST_SKIP() << "no headless EGL with OpenGL ES 3 on this machine";
    proto::MatchLoad load = arena_load();
    load.own_id = 0;
    GameWorld& w = rig.make();
    w.start_playback(load);
    WorldRig::wait_loaded(w);
    for (int i = 0; i < 10000 && !w.ready; ++i) w.update(0.016f);
    ASSERT_TRUE(w.ready);
    Playback& p = rig.app.playback;
    p.clock = 1000;
    w.update(0.016f);
    w.time_left = 60;
    struct Step {
        const char* what;
        double clock_ms, played_ms;  // played: what the frame's play moved the clock
        float dt, left;
    };
    const Step steps[] = {
        {"paused: the clock stands", 1000, 0, 0.5f, 60},
        {"at x1", 1500, 500, 0.5f, 59.5f},
        {"at x2", 2500, 1000, 0.5f, 58.5f},
        {"a seek forward by 30 s", 32500, 16, 0.016f, 58.5f},
        {"a seek back", 500, 16, 0.016f, 58.5f},
        {"playing on", 600, 100, 0.1f, 58.4f},
        {"x8 on a frame of a quarter second", 2600, 2000, 0.1f, 56.4f},
    };
    for (const Step& s : steps) {
        p.clock = s.clock_ms;
        p.step_ms = s.played_ms;
        w.update(s.dt);
        EXPECT_NEAR(w.time_left, s.left, 1e-3f) << s.what;
    }
}

// A seek rebuilds the sprays as of its time, without a sound: skipping through is silent, and
// the same spray played at speed sounds.
TEST(RecordedFeed, ASeekRebuildsTheSpraysSilently) {
    proto::MatchLoad load = arena_load();
    load.own_id = 0;
    WorldRig rig;
    GameWorld& w = rig.make();
    w.start_playback(load);
    WorldRig::wait_loaded(w);
    w.ready = 1;
    const std::vector<uint8_t> spray = proto::encode(proto::SprayFx{2, 3, {0, 100, 50}, {0, 0, -1}});
    const std::vector<uint8_t> later = proto::encode(proto::SprayFx{3, 4, {0, 100, 60}, {0, 0, -1}});
    w.feed_recorded(spray, 0);
    w.feed_recorded(later, 0);
    test_access(w).pump_messages();
    ASSERT_EQ(w.sprays.size(), 2u);
    const int32_t voices = rig.app.mixer.voice_count();
    EXPECT_EQ(voices, 2);

    // Back to a time between the two sprays.
    w.reset_for_seek();
    w.feed_recorded(spray, 1);
    ASSERT_EQ(w.sprays.size(), 1u);
    EXPECT_EQ(w.sprays[0].soldier, 2u);
    EXPECT_EQ(rig.app.mixer.voice_count(), voices);
    EXPECT_FALSE(w.sounds->silent());
}

TEST(RecordedFeed, UntilReadyTheFeedWaitsAndASeekLeavesTheRosterAlone) {
    const std::vector<TimedMessage> fight = recorded_fight();
    WorldRig rig;
    GameWorld& w = rig.make();
    proto::MatchLoad load = arena_load();
    load.own_id = 0;
    test_access(w).take_roster(load, 1);
    w.replaying = 1;
    w.soldiers[2].kills = 4;
    w.soldiers[2].alive = 1;
    for (const TimedMessage& m : fight) w.feed_recorded(m.bytes, 1);
    // Snapshot, Kill and Score wait; chat, shot, damage, grenade and radio are dropped.
    ASSERT_EQ(w.replay_queue.size(), 3u);
    EXPECT_EQ(w.replay_queue[0][0], uint8_t(proto::Msg::Snapshot));
    EXPECT_EQ(w.replay_queue[1][0], uint8_t(proto::Msg::Kill));
    EXPECT_EQ(w.replay_queue[2][0], uint8_t(proto::Msg::Score));
    EXPECT_EQ(w.soldiers[2].kills, 4);
    w.tracers.push_back(Tracer{});
    w.kill_feed.push_back(KillFeedEntry{});
    w.reset_for_seek();
    EXPECT_TRUE(w.replay_queue.empty());
    EXPECT_TRUE(w.tracers.empty());
    EXPECT_EQ(w.kill_feed.size(), 1u);
    EXPECT_EQ(w.soldiers[2].kills, 4);
    EXPECT_EQ(w.soldiers[2].alive, 1);
    w.feed_recorded({}, 1);  // an empty message is nothing
    EXPECT_TRUE(w.replay_queue.empty());
}

TEST(TourQueries, DamageNumbersAndTheFlashVeil) {
    WorldRig rig;
    GameWorld& w = rig.make();
    DamageNumbers& d = w.damage_dealt[2];
    d.hits.push_back({25, 0, rig.now - 1});
    d.hits.push_back({25, 1, rig.now - 0.5});
    d.total = 50;
    d.last = rig.now - 0.5;
    EXPECT_EQ(w.damage_numbers_text(2), "25 25 = 50");
    EXPECT_EQ(w.damage_numbers_text(3), "");
    rig.now += 3.5;
    EXPECT_EQ(w.damage_numbers_text(2), "");
    EXPECT_FALSE(w.is_blinded());
    w.flash_until = rig.now + 0.1;
    EXPECT_TRUE(w.is_blinded());
}

// A floor at height 0 and, when asked, a wall 200 cm wide across z = 1000 in the middle.
void floor_with_short_wall(GameWorld& w, bool wall) {
    std::vector<eng::Vec3> v = {{-5000, 0, -5000}, {-5000, 0, 5000}, {5000, 0, 5000}, {5000, 0, -5000}};
    std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
    if (wall) {
        v.insert(v.end(), {{-100, 0, 1000}, {-100, 1000, 1000}, {100, 1000, 1000}, {100, 0, 1000}});
        idx.insert(idx.end(), {4, 5, 6, 4, 6, 7});
    }
    w.collision = std::make_unique<eng::Bvh>();
    w.collision->build(v, idx, std::vector<uint8_t>(idx.size() / 3, 0));
}

TEST(TourQueries, FaceWaterPicksTheClearestSpawnAndLooksAtTheWidestPool) {
    WorldRig rig;
    GameWorld& w = rig.make();
    floor_with_short_wall(w, true);
    w.map = std::make_unique<kv1::data::Map>();
    EXPECT_FALSE(test_access(w).face_water());  // no water
    LevelBatch small, pool, dry;
    small.water = pool.water = true;
    small.min = {-3000, 0, -3000};
    small.max = {-2900, 0, -2900};
    pool.min = {-300, 0, 1800};  // the widest: its middle is (0, 0, 2000)
    pool.max = {300, 0, 2200};
    dry.min = {-5000, 0, -5000};
    dry.max = {5000, 0, 5000};
    w.level.batches = {small, dry, pool};
    EXPECT_FALSE(test_access(w).face_water());  // no spawn points
    kv1::data::MapSpawn blocked, clear;
    blocked.z = 800;  // nearer, but the wall stands between
    clear.x = 600;
    w.map->spawns = {blocked, clear};
    w.move_state.velocity = {10, 0, 0};
    w.kick_pitch = 2;
    ASSERT_TRUE(test_access(w).face_water());
    EXPECT_NEAR(w.move_state.position.x, 600, 0.5f);
    EXPECT_NEAR(w.move_state.position.z, 0, 0.5f);
    EXPECT_EQ(w.move_state.velocity, eng::Vec3{});
    EXPECT_EQ(w.kick_pitch, 0);
    EXPECT_EQ(w.prev_move_state.position, w.move_state.position);
    // From the eye (600, 164, 0) to (0, 20, 2000): yaw -16.7, pitch -3.9, on the 2-degree grid.
    EXPECT_EQ(w.yaw, 344);
    EXPECT_EQ(w.pitch, -4);
    // Without the wall the nearer spawn wins.
    floor_with_short_wall(w, false);
    ASSERT_TRUE(test_access(w).face_water());
    EXPECT_NEAR(w.move_state.position.z, 800, 0.5f);
    EXPECT_EQ(w.yaw, 0);
}

}  // namespace
}  // namespace lkv
