#include "Game/Client/App/sound_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Platform/mixer.h"
#include "Game/Data/Archives/client_folder.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace data = kv1::data;
namespace fixtures = kv1::data::fixtures;

// A mono 16-bit WAVE of `frames` samples of one value, at 48 kHz.
std::vector<uint8_t> wav(size_t frames, int16_t value) {
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    const uint32_t bytes = static_cast<uint32_t>(frames * 2);
    tag("RIFF");
    put32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(48000);
    put32(96000);
    put16(2);
    put16(16);
    tag("data");
    put32(bytes);
    for (size_t i = 0; i < frames; ++i) put16(static_cast<uint16_t>(value));
    return out;
}

class SoundPlayerTest : public ::testing::Test {
protected:
    // The standard folder, with every menu sound but number 2, the lobby music when asked for,
    // and one sound that does not decode.
    void make(bool music) {
        fixtures::FolderBuilder b = fixtures::standard_client_folder();
        for (int n = 0; n < lkv::SoundPlayer::kMenuSoundCount; ++n) {
            if (n == 2) continue;
            b.add_entry(data::Kind::sound, "sound.kvf",
                        std::string(lkv::SoundPlayer::menu_sound_name(n)), wav(4800, 8192));
        }
        if (music) {
            b.add_entry(data::Kind::sound, "sound.kvf", std::string(lkv::SoundPlayer::kLobbyMusic),
                        wav(48000, 4096));
        }
        b.add_entry(data::Kind::sound, "sound.kvf", "broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
        std::string error;
        ASSERT_TRUE(b.write(dir_.path(), &error)) << error;
        ASSERT_TRUE(folder_.set_folder(dir_.path()));
        player_.link(&mixer_, &folder_);
    }

    fixtures::TempFolder dir_{"sounds"};
    data::ClientFolder folder_;
    eng::audio::Mixer mixer_;  // no output device: it mixes on demand
    lkv::SoundPlayer player_;
};

TEST_F(SoundPlayerTest, MenuSounds) {
    make(false);
    player_.load_menu_set();
    const uint32_t id = player_.play_menu(0);
    ASSERT_NE(id, 0u);
    const eng::audio::Voice v = mixer_.voice(id);
    EXPECT_EQ(v.group, lkv::SoundPlayer::kInterfaceGroup);
    EXPECT_EQ(v.pan, 0.0f);
    EXPECT_FALSE(v.loop);
    EXPECT_NE(player_.play_menu(1), 0u);
    EXPECT_NE(player_.play_menu(9), 0u);
    const int32_t voices = mixer_.voice_count();
    for (int n : {-1, 10, 1000}) EXPECT_EQ(player_.play_menu(n), 0u) << n;
    EXPECT_EQ(player_.play_menu(2), 0u);  // missing from the archives: silent
    EXPECT_EQ(mixer_.voice_count(), voices);
    EXPECT_EQ(lkv::SoundPlayer::menu_sound_name(10), "");
}

TEST_F(SoundPlayerTest, LoadReadsOnceAndClearForgets) {
    make(false);
    const auto a = player_.load("BU4.MP3");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rate, 48000);
    EXPECT_EQ(player_.load("bu4.mp3"), a);
    EXPECT_EQ(player_.load("broken.wav"), nullptr);
    EXPECT_EQ(player_.load("nothing.wav"), nullptr);
    EXPECT_EQ(player_.load(""), nullptr);
    player_.clear();
    const auto b = player_.load("bu4.mp3");
    ASSERT_TRUE(b);
    EXPECT_NE(b, a);

    const auto tables = player_.tables();
    ASSERT_TRUE(tables);
    EXPECT_GT(tables->sound_count(), 0u);
    EXPECT_EQ(player_.tables(), tables);  // read once
}

TEST_F(SoundPlayerTest, LobbyMusicComesBackWhenTurnedOnWhileFading) {
    make(true);
    player_.load_menu_set();
    player_.set_lobby_music(true);
    const uint32_t first = player_.lobby_music_voice();
    ASSERT_NE(first, 0u);
    eng::audio::Voice v = mixer_.voice(first);
    EXPECT_EQ(v.group, lkv::SoundPlayer::kMusicGroup);
    EXPECT_TRUE(v.loop);
    EXPECT_LT(v.gain, 1.0f);  // fading in
    player_.set_lobby_music(true);  // every frame: the same voice goes on
    EXPECT_EQ(player_.lobby_music_voice(), first);
    EXPECT_EQ(mixer_.voice_count(), 1);

    player_.set_lobby_music(false);
    mixer_.advance_silent(0.3);
    player_.set_lobby_music(true);  // within the fade-out
    const uint32_t second = player_.lobby_music_voice();
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_FALSE(mixer_.voice(second).stopping);
    mixer_.advance_silent(2.0);
    EXPECT_FALSE(mixer_.is_playing(first));
    EXPECT_TRUE(mixer_.is_playing(second));
    v = mixer_.voice(second);
    EXPECT_NEAR(v.gain, 1.0f, 1e-4);
}

TEST_F(SoundPlayerTest, NoMusicFileIsQuiet) {
    make(false);
    player_.load_menu_set();
    player_.set_lobby_music(true);
    EXPECT_EQ(player_.lobby_music_voice(), 0u);
    EXPECT_EQ(mixer_.voice_count(), 0);
    player_.set_lobby_music(false);
}

TEST(SoundPlayer, WithoutMixerOrFolderNothingPlays) {
    lkv::SoundPlayer player;
    EXPECT_EQ(player.play_menu(0), 0u);
    player.set_lobby_music(true);
    player.apply_volumes(lkv::Settings{});
    EXPECT_EQ(player.load("bu4.mp3"), nullptr);
    EXPECT_EQ(player.tables(), nullptr);
    eng::audio::Mixer mixer;
    player.link(&mixer, nullptr);
    EXPECT_EQ(player.play_menu(0), 0u);
    EXPECT_EQ(mixer.voice_count(), 0);
}

TEST(SoundPlayer, Volumes) {
    // A steady sample of 0.5 in the interface group, then in the music group: what comes out is
    // 0.5 x the group's volume x the master volume once the 0.1 s ramp has passed.
    auto pcm = std::make_shared<eng::audio::Pcm>();
    pcm->channels = 1;
    pcm->rate = 48000;
    pcm->samples.assign(48000, 16384);
    struct Case {
        uint8_t group;
        float want;
    };
    lkv::Settings s;
    s.master_volume = 0.5f;
    s.effects_volume = 0.25f;
    s.music_volume = 0.8f;
    s.ui_volume = 0.4f;
    for (const Case c : {Case{5, 0.5f * 0.4f * 0.5f}, Case{3, 0.5f * 0.8f * 0.5f},
                         Case{0, 0.5f * 0.25f * 0.5f}, Case{4, 0.5f * 0.25f * 0.5f},
                         Case{1, 0.5f * 0.5f}}) {
        eng::audio::Mixer mixer;
        lkv::SoundPlayer player;
        player.link(&mixer, nullptr);
        player.apply_volumes(s);
        eng::audio::PlayParams p;
        p.group = c.group;
        p.loop = true;
        mixer.play(pcm, p);
        std::vector<float> out(2 * eng::audio::kBlockFrames);
        for (int i = 0; i < 11; ++i) mixer.render(out.data(), eng::audio::kBlockFrames);
        EXPECT_NEAR(out[200], c.want, 1e-4) << int(c.group);
    }
    // A volume that is not a number is taken as full, not as silence or noise.
    s.master_volume = std::nanf("");
    eng::audio::Mixer mixer;
    lkv::SoundPlayer player;
    player.link(&mixer, nullptr);
    player.apply_volumes(s);
    eng::audio::PlayParams p;
    p.group = 1;
    mixer.play(pcm, p);
    std::vector<float> out(2 * eng::audio::kBlockFrames);
    mixer.render(out.data(), eng::audio::kBlockFrames);
    EXPECT_NEAR(out[200], 0.5f, 1e-4);
}

TEST_F(SoundPlayerTest, MenuSetLoadsBesideTheMainThread) {
    make(true);
    std::thread loader([&] { player_.load_menu_set(); });
    for (int i = 0; i < 50; ++i) {
        player_.play_menu(i % 10);
        player_.set_lobby_music(i % 2 == 0);
    }
    loader.join();
    player_.set_lobby_music(true);
    EXPECT_NE(player_.lobby_music_voice(), 0u);
}

}  // namespace
