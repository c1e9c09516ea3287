/*
 * Builds small WAVE files in memory and checks what the decoder makes of them: samples and rate
 * for good files, the exact error text for bad ones. chunk and fmt make the pieces, riff joins
 * them into a file, and decode sends it through decode_sound, so the choice of decoder is tested
 * too. The IMA tests encode a known sine with ImaEncoder, whose arithmetic mirrors the decoder's,
 * and compare the result with the source within a tolerance. The last test calls decode_ima_adpcm
 * directly with bytes worked out by hand.
 */
#include "Engine/Platform/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace eng::audio {
namespace {

// Low byte first, as WAVE stores its numbers.
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(v & 0xFF);
    b.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// The size field counts the body without the pad byte, which is what decode_wav expects when it
// steps to the next chunk. id must have at least four characters.
std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body, bool pad = true) {
    std::vector<uint8_t> c(id, id + 4);
    put32(c, static_cast<uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) c.push_back(0);
    return c;
}

// Makes a 16-byte format chunk, or a 40-byte extensible one when extensible_tag is given; then tag
// is ignored and 0xFFFE takes its place.
std::vector<uint8_t> fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align,
                         uint16_t bits, int extensible_tag = -1) {
    std::vector<uint8_t> f;
    put16(f, extensible_tag >= 0 ? 0xFFFE : tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * block_align);
    put16(f, block_align);
    put16(f, bits);
    if (extensible_tag >= 0) {
        // Bytes that follow this field: 2 + 4 + 2 + 14 = 22. The real tag thus lands at offset 16
        // + 2 + 2 + 4 = 24, where decode_wav reads it.
        put16(f, 22);
        put16(f, bits);
        put32(f, 3);
        put16(f, static_cast<uint16_t>(extensible_tag));  // first two bytes of the sub-format
        for (int i = 0; i < 14; ++i) f.push_back(0);
    }
    return chunk("fmt ", f);
}

std::vector<uint8_t> riff(std::initializer_list<std::vector<uint8_t>> chunks) {
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> f = {'R', 'I', 'F', 'F'};
    // Counts "WAVE" and the chunks. decode_wav goes by the real size of the input and does not
    // read this field.
    put32(f, static_cast<uint32_t>(body.size()));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

std::vector<uint8_t> floats(std::initializer_list<float> values) {
    std::vector<uint8_t> b;
    for (float v : values) {
        uint32_t u;
        // Copies the bits of the float, so NaN and values beyond 1 reach the decoder unchanged.
        std::memcpy(&u, &v, 4);
        put32(b, u);
    }
    return b;
}

bool decode(const std::vector<uint8_t>& file, Pcm& pcm, std::string& error) {
    return decode_sound(file.data(), file.size(), pcm, &error);
}

// Each case is a whole file with the samples it must give. In 8-bit data 128 is silence, so 255
// becomes 127 x 256 = 32512. Floats are cut towards zero: 0.5 x 32767 = 16383.5 gives 16383.
TEST(Wave, SampleFormats) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<int16_t> samples;
    };
    const Case cases[] = {
        {"8-bit", riff({fmt(1, 1, 8000, 1, 8), chunk("data", {128, 255, 0, 129})}), {0, 32512, -32768, 256}},
        {"16-bit", riff({fmt(1, 2, 8000, 4, 16), chunk("data", {0x01, 0x80, 0xFF, 0x7F})}), {-32767, 32767}},
        {"24-bit", riff({fmt(1, 1, 8000, 3, 24), chunk("data", {0x11, 0x34, 0x12, 0xFF, 0xFF, 0xFF})}), {0x1234, -1}},
        {"32-bit", riff({fmt(1, 1, 8000, 4, 32), chunk("data", {1, 2, 0x34, 0x12, 0, 0, 0, 0x80})}), {0x1234, -32768}},
        {"float", riff({fmt(3, 1, 8000, 4, 32), chunk("data", floats({1.5f, -1.5f, 0.5f, -0.25f, NAN}))}),
         {32767, -32767, 16383, -8191, 0}},
        {"extensible float", riff({fmt(0, 1, 8000, 4, 32, 3), chunk("data", floats({1.0f}))}), {32767}},
        {"data before fmt", riff({chunk("data", {0x10, 0x00}), fmt(1, 1, 8000, 2, 16)}), {16}},
        {"odd chunk padded", riff({chunk("junk", {1, 2, 3}), fmt(1, 1, 8000, 2, 16), chunk("data", {7, 0})}), {7}},
        {"later chunk wins", riff({fmt(1, 1, 8000, 2, 16), chunk("data", {1, 0}), chunk("data", {2, 0, 3, 0})}), {2, 3}},
        {"partial sample dropped", riff({fmt(1, 1, 8000, 2, 16), chunk("data", {5, 0, 9})}), {5}},
    };
    for (const Case& c : cases) {
        // A fresh Pcm for each case, so no result can be left over from the one before.
        Pcm pcm;
        std::string error;
        ASSERT_TRUE(decode(c.file, pcm, error)) << c.what << ": " << error;
        EXPECT_EQ(pcm.samples, c.samples) << c.what;
        EXPECT_EQ(pcm.rate, 8000) << c.what;
    }
}

TEST(Wave, DataSizeBeyondTheFileIsClipped) {
    // The four data bytes end the file, so the size field before them starts eight bytes from the
    // end. 1000 is 0x03E8, low byte first.
    std::vector<uint8_t> file = riff({fmt(1, 1, 22050, 2, 16), chunk("data", {1, 0, 2, 0})});
    // Claim 1000 bytes of data.
    file[file.size() - 8] = 0xE8;
    file[file.size() - 7] = 0x03;
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decode(file, pcm, error)) << error;
    EXPECT_EQ(pcm.samples, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, 22050);
}

// Each case must fail with exactly this text, which shows that it was stopped by the check it was
// made for and not by an earlier one.
TEST(Wave, Errors) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* error;
    };
    std::vector<uint8_t> not_wave = riff({fmt(1, 1, 8000, 2, 16)});
    // Overwrites the "WAVE" at offset 8. The file still starts with RIFF, so decode_sound passes
    // it to decode_wav and not to the MP3 decoder.
    std::memcpy(not_wave.data() + 8, "AVI ", 4);
    const Case cases[] = {
        {"RIFF alone goes to the MP3 decoder", {'R', 'I', 'F', 'F'}, "no MPEG audio frames"},
        {"not WAVE", not_wave, "not a RIFF WAVE file"},
        {"no data", riff({fmt(1, 1, 8000, 2, 16)}), "no format or data chunk"},
        {"no fmt", riff({chunk("data", {1, 0})}), "no format or data chunk"},
        {"short fmt", riff({chunk("fmt ", {1, 0, 1, 0}), chunk("data", {1, 0})}), "no format or data chunk"},
        {"no channels", riff({fmt(1, 0, 8000, 2, 16), chunk("data", {1, 0})}), "no format or data chunk"},
        {"rate 0", riff({fmt(1, 1, 0, 2, 16), chunk("data", {1, 0})}), "no format or data chunk"},
        {"negative rate", riff({fmt(1, 1, 0x80000000u, 2, 16), chunk("data", {1, 0})}), "no format or data chunk"},
        {"12-bit", riff({fmt(1, 1, 8000, 2, 12), chunk("data", {1, 0})}), "unsupported PCM sample width"},
        {"64-bit float", riff({fmt(3, 1, 8000, 8, 64), chunk("data", {1, 0})}), "unsupported WAVE codec"},
        {"mu-law", riff({fmt(7, 1, 8000, 1, 8), chunk("data", {1, 0})}), "unsupported WAVE codec"},
        {"empty", riff({fmt(1, 1, 8000, 2, 16), chunk("data", {})}), "empty sound"},
        {"IMA with 3 channels", riff({fmt(17, 3, 8000, 256, 4), chunk("data", std::vector<uint8_t>(256))}), "bad IMA ADPCM data"},
        {"IMA partial block", riff({fmt(17, 1, 8000, 256, 4), chunk("data", std::vector<uint8_t>(255))}), "bad IMA ADPCM data"},
    };
    for (const Case& c : cases) {
        Pcm pcm;
        std::string error;
        EXPECT_FALSE(decode(c.file, pcm, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    Pcm pcm;
    // Size 0 must be refused before the null data pointer is read, and a null error pointer must
    // be accepted.
    EXPECT_FALSE(decode_wav(nullptr, 0, pcm, nullptr));  // no error text wanted
}

// A plain IMA ADPCM encoder, to make test files of a known signal.
class ImaEncoder {
public:
    // Open to the tests, which set both to the values they write into a block header; encoder and
    // decoder then start from the same state.
    int predictor = 0, index = 0;
    // Picks the nibble for one sample and moves the state as the decoder will. From predictor 0 at
    // index 40 (step 337), sample 300 is below 337, takes 168 and then 84, so the nibble is 3 and
    // the predictor becomes 42 + 168 + 84 = 294.
    uint8_t encode(int sample) {
        static const int steps[89] = {
            7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55,
            60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
            337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411,
            1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358,
            5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500,
            20350, 22385, 24623, 27086, 29794, 32767};
        static const int adjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
        int step = steps[index];
        int diff = sample - predictor;
        uint8_t nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        // delta is the move the decoder will make from this nibble, with the same shifts and the
        // same base of step/8. diff is what remains to be covered.
        int delta = step >> 3;
        if (diff >= step) { nibble |= 4; diff -= step; delta += step; }
        if (diff >= step >> 1) { nibble |= 2; diff -= step >> 1; delta += step >> 1; }
        if (diff >= step >> 2) { nibble |= 1; delta += step >> 2; }
        // Follows the decoded value and not the true sample, so that rounding errors do not add up
        // from one sample to the next.
        predictor = std::clamp(predictor + ((nibble & 8) ? -delta : delta), -32768, 32767);
        index = std::clamp(index + adjust[nibble & 7], 0, 88);
        return nibble;
    }
};

// The wave peaks at 12000; freq is in radians per sample.
int16_t sine(size_t i, double freq) { return static_cast<int16_t>(12000 * std::sin(i * freq)); }

// Mono blocks: header, then (block - 4) x 2 nibbles.
std::vector<uint8_t> ima_mono(size_t blocks, size_t block_align) {
    std::vector<uint8_t> data;
    // Runs on over block borders, so sample i of the decoded sound can be compared with sine(i).
    size_t n = 0;
    for (size_t b = 0; b < blocks; ++b) {
        // A new encoder for each block, because the decoder also restarts from each block's
        // header.
        ImaEncoder e;
        // The first sample of a block travels in its header, uncompressed.
        e.predictor = sine(n++, 0.05);
        e.index = 40;
        put16(data, static_cast<uint16_t>(e.predictor));
        data.push_back(40);
        data.push_back(0);
        for (size_t i = 0; i < block_align - 4; ++i) {
            // Two statements, so n advances in a fixed order: the earlier sample goes into the low
            // nibble.
            uint8_t lo = e.encode(sine(n++, 0.05));
            uint8_t hi = e.encode(sine(n++, 0.05));
            data.push_back(static_cast<uint8_t>(lo | (hi << 4)));
        }
    }
    return data;
}

// A block of 256 bytes holds 1 + 2 x 252 = 505 samples, so three give 1515. The error may reach
// 400 against a peak of 12000, since the coding is lossy.
TEST(ImaAdpcm, MonoFileDecodesCloseToItsSource) {
    auto data = ima_mono(3, 256);
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decode(riff({fmt(17, 1, 22050, 256, 4), chunk("data", data)}), pcm, error)) << error;
    ASSERT_EQ(pcm.samples.size(), 3u * 505u);
    EXPECT_EQ(pcm.channels, 1);
    double worst = 0;
    for (size_t i = 0; i < pcm.samples.size(); ++i) worst = std::max(worst, std::fabs(double(pcm.samples[i]) - sine(i, 0.05)));
    EXPECT_LT(worst, 400);
}

// The block has two 4-byte headers and (512 - 8) / 8 = 63 groups of eight frames, so 1 + 63 x 8 =
// 505 frames. The channels carry opposite signals, so a swap or a wrong interleave would miss the
// tolerance.
TEST(ImaAdpcm, StereoBlocksInterleaveEightFrameGroups) {
    const size_t block_align = 512;
    std::vector<uint8_t> block;
    ImaEncoder left, right;
    left.predictor = 1000;
    right.predictor = -1000;
    left.index = right.index = 40;
    put16(block, 1000); block.push_back(40); block.push_back(0);
    put16(block, static_cast<uint16_t>(-1000)); block.push_back(40); block.push_back(0);
    // Frame 0 is the header sample, so the nibbles start at frame 1.
    size_t n = 1;
    while (block.size() + 8 <= block_align) {
        uint8_t l[8], r[8];
        for (int i = 0; i < 8; ++i) {
            l[i] = left.encode(1000 + sine(n + i, 0.03));
            r[i] = right.encode(-1000 - sine(n + i, 0.03));
        }
        // Four bytes of left and then four of right, with the earlier sample in the low nibble, as
        // decode_ima_adpcm takes them apart.
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(l[2 * i] | (l[2 * i + 1] << 4)));
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(r[2 * i] | (r[2 * i + 1] << 4)));
        n += 8;
    }
    Pcm pcm;
    std::string error;
    // The extensible format is used here, so this also shows that tag 17 is found in the
    // sub-format.
    ASSERT_TRUE(decode(riff({fmt(0, 2, 44100, block_align, 4, 17), chunk("data", block)}), pcm, error)) << error;
    ASSERT_EQ(pcm.samples.size(), 505u * 2u);
    EXPECT_EQ(pcm.samples[0], 1000);
    EXPECT_EQ(pcm.samples[1], -1000);
    for (size_t f = 1; f < 505; ++f) {
        EXPECT_NEAR(pcm.samples[2 * f], 1000 + sine(f, 0.03), 400) << f;
        EXPECT_NEAR(pcm.samples[2 * f + 1], -1000 - sine(f, 0.03), 400) << f;
    }
}

TEST(ImaAdpcm, NibbleArithmeticAndLimits) {
    // Header 0 at index 0; nibble 7: 0 + 7 + 3 + 1 = 11, index 8 (step 16);
    // nibble 15: -(2 + 16 + 8 + 4) = -30, so -19.
    std::vector<uint8_t> block = {0, 0, 0, 0, 0xF7};
    Pcm pcm;
    // A block of 5 bytes is a header and one data byte: 1 + 2 = 3 samples. Of 0xF7 the low nibble
    // 7 is decoded first, then 15.
    ASSERT_TRUE(decode_ima_adpcm(block.data(), block.size(), 1, 5, pcm));
    EXPECT_EQ(pcm.samples, (std::vector<int16_t>{0, 11, -19}));

    // An index byte above 88 reads as 88; the predictor is clamped.
    std::vector<uint8_t> loud = {0xFF, 0x7F, 200, 0, 0x77};
    Pcm clamped;
    // At index 88 the step is 32767, so nibble 7 would add 4095 + 32767 + 16383 + 8191 = 61436 to
    // a predictor already at the top.
    ASSERT_TRUE(decode_ima_adpcm(loud.data(), loud.size(), 1, 5, clamped));
    EXPECT_EQ(clamped.samples, (std::vector<int16_t>{32767, 32767, 32767}));

    Pcm none;
    EXPECT_FALSE(decode_ima_adpcm(block.data(), block.size(), 2, 7, none));  // block align < 8
    EXPECT_FALSE(decode_ima_adpcm(block.data(), 4, 1, 5, none));             // no whole block
    EXPECT_FALSE(decode_ima_adpcm(block.data(), block.size(), 0, 5, none));
}

}  // namespace
}  // namespace eng::audio
