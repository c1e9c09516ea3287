// The tour's driver and its stages in headless calls: an App without a window, the web service
// behind a fake transport, the game messages the session sends as its observer sees them, and
// the tour called with the time in stage the case sets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Core/log.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Autotest/autotest.h"
#include "Game/Autotest/tour.h"
#include "Game/Autotest/tour_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/rewards.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/World/Match/game_world.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using kv1::data::fixtures::TempFolder;

TEST(TourSteering, StickTowardThePoint) {
    struct Row {
        float px, py, tx, ty;
        float lx, ly;  // expected stick
    };
    const Row rows[] = {
        {100, 100, 420, 100, 1.0f, 0.0f},           // 320 px right: full speed
        {100, 100, 100, 180, 0.0f, -0.5f},          // 80 px down: half speed, stick down
        {100, 100, 100, 95, 0.0f, 0.06f},           // 5 px up: the slowest speed
        {100, 100, 101, 102, 0.0f, 0.0f},           // within 2.5 px: done, centred
        {0, 0, 96, 128, 0.6f * 1.0f, -0.8f * 1.0f},  // 160 px: full speed on the diagonal
    };
    for (const Row& r : rows) {
        float lx = 9, ly = 9;
        const float d = steer_stick(r.px, r.py, r.tx, r.ty, lx, ly);
        EXPECT_NEAR(d, std::hypot(r.tx - r.px, r.ty - r.py), 1e-3);
        EXPECT_NEAR(lx, r.lx, 1e-4) << r.tx << "," << r.ty;
        EXPECT_NEAR(ly, r.ly, 1e-4) << r.tx << "," << r.ty;
    }
}

TEST(TourSeries, FirstSwitchOnWins) {
    struct Row {
        std::vector<bool LaunchOptions::*> on;
        int32_t stage;
    };
    const Row rows[] = {
        {{}, -1},
        {{&LaunchOptions::modes, &LaunchOptions::join}, 40},
        {{&LaunchOptions::wear, &LaunchOptions::movement}, 700},
        {{&LaunchOptions::cannon, &LaunchOptions::games}, 1500},
        {{&LaunchOptions::shop, &LaunchOptions::social}, 900},
        {{&LaunchOptions::wear}, 1100},
    };
    for (const Row& r : rows) {
        LaunchOptions o;
        for (auto flag : r.on) o.*flag = true;
        EXPECT_EQ(series_stage(o), r.stage);
    }
}

TEST(TourProbe, FrameScale) {
    struct Row {
        double frame, scale;
    };
    const Row rows[] = {
        {1.0 / 144, 1.0}, {1.0 / 300, 1.0}, {0.0, 1.0}, {-0.5, 1.0},  // short or none: in full
        {1.0 / 72, 0.5},  {1.0 / 14.4, 0.1},                           // longer: what 1/144 s covers
    };
    for (const Row& r : rows) EXPECT_NEAR(probe_scale(r.frame), r.scale, 1e-9) << r.frame;
    EXPECT_EQ(probe_scale(std::nan("")), 0.0);
}

TEST(TourPad, ChecksAgainstTheirBounds) {
    struct Turn {
        float from, to;
        double seconds;
        bool ok;
    };
    // The yaw's change folded into -180..180, over the time held: 120..360 degrees a second,
    // both ends failing; a slow frame that holds the stick longer turns further at the same rate.
    const Turn turns[] = {
        {0, 90, 0.5, true},    {10, 190, 0.5, false}, {0, 60, 0.5, false},  {0, 60.5f, 0.5, true},
        {350, 50, 0.5, false}, {350, 80, 0.5, true},  {0, -90, 0.5, false}, {0, 179.5f, 0.5, true},
        {0, 540, 0.5, false},  {0, 150, 0.9, true},   {0, 150, 0.3, false}, {0, 90, 0, false},
    };
    for (const Turn& t : turns)
        EXPECT_EQ(pad_turn_ok(pad_fold_degrees(t.to - t.from), t.seconds), t.ok)
            << t.from << "->" << t.to << " in " << t.seconds;
    struct Walk {
        float cm;
        double seconds;
        bool ok;
    };
    // 150..850 cm a second: 1,000 cm over the 1.3 s of a late frame passes, over 1 s it does not.
    const Walk walks[] = {
        {150, 1, false},   {151, 1, true},     {849, 1, true},  {850, 1, false}, {0, 1, false},
        {1000, 1.3, true}, {1000, 1.0, false}, {300, 0, false}, {300, -1, false},
    };
    for (const Walk& w : walks) EXPECT_EQ(pad_walk_ok(w.cm, w.seconds), w.ok) << w.cm << " in " << w.seconds;
    EXPECT_FALSE(pad_trigger_ok(1)) << "a weapon that fires once a pull";
    EXPECT_TRUE(pad_trigger_ok(2));
}

TEST_F(TourFrames, WatchdogMeasuresTheStageAfterTheWork) {
    // A stage without a body waits; past 40 s it is stuck, on a screen with no name "?".
    enter(19);
    app.screen = Screen(77);
    call_at(40.0);
    EXPECT_FALSE(app.quit);
    call_at(41.0);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.autotest_shot, "stuck");
    EXPECT_TRUE(run().finished);
    const std::string log = log_text();
    EXPECT_NE(log.find("[error] autotest: stuck at stage 19 on ?"), std::string::npos) << log;
    // The stuck stage is counted, and the program says so by its exit.
    EXPECT_NE(log.find("[error] autotest: finished at stage 19: 1 checks failed"), std::string::npos) << log;
    EXPECT_EQ(app.exit_status, kTourFailedStatus);
}

TEST_F(TourFrames, AStageEnteredLateIsNotStuck) {
    // Stage 1 moves on after 45 s on its screen: the new stage has had no time, the run goes on.
    enter(1);
    app.screen = Screen::servers;
    call_at(45.0);
    EXPECT_EQ(app.autotest_stage, 2);
    EXPECT_FALSE(app.quit);
    EXPECT_EQ(app.autotest_shot, "02_servers");
}

TEST_F(TourFrames, WindowActsOnceAndSaysHowLate) {
    TourCall c{app, run(), 308, 0, false};
    enter(308);
    c.t = 0.4;
    EXPECT_FALSE(c.window(0, 0.5, 0.6));
    c.t = 0.75;  // one slow frame past the whole window
    EXPECT_TRUE(c.window(0, 0.5, 0.6));
    c.t = 0.8;
    EXPECT_FALSE(c.window(0, 0.5, 0.6));  // once
    app.now += 1;
    enter(308);  // a stage entered again acts again
    c.t = 0.55;
    EXPECT_TRUE(c.window(0, 0.5, 0.6));
    EXPECT_NE(log_text().find("window acted at 0.75 s, 0.15 s late"), std::string::npos);
}

TEST_F(TourFrames, FailMarksAreCountedIntoTheLastLine) {
    TourCall c{app, run(), 5, 0, false};
    c.say(eng::log::info, "one%s", mark(true));
    c.say(eng::log::info, "two%s", mark(false));
    c.say(eng::log::info, "three is %s", "NOT found  <-- FAILED");
    EXPECT_EQ(run().fails, 2);
    enter(5);
    app.quit = true;  // the tour's own end, say
    call_at(0.1);
    EXPECT_NE(log_text().find("[error] autotest: finished at stage 5: 2 checks failed"), std::string::npos);
    EXPECT_EQ(app.exit_status, kTourFailedStatus);
}

TEST_F(TourFrames, ProbesThatFailWhenWhatTheyNameIsNotSo) {
    // The credits' donors and testers are counted under their own headings.
    enter(31);
    call_at(0.9);
    EXPECT_EQ(app.autotest_stage, 32);
    EXPECT_EQ(run().fails, 0);

    // The room is checked against the map asked for: the same passes, another fails.
    struct Room {
        const char* plays;
        int fails;
    };
    for (const Room& r : {Room{"crossroad", 0}, Room{"missile", 1}}) {
        app.screen = Screen::room;
        run().room_map = "crossroad";
        proto::RoomState room;
        room.settings.map = r.plays;
        app.session.room_state = room;
        const int32_t before = run().fails;
        enter(8);
        call_at(1.6);
        EXPECT_EQ(app.autotest_stage, 9);
        EXPECT_EQ(run().fails - before, r.fails) << r.plays;
    }

    // ... and the map the match then plays, which a server may swap at the start.
    struct Match {
        const char* plays;  // nullptr: no world
        int fails;
    };
    for (const Match& r : {Match{"crossroad", 0}, Match{"nuclear", 1}, Match{nullptr, 1}}) {
        run().room_map = "crossroad";
        app.world.reset();
        if (r.plays) with_world().room.map = r.plays;
        app.screen = Screen::loading;
        const int32_t before = run().fails;
        enter(11);
        call_at(0.1);
        EXPECT_EQ(app.autotest_stage, 12);
        EXPECT_EQ(run().fails - before, r.fails) << (r.plays ? r.plays : "no load");
    }
    app.world.reset();

    // The staff calendar: a Christmas event is picked, made from its template on a calendar with
    // none, and a calendar that never came fails.
    auto& edit = app.ui_state->rewards_edit;
    struct Calendar {
        bool present;
        std::vector<uint8_t> themes;
        int32_t selected;
        int fails;
    };
    const Calendar calendars[] = {
        {true, {1, 2, 1, 3}, 2, 0},  // the last Christmas one
        {true, {}, 0, 0},            // a fresh service: one is made
        {true, {2, 5}, 2, 0},
        {false, {}, 7, 1},
    };
    for (const Calendar& k : calendars) {
        edit = {};
        edit.present = k.present;
        edit.selected_event = 7;
        for (uint8_t theme : k.themes) edit.copy.events.push_back(builtin_event(theme, 1798761600));
        const int32_t before = run().fails;
        enter(329);
        call_at(1.3);
        EXPECT_EQ(app.autotest_stage, 330);
        EXPECT_EQ(edit.selected_event, k.selected) << k.themes.size();
        if (k.present) {
            EXPECT_EQ(edit.copy.events.at(size_t(k.selected)).theme, 1);
        }
        EXPECT_EQ(run().fails - before, k.fails) << k.themes.size();
    }
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: the credits name 6 who donated and "), std::string::npos) << log;
    EXPECT_NE(log.find("autotest: the room plays missile, not the crossroad asked  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("autotest: the match plays nuclear, not the crossroad asked  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("the calendar lists 0 events; a Christmas one made from its template"), std::string::npos);
    EXPECT_NE(log.find("the events calendar never came  <-- FAILED"), std::string::npos);
}

TEST_F(TourFrames, BuiltInPasswordOnlyForThisMachine) {
    // The form filled against this machine: the built-in password, never in the log.
    enter(2);
    call_at(0.0);
    EXPECT_EQ(app.autotest_stage, 3);
    EXPECT_EQ(app.ui_state->signin_user, "autotest");
    EXPECT_EQ(app.ui_state->signin_password, "PybKoralinx#4");
    EXPECT_EQ(app.ui_state->signin_password2, "PybKoralinx#4");
    EXPECT_TRUE(app.ui_state->signin_open && app.ui_state->create_account);
    // Elsewhere without --pass: the run ends at once, the form left empty.
    base("https://kesl.example.org/");
    app.ui_state->signin_password.clear();
    enter(2);
    call_at(0.0);
    EXPECT_TRUE(app.quit);
    EXPECT_TRUE(app.ui_state->signin_password.empty());
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: give --pass for a web service that is not on this machine  <-- FAILED"),
              std::string::npos);
    EXPECT_EQ(log.find("PybKoralinx"), std::string::npos);
}

TEST_F(TourFrames, TakenNameSignsInAndOtherErrorsAreFailures) {
    enter(4);
    app.ui_state->signin_user = "autotest";
    app.ui_state->signin_password = "secret-pass";
    app.ui_state->create_account = true;
    app.ui_state->form_error = "That user name is taken.";
    call_at(0.1);
    EXPECT_FALSE(app.ui_state->create_account);
    EXPECT_EQ(requests_to("v1/session"), 1u);
    EXPECT_EQ(requests_to("v1/account/create"), 0u);
    app.ui_state->form_error = "The service is down.";
    call_at(0.2);
    EXPECT_TRUE(app.ui_state->form_error.empty());
    EXPECT_EQ(app.autotest_stage, 4);  // waits on
    EXPECT_EQ(run().fails, 1);
}

TEST_F(TourFrames, CodeNameOnceRoleOnceThenTheJoin) {
    enter(4);
    app.options.server = "127.0.0.1:9";
    app.ui_state->signin_user = "autotest";
    app.screen = Screen::codename;
    call_at(1.1);
    call_at(1.2);
    EXPECT_EQ(requests_to("v1/account/codename"), 1u);
    EXPECT_EQ(app.autotest_shot, "04_code_name");
    // Signed in on the server list: the role is asked once, on this machine, then the join.
    app.session.web.signed_in = true;
    app.screen = Screen::servers;
    call_at(0.6);
    EXPECT_EQ(requests_to("v1/dev/role"), 1u);
    EXPECT_EQ(app.autotest_stage, 4);
    EXPECT_LT(app.now - app.autotest_stage_since, 1e-9);  // the clock restarted
    call_at(0.4);
    EXPECT_EQ(app.autotest_stage, 4);
    call_at(0.6);
    EXPECT_EQ(app.autotest_stage, 5);
    EXPECT_EQ(requests_to("v1/dev/role"), 1u);
    EXPECT_EQ(app.session.server_address, "127.0.0.1:9");
}

TEST_F(TourFrames, NoRoleAskedOfAServiceElsewhere) {
    base("https://kesl.example.org/");
    enter(4);
    app.options.server = "127.0.0.1:9";
    app.session.web.signed_in = true;
    app.screen = Screen::servers;
    call_at(0.6);
    EXPECT_EQ(app.autotest_stage, 5);
    EXPECT_EQ(requests_to("v1/dev/role"), 0u);
}

TEST_F(TourFrames, PackOfferAnsweredOnceAndTheDownloadHoldsTheClock) {
    enter(5);
    Session::PackPlan plan;
    plan.packs.push_back({"one", std::string(64, 'a'), 1000, false});
    plan.bytes_to_download = 1000;
    plan.asking = true;
    app.session.pack_plan = plan;
    app.session.join_step = JoinAsking;
    call_at(2.0);
    EXPECT_EQ(app.autotest_shot, "04b_packs_asked");
    EXPECT_FALSE(app.session.pack_offer_waiting());
    EXPECT_LT(app.now - app.autotest_stage_since, 1e-9);
    app.autotest_shot.clear();
    call_at(0.5);
    EXPECT_TRUE(app.autotest_shot.empty());  // asked once
    // However long the download runs, the watchdog is held off.
    app.session.join_step = JoinDownloading;
    call_at(39.0);
    call_at(39.0);
    EXPECT_FALSE(app.quit);
    app.session.join_step = JoinReadySent;
    app.session.pack_plan.reset();
    app.screen = Screen::channels;
    call_at(1.3);
    EXPECT_EQ(app.autotest_stage, 6);
    ASSERT_FALSE(sent.empty());
    proto::JoinChannel join;
    ASSERT_TRUE(proto::decode(sent.back(), join));
    EXPECT_EQ(join.channel, 10);
    EXPECT_NE(log_text().find("autotest: the server's packs: 1, 1000 bytes to download"), std::string::npos);
}

TEST_F(TourFrames, SeriesChoiceAndTheMainRunsOptions) {
    app.screen = Screen::lobby;
    app.options.join = true;
    app.options.modes = true;
    enter(6);
    call_at(1.3);
    EXPECT_EQ(app.autotest_stage, 40);
    app.options = LaunchOptions{};
    app.options.autotest = "x";
    enter(6);
    call_at(1.3);
    EXPECT_EQ(app.autotest_stage, 30);
    EXPECT_EQ(app.autotest_shot, "06_lobby");
    EXPECT_TRUE(app.ui_state->options_open);
}

TEST_F(TourFrames, MakeRoomFormThenCreateRoomWithTheMapsMode) {
    app.options.map = "nowhere";
    app.options.daytime = "night";
    enter(38);
    call_at(0.6);
    EXPECT_EQ(app.autotest_stage, 7);
    EXPECT_TRUE(app.ui_state->make_room_open);
    EXPECT_EQ(app.ui_state->room_form.title, "Autotest room");
    EXPECT_EQ(app.ui_state->room_form.night, 1);
    EXPECT_TRUE(app.ui_state->room_time_picked);
    call_at(1.1);
    EXPECT_EQ(app.autotest_stage, 8);
    EXPECT_FALSE(app.ui_state->make_room_open);
    proto::CreateRoom made;
    ASSERT_FALSE(sent.empty());
    ASSERT_TRUE(proto::decode(sent.back(), made));
    EXPECT_EQ(made.settings.map, "nowhere");
    EXPECT_EQ(made.settings.mode, 1);  // no tried mode plays it
    EXPECT_EQ(made.settings.target, 100);
    EXPECT_EQ(made.settings.minutes, 10);
    EXPECT_EQ(made.settings.night, 1);
}

TEST_F(TourFrames, ExpectWaitsForTheRoomToFill) {
    app.screen = Screen::room;
    app.options.expect = 4;
    proto::RoomState room;
    room.seats.resize(2);
    app.session.room_state = room;
    enter(10);
    call_at(0.7);
    call_at(35.0);
    EXPECT_EQ(app.autotest_stage, 10);
    call_at(35.1);
    EXPECT_EQ(app.autotest_stage, 11);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(proto::Msg(sent.front().at(0)), proto::Msg::StartMatch);
}

TEST_F(TourFrames, ItemPurchasesOfTheShop) {
    enter(25);
    app.ui_state->buy_ware = 1010;
    call_at(0.9);
    EXPECT_EQ(app.autotest_stage, 26);
    EXPECT_EQ(app.autotest_shot, "09g_buy_days");
    EXPECT_EQ(app.ui_state->buy_ware, -1);
    EXPECT_EQ(app.ui_state->shop_page, 2);
    EXPECT_EQ(app.ui_state->inventory_tab, 2);
    EXPECT_EQ(app.ui_state->picked, 1031);
}

TEST_F(TourFrames, MatchStartRecordsTheSoundAndTheReportEndsTheRun) {
    // The loading screen photographed; a map that loaded first only said so.
    std::filesystem::create_directories(app.options.autotest);
    app.screen = Screen::loading;
    enter(11);
    call_at(0.1);
    EXPECT_EQ(app.autotest_shot, "10_loading");
    EXPECT_EQ(app.autotest_stage, 12);
    app.screen = Screen::match;
    app.autotest_shot.clear();
    call_at(2.4);
    EXPECT_EQ(app.autotest_stage, 12) << "the match is photographed after 2.5 s";
    call_at(2.6);
    EXPECT_EQ(app.autotest_shot, "11_match");
    EXPECT_EQ(app.autotest_stage, 16);
    // With no world the series goes on by time; --quick ends after the sky.
    app.options.quick = true;
    enter(15);
    call_at(0.6);
    EXPECT_EQ(app.autotest_shot, "13_match_sky");
    EXPECT_EQ(app.autotest_stage, 14);
    call_at(0.4);
    EXPECT_FALSE(app.quit);
    call_at(0.6);
    EXPECT_TRUE(app.quit);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(app.options.autotest) / "match_audio.wav"));
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: recording the match's sound from t "), std::string::npos);
    EXPECT_NE(log.find("autotest: match sound peak 0.00, rms 0.000 (0 voices at the end)"), std::string::npos);
    EXPECT_NE(log.find("autotest: finished at stage 14: 0 checks failed"), std::string::npos);
}

TEST_F(TourFrames, LoadedTooFastAndWindowsThatNeedAWorldWait) {
    app.screen = Screen::match;
    enter(11);
    call_at(0.1);
    EXPECT_EQ(app.autotest_shot, "");
    EXPECT_EQ(app.autotest_stage, 12);
    // The pad and effects stages read nothing without a world, and wait.
    for (const int32_t stage : {210, 60, 67, 80}) {
        enter(stage);
        call_at(11);
        EXPECT_EQ(app.autotest_stage, stage);
    }
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: the map loaded before the loading screen could be photographed"), std::string::npos);
}

TEST_F(TourFrames, PadStagesAgainstTheirBounds) {
    GameWorld& w = with_world();

    // One stage from its first frame to its check, the world changed in between; whether the
    // check's line carried the fail mark.
    auto check = [&](int32_t stage, double at, const std::function<void()>& change) {
        enter(stage);
        call_at(0);
        change();
        app.dt = float(at);  // one frame of play from the first call to the check
        const int32_t before = run().fails;
        call_at(at);
        EXPECT_EQ(app.autotest_stage, stage + 1) << stage;
        return run().fails > before;
    };
    struct Turn {
        float degrees;
        bool fails;
    };
    // Checked 0.6 s in, a frame late: 120..360 degrees a second is 72..216 degrees; 200 folds to -160.
    for (const Turn& r : {Turn{90, false}, Turn{180, false}, Turn{71, true}, Turn{73, false}, Turn{-90, true},
                          Turn{200, true}, Turn{0, true}}) {
        EXPECT_EQ(check(211, 0.6, [&] { w.yaw += r.degrees; }), r.fails) << r.degrees;
        EXPECT_EQ(app.test_pad.rx, 0) << "the pad cleared after the check";
    }
    // A stalled frame: 1.12 s on the wall clock gave the world 0.4 s of play (frames give at most
    // a tenth), in which the stick turned 88 degrees at its rate.
    enter(211);
    call_at(0);
    w.yaw += 88;
    app.dt = 0.4f;
    const int32_t before_stall = run().fails;
    call_at(1.12);
    EXPECT_EQ(run().fails, before_stall) << "turned at its rate through a stall";
    for (const auto& [shots, fails] : {std::pair{1u, true}, std::pair{2u, false}, std::pair{0u, true}})
        EXPECT_EQ(check(212, 0.7, [&, n = shots] { w.shots_fired += n; }), fails) << shots;
    for (const auto& [list, fails] : {std::pair{1, false}, std::pair{-1, true}, std::pair{2, true}})
        EXPECT_EQ(check(215, 0.2, [&, l = list] { w.radio_group = l; }), fails) << list;
    EXPECT_EQ(app.test_pad.buttons, 2u) << "d-pad down pressed for the line";
    EXPECT_TRUE(check(218, 0.3, [&] { w.radio_group = 1; })) << "the list still open";
    EXPECT_FALSE(check(218, 0.3, [&] { w.radio_group = -1; }));
    EXPECT_TRUE(check(218, 0.3, [&] { w.move_state.on_ground = false; })) << "A jumped";
    w.move_state.on_ground = true;

    // Y pressed once in its window, let go after it; the slot must change.
    enter(219);
    call_at(0);
    call_at(0.35);
    EXPECT_EQ(app.test_pad.buttons, 32768u);
    call_at(0.5);
    EXPECT_EQ(app.test_pad.buttons, 0u);
    call_at(0.6);
    EXPECT_EQ(app.test_pad.buttons, 0u) << "once per entry";
    const int32_t before = run().fails;
    call_at(0.9);
    EXPECT_EQ(run().fails, before + 1) << "the slot did not change";
    EXPECT_EQ(app.autotest_stage, 220);

    // A frame that comes after Start's whole window still presses, once; the check waits a frame.
    call_at(0);
    call_at(1.0);
    EXPECT_EQ(app.test_pad.buttons, 16u);
    EXPECT_EQ(app.autotest_stage, 220);
    w.menu_open = 1;
    call_at(1.1);
    EXPECT_EQ(app.test_pad.buttons, 0u);
    EXPECT_EQ(app.autotest_stage, 221);
    app.world.reset();
}

TEST_F(TourFrames, GrenadeStagesGiveUpOrGoOnAsTheyShould) {
    GameWorld& w = with_world();
    // No throwable carried: the series ends with the sound report.
    enter(62);
    call_at(0.6);
    EXPECT_EQ(app.autotest_shot, "26_menu");
    EXPECT_EQ(app.autotest_stage, 14);

    // The flash-bang: its blast seen late (0.3 s on), the picture still taken once, marked when
    // the soldier is not blinded; the fading one 2.2 s after the blast, however long the fuse.
    app.autotest_shot.clear();
    enter(69);
    call_at(2.5);
    EXPECT_EQ(app.autotest_shot, "");
    w.blasts.push_back(Blast{});
    call_at(3.0);
    call_at(3.3);
    EXPECT_EQ(app.autotest_shot, "33_flash_bang");
    EXPECT_EQ(run().fails, 1) << "not blinded";
    app.autotest_shot.clear();
    call_at(5.0);
    EXPECT_EQ(app.autotest_shot, "") << "2.0 s after the blast";
    call_at(5.3);
    EXPECT_EQ(app.autotest_shot, "34_flash_fading");
    EXPECT_EQ(app.autotest_stage, 80);

    // A smoke seen at 6.5 s is not 4 s old at 10 s: the complaint, and on to the flash-bang.
    w.blasts.clear();
    enter(67);
    call_at(6.0);
    w.smokes.push_back(SmokeCloud{});
    call_at(6.5);
    call_at(7.6);
    EXPECT_EQ(app.autotest_shot, "31_smoke_building");
    call_at(10.1);
    EXPECT_EQ(app.autotest_stage, 68);
    EXPECT_EQ(run().fails, 2);
    app.world.reset();
    const std::string log = log_text();
    EXPECT_NE(log.find("autotest: no grenade in the loadout to throw"), std::string::npos);
    EXPECT_NE(log.find("you are NOT blinded  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("the flash's 0.06-0.20 s picture came 0.10 s late"), std::string::npos);
    EXPECT_NE(log.find("autotest: the smoke grenade never went off  <-- FAILED"), std::string::npos);
}

}  // namespace
}  // namespace lkv
