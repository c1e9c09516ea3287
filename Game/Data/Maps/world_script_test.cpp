/*
 * Checks how the text of a world script turns into the lists and fields of a WorldScript, from the
 * root element through sections, attributes and numbers to a full write-and-read round trip. Tests
 * that need only inner elements go through parse_ok, which adds the root and calls
 * parse_world_script; the byte-order-mark and round-trip tests hand raw bytes to
 * read_world_script. The attribute, number and yaw helpers are also called directly with small
 * inputs. In the section tests the X of a spawn tells which element of the input reached a list.
 */
#include "Game/Data/Maps/world_script.h"

#include <gtest/gtest.h>

#include "Game/Data/Maps/map.h"
#include "Tools/fixtures/map_fixtures.h"
#include "Tools/fixtures/map_writer.h"

namespace kv1::data {
namespace {

// The check does not stop the test: a failed parse is reported with its text, and the value is
// still returned, so the caller's own checks then run against whatever it holds.
WorldScript parse_ok(const std::string& body) {
    auto r = parse_world_script("<KVWorldScript>\n" + body + "\n</KVWorldScript>");
    EXPECT_TRUE(r) << r.text();
    return r.value;
}

TEST(WorldScript, Acceptance) {
    // The first 14 characters of the root decide. One character fewer is bad magic, while the bare
    // opening two lines down passes with neither ">" nor a closing tag.
    EXPECT_EQ(parse_world_script("<KVWorldScrip").code, Result::bad_magic);  // 13 bytes
    // Case counts for the root, unlike for section closing tags, where "</npcspawn>" does end
    // "NpcSpawn".
    EXPECT_EQ(parse_world_script("<kvworldscript></kvworldscript>").code, Result::bad_magic);
    EXPECT_TRUE(parse_world_script("<KVWorldScript"));

    std::string text = "<KVWorldScript><LoadImage> pic.jpg </LoadImage></KVWorldScript>";
    std::string bom = "\xEF\xBB\xBF" + text;
    auto plain = read_world_script(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    auto marked = read_world_script(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bom.data()), bom.size()));
    ASSERT_TRUE(plain);
    ASSERT_TRUE(marked);
    // The spaces around the name inside the element are trimmed off.
    EXPECT_EQ(marked.value.load_image, "pic.jpg");
    // The size counts what is left after the three bytes of the mark, so both inputs report the
    // length of the same text.
    EXPECT_EQ(marked.value.source_size, bom.size() - 3);
    EXPECT_EQ(plain.value.source_size, text.size());
}

TEST(WorldScript, SectionsFollowTheScannersRules) {
    WorldScript s = parse_ok(R"(
<SpawnTeam_Red>
  <SpawnData SectorName="a" X="1" Y="2" Z="3" Angle="0"/>
  <SpawnData SectorName="b" X="4" Y="5" Z="6" Angle="90" />
</SpawnTeam_Red>
<SpawnTeam_Blue>
  <SpawnData X="7"></SpawnData>
  <SpawnData X="8"></SpawnData>
</SpawnTeam_Blue>
<NpcSpawn/>
<SpawnData X="9"/>
<AmmoboxSpawn><NpcSpawnPos X="10"/><SpawnData X="11"/></AmmoboxSpawn>
<SpawnTarget><SpawnData X1="1" Y1="2" Z1="3" X2="4" Y2="5" Z2="6" Angle="45"/></SpawnTarget>
<WaterMark><SpawnData X="12"/><WaterMarkData SectorName="w" X="1"/></WaterMark>
<SpawnZM2_Zombie><SpawnData X="13"/></SpawnZM2_Zombie>
<SpawnZM2_Human><SpawnData X="14"/></SpawnZM2_Human>
<SpawnPersonal><SpawnData X="15"/><Junk/><SpawnData X="16"/></SpawnPersonal>)");
    ASSERT_EQ(s.spawn_red.size(), 2u);
    EXPECT_EQ(s.spawn_red[1].sector, "b");
    EXPECT_EQ(s.spawn_red[1].z, 6);
    EXPECT_EQ(s.spawn_red[1].angle, 90);
    // The first SpawnData's own closing tag starts with "Spawn" and ends the section.
    ASSERT_EQ(s.spawn_blue.size(), 1u);
    EXPECT_EQ(s.spawn_blue[0].x, 7);
    // A self-closing NpcSpawn opens nothing; NpcSpawnPos counts in any section.
    ASSERT_EQ(s.npc_spawns.size(), 1u);
    // X 10 also proves that the SpawnData with X 9, right after the self-closing tag, was dropped:
    // no section was open to take it.
    EXPECT_EQ(s.npc_spawns[0].x, 10);
    ASSERT_EQ(s.ammobox_spawns.size(), 1u);
    // The NpcSpawnPos in front of it went to the other list without ending this section, so X 11
    // still lands here.
    EXPECT_EQ(s.ammobox_spawns[0].x, 11);
    ASSERT_EQ(s.spawn_targets.size(), 1u);
    // In this section one SpawnData carries two points, X1 to Z1 and X2 to Z2, with a single angle
    // for both.
    EXPECT_EQ(s.spawn_targets[0].z2, 6);
    EXPECT_EQ(s.spawn_targets[0].angle, 45);
    // Only the WaterMarkData counts; the SpawnData with X 12 before it adds nothing.
    EXPECT_EQ(s.water_marks.size(), 1u);
    EXPECT_EQ(s.zombie_spawns.size(), 1u);
    EXPECT_EQ(s.human_spawns.size(), 1u);
    // The unknown Junk tag between X 15 and X 16 leaves the section open, so both arrive.
    EXPECT_EQ(s.spawn_personal.size(), 2u);
}

// A section ends at its own closing tag: a "SpawnData" after it lands nowhere. The closing tags of
// "NpcSpawn" and "AmmoboxSpawn" do not start with "Spawn" and reset the section by name. ("WaterMark"
// resets by name too, but its section sends "SpawnData" nowhere, so no text can tell.)
TEST(WorldScript, ClosingTagsEndTheirSections) {
    struct Case {
        const char* name;
        const char* body;
        // A member pointer lets one loop check a different list for each case.
        std::vector<ScriptSpawn> WorldScript::*list;
        // Each body has X 1 inside the section and X 2 after the closing tag: 1 means the tag
        // ended the section, 2 means it stayed open.
        size_t want;
    };
    const Case cases[] = {
        {"npc", "<NpcSpawn><SpawnData X=\"1\"/></NpcSpawn><SpawnData X=\"2\"/>", &WorldScript::npc_spawns, 1},
        {"ammunition box", "<AmmoboxSpawn><SpawnData X=\"1\"/></AmmoboxSpawn><SpawnData X=\"2\"/>",
         &WorldScript::ammobox_spawns, 1},
        {"lower-case closing tag", "<NpcSpawn><SpawnData X=\"1\"/></npcspawn><SpawnData X=\"2\"/>",
         &WorldScript::npc_spawns, 1},
        {"other closing tags keep the section", "<NpcSpawn><SpawnData X=\"1\"/></Npc><SpawnData X=\"2\"/>",
         &WorldScript::npc_spawns, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldScript s = parse_ok(c.body);
        // This must be the fatal form, because the next line indexes the first element; a mismatch
        // also skips the remaining cases.
        ASSERT_EQ((s.*c.list).size(), c.want);
        EXPECT_EQ((s.*c.list)[0].x, 1);
    }
}

TEST(WorldScript, AttributesAndNumbers) {
    EXPECT_EQ(script_attribute(R"(X=10 Y="2")", "Y"), "");  // an unquoted value hides the rest
    // Single quotes work like double ones, and the name is matched without regard to case.
    EXPECT_EQ(script_attribute(R"(X='10' Y="2")", "x"), "10");
    // A word without "=" is stepped over, and spaces around "=" are allowed.
    EXPECT_EQ(script_attribute(R"(bare X = "3")", "X"), "3");
    EXPECT_EQ(script_attribute(R"(A="x>y" X="open)", "X"), "open");  // runs to the tag's end
    EXPECT_EQ(script_attribute(R"(A="1")", "B"), "");
    // A name without a value gives the same empty text as a missing attribute.
    EXPECT_EQ(script_attribute("X", "X"), "");

    EXPECT_EQ(script_float("1e2"), 100.0f);
    // The integer reader knows no exponent: it stops at the "e" and keeps 1, where the float
    // reader gets 100.
    EXPECT_EQ(script_int("1e2"), 1);
    EXPECT_EQ(script_float(" -2.5xyz"), -2.5f);
    EXPECT_EQ(script_float("junk"), 0.0f);
    EXPECT_EQ(script_float(""), 0.0f);
    EXPECT_EQ(script_float("1e99"), 0.0f);  // no infinities in positions
    EXPECT_EQ(script_int("-12"), -12);
    // The largest 32-bit value is still kept; 3000000000 on the next line is past it and becomes 0
    // instead of wrapping.
    EXPECT_EQ(script_int("2147483647"), 2147483647);
    EXPECT_EQ(script_int("3000000000.0"), 0);  // beyond 32 bits either way
    // The fraction is cut toward zero; rounding down would give -8.
    EXPECT_EQ(script_int("-7.9"), -7);
    EXPECT_EQ(script_int(" 12"), 12);
    EXPECT_EQ(script_int("x"), 0);

    WorldScript s = parse_ok(R"(<SoundData FileName="wind.wav" PosX="1" LoopType="2" DelayTime="1e3" Third="-4"/>)");
    ASSERT_EQ(s.sounds.size(), 1u);
    EXPECT_EQ(s.sounds[0].loop_type, 2);
    // This field follows the integer rule, so "1e3" is 1 and not 1000.
    EXPECT_EQ(s.sounds[0].delay_time, 1);
    EXPECT_EQ(s.sounds[0].third, -4);
}

TEST(WorldScript, ElementsTextsGroupsAndComments) {
    // The text has no closing root tag and ends inside LoadImage, yet the parse must succeed and
    // keep everything read before that.
    auto parsed = parse_world_script(R"(<KVWorldScript><?xml version="1.0"?>
<!-- a comment with a > inside: the rest is stray text -->
<ObjectiveType>  first </ObjectiveType><ObjectiveType>
  Destroy
</ObjectiveType>
<WorldFileName>town.wld</WorldFileName>
<PPLObjectInfo_12>
  <PPLObjectData FileName="a"/><PPLObjectData FileName="b"/>
</PPLObjectInfo_12>
<PPLObjectData FileName="c"/>
<CCTVTopView PosY="5"/><CCTVData PosX="1" AngleZ="-30"/>
<EvacuationData Team="Blue" PosX="1" Radius="4"/>
<MissionObjectData Type="BombSite" FileName="bomb.osf" PosZ="3" AngleY="90"/>
<ClanMarkData_Red1 X="1"/><ClanMarkData_Blue X="2"/>
<SectorInfoData SectorName="n" EngInfo="North" LocalizeInfo="loc"/>
<SoundEffectData SectorName="n" Code="2.5" Volume="0.5"/>
<WaterMarkPos Location="Harbor" Radius="9"/>
<LoadImage>never closed)");
    ASSERT_TRUE(parsed);
    const WorldScript& s = parsed.value;
    // A repeated element replaces the earlier text, so "first" is gone, and line breaks around the
    // value are trimmed like spaces.
    EXPECT_EQ(s.objective_type, "Destroy");
    EXPECT_EQ(s.world_file_name, "town.wld");
    EXPECT_EQ(s.load_image, "");  // no "<" follows: empty
    // The number at the end of the section's name becomes the group of the objects inside it; the
    // third object follows the closing tag and falls back to group 0.
    ASSERT_EQ(s.ppl_objects.size(), 3u);
    EXPECT_EQ(s.ppl_objects[0].group, 12);
    EXPECT_EQ(s.ppl_objects[1].group, 12);
    EXPECT_EQ(s.ppl_objects[2].group, 0);
    ASSERT_EQ(s.cctvs.size(), 2u);
    // Both camera elements share one list in text order, and only this flag tells them apart.
    EXPECT_TRUE(s.cctvs[0].top_view);
    EXPECT_FALSE(s.cctvs[1].top_view);
    EXPECT_EQ(s.cctvs[1].angle_z, -30);
    ASSERT_EQ(s.evacuations.size(), 1u);
    EXPECT_EQ(s.evacuations[0].team, "Blue");
    ASSERT_EQ(s.mission_objects.size(), 1u);
    EXPECT_EQ(s.mission_objects[0].angle_y, 90);
    // The digit after "Red" does not matter: "ClanMarkData_Red1" still counts as red.
    EXPECT_EQ(s.clan_marks_red.size(), 1u);
    EXPECT_EQ(s.clan_marks_blue.size(), 1u);
    EXPECT_EQ(s.sectors[0].eng_info, "North");
    EXPECT_EQ(s.sound_effects[0].code, 2.5f);
    EXPECT_EQ(s.water_mark_positions[0].location, "Harbor");
}

TEST(WorldScript, YawConversion) {
    // The yaw is the angle plus 90, brought back into the half turn either side of zero: 180 gives
    // 270, which becomes -90.
    const std::pair<float, float> cases[] = {{0, 90}, {-90, 0}, {180, -90}, {45, 135}, {-135, -45}};
    for (const auto& [angle, yaw] : cases) EXPECT_NEAR(script_yaw(angle), yaw, 1e-4f) << angle;
    // 90 lands exactly on the half turn, where 180 and -180 are the same direction, so the sign is
    // left open.
    EXPECT_NEAR(std::fabs(script_yaw(90)), 180, 1e-4f);
}

TEST(WorldScript, WrittenWithTheXmlLibraryReadsBack) {
    const WorldScript& want = fixtures::standard_map_facts().town_script;
    auto r = read_world_script(fixtures::write_world_script(want));
    ASSERT_TRUE(r) << r.text();
    const WorldScript& got = r.value;
    EXPECT_EQ(got.objective_type, want.objective_type);
    EXPECT_EQ(got.world_file_name, want.world_file_name);
    EXPECT_EQ(got.load_image, want.load_image);
    // The size test comes first because the loop indexes both lists by the length of the first.
    // Numbers are compared exactly, so fixture values must survive being written as text and read
    // back.
    auto same_spawns = [](const std::vector<ScriptSpawn>& a, const std::vector<ScriptSpawn>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].sector != b[i].sector || a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z ||
                a[i].angle != b[i].angle)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(same_spawns(got.spawn_red, want.spawn_red));
    EXPECT_TRUE(same_spawns(got.spawn_blue, want.spawn_blue));
    EXPECT_TRUE(same_spawns(got.spawn_personal, want.spawn_personal));
    EXPECT_TRUE(same_spawns(got.npc_spawns, want.npc_spawns));
    EXPECT_TRUE(same_spawns(got.ammobox_spawns, want.ammobox_spawns));
    EXPECT_TRUE(same_spawns(got.zombie_spawns, want.zombie_spawns));
    EXPECT_TRUE(same_spawns(got.human_spawns, want.human_spawns));
    EXPECT_EQ(got.evacuations.size(), want.evacuations.size());
    EXPECT_EQ(got.water_mark_positions.size(), want.water_mark_positions.size());
    // The fixture must hold exactly one target, as it must hold one sound below.
    ASSERT_EQ(got.spawn_targets.size(), 1u);
    EXPECT_EQ(got.spawn_targets[0].y2, want.spawn_targets[0].y2);
    ASSERT_EQ(got.mission_objects.size(), want.mission_objects.size());
    // The second entry is compared, so the fixture needs at least two mission objects; the same
    // goes for the object groups and cameras checked below.
    EXPECT_EQ(got.mission_objects[1].file_name, want.mission_objects[1].file_name);
    ASSERT_EQ(got.ppl_objects.size(), want.ppl_objects.size());
    EXPECT_EQ(got.ppl_objects[1].group, want.ppl_objects[1].group);
    ASSERT_EQ(got.sounds.size(), 1u);
    EXPECT_EQ(got.sounds[0].third, want.sounds[0].third);
    EXPECT_EQ(got.sounds[0].max_dist, want.sounds[0].max_dist);
    EXPECT_EQ(got.sound_effects.size(), want.sound_effects.size());
    EXPECT_EQ(got.sectors.size(), want.sectors.size());
    EXPECT_EQ(got.clan_marks_red.size(), want.clan_marks_red.size());
    EXPECT_EQ(got.clan_marks_blue.size(), want.clan_marks_blue.size());
    EXPECT_EQ(got.water_marks.size(), want.water_marks.size());
    ASSERT_EQ(got.cctvs.size(), want.cctvs.size());
    EXPECT_EQ(got.cctvs[1].top_view, want.cctvs[1].top_view);
}

}  // namespace
}  // namespace kv1::data
