#pragma once
// Sounds of the Stonewatch sound archives, read once, decoded and cached, played through the
// App's mixer: the interface's menu sounds, the lobby music, and the match's world, own and event
// sounds heard from the listener the camera places each frame.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Core/vec3.h"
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
    // The "Weapon.kst" row of a weapon number (a pack weapon's row is the one of the built-in
    // model it is made like), kept per number until clear(); null when the weapon or its row is
    // unknown. Reads the calling thread's pack registry. Safe on loader threads.
    std::shared_ptr<const kv1::data::WeaponSounds> weapon_sounds(int16_t weapon);
    // Forgets every decoded sound and weapon set (packs were mounted or unmounted, so a number
    // may now name another weapon).
    void clear();

    // Plays menu sound n at full volume in the interface group; n outside 0..9 is ignored.
    // The voice id, 0 when nothing played.
    uint32_t play_menu(int n);
    // Called every frame: on starts the music (looped, faded in over 1.5 s) unless it plays;
    // off fades it out over 1 s and forgets it, so turning it on again starts it anew.
    void set_lobby_music(bool on);
    uint32_t lobby_music_voice() const { return music_voice_; }

    // Where world sounds are heard from: the camera's eye (cm) and its yaw (degrees; 0 looks
    // along +Z, 90 along +X). A value that is not finite keeps the listener's last one.
    void set_listener(const eng::Vec3& eye, float yaw_degrees);
    const eng::Vec3& listener() const { return listener_; }
    float listener_yaw() const { return listener_yaw_; }

    // How loud a world sound is d metres away: 1 up to the near distance c (min raised to 2),
    // c / d up to the far one M (at least c + 1), then falling linearly to 0 at 2M.
    static float attenuation(float d, float min_m, float max_m);
    // Where a sound at position (cm) sits between the ears, -1 left to +1 right: the sine of its
    // bearing from the listener's facing, eased to the centre within near_m of the listener.
    float pan_of(const eng::Vec3& position, float near_m) const;

    // A world sound at position (cm) in the world group, attenuated and panned for the listener;
    // not played below 0.01 of full volume, for a missing file, or when the position, gain or
    // pitch is not a finite number. The voice id, 0 when nothing played.
    uint32_t play_at(std::string_view file, const eng::Vec3& position, float min_m, float max_m,
                     float gain, float pitch);
    // The local player's own sound: centred, not attenuated.
    uint32_t play_own(std::string_view file, float gain, float pitch);
    // A named sound of "KVSound.xml" for an event (else its "default" files): one of its files
    // picked in turn by the player's generator, at the position with the sound's distances when
    // one is given and the sound is positional, else as an own sound; gain times its volume.
    uint32_t play_event(std::string_view sound, std::string_view event,
                        const std::optional<eng::Vec3>& position, float gain, float pitch);

    // Fades a voice or a whole group out (fire and draw voices, the world when a match goes).
    void stop(uint32_t voice, float fade);
    void stop_group(uint8_t group, float fade);

    uint64_t frame = 0;  // counted by the App

private:
    std::shared_ptr<const eng::audio::Pcm> load_locked(std::string_view file);
    std::shared_ptr<const kv1::data::SoundTables> tables_locked();
    uint32_t play_voice(std::string_view file, float volume, float pitch, float pan);

    std::mutex mutex_;
    eng::audio::Mixer* mixer_ = nullptr;
    const kv1::data::ClientFolder* folder_ = nullptr;
    std::map<std::string, std::shared_ptr<const eng::audio::Pcm>> cache_;  // null: failed
    std::shared_ptr<const kv1::data::SoundTables> tables_;
    std::map<int16_t, std::shared_ptr<const kv1::data::WeaponSounds>> weapon_sets_;  // null: none
    // Main thread only.
    uint32_t music_voice_ = 0;
    uint32_t variant_ = 0x9E3779B9u;  // picks among an event's files
    eng::Vec3 listener_;
    float listener_yaw_ = 0;
};

}  // namespace lkv
