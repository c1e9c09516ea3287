// The movement series: its rooms, its checks' lines and fail rules, and its rows walked on a
// world the test scripts.
#include "Game/Autotest/tour_movement.h"

#include <gtest/gtest.h>

#include <string>

#include "Game/Autotest/tour_test_frames.h"
#include "Game/Rules/modes.h"

namespace lkv {
namespace {

// Checks the movement series in two ways. The plain tests feed numbers to the functions that build
// rooms and log lines, and pin both the fail limits and the exact wording. The TourFrames tests
// play the world's part: they set a phase, move the soldier, the step counts or the shot list by
// hand, and run single frames with call_at, whose time counts from the last restart of the clock.
// Values are therefore chosen just before and just after each wait. What a row did is read back
// from the phase, the scripted input, the picture's name and the log.
bool failed(const std::string& line) { return line.find(kFailMark) != std::string::npos; }

TEST(TourMovement, EachRowsRoom) {
    // Listed in the order of kMovementRows. The snow and bot rows share a map and differ in the
    // title and the bot.
    const char* maps[] = {"missile", "nuclear", "snowcamp", "snowcamp"};
    const char* titles[] = {"Autotest ladder", "Autotest stairs", "Autotest snow", "Autotest bot"};
    for (size_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const RoomSettings room = movement_room(row);
        EXPECT_EQ(room.title, titles[row]);
        EXPECT_EQ(room.map, maps[row]);
        EXPECT_EQ(room.mode, ModeTeamDeathmatch);
        EXPECT_EQ(room.target, 100);
        EXPECT_EQ(room.minutes, 10);
        EXPECT_EQ(room.night, is_night_map(maps[row]) ? 1 : 0);
        EXPECT_EQ(room.bots, row == 3 ? 1 : 0);
        EXPECT_EQ(room.bot_skill, 1);
        EXPECT_TRUE(room.password.empty());
        // The room is const and normalize needs one it may change. True is expected for every row,
        // so the settings are fit to be sent as they are.
        RoomSettings copy = room;
        EXPECT_TRUE(copy.normalize());
    }
}

TEST(TourMovement, StairsFailOnAJumpOfTheEyeOrTooLittleRise) {
    struct Row {
        float rise, eye;
        bool fails;
    };
    // Each limit is tried on both sides: 250.5 passes and 250 fails, 9.99 passes and 10 fails. The
    // feet's step is 4 throughout and has no part in the result.
    const Row rows[] = {
        {320, 2.5f, false}, {250.5f, 9.99f, false},  // passing
        {250, 2.5f, true},  {-20, 0, true},          // the rise must be above 250 cm
        {320, 10, true},    {320, 31, true},         // an eye step of 10 cm or more
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.rise << " cm, eye " << r.eye);
        EXPECT_EQ(failed(stairs_line(r.rise, 1.6, r.eye, 4)), r.fails);
    }
    // 3.25 is exactly halfway in binary, and the expected 3.2 is the half-to-even rounding of
    // printf. The feet's 20 cm step does not fail the line.
    EXPECT_EQ(stairs_line(321.4f, 1.64, 3.25f, 20),
              "movement: the stairs: 321 cm up in 1.6 s; the eye moved at most 3.2 cm between frames, the feet 20.0");
    EXPECT_EQ(stairs_line(100, 1.6, 1, 1),
              "movement: the stairs: 100 cm up in 1.6 s; the eye moved at most 1.0 cm between frames, the feet 1.0"
              "  <-- FAILED");
}

TEST(TourMovement, FootstepChecksHearOnlyRunning) {
    struct Own {
        int crouched, walking, running;
        bool fails;
    };
    // One running step is enough to pass. No running step fails, and so does a single crouched or
    // walking step, however many running steps are heard.
    const Own own[] = {{0, 0, 1, false}, {0, 0, 9, false}, {0, 0, 0, true}, {1, 0, 6, true}, {0, 2, 6, true}};
    for (const Own& r : own) {
        SCOPED_TRACE(::testing::Message() << r.crouched << " " << r.walking << " " << r.running);
        EXPECT_EQ(failed(own_footsteps_line(r.crouched, r.walking, r.running)), r.fails);
    }
    // The whole text is compared, since the reason after the mark is written by hand in this line
    // and does not come from mark().
    EXPECT_EQ(own_footsteps_line(0, 3, 7),
              "movement: footsteps heard in a second and a half: crouched 0, walking 3, running 7"
              "  <-- FAILED (crouching and walking are silent; running is not)");

    struct Bot {
        int crouch_walking, running;
        bool fails;
    };
    // The last case has plenty of running steps and still fails for the two heard while crouched.
    const Bot bot[] = {{0, 1, false}, {0, 0, true}, {2, 5, true}};
    for (const Bot& r : bot) {
        SCOPED_TRACE(::testing::Message() << r.crouch_walking << " " << r.running);
        EXPECT_EQ(failed(bot_footsteps_line(r.crouch_walking, r.running)), r.fails);
    }
    EXPECT_EQ(bot_footsteps_line(0, 4), "movement: a bot's footsteps heard in two seconds: crouch-walking 0, running 4");
    EXPECT_EQ(bot_footsteps_line(1, 0),
              "movement: a bot's footsteps heard in two seconds: crouch-walking 1, running 0"
              "  <-- FAILED (a crouched soldier is silent; a running one is not)");
}

TEST(TourMovement, MagazineMeansByRange) {
    // Shot i (from 1) lands i/10 degrees off the aim and twice that off the crosshair.
    const auto shots_of = [](size_t n) {
        ShotAngles shots;
        for (size_t i = 1; i <= n; ++i) shots.emplace_back(float(i) / 10, float(i) / 5);
        return shots;
    };
    // An empty magazine must print zeros and not divide by its count.
    EXPECT_EQ(magazine_line("K2", {}),
              "movement: K2, a magazine held down: 0 shots, off the aim on average 0.00 deg (shots 1-5), 0.00 (6-15), "
              "0.00 (16-30), at most 0.00; off the crosshair 0.00, 0.00, 0.00, at most 0.00");
    // Fewer than six: the later ranges print 0.00.
    EXPECT_EQ(magazine_line("K2", shots_of(3)),
              "movement: K2, a magazine held down: 3 shots, off the aim on average 0.20 deg (shots 1-5), 0.00 (6-15), "
              "0.00 (16-30), at most 0.30; off the crosshair 0.40, 0.00, 0.00, at most 0.60");
    // A range cut short takes the mean of what it has.
    const MagazineMeans eight = magazine_means(shots_of(8));
    // Shots 6, 7 and 8 lie 0.6, 0.7 and 0.8 off the aim, so the second range averages 0.7 over
    // three shots, not over ten. The third range has none.
    EXPECT_FLOAT_EQ(eight.aim[1], 0.7f);
    EXPECT_FLOAT_EQ(eight.aim[2], 0);
    // Past the 30th the means stop; the largest still sees every shot.
    ShotAngles many = shots_of(30);
    // A 31st shot far outside the others: in the third mean it would be plain to see, but it may
    // only show in the largest.
    many.emplace_back(50.0f, 60.0f);
    const MagazineMeans m = magazine_means(many);
    // The means are those of the middle of each range: shot 3 gives 0.3, between shots 10 and 11
    // lies 1.05, and shot 23 gives 2.3, or 4.6 off the crosshair.
    EXPECT_FLOAT_EQ(m.aim[0], 0.3f);
    EXPECT_FLOAT_EQ(m.aim[1], 1.05f);
    EXPECT_FLOAT_EQ(m.aim[2], 2.3f);
    EXPECT_FLOAT_EQ(m.cross[2], 4.6f);
    EXPECT_FLOAT_EQ(m.aim_most, 50);
    EXPECT_FLOAT_EQ(m.cross_most, 60);
}

TEST(TourMovement, SingleShotMean) {
    EXPECT_FLOAT_EQ(single_shot_mean({}), 0);
    // (1 + 2 + 6) / 3 = 3. The nines would make the mean 9 if the crosshair's side were taken by
    // mistake.
    EXPECT_FLOAT_EQ(single_shot_mean({{1, 9}, {2, 9}, {6, 9}}), 3);
    EXPECT_EQ(single_shots_line({}),
              "movement: five single shots a third of a second apart: 0 fired, off the aim on average 0.00 deg");
    // The line gives the number of shots really fired, so two entries read as 2 although the
    // wording speaks of five.
    EXPECT_EQ(single_shots_line({{0.25f, 0}, {0.75f, 0}}),
              "movement: five single shots a third of a second apart: 2 fired, off the aim on average 0.50 deg");
}

// The closing stage acts on its first frame, with no lobby, room or world to wait for.
TEST_F(TourFrames, MovementEndsWithoutAPicture) {
    enter(740);
    call_at(0);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.autotest_shot, "");
}

TEST_F(TourFrames, MovementRoomRequestThenTheMatch) {
    app.screen = Screen::lobby;
    enter(730);
    call_at(0);
    // Exactly 0.8 s is still too early, because the wait has to be exceeded.
    call_at(0.8);
    EXPECT_TRUE(sent.empty()) << "the lobby is given 0.8 s";
    call_at(0.9);
    ASSERT_EQ(sent.size(), 1u);
    proto::CreateRoom made;
    ASSERT_TRUE(proto::decode(sent.back(), made));
    // The settings are compared after decoding, so this also covers their way through the message.
    EXPECT_EQ(made.settings, movement_room(3));
    EXPECT_EQ(made.settings.bots, 1);
    EXPECT_EQ(app.autotest_stage_since, app.now) << "the phase restarts the stage clock";
    app.screen = Screen::room;
    // The second phase waits 1.2 s in the room, counted from the request and not from the start of
    // the stage.
    call_at(1.3);
    ASSERT_EQ(sent.size(), 2u);
    // The first byte of a message is its kind.
    EXPECT_EQ(proto::Msg(sent.back().at(0)), proto::Msg::StartMatch);
}

// The snow row on a world whose own footstep count the test moves: each phase reads its own
// steps; sound while walking fails the check even though running is heard.
TEST_F(TourFrames, MovementSnowRowCountsEachGait) {
    GameWorld& w = with_world();
    app.screen = Screen::match;
    enter(720);
    call_at(0);
    // Skips the lobby and the room, which the test above covers. The call before it has to come
    // first, because the fresh stage sets the phase back to 0.
    run().movement.phase = 2;
    call_at(2.1);
    // Phase 12 is the snow row's first; a row number read wrongly would land in 3 or 20.
    EXPECT_EQ(run().movement.phase, 12);
    EXPECT_EQ(w.scripted_input.forward, 1);
    EXPECT_EQ(w.scripted_input.third_person, 1);
    EXPECT_FLOAT_EQ(w.scripted_input.camera_yaw, 115);
    call_at(1.2);
    EXPECT_EQ(app.autotest_shot, "V2_snow_steps");
    EXPECT_EQ(w.scripted_input.crouch, 1);
    // The camera is back behind the eyes once the picture is taken, and the circles begin with the
    // crouched gait.
    EXPECT_EQ(w.scripted_input.third_person, 0);
    EXPECT_FLOAT_EQ(w.scripted_input.turn_rate, 40);
    const uint32_t steps[] = {0, 2, 5};  // crouched, walking, running
    // The walk key after each phase: held for the walking phase, let go for the running one. The
    // third value is not compared.
    const uint8_t walk_after[] = {1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Added before the phase's first frame, yet counted in it, because the earlier reading was
        // taken when the phase before closed.
        w.own_footstep_count += steps[i];
        call_at(1.4);
        EXPECT_EQ(run().movement.phase, 13 + i) << "1.5 s for each";
        call_at(1.6);
        // Crouch is let go when the first count closes and must stay so.
        EXPECT_EQ(w.scripted_input.crouch, 0);
        if (i < 2) {
            EXPECT_EQ(w.scripted_input.walk, walk_after[i]);
        }
    }
    EXPECT_EQ(run().movement.phase, 9);
    EXPECT_EQ(w.scripted_input.forward, 0);
    EXPECT_FLOAT_EQ(w.scripted_input.turn_rate, 0);
    app.world.reset();
    const std::string log = log_text();
    // The two walking steps fail the line even with five running ones.
    EXPECT_NE(log.find("autotest: movement: footsteps heard in a second and a half: crouched 0, walking 2, running 5"
                       "  <-- FAILED (crouching and walking are silent; running is not)"),
              std::string::npos);
}

// The bot row without a server on This PC: the complaint, then the counts, the magazine and the
// single shots go on with what the world has.
TEST_F(TourFrames, MovementBotRowWithoutALocalServer) {
    GameWorld& w = with_world();
    app.screen = Screen::match;
    enter(730);
    call_at(0);
    run().movement.phase = 2;
    // No server was set up, so the row logs its complaint here and still moves on to phase 20.
    call_at(2.1);
    EXPECT_EQ(run().movement.phase, 20);
    call_at(1.3);
    EXPECT_EQ(run().movement.phase, 21);
    // No step has been added yet, so the crouch-walking count closes at 0. The four that follow
    // belong to the running phase.
    call_at(2.1);
    w.remote_steps += 4;
    call_at(2.1);
    EXPECT_EQ(run().movement.phase, 23);
    EXPECT_EQ(w.scripted_input.fire, 1);
    // Twelve shots fill the first range, put seven in the second and leave the third empty, hence
    // 0.50, 0.50 and 0.00 in the log.
    for (int i = 0; i < 12; ++i) w.shot_angles.emplace_back(0.5f, 0.25f);
    call_at(3.1);
    EXPECT_EQ(run().movement.phase, 24);
    EXPECT_TRUE(w.shot_angles.empty());
    // One shot a press: fire held until the list grows, then let go for the next.
    call_at(0.01);
    double t = 0.8;
    for (int k = 0; k < 5; ++k) {
        // Just past each press's earliest time: 0.81, 1.16, 1.51, 1.86 and 2.21 s.
        t = 0.81 + 0.35 * k;
        call_at(t);
        EXPECT_EQ(w.scripted_input.fire, 1) << k;
        // Stands in for the weapon: the next frame sees a longer list, lets go of fire and counts
        // the shot.
        w.shot_angles.emplace_back(float(k), 0.0f);
        call_at(t + 0.01);
        EXPECT_EQ(w.scripted_input.fire, 0) << k;
        EXPECT_EQ(run().movement.singles, k + 1);
    }
    // All five are done by now, but the phase holds on until 3 s have passed.
    call_at(2.9);
    EXPECT_EQ(run().movement.phase, 24);
    call_at(3.1);
    EXPECT_EQ(run().movement.phase, 9);
    app.world.reset();
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: movement: not this PC's server: no bot to listen to  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("crouch-walking 0, running 4\n"), std::string::npos);
    EXPECT_NE(log.find(": 12 shots, off the aim on average 0.50 deg (shots 1-5), 0.50 (6-15), 0.00 (16-30)"),
              std::string::npos);
    // The shots were 0, 1, 2, 3 and 4 degrees off the aim, so the mean is 2.00.
    EXPECT_NE(log.find("5 fired, off the aim on average 2.00 deg"), std::string::npos);
}

// The ladder counts as climbed only on it and over 300 cm up in the same frame; the top only off
// it, on the ground, over 600 cm up.
TEST_F(TourFrames, MovementLadderNeedsBothInOneFrame) {
    GameWorld& w = with_world();
    app.screen = Screen::match;
    enter(700);
    call_at(0);
    run().movement.phase = 2;
    call_at(2.1);
    ASSERT_EQ(run().movement.phase, 3);
    // Heights below are set from the probe's own start, since the row measures its climb from
    // there.
    const float start = run().probe.start_feet;
    call_at(0.05);
    w.move_state.position.y = start + 350;
    w.move_state.on_ladder = false;
    call_at(0.5);
    EXPECT_EQ(run().movement.phase, 3) << "high, yet not on the ladder";
    w.move_state.on_ladder = true;
    w.move_state.position.y = start + 200;
    call_at(0.6);
    EXPECT_EQ(run().movement.phase, 3) << "on it, not high enough";
    // One centimetre over the limit, and on the ladder in the same frame.
    w.move_state.position.y = start + 301;
    call_at(0.7);
    EXPECT_EQ(run().movement.phase, 4);
    EXPECT_EQ(app.autotest_shot, "V0_ladder_climb");
    call_at(0.4);
    EXPECT_EQ(app.autotest_shot, "V0_ladder_third");
    EXPECT_EQ(run().movement.phase, 5);
    w.move_state.position.y = start + 650;
    w.move_state.on_ground = true;
    // High enough and on the ground, so being on the ladder is all that holds the phase back.
    call_at(0.1);
    EXPECT_EQ(run().movement.phase, 5) << "still on the ladder";
    w.move_state.on_ladder = false;
    w.move_state.on_ground = false;
    call_at(0.2);
    EXPECT_EQ(run().movement.phase, 5) << "not on the ground";
    w.move_state.on_ground = true;
    call_at(0.3);
    EXPECT_EQ(run().movement.phase, 6);
    EXPECT_EQ(app.autotest_shot, "V0_ladder_top");
    EXPECT_FLOAT_EQ(w.yaw, 180);
    EXPECT_FLOAT_EQ(w.pitch, -60);
    EXPECT_EQ(w.scripted_input.walk, 1);
    // Down: the picture once on the ladder, the end at the foot.
    w.move_state.on_ladder = true;
    w.move_state.on_ground = false;
    call_at(1.1);
    EXPECT_EQ(app.autotest_shot, "V0_ladder_down");
    // Emptied so that a second picture on the way down would be noticed.
    app.autotest_shot.clear();
    call_at(1.2);
    EXPECT_EQ(app.autotest_shot, "");
    w.move_state.on_ladder = false;
    w.move_state.on_ground = true;
    // Under the 60 cm that count as the foot, and off the ladder on the ground. The soldier need
    // not stop exactly where the climb began.
    w.move_state.position.y = start + 10;
    call_at(2.5);
    EXPECT_EQ(run().movement.phase, 9);
    EXPECT_EQ(w.scripted_input.forward, 0);
    EXPECT_EQ(w.scripted_input.walk, 0);
    app.world.reset();
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: movement: the ladder climbed 650 cm in "), std::string::npos);
    EXPECT_NE(log.find("the feet 10 cm from where they began"), std::string::npos);
    // A full climb and descent leaves no failed check in the log.
    EXPECT_EQ(log.find(kFailMark), std::string::npos);
}

// A slow way down still counts while it is under way; one that never reaches the foot fails.
TEST_F(TourFrames, MovementLadderDescentWaitsThenFails) {
    GameWorld& w = with_world();
    app.screen = Screen::match;
    enter(700);
    call_at(0);
    run().movement.phase = 6;
    // Says that the ladder was already reached on the way down, so only the height and the time
    // decide here.
    run().movement.down_shot = true;
    w.move_state.on_ladder = true;
    w.move_state.on_ground = false;
    // 74 cm is above the 60 cm limit and the soldier is still on the ladder, so the descent counts
    // as unfinished.
    w.move_state.position.y = run().probe.start_feet + 74;
    call_at(19.9);
    EXPECT_EQ(run().movement.phase, 6);
    EXPECT_EQ(run().fails, 0);
    // Just past the 20 s limit the row gives up, with one fail counted and the keys let go.
    call_at(20.1);
    EXPECT_EQ(run().movement.phase, 9);
    EXPECT_EQ(run().fails, 1);
    EXPECT_EQ(w.scripted_input.forward, 0);
    app.world.reset();
    EXPECT_NE(log_text().find("the ladder was not climbed down (on it 1, 74 cm up)  <-- FAILED"), std::string::npos);
}

// The stairs' picture window acts at the first frame at or after its start, once, even late.
TEST_F(TourFrames, MovementStairsWindowActsLate) {
    GameWorld& w = with_world();
    app.screen = Screen::match;
    enter(710);
    call_at(0);
    run().movement.phase = 2;
    call_at(2.1);
    ASSERT_EQ(run().movement.phase, 3);
    call_at(0.05);
    // Before the window opens at 0.42 s nothing happens.
    call_at(0.3);
    EXPECT_EQ(run().movement.phase, 3);
    // The next frame comes after the window's end at 0.50 s; the picture is still taken, and the
    // log tells how late it was.
    call_at(0.61);
    EXPECT_EQ(app.autotest_shot, "V1_stairs_run");
    EXPECT_EQ(run().movement.phase, 7);
    const float start = run().probe.start_feet;
    // Within the first 0.05 s of phase 7 the last sample is set to the starting height, so the
    // whole 300 cm falls in the one long frame that follows.
    call_at(0.01);
    w.move_state.position.y = start + 300;
    call_at(1.7);
    EXPECT_EQ(run().movement.phase, 8);
    EXPECT_EQ(w.scripted_input.third_person, 1);
    call_at(0.7);
    EXPECT_EQ(app.autotest_shot, "V1_stairs_third");
    EXPECT_EQ(run().movement.phase, 9);
    app.world.reset();
    const std::string log = log_text();
    EXPECT_NE(log.find("the 0.42-0.50 s window acted at 0.61 s"), std::string::npos);
    // One frame of 300 cm, weighed by its length: the rise is there, the feet's step is large.
    EXPECT_NE(log.find("autotest: movement: the stairs: 300 cm up in "), std::string::npos);
}

}  // namespace
}  // namespace lkv
