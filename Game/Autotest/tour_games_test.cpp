// The games and kill-mark series: what they compute, and their stages in headless calls with the
// game messages they send as the session's observer sees them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/Autotest/tour_games.h"
#include "Game/Autotest/tour_test_frames.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Lobby/lobby_logic.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/UI/Staff/staff_logic.h"

namespace lkv {
namespace {

// One bit for each of the twelve game types, numbers 0 to 11.
constexpr uint16_t kTwelve = 0x0FFF;

TEST(TourGames, TheEditSwitchesOffThreeGameTypesAndOneMap) {
    const GamesConfig edit = games_edit();
    // Bits 6, 10 and 11: 64 + 1024 + 2048.
    EXPECT_EQ(edit.modes_off, 3136);
    EXPECT_EQ(edit.maps_off, std::vector<std::string>{"killhouse"});
    EXPECT_FALSE(edit.map_on("killhouse"));
    EXPECT_TRUE(edit.map_on("allrandom"));
    struct Row {
        uint16_t modes_off;
        int played;
    };
    // Each row is a mask of types switched off and the count left: three bits set leave 12 - 3 =
    // 9.
    const Row rows[] = {
        {3136, 9},     // the edit: the "server plays" count of a server that took it
        {0, 12},       // the restore
        {0xF000, 12},  // bits above the twelve modes count for nothing
        {kTwelve, 0},
        {0x0001, 11},
    };
    for (const Row& r : rows) EXPECT_EQ(modes_played(r.modes_off), r.played) << r.modes_off;
}

TEST(TourGames, OneStepForwardFromOccupy) {
    struct Row {
        uint16_t allowed;
        uint8_t after;
    };
    // These masks are the types allowed, so the edit appears inverted: 0x0FFF without 3136 is
    // 0x03BF. Occupy is 9, and the step skips types whose bit is clear. A mask of 0 does not mean
    // nothing is allowed but that no limit is known, so the step goes to 10.
    const Row rows[] = {
        {uint16_t(~3136 & kTwelve), ModeTeamBattle},                 // 10 and 11 off: wraps to 0
        {uint16_t(kTwelve & ~(1u << ModeHorror2)), ModePirate},      // only 10 off
        {0, ModeHorror2},                                            // nothing said: every mode
        {uint16_t(1u << ModeOccupy), ModeOccupy},                    // Occupy alone stays
        {uint16_t(1u << ModeSniper | 1u << ModeOccupy), ModeSniper}, // wraps past 0..2
    };
    for (const Row& r : rows) EXPECT_EQ(mode_after_occupy(r.allowed), r.after) << r.allowed;
}

TEST(TourGames, KillMarkPictureNames) {
    struct Row {
        int32_t index;
        const char* name;
        const char* picture;
    };
    // In the third row the six dots and slashes and the space each become '_', which with the one
    // after the number makes seven in a row. The last name holds a backslash and an 'n', not a
    // line break.
    const Row rows[] = {
        {0, "HEADSHOT", "K00_HEADSHOT"},
        {3, "REVENGEKILL_CENTERIMAGE", "K03_REVENGEKILL_CENTERIMAGE"},
        {12, "../../x y", "K12_______x_y"},  // a name never walks out of the tour's folder
        {30, "Z-DIE\\n", "K30_Z-DIE_n"},
    };
    for (const Row& r : rows) EXPECT_EQ(kill_mark_picture(r.index, r.name), r.picture);
    // "K01_" is 4 characters, and the 200 letters are cut to 48.
    EXPECT_EQ(kill_mark_picture(1, std::string(200, 'A')).size(), 4u + 48u);
}

// Puts the app where the series starts: in the lobby, with the right to edit games, a server state
// with nothing off, and two maps in the catalogue. No server answers here, so a test plays its
// part through server_has().
class TourGamesFrames : public TourFrames {
protected:
    TourGamesFrames() {
        app.screen = Screen::lobby;
        app.session.games_may_edit = true;
        app.session.games_state = GamesConfig{};
        MapCatalogue& maps = map_catalogue(app);
        // The killhouse must be in the catalogue: stage 1503 logs a failure when it is no map of
        // the form's type even with nothing switched off.
        for (const char* key : {"killhouse", "missile"}) {
            MapTraits t;
            t.key = key;
            t.flags = MapTraits::TeamSpawns;
            maps.map_catalogue.push_back(t);
        }
    }
    // Picks the games edits out of all messages sent so far, in order, by the first byte and a
    // successful decode. Nothing is removed from the list, so the sizes the tests expect are
    // running totals.
    std::vector<GamesConfig> games_sent() const {
        std::vector<GamesConfig> out;
        for (const auto& m : sent) {
            proto::GamesEdit edit;
            if (proto::Msg(m.at(0)) == proto::Msg::GamesEdit && proto::decode(m, edit)) out.push_back(edit.games);
        }
        return out;
    }
    // The server's answer: its GamesState brings the session up to what it took.
    void server_has(const GamesConfig& games) { app.session.games_state = games; }
};

// The map lists are compared as vectors, so their order counts too.
bool same(const GamesConfig& a, const GamesConfig& b) { return a.modes_off == b.modes_off && a.maps_off == b.maps_off; }

TEST_F(TourGamesFrames, TheEditThenItsRestoreAsSent) {
    UiState& ui = *app.ui_state;
    // Set beforehand so that the stage's clearing of it can be seen.
    ui.games_loaded = true;
    enter(1500);
    // This call is the stage's fresh one and comes before its 1.2 s wait, so it opens the tab but
    // takes no picture.
    call_at(0.1);
    EXPECT_TRUE(ui.staff_open);
    EXPECT_EQ(ui.staff_tab, 8);
    EXPECT_FALSE(ui.games_loaded);
    call_at(1.3);
    EXPECT_EQ(app.autotest_shot, "G1_games_tab");
    EXPECT_EQ(app.autotest_stage, 1501);
    EXPECT_TRUE(same(ui.games_copy, games_edit()));
    // The edit is so far only in the tab's copy; stage 1501 is the one that sends it.
    EXPECT_TRUE(games_sent().empty());

    call_at(0.9);
    EXPECT_EQ(app.autotest_shot, "G2_games_changed");
    ASSERT_EQ(games_sent().size(), 1u);
    EXPECT_TRUE(same(games_sent()[0], games_edit()));
    EXPECT_EQ(app.autotest_stage, 1502);

    // Without this answer the stage would still see nothing switched off and log a failure.
    server_has(games_edit());
    call_at(1.6);
    EXPECT_EQ(app.autotest_shot, "G3_games_saved");
    EXPECT_FALSE(ui.staff_open);
    EXPECT_TRUE(ui.make_room_open);
    EXPECT_EQ(ui.room_form.mode, ModePirate);
    EXPECT_EQ(ui.room_form.map, "pirate");
    // The title is that of the standard settings, which shows that only mode and map were changed.
    EXPECT_EQ(ui.room_form.title, "Let's play!");

    // Moves the form off Pirate Mode, which the server now has off. Without it stage 1503 would
    // find the form on a type that is off, as the next test shows.
    check_form_mode(ui.room_form, app.session.allowed_modes());  // the dialog's frame
    call_at(1.3);
    EXPECT_EQ(app.autotest_shot, "G4_make_room");
    EXPECT_FALSE(ui.make_room_open);
    ASSERT_EQ(games_sent().size(), 2u);
    EXPECT_TRUE(same(games_sent()[1], GamesConfig{}));
    EXPECT_EQ(app.autotest_stage, 1504);

    server_has(GamesConfig{});
    call_at(1.6);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(games_sent().size(), 2u);  // restored already: nothing more at the end
    const std::string log = log_text();
    EXPECT_NE(log.find("games: the tab is offered"), std::string::npos);
    // The line break right after the text matters: a failure mark would stand between the two and
    // the search would miss.
    EXPECT_NE(log.find("the server plays 9 game types, 1 map(s) off\n"), std::string::npos);
    EXPECT_NE(log.find("Make Room opened on Team Battle; the killhouse is not listed"), std::string::npos);
    EXPECT_NE(log.find("after Occupy the selector goes to Team Battle\n"), std::string::npos);
    EXPECT_NE(log.find("back to every game type and map\n"), std::string::npos);
    // Covers the checks not searched for by name as well, such as the killhouse being a map of the
    // form's type.
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
}

// What each check says of a server or dialog that did not follow.
TEST_F(TourGamesFrames, ChecksFailWhenTheServerOrTheDialogDidNot) {
    // Without the right the tab check fails, but the stages go on, so the later checks can be made
    // to fail in the same run.
    app.session.games_may_edit = false;
    enter(1500);
    call_at(0.1);
    call_at(1.3);
    call_at(0.9);
    // The mode mask matches the edit and the map list is empty, so the failure comes from the map
    // alone: 9 types, 0 maps off.
    GamesConfig partial = games_edit();
    partial.maps_off.clear();
    server_has(partial);  // took the types, not the map
    call_at(1.6);
    // The dialog never drew: still on Pirate Mode, which is off; the map not on at all.
    GamesConfig listed = games_edit();
    listed.maps_off.clear();
    server_has(listed);
    // No dialog frame was called, so the form is still on Pirate Mode as stage 1502 left it.
    call_at(1.3);
    call_at(1.6);  // the server still has the edit
    const std::string log = log_text();
    EXPECT_NE(log.find("the tab is not offered  <-- FAILED"), std::string::npos);
    EXPECT_NE(log.find("the server plays 9 game types, 0 map(s) off  <-- FAILED"), std::string::npos);
    // The searched text stops before "is listed" or "is not listed", so either ending passes.
    EXPECT_NE(log.find("Make Room opened on Pirate Mode  <-- FAILED; the killhouse"), std::string::npos);
    EXPECT_NE(log.find("back to every game type and map  <-- FAILED"), std::string::npos);
}

TEST_F(TourGamesFrames, ARunEndingAfterTheEditPutsTheServersGamesBack) {
    // A state unlike both the edit and the default, so putting it back cannot be mistaken for
    // either.
    GamesConfig found;
    found.modes_off = 1u << ModeSniper;
    found.maps_off = {"missile"};
    server_has(found);
    enter(1500);
    call_at(0.1);
    call_at(1.3);
    app.quit = true;  // before the edit went out: nothing to put back
    // The stage is 1501 by now but its send has not happened, so games_to_restore is still empty
    // and the end of the run has nothing to send.
    call_at(0.1);
    EXPECT_TRUE(games_sent().empty());

    app.quit = false;
    // The run has already finished once; clearing this and quit lets the same fixture go on from
    // stage 1501.
    run().finished = false;
    enter(1501);
    call_at(0.9);
    ASSERT_EQ(games_sent().size(), 1u);
    server_has(games_edit());
    app.quit = true;  // the watchdog or a window closed
    call_at(0.2);
    ASSERT_EQ(games_sent().size(), 2u);
    // The second message is the state found before the edit, with the sniper type and "missile"
    // off, not the default with everything on.
    EXPECT_TRUE(same(games_sent()[1], found));
    EXPECT_FALSE(run().games.games_to_restore);
    EXPECT_NE(log_text().find("the server's games put back as the run found them"), std::string::npos);
}

TEST_F(TourGamesFrames, TheKillMarkRoomRequest) {
    struct Row {
        const char* map_option;
        const char* map;
    };
    // An empty option falls back to "crossroad"; a named map is taken as it is.
    const Row rows[] = {{"", "crossroad"}, {"missile_night", "missile_night"}};
    for (const Row& r : rows) {
        sent.clear();
        app.options.map = r.map_option;
        enter(950);
        // Below the stage's 0.5 s wait, so no request may have gone out; the next call at 0.6
        // sends exactly one.
        call_at(0.4);
        EXPECT_TRUE(sent.empty());
        call_at(0.6);
        EXPECT_EQ(app.autotest_stage, 951);
        proto::CreateRoom made;
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_TRUE(proto::decode(sent.back(), made));
        EXPECT_EQ(made.settings.title, "Autotest kill marks");
        EXPECT_EQ(made.settings.mode, ModeTeamDeathmatch);
        EXPECT_EQ(made.settings.map, r.map);
        EXPECT_EQ(made.settings.target, 100);
        EXPECT_EQ(made.settings.minutes, 10);
        EXPECT_EQ(made.settings.bots, 0);
        EXPECT_EQ(made.settings.night, is_night_map(r.map) ? 1 : 0);
    }
    EXPECT_EQ(kill_marks_room("missile_night").night, 1);
}

// Table sizes against the count the series ends at: the first index without a mark, never past
// the HUD's 31 staged numbers, and a loud line when no mark was shown at all.
TEST_F(TourGamesFrames, TheKillMarkCountEndsAtTheFirstIndexWithoutAMark) {
    struct Row {
        int effects;
        int photographed;
        bool fails;
    };
    // The 40-entry row meets the limit of 31 before its table ends; the empty table ends on its
    // first call and must be marked as failed.
    const Row rows[] = {{3, 3, false}, {40, 31, false}, {0, 0, true}};
    for (const Row& r : rows) {
        app.quit = false;
        run().finished = false;
        GameWorld& w = with_world();
        MatchHudCache& cache = hud_cache(w);
        cache.kill_effects.loaded = true;
        for (int i = 0; i < r.effects; ++i) cache.kill_effects.effects.push_back(KillEffect{"MARK" + std::to_string(i)});
        app.screen = Screen::match;
        enter(952);
        call_at(3.1);
        ASSERT_EQ(app.autotest_stage, 953);
        int shots = 0;
        // The guard keeps a series that does not end from hanging the test; 64 is well above the
        // 31 marks and the closing call.
        for (int guard = 0; guard < 64 && !app.quit; ++guard) {
            // The fresh call at 0 stages the mark. Past the last one it sets quit instead, so the
            // loop leaves before expecting a picture.
            call_at(0);
            if (app.quit) break;
            EXPECT_EQ(w.kill_effect_key, "MARK" + std::to_string(shots));  // staged as a kill shows it
            EXPECT_EQ(w.kill_effect_time, app.now);
            // Emptied so that a picture taken too early, at 0.7 instead of after 0.75, would show.
            app.autotest_shot.clear();
            call_at(0.7);
            EXPECT_TRUE(app.autotest_shot.empty());
            call_at(0.8);
            EXPECT_EQ(app.autotest_shot, kill_mark_picture(shots, "MARK" + std::to_string(shots)));
            ++shots;
        }
        EXPECT_TRUE(app.quit);
        EXPECT_EQ(shots, r.photographed);
        EXPECT_EQ(run().games.kill_mark, r.photographed);
        // Drops the world so the next row starts with its own HUD cache and mark table.
        app.world.reset();
    }
    // The log runs over all three rows, so each row's closing line is looked for here once.
    const std::string log = log_text();
    EXPECT_NE(log.find("kill marks: 3 photographed\n"), std::string::npos);
    EXPECT_NE(log.find("kill marks: 31 photographed\n"), std::string::npos);
    EXPECT_NE(log.find("kill marks: 0 photographed  <-- FAILED"), std::string::npos);
}

TEST_F(TourGamesFrames, AWorldTheHudNeverTookUpShowsNoMark) {
    GameWorld& w = with_world();
    // Asked before hud_cache() is called for this world, so there is no mark table to read yet.
    EXPECT_EQ(w.show_kill_mark(0), std::nullopt);
    hud_cache(w).kill_effects.loaded = true;
    hud_cache(w).kill_effects.effects.push_back(KillEffect{"HEADSHOT"});
    // One entry makes 0 the single valid index; -1 and 1 are the values just outside it on both
    // sides.
    EXPECT_EQ(w.show_kill_mark(-1), std::nullopt);
    EXPECT_EQ(w.show_kill_mark(1), std::nullopt);
    EXPECT_EQ(w.show_kill_mark(0), std::optional<std::string>("HEADSHOT"));
    EXPECT_EQ(w.kill_effect_key, "HEADSHOT");
    app.world.reset();
}

}  // namespace
}  // namespace lkv
