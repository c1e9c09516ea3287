// MP3 decoding of small files made once with an encoder (testdata/): a 0.5 s 440 Hz tone in
// stereo at 44100 Hz with an ID3v2 tag, a 0.25 s mono tone at 22050 Hz (MPEG-2), and a 0.1 s mono
// tone at 44100 Hz; all sines of amplitude 0.5.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/Platform/sound.h"

namespace eng::audio {
namespace {

std::vector<uint8_t> fixture(const char* name) {
    std::ifstream f(std::string(ENG_PLATFORM_TESTDATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

double rms(const Pcm& pcm, size_t skip_frames) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = skip_frames * pcm.channels; i < pcm.samples.size(); ++i, ++n) {
        double s = pcm.samples[i] / 32768.0;
        sum += s * s;
    }
    return n ? std::sqrt(sum / n) : 0;
}

TEST(Mp3, StereoWithId3Tag) {
    auto file = fixture("tone_stereo_44k_id3.mp3");
    ASSERT_GT(file.size(), 1000u);
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decode_sound(file.data(), file.size(), pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.rate, 44100);
    size_t frames = pcm.samples.size() / 2;
    EXPECT_EQ(frames % 1152, 0u);  // whole MPEG-1 layer III frames
    EXPECT_GE(frames, 22050u);
    EXPECT_LE(frames, 22050u + 4 * 1152u);  // encoder delay and padding
    EXPECT_NEAR(rms(pcm, 2048), 0.5 / std::sqrt(2.0), 0.06);
}

TEST(Mp3, MonoMpeg2) {
    auto file = fixture("tone_mono_22k.mp3");
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decode_mp3(file.data(), file.size(), pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, 22050);
    EXPECT_EQ(pcm.samples.size() % 576, 0u);  // MPEG-2 layer III frames hold 576 samples
    EXPECT_GE(pcm.samples.size(), 5512u);
    EXPECT_GT(rms(pcm, 1500), 0.2);
}

TEST(Mp3, FramesWithAnotherChannelCountAreDropped) {
    auto stereo = fixture("tone_stereo_44k_id3.mp3");
    auto mono = fixture("tone_mono_44k_plain.mp3");
    Pcm stereo_only;
    ASSERT_TRUE(decode_mp3(stereo.data(), stereo.size(), stereo_only, nullptr));
    std::vector<uint8_t> both = stereo;
    both.insert(both.end(), mono.begin(), mono.end());
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decode_mp3(both.data(), both.size(), pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.samples.size(), stereo_only.samples.size());

    // The other way round: the mono frames come first and the stereo ones are dropped.
    std::vector<uint8_t> mono_first = mono;
    mono_first.insert(mono_first.end(), stereo.begin() + 10, stereo.end());  // ID3 header broken
    Pcm m;
    ASSERT_TRUE(decode_mp3(mono_first.data(), mono_first.size(), m, &error)) << error;
    EXPECT_EQ(m.channels, 1);
    EXPECT_LT(m.samples.size(), 10u * 1152u);
}

TEST(Mp3, JunkBeforeTheFramesIsScannedPast) {
    auto file = fixture("tone_mono_22k.mp3");
    Pcm plain;
    ASSERT_TRUE(decode_mp3(file.data(), file.size(), plain, nullptr));
    // Far more junk than the decoder resynchronises over by itself.
    std::vector<uint8_t> junk(70000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>((i * 7) % 255);
    junk.insert(junk.end(), file.begin(), file.end());
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decode_mp3(junk.data(), junk.size(), pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.rate, 22050);
    EXPECT_GE(pcm.samples.size() + 2 * 576, plain.samples.size());
}

TEST(Mp3, Errors) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> tag_only = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5};
    std::vector<uint8_t> tag_overrun = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 1, 2};
    std::vector<uint8_t> tag_then_noise = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 4, 5};
    const Case cases[] = {
        {"tag only", tag_only, "an ID3 tag and nothing after it"},
        {"tag claims more than the file", tag_overrun, "an ID3 tag and nothing after it"},
        {"noise after a tag", tag_then_noise, "no MPEG audio frames"},
        {"empty", {}, "no MPEG audio frames"},
        {"a lone header", {0xFF, 0xFB, 0x90, 0x00}, "no MPEG audio frames"},
    };
    for (const Case& c : cases) {
        Pcm pcm;
        std::string error;
        EXPECT_FALSE(decode_mp3(c.bytes.data(), c.bytes.size(), pcm, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(Mp3, FrameHeaderLengths) {
    struct Case {
        std::vector<uint8_t> header;
        size_t length;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x00}, 417},   // MPEG-1 layer III, 128 kbit/s, 44100 Hz
        {{0xFF, 0xFB, 0x92, 0x00}, 418},   // the same, padded
        {{0xFF, 0xF3, 0x40, 0x00}, 104},   // MPEG-2 layer III, 32 kbit/s, 22050 Hz: 72000 x 32 / 22050
        {{0xFF, 0xE3, 0x10, 0x00}, 52},    // MPEG-2.5 layer III, 8 kbit/s, 11025 Hz
        {{0xFF, 0xFD, 0x90, 0x00}, 522},   // MPEG-1 layer II, 160 kbit/s: 144000 x 160 / 44100
        {{0xFF, 0xFF, 0x90, 0x00}, 312},   // MPEG-1 layer I, 288 kbit/s: (12000 x 288 / 44100) x 4
        {{0xFF, 0xF5, 0x90, 0x00}, 522},   // MPEG-2 layer II, 80 kbit/s, 22050 Hz: 144000 x 80 / 22050
        {{0xFF, 0xFB, 0xF0, 0x00}, 0},     // bit-rate index 15
        {{0xFF, 0xFB, 0x00, 0x00}, 0},     // free format
        {{0xFF, 0xFB, 0x9C, 0x00}, 0},     // sample-rate index 3
        {{0xFF, 0xEB, 0x90, 0x00}, 0},     // reserved version
        {{0xFF, 0xF9, 0x90, 0x00}, 0},     // layer 0
        {{0xFE, 0xFB, 0x90, 0x00}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mpeg_frame_length(c.header.data()), c.length)
            << std::hex << int(c.header[1]) << " " << int(c.header[2]);
    }
}

}  // namespace
}  // namespace eng::audio
