// The cannon, knife and throws series: their scripts, the yaw search, and their stages in headless
// frames (the room requests, the cannon's messages, the kits asked for, the scripts played).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <tuple>
#include <limits>
#include <string>
#include <vector>

#include "Game/Autotest/tour_handling.h"
#include "Game/Autotest/tour_test_frames.h"
#include "Game/Proto/match_to_server.h"
#include "Game/Proto/staff.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/world_records.h"

namespace lkv {
namespace {

// The rows pin the tie rule and the start score as well as the directions. For (-0.5, 0, -0.866)
// degree 210 wins, since sin 210 is -0.5 and cos 210 about -0.866, which makes the dot product
// about 1. The targets need not be unit length: (3, 0, 3) still peaks at 45.
TEST(HandlingYaw, FirstHighestScoreFromMinusTwo) {
    // A NaN makes the dot product NaN, and a comparison with NaN is false, so no degree can
    // replace the one the search starts with.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        eng::Vec3 target;
        int32_t yaw;
    };
    const Row rows[] = {
        {{1, 0, 0}, 90},     {{0, 0, 1}, 0},   {{0, 0, -1}, 180},  {{-1, 0, 0}, 270},
        {{3, 0, 3}, 45},     {{1, 7, 0}, 90},  // only the level part counts
        {{0, 0, 0}, 0},      {{0, 5, 0}, 0},   // every degree ties: the first stays
        {{nan, 0, 1}, 0},                      // nothing scores: the search's start
        {{-0.5f, 0, -0.866f}, 210},
    };
    for (const Row& r : rows)
        EXPECT_EQ(best_matching_yaw(r.target), r.yaw) << r.target.x << " " << r.target.y << " " << r.target.z;
    const auto points = pirate_ship_points("pirateship");
    // An assertion that stops the test, because the next line indexes the third point. That point
    // faces degree 90, the yaw the cannon series is expected to find further down.
    ASSERT_GT(points.size(), 2u);
    EXPECT_EQ(best_matching_yaw(points[2].facing), 90);
}

// The input the knife actions leave, played from the start.
struct Held {
    // Flags are 0 or 1 and describe the state before the current row's action. The camera yaw is
    // in degrees.
    uint8_t fire = 0, forward = 0, third = 0;
    float cam_yaw = 0;
};

// Replays the table on a small model of the input instead of in a match, so a row added or moved
// fails here when it releases something that was not pressed, or when its picture number leaves a
// gap.
TEST(HandlingScripts, KnifeSwingsAreLetGoAndItsPicturesRunInOrder) {
    ASSERT_EQ(std::size(kKnifeScript), 22u);
    int picture = 0;
    Held held;
    for (size_t i = 0; i < std::size(kKnifeScript); ++i) {
        const AutotestKnifeStep& s = kKnifeScript[i];
        EXPECT_GT(s.wait, 0.1) << i;
        if (s.shot) {
            // "K", two digits, an underscore and the terminator take five of the eight bytes.
            char want[8];
            // The counter moves on only for rows with a picture, so the numbers in the names must
            // run without gaps even though some rows have none.
            std::snprintf(want, sizeof want, "K%02d_", picture++);
            // rfind with position 0 can match only at the very start, which makes this a prefix
            // test.
            EXPECT_EQ(std::string(s.shot).rfind(want, 0), 0u) << s.shot;
            // The picture comes before the row's action: a swing's while the button is down.
            if (std::string(s.shot).find("swing_out") != std::string::npos) {
                EXPECT_TRUE(held.fire) << s.shot;
            }
        }
        // The action is applied after the picture check, so that check sees what the earlier rows
        // left. K01 is taken with fire still down from row 0, and only then does its own row let
        // go.
        switch (s.action) {
        case AutotestKnifeStep::PressFire: held.fire = 1, held.forward = 0; break;
        // A Release must follow a press, and ReleaseRun below must follow PressForward. Both clear
        // the two buttons, so only these checks tell a misplaced one from the other.
        case AutotestKnifeStep::Release: EXPECT_TRUE(held.fire) << i; held.fire = held.forward = 0; break;
        case AutotestKnifeStep::ReleaseRun: EXPECT_TRUE(held.forward) << i; held.fire = held.forward = 0; break;
        case AutotestKnifeStep::PressForward: held.forward = 1, held.fire = 0; break;
        // This flips the view and does not set it, so a second such row would return to first
        // person and fail both the CameraFront check and the one after the loop.
        case AutotestKnifeStep::ThirdPerson: held.third ^= 1, held.cam_yaw = 50; break;
        case AutotestKnifeStep::CameraFront: EXPECT_TRUE(held.third) << i; held.cam_yaw = 165; break;
        // None lands here and changes nothing; an action value the switch does not know fails the
        // comparison.
        default: EXPECT_EQ(s.action, AutotestKnifeStep::None) << i;
        }
    }
    // Six of the 22 rows have no picture, which leaves K00 to K15.
    EXPECT_EQ(picture, 16);
    EXPECT_FALSE(held.fire || held.forward) << "nothing held at the end";
    EXPECT_TRUE(held.third);
    EXPECT_EQ(held.cam_yaw, 165);
    EXPECT_STREQ(kKnifeScript[0].shot, "K00_knife_at_rest");
    EXPECT_STREQ(kKnifeScript[21].shot, "K15_outside_running");
}

// Checks the table alone: the numbering of the pictures and the cell each row expects. The
// expected cell is the one in hand before the row's own action, so it is the result of the row
// above.
TEST(HandlingScripts, ThrowsStepThroughTheCellsAndTheThrowChecksNothing) {
    ASSERT_EQ(std::size(kThrowScript), 9u);
    int picture = 0;
    for (size_t i = 0; i < std::size(kThrowScript); ++i) {
        const AutotestThrowStep& s = kThrowScript[i];
        if (!s.shot) {
            // Row 7 is the one row without a picture. Skipping it leaves the counter alone, so row
            // 6 is T06 and row 8 is T07.
            EXPECT_EQ(i, 7u);
            EXPECT_EQ(s.action, AutotestThrowStep::Throw);
            EXPECT_EQ(s.wanted, -1);
            continue;
        }
        char want[8];
        std::snprintf(want, sizeof want, "T%02d_", picture++);
        EXPECT_EQ(std::string(s.shot).rfind(want, 0), 0u) << s.shot;
    }
    EXPECT_EQ(picture, 8);
    // Read each cell as the outcome of the previous action: three presses of key 4 give 3, 4, 5, a
    // fourth wraps round to 3, and key 1 gives 0. Row 6 still wants 0 because row 5 does nothing.
    const int32_t cells[] = {0, 3, 4, 5, 3, 0, 0, -1, 3};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(kThrowScript[i].wanted, cells[i]) << i;
    EXPECT_EQ(kThrowScript[4].action, AutotestThrowStep::Cell0);
    EXPECT_DOUBLE_EQ(kThrowScript[6].wait, 2.4) << "long enough for the slot bar to go";
}

// The model must be in the catalog, as the pointer found is followed without a check.
uint16_t number_of(const char* model) { return uint16_t(weapon_by_model(model)->number); }

// Drives the stages without a match being played: a test enters a stage, sets the screen and world
// that stage looks at, then calls it at chosen times into the stage. It reads the outcome from the
// messages sent, the service requests, the picture asked for and the log.
class HandlingFrames : public TourFrames {
protected:
    // Gives the decoded messages of one type, oldest first, from everything sent so far and not
    // only since the last look. Counts therefore add up through a test: one CannonUse after the
    // Take, two after the Fire.
    template <typename M>
    std::vector<M> sent_of() const {
        std::vector<M> out;
        for (const auto& m : sent) {
            M msg;
            // The first byte is the message code. A message that has the right code but does not
            // decode is left out, so the tests that count messages notice it.
            if (proto::Msg(m.at(0)) == M::kCode && proto::decode(m, msg)) out.push_back(msg);
        }
        return out;
    }
    RoomSettings last_room() const {
        const auto rooms = sent_of<proto::CreateRoom>();
        // An EXPECT records the failure but lets the function go on, so the empty case must still
        // return something: calling back() on an empty vector is undefined.
        EXPECT_FALSE(rooms.empty());
        return rooms.empty() ? RoomSettings{} : rooms.back().settings;
    }
    // Calls the current stage at rising times until it changes or `until` s pass.
    void run_until_leaves(double until, double step = 0.05) {
        const int32_t stage = app.autotest_stage;
        for (double t = 0; t <= until && app.autotest_stage == stage && !app.quit; t += step) call_at(t);
    }
    // The shots the current stage asks for in calls from `from` to `to` s into it.
    std::vector<std::string> shots_through(double from, double to, double step) {
        std::vector<std::string> shots;
        // Quit is tested before a call and not after it, so a picture asked for in the same call
        // that ends the series is still collected.
        for (double t = from; t <= to && !app.quit; t += step) {
            // Emptied before each call, so a name left from an earlier call is not counted again.
            app.autotest_shot.clear();
            call_at(t);
            if (!app.autotest_shot.empty()) shots.push_back(app.autotest_shot);
        }
        return shots;
    }
    // The stage before the placings needs this map: on another one it finds no cannon point and
    // waits until it gives up.
    GameWorld& cannon_world() {
        GameWorld& w = with_world();
        w.room.map = "pirateship";
        w.room.mode = ModePirate;
        w.alive = 1;
        return w;
    }
};

// Walks the whole series in the order its stages run, 1200, 1201, 1202, 1206, 1203, 1204, 1205.
// Note that 1206 comes between 1202 and 1203, so the numbers do not give the order.
TEST_F(HandlingFrames, CannonRoomThenManAndFireAlongItsFacing) {
    app.options.cannon = true;
    enter(1200);
    call_at(0.0);
    RoomSettings room = last_room();
    EXPECT_EQ(room.title, "Autotest cannon");
    EXPECT_EQ(room.mode, ModePirate);
    EXPECT_EQ(room.map, "pirateship");
    EXPECT_EQ(room.minutes, 5);
    EXPECT_EQ(room.bots, 0);
    EXPECT_EQ(room.night, is_night_map("pirateship") ? 1 : 0);
    EXPECT_EQ(room.players, RoomSettings{}.players);
    call_at(0.9);
    EXPECT_EQ(sent_of<proto::CreateRoom>().size(), 1u) << "asked for once";
    // The stage moves on only once the room is on screen; here the next call starts the match.
    app.screen = Screen::room;
    call_at(1.1);
    EXPECT_EQ(codes().back(), proto::Msg::StartMatch);
    EXPECT_EQ(app.autotest_stage, 1201);

    GameWorld& w = cannon_world();
    app.screen = Screen::match;
    call_at(3.1);
    EXPECT_EQ(app.autotest_stage, 1202);
    EXPECT_EQ(run().handling.cannon_yaw, 90);
    for (const auto& [stage, at, shot] : {std::tuple{1202, 1.3, "C00_cannon_from_behind"},
                                          std::tuple{1206, 1.1, "C00b_cannon_from_its_side"},
                                          std::tuple{1203, 1.1, "C01_cannon_beside_it"}}) {
        ASSERT_EQ(app.autotest_stage, stage);
        // Each placing is called twice, 0.2 s early, when it must stay, and at its time, when it
        // must ask for the picture. The second call also moves to the next stage, which the
        // assertion at the top of the next round confirms.
        call_at(at - 0.2);
        EXPECT_EQ(app.autotest_stage, stage) << "waits";
        call_at(at);
        EXPECT_EQ(app.autotest_shot, shot);
    }
    // By the end of the three placings exactly one message has gone out, the Take for cannon 2,
    // with a zero aim.
    auto uses = sent_of<proto::CannonUse>();
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].action, proto::CannonUse::Take);
    EXPECT_EQ(uses[0].cannon, 2);
    EXPECT_EQ(uses[0].aim, eng::Vec3{});

    EXPECT_EQ(app.autotest_stage, 1204);
    call_at(0.9);
    EXPECT_EQ(app.autotest_shot, "C02_cannon_manned");
    // The failure is counted and logged, but the series goes on and fires all the same.
    EXPECT_EQ(run().fails, 1) << "nobody manned it in this world";
    uses = sent_of<proto::CannonUse>();
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[1].action, proto::CannonUse::Fire);
    EXPECT_EQ(uses[1].cannon, 2);
    // The aim is the yaw found earlier raised by 12 degrees: (sin 90 x cos 12, sin 12, cos 90 x
    // cos 12), about (0.978, 0.208, 0).
    const double up = 12 * M_PI / 180;
    EXPECT_NEAR(uses[1].aim.x, std::cos(up), 1e-5);  // sin 90 x cos 12
    EXPECT_NEAR(uses[1].aim.y, std::sin(up), 1e-5);
    EXPECT_NEAR(uses[1].aim.z, 0, 1e-5);
    EXPECT_EQ(app.autotest_stage, 1205);

    // The ball shows up 0.5 s in: its report a quarter second later, the loading after 2.6 s.
    call_at(0.2);
    // Added after the call at 0.2, so the call at 0.5 is the first that can see it. The report is
    // then due at 0.75, which the calls at 0.7 and 0.76 bracket.
    w.cannon_balls.push_back(CannonBall{{0, 100, 0}, {1000, 0, 0}, app.now});
    call_at(0.5);
    app.autotest_shot.clear();
    call_at(0.7);
    EXPECT_EQ(app.autotest_shot, "");
    call_at(0.76);
    EXPECT_EQ(app.autotest_shot, "C03_cannon_ball");
    app.autotest_shot.clear();
    call_at(2.5);
    EXPECT_EQ(app.autotest_shot, "");
    call_at(2.7);
    EXPECT_EQ(app.autotest_shot, "C04_cannon_loading");
    EXPECT_TRUE(app.quit);
    // The reference w is not to be used after this; whatever a test wants from the world must be
    // read before.
    app.world.reset();
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: cannon: NOT manned  <-- FAILED"), std::string::npos);
    // The newline right after the text shows that the line carries no failure mark.
    EXPECT_NE(log.find("autotest: cannon: 1 ball(s) in the air\n"), std::string::npos);
    EXPECT_NE(log.find("autotest: cannon: the ball is 0."), std::string::npos);
}

// Enters the last stage directly with no ball in the world. The report then comes by time alone,
// and the loading picture is still due 2.6 s into the stage, not some time after the late report.
TEST_F(HandlingFrames, CannonWithoutABallOrOnAnotherMap) {
    GameWorld& w = cannon_world();
    app.screen = Screen::match;
    enter(1205);
    call_at(2.5);
    EXPECT_EQ(app.autotest_shot, "") << "no report before 2.5 s";
    call_at(2.55);
    EXPECT_EQ(app.autotest_shot, "C03_cannon_ball");
    EXPECT_EQ(run().fails, 1);
    call_at(2.58);
    EXPECT_FALSE(app.quit) << "the loading picture waits for 2.6 s";
    call_at(2.61);
    EXPECT_TRUE(app.quit);

    // Another map has no cannon point: the match never begins, and the watchdog says so too.
    app.quit = false;
    // Both flags are cleared so that the same run can be used for a second series. The log is
    // kept, and the checks at the end read lines from both parts.
    run().finished = false;
    w.room.map = "crossroad";
    enter(1201);
    call_at(39.9);
    EXPECT_EQ(app.autotest_stage, 1201);
    EXPECT_FALSE(app.quit);
    call_at(40.1);
    EXPECT_TRUE(app.quit);
    app.world.reset();
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: cannon: 0 ball(s) in the air  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("autotest: cannon: the ball is no ball"), std::string::npos);
    EXPECT_NE(log.find("autotest: cannon: the match never began  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("autotest: stuck at stage 1201 on match"), std::string::npos);
}

// Follows the two steps a knife needs: it must be owned before it can be asked for in the kit.
// Each try does one of them, so the first grants and the second, once the knife is owned, sends
// the loadout.
TEST_F(HandlingFrames, KnifeGrantedThenPutInItsCellThenTheRoom) {
    const WeaponDef* knife = weapon_by_code("A020");
    ASSERT_TRUE(knife && knife->weapon_class == ClassMelee);
    app.options.weapon = knife->code;
    app.screen = Screen::lobby;
    app.session.profile.emplace();
    app.session.profile->loadout = default_loadout();
    enter(1300);
    call_at(0.4);
    EXPECT_EQ(requests_to("v1/staff/edit"), 0u) << "not before 0.5 s";
    call_at(0.6);
    ASSERT_EQ(requests_to("v1/staff/edit"), 1u);
    const std::string grant = service.sent.back().request.body;
    EXPECT_NE(grant.find("\"grant_weapon\""), std::string::npos) << grant;
    EXPECT_NE(grant.find("\"" + knife->code + "\""), std::string::npos) << grant;
    // This is 1.9 s after the try at 0.6, so nothing new is sent; the call at 2.6 completes the 2
    // s.
    call_at(2.5);
    EXPECT_EQ(requests_to("v1/staff/edit"), 1u) << "2 s between tries";
    app.session.owned_weapons.push_back(knife->number);
    call_at(2.6);
    EXPECT_EQ(requests_to("v1/loadout"), 1u);
    const uint8_t cell = Loadout::slot_for(app.session.profile->loadout, *knife);
    EXPECT_EQ(cell, Loadout::Melee);
    EXPECT_EQ(app.session.profile->loadout[cell], knife->number);
    // The call that asks for the kit does not also move on. The next call finds the knife in its
    // cell and creates the room.
    EXPECT_EQ(app.autotest_stage, 1300);
    call_at(2.7);
    EXPECT_EQ(app.autotest_stage, 1303);
    const RoomSettings room = last_room();
    EXPECT_EQ(room.title, "Autotest knife");
    EXPECT_EQ(room.mode, 1);
    EXPECT_EQ(room.map, "killhouse");
    EXPECT_EQ(room.minutes, 5);
    // The knife script has rows that switch to the third-person view; the throws room, whose
    // script has none, is made without it.
    EXPECT_TRUE(room.third_person);
    EXPECT_EQ(room.bots, 0);
    EXPECT_EQ(room.night, is_night_map("killhouse") ? 1 : 0);

    // The room: started after 1.5 s, or given up after 15.
    app.screen = Screen::room;
    call_at(1.4);
    EXPECT_EQ(app.autotest_stage, 1303);
    call_at(1.6);
    EXPECT_EQ(codes().back(), proto::Msg::StartMatch);
    EXPECT_EQ(app.autotest_stage, 1301);
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: knife: try 1: the Machete not owned, given; kit slot 2 holds "), std::string::npos);
    EXPECT_NE(log.find("autotest: knife: try 2: the Machete owned, asked for in the kit; kit slot 2 holds " +
                       std::to_string(knife->number)),
              std::string::npos);
    EXPECT_NE(log.find("autotest: knife: carrying the Machete (A020)"), std::string::npos);
}

TEST_F(HandlingFrames, KnifeGivesUpAfterSixTriesOrNamesTheBlade) {
    app.options.weapon = "A020";
    app.screen = Screen::lobby;
    enter(1300);
    // The weapon is never marked as owned, so every try is a grant. With 2 s between them they
    // fall at 0.6, 2.6, 4.6, 6.6, 8.6 and 10.6; without the limit of six there would be four more
    // before 19.9.
    for (double t = 0.6; t < 19.9; t += 0.5) call_at(t);
    EXPECT_EQ(requests_to("v1/staff/edit"), 6u) << "never owned: six grants, then it waits";
    EXPECT_FALSE(app.quit);
    call_at(20.1);
    EXPECT_TRUE(app.quit);

    // No knife named (a rifle's code is none): no kit set-up, straight to the room from the
    // lobby; off the lobby the complaint names the blade.
    app.quit = false;
    run().finished = false;
    app.options.weapon = "A011";  // a rifle: said so, then the kit's own blade
    app.screen = Screen::room;
    enter(1300);
    call_at(1.1);
    EXPECT_EQ(app.autotest_stage, 1300);
    call_at(20.1);
    EXPECT_TRUE(app.quit);
    // The count is still that of the first part: with no knife to give, the second sends no grant.
    EXPECT_EQ(requests_to("v1/staff/edit"), 6u);
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: knife: try 6:"), std::string::npos);
    EXPECT_EQ(log.find("autotest: knife: try 7:"), std::string::npos);
    EXPECT_NE(log.find("autotest: knife: the Machete never came into the kit  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("autotest: knife: the blade never came into the kit  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("autotest: knife: --weapon A011 names no knife of the catalog: the kit's own blade is used  <-- FAILED"),
              std::string::npos);
}

TEST_F(HandlingFrames, ThrowablesGrantedThenCellsThreeToFive) {
    const WeaponDef* frag = weapon_by_model("m67");
    const WeaponDef* flash = weapon_by_model("m84");
    const WeaponDef* smoke = weapon_by_model("m18");
    ASSERT_TRUE(frag && flash && smoke);
    app.screen = Screen::lobby;
    app.session.profile.emplace();
    app.session.profile->loadout = default_loadout();
    enter(1400);
    call_at(0.0);
    EXPECT_EQ(requests_to("v1/staff/edit"), 2u) << "the flash-bang and the smoke; the frag is a default";
    call_at(0.5);
    EXPECT_EQ(requests_to("v1/loadout"), 0u) << "waits for both to be owned";
    // Ownership is set by hand in place of the server's answer, and both weapons are needed before
    // the loadout request goes out.
    app.session.owned_weapons = {uint16_t(flash->number), uint16_t(smoke->number)};
    call_at(0.6);
    ASSERT_EQ(requests_to("v1/loadout"), 1u);
    const std::string body = service.sent.back().request.body;
    for (const WeaponDef* w : {frag, flash, smoke}) EXPECT_NE(body.find("\"" + w->code + "\""), std::string::npos) << body;
    const Loadout& kit = app.session.profile->loadout;
    EXPECT_EQ(kit[3], frag->number);
    EXPECT_EQ(kit[4], flash->number);
    EXPECT_EQ(kit[5], smoke->number);
    EXPECT_EQ(kit[0], default_loadout()[0]) << "the rest of the kit kept";
    // The kit is already right at 0.6, yet the stage stays until 1 s has passed.
    call_at(0.9);
    EXPECT_EQ(app.autotest_stage, 1400);
    call_at(1.1);
    EXPECT_EQ(app.autotest_stage, 1403);
    const RoomSettings room = last_room();
    EXPECT_EQ(room.title, "Autotest throws");
    EXPECT_EQ(room.mode, 1);
    EXPECT_EQ(room.map, "killhouse");
    EXPECT_EQ(room.minutes, 5);
    EXPECT_FALSE(room.third_person);
    EXPECT_EQ(requests_to("v1/staff/edit"), 2u) << "granted once, on entering";

    // A kit the server keeps changing back is asked for every 2 s, and at 20 s given up.
    app.session.profile->loadout = default_loadout();
    enter(1400);
    for (double t = 0.05; t < 20.0; t += 0.3) {
        call_at(t);
        // Undoes the kit after every call, so the stage never finds the three throwables in their
        // cells.
        app.session.profile->loadout = default_loadout();
    }
    // One request comes from the first part and ten from this one. Calls are 0.3 s apart, so the 2
    // s gap is first reached after seven of them, 2.1 s: requests go at 0.05, 2.15 and so on up to
    // 18.95.
    EXPECT_EQ(requests_to("v1/loadout"), 11u);
    call_at(20.1);
    EXPECT_TRUE(app.quit);
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: throws: the kit carries the M67, the M84 Flashbang and the M18 Smoke"),
              std::string::npos);
    EXPECT_NE(log.find("autotest: throws: the three throwables never came into the kit (owned; cells " +
                       std::to_string(default_loadout()[3]) + " " + std::to_string(default_loadout()[4]) + " " +
                       std::to_string(default_loadout()[5]) + ")  <-- FAILED"),
              std::string::npos);
}

TEST_F(HandlingFrames, KnifeScriptPlaysEveryMomentThenEnds) {
    GameWorld& w = with_world();
    w.alive = 1;
    // Cell 2 is the melee cell, so the stage has to switch from the rifle to it before the script
    // starts.
    w.slot_weapons = {number_of("m4a1"), Loadout::kEmpty, number_of("m9"),
                      Loadout::kEmpty, Loadout::kEmpty, Loadout::kEmpty};
    app.screen = Screen::match;
    app.options.weapon = "A020";  // the machete asked for, the match gave the M9
    enter(1301);
    call_at(2.9);
    EXPECT_EQ(app.autotest_stage, 1301);
    call_at(3.1);
    EXPECT_EQ(app.autotest_stage, 1302);
    EXPECT_EQ(w.slot, 2u) << "the knife in hand";
    EXPECT_EQ(w.fire_wait, 0);
    // The wrong knife costs one failure, but the script is still played with the blade that is
    // there.
    EXPECT_EQ(run().fails, 1);

    // Row 0 after 1.6 s presses fire and is photographed; then every row in its turn.
    call_at(0);
    call_at(1.59);
    EXPECT_EQ(w.scripted_input.fire, 0);
    call_at(1.61);
    EXPECT_EQ(app.autotest_shot, "K00_knife_at_rest");
    EXPECT_EQ(w.scripted_input.fire, 1);
    // K00 is put in by hand, because the helper empties the name before its first call.
    std::vector<std::string> shots{app.autotest_shot};
    // The waits add up to 13.51 s, so 20 s leaves room for the script to end by itself. The 0.01 s
    // step is well below the shortest wait, 0.12 s, so the rows are not held up by much.
    const std::vector<std::string> rest = shots_through(1.62, 20, 0.01);
    shots.insert(shots.end(), rest.begin(), rest.end());
    ASSERT_EQ(shots.size(), 16u);
    for (size_t i = 0; i < shots.size(); ++i) EXPECT_EQ(shots[i].substr(0, 3), "K" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_TRUE(app.quit) << "past the last row";
    // The view and camera stay as the last rows set them; only the buttons are let go.
    EXPECT_EQ(w.scripted_input.third_person, 1);
    EXPECT_EQ(w.scripted_input.camera_yaw, 165);
    EXPECT_EQ(w.scripted_input.forward, 0);
    app.world.reset();
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: knife: the M9 Knife in hand, NOT the Machete  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("autotest: knife: K07_running: view "), std::string::npos);
    EXPECT_NE(log.find("; 0 swings"), std::string::npos);
}

TEST_F(HandlingFrames, ThrowsScriptChecksTheCellInHand) {
    GameWorld& w = with_world();
    w.alive = 1;
    const WeaponDef* rifle = weapon_by_model("m4a1");
    w.slot_weapons = {number_of("m4a1"), Loadout::kEmpty, Loadout::kEmpty, number_of("m67"), Loadout::kEmpty,
                      number_of("m18")};
    // Same order as the cells above: 30 rounds for the rifle, two frags in cell 3 and one smoke in
    // cell 5.
    w.magazine = {30, 0, 0, 2, 0, 1};
    w.slot = 0;
    app.screen = Screen::match;
    enter(1401);
    call_at(3.1);
    ASSERT_EQ(app.autotest_stage, 1402);
    // The waits add up to 9.4 s, inside the 12 s given. All eight pictures are expected although
    // three rows find the wrong cell: a mismatch is logged and the script goes on.
    const std::vector<std::string> shots = shots_through(0, 12, 0.02);
    ASSERT_EQ(shots.size(), 8u);
    EXPECT_EQ(shots.front(), "T00_rifle_in_hand");
    EXPECT_EQ(shots.back(), "T07_a_frag_thrown_one_left");
    EXPECT_TRUE(app.quit);
    app.world.reset();
    // Without a flash-bang key 4 goes frag, smoke, frag, smoke: the rows that want 4, 5 and 3
    // find 5, 3 and 5, and carry the mark.
    const std::string log = log_text();
    // A row that finds its cell ends the line after the weapon's title, while a wrong one adds the
    // cell wanted and the mark; the newline in the search tells the two apart.
    EXPECT_NE(log.find("autotest: throws: T00_rifle_in_hand: cell 0 in hand (" + rifle->title + ")\n"),
              std::string::npos);
    EXPECT_NE(log.find("autotest: throws: T01_key4_frag: cell 3 in hand (M67)\n"), std::string::npos);
    EXPECT_NE(log.find("autotest: throws: T02_key4_flashbang: cell 5 in hand (M18 Smoke), wanted 4  <-- FAILED"),
              std::string::npos);
    EXPECT_NE(log.find("autotest: throws: T03_key4_smoke: cell 3 in hand (M67), wanted 5  <-- FAILED"),
              std::string::npos);
    EXPECT_NE(log.find("autotest: throws: T04_key4_round_to_frag: cell 5 in hand (M18 Smoke), wanted 3  <-- FAILED"),
              std::string::npos);
    EXPECT_NE(log.find("autotest: throws: T05_key1_rifle: cell 0 in hand (" + rifle->title + ")\n"), std::string::npos);
    EXPECT_NE(log.find("autotest: throws: T07_a_frag_thrown_one_left: cell 3 in hand (M67)\n"), std::string::npos);
}

}  // namespace
}  // namespace lkv
