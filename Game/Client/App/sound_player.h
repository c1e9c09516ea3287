#pragma once
// Sounds of the Stonewatch sound archives, read once, decoded and cached, played through the
// App's mixer: the interface's menu sounds and the lobby music here; world, own and event sounds
// build on load() and tables().
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Engine/Platform/mixer.h"
#include "Engine/Platform/sound.h"
#include "Game/Client/App/settings.h"
#include "Game/Data/Archives/sound_tables.h"

namespace kv1::data {
class ClientFolder;
}

namespace lkv {

class SoundPlayer {
public:
    // Mixer groups: world and own sounds, music, interface; the effects volume is also put on
    // groups 2 and 4, and groups 1 and 6 stay at full gain.
    static constexpr uint8_t kWorldGroup = 0;
    static constexpr uint8_t kMusicGroup = 3;
    static constexpr uint8_t kInterfaceGroup = 5;
    static constexpr int kMenuSoundCount = 10;
    // The lobby's music: one fixed file of the sound archives; without it the lobby is quiet.
    static constexpr std::string_view kLobbyMusic = "lobby_music.mp3";

    // Menu sound n (0 click, 1 purchase, 2..9 shop and capsule machine); "" outside 0..9.
    static std::string_view menu_sound_name(int n);

    // Either may be null (no sound device, no folder yet): the player then plays nothing.
    void link(eng::audio::Mixer* mixer, const kv1::data::ClientFolder* folder);
    eng::audio::Mixer* mixer() const { return mixer_; }

    // Master, effects, music and interface volumes, each over 0.1 s.
    void apply_volumes(const Settings& settings);

    // The decoded sound of an archive file, read once and kept until clear(); null when it is
    // missing or does not decode (logged once). Safe on loader threads.
    std::shared_ptr<const eng::audio::Pcm> load(std::string_view file);
    // The menu sounds and the lobby music, read ahead (on the start-up loader).
    void load_menu_set();
    // The named sounds and weapon sets, read at the first call. Safe on loader threads.
    std::shared_ptr<const kv1::data::SoundTables> tables();
    // Forgets every decoded sound (packs were mounted or unmounted).
    void clear();

    // Plays menu sound n at full volume in the interface group; n outside 0..9 is ignored.
    // The voice id, 0 when nothing played.
    uint32_t play_menu(int n);
    // Called every frame: on starts the music (looped, faded in over 1.5 s) unless it plays;
    // off fades it out over 1 s and forgets it, so turning it on again starts it anew.
    void set_lobby_music(bool on);
    uint32_t lobby_music_voice() const { return music_voice_; }

    uint64_t frame = 0;  // counted by the App

private:
    std::shared_ptr<const eng::audio::Pcm> load_locked(std::string_view file);

    std::mutex mutex_;
    eng::audio::Mixer* mixer_ = nullptr;
    const kv1::data::ClientFolder* folder_ = nullptr;
    std::map<std::string, std::shared_ptr<const eng::audio::Pcm>> cache_;  // null: failed
    std::shared_ptr<const kv1::data::SoundTables> tables_;
    uint32_t music_voice_ = 0;  // main thread only
};

}  // namespace lkv
