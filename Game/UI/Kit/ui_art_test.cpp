// The UI art over synthetic client folders: atlas sheets, sprites, the named-image cache and its
// colour keys, through the shared fake device.
#include "Game/UI/Kit/ui_art.h"

#include <gtest/gtest.h>

#include <memory>

#include "Engine/Core/strings.h"
#include "Engine/Render/test_device.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/page.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/interface_art.h"
#include "Tools/fixtures/page_art.h"
#include "Tools/fixtures/pictures.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::ui {
namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;

// The standard folder, written once for the whole program.
class StandardFolder {
public:
    // The folder is made at the first call, so the expectations in its constructor report under
    // whichever test asks first. Later tests share the same client.
    static kv1::data::ClientFolder& get() {
        static StandardFolder folder;
        return folder.client;
    }

private:
    StandardFolder() {
        std::string error;
        EXPECT_TRUE(fx::standard_client_folder().write(temp.path(), &error)) << error;
        EXPECT_TRUE(client.set_folder(temp.path()));
    }
    fx::TempFolder temp{"ui_art_test"};
    kv1::data::ClientFolder client;
};

// A small folder of lobby lists and pictures (area and lobby archives make it a client folder).
class SmallFolder {
public:
    // Works on a copy, since the two archives are added to the builder and the caller's own is
    // const.
    explicit SmallFolder(const fx::FolderBuilder& builder) {
        fx::FolderBuilder b = builder;
        b.add_entry(Kind::area, "area.kvf", "dummy.bin", {'x'});
        b.add_entry(Kind::lobby, "lobby.kvf", "dummy.bin", {'x'});
        std::string error;
        EXPECT_TRUE(b.write(temp.path(), &error)) << error;
        EXPECT_TRUE(client.set_folder(temp.path()));
    }
    fx::TempFolder temp{"ui_art_small"};
    kv1::data::ClientFolder client;
};

// Copies the characters alone, with no terminating zero, as a file's contents would be.
fx::Bytes text(std::string_view s) { return fx::Bytes(s.begin(), s.end()); }

// Gives each test a fresh UiArt and a fresh recording device over the shared folder. Members are
// destroyed in reverse order, so art lets go of its textures before the device goes, and the kit
// context outlives both. The atlases are not loaded here; a test that wants sprites calls
// load_atlases itself.
class UiArtTest : public ::testing::Test {
protected:
    ScopedKitContext kit;
    UiArtTest() {
        art.device = &device;
        art.client_folder = &StandardFolder::get();
    }
    eng::test::RecordingDevice device;
    UiArt art;
};

// Follows the atlases through their states in order: nothing loaded, lists and pictures loaded,
// textures made. The fixed sheet numbers rely on the sheets standing in key order, so a new sheet
// in the fixture can shift them.
TEST_F(UiArtTest, AtlasesOfTheStandardFolder) {
    EXPECT_EQ(art.find_sprite("Shared"), nullptr);  // nothing answers before the loader is done
    ASSERT_TRUE(art.load_atlases(StandardFolder::get()));
    ASSERT_EQ(art.sheets.size(), 5u);
    EXPECT_EQ(art.sheets[0].name, "source2");
    EXPECT_EQ(art.sheets[0].priority, 2);
    EXPECT_EQ(art.sheets[2].name, "sourcenewalpha");
    EXPECT_EQ(art.sheets[2].picture_key, "sourcenewalpha.tga");
    EXPECT_EQ(art.sheets[3].picture_key, "sourceold9.bmp");
    EXPECT_EQ(art.sprites.size(), 9u + fx::page_sprites().size());
    // Newest art first, whatever the case; a sheet named without the sprite gives nothing.
    const AtlasSprite* shared = art.find_sprite("SHARED");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(art.sheets[size_t(shared->sheet)].name, "sourcenewalpha");
    // The sheet's name is matched in any case too, and naming a sheet reaches a sprite that a
    // better sheet would otherwise hide.
    ASSERT_NE(art.find_sprite("shared", "SourceOld9"), nullptr);
    EXPECT_EQ(art.find_sprite("shared", "SourceOld9")->sheet, 3);
    EXPECT_EQ(art.find_sprite("JpgOnly", "sourcenew3"), nullptr);
    EXPECT_NE(art.find_sprite("JpgOnly"), nullptr);
    EXPECT_EQ(art.find_sprite("SubOnly"), nullptr);  // lists in sub-folders are not atlases
    EXPECT_EQ(art.find_sprite("Orphan"), nullptr);   // a list without a picture
    for (const char* skipped : {"Short", "Flat", "Upside", "Words", "Letters", "Huge"}) {
        EXPECT_EQ(art.find_sprite(skipped), nullptr) << skipped;
    }
    // The index is keyed by lowered name and holds positions in sprites, best first. Each position
    // leads to a sprite, whose sheet field is in turn a position in sheets.
    const auto& index = art.sprite_index.at("shared");
    ASSERT_EQ(index.size(), 4u);
    EXPECT_EQ(art.sheets[size_t(art.sprites[size_t(index[1])].sheet)].name, "sourcenew3");
    EXPECT_EQ(art.sheets[size_t(art.sprites[size_t(index[2])].sheet)].name, "sourceold9");

    // The BMP sheet lost its pure red and pure blue; the star stays.
    const eng::Image& old = art.sheet_pictures[3];
    ASSERT_EQ(old.width, 64);
    // Four bytes a pixel with alpha last, in rows of 64 pixels: (40, 1) is pixel 104, so its alpha
    // is byte 419.
    auto alpha_at = [&](int x, int y) { return old.pixels[(size_t(y) * 64 + size_t(x)) * 4 + 3]; };
    EXPECT_EQ(alpha_at(0, 0), 0);    // blue
    EXPECT_EQ(alpha_at(40, 1), 0);   // red
    EXPECT_EQ(alpha_at(16, 16), 255);
    EXPECT_EQ(alpha_at(48, 16), 255);
    // This sheet is 128 pixels wide, so the byte read is the alpha of pixel (100, 60).
    EXPECT_EQ(art.sheet_pictures[2].pixels[(60 * 128 + 100) * 4 + 3], 0);  // the TGA keeps its own alpha

    // No textures yet: sprites answer the default.
    EXPECT_EQ(art.sprite("BtnKit").texture, 0u);
    ASSERT_TRUE(art.upload_sheets(&device));
    EXPECT_TRUE(art.uploaded);
    ASSERT_EQ(device.textures.size(), 5u);
    // Sheets get a single level, unlike the named images, which get a chain of smaller ones.
    for (const auto& call : device.textures) EXPECT_EQ(call.desc.mips, 1);
    // The upload empties the decoded pictures, so the pixel checks above have to come before it.
    for (const auto& picture : art.sheet_pictures) EXPECT_TRUE(picture.empty());
}

// A sprite's frames are stacked from top to bottom in equal shares of its height. BtnKit is 48 by
// 64 at the top left of a 128 by 64 sheet, so frame 2 of 4 covers rows 32 to 48, which is v from
// 0.5 to 0.75.
TEST_F(UiArtTest, SpriteFramesAndUvs) {
    ASSERT_TRUE(art.load_atlases(StandardFolder::get()));
    art.upload_sheets(&device);
    struct Case {
        int frame, frames;
        float v0, v1, height;
    };
    // A frame out of range is clamped: 5 of 4 gives the last one, rows 48 to 64, and -1 gives the
    // first. A count of 0 acts as 1 and yields the whole sprite.
    const Case cases[] = {
        {0, 4, 0, 16, 16}, {2, 4, 32, 48, 16}, {5, 4, 48, 64, 16}, {-1, 4, 0, 16, 16}, {0, 0, 0, 64, 64}, {0, 1, 0, 64, 64},
    };
    for (const Case& c : cases) {
        const SpriteRef s = art.sprite("btnkit", c.frame, c.frames);
        ASSERT_NE(s.texture, 0u);
        EXPECT_FLOAT_EQ(s.uv0.x, 0);
        EXPECT_FLOAT_EQ(s.uv1.x, 48.0f / 128);
        EXPECT_FLOAT_EQ(s.uv0.y, c.v0 / 64) << c.frame << "/" << c.frames;
        EXPECT_FLOAT_EQ(s.uv1.y, c.v1 / 64) << c.frame << "/" << c.frames;
        EXPECT_FLOAT_EQ(s.size.x, 48);
        EXPECT_FLOAT_EQ(s.size.y, c.height);
    }
    // An unknown name answers the default reference: no texture, with coordinates that still span
    // the full width.
    const SpriteRef unknown = art.sprite("nothing");
    EXPECT_EQ(unknown.texture, 0u);
    EXPECT_FLOAT_EQ(unknown.uv1.x, 1);
}

// Checks the cache through its keys, which are the kind, a bar and the lowered name, followed by
// the asked size when there is one.
TEST_F(UiArtTest, NamedImagesKeysCropsAndTheNegativeCache) {
    const Image upper = art.image(Kind::menu, "INF/CLASS/1.BMP");
    const Image lower = art.image(Kind::menu, "inf/class/1.bmp");
    EXPECT_NE(upper.texture, 0u);
    EXPECT_EQ(upper.texture, lower.texture);
    // Two spellings of one name share one entry, so a single texture was made.
    EXPECT_EQ(device.textures.size(), 1u);
    EXPECT_GT(device.textures[0].desc.mips, 1);  // named images get their mips
    // Class numbers are clamped at both ends: -3 asks for picture 0 and 100 for picture 74.
    EXPECT_EQ(art.class_icon(-3).texture, art.image(Kind::menu, "inf/class/0.bmp").texture);
    EXPECT_NE(art.class_icon(100).texture, 0u);
    EXPECT_EQ(art.image_cache.count("menu|inf/class/74.bmp"), 1u);

    const Image quarter = art.image(Kind::lobby, "sourcenew3.png", 16, 16);
    EXPECT_EQ(quarter.width, 16);
    EXPECT_EQ(quarter.height, 16);
    EXPECT_EQ(art.image_cache.count("lobby|sourcenew3.png|16x16"), 1u);
    // The picture is only 32 wide, so a crop of 64 comes back as 32. The key still carries the
    // size that was asked for, not the size that was given.
    const Image whole = art.image(Kind::lobby, "sourcenew3.png", 64, 64);
    EXPECT_EQ(whole.width, 32);
    EXPECT_EQ(art.image_cache.count("lobby|sourcenew3.png|64x64"), 1u);
    art.image(Kind::lobby, "sourcenew3.png", 0, 50);  // a height without a width is ignored
    EXPECT_EQ(art.image_cache.count("lobby|sourcenew3.png"), 1u);

    // A missing picture is cached with no texture, so neither the first request nor the second may
    // add to this count.
    const size_t calls = device.textures.size();
    EXPECT_EQ(art.image(Kind::lobby, "missing.png").texture, 0u);
    EXPECT_EQ(art.image_cache.count("lobby|missing.png"), 1u);
    EXPECT_EQ(art.image(Kind::lobby, "missing.png").texture, 0u);
    EXPECT_EQ(device.textures.size(), calls);

    // Map pictures: the table's names, else "kv_m_" + key.
    art.map_picture("TOY");
    // Both keys are present because the first name gave no picture and the second was tried after
    // it; each attempt leaves its own entry.
    EXPECT_EQ(art.image_cache.count("lobby|kv_m_toytower.jpg"), 1u);
    EXPECT_EQ(art.image_cache.count("lobby|kv_m_toy.jpg"), 1u);
    EXPECT_NE(art.map_picture("Town").texture, 0u);
    // With an empty picture name the loading picture is found through the map key.
    EXPECT_NE(art.loading_picture("", "town").texture, 0u);

    // Without a device the answer has no texture, yet the request still leaves an entry in the
    // cache.
    UiArt no_device;
    no_device.client_folder = &StandardFolder::get();
    EXPECT_EQ(no_device.image(Kind::menu, "inf/class/1.bmp").texture, 0u);
    EXPECT_EQ(no_device.image_cache.size(), 1u);
}

TEST_F(UiArtTest, ColourKeys) {
    eng::Image pixels;
    pixels.width = 4;
    pixels.height = 1;
    // What counts is how far blue exceeds the larger of red and green. In the first pixel it is 55
    // over, so blue drops to 200 and alpha to 173. The second (255 over) and the last (140 over)
    // become fully transparent, with blue cut down to the larger of the other two. The third, only
    // 16 over, is left as it was.
    pixels.pixels = {200, 180, 255, 255, 0, 0, 255, 255, 100, 100, 116, 255, 10, 10, 150, 255};
    key_weapon_icon(pixels);
    const std::vector<uint8_t> expected = {200, 180, 200, 173, 0, 0, 0, 0, 100, 100, 116, 255, 10, 10, 10, 0};
    EXPECT_EQ(pixels.pixels, expected);

    // The weapon icon on its blue backing keeps the grey rifle and loses the backing.
    art.image(Kind::menu, "inf/weapon/w_kit.bmp");
    ASSERT_EQ(device.textures.size(), 1u);
    // The device records the pixels it was given, so these checks see the picture after keying,
    // just as the texture received it.
    const auto& icon = device.textures.back().rgba;
    auto at = [](const std::vector<uint8_t>& p, int w, int x, int y) { return &p[(size_t(y) * size_t(w) + size_t(x)) * 4]; };
    EXPECT_EQ(at(icon, 64, 0, 0)[3], 0);
    EXPECT_EQ(at(icon, 64, 30, 12)[3], 255);

    // A JPEG with blue corners loses the blue connected to its border, not the island.
    const Image keyed = art.image(Kind::lobby, "keyed_blue.jpg");
    ASSERT_NE(keyed.texture, 0u);
    const auto& jpg = device.textures.back().rgba;
    EXPECT_EQ(at(jpg, 64, 2, 2)[3], 0);
    EXPECT_EQ(at(jpg, 64, 16, 14)[3], 255);  // the card
    EXPECT_EQ(at(jpg, 64, 32, 24)[3], 255);  // the island
    // A lower bound rather than an exact value, since JPEG compression does not keep colours
    // exactly.
    EXPECT_GT(at(jpg, 64, 32, 24)[2], 200);

    // Nine pixels of red 0, green 23, blue 231, fully opaque: the blue need not be pure to count.
    eng::Image corners;
    corners.width = 3;
    corners.height = 3;
    corners.pixels.assign(36, 0);
    for (size_t i = 0; i < 9; ++i) {
        corners.pixels[i * 4 + 1] = 23;
        corners.pixels[i * 4 + 2] = 231;
        corners.pixels[i * 4 + 3] = 255;
    }
    EXPECT_TRUE(has_blue_corners(corners));
    // Pixel 8 is the bottom right corner. One corner with alpha 254 instead of 255 is enough to
    // turn the answer to false.
    corners.pixels[8 * 4 + 3] = 254;
    EXPECT_FALSE(has_blue_corners(corners));
}

// An Image carries a texture number and no ownership, so a control that took the first image
// earlier in the frame relies on the old texture staying alive until release_retired.
TEST_F(UiArtTest, ReplacedPicturesLiveUntilTheFrameIsRendered) {
    const eng::Image picture = fx::gradient(8, 8, 3, true);
    const Image first = art.put_image("scope", picture);
    ASSERT_NE(first.texture, 0u);
    // A weak pointer watches the texture without keeping it alive; a shared one would make the
    // last expiry check fail.
    std::weak_ptr<eng::Texture> old = art.image_cache.at("image|scope").texture;
    const Image second = art.put_image("scope", picture);
    EXPECT_NE(second.texture, first.texture);
    EXPECT_FALSE(old.expired());
    art.release_retired();
    EXPECT_TRUE(old.expired());
    // An empty picture is accepted and answers no texture.
    EXPECT_EQ(art.put_image("scope", eng::Image()).texture, 0u);
    // Pictures made by the program get a single level, unlike named images read from the folder.
    EXPECT_EQ(device.textures.back().desc.mips, 1);
}

// Reads one page file and checks its tree: the page's own properties, its children in file order,
// and the look-up of a child by number, with or without its type.
TEST(PageFileOfTheFolder, CodePage949WithChildAndCommonBlocks) {
    Page page = read_page(StandardFolder::get(), "PageKit");
    ASSERT_TRUE(page.loaded);
    EXPECT_EQ(page.type, "PAGE_KIT");
    EXPECT_EQ(page.note, "the kit's test page");
    ASSERT_EQ(page.children.size(), 3u);
    EXPECT_EQ(page.children[0].type, "BUTTON");
    EXPECT_EQ(page.children[0].note, "the mission button");
    EXPECT_EQ(page.children[1].type, "TEXT");
    EXPECT_EQ(page.children[2].type, "IMAGE");
    EXPECT_EQ(page.int_prop("FONTSIZE", 0), 14);  // written after the COMMON block
    // The flag tells a colour that the page really holds from a fallback value.
    bool found = false;
    EXPECT_EQ(page.color("FONTCOLOR", &found), 0xffa0dcf0u);
    EXPECT_TRUE(found);
    EXPECT_EQ(page.props.count("LOST"), 0u);
    ASSERT_NE(page.find(12, "BUTTON"), nullptr);
    // The expected text is spelled out as UTF-8 bytes, so the test does not depend on the encoding
    // of the source file.
    EXPECT_EQ(page.find(12, "BUTTON")->str_prop("MSG"), "\xed\x8f\xad\xed\x8c\x8c \xeb\xaf\xb8\xec\x85\x98");
    EXPECT_EQ(page.find(12)->str_prop("UNITTEX"), "BtnKit");
    EXPECT_EQ(page.find(13)->str_prop("MSG"), "\xeb\x98\xa0\xeb\xb0\xa9\xea\xb0\x81\xed\x95\x98 \xea\xb3\xb5\xec\xa7\x80");
    // Read again by a name already ending in ".txt", in any case; a missing page keeps the old tree.
    EXPECT_TRUE(read_page(StandardFolder::get(), "pagekit.TXT").loaded);
    // A failed load clears loaded but leaves the old type in place, so a caller has to look at the
    // flag, not at the contents. The same object can be loaded again afterwards.
    EXPECT_FALSE(page.load(StandardFolder::get(), "PageMissing"));
    EXPECT_FALSE(page.loaded);
    EXPECT_EQ(page.type, "PAGE_KIT");
    EXPECT_TRUE(page.load(StandardFolder::get(), "PageKit"));
}

// The name table compares eight bytes at a time: every name is found whatever its case, and a
// name one byte off (capitals' neighbours '@' '[' and their lower twins '`' '{', a byte past
// ASCII, one more or one less) is not, at every length and every place across the words; the
// first and last capitals and small letters put anywhere find what their lowered name does.
TEST(UiArtLists, NamesAnyCaseAndNearMisses) {
    fx::FolderBuilder b;
    // The lengths sit around the eight-byte steps: Ab_CdEfG is exactly eight, ab_cdefgh is one
    // more and differs from it only by that last byte, and the longest name has 65 bytes, one past
    // 64.
    b.add_entry(Kind::lobby, "lobby.kvf", "sheet.txt",
                text("x 0 0 1 1\nAb_CdEfG 0 0 1 1\nab_cdefgh 0 0 2 2\nAZaz@[`{ 0 0 1 1\nMixed_Case_Name_12 0 0 1 1\n"
                     "The_Quick_Brown_Fox_Jumps_Over_The_Lazy_Dog 0 0 1 1\nzz 0 0 1 1\n"
                     "A_Name_Of_More_Than_Sixty_Four_Bytes_Is_Compared_As_It_Is_Read_Zz 0 0 1 1\n"));
    b.add_entry(Kind::lobby, "lobby.kvf", "sheet.png", fx::png(fx::gradient(4, 4, 1, false)));
    SmallFolder folder(b);
    UiArt art;
    ASSERT_TRUE(art.load_atlases(folder.client));
    // Raises ASCII letters only. Taking 32 from other bytes as well would turn '`' into '@' and
    // '{' into '[', which are different names to the table.
    const auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        return s;
    };
    size_t checked = 0;
    for (const auto& [name, list] : art.sprite_index) {
        const AtlasSprite* best = &art.sprites[size_t(list.front())];
        EXPECT_EQ(art.find_sprite(name), best) << name;
        EXPECT_EQ(art.find_sprite(upper(name)), best) << name;
        for (size_t i = 0; i < name.size(); ++i) {
            // '@' and '[' lie just outside the capitals, and '`' and '{' just outside the small
            // letters, each 32 above its twin. 0xc1 is 'A' with the top bit set, which a careless
            // word-wide lowering could take for a letter.
            for (const char c : {'@', '[', '`', '{', char(0xc1), 'A', 'Z', 'a', 'z'}) {
                std::string off = name;
                off[i] = c;
                // The ordered map with a plainly lowered key serves as the reference. A changed
                // byte may still spell a listed name, as when 'Z' replaces a 'z' in zz, and then
                // that sprite is the right answer.
                const auto it = art.sprite_index.find(eng::to_lower(off));
                const AtlasSprite* want = it == art.sprite_index.end() ? nullptr : &art.sprites[size_t(it->second.front())];
                EXPECT_EQ(art.find_sprite(off), want) << off;
            }
        }
        // Guarded, because a name made longer or shorter by one byte could itself be in the list.
        if (!art.sprite_index.count(name + "a")) {
            EXPECT_EQ(art.find_sprite(name + "a"), nullptr) << name;
        }
        if (!name.empty() && !art.sprite_index.count(name.substr(1))) {
            EXPECT_EQ(art.find_sprite(name.substr(1)), nullptr) << name;
        }
        ++checked;
    }
    // One for each line of the list, which shows that no line was dropped and no two names were
    // merged.
    EXPECT_EQ(checked, 8u);
    EXPECT_NE(art.find_sprite("THE_QUICK_BROWN_FOX_JUMPS_OVER_THE_LAZY_DOG"), nullptr);
    EXPECT_NE(art.find_sprite("azAZ@[`{"), nullptr);
    // The same bytes with the punctuation pairs swapped: they are 32 apart like a capital and its
    // small letter, but they are not letters and must not match.
    EXPECT_EQ(art.find_sprite("azAZ`{@["), nullptr);
    // At 67 bytes it is longer than the longest listed name.
    const std::string long_name = "a_sprite_name_longer_than_any_written_one_by_far_and_then_some_more";
    EXPECT_EQ(art.find_sprite(long_name), nullptr);
    EXPECT_EQ(art.find_sprite(""), nullptr);
}

// Three sheets, each with its own case: sourceold1 has both a PNG and a BMP picture and takes the
// BMP, while aaa and bbb hold the same sprite at equal priority, and the picture of aaa cannot be
// decoded.
TEST(UiArtLists, PicturesTiesAndBrokenSheets) {
    fx::FolderBuilder b;
    b.add_entry(Kind::lobby, "lobby.kvf", "sourceold1.txt", text("Both 0 0 4 4\n"));
    b.add_entry(Kind::lobby, "lobby.kvf", "sourceold1.png", fx::png(fx::gradient(4, 4, 1, false)));
    b.add_entry(Kind::lobby, "lobby.kvf", "sourceold1.bmp", fx::bmp(fx::gradient(4, 4, 2, false)));
    b.add_entry(Kind::lobby, "lobby.kvf", "bbb.txt", text("Tie 0 0 2 2\n"));
    b.add_entry(Kind::lobby, "lobby.kvf", "bbb.png", fx::png(fx::gradient(4, 4, 3, false)));
    b.add_entry(Kind::lobby, "lobby.kvf", "aaa.txt", text("TIE 0 0 2 2\n"));
    b.add_entry(Kind::lobby, "lobby.kvf", "aaa.png", text("not a picture"));
    SmallFolder folder(b);
    UiArt art;
    ASSERT_TRUE(art.load_atlases(folder.client));
    ASSERT_EQ(art.sheets.size(), 3u);
    EXPECT_EQ(art.sheets[2].picture_key, "sourceold1.bmp");
    EXPECT_EQ(art.sheets[2].priority, 71);
    EXPECT_EQ(art.sheets[size_t(art.find_sprite("tie")->sheet)].name, "aaa");  // equal priority: key order
    EXPECT_TRUE(art.sheet_pictures[0].empty());  // does not decode: left empty
    eng::test::RecordingDevice device;
    art.upload_sheets(&device);
    // The sheet without a picture is passed over, so three sheets make two textures.
    EXPECT_EQ(device.textures.size(), 2u);
    // A broken picture does not take its sheet out of the running: aaa still wins the tie, so the
    // plain look-up has no texture, and only naming bbb reaches the one that can be drawn.
    EXPECT_EQ(art.sprite("tie").texture, 0u);
    EXPECT_NE(art.sprite("tie", 0, 1, "bbb").texture, 0u);

    fx::FolderBuilder empty;
    SmallFolder none(empty);
    UiArt nothing;
    EXPECT_FALSE(nothing.load_atlases(none.client));
    EXPECT_TRUE(nothing.sheets.empty());
    // Ready means that the loader has finished, not that it found anything, so a caller waiting on
    // it is released even when load_atlases returns false.
    EXPECT_TRUE(nothing.atlases_ready());
}

}  // namespace
}  // namespace lkv::ui
