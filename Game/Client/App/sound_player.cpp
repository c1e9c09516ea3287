/*
 * Finds sound files in the archives, decodes and caches them, and starts them on the mixer with a
 * volume and pan worked out for the listener. Calls narrow down in steps: an event picks a file,
 * play_at or play_own sets loudness and pan, and play_voice loads the sound and hands it over. One
 * mutex guards the caches and the folder, so loader threads can fill what the main thread plays;
 * the methods ending in _locked expect it to be held already. Nothing can be read or played until
 * link() has supplied a folder and a mixer.
 */
#include "Game/Client/App/sound_player.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/weapons.h"

namespace lkv {

namespace {

// The position is the menu sound number, so reordering the names changes which sound a caller
// gets.
constexpr std::string_view kMenuSounds[SoundPlayer::kMenuSoundCount] = {
    "bu4.mp3",           "Spent_sp_cash.mp3", "weapon_type_change.mp3", "weapon_change_inven.mp3",
    "capsule_buy.mp3",   "capsule_shake.mp3", "capsule_open.mp3",       "capsule_success.mp3",
    "capsule_fail.mp3",  "capsule_listupdown.mp3",
};

constexpr float kVolumeRamp = 0.1f;
constexpr float kMusicFadeIn = 1.5f;
constexpr float kMusicFadeOut = 1.0f;

// clamp() passes NaN through because its comparisons are all false, so values that are not finite
// become full volume first.
float volume_of(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }


// The near distance c of a world sound: its minimum, at least 2 m.
float near_distance(float min_m) { return std::isfinite(min_m) ? std::max(min_m, 2.0f) : 2.0f; }

constexpr float kAudible = 0.01f;

}  // namespace

std::string_view SoundPlayer::menu_sound_name(int n) {
    return n >= 0 && n < kMenuSoundCount ? kMenuSounds[n] : std::string_view();
}

// Changing the folder drops nothing already cached, failures included; clear() does that.
void SoundPlayer::link(eng::audio::Mixer* mixer, const kv1::data::ClientFolder* folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    mixer_ = mixer;
    folder_ = folder;
}

void SoundPlayer::apply_volumes(const Settings& s) {
    if (!mixer_) return;
    mixer_->set_master_volume(volume_of(s.master_volume));
    const float effects = volume_of(s.effects_volume);
    for (uint8_t group : {uint8_t{0}, uint8_t{2}, uint8_t{4}}) {
        mixer_->set_group_volume(group, effects, kVolumeRamp);
    }
    mixer_->set_group_volume(kMusicGroup, volume_of(s.music_volume), kVolumeRamp);
    mixer_->set_group_volume(kInterfaceGroup, volume_of(s.ui_volume), kVolumeRamp);
}

// The caller must hold mutex_. It is not recursive, so calling load() from here would deadlock.
// Reading and decoding happen under the lock, so two threads asking for one file decode it once.
std::shared_ptr<const eng::audio::Pcm> SoundPlayer::load_locked(std::string_view file) {
    // The normalized name is the cache key, so spellings that normalize alike share one entry.
    const std::string key = eng::normalize_key(file);
    if (key.empty()) return nullptr;
    // A stored null is returned too: a file that failed is not read or logged again until clear().
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (!folder_) return nullptr;  // nothing to read from yet: try again once linked

    std::shared_ptr<eng::audio::Pcm> pcm;
    std::string error;
    std::optional<kv1::data::EntryHandle> handle = folder_->find(kv1::data::Kind::sound, key);
    // The second lookup goes by name and runs only when the first finds nothing.
    if (!handle) handle = folder_->find_by_name(kv1::data::Kind::sound, key, "");
    std::optional<std::vector<uint8_t>> bytes;
    if (handle) bytes = folder_->read(kv1::data::Kind::sound, *handle);
    if (!handle) {
        error = "not in the sound archives";
    } else if (!bytes) {
        error = "could not be read";
    } else {
        pcm = std::make_shared<eng::audio::Pcm>();
        // A failed decode drops the buffer, so a half-filled sound is never cached.
        if (!eng::audio::decode_sound(bytes->data(), bytes->size(), *pcm, &error)) pcm.reset();
    }
    if (!pcm) eng::log::print(eng::log::warn, "Sound %s: %s", key.c_str(), error.c_str());
    cache_[key] = pcm;
    return pcm;
}

std::shared_ptr<const eng::audio::Pcm> SoundPlayer::load(std::string_view file) {
    std::lock_guard<std::mutex> lock(mutex_);
    return load_locked(file);
}

void SoundPlayer::load_menu_set() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock is already held for the whole set, hence load_locked and not load().
    for (std::string_view name : kMenuSounds) load_locked(name);
    load_locked(kLobbyMusic);
}

std::shared_ptr<const kv1::data::SoundTables> SoundPlayer::tables() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tables_locked();
}

std::shared_ptr<const kv1::data::SoundTables> SoundPlayer::tables_locked() {
    // Without a folder the result stays null and nothing is stored, so a later call tries again.
    if (!tables_ && folder_) {
        auto t = std::make_shared<kv1::data::SoundTables>();
        t->load(*folder_);  // a missing or bad table logs and stays empty
        tables_ = std::move(t);
    }
    return tables_;
}

std::shared_ptr<const kv1::data::WeaponSounds> SoundPlayer::weapon_sounds(int16_t weapon) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = weapon_sets_.find(weapon); it != weapon_sets_.end()) return it->second;
    const WeaponDef* def = weapon_by_number(weapon);
    if (!def) return nullptr;  // not remembered: a pack may bring the number later
    std::shared_ptr<const kv1::data::SoundTables> tables = tables_locked();
    if (!tables) return nullptr;  // nothing to read from yet
    // The row is looked up by the model this weapon is like, or by its own model when that is
    // empty.
    const kv1::data::WeaponSounds* row = tables->weapon_sounds(def->like.empty() ? def->model : def->like);
    std::shared_ptr<const kv1::data::WeaponSounds> set;
    // A copy of the row, so the set a caller holds stays valid after clear() lets the tables go.
    if (row) set = std::make_shared<const kv1::data::WeaponSounds>(*row);
    // A missing row is stored as null, which saves the lookup next time.
    weapon_sets_[weapon] = set;
    return set;
}

void SoundPlayer::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the cache's references go; a sound still held elsewhere lives on through its shared
    // pointer.
    cache_.clear();
    tables_.reset();
    weapon_sets_.clear();
}

uint32_t SoundPlayer::play_menu(int n) {
    if (n < 0 || n >= kMenuSoundCount || !mixer_) return 0;
    std::shared_ptr<const eng::audio::Pcm> pcm = load(kMenuSounds[n]);
    if (!pcm) return 0;
    eng::audio::PlayParams params;
    params.group = kInterfaceGroup;
    params.pan = 0;
    return mixer_->play(std::move(pcm), params);
}

void SoundPlayer::set_lobby_music(bool on) {
    if (!mixer_) return;
    if (!on) {
        // A stopping voice cannot be brought back, so it is let go and a new one starts later.
        if (music_voice_ != 0) mixer_->stop(music_voice_, kMusicFadeOut);
        music_voice_ = 0;
        return;
    }
    // Asks the mixer too, since the voice may have ended or been stopped with its group; then a
    // new one starts.
    if (music_voice_ != 0 && mixer_->is_playing(music_voice_)) return;
    std::shared_ptr<const eng::audio::Pcm> pcm;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only what the menu set loaded: the music is never read on the main thread.
        auto it = cache_.find(eng::normalize_key(kLobbyMusic));
        if (it != cache_.end()) pcm = it->second;
    }
    // Forgets the ended voice even when the music is not loaded yet; a later frame then tries
    // again.
    music_voice_ = 0;
    if (!pcm) return;
    eng::audio::PlayParams params;
    params.group = kMusicGroup;
    params.loop = true;
    params.fade_in = kMusicFadeIn;
    params.pan = 0;
    music_voice_ = mixer_->play(std::move(pcm), params);
}

void SoundPlayer::set_listener(const eng::Vec3& eye, float yaw_degrees) {
    // Eye and yaw are checked separately, so one bad value does not hold back the other.
    if (finite(eye)) listener_ = eye;
    if (std::isfinite(yaw_degrees)) listener_yaw_ = yaw_degrees;
}

// With min 1 and max 10, c is 2 and m is 10: 1 m gives 1, 4 m gives 0.5, 10 m gives 0.2, 15 m
// gives 0.1 and 20 m gives 0. Both outer parts give c / m at m, so there is no jump.
float SoundPlayer::attenuation(float d, float min_m, float max_m) {
    if (!(d >= 0)) return 0;  // NaN
    const float c = near_distance(min_m);
    // Keeping m above c leaves room for the middle part, and a far distance that is not finite
    // falls back to c + 1.
    const float m = std::isfinite(max_m) ? std::max(c + 1, max_m) : c + 1;
    if (d <= c) return 1;
    if (d <= m) return c / d;
    return std::max(0.0f, (1 - (d - m) / m) * c / m);
}

float SoundPlayer::pan_of(const eng::Vec3& position, float near_m) const {
    const eng::Vec3 to = position - listener_;
    const float yaw = lkv::radians(listener_yaw_);
    // At yaw 0 the right is +X; at yaw 90, facing +X, it is -Z. Height plays no part.
    const float side = to.x * std::cos(yaw) - to.z * std::sin(yaw);  // along the listener's right
    const float flat = std::sqrt(to.x * to.x + to.z * to.z);
    const float ease = std::isfinite(near_m) ? std::max(near_m, 0.0f) * 100 : 0;
    // Inside the near radius the offset is divided by that radius, not by the distance. With
    // near_m 2, a sound 100 cm to the right gives 0.5 and one at 300 cm gives 1, so passing close
    // by does not flip the ears abruptly.
    const float span = std::max(flat, ease);
    if (!(span > 0) || !std::isfinite(span)) return 0;  // on the listener, or out of range
    return std::clamp(side / span, -1.0f, 1.0f);
}

// Uses mixer_ unchecked, so callers must have tested it.
uint32_t SoundPlayer::play_voice(std::string_view file, float volume, float pitch, float pan) {
    std::shared_ptr<const eng::audio::Pcm> pcm = load(file);
    if (!pcm) return 0;
    eng::audio::PlayParams params;
    params.group = kWorldGroup;
    params.volume = volume;
    params.pitch = pitch;
    params.pan = pan;
    return mixer_->play(std::move(pcm), params);
}

uint32_t SoundPlayer::play_at(std::string_view file, const eng::Vec3& position, float min_m, float max_m,
                              float gain, float pitch) {
    // Not-a-number would reach the mixer as a voice that never ends and sounds as noise.
    if (!mixer_ || !finite(position) || !std::isfinite(gain) || !std::isfinite(pitch)) return 0;
    // Positions are in centimetres, attenuation works in metres.
    const float d = eng::length(position - listener_) / 100;
    const float volume = attenuation(d, min_m, max_m) * gain;
    // Tested before loading, so a sound too faint to hear is never read for it. The negated form
    // also stops NaN.
    if (!(volume >= kAudible)) return 0;
    return play_voice(file, volume, pitch, pan_of(position, near_distance(min_m)));
}

uint32_t SoundPlayer::play_own(std::string_view file, float gain, float pitch) {
    if (!mixer_ || !std::isfinite(gain) || !std::isfinite(pitch)) return 0;
    return play_voice(file, gain, pitch, 0);
}

uint32_t SoundPlayer::play_event(std::string_view sound, std::string_view event,
                                 const std::optional<eng::Vec3>& position, float gain, float pitch) {
    if (!mixer_) return 0;
    // tables() releases the lock before returning, so play_at and play_own can take it again.
    // Holding t keeps the named sound and its files alive even if clear() runs meanwhile.
    std::shared_ptr<const kv1::data::SoundTables> t = tables();
    if (!t) return 0;
    const kv1::data::NamedSound* named = t->find_weapon(sound);
    const std::vector<std::string>* files = kv1::data::SoundTables::find_sound(named, event);
    if (!named || !files || files->empty()) return 0;
    // A linear congruential step that wraps at 32 bits. Its low bits repeat after short cycles, so
    // the pick below shifts them out.
    variant_ = variant_ * 1664525u + 1013904223u;
    const std::string& file = (*files)[(variant_ >> 8) % files->size()];
    const float g = gain * named->volume;
    // A positional sound without a position, or a position for one that is not positional, plays
    // centred.
    if (position && named->positional) {
        return play_at(file, *position, named->min_distance, named->max_distance, g, pitch);
    }
    return play_own(file, g, pitch);
}

void SoundPlayer::stop(uint32_t voice, float fade) {
    // Voice 0 means nothing was played, so callers can pass a play result on unchecked. A fade
    // that is not finite becomes 0.
    if (mixer_ && voice != 0) mixer_->stop(voice, std::isfinite(fade) ? fade : 0.0f);
}

void SoundPlayer::stop_group(uint8_t group, float fade) {
    if (mixer_) mixer_->stop_group(group, std::isfinite(fade) ? fade : 0.0f);
}

}  // namespace lkv
