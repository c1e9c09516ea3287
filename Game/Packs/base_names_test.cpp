#include "Game/Packs/base_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::pack {
namespace {

using kv1::data::Kind;
using kv1::data::fixtures::Bytes;
using kv1::data::fixtures::FolderBuilder;

class BaseNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FolderBuilder base;
        const Bytes b{1};
        base.add_entry(Kind::menu, "m.kvf", "ui\\Logo.dds", b);
        base.add_entry(Kind::menu, "m.kvf", "menu2/logo.dds", b);
        base.add_entry(Kind::menu, "m.kvf", "a.b.tga", b);
        base.add_entry(Kind::menu, "m.kvf", "doc/readme.bmp", b);
        base.add_entry(Kind::menu, "m.kvf", "pic/shot.DDS", b);
        base.add_entry(Kind::menu, "m.kvf", "pic/photo.jpeg", b);
        base.add_entry(Kind::weapon, "w.kvf", "bhw/ak/ak.lma", b);
        base.add_entry(Kind::area, "a.kvf", "ground/wall.dds", b);
        base.add_entry(Kind::lobby, "l.kvf", "l.txt", b);
        std::string error;
        ASSERT_TRUE(base.write(dir.path() / "base", &error)) << error;

        // Laid-out pack archives: mounted, they must not count as the base game's names.
        FolderBuilder packs;
        packs.add_entry(Kind::menu, "x001.kvf", "x/pk/ui/logo.dds", b);
        packs.add_entry(Kind::menu, "x001.kvf", "x/pk/ui/packonly.png", b);
        ASSERT_TRUE(packs.write(dir.path() / "packs", &error)) << error;
        ASSERT_TRUE(folder.set_folder(dir.path() / "base"));
        folder.set_pack_folder(dir.path() / "packs");
        bool listed = false;
        for (const auto& [key, handle] : folder.list(Kind::menu, "", ""))
            listed = listed || key == "x/pk/ui/packonly.png";
        ASSERT_TRUE(listed);  // the pack archive really is mounted
    }

    kv1::data::fixtures::TempFolder dir{"base_names"};
    kv1::data::ClientFolder folder;
};

TEST_F(BaseNamesTest, CountsNamesAndStemsPerLibrary) {
    BaseIndex index;
    EXPECT_FALSE(index.built());
    EXPECT_EQ(index.names_of(Library::Menu, "logo.dds").files, 0u);  // never built: nothing
    index.build(folder);
    EXPECT_TRUE(index.built());

    struct Case {
        Library library;
        const char* name;
        uint64_t files;
        uint64_t pictures;
    };
    const std::vector<Case> cases = {
        {Library::Menu, "logo.dds", 2, 2},       // folders play no part
        {Library::Menu, "LOGO.DDS", 2, 2},       // ASCII case does not count
        {Library::Menu, "logo.png", 0, 2},       // stems meet across picture kinds
        {Library::Menu, "a.b.png", 0, 1},        // the stem is before the last "."
        {Library::Menu, "a.png", 0, 0},
        {Library::Menu, "a.b.tga", 1, 1},
        {Library::Menu, "readme", 0, 1},         // a name without "." is its own stem
        {Library::Menu, "shot.dds", 1, 1},       // stored upper-case, lowered by the archive
        {Library::Menu, "photo.jpeg", 1, 0},     // no picture
        {Library::Menu, "photo.png", 0, 0},
        {Library::Menu, "packonly.png", 0, 0},   // mounted pack archives add nothing
        {Library::Menu, "ui/logo.dds", 0, 0},    // a path is no file name
        {Library::Area, "logo.dds", 0, 0},       // another library
        {Library::Area, "WALL.tga", 0, 1},
        {Library::Weapon, "ak.lma", 1, 0},
        {Library::Sound, "ak.lma", 0, 0},
        {static_cast<Library>(7), "logo.dds", 0, 0},
        {static_cast<Library>(255), "logo.dds", 0, 0},
    };
    const auto lookup = index.lookup();
    for (const Case& c : cases) {
        const BaseNames n = index.names_of(c.library, c.name);
        EXPECT_EQ(n.files, c.files) << c.name << " in " << int(c.library);
        EXPECT_EQ(n.pictures, c.pictures) << c.name << " in " << int(c.library);
        const BaseNames f = lookup(c.library, c.name);
        EXPECT_EQ(f.files, n.files);
        EXPECT_EQ(f.pictures, n.pictures);
    }

    // Building again starts from empty maps; the look-up follows the index's content.
    index.build(folder);
    EXPECT_EQ(lookup(Library::Menu, "logo.dds").files, 2u);
    EXPECT_EQ(lookup(Library::Menu, "logo.dds").pictures, 2u);
}

}  // namespace
}  // namespace lkv::pack
