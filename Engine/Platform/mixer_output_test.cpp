// A decoded MP3 played through a real SDL audio device (SDL's dummy driver, which paces the
// callback like a sound card) into a captured WAVE file.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Engine/Platform/mixer.h"

namespace eng::audio {
namespace {

std::vector<uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(MixerOutput, Mp3PlaysThroughTheDeviceIntoACapture) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto file = read_all(std::string(ENG_PLATFORM_TESTDATA) + "/tone_mono_22k.mp3");
    auto sound = std::make_shared<Pcm>();
    std::string error;
    ASSERT_TRUE(decode_sound(file.data(), file.size(), *sound, &error)) << error;
    const double sound_frames = double(sound->samples.size() - 1) * kMixRate / sound->rate;

    auto dir = std::filesystem::temp_directory_path() / ("mixer_output_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    {
        Mixer m;
        if (!m.start_output()) GTEST_SKIP() << "SDL's dummy audio driver did not open";
        EXPECT_TRUE(m.start_output());  // already running
        m.start_capture(dir / "played.wav");
        uint32_t id = m.play(sound, PlayParams{});
        ASSERT_NE(id, 0u);
        // A hang guard only: the device plays in real time, however loaded the machine is.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m.voice_count() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(m.voice_count(), 0);
        m.advance_silent(1.0);  // ignored while a device runs
        m.stop_output();
        EXPECT_FALSE(m.has_output());
        m.stop_capture();
    }
    auto captured = read_all(dir / "played.wav");
    Pcm pcm;
    ASSERT_TRUE(decode_wav(captured.data(), captured.size(), pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.rate, kMixRate);
    const double frames = double(pcm.samples.size()) / 2;
    EXPECT_GE(frames, sound_frames);

    // Loudness where the tone plays: a sine of amplitude 0.5 centred on both sides.
    size_t first = pcm.samples.size(), last = 0;
    for (size_t i = 0; i < pcm.samples.size(); ++i) {
        if (std::abs(pcm.samples[i]) > 3000) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last);
    // The tone sounds once: what follows it in the capture, however long the test took to stop
    // the device, is silence.
    EXPECT_LE(double(last - first) / 2, sound_frames);
    double sum = 0;
    size_t n = 0;
    for (size_t i = first + 2000; i + 2000 < last; ++i, ++n) sum += std::pow(pcm.samples[i] / 32768.0, 2);
    ASSERT_GT(n, 10000u);
    EXPECT_NEAR(std::sqrt(sum / n), 0.5 / std::sqrt(2.0), 0.05);
    std::filesystem::remove_all(dir);
}

TEST(MixerOutput, NoDeviceLeavesTheMixerSilentAndWorking) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Mixer m;
    EXPECT_FALSE(m.start_output());
    EXPECT_FALSE(m.has_output());
    auto pcm = std::make_shared<Pcm>();
    pcm->channels = 1;
    pcm->rate = 48000;
    pcm->samples.assign(4800, 1000);
    m.play(pcm, PlayParams{});
    m.advance_silent(0.2);
    EXPECT_EQ(m.voice_count(), 0);
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace eng::audio
