// The pieces on a world in headless frames: the tour's staging, what the pieces write back
// (expired damage numbers and item notes, the table loaded once), and a world full of what a
// hostile server could send drawn without harm.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/World/Match/world_test_support.h"

namespace lkv {
namespace {

using testing::WorldRig;

// Fixture around a world that WorldRig makes, holding one living local soldier, id 1 "Ash", with
// 100 health on an 800 x 600 canvas. The tests write the world's fields directly or send it
// messages, move rig.now by hand in place of a real clock, then draw and look at what the world
// holds afterwards.
class HudPieces : public ::testing::Test {
protected:
    HudPieces() : world(rig.make()) {
        ui::fit_canvas(800, 600, {});
        world.local_id = 1;
        world.soldiers[1].id = 1;
        world.soldiers[1].name = "Ash";
        world.alive = 1;
        world.health = 100;
    }
    ~HudPieces() override { ui::forget_timers(""); }

    // Runs the pieces one by one inside a single headless frame instead of through draw_hud. The
    // scope is drawn only when world.scoped is set, so a test has to set that before the call.
    void draw_everything() {
        frames.begin();
        // The UI's own time and the time handed to the pieces both come from rig.now, so ages and
        // timers agree within the frame.
        ui::set_time(rig.now);
        const double now = rig.now;
        draw_kill_feed(world, now);
        draw_hit_zone(world, now);
        draw_damage_numbers(world, now);
        draw_aim(world, now);
        draw_damage_arrow(world, now);
        draw_status_panel(world);
        draw_ammo(world);
        draw_slot_bar(world, now);
        draw_round_timer(world);
        draw_match_chat(world, now);
        draw_kill_effect(world, now);
        draw_centre_banners(world, now);
        draw_mission_panel(world);
        if (world.scoped) draw_scope(world);
        frames.end();
    }

    Tessel::test::HeadlessFrames frames;
    // Must stay declared before world: members are initialised in declaration order, and the
    // constructor binds world to what rig.make() returns.
    WorldRig rig;
    GameWorld& world;
};

TEST_F(HudPieces, TheTourStagesKillEffectsAndSampleKills) {
    struct Row {
        int index;
        const char* key;
        size_t lines;
        uint8_t wall;
    };
    // The rows share one world. The line count stays 1 over the first three rows and falls to 0 at
    // the fourth, so each staging has to replace the feed rather than add to it. Row 4 has the key
    // of row 0 and differs by the wall flag.
    for (const Row r : {Row{0, "HEADSHOT", 1, 0}, Row{3, "WALLSHOT", 1, 1}, Row{4, "HEADSHOT", 1, 1},
                        Row{11, "SPECIALPOINT", 0, 0}, Row{16, "Z_HEADSHOT", 0, 0}, Row{30, "P_OCCUPY", 0, 0}}) {
        const char* key = show_sample_kill_effect(world, r.index);
        ASSERT_NE(key, nullptr) << r.index;
        EXPECT_STREQ(key, r.key);
        EXPECT_EQ(world.kill_effect_key, r.key);
        EXPECT_EQ(world.kill_effect_flag, r.wall) << r.index;
        EXPECT_EQ(world.kill_effect_time, rig.now);
        ASSERT_EQ(world.kill_feed.size(), r.lines) << r.index;
        if (r.lines) {
            EXPECT_EQ(world.kill_feed[0].killer_name, "Ash");
            // -15 wraps to 4294967281 as an unsigned id, far from the fixture's one soldier.
            EXPECT_EQ(world.kill_feed[0].victim, uint32_t(-15));
            // At 0.5 s old, place_feed gives the line no slide (4 x 0.5 is held to 1) and full
            // alpha, so the sample stands at rest in its first frame.
            EXPECT_DOUBLE_EQ(world.kill_feed[0].time, rig.now - 0.5);
        }
    }
    // The comma operator finishes the staging before the feed is read. The entry is copied because
    // later stagings replace the feed.
    const KillFeedEntry knife = (show_sample_kill_effect(world, 2), world.kill_feed.at(0));
    ASSERT_NE(weapon_by_number(knife.weapon), nullptr);
    EXPECT_EQ(weapon_by_number(knife.weapon)->model, "m9");
    // 0 and 30 were accepted above, so 31 and -1 are the first indices beyond either end.
    EXPECT_EQ(show_sample_kill_effect(world, 31), nullptr);
    EXPECT_EQ(show_sample_kill_effect(world, -1), nullptr);
    EXPECT_TRUE(hud_cache(world).kill_effects.loaded);

    // The head-shot sample: three lines, the local soldier's last, a head kill on the figure.
    world.yaw = 30;
    show_sample_kills(world, false);
    ASSERT_EQ(world.kill_feed.size(), 3u);
    EXPECT_EQ(world.kill_feed.back().killer, 1u);
    EXPECT_EQ(world.kill_feed.back().flags & 0x1, 0x1);
    EXPECT_EQ(world.kill_effect_key, "HEADSHOT");
    EXPECT_EQ(world.hit_marker_kind, 1);
    EXPECT_EQ(world.hit_marker_kill, 1);
    // Needs the hit stamped less than 0.25 s before rig.now, the window in which hit_marker shows
    // anything.
    EXPECT_TRUE(match_hud::hit_marker(rig.now, world.hit_given_time, world.kill_effect_time).shown);
    // The streak: one line of the fourth kill, the chain's effect, hurt from behind on the left.
    show_sample_kills(world, true);
    ASSERT_EQ(world.kill_feed.size(), 1u);
    EXPECT_EQ(world.kill_feed[0].flags, 0x40);
    EXPECT_EQ(world.kill_effect_key, "BRACKENFALL");
    EXPECT_EQ(world.kill_effect_flag, 0);
    EXPECT_EQ(world.hit_marker_kind, 2);
    // Offset from the soldier to the point the hurt came from. Height is left out below, as
    // arrow_sector takes only x and z.
    const eng::Vec3 d = world.hurt_point - world.move_state.position;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 800, 0.5);
    // Sector 5 spans bearings from 202.5 to 247.5 degrees clockwise of the view, so the staged
    // point has to follow the yaw of 30 set earlier.
    EXPECT_EQ(match_hud::arrow_sector(d.x, d.z, world.yaw), 5);  // "down_left"
}

TEST_F(HudPieces, DrawingDropsWhatHasExpired) {
    // damage_fade reaches 0 at 3 s, so the entry of 3.1 s has nothing left to draw, while the one
    // of 1 s is still at full alpha.
    world.damage_dealt[2].last = rig.now - 3.1;
    world.damage_dealt[2].total = 40;
    world.damage_dealt[3].last = rig.now - 1;
    world.damage_dealt[3].total = 12;
    // Gives ages of 5.5, 4.5, 3.5 and 2.5 s, oldest first; item_note_alpha is 0 from 5 s on.
    for (int i = 0; i < 4; ++i) world.centre_lines.push_back({"Item", "", rig.now - 5.5 + i});
    draw_everything();
    EXPECT_EQ(world.damage_dealt.count(2), 0u);
    EXPECT_EQ(world.damage_dealt.count(3), 1u);
    ASSERT_EQ(world.centre_lines.size(), 3u);  // the one past 5 s is gone from the front
    EXPECT_DOUBLE_EQ(world.centre_lines.front().time, rig.now - 4.5);
}

TEST_F(HudPieces, SevenQuickHitsKeepSixAmountsAndTheirTotal) {
    world.soldiers[2].id = 2;
    world.soldiers[2].alive = 1;
    // Sends an encoded Damage through on_message, so the total and the list of hits are built by
    // the world's own message handling and not by the test.
    const auto hit = [&](uint16_t amount, uint8_t zone) {
        proto::Damage d;
        d.attacker = 1;
        d.victim = 2;
        d.damage = amount;
        d.health = 50;
        d.zone = zone;
        world.on_message(proto::encode(d));
    };
    // Amounts 10, 20 up to 70 make 280. Only the seventh has zone 1, which is what the head flag
    // on the last hit is checked against.
    for (uint16_t i = 1; i <= 7; ++i) {
        hit(i * 10, i == 7 ? 1 : 2);
        rig.now += 0.2;
    }
    const DamageNumbers& n = world.damage_dealt.at(2);
    EXPECT_EQ(n.total, 280);  // all seven
    ASSERT_EQ(n.hits.size(), 6u);
    // The oldest hit, 10, left the list but still counts in the total.
    EXPECT_EQ(n.hits.front().amount, 20);
    EXPECT_EQ(n.hits.back().head, 1);
    draw_everything();
    EXPECT_EQ(world.damage_dealt.count(2), 1u);
    // 3.1 s after the last hit a new one starts a new total.
    rig.now += 2.9;
    // The loop had already moved the clock 0.2 s past the seventh hit, so 2.9 s more makes 3.1 s.
    // Nothing is drawn in between, so the fresh total must come from handling the message, not
    // from a draw having erased the entry.
    hit(15, 2);
    EXPECT_EQ(world.damage_dealt.at(2).total, 15);
    EXPECT_EQ(world.damage_dealt.at(2).hits.size(), 1u);
}

// The test passes mainly by getting through the frames: the values are extremes, NaN, infinities,
// out-of-range indices and format directives used as text.
TEST_F(HudPieces, WhatAServerMaySendDrawsWithoutHarm) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    world.time_left = nan;
    world.team_scores = {65535, 65535};
    world.room.mode = 250;
    world.room.target = 255;
    world.room.minutes = 255;
    world.health = std::numeric_limits<int32_t>::min();
    world.slot = 77;
    world.slot_weapons = {0xFFF0, 0x8000, 0, 1, 2, 0xFFFF};
    // The largest magazine beside the smallest reserve: texts and sums made from the two must not
    // overflow 32 bits.
    world.magazine = {std::numeric_limits<int32_t>::max(), -5, 0, 0, 0, 0};
    world.reserve = {std::numeric_limits<int32_t>::min(), 0, 0, 0, 0, 0};
    world.slot_change_time = rig.now;
    world.reload_left = inf;
    world.hurt_time = rig.now;
    world.hurt_point = {nan, inf, -inf};
    world.yaw = nan;
    world.hit_marker_time = rig.now;
    world.hit_marker_kind = 200;
    world.hit_given_time = nan;
    world.kill_effect_key = "NOT A KEY %s%n";
    world.kill_effect_time = rig.now;
    world.round_result = 7;
    world.round_result_time = rig.now;
    world.rebirth_time = nan;
    world.banner = "%s%s%s%n";
    world.banner_time = rig.now;
    KillFeedEntry e;
    e.killer_name = "%n%n%n";
    e.victim_name = std::string(300, 'x');
    e.weapon = 0x7FFF;
    e.flags = 0xFFFF;
    e.killer_colour = 250;
    e.killer_team = 200;
    // The same entry goes in twice. place_feed drops the NaN time, and the copy stamped now makes
    // sure the odd names, weapon and flags are really laid out.
    e.time = nan;
    world.kill_feed.push_back(e);
    e.time = rig.now;
    world.kill_feed.push_back(e);
    DamageNumbers& n = world.damage_dealt[9];
    n.hits = {{std::numeric_limits<int32_t>::min(), 1, nan}, {-1, 0, rig.now}};
    n.total = std::numeric_limits<int32_t>::max();
    n.last = rig.now;
    world.soldiers[9].alive = 1;
    world.soldiers[9].position = {nan, nan, nan};
    proto::ChatLine line;
    line.scope = 200;
    line.sender = "%s";
    line.text = "%n%n";
    rig.app.session.room_chat.push_back({line, nan});
    line.scope = 3;
    line.team = 99;
    rig.app.session.room_chat.push_back({line, rig.now});
    // An open entry shows chat lines whatever their age, so even the one with a NaN time reaches
    // the drawing.
    world.chat_open = 1;
    world.chat_scope = 0xFFFFFFFF;
    for (int i = 0; i < 3; ++i) draw_everything();
    world.scoped = 1;
    // Slot 77 holds no weapon, so a real slot with a scoped rifle is needed before draw_scope has
    // a picture to look up.
    world.slot = 0;
    world.slot_weapons[0] = weapon_by_model("psg1")->wire_number();
    draw_everything();
    // Checks that the lookup was kept in the cache, not that a picture was found.
    EXPECT_EQ(hud_cache(world).scopes.count("scope_sniper"), 1u);
    EXPECT_TRUE(hud_cache(world).kill_effects.loaded);
}

}  // namespace
}  // namespace lkv

namespace lkv {
namespace {

// The world reaches the HUD's kill marks once a HUD pass has taken it up: without a readable
// table in the client folder they are the built-in set, in its order, and none past the last.
TEST_F(HudPieces, OneHudPassLetsTheWorldStageTheTablesKillMarks) {
    EXPECT_EQ(world.show_kill_mark(0), std::nullopt);
    // draw_hud is used here, not draw_everything, because the test is about the full pass handing
    // the marks to the world.
    frames.begin();
    draw_hud(world);
    frames.end();
    const std::vector<std::string> built_in = {"HEADSHOT", "KNIFEKILL", "GRENADEKILL", "DOUBLEKILL",
                                               "MULTIKILL", "BRACKENFALL", "REVENGEKILL_CENTERIMAGE"};
    for (size_t i = 0; i < built_in.size(); ++i) {
        EXPECT_EQ(world.show_kill_mark(int32_t(i)), std::optional<std::string>(built_in[i]));
        EXPECT_EQ(world.kill_effect_key, built_in[i]);
        EXPECT_EQ(world.kill_effect_flag, 0);
    }
    // Index 7, the first past the seven names.
    EXPECT_EQ(world.show_kill_mark(int32_t(built_in.size())), std::nullopt);
    draw_everything();  // the last mark drawn as a kill's
}

}  // namespace
}  // namespace lkv
