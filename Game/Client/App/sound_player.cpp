#include "Game/Client/App/sound_player.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"

namespace lkv {

namespace {

constexpr std::string_view kMenuSounds[SoundPlayer::kMenuSoundCount] = {
    "bu4.mp3",           "Spent_sp_cash.mp3", "weapon_type_change.mp3", "weapon_change_inven.mp3",
    "capsule_buy.mp3",   "capsule_shake.mp3", "capsule_open.mp3",       "capsule_success.mp3",
    "capsule_fail.mp3",  "capsule_listupdown.mp3",
};

constexpr float kVolumeRamp = 0.1f;
constexpr float kMusicFadeIn = 1.5f;
constexpr float kMusicFadeOut = 1.0f;

float volume_of(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

}  // namespace

std::string_view SoundPlayer::menu_sound_name(int n) {
    return n >= 0 && n < kMenuSoundCount ? kMenuSounds[n] : std::string_view();
}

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

std::shared_ptr<const eng::audio::Pcm> SoundPlayer::load_locked(std::string_view file) {
    const std::string key = eng::normalize_key(file);
    if (key.empty()) return nullptr;
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (!folder_) return nullptr;  // nothing to read from yet: try again once linked

    std::shared_ptr<eng::audio::Pcm> pcm;
    std::string error;
    std::optional<kv1::data::EntryHandle> handle = folder_->find(kv1::data::Kind::sound, key);
    if (!handle) handle = folder_->find_by_name(kv1::data::Kind::sound, key, "");
    std::optional<std::vector<uint8_t>> bytes;
    if (handle) bytes = folder_->read(kv1::data::Kind::sound, *handle);
    if (!handle) {
        error = "not in the sound archives";
    } else if (!bytes) {
        error = "could not be read";
    } else {
        pcm = std::make_shared<eng::audio::Pcm>();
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
    for (std::string_view name : kMenuSounds) load_locked(name);
    load_locked(kLobbyMusic);
}

std::shared_ptr<const kv1::data::SoundTables> SoundPlayer::tables() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!tables_ && folder_) {
        auto t = std::make_shared<kv1::data::SoundTables>();
        t->load(*folder_);  // a missing or bad table logs and stays empty
        tables_ = std::move(t);
    }
    return tables_;
}

void SoundPlayer::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    cache_.clear();
    tables_.reset();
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
    if (music_voice_ != 0 && mixer_->is_playing(music_voice_)) return;
    std::shared_ptr<const eng::audio::Pcm> pcm;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only what the menu set loaded: the music is never read on the main thread.
        auto it = cache_.find(eng::normalize_key(kLobbyMusic));
        if (it != cache_.end()) pcm = it->second;
    }
    music_voice_ = 0;
    if (!pcm) return;
    eng::audio::PlayParams params;
    params.group = kMusicGroup;
    params.loop = true;
    params.fade_in = kMusicFadeIn;
    params.pan = 0;
    music_voice_ = mixer_->play(std::move(pcm), params);
}

}  // namespace lkv
