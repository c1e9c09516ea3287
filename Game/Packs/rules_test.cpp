// The key, content and definitions rules, each with the exact message a refused pack shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Packs/content_rules.h"
#include "Game/Packs/definitions.h"
#include "Game/Packs/key_rules.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/weapons.h"
#include "Tools/fixtures/pictures.h"

namespace lkv::pack {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fx = kv1::data::fixtures;

// A pack built in memory: rows and the bytes they point into.
struct Built {
    Pack pack;
    Bytes bytes = Bytes(64, 0);  // room for a header the rows never point into

    // Appends the data and a row that points at it. The pack never goes through Pack::parse, so a
    // test can bend a row afterwards and reach the content rules directly. Returns itself so calls
    // can be chained.
    Built& add(Library library, std::string key, const Bytes& data) {
        PackFile f;
        f.library = library;
        f.key = std::move(key);
        // Taken before the insert, while the end of the bytes is still where this file will start.
        // A first file of 10 bytes gets offset 64, and the next one gets 74.
        f.offset = bytes.size();
        f.size = static_cast<uint32_t>(data.size());
        bytes.insert(bytes.end(), data.begin(), data.end());
        pack.files.push_back(std::move(f));
        return *this;
    }
};

// Gives an empty string for an accepted key, so the table below can hold good and bad keys in the
// same two columns.
std::string key_error(std::string_view key) {
    std::string error;
    return check_key(key, "mypack", &error) ? "" : error;
}

TEST(PackKeys, EachRuleWithItsMessage) {
    // 9 bytes of folder, 107 letters and 4 of extension make 120. The length is asserted because
    // this case and the one that adds an "s" only mean something right at the limit.
    const std::string at_limit = "x/mypack/" + std::string(120 - 9 - 4, 'a') + ".dds";
    ASSERT_EQ(at_limit.size(), 120u);
    // The folder is matched with its closing slash, so "x/mypackz/" is outside, and something must
    // follow it. A segment may start with a dot, as ".hidden.lma" does, but may not be ".", ".."
    // or empty; a slash at the end counts as an empty last segment.
    const struct {
        std::string key, message;
    } cases[] = {
        {"x/mypack/a.dds", ""},
        {"x/mypack/bhw/gun/.hidden.lma", ""},
        {at_limit, ""},
        {at_limit + "s", "a key that is empty or too long"},
        {"", "a key that is empty or too long"},
        {"x/mypack/", "a key outside x/mypack/ (NM-1): x/mypack/"},
        {"x/other/a.dds", "a key outside x/mypack/ (NM-1): x/other/a.dds"},
        {"x/mypackz/a.dds", "a key outside x/mypack/ (NM-1): x/mypackz/a.dds"},
        {"y/mypack/a.dds", "a key outside x/mypack/ (NM-1): y/mypack/a.dds"},
        {"x/mypack/A.dds", "a key with a character it may not have (SC-3): x/mypack/A.dds"},
        {"x/mypack/a b.dds", "a key with a character it may not have (SC-3): x/mypack/a b.dds"},
        {"x/mypack/a\\b.dds", "a key with a character it may not have (SC-3): x/mypack/a\\b.dds"},
        {"x/mypack/a/../b.dds", "a key that tries to leave its folder (SC-3): x/mypack/a/../b.dds"},
        {"x/mypack/a//b.dds", "a key that tries to leave its folder (SC-3): x/mypack/a//b.dds"},
        {"x/mypack/a/", "a key that tries to leave its folder (SC-3): x/mypack/a/"},
        // "." segments would let two keys name one entry in folder look-ups.
        {"x/mypack/./a.dds", "a key that tries to leave its folder (SC-3): x/mypack/./a.dds"},
        {"x/mypack/p/./a.dds", "a key that tries to leave its folder (SC-3): x/mypack/p/./a.dds"},
        {"x/mypack/p/.", "a key that tries to leave its folder (SC-3): x/mypack/p/."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(key_error(c.key), c.message);
    }
    // A refusal must also work with no place for its message.
    EXPECT_FALSE(check_key("x/mypack/p/./a", "mypack", nullptr));
}

// An extension includes its dot and is matched in lower case only. For a whole name the last dot
// decides, so "a.b.png" is a picture and "a.png.wav" is not.
TEST(PackKeys, PictureNames) {
    for (const char* e : {".dds", ".tga", ".jpg", ".png", ".bmp"}) EXPECT_TRUE(is_picture_extension(e)) << e;
    for (const char* e : {".DDS", "dds", ".jpeg", "", ".dds "}) EXPECT_FALSE(is_picture_extension(e)) << e;
    EXPECT_TRUE(is_picture_name("a.b.png"));
    EXPECT_FALSE(is_picture_name("png"));
    EXPECT_FALSE(is_picture_name("a.png.wav"));
}

// A hand-made JPEG: SOI, fill bytes, APP0, DQT, then the frame header.
Bytes jpeg(uint16_t width, uint16_t height, bool break_first_marker) {
    // Each segment's length counts its own two length bytes: 16 for APP0, 67 for DQT (2 + 1 + 64)
    // and 11 for the frame header. A reader steps from marker to marker by these, so a change to a
    // segment's contents needs its length changed too. There is no image data, so the file can be
    // measured but not decoded.
    Bytes b = {0xFF, 0xD8};
    // JPEG allows extra 0xFF bytes before a marker, and a reader must skip them. With 0x00 here
    // instead, what follows the start of the file is no marker.
    b.push_back(break_first_marker ? 0x00 : 0xFF);
    b.insert(b.end(), {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0});
    b.insert(b.end(), 64, 1);
    // The frame header stores height before width, high byte first: 480 is written as 0x01, 0xE0.
    b.insert(b.end(), {0xFF, 0xC0, 0x00, 0x0B, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
                       uint8_t(width), 1, 1, 0x11, 0});
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Works on its own copy, so the caller's bytes stay whole. n must not exceed the length, or the
// result would be padded with zeros instead of cut.
Bytes prefix(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

Bytes with_bmp_size(int32_t width, int32_t height) {
    Bytes b = fx::bmp(fx::gradient(4, 4, 1, false));
    // BMP keeps width at byte 18 and height at byte 22, low byte first. Going through uint32_t
    // gives a negative height its two's complement bytes: -4097 becomes FF EF FF FF. The pixels
    // remain those of a 4 x 4 picture.
    for (int i = 0; i < 4; ++i) b[18 + i] = uint8_t(uint32_t(width) >> (8 * i)), b[22 + i] = uint8_t(uint32_t(height) >> (8 * i));
    return b;
}

Bytes with_png_size(uint32_t width, uint32_t height) {
    Bytes b = fx::png(fx::gradient(4, 4, 2, false));
    // PNG keeps width at byte 16 and height at byte 20, high byte first, so 4097 is 00 00 10 01.
    // The header chunk's CRC is not updated, so these cases work only while the size is read
    // without checking it.
    for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(width >> (24 - 8 * i)), b[20 + i] = uint8_t(height >> (24 - 8 * i));
    return b;
}

// Checks a pack holding a single file. The key has a folder "f" in it, while the expected messages
// show just the last part of the key.
std::string contents_error(Library library, const std::string& name, const Bytes& data, uint32_t max_side = 4096) {
    Built b;
    b.add(library, "x/mypack/f/" + name, data);
    std::string error;
    return check_contents(b.pack, b.bytes, &error, max_side) ? "" : error;
}

TEST(PackContents, KindsHeadersAndSizes) {
    const eng::Image small = fx::gradient(8, 6, 3, true);
    Bytes not_dds = fx::dds(small, 1, false);
    // Spoils the first byte of the "DDS " mark and leaves the rest of the header good.
    not_dds[0] = 'X';
    Bytes sound_at_limit = fx::wav(1, 10);
    // Pads a real WAV to the exact limit, so its header stays valid and one more byte is enough to
    // go over.
    sound_at_limit.resize(kMaxSoundBytes, 0);
    Bytes sound_over = sound_at_limit;
    sound_over.push_back(0);
    // The cuts fall just short of what a header needs: PNG's height ends at byte 24, a DDS header
    // with its mark takes 128 bytes, and a TGA header takes 18. The JPEG cut at 30 ends inside
    // DQT, before the frame header. A negative BMP height means rows stored top down, so its
    // absolute value is measured and shown: -4096 passes and -4097 is reported as 4097. Files that
    // are not pictures pass here on their extension, whatever their bytes.
    const struct {
        Library library;
        std::string name;
        Bytes data;
        std::string message;
    } cases[] = {
        {Library::Menu, "a.dds", fx::dds(small, 1, false), ""},
        {Library::Effect, "a.tga", fx::tga(small, 2), ""},
        {Library::Lobby, "a.png", fx::png(small), ""},
        {Library::Menu, "a.jpg", fx::jpg(small), ""},
        {Library::Area, "a.bmp", fx::bmp(small), ""},
        {Library::Area, "m.map", Bytes(10, 1), ""},
        {Library::Force, "m.fxa", Bytes(3, 1), ""},
        {Library::Menu, "a.wav", fx::wav(1), "a.wav is not a kind of file the menu library holds (PK-1: packs are data only)"},
        {Library::Sound, "a.dds", fx::dds(small, 1, false),
         "a.dds is not a kind of file the sound library holds (PK-1: packs are data only)"},
        {Library::Weapon, "readme", Bytes(3, 1), "readme is not a kind of file the weapon library holds (PK-1: packs are data only)"},
        {Library::Weapon, "a.LMA", Bytes(3, 1), "a.LMA is not a kind of file the weapon library holds (PK-1: packs are data only)"},
        {Library::Menu, "a.png", prefix(fx::png(small), 23), "a.png is not the picture its name says (SC-1)"},
        {Library::Menu, "a.dds", not_dds, "a.dds is not the picture its name says (SC-1)"},
        {Library::Menu, "a.dds", prefix(fx::dds(small, 1, false), 127),
         "a.dds is not the picture its name says (SC-1)"},
        {Library::Menu, "a.bmp", with_bmp_size(0, 4), "a.bmp is not the picture its name says (SC-1)"},
        {Library::Menu, "a.tga", Bytes(17, 0), "a.tga is not the picture its name says (SC-1)"},
        {Library::Menu, "a.png", fx::tga(small, 2), "a.png is not the picture its name says (SC-1)"},
        {Library::Menu, "a.jpg", jpeg(8, 6, true), "a.jpg is not the picture its name says (SC-1)"},
        {Library::Menu, "a.jpg", jpeg(8, 0, false), "a.jpg is not the picture its name says (SC-1)"},
        {Library::Menu, "a.jpg", prefix(jpeg(8, 6, false), 30),
         "a.jpg is not the picture its name says (SC-1)"},
        {Library::Menu, "a.png", with_png_size(4096, 4096), ""},
        {Library::Menu, "a.png", with_png_size(4097, 16), "a.png is 4097 x 16: a picture is at most 4096 a side (SC-2)"},
        {Library::Menu, "a.bmp", with_bmp_size(16, -4097), "a.bmp is 16 x 4097: a picture is at most 4096 a side (SC-2)"},
        {Library::Menu, "a.bmp", with_bmp_size(16, -4096), ""},
        {Library::Menu, "a.jpg", jpeg(4096, 4097, false), "a.jpg is 4096 x 4097: a picture is at most 4096 a side (SC-2)"},
        {Library::Sound, "s.wav", sound_at_limit, ""},
        {Library::Sound, "s.wav", sound_over, "s.wav is over 8 MB: too long a sound (SC-2)"},
        {Library::Area, "big.map", sound_over, ""},  // the sound bound is the sound library's only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " in " + std::to_string(int(c.library)));
        EXPECT_EQ(contents_error(c.library, c.name, c.data), c.message);
    }
    // The side limit comes from the caller: 300 x 200 would pass at 4096, but is refused at 256.
    EXPECT_EQ(contents_error(Library::Menu, "a.png", with_png_size(300, 200), 256),
              "a.png is 300 x 200: a picture is at most 256 a side (SC-2)");
}

TEST(PackContents, MeasuresFromTheHeaders) {
    uint32_t w = 0, h = 0;
    // The two sides differ, so a reader that swaps width and height is caught.
    ASSERT_TRUE(picture_size(".jpg", jpeg(640, 480, false), w, h));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    const eng::Image pic = fx::gradient(12, 5, 4, false);
    for (const auto& [ext, bytes] : {std::pair<const char*, Bytes>{".dds", fx::dds(pic, 0, false, 32)},
                                     {".tga", fx::tga(pic, 2)},
                                     {".png", fx::png(pic)},
                                     {".jpg", fx::jpg(pic)},
                                     {".bmp", fx::bmp(pic)}}) {
        SCOPED_TRACE(ext);
        ASSERT_TRUE(picture_size(ext, bytes, w, h));
        EXPECT_EQ(w, 12u);
        EXPECT_EQ(h, 5u);
    }
}

TEST(PackContents, PlaceAndEmptyPack) {
    Built b;
    std::string error;
    EXPECT_TRUE(check_contents(b.pack, b.bytes, &error, 4096));
    b.add(Library::Area, "x/mypack/m.map", Bytes(4, 1));
    // The file was put at 64 in a pack of now 68 bytes. Moving it to 65 makes it end at 69, one
    // byte too far.
    b.pack.files.back().offset = b.bytes.size() - 3;
    EXPECT_FALSE(check_contents(b.pack, b.bytes, &error, 4096));
    EXPECT_EQ(error, "a file that runs past the pack's end: x/mypack/m.map");
    // Adding the size of 4 to this offset wraps round to 3, which would look like a place inside
    // the pack.
    b.pack.files.back().offset = UINT64_MAX;
    EXPECT_FALSE(check_contents(b.pack, b.bytes, nullptr, 4096));
    // An empty file has no bytes to read, so even this offset is accepted.
    b.pack.files.back().size = 0;
    EXPECT_TRUE(check_contents(b.pack, b.bytes, &error, 4096));
}

}  // namespace
}  // namespace lkv::pack
