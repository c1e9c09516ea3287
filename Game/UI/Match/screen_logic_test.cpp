// What the HUD pass and the match screens decide, as tables: the pass's steps in each situation,
// menus, score board order and places, death-screen lines, the round panel, the net graph, the
// result screen's reward lines and count-down, the loading tips and the vote banner's expiry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Client/App/ui_state.h"
#include "Game/Client/Session/session.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sprays.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/UI/Match/screen_logic.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using match_hud::HudStep;
using testing::WorldRig;

// Adds a living soldier or overwrites the one with this id. The map key and the id field are set
// together because the orders under test compare the field.
GameWorld::Soldier& add_row(GameWorld& w, uint32_t id, uint8_t team, uint16_t points = 0, uint16_t kills = 0,
                        uint16_t deaths = 0) {
    GameWorld::Soldier& s = w.soldiers[id];
    s.id = id;
    s.name = "S" + std::to_string(id);
    s.team = team;
    s.alive = 1;
    s.points = points;
    s.kills = kills;
    s.deaths = deaths;
    return s;
}

size_t step_count(const std::vector<HudStep>& steps, HudStep s) { return size_t(std::count(steps.begin(), steps.end(), s)); }

// False when either step is missing, so a passing check also proves that both were drawn.
bool comes_before(const std::vector<HudStep>& steps, HudStep a, HudStep b) {
    const auto ia = std::find(steps.begin(), steps.end(), a), ib = std::find(steps.begin(), steps.end(), b);
    return ia != steps.end() && ib != steps.end() && ia < ib;
}

// Gives each test a ready world with local player 1 alive and in the soldier list. The tests then
// change single flags and call steps again, which builds the list afresh from the world as it
// stands.
class Pass : public ::testing::Test {
protected:
    Pass() : w(rig.make()) {
        w.ready = 1;
        w.local_id = 1;
        add_row(w, 1, 0);
        w.alive = 1;
    }
    std::vector<HudStep> steps(bool damage_numbers = false) { return match_hud::hud_steps(w, rig.now, damage_numbers); }
    // Must be declared before w: members are initialised in this order, and w is bound to what
    // rig.make() returns.
    WorldRig rig;
    GameWorld& w;
};

TEST_F(Pass, NothingBeforeReadyAndOnlyTheBarDuringPlayback) {
    w.ready = 0;
    // The menu is open to show that not even the menu step gets past an unready world, nor past
    // playback further down.
    w.menu_open = 1;
    EXPECT_TRUE(steps().empty());
    w.ready = 1;
    w.playback = 1;
    // Playback is tested before the reduced HUD, so hiding the HUD does not remove the bar.
    w.hud_hidden = 1;
    EXPECT_EQ(steps(), std::vector<HudStep>{HudStep::SpectatorBar});
}

TEST_F(Pass, TheFullHudInItsOrderWithTheMenuLast) {
    w.menu_open = 1;
    const std::vector<HudStep> s = steps(true);
    // With no flash, smoke or scope set, the first step of the full HUD leads the list.
    EXPECT_EQ(s.front(), HudStep::DamageArrow);
    EXPECT_EQ(s.back(), HudStep::MatchMenu);
    EXPECT_TRUE(comes_before(s, HudStep::Radar, HudStep::KillFeed));
    EXPECT_TRUE(comes_before(s, HudStep::Status, HudStep::SlotBar));
    EXPECT_TRUE(comes_before(s, HudStep::RoundResult, HudStep::NetGraph));
    EXPECT_TRUE(comes_before(s, HudStep::Notice, HudStep::UndeadChoice));
    EXPECT_EQ(step_count(s, HudStep::DamageNumbers), 1u);
    EXPECT_EQ(step_count(s, HudStep::DeathScreen), 0u);  // alive
    EXPECT_EQ(step_count(s, HudStep::ScoreBoard), 0u);
    // Not spawned yet: no death screen; down: no status, ammunition or undead HUD, and the death
    // screen.
    w.alive = 0;
    // Being not alive is not enough: there is neither a death record nor a death time yet.
    EXPECT_EQ(step_count(steps(), HudStep::DeathScreen), 0u);
    // Any time from 0 up counts as having gone down, even without a death record.
    w.death_time = rig.now - 1;
    const std::vector<HudStep> down = steps();
    // The counts are unsigned, so a sum of 0 means that each of the three is absent.
    EXPECT_EQ(step_count(down, HudStep::Status) + step_count(down, HudStep::Ammo) + step_count(down, HudStep::UndeadHud), 0u);
    EXPECT_EQ(step_count(down, HudStep::DeathScreen), 1u);
    // The match over: the score board instead of the death screen, and no damage numbers.
    w.match_over = 1;
    // Damage numbers are asked for here, so their absence comes from the score board being up.
    const std::vector<HudStep> over = steps(true);
    EXPECT_EQ(step_count(over, HudStep::DeathScreen) + step_count(over, HudStep::DamageNumbers), 0u);
    EXPECT_EQ(step_count(over, HudStep::ScoreBoard), 1u);
}

TEST_F(Pass, TheReducedHudKeepsChatScoresMissionChoiceNoticeAndMenu) {
    w.hud_hidden = 1;
    w.scores_held = 1;
    w.objective_held = 1;
    w.menu_open = 1;
    // Compares the whole list, so an extra step or a changed order fails too. The score board and
    // the mission stand side by side here.
    EXPECT_EQ(steps(), (std::vector<HudStep>{HudStep::Chat, HudStep::ScoreBoard, HudStep::Mission,
                                             HudStep::UndeadChoice, HudStep::Notice, HudStep::MatchMenu}));
    // In the full HUD the mission panel gives way to the score board.
    w.hud_hidden = 0;
    const std::vector<HudStep> full = steps();
    EXPECT_EQ(step_count(full, HudStep::Mission), 0u);
    w.scores_held = 0;
    // The tour's score board must push the mission out just as the held one does.
    w.tour_score = 1;
    EXPECT_EQ(step_count(steps(), HudStep::Mission), 0u);
    w.tour_score = 0;
    EXPECT_EQ(step_count(steps(), HudStep::Mission), 1u);
}

TEST_F(Pass, VeilsFlashAndOnePerNearSmokeUnlessTheRoleSaysNone) {
    w.camera.eye = {0, 0, 0};
    // Distances of 399, 300 and 400 from the eye: the limit is strict, so the cloud at exactly 400
    // gives no veil and two remain.
    w.smokes = {SmokeCloud{{0, 0, 399}, 1e9, 0}, SmokeCloud{{300, 0, 0}, 1e9, 0}, SmokeCloud{{0, 400, 0}, 1e9, 0}};
    w.flash_until = rig.now + 0.5;
    std::vector<HudStep> s = steps();
    EXPECT_EQ(s.front(), HudStep::FlashVeil);
    EXPECT_EQ(step_count(s, HudStep::SmokeVeil), 2u);
    // A flash that ends exactly now is already over, since the comparison is strict.
    w.flash_until = rig.now;
    ModeSoldier mine;
    mine.id = 1;
    // The same smoke is still near; bit 0x80 on the local player's entry alone removes its veils.
    mine.effects = 0x80;
    w.mode_soldiers = {mine};
    s = steps();
    EXPECT_EQ(step_count(s, HudStep::SmokeVeil) + step_count(s, HudStep::FlashVeil), 0u);
}

TEST_F(Pass, TheUndeadChoiceHoldsTheDeathScreenBack) {
    w.alive = 0;
    w.death_time = rig.now - 1;
    ModeSoldier mine;
    mine.id = 1;
    // Bit 0x40 without undead_chosen is the state in which the choice is still open.
    mine.effects = 0x40;
    w.mode_soldiers = {mine};
    EXPECT_EQ(step_count(steps(), HudStep::DeathScreen), 0u);
    w.undead_chosen = 1;
    EXPECT_EQ(step_count(steps(), HudStep::DeathScreen), 1u);
    // The tour's staged undead: held back exactly while its choice is open.
    w.preview_undead = 3;
    w.preview_select = 1;
    EXPECT_EQ(step_count(steps(), HudStep::DeathScreen), 0u);
    w.preview_select = 0;
    EXPECT_EQ(step_count(steps(), HudStep::DeathScreen), 1u);
    // The staged undead has no ammunition block.
    w.alive = 1;
    // A staged undead counts as undead for local_is_undead, even though its role entry does not
    // say so.
    EXPECT_EQ(step_count(steps(), HudStep::Ammo), 0u);
}

// The centre banners wait while the match menu, a dialog or the score board is up; the radio
// menu never shows with the match menu.
TEST_F(Pass, BannersWaitForMenusDialogsAndTheBoard) {
    struct Case {
        const char* what;
        uint8_t menu, scores, over;
        // Points to the dialog flag to raise; null means that the case opens no dialog.
        bool UiState::*dialog;
        bool banners, radio;
    };
    const Case cases[] = {
        {"nothing up", 0, 0, 0, nullptr, true, true},
        {"match menu", 1, 0, 0, nullptr, false, false},
        {"report dialog", 0, 0, 0, &UiState::report_open, false, true},
        {"vote dialog", 0, 0, 0, &UiState::vote_call_open, false, true},
        {"options", 0, 0, 0, &UiState::options_open, false, true},
        {"staff panel", 0, 0, 0, &UiState::staff_open, false, true},
        {"score board held", 0, 1, 0, nullptr, false, true},
        {"match over", 0, 0, 1, nullptr, false, true},
    };
    for (const Case& c : cases) {
        UiState& ui = *rig.app.ui_state;
        // Starts each case from closed dialogs, otherwise the flag raised by the case before would
        // still be set.
        ui = UiState{};
        if (c.dialog) ui.*c.dialog = true;
        w.menu_open = c.menu;
        w.scores_held = c.scores;
        w.match_over = c.over;
        w.radio_group = 1;
        const std::vector<HudStep> s = steps();
        // Asks the rule and the pass separately, so a pass that stopped heeding banners_wait would
        // fail even with the rule intact.
        EXPECT_EQ(match_hud::banners_wait(w), !c.banners) << c.what;
        EXPECT_EQ(step_count(s, HudStep::Banners), c.banners ? 1u : 0u) << c.what;
        // Of these cases only the match menu hides the radio step; dialogs and the score board
        // leave it in place.
        EXPECT_EQ(step_count(s, HudStep::RadioMenu), c.radio ? 1u : 0u) << c.what;
    }
}

// While they wait the banners keep their place in their lives: "ROUND 4" raised just before the
// menu opened is shown in full once it closes; banners long over stay over.
TEST(Banners, AWaitingBannerIsShownAfterward) {
    WorldRig rig;
    GameWorld& w = rig.make();
    double now = 100;
    w.banner = "ROUND 4";
    w.banner_time = 99.5;
    w.round_result = 0;
    w.round_result_time = 99.8;
    // Forty seconds old against a life of 2.5 s, so holding must leave it exactly as it is.
    w.rebirth_time = 60;
    w.centre_lines.push_back(CentreLine{"Rebirth", "Back on your feet", 99});
    // At 5.5 s it is just past the 5 s life of a centre line, close enough to show an end set too
    // late.
    w.centre_lines.push_back(CentreLine{"Old", "gone", 94.5});
    // Plays about ten seconds of frames. Each call passes the time after the step and the length
    // of the step: the banner from 99.5 is 0.6 s old at 100.1, moves to 99.6 and is 0.5 s old
    // again.
    for (; now < 110; now += 0.1) match_hud::hold_banners(w, now + 0.1, 0.1);
    // The tolerance takes up the rounding of many added tenths.
    EXPECT_NEAR(now - w.banner_time, 0.5, 0.05);
    EXPECT_NEAR(now - w.round_result_time, 0.2, 0.05);
    EXPECT_NEAR(now - w.centre_lines[0].time, 1, 0.05);
    // Compared exactly, because a banner that is over must not be written to at all.
    EXPECT_DOUBLE_EQ(w.rebirth_time, 60);
    EXPECT_GT(now - w.centre_lines[1].time, 5);
    match_hud::hold_banners(w, now, -1);  // no hold backwards
    EXPECT_NEAR(now - w.banner_time, 0.5, 0.05);
}

// The net graph's box lies clear of the carried weapons, the ammunition, the status panel, the
// rage bar and the chat entry at every canvas size.
TEST(NetGraph, ItsBoxIsClearOfTheOtherPieces) {
    struct Rect {
        float l, t, r, b;
    };
    // Strict comparisons let two boxes share an edge without counting as an overlap.
    const auto overlap = [](const Rect& a, const Rect& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; };
    // A taller and a wider canvas beside the basic one, because the pieces hang from different
    // edges and move apart or together as the size changes.
    for (const auto& [W, H] : {std::pair{1600.0f, 900.0f}, std::pair{1600.0f, 1280.0f}, std::pair{2133.0f, 900.0f}}) {
        const match_hud::NetGraphBox g = match_hud::net_graph_box(W, H);
        // Raised by 18 at the top so that the text line above the box is covered too.
        const Rect graph{g.left, g.top - 18, g.right, g.bottom};  // with its line
        const Rect others[] = {
            {W - 220, H - 206 - 6 * 34, W, H - 170},  // six carried weapons, 30 and 24 high, with their keys
            {W - 320, H - 170, W, H},                 // the ammunition block
            {0, H - 120, 300, H},                     // the status panel
            {24, H - 176, 214, H - 148},              // the rage bar and its word
            {16, 0.55f * H - 120, 576, 0.55f * H + 56},  // chat lines and entry
            {W - 124, 0.34f * H, W - 28, 0.34f * H + 146},  // the hit-zone figure
        };
        for (const Rect& o : others) EXPECT_FALSE(overlap(graph, o)) << W << " x " << H << " at " << o.l << ", " << o.t;
    }
}

TEST(Menus, ItemsTitlesAndNumbers) {
    EXPECT_EQ(match_hud::match_menu_items(true), 6);
    // Six items at 50 each plus 54 make 354; without the staff item it is 304.
    EXPECT_EQ(match_hud::match_menu_height(6), 354);
    EXPECT_EQ(match_hud::match_menu_items(false), 5);
    EXPECT_EQ(match_hud::match_menu_height(5), 304);
    EXPECT_EQ(match_hud::radio_title(0), "RADIO  Z  Command");
    EXPECT_EQ(match_hud::radio_title(2), "RADIO  C  Reply");
    EXPECT_EQ(match_hud::radio_title(3), "RADIO    Auto");  // no key letter, the name kept
    EXPECT_EQ(match_hud::radio_title(4), "");
    EXPECT_EQ(match_hud::radio_title(-1), "");
    EXPECT_EQ(match_hud::radio_number(0), "1.");
    EXPECT_EQ(match_hud::radio_number(7), "8.");
    // The tenth row is the edge where the number wraps to 0.
    EXPECT_EQ(match_hud::radio_number(9), "0.");
    // Eight rows of 22 plus 40 give 216, and the pad line adds 24.
    EXPECT_EQ(match_hud::radio_panel_height(8, false), 216);
    EXPECT_EQ(match_hud::radio_panel_height(8, true), 240);
}

TEST(ResultBar, ExactFractionsOnlyOnceTheMatchIsOver) {
    WorldRig rig;
    GameWorld& w = rig.make();
    // The expected numbers below belong to a canvas of 1600 by 900, so the size is set first.
    ui::fit_canvas(1600, 900, {});
    // Starting values that no real rectangle here has, to show whether the outputs were written.
    float a = -1, b = -1, c = -1, d = -1;
    EXPECT_FALSE(result_bar_rect(w, a, b, c, d));
    // A refused call leaves the caller's value as it was.
    EXPECT_EQ(a, -1);
    w.match_over = 1;
    ASSERT_TRUE(result_bar_rect(w, a, b, c, d));
    EXPECT_FLOAT_EQ(a, 478);
    EXPECT_FLOAT_EQ(b, 657.04f);
    EXPECT_FLOAT_EQ(c, 478 + 645.12f);
    EXPECT_FLOAT_EQ(d, 797.04f);
}

TEST(ScoreBoard, LayoutsByModeAndTheirFallback) {
    struct Case {
        uint8_t mode;
        const char* picture;
    };
    // Modes 12 and 255 get the same picture as mode 0, which is the fallback for a mode without a
    // layout of its own.
    for (const Case c : {Case{0, "inf/tab/base/team_tab.tga"}, Case{1, "inf/tab/base/deathmatch_tab.tga"},
                         Case{2, "inf/tab/base/priv_tab.tga"}, Case{3, "inf/tab/base/team_tab.tga"},
                         Case{5, "inf/tab/base/ctc_tab.tga"}, Case{6, "inf/tab/base/zombie_tab.tga"},
                         Case{7, "inf/tab/base/prac_tab.tga"}, Case{8, "inf/tab/base/deathmatch_tab.tga"},
                         Case{9, "inf/tab/base/occupy_tab.tga"}, Case{10, "inf/tab/base/zombie2_tab.tga"},
                         Case{11, "inf/tab/base/pirate_tab.tga"}, Case{12, "inf/tab/base/team_tab.tga"},
                         Case{255, "inf/tab/base/team_tab.tga"}})
        EXPECT_STREQ(score_tab_layout(c.mode).picture, c.picture) << int(c.mode);
    EXPECT_EQ(score_tab_layout(9).column_count, 5);
}

TEST(ScoreBoard, TwentyRedRowsGiveEightAndTheBlueListStartsAt278) {
    WorldRig rig;
    GameWorld& w = rig.make();
    w.room.mode = ModeTeamBattle;
    // Points fall from 99 to 80 as the ids rise, so the order by points is also the order by id
    // and the first row must be id 1.
    for (uint32_t id = 1; id <= 20; ++id) add_row(w, id, 0, uint16_t(100 - id));
    add_row(w, 30, 1);
    add_row(w, 31, 2);  // no side: not shown in two lists
    add_row(w, 32, 3);  // observer: never
    const match_hud::ScoreLists lists = match_hud::score_rows(w, score_tab_layout(w.room.mode));
    ASSERT_TRUE(lists.two_lists);
    // Eight red rows and one blue. Red runs from 30 to 262; a ninth row would end at 291, beyond
    // the split at 274.
    ASSERT_EQ(lists.rows.size(), 9u);
    EXPECT_EQ(lists.rows[0].soldier->id, 1u);
    EXPECT_FLOAT_EQ(lists.rows[7].tab_y, 30 + 7 * 29);
    EXPECT_EQ(lists.rows[8].soldier->id, 30u);
    // Blue starts 4 below the split, whatever the number of red rows.
    EXPECT_FLOAT_EQ(lists.rows[8].tab_y, 278);
    // Single Battle: one list, every side but observers.
    w.room.mode = ModeSingleBattle;
    const match_hud::ScoreLists one = match_hud::score_rows(w, score_tab_layout(w.room.mode));
    EXPECT_FALSE(one.two_lists);
    EXPECT_EQ(one.rows.size(), 16u);  // 30 + 16 x 29 = 494; the seventeenth would end at 532
}

TEST(ScoreBoard, ALongNameShrinksToItsRoomDownToTheSmallestSize) {
    struct Case {
        float width, room, size;
    };
    // The third case is 16.24 x 150 / 200 = 12.18. The fourth works out at 6.09 and is lifted to
    // 11.2. The last two must not reach the division.
    const Case cases[] = {
        {100, 150, 16.24f},   // fits
        {150, 150, 16.24f},   // just fits
        {200, 150, 12.18f},   // shrinks to fit
        {400, 150, 11.2f},    // the smallest size, then cut
        {100, -5, 11.2f},     // no room at all
        {0, 150, 16.24f},     // an empty name
    };
    for (const Case& c : cases)
        EXPECT_NEAR(match_hud::fitted_text_size(c.width, 16.24f, c.room, 11.2f), c.size, 0.01f) << c.width << " in " << c.room;
}

TEST(ScoreBoard, OrderByPointsKillsDeathsThenId) {
    WorldRig rig;
    GameWorld& w = rig.make();
    // Each neighbour in the expected order is parted by one key. Id 7 leads on points without a
    // kill, 6 on kills despite nine deaths, 5 on fewer deaths, and 4 precedes 9 by id alone.
    add_row(w, 9, 0, 10, 3, 2);
    add_row(w, 4, 0, 10, 3, 2);
    add_row(w, 5, 0, 10, 3, 1);
    add_row(w, 6, 0, 10, 4, 9);
    add_row(w, 7, 0, 11, 0, 0);
    std::vector<uint32_t> ids;
    for (const GameWorld::Soldier* s : match_hud::score_order(w)) ids.push_back(s->id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{7, 6, 5, 4, 9}));
}

TEST(ScoreBoard, IconsBadgesAndTheGameLine) {
    EXPECT_STREQ(match_hud::ping_icon(79), "inf/ui_ping_green.tga");
    EXPECT_STREQ(match_hud::ping_icon(80), "inf/ui_ping_orange.tga");
    EXPECT_STREQ(match_hud::ping_icon(160), "inf/ui_ping_red.tga");
    EXPECT_STREQ(match_hud::result_icon("YOU WIN"), "inf/tab/icon/win.tga");
    // Only the exact text is recognised; one extra character gives the waiting icon.
    EXPECT_STREQ(match_hud::result_icon("YOU WIN!"), "inf/tab/icon/wait.tga");
    EXPECT_STREQ(match_hud::result_icon("DRAW"), "inf/tab/icon/draw.tga");
    // Bits 0 and 8 are set, and the pictures come from entries 0 and 8 of the table in that order.
    EXPECT_EQ(match_hud::badge_pictures(0x0101),
              (std::vector<const char*>{score_badges()[0].picture, score_badges()[8].picture}));
    EXPECT_STREQ(score_badges()[0].picture, "inf/tab/icon/guerillaevent.tga");
    EXPECT_STREQ(score_badges()[8].picture, "inf/tab/icon/point2x.bmp");
    const std::string team = match_hud::score_game_line(ModeTeamBattle, "Arena", 3, 1, 0);
    EXPECT_EQ(team, "[Game Info] " + std::string(mode_info(ModeTeamBattle).name) + ", Arena   Red 3 : 1 Blue");
    const std::string single = match_hud::score_game_line(ModeSingleBattle, "Arena", 3, 1, 0);
    // The counts are passed in but must not appear, because this mode has no sides.
    EXPECT_EQ(single.find("Red"), std::string::npos);
    const std::string target = match_hud::score_game_line(ModeTeamBattle, "Arena", 0, 0, 7);
    // Looks only for the number and the bracket, so the check does not depend on the mode's label.
    EXPECT_NE(target.find(" 7)"), std::string::npos);
    // A name with a format in it is only text.
    EXPECT_NE(match_hud::score_game_line(ModeSingleBattle, "%s%n", 0, 0, 0).find(", %s%n"), std::string::npos);
}

TEST(DeathScreen, DetailAndHitLines) {
    DeathInfo d;
    d.killer = 5;
    // Health -1 and distance 0 both mean "leave out", so with no flags set the line is empty.
    d.killer_health = -1;
    d.distance = 0;
    EXPECT_EQ(match_hud::death_detail_line(d), "");
    d.flags = proto::Kill::ThroughObstacle | proto::Kill::HeadShot;
    // With health and distance left out, the first flag starts the line and gets no separator.
    EXPECT_EQ(match_hud::death_detail_line(d), "THROUGH A WALL   -   HEADSHOT");
    d.killer_health = 23;
    // Printed without decimals, so 18.4 reads 18.
    d.distance = 18.4f;
    d.flags = proto::Kill::HeadShot;
    EXPECT_EQ(match_hud::death_detail_line(d), "They had 23 HP left   -   18 m away   -   HEADSHOT");
    d.killer_health = -1;
    EXPECT_EQ(match_hud::death_detail_line(d), "18 m away   -   HEADSHOT");
    struct Palette {
        int32_t hp;
        int palette;
    };
    // Both sides of each edge of 1..25, with 0 and the unknown -1 outside it.
    for (const Palette p : {Palette{0, 12}, Palette{1, 19}, Palette{25, 19}, Palette{26, 12}, Palette{-1, 12}}) {
        d.killer_health = p.hp;
        EXPECT_EQ(match_hud::death_detail_palette(d), p.palette) << p.hp;
    }
    // One hit against two, to see the singular and the plural in one line.
    d.taken_hits = 1;
    d.taken_total = 30;
    d.given_hits = 2;
    d.given_total = 77;
    EXPECT_EQ(match_hud::death_hits_line(d), "They hit you 1 time for 30.   You hit them 2 times for 77.");
    EXPECT_EQ(match_hud::death_headline(std::nullopt), "YOU ARE DOWN");
    DeathInfo fell;
    fell.flags = proto::Kill::Fall;
    EXPECT_EQ(match_hud::death_headline(fell), "YOU FELL TOO FAR");
    // A record without the Fall flag gives the self-inflicted text, unlike no record at all.
    EXPECT_EQ(match_hud::death_headline(DeathInfo{}), "YOU TOOK YOURSELF OUT");
}

TEST(DeathScreen, StatusAndSpectating) {
    WorldRig rig;
    GameWorld& w = rig.make();
    w.local_id = 1;
    w.room.mode = ModeTeamDeathmatch;  // respawn
    EXPECT_EQ(match_hud::death_status(w, 0), "Back in 3.0 s");
    // 3 - 1.25 = 1.75, shown with one decimal as 1.8.
    EXPECT_EQ(match_hud::death_status(w, 1.25), "Back in 1.8 s");
    // Past the wait the count stays at 0 and does not go negative.
    EXPECT_EQ(match_hud::death_status(w, 9), "Back in 0.0 s");
    // There is someone to watch and enough time has passed, so only the respawn rule can refuse.
    w.spectated_id = 4;
    EXPECT_FALSE(match_hud::spectating(w, 10));  // a respawn mode never spectates
    w.room.mode = ModeTeamBattle;
    EXPECT_EQ(match_hud::death_status(w, 0), "Waiting for the next round");
    // The limit is strict: at exactly 2.5 s the death screen has not yet given way.
    EXPECT_FALSE(match_hud::spectating(w, 2.5));
    EXPECT_TRUE(match_hud::spectating(w, 2.6));
    w.spectated_id = 0;
    EXPECT_FALSE(match_hud::spectating(w, 10));
    w.room.mode = ModeHorror2;
    // Makes the local player undead without a role entry, which both of the following texts need.
    w.preview_undead = 3;
    // This mode counts from 6 s and not from 3.
    EXPECT_EQ(match_hud::death_status(w, 1), "Back in 5.0 s");
    w.room.mode = ModeHorror;
    // One second is within the first 3 s, so the text comes before any count-down.
    EXPECT_EQ(match_hud::death_status(w, 1), "Rising...");
}

TEST(RoundPanel, FadeRowsReasonsAndWhenItShows) {
    EXPECT_LT(match_hud::round_panel_alpha(0.39), 0);
    // 0.1 s into the rise at four per second gives 0.4.
    EXPECT_NEAR(match_hud::round_panel_alpha(0.5), 0.4f, 1e-5f);
    // The end is included: the panel is fully faded but still counts as shown, unlike at 4.61.
    EXPECT_NEAR(match_hud::round_panel_alpha(4.6), 0.0f, 1e-5f);
    EXPECT_LT(match_hud::round_panel_alpha(4.61), 0);
    EXPECT_LT(match_hud::round_panel_alpha(std::numeric_limits<double>::quiet_NaN()), 0);
    // An unknown reason falls into the default text.
    EXPECT_STREQ(match_hud::round_reason_text(7), "One side surrendered.");
    EXPECT_STREQ(match_hud::round_reason_text(1), "Time ran out: the defenders held.");
    WorldRig rig;
    GameWorld& w = rig.make();
    add_row(w, 1, 0, 0, 5, 3);
    add_row(w, 2, 1, 0, 5, 1);
    add_row(w, 3, 0, 0, 9, 9);
    add_row(w, 4, 1, 0, 1, 0);
    // No deaths but a single kill: kills come first, so this row stays out of the three.
    add_row(w, 5, 3, 0, 50, 0);  // observer
    add_row(w, 6, 0, 0, 5, 1);
    std::vector<uint32_t> ids;
    for (const GameWorld::Soldier* s : match_hud::round_rows(w)) ids.push_back(s->id);
    // Id 3 leads with nine kills. Ids 2 and 6 tie on kills and deaths and go by id; id 1 has the
    // same kills but more deaths and drops out. The observer's 50 kills do not count.
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 2, 6}));
    // 72 plus three rows of 22.
    EXPECT_EQ(match_hud::round_panel_height(ids.size()), 138);
    w.room.mode = ModeTeamDeathmatch;  // no rounds
    EXPECT_FALSE(match_hud::round_panel_due(w));  // no RoundEnd yet either
    // Side 0 is a valid winner, so from here only the mode and the forced flag decide.
    w.round_winner = 0;
    EXPECT_FALSE(match_hud::round_panel_due(w));
    w.round_result_forced = 1;
    EXPECT_TRUE(match_hud::round_panel_due(w));
    w.round_result_forced = 0;
    w.room.mode = ModeTeamBattle;
    EXPECT_TRUE(match_hud::round_panel_due(w));
}

TEST(NetGraph, BarsLowestRateAndSampling) {
    // Above 200 ms the bar stays at its full height.
    EXPECT_FLOAT_EQ(match_hud::net_bar_height(250), 44);
    EXPECT_EQ(match_hud::net_bar_colour(250), 0xDC3C50E6u);
    // 44 x 40 / 200 = 8.8.
    EXPECT_FLOAT_EQ(match_hud::net_bar_height(40), 8.8f);
    EXPECT_EQ(match_hud::net_bar_colour(40), 0xDC46C86Eu);
    EXPECT_EQ(match_hud::net_bar_colour(80), 0xDC3CAAE6u);
    EXPECT_FLOAT_EQ(match_hud::net_bar_height(-1), 0);  // not connected: no bar below the line
    EXPECT_FLOAT_EQ(match_hud::net_bar_height(std::numeric_limits<float>::quiet_NaN()), 0);
    // The leading 0 is no sample and must not win as the smallest.
    EXPECT_FLOAT_EQ(match_hud::lowest_rate({0, 58, 61}), 58);
    EXPECT_FLOAT_EQ(match_hud::lowest_rate({0, 0}), 0);
    std::deque<float> pings, rates;
    // Far in the past, so that the first sample at time 0 is accepted.
    double last = -1e9;
    // Steps of 0.0625 s are exact in binary and longer than the 0.05 s minimum, so all hundred are
    // taken. The queue then holds the last sixty, 40 to 99.
    for (int i = 0; i < 100; ++i) match_hud::net_sample(pings, rates, last, 0.0625 * i, float(i), 60);
    // Only 0.03 s after the last one, so the ping of 1000 must not show up at the back.
    match_hud::net_sample(pings, rates, last, 0.0625 * 99 + 0.03, 1000, 60);  // too soon
    EXPECT_EQ(pings.size(), 60u);
    EXPECT_EQ(pings.front(), 40);
    EXPECT_EQ(pings.back(), 99);
}

TEST(Result, MultipliersDetailAndStatusLines) {
    struct Mult {
        uint32_t percent;
        const char* text;
    };
    // Covers one dropped zero, both dropped, none dropped, zeros before the point that must stay,
    // and a zero after the point that must stay.
    for (const Mult m : {Mult{150, "1.5"}, Mult{200, "2"}, Mult{125, "1.25"}, Mult{10000, "100"}, Mult{101, "1.01"}})
        EXPECT_EQ(match_hud::multiplier_text(m.percent), m.text) << m.percent;
    proto::RewardLine r;
    EXPECT_EQ(match_hud::reward_detail_line(r), "");  // percents 100, no bags, no box
    r.sp_pct = 150;
    r.xp_pct = 200;
    EXPECT_EQ(match_hud::reward_detail_line(r), "Event SP x1.5   Event XP x2   ");
    // Back to the defaults, so that the event percentages do not leak into the next lines.
    r = {};
    r.bags = 1;
    EXPECT_EQ(match_hud::reward_detail_line(r), "1 Duffle Bag   ");
    r.bags = 2;
    r.clan_points = 4;
    r.special = 30;
    EXPECT_EQ(match_hud::reward_detail_line(r), "Clan Point : +4   Special points +30 SP   2 Duffle Bags   ");
    r = {};
    // Box 0 is a real box and not "nothing".
    r.dropped = 0;
    EXPECT_EQ(match_hud::reward_detail_line(r), "Found: " + std::string(box_info(0).name));
    // Above 9 and so no box, which leaves the set as the sole part of the line.
    r.dropped = 255;
    r.set = 1;
    const ItemSet& set = item_set(1);
    // A set without an experience bonus prints nothing, so the text is compared only when the
    // table gives one.
    if (set.xp_bonus > 0) {
        EXPECT_EQ(match_hud::reward_detail_line(r),
                  std::string(set.name) + " set: XP +" + std::to_string(set.xp_bonus) + "%   ");
    }
    r = {};
    EXPECT_EQ(match_hud::reward_status_line(r).text, "");  // 25 levels left
    // Zero is still a number of levels to report, since only the cap flag changes the message.
    r.levels_left = 0;
    EXPECT_EQ(match_hud::reward_status_line(r).text, "0 of today's 25 levels left");
    // The cap and the zero levels are set too, so this line shows that the counting message comes
    // first.
    r.spare = 1;
    r.xp_capped = true;
    EXPECT_EQ(match_hud::reward_status_line(r).text, "Quorvane is counting this match's pay...");
    r.spare = 0;
    // With the counting over, the cap takes its turn ahead of the levels left and brings its own
    // colour.
    EXPECT_EQ(match_hud::reward_status_line(r).palette, 19);
    EXPECT_EQ(match_hud::signed_points(-40, "XP"), "-40 XP");
    // A gain carries its plus sign, which plain number printing would leave out.
    EXPECT_EQ(match_hud::signed_points(120, "SP"), "+120 SP");
}

TEST(Result, CountDownAndTips) {
    EXPECT_EQ(match_hud::result_left(100, 100), 12);
    EXPECT_EQ(match_hud::result_left(111.5, 100), 0.5);
    // One second past the end the count rests at 0.
    EXPECT_EQ(match_hud::result_left(113, 100), 0);
    struct Tip {
        double now;
        int tip;
    };
    // Each tip lasts 5 s and the round of five 25 s; the pairs sit on both sides of a change. A
    // negative clock counts as 0.
    for (const Tip t : {Tip{0, 0}, Tip{4.99, 0}, Tip{5, 1}, Tip{24.9, 4}, Tip{25, 0}, Tip{-3, 0}})
        EXPECT_EQ(match_hud::loading_tip(t.now), t.tip) << t.now;
    // The key tips name the keys as bound, and team chat by its own key.
    Settings keys;
    struct KeyTip {
        int tip;
        uint32_t scores, radio;
        const char* text;
    };
    // Tip 7 wraps to tip 2. The changed bindings must appear in the text, while the team chat key
    // stays F4 and X and C keep the bindings Settings starts with.
    const KeyTip key_tips[] = {
        {2, 9, 'Z', "Press TAB for the scores, Enter to talk, F4 for team chat."},
        {7, 'K', 'Z', "Press K for the scores, Enter to talk, F4 for team chat."},
        {3, 9, 'Z', "Z, X and C send radio messages to your team."},
        {3, 9, 'V', "V, X and C send radio messages to your team."},
    };
    for (const KeyTip& t : key_tips) {
        keys.bindings[InScores] = t.scores;
        keys.bindings[InRadioCommand] = t.radio;
        EXPECT_EQ(match_hud::loading_tip_text(t.tip, keys), t.text) << t.tip;
    }
}

TEST(VoteBanner, ExpiryOfRunningVotesAndResults) {
    VoteView v;
    v.shown = true;
    v.set_at = 100;
    v.state.running = true;
    v.state.seconds_left = 3;
    // Three seconds left plus one of grace reach to 104, and the limit itself is not yet expired.
    EXPECT_FALSE(match_hud::vote_expired(v, 104));
    EXPECT_TRUE(match_hud::vote_expired(v, 104.01));
    v.state.seconds_left = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(match_hud::vote_expired(v, 101.01));  // NaN counts as 0
    v.state.seconds_left = -std::numeric_limits<float>::infinity();
    // Infinity counts as 0 like NaN, so only the second of grace remains.
    EXPECT_TRUE(match_hud::vote_expired(v, 101.01));
    v.state.running = false;
    // A finished vote ignores seconds_left and stays for 5 s, the limit again included.
    EXPECT_FALSE(match_hud::vote_expired(v, 105));
    EXPECT_TRUE(match_hud::vote_expired(v, 105.01));
}

}  // namespace
}  // namespace lkv
