/*
 * Checks name folding, title lookup, the lists per mode and the reloading after a pack change.
 * Most tests on lists use Fake, whose loader serves a fixed set of traits and counts its calls, so
 * they can tell a reused map from one loaded again. The last test writes a synthetic client folder
 * to disk and runs the real loader over it.
 */
#include "Game/Client/App/map_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Rules/pack_registry.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace data = kv1::data;

data::MapEntry entry(std::string id, std::string name = {}) {
    data::MapEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    return e;
}

data::MapName note(std::string file, std::string title) {
    data::MapName n;
    n.texts[0] = std::move(file);
    n.texts[1] = std::move(title);
    return n;
}

// A catalogue whose loader knows a fixed set of maps and counts its loads.
struct Fake {
    lkv::MapCatalogue cat;
    std::map<std::string, uint16_t> flags;  // maps that load, with their traits' flags
    std::map<std::string, int> loads;

    // The loader captures this, so a Fake must stay where it was built and not be copied or moved.
    Fake() {
        cat.set_loader([this](const data::MapEntry& e) -> std::optional<lkv::MapTraits> {
            // Counted before the lookup, so that failed loads show up as well.
            ++loads[e.id];
            auto it = flags.find(e.id);
            if (it == flags.end()) return std::nullopt;
            lkv::MapTraits t;
            // The key is left unset on purpose of the check: the catalogue has to fill it in from
            // the list entry.
            t.flags = it->second;
            t.objective = e.id == "dock" ? lkv::MapTraits::BombSites : lkv::MapTraits::None;
            return t;
        });
    }
};

constexpr uint16_t kTeam = lkv::MapTraits::TeamSpawns;
constexpr uint16_t kSniper = lkv::MapTraits::Sniper;

TEST(MapCatalogue, FoldAndNotes) {
    EXPECT_EQ(lkv::fold_map_name("D-o c.K_9!"), "dock9");
    lkv::MapCatalogue cat;
    cat.map_names = {note("kv_m_", "Nowhere"), note("Kv_M_Dock.map", "The Docks"),
                     note("yard", "Old Yard")};
    // Five spellings that fold to the record's file name or to its title.
    for (const char* key : {"dock", "DOCK", "d-o-c-k", "the docks", "THEDOCKS"}) {
        ASSERT_NE(cat.find_map_note(key), nullptr) << key;
        EXPECT_EQ(cat.find_map_note(key)->texts[1], "The Docks") << key;
    }
    // A bare prefix compares as empty, so only its display name finds it.
    EXPECT_EQ(cat.find_map_note(""), &cat.map_names[0]);
    EXPECT_EQ(cat.find_map_note("nowhere"), &cat.map_names[0]);
    // The prefix is removed before folding, so its letters alone match nothing.
    EXPECT_EQ(cat.find_map_note("kvm"), nullptr);
    EXPECT_EQ(cat.find_map_note("town"), nullptr);
}

TEST(MapCatalogue, Titles) {
    lkv::MapCatalogue cat;
    cat.maps = {entry("dock", "Dock from the list"), entry("town", "Town")};
    cat.map_names = {note("kv_m_dock.map", "The Docks")};
    lkv::pack::Registry registry;
    lkv::pack::Registry::Set set;
    set.maps.push_back({"x-p-moon", "p", "Moon Base", "maps/moon", false});
    registry.install(std::move(set));
    // map_title takes no registry, so the pack lookup relies on this binding staying in scope.
    lkv::pack::ThreadBinding bind(registry);
    // "dock" is in both the list and the notes, and the note's title wins.
    EXPECT_EQ(cat.map_title("dock"), "The Docks");
    EXPECT_EQ(cat.map_title("town"), "Town");
    EXPECT_EQ(cat.map_title("x-p-moon"), "Moon Base");
    EXPECT_EQ(cat.map_title("Town"), "Town");  // the list compares exactly; no note: the key
    EXPECT_EQ(cat.map_title("nowhere"), "nowhere");
}

TEST(MapCatalogue, MapsForMode) {
    Fake f;
    f.cat.maps = {entry("zeta", "Alpha"), entry("canyon", "Canyon"), entry("broken", "Broken"),
                  entry("lone", "Lone"), entry("off", "Off")};
    // "broken" has no entry here, so the loader gives nothing for it.
    f.flags = {{"zeta", kTeam}, {"canyon", kTeam}, {"lone", kSniper}, {"off", kTeam}};
    lkv::GamesConfig games;
    games.maps_off = {"off"};

    // "zeta" comes first because its title is "Alpha". "canyon" is a hot map and brings in
    // "hotrandom", and "off" is left out by the config.
    EXPECT_EQ(f.cat.maps_for_mode(0, false, games),
              (std::vector<std::string>{"allrandom", "hotrandom", "zeta", "canyon"}));
    EXPECT_EQ(f.cat.maps_for_mode(0, true, games),
              (std::vector<std::string>{"allrandom", "hotrandom", "zeta", "canyon", "off"}));
    // One map alone gets no random entries.
    EXPECT_EQ(f.cat.maps_for_mode(3, false, games), std::vector<std::string>{"lone"});
    // Modes run from 0 to 11 in all_maps, so 12 is the first number past them and no map fits it.
    EXPECT_TRUE(f.cat.maps_for_mode(12, true, games).empty());

    // With "canyon" off no hot map is left, so "hotrandom" goes, while two maps still justify
    // "allrandom".
    games.maps_off = {"canyon"};
    EXPECT_EQ(f.cat.maps_for_mode(0, false, games),
              (std::vector<std::string>{"allrandom", "zeta", "off"}));

    // The games config plays no part here, so "canyon" is back in the list.
    EXPECT_EQ(f.cat.all_maps(), (std::vector<std::string>{"zeta", "canyon", "lone", "off"}));
    EXPECT_EQ(f.loads["zeta"], 1);  // each map is loaded once
    // The failed map is not tried again either, as the catalogue is neither empty nor stale.
    EXPECT_EQ(f.loads["broken"], 1);
    EXPECT_EQ(f.cat.map_objective("nowhere", games), 0);
}

TEST(MapCatalogue, RemountLoadsOnlyWhatIsMissing) {
    Fake f;
    f.cat.maps = {entry("dock"), entry("broken"), entry("x-p-moon")};
    f.flags = {{"dock", kTeam}, {"x-p-moon", kTeam}};
    const lkv::GamesConfig games;
    // The first question triggers the loading; "dock" and "x-p-moon" succeed, which makes two
    // entries.
    EXPECT_EQ(f.cat.map_objective("dock", games), lkv::MapTraits::BombSites);
    ASSERT_EQ(f.cat.map_catalogue.size(), 2u);

    f.cat.packs_remounted();
    EXPECT_TRUE(f.cat.map_catalogue_stale);
    ASSERT_EQ(f.cat.map_catalogue.size(), 1u);
    // From here on the map loads, so the next refresh should pick it up.
    f.flags["broken"] = kTeam;
    // Three maps and "allrandom"; none of them is a hot map.
    EXPECT_EQ(f.cat.maps_for_mode(0, false, games).size(), 4u);
    EXPECT_FALSE(f.cat.map_catalogue_stale);
    EXPECT_EQ(f.loads["dock"], 1);
    // Failed once and then retried after the remount, while "dock" kept its traits and was not
    // loaded again.
    EXPECT_EQ(f.loads["broken"], 2);
    EXPECT_EQ(f.loads["x-p-moon"], 2);
}

TEST(MapCatalogue, TheSyntheticFolder) {
    kv1::data::fixtures::TempFolder dir("maps");
    std::string error;
    ASSERT_TRUE(kv1::data::fixtures::standard_client_folder().write(dir.path(), &error)) << error;
    data::ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));

    lkv::MapCatalogue cat;
    cat.maps = data::list_maps(folder);
    cat.map_names = data::read_map_names(folder);
    ASSERT_FALSE(cat.maps.empty());
    // The loader keeps a reference to folder, which is declared before cat and so outlives it.
    cat.set_loader(lkv::load_traits_from(folder));
    const std::vector<std::string> all = cat.all_maps();
    EXPECT_FALSE(all.empty());
    EXPECT_NE(std::find(all.begin(), all.end(), "town"), all.end());
    for (const data::MapEntry& e : cat.maps) {
        EXPECT_NE(cat.map_title(e.id), "") << e.id;
    }
    // The traits come from the world scripts: only the arena says Sniper, the town has bombs.
    const lkv::GamesConfig games;
    EXPECT_EQ(cat.maps_for_mode(lkv::ModeSniper, false, games), std::vector<std::string>{"arena"});
    EXPECT_EQ(cat.map_objective("town", games), lkv::MapTraits::BombSites);
    EXPECT_EQ(cat.map_objective("yard", games), lkv::MapTraits::None);
}

}  // namespace
