/*
 * Tests lkv::SoundPlayer without a sound device. Each fixture writes a client folder of generated
 * WAVE files to a temporary directory, opens it as a ClientFolder and links it and a Mixer to the
 * player. The tests play sounds through the player and read back from the mixer which voice came
 * of it: its group, gain, pan, pitch and sample. They move time on themselves with advance_silent
 * or render, so a fade can be checked at a chosen moment. A voice id of 0 means that nothing
 * plays. WorldSoundTest swaps the sound tables for small ones, so that expected gains and files
 * can be worked out by hand.
 */
#include "Game/Client/App/sound_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Platform/mixer.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Rules/pack_registry.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace data = kv1::data;
namespace fixtures = kv1::data::fixtures;

// A mono 16-bit WAVE of `frames` samples of one value, at 48 kHz.
std::vector<uint8_t> wav(size_t frames, int16_t value) {
    std::vector<uint8_t> out;
    // Both helpers write the low byte first, as WAVE files need, whatever the byte order of the
    // machine.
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
    // Two bytes per frame, as there is one channel of 16 bits: 4800 frames make 9600 bytes.
    const uint32_t bytes = static_cast<uint32_t>(frames * 2);
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: 4 bytes of "WAVE", 24 of the fmt chunk
    // and 8 of the data chunk's head make 36, so 4800 frames give 9636.
    put32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    // Format 1 is plain PCM; the next 1 is the channel count.
    put16(1);
    put16(1);
    put32(48000);
    // Bytes per second: 48000 frames of 2 bytes. It has to agree with the block size of 2 and the
    // 16 bits below.
    put32(96000);
    put16(2);
    put16(16);
    tag("data");
    put32(bytes);
    // The cast keeps the bit pattern, so a negative value comes out as its two's complement
    // sample.
    for (size_t i = 0; i < frames; ++i) put16(static_cast<uint16_t>(value));
    return out;
}

// The members are destroyed in reverse order: the player goes first, while the mixer and folder it
// was linked to still exist, and the temporary directory goes last.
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
            // One second of music, so a voice that still plays after two seconds must have looped.
            b.add_entry(data::Kind::sound, "sound.kvf", std::string(lkv::SoundPlayer::kLobbyMusic),
                        wav(48000, 4096));
        }
        // Seven bytes: the RIFF tag and three of the four size bytes, so the file is found but its
        // header is cut short.
        b.add_entry(data::Kind::sound, "sound.kvf", "broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
        std::string error;
        // An ASSERT macro returns from the function it stands in, which is why make() has to
        // return void.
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
    // Counted after the good plays, so that the refused ones below can be shown to add no voice.
    const int32_t voices = mixer_.voice_count();
    // The accepted numbers are 0 to 9: 9 played above, while -1 and 10 lie just outside.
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
    // The same pointer comes back for the other spelling, so names match without regard to case
    // and the file is decoded once.
    EXPECT_EQ(player_.load("bu4.mp3"), a);
    // A file that does not decode, a name the archives lack and an empty name all give null.
    EXPECT_EQ(player_.load("broken.wav"), nullptr);
    EXPECT_EQ(player_.load("nothing.wav"), nullptr);
    EXPECT_EQ(player_.load(""), nullptr);
    player_.clear();
    const auto b = player_.load("bu4.mp3");
    ASSERT_TRUE(b);
    // A different pointer shows that clear() dropped the kept sample and the file was read again.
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
    // Still one voice: the repeated call neither restarted the music nor laid a second copy over
    // it.
    EXPECT_EQ(mixer_.voice_count(), 1);

    player_.set_lobby_music(false);
    mixer_.advance_silent(0.3);
    player_.set_lobby_music(true);  // within the fade-out
    const uint32_t second = player_.lobby_music_voice();
    ASSERT_NE(second, 0u);
    // The fading voice is not revived: a new one starts beside it while the old one runs out.
    EXPECT_NE(second, first);
    EXPECT_FALSE(mixer_.voice(second).stopping);
    // Long enough for the first voice to end and the second to reach full gain. It also outlasts
    // the one-second sample, so the second voice is only still playing because it loops.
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
    // There is no voice to stop here; the call just has to return.
    player_.set_lobby_music(false);
}

TEST(SoundPlayer, WithoutMixerOrFolderNothingPlays) {
    lkv::SoundPlayer player;
    EXPECT_EQ(player.play_menu(0), 0u);
    // Neither this call nor apply_volumes has a result to check: without a mixer they must simply
    // do nothing.
    player.set_lobby_music(true);
    player.apply_volumes(lkv::Settings{});
    EXPECT_EQ(player.load("bu4.mp3"), nullptr);
    EXPECT_EQ(player.tables(), nullptr);
    eng::audio::Mixer mixer;
    // Now a mixer but no folder: there is nowhere to read the sound from, so no voice may start.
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
    // 16384 is half of the 16-bit full scale of 32768, hence the 0.5 in the products below.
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
    // Group 5 follows the interface volume (0.5 x 0.4 x 0.5 = 0.1), group 3 the music volume
    // (0.2), and groups 0 and 4 share the effects volume (0.0625). Group 1 follows the master
    // volume alone (0.25).
    for (const Case c : {Case{5, 0.5f * 0.4f * 0.5f}, Case{3, 0.5f * 0.8f * 0.5f},
                         Case{0, 0.5f * 0.25f * 0.5f}, Case{4, 0.5f * 0.25f * 0.5f},
                         Case{1, 0.5f * 0.5f}}) {
        // A fresh mixer for each case, so that the looping voice of one group does not add to the
        // output of the next.
        eng::audio::Mixer mixer;
        lkv::SoundPlayer player;
        player.link(&mixer, nullptr);
        player.apply_volumes(s);
        eng::audio::PlayParams p;
        p.group = c.group;
        // Looped so that the sample cannot run out before the block that is checked.
        p.loop = true;
        mixer.play(pcm, p);
        // The output has two channels, so a block takes two floats per frame.
        std::vector<float> out(2 * eng::audio::kBlockFrames);
        // Each call writes over the block before it; only the eleventh is looked at, when the ramp
        // is over.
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
    // Group 1 has no volume but the master, so an output equal to the 0.5 sample means the master
    // counted as 1. One block is enough, as a full volume leaves no ramp to wait for.
    EXPECT_NEAR(out[200], 0.5f, 1e-4);
}

TEST_F(SoundPlayerTest, MenuSetLoadsBesideTheMainThread) {
    make(true);
    // The loader fills the menu set while this thread plays from the same player, as a client that
    // loads in the background would.
    std::thread loader([&] { player_.load_menu_set(); });
    for (int i = 0; i < 50; ++i) {
        // The results are not checked, since they depend on how far the loader has got; what
        // counts is that both threads get through.
        player_.play_menu(i % 10);
        player_.set_lobby_music(i % 2 == 0);
    }
    // Only after the join is the set sure to be loaded, so the music must have a voice from here
    // on.
    loader.join();
    player_.set_lobby_music(true);
    EXPECT_NE(player_.lobby_music_voice(), 0u);
}

// The standard folder with its sound tables replaced by small ones whose every value is known:
// "Shot" (half volume, 3..20 m) has three files for "Metal" and one default; "Voice" is not
// positional; "Gap" names a file the archives lack. Weapon rows: m4a1 with a draw sound that is
// missing and reload steps 1 and 3; ak74 with its own fire sound; none for g36c.
class WorldSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fixtures::FolderBuilder standard = fixtures::standard_client_folder();
        fixtures::FolderBuilder b;
        for (const fixtures::FolderBuilder::Entry& e : standard.entries()) {
            // Left out because entries of the same names are added below with the small tables.
            if (e.name == "KVSound.xml" || e.name == "Weapon.kst") continue;
            b.add_entry(e.kind, e.archive, e.name, e.bytes);
        }
        const std::string xml =
            "<sounds>\n"
            " <sound name=\"Shot\" volume=\"0.5\" positional=\"1\" min=\"3\" max=\"20\">\n"
            "  <event name=\"Metal\"><file>t/metal_1.wav</file><file>t/metal_2.wav</file>"
            "<file>t/metal_3.wav</file></event>\n"
            "  <event name=\"default\"><file>t/default.wav</file></event>\n"
            " </sound>\n"
            " <sound name=\"Voice\" volume=\"0.8\" positional=\"0\" min=\"1\" max=\"10\">\n"
            "  <event name=\"default\"><file>t/voice.wav</file></event>\n"
            " </sound>\n"
            " <sound name=\"Gap\" volume=\"1\" positional=\"1\" min=\"1\" max=\"10\">\n"
            "  <event name=\"Wood\"><file>t/missing.wav</file></event>\n"
            " </sound>\n"
            "</sounds>\n";
        std::string kst = "MODEL";
        for (const char* c : {"ATTACK", "APEAR", "ROLLING", "RELOAD", "RELOAD2", "RELOAD3", "RELOAD4", "RELOAD5"}) {
            // Eight groups of four columns each (file, near distance, far distance, volume) follow
            // the model column, 33 columns in all.
            kst += std::string("\t") + c + "\t" + c + "_MIN\t" + c + "_MAX\t" + c + "_VOLUME";
        }
        kst += "\r\n";
        // The row has to keep the header's column order. The four empty columns after 0.6 are
        // ROLLING and those after 0.5 are RELOAD2; a tab too few would shift every later value
        // into the wrong column.
        kst += "m4a1\tt/fire.wav\t5\t120\t0.8\tt/absent.wav\t1\t25\t0.6\t\t\t\t"
               "\tt/r1.wav\t1\t10\t0.5\t\t\t\t\tt/r3.wav\t1\t10\t0.4\t\t\t\t\t\t\t\t\r\n";
        kst += "ak74\tt/ak_fire.wav\t4\t100\t0.9\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n";
        b.add_entry(data::Kind::sound, "sound.kvf", "KVSound.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
        b.add_entry(data::Kind::sound, "sound.kvf", "Weapon.kst", std::vector<uint8_t>(kst.begin(), kst.end()));
        int16_t level = 1000;
        // t/absent.wav and t/missing.wav are named in the tables but must stay out of this list:
        // the tests need them to be missing. The levels run from 1000 to 9000, so no two files
        // hold the same samples.
        for (const char* f : {"t/metal_1.wav", "t/metal_2.wav", "t/metal_3.wav", "t/default.wav", "t/voice.wav",
                              "t/fire.wav", "t/r1.wav", "t/r3.wav", "t/ak_fire.wav"}) {
            b.add_entry(data::Kind::sound, "sound.kvf", f, wav(480, level));
            level = int16_t(level + 1000);
        }
        std::string error;
        ASSERT_TRUE(b.write(dir_.path(), &error)) << error;
        ASSERT_TRUE(folder_.set_folder(dir_.path()));
        player_.link(&mixer_, &folder_);
    }

    fixtures::TempFolder dir_{"world_sounds"};
    data::ClientFolder folder_;
    eng::audio::Mixer mixer_;
    lkv::SoundPlayer player_;
};

TEST(SoundPlayer, Attenuation) {
    struct Case {
        float d, min, max, want;
    };
    const float nan = std::nanf("");
    // The gain is 1 up to the near distance, then near / d up to the far distance, then falls in a
    // straight line to 0 at twice the far distance. With 3..20 m, 6 m gives 3/6 = 0.5, 20 m gives
    // 0.15, and 30 m gives 0.15 x (40 - 30) / 20 = 0.075. With 1..1.5 m the limits become 2..3, so
    // 4.5 m gives 2/3 x 1.5/3 = 1/3.
    const Case cases[] = {
        {0, 3, 20, 1},          {3, 3, 20, 1},      {6, 3, 20, 0.5f},          {20, 3, 20, 0.15f},
        {30, 3, 20, 0.075f},    {40, 3, 20, 0},     {55, 3, 20, 0},
        // The near distance is at least 2 m, the far one at least 1 m beyond it.
        {2, 1, 1.5f, 1},        {3, 1, 1.5f, 2.0f / 3}, {4.5f, 1, 1.5f, 1.0f / 3}, {6, 1, 1.5f, 0},
        // Distances that are no numbers count as not given.
        {2, nan, nan, 1},       {3, nan, 20, 2.0f / 3}, {4.5f, 1, nan, 1.0f / 3},
        {nan, 3, 20, 0},        {INFINITY, 3, 20, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(lkv::SoundPlayer::attenuation(c.d, c.min, c.max), c.want, 1e-5)
            << c.d << " m, " << c.min << ".." << c.max;
    }
}

TEST_F(WorldSoundTest, PlayAtAttenuatesAndPans) {
    // Facing +Z from the origin: +X is the right ear.
    player_.set_listener({0, 0, 0}, 0);
    struct Case {
        eng::Vec3 at;
        float gain, volume, pan;
    };
    // Positions are in centimetres and the near and far distances in metres. The expected volume
    // is the gain times the attenuation: 6 m to the right at gain 0.5 gives 0.5 x 3/6 = 0.25. The
    // pan is the sideways share of the direction, so equal parts right and ahead give 0.7071.
    // Inside the near distance it shrinks with the distance: 1 m of 3 gives 1/3.
    const Case cases[] = {
        {{0, 0, 600}, 1, 0.5f, 0},                  // 6 m ahead
        {{0, 0, -600}, 1, 0.5f, 0},                 // behind
        {{600, 0, 0}, 0.5f, 0.25f, 1},              // right
        {{-2000, 0, 0}, 1, 0.15f, -1},              // left, at the far distance
        {{1000, 0, 1000}, 1, 3 / 14.142136f, 0.70710678f},
        {{100, 0, 0}, 1, 1, 1.0f / 3},              // inside the near distance: eased to the centre
        {{0, 500, 0}, 1, 0.6f, 0},                  // straight above
    };
    for (const Case& c : cases) {
        const uint32_t id = player_.play_at("t/fire.wav", c.at, 3, 20, c.gain, 1.25f);
        ASSERT_NE(id, 0u) << c.at.x << "," << c.at.z;
        const eng::audio::Voice v = mixer_.voice(id);
        EXPECT_EQ(v.group, lkv::SoundPlayer::kWorldGroup);
        EXPECT_NEAR(v.target_gain, c.volume, 1e-5) << c.at.x << "," << c.at.z;
        EXPECT_NEAR(v.pan, c.pan, 1e-5) << c.at.x << "," << c.at.z;
        EXPECT_FLOAT_EQ(v.pitch, 1.25f);
    }

    // Turned to face +X, a sound ahead of the origin's +Z is on the left; a moved listener hears
    // from where it stands.
    player_.set_listener({0, 0, 0}, 90);
    EXPECT_NEAR(mixer_.voice(player_.play_at("t/fire.wav", {0, 0, 1000}, 3, 20, 1, 1)).pan, -1, 1e-5);
    EXPECT_NEAR(mixer_.voice(player_.play_at("t/fire.wav", {1000, 0, 0}, 3, 20, 1, 1)).pan, 0, 1e-5);
    player_.set_listener({5000, 0, 0}, 0);
    // The sound is 50 m from the origin but 6 m from the listener, so 3/6 = 0.5 proves that the
    // distance is taken from the listener.
    const eng::audio::Voice moved = mixer_.voice(player_.play_at("t/fire.wav", {5000, 0, 600}, 3, 20, 1, 1));
    EXPECT_NEAR(moved.target_gain, 0.5f, 1e-5);

    // The 0.01 cut-off: 5.9 m away with 2..3 m distances leaves 1/45 of the gain.
    player_.set_listener({0, 0, 0}, 0);
    const int32_t voices = mixer_.voice_count();
    // The distances 1 and 1 are raised to 2..3 m, which leaves 2/3 x 0.1/3 = 0.0222 at 5.9 m.
    // Times 0.4 that is 0.0089, under the cut-off; times 0.5, in the last check, it is 0.0111 and
    // plays.
    EXPECT_EQ(player_.play_at("t/fire.wav", {0, 0, 590}, 1, 1, 0.4f, 1), 0u);
    EXPECT_EQ(player_.play_at("t/fire.wav", {0, 0, 4000}, 3, 20, 1, 1), 0u);  // beyond 2M
    EXPECT_EQ(mixer_.voice_count(), voices);
    EXPECT_NE(player_.play_at("t/fire.wav", {0, 0, 590}, 1, 1, 0.5f, 1), 0u);
}

TEST_F(WorldSoundTest, BadInputsPlayNothing) {
    const float nan = std::nanf("");
    player_.set_listener({0, 0, 0}, 0);
    struct Case {
        const char* what;
        eng::Vec3 at;
        float gain, pitch;
    };
    const Case cases[] = {
        {"x NaN", {nan, 0, 0}, 1, 1},          {"y NaN", {0, nan, 0}, 1, 1},
        {"z NaN", {0, 0, nan}, 1, 1},          {"infinite", {INFINITY, 0, 0}, 1, 1},
        {"gain NaN", {0, 0, 100}, nan, 1},     {"gain infinite", {0, 0, 100}, INFINITY, 1},
        {"pitch NaN", {0, 0, 100}, 1, nan},    {"negative gain", {0, 0, 100}, -1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(player_.play_at("t/fire.wav", c.at, 3, 20, c.gain, c.pitch), 0u) << c.what;
    EXPECT_EQ(player_.play_own("t/voice.wav", nan, 1), 0u);
    EXPECT_EQ(player_.play_own("t/voice.wav", 1, nan), 0u);
    EXPECT_EQ(player_.play_event("Shot", "Metal", eng::Vec3{nan, 0, 0}, 1, 1), 0u);
    EXPECT_EQ(player_.play_at("t/missing.wav", {0, 0, 100}, 3, 20, 1, 1), 0u);
    EXPECT_EQ(player_.play_at("", {0, 0, 100}, 3, 20, 1, 1), 0u);
    // None of the refused calls above may leave a voice behind, not even a silent one.
    EXPECT_EQ(mixer_.voice_count(), 0);

    // A listener that is not a number keeps the last good one, axis by axis of what was given.
    player_.set_listener({100, 0, 0}, 30);
    player_.set_listener({nan, 0, 0}, nan);
    EXPECT_EQ(player_.listener(), (eng::Vec3{100, 0, 0}));
    EXPECT_EQ(player_.listener_yaw(), 30);
    // One bad coordinate turns down the whole position, so x stays 100 and does not become 0. The
    // yaw is judged apart from it and changes to 45.
    player_.set_listener({0, INFINITY, 0}, 45);
    EXPECT_EQ(player_.listener(), (eng::Vec3{100, 0, 0}));
    EXPECT_EQ(player_.listener_yaw(), 45);
    // Six metres from the kept listener: had a NaN got through, the distance and the pan would be
    // NaN as well.
    const uint32_t id = player_.play_at("t/fire.wav", {100, 0, 600}, 3, 20, 1, 1);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(std::isfinite(mixer_.voice(id).pan));
}

TEST_F(WorldSoundTest, OwnSoundsAreNeitherAttenuatedNorPanned) {
    // One kilometre from the origin and turned aside, so any attenuation or panning worked out
    // from a position would show in the voice.
    player_.set_listener({100000, 0, 0}, 90);
    const uint32_t id = player_.play_own("t/voice.wav", 0.7f, 1.2f);
    ASSERT_NE(id, 0u);
    const eng::audio::Voice v = mixer_.voice(id);
    EXPECT_EQ(v.group, lkv::SoundPlayer::kWorldGroup);
    EXPECT_FLOAT_EQ(v.target_gain, 0.7f);
    EXPECT_FLOAT_EQ(v.pitch, 1.2f);
    EXPECT_EQ(v.pan, 0.0f);
    EXPECT_FALSE(v.loop);
    // The voice plays the very sample the player keeps, not a second decoded copy.
    EXPECT_EQ(v.sound, player_.load("t/voice.wav"));
    EXPECT_EQ(player_.play_own("t/missing.wav", 1, 1), 0u);
}

TEST_F(WorldSoundTest, EventTable) {
    player_.set_listener({0, 0, 0}, 0);
    // The generator starts at 0x9E3779B9: over three files the picks run 0, 1, 0, 1, 2, 1.
    const char* metal[] = {"t/metal_1.wav", "t/metal_2.wav", "t/metal_3.wav"};
    // The order holds for the first event plays of a fresh player; another draw before this loop
    // would shift the picks. The names are also spelled in another case than in the table.
    for (int pick : {0, 1, 0, 1, 2, 1}) {
        const uint32_t id = player_.play_event("shot", "METAL", std::nullopt, 1, 1);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(mixer_.voice(id).sound, player_.load(metal[pick])) << pick;
    }

    struct Case {
        const char* sound;
        const char* event;
        std::optional<eng::Vec3> at;
        const char* file;  // null: silent
        float volume, pan;
    };
    // An event the sound does not have, such as Grass or Man, falls back to its default event. The
    // first row is 6 m to the right: 3/6 x the table's 0.5 x the caller's 0.8 = 0.2.
    const Case cases[] = {
        // Positional at a position: its distances, gain times its volume.
        {"Shot", "Grass", eng::Vec3{600, 0, 0}, "t/default.wav", 0.5f * 0.5f * 0.8f, 1},
        // Without a position: own.
        {"Shot", "Grass", std::nullopt, "t/default.wav", 0.5f * 0.8f, 0},
        // Not positional: own even with a position.
        {"Voice", "Man", eng::Vec3{60000, 0, 0}, "t/voice.wav", 0.8f * 0.8f, 0},
        {"Nothing", "default", std::nullopt, nullptr, 0, 0},
        {"Gap", "Wood", eng::Vec3{100, 0, 0}, nullptr, 0, 0},   // its file is missing
        {"Gap", "Grass", eng::Vec3{100, 0, 0}, nullptr, 0, 0},  // no such event, no default
    };
    for (const Case& c : cases) {
        const uint32_t id = player_.play_event(c.sound, c.event, c.at, 0.8f, 1);
        if (!c.file) {
            EXPECT_EQ(id, 0u) << c.sound << "/" << c.event;
            continue;
        }
        ASSERT_NE(id, 0u) << c.sound << "/" << c.event;
        const eng::audio::Voice v = mixer_.voice(id);
        EXPECT_EQ(v.sound, player_.load(c.file)) << c.sound << "/" << c.event;
        EXPECT_NEAR(v.target_gain, c.volume, 1e-5) << c.sound << "/" << c.event;
        EXPECT_NEAR(v.pan, c.pan, 1e-5) << c.sound << "/" << c.event;
    }
}

TEST_F(WorldSoundTest, WeaponSounds) {
    const lkv::WeaponDef* m4 = lkv::weapon_by_model("m4a1");
    const lkv::WeaponDef* ak = lkv::weapon_by_model("ak74");
    const lkv::WeaponDef* g36 = lkv::weapon_by_model("g36c");
    ASSERT_TRUE(m4 && ak && g36);

    const auto set = player_.weapon_sounds(m4->number);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->attack.file, "t/fire.wav");
    EXPECT_FLOAT_EQ(set->attack.min_distance, 5);
    EXPECT_FLOAT_EQ(set->attack.max_distance, 120);
    EXPECT_FLOAT_EQ(set->attack.volume, 0.8f);
    EXPECT_TRUE(set->rolling.file.empty());
    // Steps without a file are left out and the rest close up, so reload[1] is step 3, not step 2.
    ASSERT_EQ(set->reload.size(), 2u);
    EXPECT_EQ(set->reload[0].file, "t/r1.wav");
    EXPECT_EQ(set->reload[1].file, "t/r3.wav");
    EXPECT_EQ(player_.weapon_sounds(m4->number), set);  // kept
    // The draw sound is named but missing from the archives: the set stands, that sound is silent.
    EXPECT_EQ(set->apear.file, "t/absent.wav");
    EXPECT_EQ(player_.play_own(set->apear.file, set->apear.volume, 1), 0u);
    EXPECT_NE(player_.play_own(set->attack.file, set->attack.volume, 1), 0u);

    // The weapon itself is known, as asserted above, but Weapon.kst has no line for its model.
    EXPECT_EQ(player_.weapon_sounds(g36->number), nullptr);  // no row
    // -2 is the number the next test gives to a pack weapon; with no pack installed here it has no
    // sounds.
    for (int16_t n : {int16_t(-1), int16_t(-2), int16_t(30000)}) EXPECT_EQ(player_.weapon_sounds(n), nullptr) << n;
}

TEST_F(WorldSoundTest, PackWeaponsSoundLikeTheirModelAndForgetOnClear) {
    lkv::pack::Registry registry;
    // weapon_sounds takes no registry, so the pack weapon is reached through this binding.
    // Declared after the registry, it is also released before it.
    lkv::pack::ThreadBinding binding(registry);
    auto install = [&](const char* like) {
        lkv::pack::Registry::Set set;
        lkv::WeaponDef w;
        w.number = -2;
        w.code = "x:demo:rifle";
        // Weapon.kst has no row for this model, so the sounds can only come from the weapon named
        // in like.
        w.model = "x_demo_rifle";
        w.like = like;
        w.pack = "demo";
        set.weapons.push_back(w);
        registry.install(std::move(set));
    };
    install("m4a1");
    auto set = player_.weapon_sounds(-2);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->attack.file, "t/fire.wav");

    // Another pack set gives the number to a weapon made like the ak74: once the player clears
    // (as every mount does), the number's old sounds must not linger.
    install("ak74");
    player_.clear();
    set = player_.weapon_sounds(-2);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->attack.file, "t/ak_fire.wav");
}

TEST_F(WorldSoundTest, StopsAndNoMixer) {
    const uint32_t a = player_.play_own("t/voice.wav", 1, 1);
    const uint32_t b = player_.play_at("t/fire.wav", {0, 0, 100}, 3, 20, 1, 1);
    ASSERT_TRUE(a && b);
    player_.stop(a, 0.06f);
    // A stopped voice no longer counts as playing even though its fade is still running; it leaves
    // the voice count only once time has moved on.
    EXPECT_FALSE(mixer_.is_playing(a));
    EXPECT_TRUE(mixer_.is_playing(b));
    // A fade time that is not a number must still end the voice, within the 0.2 s advanced below.
    player_.stop_group(lkv::SoundPlayer::kWorldGroup, std::nanf(""));
    EXPECT_FALSE(mixer_.is_playing(b));
    mixer_.advance_silent(0.2);
    EXPECT_EQ(mixer_.voice_count(), 0);

    lkv::SoundPlayer silent;
    silent.link(nullptr, &folder_);
    EXPECT_EQ(silent.play_own("t/voice.wav", 1, 1), 0u);
    EXPECT_EQ(silent.play_at("t/fire.wav", {0, 0, 100}, 3, 20, 1, 1), 0u);
    EXPECT_EQ(silent.play_event("Shot", "Metal", std::nullopt, 1, 1), 0u);
    // Without a mixer there is no voice to stop, so both calls only have to return.
    silent.stop(1, 0.1f);
    silent.stop_group(0, 0.1f);
    EXPECT_TRUE(silent.weapon_sounds(lkv::weapon_by_model("m4a1")->number));  // tables need no mixer
}

}  // namespace
