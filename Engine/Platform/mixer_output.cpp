// The mixer's output through an SDL audio device: SDL's callback thread renders blocks of at
// most 480 frames under the mixer's mutex.
#include <SDL.h>

#include <algorithm>
#include <memory>

#include "Engine/Core/log.h"
#include "Engine/Platform/mixer.h"

namespace eng::audio {

class Mixer::Device {
public:
    SDL_AudioDeviceID id = 0;
    Mixer* owner = nullptr;
    bool audio_init = false;

    static void callback(void* user, Uint8* stream, int len) {
        auto* device = static_cast<Device*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        size_t frames = static_cast<size_t>(len) / (2 * sizeof(float));
        while (frames > 0) {
            size_t n = std::min(frames, kBlockFrames);
            device->owner->render(out, n);
            out += 2 * n;
            frames -= n;
        }
    }
};

Mixer::Mixer() = default;

Mixer::~Mixer() {
    stop_output();
    stop_capture();
}

bool Mixer::start_output() {
    if (device_) return true;
    auto device = std::make_unique<Device>();
    device->owner = this;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::print(log::warn, "Audio: no audio driver; the game runs silent");
        return false;
    }
    device->audio_init = true;
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(kBlockFrames);
    want.callback = &Device::callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    // SDL converts when the device wants another format; the mix stays 48000 Hz stereo float.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->id == 0) {
        log::print(log::warn, "Audio: no output device; the game runs silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_ = std::move(device);
    SDL_PauseAudioDevice(device_->id, 0);
    log::print(log::info, "Audio: %s output, %d Hz stereo, %zu-frame blocks",
               SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "SDL", kMixRate,
               kBlockFrames);
    return true;
}

void Mixer::stop_output() {
    if (!device_) return;
    // Closing waits for a callback still running, so the device can go afterwards.
    SDL_CloseAudioDevice(device_->id);
    if (device_->audio_init) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_.reset();
}

}  // namespace eng::audio
