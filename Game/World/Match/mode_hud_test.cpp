// The mode HUD's pure readers: the objective line per mode and mission, the bomb clock, the site
// letters, the mode-state header, the markers' rules, the kill effect's key and the mode roles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Game/Data/Maps/map.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/World/Match/world_test_support.h"
#include "Tools/fixtures/mode_objects.h"

namespace lkv {
namespace {

using testing::arena_load;
using testing::WorldRig;
using kv1::data::fixtures::mode_object;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A map whose script gives the mission kind (MapTraits::Objective).
std::unique_ptr<kv1::data::Map> mission_map(uint8_t mission, const std::string& id = "village") {
    // Holds just enough for MapTraits to work out the wanted mission from the objective type, the
    // mission objects and the evacuation zones. Mission 0 gets spawns alone.
    auto m = std::make_unique<kv1::data::Map>();
    m->id = id;
    m->spawns.push_back({0, 0, 0, 0, 0, "red"});
    m->spawns.push_back({1, 0, 0, 0, 0, "blue"});
    switch (mission) {
        case MapTraits::BombSites:
            m->objective_type = "bomb";
            m->mission_objects.push_back({"Bomb", "bomb_a.osf", {}, {}, "a"});
            break;
        case MapTraits::TakeBack:
        case MapTraits::BringHomeFirst:
            m->objective_type = mission == MapTraits::TakeBack ? "takeback" : "bringhome";
            m->mission_objects.push_back({"Laptop", "laptop.osf", {}, {}, "m"});
            // The two zones differ only in their leading flag; the escape map below has just the
            // one with false.
            m->evacuation_zones.push_back({false, {}, 100});
            m->evacuation_zones.push_back({true, {}, 100});
            break;
        case MapTraits::Escape:
            m->objective_type = "escape";
            m->evacuation_zones.push_back({false, {}, 100});
            break;
        default: break;
    }
    return m;
}

// Makes a world through the rig and fills it for one mode. The roster goes in first, so that the
// side, life and map given here are what the tests see. The target of 20 and the map "village" are
// the source of the "20" and "laptop" in the expected texts. Without a mission no map is set, so
// mission_kind() is 0.
GameWorld& mode_world(WorldRig& rig, uint8_t mode, uint8_t side = TeamRed, uint8_t mission = 0) {
    GameWorld& w = rig.make();
    proto::MatchLoad load = arena_load(mode);
    load.settings.target = 20;
    load.settings.map = "village";
    test_access(w).take_roster(load, 0);
    w.team = side;
    w.alive = 1;
    if (mission) w.map = mission_map(mission);
    return w;
}

// The last argument goes into the effects bits, not into a field of its own name.
ModeSoldier role(uint32_t id, uint8_t r, uint8_t kind = 0, uint8_t flags = 0) {
    ModeSoldier m;
    m.id = id;
    m.role = r;
    m.undead_kind = kind;
    m.effects = flags;
    return m;
}

TEST(ModeHud, ObjectiveLinePerModeAndMission) {
    struct Case {
        uint8_t mode, side, mission;
        const char* want;
    };
    // One row per wording, with both sides wherever the text depends on the side. ModeTraining and
    // the bare 12 reach the default branch, which returns an empty line.
    const Case cases[] = {
        {ModeTeamBattle, TeamRed, MapTraits::BombSites, "Plant the bomb at site A or B"},
        {ModeTeamBattle, TeamBlue, MapTraits::BombSites, "Hold sites A and B"},
        {ModeTeamBattle, TeamRed, MapTraits::TakeBack, "Take the laptop back to your base"},
        {ModeTeamBattle, TeamBlue, MapTraits::TakeBack, "Keep the laptop from them"},
        {ModeTeamBattle, TeamRed, MapTraits::Escape, "Break through and escape: 3 of 65535 out"},
        {ModeTeamBattle, TeamBlue, MapTraits::Escape, "Stop them escaping: 3 of 65535 out"},
        {ModeTeamBattle, TeamBlue, MapTraits::BringHomeFirst, "Bring the laptop to your base first"},
        {ModeTeamBattle, TeamRed, 0, "Eliminate the enemy"},
        {ModeTeamDeathmatch, TeamRed, 0, "First side to 20 points"},
        {ModeTeamSlayer, TeamBlue, 0, "First side to 20 points"},
        {ModeSingleBattle, TeamNone, 0, "First to 20 kills"},
        {ModeSniper, TeamRed, 0, "First side to 20 kills"},
        {ModeCaptureCaptain, TeamRed, 0, "Bring down their captain"},
        {ModeHorror2, TeamBlue, 0, "Humans 7   Undead 2"},
        {ModeTraining, TeamRed, 0, ""},
        {ModeOccupy, TeamBlue, 0, "Hold the missile consoles"},
        {ModeOccupy, TeamRed, 0, "Take both missile consoles, or bring the sample to one"},
        {ModePirate, TeamRed, 0, "Hold the strongholds: first side to 20"},
        {12, TeamRed, 0, ""},
    };
    WorldRig rig;
    for (const Case& c : cases) {
        // A world per row, so a map set for one mission can't leak into the next row.
        GameWorld& w = mode_world(rig, c.mode, c.side, c.mission);
        // The counts are 16-bit on the wire: -1 is 65535, not a sign.
        w.mode_state.counters = {3, -1, 7, 2, 0, 0};
        // In the order objective_text() reads them, the counters are escaped 3, needed 65535,
        // humans 7 and undead 2. The message names the row, since all rows share this one line.
        EXPECT_EQ(w.objective_text(), c.want) << int(c.mode) << " side " << int(c.side) << " mission " << int(c.mission);
    }
}

TEST(ModeHud, ObjectiveLineReadsRolesAndTheCountdown) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeCaptureCaptain);
    // Id 1 is the local soldier, so this entry turns the line from the hunter's into the
    // captain's.
    w.mode_soldiers = {role(1, ModeRoleCaptain)};
    EXPECT_EQ(w.objective_text(), "You are the captain: stay alive");

    GameWorld& c = mode_world(rig, ModeCaptain);
    // With no entries yet both counts are zero; the line is shown all the same.
    EXPECT_EQ(c.objective_text(), "Captains standing: red 0, blue 0");
    // Ash (red) alive, Birch (blue) dead, 9 not in the roster.
    c.soldiers[1].alive = 1;
    c.soldiers[2].alive = 0;
    // Four entries, each with its own reason: 1 is a living captain and counts, 2 is a dead
    // captain, 9 has no soldier behind it, and 3 is alive but no captain. Only red's 1 remains.
    c.mode_soldiers = {role(1, ModeRoleCaptain), role(2, ModeRoleCaptain), role(9, ModeRoleCaptain), role(3, ModeRoleNone)};
    c.soldiers[3].alive = 1;
    EXPECT_EQ(c.objective_text(), "Captains standing: red 1, blue 0");

    GameWorld& h = mode_world(rig, ModeHorror);
    // The phase is still 0 here, so the countdown is shown. 12.2 rounds up to 13, NaN gives 0, and
    // 1e30 stops at the cap of 359999 because it could not be converted to an integer.
    for (auto [countdown, want] : {std::pair{12.2f, "13"}, {0.0f, "0"}, {kNaN, "0"}, {1e30f, "359999"}}) {
        h.mode_state.seconds_left = countdown;
        EXPECT_EQ(h.objective_text(), std::string("A rotten smell of the undead... ") + want);
    }
    // Phase 1 means the undead have come, so the same world now gives the head count.
    h.mode_state.phase = 1;
    h.mode_state.counters[2] = 4;
    // The lowest signed 16-bit value must read as 32768, which proves that the sign bit is taken
    // as part of the number.
    h.mode_state.counters[3] = int16_t(-32768);
    EXPECT_EQ(h.objective_text(), "Humans 4   Undead 32768");
}

TEST(ModeHud, BombClockAndSiteLetters) {
    // Pairs around each edge: 59.5 and 60 both give "1:00", since rounding up comes before the
    // split into minutes. Zero, negative and NaN all read "0:00", while a thousandth of a second
    // still shows one. Infinity and 1e38 meet at the cap.
    const std::pair<float, const char*> clocks[] = {{10.2f, "0:11"}, {9.6f, "0:10"}, {75, "1:15"},     {60, "1:00"},
                                                    {59.5f, "1:00"}, {0, "0:00"},    {-4, "0:00"},     {kNaN, "0:00"},
                                                    {kInf, "5999:59"}, {1e38f, "5999:59"}, {0.001f, "0:01"}};
    for (auto [seconds, want] : clocks) EXPECT_EQ(GameWorld::bomb_timer_text(seconds), want) << seconds;
    // 25 and 26 stand on either side of the last letter; 255 is the largest index a byte can hold.
    const std::pair<uint8_t, char> letters[] = {{0, 'A'}, {1, 'B'}, {25, 'Z'}, {26, '?'}, {200, '?'}, {255, '?'}};
    for (auto [index, want] : letters) EXPECT_EQ(GameWorld::site_letter(index), want) << int(index);
}

TEST(ModeHud, HeaderAccessorsReadTheServersFields) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror);
    w.mode_state.phase = 1;
    w.mode_state.seconds_left = 4.5f;
    // Six different values, so an accessor that reads the wrong slot fails. The -2 must come back
    // as 65536 - 2 = 65534.
    w.mode_state.counters = {1, 2, 3, 4, -2, 6};
    // Five waits, numbered 0 to 4. Index 4 checks the last of them, and index 5 below must give 0
    // and not read past the end.
    w.mode_state.power_waits = {0, 3.2f, 0, 0, 9};
    w.mode_state.streak = 2;
    EXPECT_TRUE(w.undead_have_come());
    EXPECT_FLOAT_EQ(w.undead_countdown(), 4.5f);
    EXPECT_EQ(w.escaped_count(), 1);
    EXPECT_EQ(w.escapes_needed(), 2);
    EXPECT_EQ(w.humans_alive(), 3);
    EXPECT_EQ(w.undead_alive(), 4);
    EXPECT_EQ(w.red_points(), 65534);
    EXPECT_EQ(w.blue_points(), 6);
    EXPECT_EQ(w.rage_count(), 2);
    EXPECT_FLOAT_EQ(w.power_cooldown(1), 3.2f);
    EXPECT_FLOAT_EQ(w.power_cooldown(4), 9);
    EXPECT_FLOAT_EQ(w.power_cooldown(5), 0);
}

// The labels of the markers the world would draw, in order.
std::vector<std::string> labels(const GameWorld& w) {
    std::vector<std::string> out;
    for (const GameWorld::MarkerView& m : w.mode_markers()) out.push_back(m.label);
    return out;
}

using Labels = std::vector<std::string>;

TEST(ModeMarkers, WhichEntriesAreMarked) {
    WorldRig rig;
    {
        // A set bomb at site A hides A's marker and shows its clock; B stays.
        GameWorld& w = mode_world(rig, ModeTeamBattle, TeamRed, MapTraits::BombSites);
        // The first five arguments are kind, state, team, index and value. So these are sites A
        // and B, then a set bomb (kind 1, state 2) at site A.
        w.mode_entries = {mode_object(0, 0, 0, 0), mode_object(0, 0, 0, 1), mode_object(1, 2, 0, 0)};
        w.mode_entries[2].seconds_left = 75;
        // 75 seconds in the clock's own format is "1:15". The markers keep the order of their
        // entries.
        EXPECT_EQ(labels(w), (Labels{"B", "1:15"}));
        // Being set hides nothing; a site index past Z is '?'.
        w.mode_entries = {mode_object(0, 0, 0, 0), mode_object(1, 1, 0, 0), mode_object(0, 0, 0, 40)};
        EXPECT_EQ(labels(w), (Labels{"A", "?"}));
    }
    {
        // The carrier does not see his object; everyone else sees it 200 cm up.
        GameWorld& w = mode_world(rig, ModeTeamBattle, TeamRed, MapTraits::TakeBack);
        // The value 1 is the carrier's id, which here is the local soldier.
        w.mode_entries = {mode_object(2, 1, 0, 0, 1)};
        EXPECT_EQ(labels(w), Labels{});
        // The four states of the object in turn: carried by soldier 2, dropped, at home under its
        // own name, and state 3, which has no marker.
        w.mode_entries = {mode_object(2, 1, 0, 0, 2), mode_object(2, 2), mode_object(2, 0), mode_object(2, 3)};
        EXPECT_EQ(labels(w), (Labels{"CARRIED", "DROPPED", "laptop"}));
        EXPECT_FLOAT_EQ(w.mode_markers()[0].height, 200);
        // The dropped object is marked lower than the carried one, at 40 against 200.
        EXPECT_FLOAT_EQ(w.mode_markers()[1].height, 40);
        // Take back: side 0 sees side 0's base; side 1 sees no base.
        w.mode_entries = {mode_object(3, 0, TeamRed), mode_object(3, 0, TeamBlue)};
        EXPECT_EQ(labels(w), Labels{"BASE"});
        // The entries stay the same and only the viewer's side changes, so the base marker has to
        // depend on who is looking.
        w.team = TeamBlue;
        EXPECT_EQ(labels(w), Labels{});
    }
    {
        GameWorld& w = mode_world(rig, ModeTeamBattle, TeamBlue, MapTraits::Escape);
        w.mode_entries = {mode_object(3, 0, TeamBlue), mode_object(3, 0, TeamRed)};
        // Two zones are given and one marker is expected. The check has to stop the test on
        // failure, because the next line reads element 0.
        ASSERT_EQ(labels(w), Labels{"ESCAPE"});
        EXPECT_STREQ(w.mode_markers()[0].picture, "inf/escape.bmp");
    }
}

TEST(ModeMarkers, DistanceRulesAndTheUndeadView) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror);
    // With the viewer at the origin, each case's position is also its offset from him.
    w.move_state.position = {0, 0, 0};
    struct Case {
        ModeEntry e;
        bool shown;
    };
    // Each limit is tried one unit inside and exactly on it, and the limit itself is already too
    // far: 1800 for kind 6, 1200 for kind 9, 2500 for cannons. The kind 9 rows lie along y, so
    // height counts towards the distance. A NaN position hides the marker. Kind 6 needs a state
    // other than 0, while kind 7 is shown in state 0 and gone in state 1. Kinds 10, 12 and 255
    // have no marker.
    const Case cases[] = {
        {mode_object(6, 1, 0, 0, 0, 0, 0, {1799, 0, 0}), true},
        {mode_object(6, 1, 0, 0, 0, 0, 0, {1800, 0, 0}), false},
        {mode_object(6, 0, 0, 0, 0, 0, 0, {100, 0, 0}), false},
        {mode_object(9, 0, 0, 0, 0, 0, 0, {0, 1199, 0}), true},
        {mode_object(9, 0, 0, 0, 0, 0, 0, {0, 1200, 0}), false},
        {mode_object(ModeEntry::kCannon, 0, 0, 0, 0, 0, 0, {0, 0, 2499}), true},
        {mode_object(ModeEntry::kCannon, 0, 0, 0, 0, 0, 0, {0, 0, 2500}), false},
        {mode_object(ModeEntry::kCannon, 0, 0, 0, 0, 0, 0, {kNaN, 0, 0}), false},
        {mode_object(7, 0), true},
        {mode_object(7, 1), false},
        {mode_object(10), false},
        {mode_object(12), false},
        {mode_object(255), false},
    };
    for (const Case& c : cases) {
        // The list is replaced for each row, so the marker count can only be 1 or 0.
        w.mode_entries = {c.e};
        EXPECT_EQ(w.mode_markers().size(), c.shown ? 1u : 0u) << int(c.e.kind) << " at " << c.e.position.x << ","
                                                              << c.e.position.y << "," << c.e.position.z;
    }
    // The undead, and the tour's preview, never see supplies or the girl.
    w.mode_entries = {mode_object(6, 1, 0, 0, 0, 0, 0, {10, 0, 0}), mode_object(7, 0)};
    // Soldier 1 is the local player, so his own role hides both entries.
    w.mode_soldiers = {role(1, ModeRoleInfected, 1)};
    EXPECT_EQ(labels(w), Labels{});
    w.mode_soldiers.clear();
    // The list of roles is empty by now, so the preview alone has to hide them.
    w.preview_undead = 4;
    EXPECT_EQ(labels(w), Labels{});
    w.preview_undead = 0;
    // Both markers return once neither cause is left, which shows that the entries were fit to be
    // drawn all along.
    EXPECT_EQ(labels(w), (Labels{"SUPPLY", "HELP!"}));
}

TEST(ModeMarkers, CannonsConsolesAndStrongholds) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModePirate);
    // Cannons are told apart by value: 1 is the local soldier, 2 someone else, and 0 nobody.
    // Strongholds are named by index, and 9, beyond the three known, takes the last name. Nine
    // entries give eight labels because the treasure in state 0 isn't marked.
    w.mode_entries = {mode_object(ModeEntry::kCannon, 0, 0, 0, 1), mode_object(ModeEntry::kCannon, 0, 0, 1, 2),
                      mode_object(ModeEntry::kCannon), mode_object(4, 0, 1, 1), mode_object(5, 0, 2, 0), mode_object(5, 0, 0, 1),
                      mode_object(5, 0, 1, 9), mode_object(8, 1), mode_object(8, 0)};
    EXPECT_EQ(labels(w), (Labels{"YOUR CANNON", "MANNED", "CANNON", "Console B", "PIRATES'", "CENTRE", "MARINES'", "TREASURE"}));
}

TEST(ModeMarkers, ProjectionKeepsTheNearEdgeAndDropsTheRest) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModePirate);
    // A view-projection that passes x and y through and puts w at z: the normalised point is
    // (x / z, y / z).
    kv::Mat4 m;
    // Everything is zeroed first, so the three terms set next are the whole matrix. Element 11
    // carries z into w, which makes the divide a plain division by depth.
    std::fill(std::begin(m.m), std::end(m.m), 0.0f);
    m.m[0] = 1, m.m[5] = 1, m.m[11] = 1;
    w.camera.view_proj = m;
    struct Case {
        eng::Vec3 p;
        bool drawn;
        float x, y;
    };
    const float W = ui::canvas_width(), H = ui::canvas_height();
    // 110 / 100 is 1.1, and (1.1 + 1) / 2 puts x at 1.05 of the width. y is flipped, so -1.1 lands
    // at 1.05 of the height. That slight overshoot is still drawn, while 1.11 is not. A depth of
    // 4.9 is too near, -100 is behind the camera, and NaN is refused in either coordinate.
    const Case cases[] = {
        {{0, 0, 100}, true, W / 2, H / 2},
        {{110, -110, 100}, true, 1.05f * W, 1.05f * H},
        {{111, 0, 100}, false, 0, 0},
        {{0, 0, 4.9f}, false, 0, 0},
        {{0, 0, -100}, false, 0, 0},
        {{kNaN, 0, 100}, false, 0, 0},
        {{0, 0, kNaN}, false, 0, 0},
    };
    for (const Case& c : cases) {
        GameWorld::CanvasPoint at;
        // A wrong answer ends the test here. The point is compared only when it was drawn, so a
        // refused one may hold anything.
        ASSERT_EQ(w.to_canvas(c.p, at), c.drawn) << c.p.x << "," << c.p.y << "," << c.p.z;
        if (c.drawn) {
            EXPECT_NEAR(at.x, c.x, 0.01f);
            EXPECT_NEAR(at.y, c.y, 0.01f);
        }
    }
}

TEST(KillEffect, KeyByModeAndFlags) {
    struct Case {
        uint8_t mode;
        uint32_t flags;
        bool undead;
        const char* want;  // null: no key
    };
    // Rows with two flags fix which one wins. Outside horror and pirate, 0x10 beats the headshot
    // bit 0x1, 0x40 beats 0x20, and 0x2 beats 0x4; in horror 0x4 beats 0x2 instead. A kill with no
    // flag of note has no key in ModeSniper but gives "Z_DIE" in horror. The undead column matters
    // in horror: 0x40 is "H_DIE" for an undead player and "Z_BRACKENFALL" for a human. In pirate
    // mode the key starts with "P_" even when it is set.
    const Case cases[] = {
        {ModeTeamDeathmatch, 0x10 | 0x1, false, "DOUBLEKILL"},
        {ModeTeamDeathmatch, 0x1, false, "HEADSHOT"},
        {ModeTeamDeathmatch, 0x40 | 0x20, false, "BRACKENFALL"},
        {ModeTeamBattle, 0x400 | 0x80, false, "CAPTAINKILL"},
        {ModeTeamBattle, 0x80 | 0x200, false, "REVENGEKILL_CENTERIMAGE"},
        {ModeTeamSlayer, 0x200 | 0x1, false, "RAGEKILL_CENTERIMAGE"},
        {ModeSniper, 0x2 | 0x4, false, "GRENADEKILL"},
        {ModeSniper, 0x4, false, "KNIFEKILL"},
        {ModeSniper, 0x800, false, "C4BOMB"},
        {ModeSniper, 0x100, false, "WALLSHOT"},
        {ModeSniper, 0, false, nullptr},
        {ModeSniper, 0x1000 | 0x8, false, nullptr},
        {ModeHorror, 0x1 | 0x40, true, "Z_HEADSHOT"},
        {ModeHorror2, 0x40, true, "H_DIE"},
        {ModeHorror2, 0x40 | 0x1, false, "Z_BRACKENFALL"},
        {ModeHorror, 0x1 | 0x4, false, "H_HEADSHOT"},
        {ModeHorror, 0x4 | 0x2, false, "Z_KNIFE"},
        {ModeHorror, 0x2, false, "Z_GRANADE"},
        {ModeHorror, 0, false, "Z_DIE"},
        {ModePirate, 0x20 | 0x1, false, "P_MULTIKILL"},
        {ModePirate, 0x10, false, "P_DOUBLEKILL"},
        {ModePirate, 0x4, false, "P_KNIFE"},
        {ModePirate, 0x2 | 0x100, false, "P_NORMAL"},
        {ModePirate, 0x40, true, "P_BRACKENFALL"},
    };
    for (const Case& c : cases) {
        const char* got = GameWorld::kill_effect_key_for(c.mode, c.flags, c.undead);
        if (c.want) EXPECT_STREQ(got, c.want) << int(c.mode) << " " << c.flags;
        else EXPECT_EQ(got, nullptr) << int(c.mode) << " " << c.flags;
    }
}

TEST(KillEffect, TheWorldShowsItWithTheWallFlag) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror);
    // A fixed clock lets the test check the exact time stored with the effect.
    rig.now = 50;
    // Makes the local player undead, which the world must work out for itself before it picks the
    // key.
    w.mode_soldiers = {role(1, ModeRoleHostUndead, 1)};
    // 0x101 is the headshot bit 0x1 plus the wall bit 0x100. The headshot decides the key, and the
    // wall is kept apart in kill_effect_flag, so neither hides the other.
    test_access(w).kill_effect(0x101u);
    EXPECT_EQ(w.kill_effect_key, "Z_HEADSHOT");
    EXPECT_EQ(w.kill_effect_flag, 1);
    EXPECT_EQ(w.kill_effect_time, 50);
    GameWorld& t = mode_world(rig, ModeTeamDeathmatch);
    // 0x8 has no key in this mode, so the stored key is an empty string and the wall flag stays 0.
    test_access(t).kill_effect(0x8u);
    EXPECT_EQ(t.kill_effect_key, "");
    EXPECT_EQ(t.kill_effect_flag, 0);
}

TEST(ModeRoles, LookupUndeadTestAndTheFeed) {
    WorldRig rig;
    GameWorld& w = mode_world(rig, ModeHorror);
    // With no entries the lookup gives null, so callers must test the pointer before they read a
    // role.
    EXPECT_EQ(w.mode_soldier(1), nullptr);
    EXPECT_FALSE(w.local_is_undead());
    // Only the first entry of an id counts.
    for (auto [first, want] : {std::pair{ModeRoleCaptain, false}, {ModeRoleEscaped, false}, {ModeRoleNone, false},
                               {ModeRoleHostUndead, true}, {ModeRoleInfected, true}}) {
        // Soldier 1 is listed twice, the second time always as infected. If the later entry won,
        // the three human roles would wrongly read as undead. The infected soldier 2 in front
        // shows that ids are compared and the first element isn't simply taken.
        w.mode_soldiers = {role(2, ModeRoleInfected), role(1, first), role(1, ModeRoleInfected)};
        EXPECT_EQ(w.mode_soldier(1)->role, first);
        EXPECT_EQ(w.local_is_undead(), want) << int(first);
    }
    EXPECT_EQ(w.mode_soldier(7), nullptr);
    w.mode_soldiers.clear();
    // The preview makes the local view undead without any entry in the list.
    w.preview_undead = 3;
    EXPECT_TRUE(w.local_is_undead());

    for (int i = 1; i <= 6; ++i) {
        rig.now = i;
        std::string text = "line " + std::to_string(i);
        test_access(w).feed_line(std::move(text), uint32_t(i));
    }
    // Must stop the test on a wrong size, as the loop reads four elements.
    ASSERT_EQ(w.event_feed.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w.event_feed[i].text, "line " + std::to_string(i + 3));
        EXPECT_EQ(w.event_feed[i].time, double(i + 3));
    }
}

}  // namespace
}  // namespace lkv
