/*
 * Checks the pack transfer messages from both ends: records must survive encoding and decoding,
 * and their bytes must match fixed layouts. The remaining tests cover the limits: block caps, the
 * piece numbers a client takes, and how a manifest text is cut and joined again.
 */
#include "Game/Proto/pack_transfer.h"

#include <gtest/gtest.h>

#include "Game/Proto/test_support.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;

TEST(PackTransferMessages, RoundTrips) {
    // Several rows sit at a limit: a full 0xC000 block, a pack name of 64 characters, the highest
    // 16-bit queue place.
    run_all({
        round_trip("ManifestPart", ManifestPart{3, 64, Bytes(0xC000, 0x7B)}),
        round_trip("ManifestPart empty", ManifestPart{0, 1, {}}),
        round_trip("ContentRequest", ContentRequest{std::string(64, 'a'), 123456, false}),
        round_trip("ContentRequest stop", ContentRequest{"pack", 0, true}),
        round_trip("ContentChunk", ContentChunk{"pack", 100000, 0x6000, Bytes(0x6000, 1), "", 0}),
        round_trip("ContentChunk queue", ContentChunk{"pack", 0, 0, {}, "", 65535}),
        round_trip("ContentChunk error", ContentChunk{"pack", 0, 0, {}, "This server has no such pack.", 0}),
    });
}

// A round trip would still pass if writer and reader changed together; these bytes would not.
// Integers go low byte first, so an offset of 0x10 is 10000000, and strings and blocks carry their
// length in front.
TEST(PackTransferMessages, GoldenBytes) {
    run_all({
        golden("ManifestPart", ManifestPart{1, 2, {0x7B, 0x7D}}, hex("79 0100 0200 02 7B7D")),
        golden("ContentRequest", ContentRequest{"p", 0x10, true}, hex("A9 01 70 10000000 01")),
        golden("ContentChunk", ContentChunk{"p", 3, 1, {9, 8}, "", 0}, hex("7A 01 70 03000000 01000000 02 0908 00 0000")),
        golden("ContentChunk queue", ContentChunk{"p", 0, 0, {}, "", 2}, hex("7A 01 70 00000000 00000000 00 00 0200")),
    });
}

TEST(PackTransferMessages, ByteBlockCaps) {
    // Built by hand because encode would cut the block to its cap and the oversized case would
    // never reach the decoder.
    const auto chunk_of = [](size_t n) {
        Bytes out = {static_cast<uint8_t>(Msg::ContentChunk)};
        Writer w(out);
        w.string("p", 64);
        w.u32(static_cast<uint32_t>(n));
        w.u32(0);
        w.varint(n);
        out.resize(out.size() + n, 0x55);
        w.string("", 200);
        w.u16(0);
        return out;
    };
    EXPECT_TRUE(decodes<ContentChunk>(chunk_of(0x6000)));
    EXPECT_FALSE(decodes<ContentChunk>(chunk_of(0x6001)));
    // A block count past the bytes left.
    EXPECT_FALSE(decodes<ManifestPart>(hex("79 0000 0100 05 0102")));
    // The writer cuts a long block to its cap.
    ContentChunk back;
    // Only the block is cut, to 0x6000 bytes; without the cut the decoder would refuse the
    // message, as it does 0x6001 above.
    ASSERT_TRUE(decode(encode(ContentChunk{"p", 0x7000, 0, Bytes(0x7000, 2), "", 0}), back));
    EXPECT_EQ(back.bytes.size(), 0x6000u);
}

TEST(PackTransferMessages, ManifestPiecesAClientTakes) {
    struct Case {
        // Index 63 of 64 is the last one taken; 64 of 64 fails because the index must stay below
        // the count.
        uint16_t index, count;
        bool taken;
    } cases[] = {{0, 1, true}, {63, 64, true}, {0, 65, false}, {0, 0, false}, {1, 1, false}, {64, 64, false}};
    for (const Case& c : cases) {
        EXPECT_EQ((ManifestPart{c.index, c.count, {}}.acceptable()), c.taken) << c.index << "/" << c.count;
    }
}

TEST(PackTransferMessages, ManifestPieces) {
    // One byte past 0xC000 needs a second piece, while an exact multiple must not leave an empty
    // one at the end.
    struct Case {
        size_t bytes;
        size_t pieces;
    } cases[] = {{0, 1}, {1, 1}, {0xC000, 1}, {0xC001, 2}, {3 * 0xC000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string text(c.bytes, 'a');
        // 0xC000 is not a multiple of 26, so the second piece starts at 'm' rather than 'a', and
        // swapped or repeated pieces would show in the joined text.
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        const std::vector<ManifestPart> parts = split_manifest(text);
        ASSERT_EQ(parts.size(), c.pieces);
        std::string joined;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].index, i);
            EXPECT_EQ(parts[i].count, c.pieces);
            EXPECT_LE(parts[i].bytes.size(), ManifestPart::kBytes);
            joined.append(parts[i].bytes.begin(), parts[i].bytes.end());
            EXPECT_TRUE(decodes<ManifestPart>(encode(parts[i])));
        }
        EXPECT_EQ(joined, text);
    }
}

}  // namespace
