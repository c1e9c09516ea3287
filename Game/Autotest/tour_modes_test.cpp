// The game-mode series: its scenario table, the room each scenario asks for, the match check, and
// whole scenarios walked on a world whose roster and undead the test scripts.
#include "Game/Autotest/tour_modes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/Autotest/tour.h"
#include "Game/Autotest/tour_test_frames.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/sides.h"
#include "Game/World/Match/game_world.h"

namespace lkv {
namespace {

// The table is written out a second time here, with the modes by name where the header has
// numbers, so a moved row or a wrong mode number shows up. The order matters because other
// functions pick rows by position.
TEST(ModesScenarios, TheTableInItsOrder) {
    struct Row {
        uint64_t mode;
        const char* map;
        const char* tag;
        uint64_t objective;
        double wait;
    };
    const Row rows[] = {
        {ModeTeamBattle, "missile", "tb_blast", 0, 4.0},     {ModeTeamBattle, "nervegas", "tb_takeback", 2, 4.0},
        {ModeCaptureCaptain, "crossroad", "ctc", 12, 4.0},   {ModeCaptain, "train", "captain", 12, 4.0},
        {ModeHorror, "nervegashorror", "horror", 12, 24.0},  {ModeHorror2, "villagehorror", "horror2", 7, 3.0},
        {ModeTeamSlayer, "satellite", "slayer", 12, 4.0},    {ModeOccupy, "silo", "occupy", 4, 4.0},
        {ModePirate, "pirateship", "pirate", 5, 6.0},        {ModeSniper, "basecamp", "sniper", 12, 4.0},
    };
    ASSERT_EQ(std::size(rows), kAutotestScenarios.size());
    for (size_t i = 0; i < kAutotestScenarios.size(); ++i) {
        const AutotestScenario& s = kAutotestScenarios[i];
        EXPECT_EQ(s.mode, rows[i].mode) << i;
        EXPECT_STREQ(s.map, rows[i].map) << i;
        EXPECT_STREQ(s.tag, rows[i].tag) << i;
        EXPECT_EQ(s.objective, rows[i].objective) << i;
        EXPECT_EQ(s.wait, rows[i].wait) << i;
        EXPECT_EQ(scenario_row(int32_t(500 + 10 * i)), int(i));
    }
    // Only the rows of a mode with a place to hold stand at one.
    for (size_t i = 0; i < kAutotestScenarios.size(); ++i)
        EXPECT_EQ(scenario_stands_at_objective(i), i == 0 || i == 1 || i == 5 || i == 7 || i == 8) << i;
    // 505 lies between two rows, 591 is past the last row's stage, and 600 ends the series and
    // plays no row.
    for (const int32_t stage : {499, 505, 591, 600, 610, -500}) EXPECT_EQ(scenario_row(stage), -1) << stage;
}

// The target and the minutes are compared with the mode's own defaults and not with fixed numbers,
// so a new default needs no change here, apart from the 100 for Team Slayer at the end.
TEST(ModesScenarios, RoomOfEachRow) {
    for (const AutotestScenario& s : kAutotestScenarios) {
        const RoomSettings room = scenario_room(s);
        const ModeInfo& info = mode_info(uint8_t(s.mode));
        EXPECT_EQ(room.title, std::string("Autotest ") + info.name);
        EXPECT_EQ(room.mode, s.mode);
        EXPECT_EQ(room.map, s.map);
        EXPECT_EQ(room.target, info.target_default) << s.tag;
        EXPECT_EQ(room.minutes, info.minutes_default) << s.tag;
        EXPECT_EQ(room.night, is_night_map(s.map) ? 1 : 0) << s.tag;
        EXPECT_EQ(room.bots, 7);
        EXPECT_EQ(room.bot_skill, 0) << "Easy";
        // The rest is the standard room.
        EXPECT_TRUE(room.password.empty());
        EXPECT_EQ(room.players, 16);
        EXPECT_FALSE(room.third_person);
        EXPECT_TRUE(room.observer_seats && room.join_in_progress && room.balance_teams);
    }
    EXPECT_EQ(scenario_room({0, "missile_night", "x", 0, 1}).night, 1) << "a night map plays at night";
    EXPECT_EQ(scenario_room({ModeTeamSlayer, "satellite", "x", 0, 1}).target, 100);
}

TEST(ModesScenarios, MatchCheckFailsOnlyWhenTheGameTypeSaidNothing) {
    const std::string failed = "  <-- FAILED (the game type said nothing)";
    struct Case {
        size_t objectives, roles;
    };
    for (size_t row = 0; row < kAutotestScenarios.size(); ++row) {
        const bool never = row == 6 || row == 9;
        // With nothing listed, row 0 must complain and row 6 must not. One objective or one role
        // is enough to pass in any row.
        for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{3, 8}}) {
            const bool silent = c.objectives == 0 && c.roles == 0;
            EXPECT_EQ(scenario_check_fail(row, c.objectives, c.roles), silent && !never ? failed : "")
                << "row " << row << ": " << c.objectives << " objectives, " << c.roles << " roles";
        }
    }
    // Without a world the line still comes, and says nothing was listed.
    EXPECT_EQ(scenario_check_line(2, nullptr),
              "modes: Capture the Captain on crossroad: 0 objectives, 0 roles, phase 0; you are a soldier" + failed);
    // Row 9 is one of the two that list nothing of their own, so the same missing world brings no
    // complaint.
    EXPECT_EQ(scenario_check_line(9, nullptr),
              "modes: Sniper Mode on basecamp: 0 objectives, 0 roles, phase 0; you are a soldier");
}

// A flat floor wide enough for the placements, in a world whose soldier is id 1.
void modes_floor(GameWorld& w) {
    // Two triangles sharing a diagonal make a floor of 12000 by 12000 around the origin. The
    // undead at 1500 and the objective at -2000 in the tests below both lie on it.
    const std::vector<eng::Vec3> v = {{-6000, 0, -6000}, {-6000, 0, 6000}, {6000, 0, 6000}, {6000, 0, -6000}};
    const std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
    w.collision = std::make_unique<eng::Bvh>();
    w.collision->build(v, idx, std::vector<uint8_t>(2, 0));
    // The soldier is set up in places that have to agree: the local id, the record under that id
    // and the world's own alive flag. own_entry looks for his roster entry by the same id, which
    // is why the tests give him entry 1.
    w.local_id = 1;
    w.soldiers[1].id = 1;
    w.soldiers[1].alive = 1;
    w.alive = 1;
    w.place_local_soldier({0, 0, 0}, 0, 0);
}

ModeSoldier roster_entry(uint32_t id, uint8_t role, uint8_t kind) {
    ModeSoldier m;
    m.id = id;
    m.role = role;
    m.undead_kind = kind;
    return m;
}

// Plays the server and the passing of time: each tick runs one autotest frame, then moves the
// screen on as the phase expects. phases, shots and world_sent keep what happened, so that a test
// can compare a whole scenario with a list.
class ModesWalk : public TourFrames {
protected:
    // One frame `dt` s after the last, with the screens a server would show meanwhile.
    void tick(double dt) {
        app.now += dt;
        frames.begin();
        autotest_frame(app);
        frames.end();
        const int32_t phase = run().modes.phase;
        // A phase is noted when it differs from the last one noted within the same stage. The
        // frame that changes the stage adds nothing, so the list of a walk holds one scenario. The
        // check inside ties each change of phase to a restart of the stage's clock.
        if (phases.empty() || phases.back() != phase || app.autotest_stage != stage_seen) {
            if (app.autotest_stage == stage_seen) {
                phases.push_back(phase);
                EXPECT_EQ(app.autotest_stage_since, app.now) << "phase " << phase << " starts the stage clock too";
            }
        }
        stage_seen = app.autotest_stage;
        if (!app.autotest_shot.empty()) shots.push_back(app.autotest_shot);
        app.autotest_shot.clear();
        // The screen changes after the frame, so a new phase meets its next screen one tick later.
        // The loading screen is left out: the room goes straight to the match.
        if (phase == 1 && app.screen == Screen::lobby) app.screen = Screen::room;
        if (phase == 2 && app.screen == Screen::room) app.screen = Screen::match;
        if (phase == 5 && app.screen == Screen::match) app.screen = Screen::room;
        if (phase == 6 && app.screen == Screen::room) app.screen = Screen::lobby;
    }
    // Frames until the stage changes (or a wide guard of frames runs out).
    void walk(int32_t stage) {
        app.screen = Screen::lobby;
        enter(stage);
        stage_seen = stage;
        phases = {0};
        // 20000 frames of 0.05 s are 1000 s of the tour's time, far more than a scenario takes.
        // The limit is there for a walk that would otherwise stay in its stage for ever.
        for (int i = 0; i < 20000 && app.autotest_stage == stage && !app.quit; ++i) {
            tick(0.05);
            // Runs after the frame, so it sees the phase and the pictures which that frame left.
            // tick has emptied autotest_shot by then, so a hook looks at shots.
            if (hook) hook();
        }
    }
    GameWorld& scripted_world() {
        GameWorld& w = with_world();
        modes_floor(w);
        // What the world sends lands here, apart from the session's messages, so a choice of class
        // can be told from the room's traffic.
        w.sender = [this](std::vector<uint8_t> m, bool) { world_sent.push_back(std::move(m)); };
        return w;
    }
    // The undead that comes into sight 1500 cm ahead of the soldier.
    static void undead_arrives(GameWorld& w) {
        // The undead needs both a roster entry and a living soldier's record under the same id, 2.
        // A second call would add a second entry, so the hooks look at the size of the roster
        // first.
        w.mode_soldiers.push_back(roster_entry(2, ModeRoleInfected, 3));
        w.soldiers[2].id = 2;
        w.soldiers[2].alive = 1;
        w.soldiers[2].position = {0, 0, 1500};
    }

    std::vector<int32_t> phases;
    std::vector<std::string> shots;
    std::vector<std::vector<uint8_t>> world_sent;
    std::function<void()> hook;
    int32_t stage_seen = -1;
};

TEST_F(ModesWalk, HorrorModeWaitsForItsUndeadBeyondTheStageLimit) {
    GameWorld& w = scripted_world();
    w.mode_soldiers.push_back(roster_entry(1, ModeRoleNone, 0));
    // The undead comes 20 s into the watch: the scenario as a whole lasts well over 40 s.
    double watching = -1;
    hook = [&] {
        if (run().modes.phase != 9 || w.mode_soldiers.size() > 1) return;
        if (watching < 0) watching = app.now;
        if (app.now - watching > 20) undead_arrives(w);
    };
    const double start = app.now;
    walk(540);
    EXPECT_EQ(app.autotest_stage, 550);
    EXPECT_FALSE(app.quit) << "not cut by the watchdog";
    // The waits of 0.8, 1.2, 24, 0.8, 0.5, 20, 0.7, 0.15, 1 and 1 s add up to about 50 s, while
    // the longest phase is about 24 s. The watchdog's 40 s start again with each phase, so it must
    // not fire although the scenario outlasts it.
    EXPECT_GT(app.now - start, 45.0);
    EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2, 3, 4, 9, 7, 10, 5, 6}));
    EXPECT_EQ(shots, (std::vector<std::string>{"M4_horror_room", "M4_horror_match", "M4_horror_scores", "M4_horror_undead"}));
    EXPECT_EQ(w.preview_undead, 0) << "Horror Mode shows no preview";
    EXPECT_EQ(w.tour_score, 0) << "the score board is down again";
    const std::vector<proto::Msg> codes = this->codes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], proto::Msg::CreateRoom);
    EXPECT_EQ(codes[1], proto::Msg::StartMatch);
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: modes: Horror Mode on nervegashorror: 0 objectives, 1 roles, phase 0; you are a soldier\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    EXPECT_EQ(log.find("stuck"), std::string::npos) << log;
}

TEST_F(ModesWalk, HorrorMode2PreviewsTheClassChoiceSkillsAndADeath) {
    GameWorld& w = scripted_world();
    w.mode_entries.push_back({});
    // Kind 7 is the objective of row 5, so phase 2 finds its place to stand and logs no failure.
    w.mode_entries.back().kind = 7;
    w.mode_entries.back().position = {0, 0, -2000};
    w.mode_soldiers.push_back(roster_entry(1, ModeRoleNone, 0));  // a human so far
    std::vector<std::pair<uint8_t, uint8_t>> previews;     // role and flag as each picture is asked
    hook = [&] {
        if (run().modes.phase == 9 && w.mode_soldiers.size() == 1) undead_arrives(w);
        // Taken after the frame, so it holds what the phase function set after asking for its
        // picture. That is why the score picture goes with 6 and 1: scores asks for the picture
        // and then sets the preview for the class choice.
        if (shots.size() > previews.size()) previews.emplace_back(w.preview_undead, w.preview_select);
    };
    walk(550);
    EXPECT_EQ(app.autotest_stage, 560);
    EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2, 3, 4, 8, 12, 9, 7, 10, 11, 5, 6}));
    EXPECT_EQ(shots, (std::vector<std::string>{"M5_horror2_room", "M5_horror2_match", "M5_horror2_scores",
                                               "M5_horror2_select", "M5_horror2_skills", "M5_horror2_undead",
                                               "M5_horror2_death"}));
    // What the HUD preview held after each picture's call: the choice as undead, the skills of a
    // Hunter not undead, none, the Hunter again for the death, none at the end.
    const std::vector<std::pair<uint8_t, uint8_t>> expected = {{0, 1}, {0, 1}, {6, 1}, {6, 0}, {0, 1}, {6, 0}, {0, 1}};
    EXPECT_EQ(previews, expected);
    EXPECT_FALSE(w.alive) << "the sample death";
    EXPECT_TRUE(world_sent.empty()) << "a human picks no class";
    const std::string log = log_text();
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
}

TEST_F(ModesWalk, AnUndeadSoldierPicksTheHunter) {
    GameWorld& w = scripted_world();
    w.mode_soldiers.push_back(roster_entry(1, ModeRoleHostUndead, 3));
    app.screen = Screen::match;
    enter(550);
    // This first frame is a fresh one and puts the phase back to 0. The phase is set by hand after
    // it, or the setting would be lost.
    call_at(0);
    run().modes.phase = 4;
    call_at(0.6);
    EXPECT_EQ(run().modes.phase, 8);
    EXPECT_EQ(w.preview_undead, 0) << "the real choice shows, not the preview";
    call_at(0.6);
    EXPECT_EQ(run().modes.phase, 12);
    ASSERT_EQ(world_sent.size(), 1u);
    proto::PickClass pick;
    ASSERT_TRUE(proto::decode(world_sent[0], pick));
    EXPECT_EQ(pick.kind, 6);
    EXPECT_EQ(w.preview_undead, 0);
}

TEST_F(ModesWalk, WaitsThatGiveUpSayWhyAndGoOn) {
    GameWorld& w = scripted_world();
    struct Case {
        int32_t stage, phase;
        double before, after;  // no move at `before` s of the phase, the next phase at `after`
        int32_t next;
    };
    // An objective nobody lists, an undead that never comes, a Hunter who never comes in.
    const Case cases[] = {{500, 2, 3.9, 4.1, 3}, {540, 9, 29.9, 30.1, 7}, {550, 12, 19.9, 20.1, 9}};
    // With no objectives, no roster and a dead soldier none of the three waits can succeed, so the
    // time limit is the one way on. That limit is the row's own 4.0 s in the first case, then 30 s
    // and 20 s.
    w.alive = 0;
    for (const Case& c : cases) {
        app.screen = Screen::match;
        enter(c.stage);
        call_at(0);
        run().modes.phase = c.phase;
        run().modes.since = app.now;
        call_at(c.before);
        EXPECT_EQ(run().modes.phase, c.phase) << c.stage;
        call_at(c.after);
        EXPECT_EQ(run().modes.phase, c.next) << c.stage;
    }
    const std::string log = log_text();
    for (const char* line : {"autotest: modes: tb_blast: nothing of that kind to stand at  <-- FAILED",
                             "autotest: modes: horror: no undead came into sight  <-- FAILED",
                             "autotest: modes: horror2: never came in as a Hunter  <-- FAILED"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ModesWalk, AHostZombieSoldierPlaysTheMatchAgainThenWaits) {
    // Chosen as a host himself, the soldier is not the undead the picture is of: the match is
    // played again, twice at most; then he waits for another undead and fails when none stands.
    GameWorld& w = scripted_world();
    w.mode_soldiers = {roster_entry(1, ModeRoleHostUndead, 1), roster_entry(2, ModeRoleHostUndead, 1)};
    w.soldiers[2].id = 2;
    w.soldiers[2].alive = 0;  // the other host fell, and stays down
    w.soldiers[2].position = {0, 0, 1500};
    auto at_phase_9 = [&] {
        app.screen = Screen::match;
        enter(540);
        call_at(0);
        run().modes.phase = 9;
        run().modes.since = app.now;
    };
    for (int replay = 1; replay <= 2; ++replay) {
        at_phase_9();
        call_at(0.1);
        EXPECT_EQ(run().modes.phase, 5) << replay;
        EXPECT_EQ(run().modes.replays, replay);
        app.screen = Screen::lobby;
        // The way back through the room is skipped by setting phase 6 with the lobby already up.
        // At 1.2 s next_scenario finds the replay flag and enters 540 again; without the flag it
        // would enter 550.
        run().modes.phase = 6;
        run().modes.since = app.now;
        call_at(1.2);
        EXPECT_EQ(app.autotest_stage, 540) << "the same scenario again";
    }
    // Both replays are used up, so await_undead no longer leaves the match and goes on to its 30 s
    // wait.
    at_phase_9();
    call_at(29.9);
    EXPECT_EQ(run().modes.phase, 9) << "another undead may yet rise";
    EXPECT_EQ(run().fails, 0);
    call_at(30.1);
    EXPECT_EQ(run().modes.phase, 7);
    EXPECT_EQ(run().fails, 1);
    // Another host standing is found at once.
    w.soldiers[2].alive = 1;
    at_phase_9();
    call_at(0.1);
    EXPECT_EQ(run().modes.phase, 7);
    EXPECT_EQ(run().fails, 1);
    EXPECT_NE(log_text().find("autotest: modes: horror: you were made a host zombie: the match is played again"),
              std::string::npos);
}

TEST_F(TourFrames, ModesRoomRequestAsTheSessionSendsIt) {
    app.screen = Screen::lobby;
    enter(590);
    call_at(0);
    call_at(0.8);
    EXPECT_TRUE(sent.empty()) << "after 0.8 s, not at it";
    call_at(0.81);
    ASSERT_EQ(sent.size(), 1u);
    proto::CreateRoom made;
    ASSERT_TRUE(proto::decode(sent[0], made));
    // The settings are compared after decoding, so this also tests that they pass through the
    // message unchanged.
    EXPECT_EQ(made.settings, scenario_room(kAutotestScenarios[9]));
    EXPECT_EQ(made.settings.title, "Autotest Sniper Mode");
    EXPECT_EQ(made.settings.map, "basecamp");
    EXPECT_EQ(made.settings.bots, 7);
    EXPECT_EQ(run().modes.phase, 1);
}

TEST_F(TourFrames, ModesEndAtStage600WithoutAPicture) {
    enter(600);
    call_at(0);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.autotest_shot, "");
}

TEST_F(TourFrames, ModesMatchThatNeverLoadsIsCutByTheWatchdog) {
    app.screen = Screen::lobby;
    enter(520);
    call_at(0);
    call_at(0.9);
    app.screen = Screen::room;
    // Times given to call_at count from the last start of the stage's clock. The change of phase
    // at the first 0.9 started it again, so this 0.9 is too early for room_start's 1.2 s, and the
    // 1.3 that follows is enough.
    call_at(0.9);
    call_at(1.3);
    ASSERT_EQ(run().modes.phase, 2);
    app.screen = Screen::loading;
    // Phase 2 has no limit of its own, so a map that does not finish loading is left to the
    // watchdog, tested here on both sides of 40 s.
    call_at(39.9);
    EXPECT_FALSE(app.quit);
    call_at(40.1);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.autotest_shot, "stuck");
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: stuck at stage 520 on loading"), std::string::npos) << log;
}

TEST_F(TourFrames, ModesRoomThatNeverComesBackGoesToTheLobby) {
    app.screen = Screen::match;
    enter(510);
    call_at(0);
    // The screen stays on the match, so the room does not show and only the 15 s limit of
    // back_to_room moves the series on. It goes to the lobby itself, because next_scenario waits
    // for that screen.
    run().modes.phase = 5;
    call_at(14.9);
    EXPECT_EQ(run().modes.phase, 5);
    call_at(15.1);
    EXPECT_EQ(run().modes.phase, 6);
    EXPECT_EQ(app.screen, Screen::lobby);
}

}  // namespace
}  // namespace lkv
