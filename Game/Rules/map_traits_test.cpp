#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Rules/modes.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

using kv1::data::Map;

// What a hand-made script holds, one letter each.
//   T red and blue spawns   r a red spawn only     P two personal spawns   p one
//   Z zombie and human      z zombie spawns only   b a bomb ("bOmB")       B 300 bombs
//   C a crate               S the silo screen      u a blue zone           e a red zone
//   W a water-mark position
Map make_map(const std::string& id, const std::string& objective, const std::string& holds) {
    Map m;
    m.id = id;
    m.objective_type = objective;
    auto has = [&](char c) { return holds.find(c) != std::string::npos; };
    if (has('T') || has('r')) m.spawns.push_back({0, 0, 0, 0, 0, "red"});
    if (has('T')) m.spawns.push_back({1, 0, 0, 0, 0, "blue"});
    if (has('P') || has('p')) m.spawns.push_back({2, 0, 0, 0, 0, "a"});
    if (has('P')) m.spawns.push_back({2, 0, 0, 0, 0, "b"});
    if (has('Z') || has('z')) m.zombie_spawns.push_back({0, 0, 0, 0, 0, "z"});
    if (has('Z')) m.human_spawns.push_back({1, 0, 0, 0, 0, "h"});
    if (has('b')) m.mission_objects.push_back({"bOmB", "bomb_a.osf", {}, {}, "a"});
    if (has('B')) {
        for (int i = 0; i < 300; ++i) m.mission_objects.push_back({"Bomb", "bomb_a.osf", {}, {}, "a"});
    }
    if (has('C')) m.mission_objects.push_back({"Crate", "crate.osf", {}, {}, "m"});
    if (has('S')) m.mission_objects.push_back({"Screen", "KV_SiloLCD.osf", {}, {}, "m"});
    if (has('u')) m.evacuation_zones.push_back({true, {}, 100});
    if (has('e')) m.evacuation_zones.push_back({false, {}, 100});
    if (has('W')) m.water_mark_positions.push_back({"harbor", {}, 100});
    return m;
}

TEST(MapTraitsOf, WordsNeedWhatTheirModesUse) {
    constexpr uint16_t T = MapTraits::TeamSpawns, SN = MapTraits::Sniper, HO = MapTraits::Horror,
                       ZS = MapTraits::ZombieSpawns, OC = MapTraits::Occupy, PI = MapTraits::PirateShip,
                       DM = MapTraits::Deathmatch;
    struct Case {
        const char* id;
        const char* objective;
        const char* holds;
        uint8_t want_objective;
        uint8_t want_bombs;
        uint16_t want_flags;
    };
    const Case cases[] = {
        // Without words: the spawn lists alone.
        {"m", "", "", 0, 0, 0},
        {"m", "", "T", 0, 0, T},
        {"m", "", "r", 0, 0, 0},
        {"m", "", "P", 0, 0, DM},
        {"m", "", "p", 0, 0, 0},
        {"m", "", "Z", 0, 0, ZS},
        {"m", "", "z", 0, 0, 0},
        {"m", "", "TPZ", 0, 0, T | DM | ZS},
        // Bomb: mission objects whose type is "bomb" in any case, counted up to 255.
        {"m", "Bomb", "b", 1, 1, 0},
        {"m", "Bomb", "bC", 1, 1, 0},
        {"m", "Bomb", "B", 1, 255, 0},
        {"m", "Bomb", "C", 0, 0, 0},
        {"m", "Bomb", "", 0, 0, 0},
        // TakeBack: a carriable object and a zone that is not blue.
        {"m", "TakeBack", "Ce", 2, 0, 0},
        {"m", "TakeBack", "Cu", 0, 0, 0},
        {"m", "TakeBack", "e", 0, 0, 0},
        {"m", "TakeBack", "Se", 0, 0, 0},  // the silo screen is not carried
        {"m", "TakeBack", "be", 0, 0, 0},  // nor is a bomb
        // Escape: a zone that is not blue.
        {"m", "Escape", "e", 3, 0, 0},
        {"m", "Escape", "u", 0, 0, 0},
        // BringHome: a carriable object and zones of both kinds.
        {"m", "BringHome", "Cue", 4, 0, 0},
        {"m", "BringHome", "Ce", 0, 0, 0},
        {"m", "BringHome", "ue", 0, 0, 0},
        // Flags: team spawns, and for Occupy a zone, for Pirate a water mark.
        {"m", "Sniper", "T", 0, 0, T | SN},
        {"m", "Sniper", "P", 0, 0, DM},
        {"m", "Horror", "T", 0, 0, T | HO},
        {"m", "Horror", "r", 0, 0, 0},
        {"m", "Occupy", "Tu", 0, 0, T | OC},
        {"m", "Occupy", "Te", 0, 0, T | OC},
        {"m", "Occupy", "T", 0, 0, T},
        {"m", "Occupy", "ue", 0, 0, 0},
        {"m", "Pirate", "TW", 0, 0, T | PI},
        {"m", "Pirate", "T", 0, 0, T},
        {"m", "Pirate", "W", 0, 0, 0},
        // The pirate ship's id counts as the word; its needs still hold.
        {"pirateship", "", "TW", 0, 0, T | PI},
        {"pirateship", "", "T", 0, 0, T},
        {"PirateShip", "", "TW", 0, 0, T},
        // Case and separators.
        {"m", "bOMB", "b", 1, 1, 0},
        {"m", "escape,Sniper;horror|OCCUPY \t pirate", "TeW", 3, 0, T | SN | HO | OC | PI},
        {"m", ",,; |", "T", 0, 0, T},
        // Unknown words and words run together are ignored.
        {"m", "Deathmatch Destroy BombSite", "TPb", 0, 0, T | DM},
        {"m", "SniperHorror", "T", 0, 0, T},
        // The first objective word whose needs are met wins.
        {"m", "Escape Bomb", "be", 3, 0, 0},
        {"m", "Bomb Escape", "be", 1, 1, 0},
        {"m", "Bomb Escape", "e", 3, 0, 0},
        {"m", "BringHome TakeBack", "Ce", 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " \"" + c.objective + "\" " + c.holds);
        const MapTraits t = MapTraits::of(make_map(c.id, c.objective, c.holds));
        EXPECT_EQ(t.key, c.id);
        EXPECT_EQ(t.objective, c.want_objective);
        EXPECT_EQ(t.bombs, c.want_bombs);
        EXPECT_EQ(t.flags, c.want_flags);
    }
}

TEST(MapTraitsOf, TheSyntheticMapsServeEveryMode) {
    kv1::data::fixtures::TempFolder dir("traits");
    std::string error;
    ASSERT_TRUE(kv1::data::fixtures::standard_client_folder().write(dir.path(), &error)) << error;
    kv1::data::ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));

    // Per map: its objective and bombs, then Y/N for modes 0..11.
    struct Want {
        const char* id;
        uint8_t objective;
        uint8_t bombs;
        const char* fits;
    };
    const Want wants[] = {
        {"arena", MapTraits::TakeBack, 0, "YYYYYYYYYYYY"},
        {"arena-bomb", MapTraits::BombSites, 2, "YYYNYYNYYNYN"},
        {"town", MapTraits::BombSites, 2, "YYYNYYNYYNYN"},
        {"yard", MapTraits::None, 0, "NNYNNNNNNNNN"},
        {"pirateship", MapTraits::None, 0, "YYYNYYNYYNNY"},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.id);
        auto map = kv1::data::load_map(folder, w.id, kv1::data::map_part_script, &error);
        ASSERT_TRUE(map) << error;
        const MapTraits t = MapTraits::of(*map);
        EXPECT_EQ(t.key, w.id);
        EXPECT_EQ(t.objective, w.objective);
        EXPECT_EQ(t.bombs, w.bombs);
        for (uint8_t mode = 0; mode < kModeCount; ++mode) {
            EXPECT_EQ(mode_fits_map(mode, t), w.fits[mode] == 'Y') << "mode " << int(mode);
        }
        EXPECT_FALSE(mode_fits_map(kModeCount, t));
    }
    // Every map of the folder is in the table above.
    EXPECT_EQ(kv1::data::list_maps(folder).size(), std::size(wants));
}

}  // namespace
}  // namespace lkv
