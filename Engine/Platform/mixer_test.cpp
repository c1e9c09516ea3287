// The mixer's maths, by calling render directly (no output device).
#include "Engine/Platform/mixer.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace eng::audio {
namespace {

// Checks the mixer's arithmetic by playing short made-up sounds and comparing the rendered floats,
// the voice state, the meters or the written file with values worked out by hand. The sounds
// mostly come from constant, which repeats one frame of values, so a change along a block comes
// from a gain, a pan or a fade and not from the signal. A sample of 16384 reads as 16384 / 32768 =
// 0.5, the base of many expected values. Voices move only when a test calls render or
// advance_silent, so the number and size of those calls is part of what is tested.
std::shared_ptr<const Pcm> constant(int32_t channels, int32_t rate, size_t frames,
                                    std::initializer_list<int16_t> frame_values) {
    auto pcm = std::make_shared<Pcm>();
    pcm->channels = channels;
    pcm->rate = rate;
    for (size_t f = 0; f < frames; ++f) pcm->samples.insert(pcm->samples.end(), frame_values);
    return pcm;
}

// One block of interleaved output: frame i has its left sample at 2i and its right one at 2i + 1.
// The 960 floats start at 0.
struct Block {
    std::vector<float> s = std::vector<float>(2 * kBlockFrames);
    float l(size_t i) const { return s[2 * i]; }
    float r(size_t i) const { return s[2 * i + 1]; }
};

// At most kBlockFrames, which is all that a Block holds. With fewer frames the rest of the block
// keeps its zeros, so a test should read only the frames it asked for.
Block render(Mixer& m, size_t frames = kBlockFrames) {
    Block b;
    m.render(b.s.data(), frames);
    return b;
}

PlayParams params(float volume = 1, float pan = 0) {
    PlayParams p;
    p.volume = volume;
    p.pan = pan;
    return p;
}

TEST(Mixer, PitchAndRateSetTheStep) {
    Mixer m;
    // 100000 frames are far more than one block uses up, so both voices are still there to be
    // looked up after the render.
    auto sound = constant(1, 22050, 100000, {0});
    uint32_t a = m.play(sound, params());
    PlayParams slow = params();
    slow.pitch = 0;
    uint32_t b = m.play(sound, slow);
    render(m);
    // The step is 22050 / 48000 = 0.459375 source frames per output frame, so one block moves the
    // voice by 220.5 frames.
    EXPECT_NEAR(m.voice(a).position, 480 * 0.459375, 1e-9);
    // Pitch 0 would never reach the end of the sound; it is raised to 0.01, which gives 2.205
    // frames a block. The tolerance is wider because 0.01f is not exactly 0.01.
    EXPECT_NEAR(m.voice(b).position, 480 * 0.459375 * 0.01, 1e-6);
    EXPECT_FLOAT_EQ(m.voice(b).pitch, 0.01f);
}

TEST(Mixer, PanLawForMonoAndBalanceForStereo) {
    struct Case {
        int channels;
        float pan;
        float left, right;
    };
    // A mono sound plays at full gain on both sides in the centre, and panning lowers only the far
    // side: at 0.5 the left keeps about 0.27, not the 0.25 of a straight line. Stereo panning is a
    // linear balance: at -0.5 the right side goes from 0.25 to 0.125 and the left stays. Pans
    // beyond 1 or -1 count as the limit.
    const Case cases[] = {
        {1, 0, 0.5f, 0.5f},
        {1, -1, 0.5f, 0},
        {1, 1, 0, 0.5f},
        {1, 0.5f, 0.5f * 0.5411961f, 0.5f},
        {1, 3, 0, 0.5f},  // beyond full right
        {1, -3, 0.5f, 0},
        {2, 0, 0.5f, 0.25f},
        {2, -0.5f, 0.5f, 0.125f},
        {2, 0.5f, 0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        // A new mixer for each case, so that the voices of earlier cases do not add to the sum.
        Mixer m;
        auto sound = c.channels == 1 ? constant(1, 48000, 1000, {16384})
                                     : constant(3, 48000, 1000, {16384, 8192, 32767});
        // The "stereo" cases really have three channels. The third is nearly full scale, so it
        // would show at once if it leaked into either side.
        m.play(sound, params(1, c.pan));
        Block b = render(m, 10);
        EXPECT_NEAR(b.l(5), c.left, 1e-5) << c.channels << " " << c.pan;
        EXPECT_NEAR(b.r(5), c.right, 1e-5) << c.channels << " " << c.pan;
    }
}

TEST(Mixer, InterpolatesAndLoopsOverFramesMinusOne) {
    Mixer m;
    auto pcm = std::make_shared<Pcm>();
    pcm->channels = 1;
    pcm->rate = 24000;  // half a source frame per output frame
    // These read as 0, 0.25, 0.5 and 0.75. The loop period is 4 - 1 = 3 frames, so the last sample
    // is only a neighbour to interpolate towards: position 2.5 gives (0.5 + 0.75) / 2 = 0.625, and
    // position 3 is 0 again.
    pcm->samples = {0, 8192, 16384, 24576};
    PlayParams p = params();
    p.loop = true;
    m.play(pcm, p);
    // Twelve output frames at half a source frame each cover six source frames, exactly two rounds
    // of the loop.
    Block b = render(m, 12);
    // Positions 0, 0.5, 1, ... 2.5, then 3 wraps to 0.
    const float want[] = {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f};
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(b.l(i), want[i], 1e-6) << i;
    EXPECT_EQ(m.voice_count(), 1);
}

// These sounds are accepted and get an id, yet have nothing to play. The voice counts as playing
// until the first render, which leaves the block silent and removes it.
TEST(Mixer, SoundsThatEndAtOnce) {
    struct Case {
        const char* what;
        size_t frames;
        bool loop;
        double start;
    };
    const Case cases[] = {
        {"one frame", 1, false, 0},
        {"one frame, looping", 1, true, 0},  // no loop period: ends instead of dividing by zero
        {"start beyond the end", 1000, false, 5.0},
    };
    for (const Case& c : cases) {
        Mixer m;
        PlayParams p = params();
        p.loop = c.loop;
        // The start is a time in seconds: 5.0 means frame 240000 of a sound with 1000 frames. Read
        // as a frame number it would be inside the sound and be heard.
        p.start = c.start;
        uint32_t id = m.play(constant(1, 48000, c.frames, {20000}), p);
        ASSERT_NE(id, 0u) << c.what;
        EXPECT_TRUE(m.is_playing(id)) << c.what;
        Block b = render(m);
        for (float s : b.s) {
            ASSERT_FALSE(std::isnan(s)) << c.what;
            ASSERT_EQ(s, 0.0f) << c.what;
        }
        EXPECT_EQ(m.voice_count(), 0) << c.what;
        EXPECT_FALSE(m.is_playing(id)) << c.what;
    }
}

TEST(Mixer, StopFadesWithin48FramesAndTheVoiceGoesAtTheBlockEnd) {
    Mixer m;
    uint32_t id = m.play(constant(1, 48000, 100000, {16384}), params());
    render(m);
    m.stop(id, 0);
    // A stopping voice stops counting as playing at once, but voice_count includes it until the
    // block in which its fade ends.
    EXPECT_FALSE(m.is_playing(id));
    EXPECT_EQ(m.voice_count(), 1);
    m.set_volume(id, 1, 0);  // a stopping voice ignores it
    Block b = render(m);
    EXPECT_GT(b.l(0), 0);
    // The gain steps down by 1/48 before each sample, so frame 46 has had 47 steps and is left
    // with 1/48 of 0.5. Frame 48 may keep a rounding remainder; from frame 49 on the output is
    // exactly 0.
    EXPECT_NEAR(b.l(46), 0.5f / 48, 1e-4);
    EXPECT_NEAR(b.l(48), 0, 1e-6);
    EXPECT_EQ(b.l(49), 0);
    EXPECT_EQ(m.voice_count(), 0);
}

TEST(Mixer, FadesOfVoicesAndGroups) {
    Mixer m;
    PlayParams p = params(1);
    p.fade_in = 0.01f;  // 480 frames
    uint32_t id = m.play(constant(1, 48000, 100000, {16384}), p);
    Block in = render(m);
    // 0.01 s x 48000 is 480 steps. The voice's gain steps before the sample is scaled, so frame 0
    // already has 1/480 of the volume and frame 239 has 240/480, a half.
    EXPECT_NEAR(in.l(0), 0.5f / 480, 1e-6);
    EXPECT_NEAR(in.l(239), 0.5f * 240 / 480, 1e-4);
    EXPECT_NEAR(m.voice(id).gain, 1.0f, 1e-4);

    m.set_group_volume(0, 0, 0.01f);  // one block down to 0, linear across the block
    Block down = render(m);
    // A group's gain, unlike a voice's, starts the block at its old value: frame 0 is still at
    // full level and frame 240 is halfway down.
    EXPECT_NEAR(down.l(0), 0.5f, 1e-6);
    EXPECT_NEAR(down.l(240), 0.25f, 1e-4);
    Block silent = render(m);
    EXPECT_EQ(silent.l(100), 0);
    EXPECT_EQ(m.voice_count(), 1);  // a silent group keeps its voices

    m.set_group_volume(0, 1, 0);
    // Even with 0 seconds a group needs a block to reach its new gain. Without this render the
    // next check would measure the group's ramp as well as the voice's fade.
    render(m);  // the group comes back over one block
    m.set_volume(id, 0.5f, 0.005f);  // 240 frames from 1 to 0.5
    Block v = render(m);
    // The 240-frame fade is long over at frame 479, so the level is 0.5 x 0.5 = 0.25.
    EXPECT_NEAR(v.l(479), 0.25f, 1e-4);

    // Other groups are not touched; the master scales everything.
    m.set_group_volume(3, 0, 0);
    m.set_master_volume(0.5f);
    Block master = render(m);
    // The voice is in group 0, so silencing group 3 changes nothing for it: sample 0.5 x voice 0.5
    // x master 0.5 = 0.125. The master has no ramp to wait for.
    EXPECT_NEAR(master.l(10), 0.125f, 1e-4);
}

TEST(Mixer, SoftClipper) {
    Mixer m;
    auto sound = constant(1, 48000, 1000, {16384});
    for (int i = 0; i < 3; ++i) m.play(sound, params(2));  // 1.0 each
    Block b = render(m, 4);
    // The sum is 3.0. Above 0.8 the excess is bent: t = (3.0 - 0.8) / 0.2 = 11, and 0.8 + 0.2 x t
    // / (1 + t) gives about 0.983. The fraction stays below 1, so the result approaches full scale
    // without passing it.
    EXPECT_NEAR(b.l(0), 0.8f + 0.2f * 11.0f / 12.0f, 1e-5);
    EXPECT_LT(b.l(0), 1.0f);

    Mixer quiet;
    quiet.play(sound, params(1.6f));  // exactly 0.8: unchanged
    EXPECT_NEAR(render(quiet, 1).l(0), 0.8f, 1e-6);
    Mixer negative;
    negative.play(constant(1, 48000, 10, {-32768}), params(1));  // -1.0 -> -(0.8 + 0.1)
    // Here t = (1.0 - 0.8) / 0.2 = 1, so half of the last 0.2 is added, with the sign kept.
    EXPECT_NEAR(render(negative, 1).l(0), -0.9f, 1e-6);
}

// Pitches, volumes and fades may come from pack data: nothing that is not finite may reach the
// output, and every voice still ends.
TEST(Mixer, NonFiniteParametersReadAsSafeValues) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    auto all_finite = [](const Block& b) {
        for (float s : b.s) {
            if (!std::isfinite(s)) return false;
        }
        return true;
    };

    struct PlayCase {
        const char* what;
        float pitch, volume, fade_in;
        float want_pitch, want_gain;
    };
    // A pitch that is not finite becomes the lowest pitch, 0.01, even for plus infinity; such a
    // volume becomes 0.
    const PlayCase plays[] = {
        {"NaN pitch", nan, 1, 0, 0.01f, 1},
        {"infinite pitch", inf, 1, 0, 0.01f, 1},
        {"minus infinite pitch", -inf, 1, 0, 0.01f, 1},
        {"NaN volume", 1, nan, 0, 1, 0},
        {"infinite volume", 1, inf, 0, 1, 0},
        {"NaN fade-in", 1, 0.5f, nan, 1, 0.5f},  // no fade: the gain starts at the volume
        {"infinite fade-in", 1, 0.5f, inf, 1, 0.5f},
    };
    for (const PlayCase& c : plays) {
        Mixer m;
        PlayParams p = params();
        p.pitch = c.pitch;
        p.volume = c.volume;
        p.fade_in = c.fade_in;
        // 100 frames: at pitch 0.01 that is about 21 blocks.
        uint32_t id = m.play(constant(1, 48000, 100, {16384}), p);
        Voice v = m.voice(id);
        EXPECT_FLOAT_EQ(v.pitch, c.want_pitch) << c.what;
        EXPECT_FLOAT_EQ(v.gain, c.want_gain) << c.what;
        EXPECT_FLOAT_EQ(v.target_gain, c.want_gain) << c.what;
        Block b = render(m);
        EXPECT_TRUE(all_finite(b)) << c.what;
        EXPECT_NEAR(b.l(1), 0.5f * c.want_gain, 1e-6) << c.what;
        // The limit of 30 blocks makes a voice that never ends fail the test instead of hanging
        // it.
        for (int i = 0; i < 30 && m.voice_count() > 0; ++i) render(m);
        EXPECT_EQ(m.voice_count(), 0) << c.what;
    }

    // Fade times that are not finite read as 0; volumes as 0.
    for (float bad : {nan, inf}) {
        Mixer m;
        auto sound = constant(1, 48000, 100000, {16384});
        uint32_t a = m.play(sound, params());
        uint32_t b = m.play(sound, params());
        m.set_volume(a, 0.5f, bad);  // at once
        m.stop(b, bad);              // within 48 frames
        Block block = render(m);
        EXPECT_TRUE(all_finite(block)) << bad;
        EXPECT_FLOAT_EQ(m.voice(a).gain, 0.5f) << bad;
        // Only b is gone: its 48-frame fade fits in the 480-frame block, while a just plays on at
        // its new volume.
        EXPECT_EQ(m.voice_count(), 1) << bad;
        m.set_volume(a, bad, 0);
        render(m);
        EXPECT_EQ(m.voice(a).target_gain, 0) << bad;

        m.stop_group(0, bad);
        render(m);
        EXPECT_EQ(m.voice_count(), 0) << bad;

        Mixer g;
        g.play(sound, params());
        g.set_group_volume(0, bad, bad);
        // The first block carries the group's ramp down to 0, so only the second one is silent
        // throughout.
        render(g);
        Block group = render(g);
        EXPECT_TRUE(all_finite(group)) << bad;
        EXPECT_EQ(group.l(10), 0) << bad;

        Mixer master;
        master.play(sound, params());
        master.set_master_volume(bad);
        Block out = render(master);
        EXPECT_TRUE(all_finite(out)) << bad;
        EXPECT_EQ(out.l(10), 0) << bad;
    }

    // Finite gains can still overflow: an infinite gain on a silent sample is NaN, and the clipper
    // writes 0 for it.
    Mixer huge;
    // 3e38 still fits in a float, whose largest value is about 3.4e38, but the product of the two
    // gains does not and becomes infinite.
    huge.set_group_volume(0, 3e38f, 0);
    huge.play(constant(1, 48000, 1000, {0}), params(3e38f));
    render(huge);  // the group reaches its gain over the first block
    Block b = render(huge);
    EXPECT_TRUE(all_finite(b));
    EXPECT_EQ(b.l(10), 0);
    float peak, rms;
    // One NaN added to a running sum of squares would leave the sum NaN, so the meters are checked
    // as well as the samples.
    huge.read_meters(peak, rms);
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_TRUE(std::isfinite(rms));
}

TEST(Mixer, SilentAdvanceMovesVoicesByTheClock) {
    Mixer m;
    uint32_t id = m.play(constant(1, 48000, 48000, {1000}), params());
    m.advance_silent(0.1);
    // 0.1 s is 4800 output frames, ten full blocks, and a 48000 Hz sound moves one source frame
    // for each.
    EXPECT_DOUBLE_EQ(m.voice(id).position, 4800);
    float peak, rms;
    m.read_meters(peak, rms);
    EXPECT_NEAR(peak, 1000.0f / 32768, 1e-6);
    // For a constant signal the root mean square equals the peak.
    EXPECT_NEAR(rms, 1000.0f / 32768, 1e-6);
    for (int i = 0; i < 9; ++i) m.advance_silent(0.1);
    EXPECT_EQ(m.voice_count(), 0);
    m.read_meters(peak, rms);
    // Reading the meters also resets them. The first call collects what the advances above mixed;
    // the second finds nothing mixed since, so both values are 0.
    m.read_meters(peak, rms);
    EXPECT_EQ(peak, 0);
    EXPECT_EQ(rms, 0);

    // A fraction of a frame waits in the backlog.
    Mixer f;
    uint32_t v = f.play(constant(1, 48000, 48000, {1000}), params());
    f.advance_silent(0.6 / 48000);
    EXPECT_EQ(f.voice(v).position, 0);
    f.advance_silent(0.6 / 48000);
    // 0.6 + 0.6 = 1.2 frames: one is mixed and 0.2 stays in the backlog.
    EXPECT_EQ(f.voice(v).position, 1);
}

TEST(Mixer, IdsSkipZeroWhenTheyWrap) {
    Mixer m;
    auto sound = constant(1, 48000, 10, {0});
    EXPECT_EQ(m.play(sound, params()), 1u);
    EXPECT_EQ(m.play(sound, params()), 2u);
    // Adding 1 to the highest id wraps to 0, which play returns for a refused sound, so the next
    // id handed out is 1.
    m.set_next_id(0xFFFFFFFFu);
    EXPECT_EQ(m.play(sound, params()), 0xFFFFFFFFu);
    EXPECT_EQ(m.play(sound, params()), 1u);
    EXPECT_EQ(m.play(nullptr, params()), 0u);
    EXPECT_EQ(m.play(std::make_shared<Pcm>(), params()), 0u);
    auto short_sound = std::make_shared<Pcm>();
    short_sound->channels = 2;
    short_sound->rate = 48000;
    // One sample for two channels is less than a whole frame, so the sound is refused like the
    // null and the empty one.
    short_sound->samples = {1};
    EXPECT_EQ(m.play(short_sound, params()), 0u);
    EXPECT_FALSE(m.is_playing(0));
    m.stop(12345, 0);  // unknown ids do nothing
    // The four accepted plays. Nothing has been rendered, so no voice has ended, and the refused
    // sounds added none.
    EXPECT_EQ(m.voice_count(), 4);
}

TEST(Mixer, StopGroupStopsOnlyThatGroup) {
    Mixer m;
    auto sound = constant(1, 48000, 100000, {100});
    PlayParams music = params();
    music.group = 3;
    uint32_t a = m.play(sound, params());
    uint32_t b = m.play(sound, music);
    m.stop_group(3, 0.15f);
    EXPECT_TRUE(m.is_playing(a));
    // False straight away, although the 0.15 s fade has not begun: no block has been rendered yet.
    EXPECT_FALSE(m.is_playing(b));
}

TEST(Mixer, CaptureWritesTheMixAsAWaveFile) {
    auto dir = std::filesystem::temp_directory_path() / ("mixer_capture_test_" + std::to_string(getpid()));
    // The folder is removed and not made again here, so the capture has to create it for its file.
    std::filesystem::remove_all(dir);
    Mixer m;
    ASSERT_TRUE(m.start_capture(dir / "out.wav"));
    m.play(constant(2, 48000, 1000, {16384, -16384}), params());
    render(m, 100);
    m.stop_capture();
    m.stop_capture();  // nothing more to do
    std::ifstream f(dir / "out.wav", std::ios::binary);
    std::vector<uint8_t> file(std::istreambuf_iterator<char>(f), {});
    // A 44-byte header, then 100 frames x 2 channels x 2 bytes.
    ASSERT_EQ(file.size(), 44u + 400u);
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decode_wav(file.data(), file.size(), pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.rate, 48000);
    ASSERT_EQ(pcm.samples.size(), 200u);
    EXPECT_EQ(pcm.samples[0], 16384);  // 0.5 x 32767 rounds half away from zero
    EXPECT_EQ(pcm.samples[1], -16384);
    std::filesystem::remove_all(dir);
}

TEST(Mixer, WriteWavKeepsWholeFrames) {
    auto path = std::filesystem::temp_directory_path() / ("mixer_write_wav_test_" + std::to_string(getpid()) + ".wav");
    // The file is stereo, so three samples are one frame and a half; the odd sample is dropped and
    // 4 data bytes remain after the header.
    ASSERT_TRUE(write_wav(path, {1, 2, 3}, 22050));
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> file(std::istreambuf_iterator<char>(f), {});
    ASSERT_EQ(file.size(), 48u);
    EXPECT_EQ(file[4], 40);             // data bytes + 36
    EXPECT_EQ(file[24] | (file[25] << 8), 22050);
    // Bytes per second: 22050 x 4 = 88200 does not fit in 16 bits, so the third byte is needed.
    EXPECT_EQ(file[28] | (file[29] << 8) | (file[30] << 16), 22050 * 4);
    EXPECT_EQ(file[40], 4);             // data bytes
    // No samples at all (a capture stopped before any mixing): the header alone.
    ASSERT_TRUE(write_wav(path, {}, 22050));
    std::ifstream g(path, std::ios::binary);
    const std::vector<uint8_t> empty(std::istreambuf_iterator<char>(g), {});
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(empty[40], 0);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace eng::audio
