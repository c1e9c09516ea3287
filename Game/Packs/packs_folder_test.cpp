// The packs folder that make_client_folder writes beside the synthetic client folder: its pack
// loads and checks clean against that client folder's own names, reads back as a manifest, and
// once laid out its gun, character and map pass the model checks and its map loads like a base
// map.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Models/model_file.h"
#include "Game/Packs/base_names.h"
#include "Game/Packs/layout.h"
#include "Game/Packs/manifest.h"
#include "Game/Packs/model_checks.h"
#include "Game/Packs/pack_set.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/packs_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::pack {
namespace {

namespace fs = std::filesystem;
namespace fx = kv1::data::fixtures;

// Each stage feeds the next, so steps that later ones depend on use ASSERT and stop the test. The
// bytes loaded from disk are checked first, then turned into a manifest, and laid out as files for
// the client last.
TEST(PacksFolder, LoadsAndChecksCleanBesideTheClientFolder) {
    fx::TempFolder dir{"packs_folder"};
    std::string error;
    ASSERT_TRUE(fx::standard_client_folder().write(dir / "client", &error)) << error;
    ASSERT_TRUE(fx::write_packs_folder(dir / "packs", &error)) << error;

    kv1::data::ClientFolder client;
    ASSERT_TRUE(client.set_folder(dir / "client"));
    // Built while the client has no pack folder, so the names that the pack is checked against
    // come from the client folder alone.
    BaseIndex index;
    index.build(client);
    ASSERT_TRUE(index.built());

    std::vector<LoadedPack> packs;
    for (const auto& entry : fs::directory_iterator(dir / "packs")) {
        ASSERT_EQ(entry.path().extension(), ".lkvpack");
        LoadedPack pack;
        ASSERT_TRUE(load_pack_file(entry.path(), pack, &error)) << entry.path() << ": " << error;
        packs.push_back(std::move(pack));
    }
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_EQ(packs[0].pack.id, fx::demo_pack_id());
    ASSERT_TRUE(check_all(packs, index.lookup(), &error)) << error;
    for (const PackFile& file : packs[0].pack.files) {
        if (!file.key.ends_with(".lma")) continue;
        std::string why;
        // Reads the model straight from the pack's bytes, before any file is laid out, so a
        // failure here lies in the pack and not in the layout.
        EXPECT_TRUE(kv::read_model_file(file_bytes(packs[0].bytes, file), &why)) << file.key << ": " << why;
    }

    Registry::Set set;
    ASSERT_TRUE(read_manifest(manifest_of(packs), set, &error)) << error;
    // The counts are asserted because element 0 of these lists is read below.
    ASSERT_EQ(set.weapons.size(), 1u);
    ASSERT_EQ(set.forces.size(), 1u);
    ASSERT_EQ(set.parts.size(), 1u);
    ASSERT_EQ(set.maps.size(), 1u);
    EXPECT_EQ(set.parts[0].force, set.forces[0].number);  // the cap fits the pack's own character
    EXPECT_EQ(set.maps[0].id, "x-demo-dock");

    const fs::path laid = make_layout_folder(&error);
    ASSERT_FALSE(laid.empty()) << error;
    ASSERT_TRUE(lay_out(laid, packs, &error)) << error;
    // Must come before the maps are listed or loaded, since this is how the client learns where
    // the pack's files lie.
    client.set_pack_folder(laid);
    bool listed = false;
    for (const kv1::data::MapEntry& map : kv1::data::list_maps(client)) {
        if (map.id != set.maps[0].id) continue;
        // Without this flag the loop would pass when the map is missing from the list, as no check
        // inside it would run.
        listed = true;
        EXPECT_TRUE(map.has_script);
        // The added slash keeps a neighbour whose name merely starts the same, such as "dock2"
        // beside "dock", from matching.
        EXPECT_TRUE(map.path.starts_with(set.maps[0].folder + "/")) << map.path;
    }
    EXPECT_TRUE(listed);
    const auto map = kv1::data::load_map(client, set.maps[0].id,
                                         kv1::data::map_part_drawn | kv1::data::map_part_collision |
                                             kv1::data::map_part_script,
                                         &error);
    EXPECT_TRUE(map) << error;
    // The last checks use EXPECT, so a failure in them still reaches the clean-up below.
    const bool models = check_models(client, set, &error);
    EXPECT_TRUE(models) << error;
    // The client lets go of the folder before it is deleted, so it is not left pointing at files
    // that are gone.
    client.set_pack_folder({});
    remove_tree(laid);
}

}  // namespace
}  // namespace lkv::pack
