// The mixer's output through XAudio2 2.9, loaded from the system folder when output starts: one
// float source voice with three 480-frame buffers, refilled from its buffer-end callback on
// XAudio2's voice thread.
#include <windows.h>
#include <xaudio2.h>

#include <memory>

#include "Engine/Core/log.h"
#include "Engine/Platform/mixer.h"

namespace eng::audio {

namespace {

// Opens the system's audio engine, keeps three blocks of the mix queued on it and closes it again.
// start_output hands its Device to device_ only once engine, mastering voice and source voice
// exist; an earlier failure destroys the local Device, which undoes what was made. After Start the
// flow feeds itself: a finished buffer calls OnBufferEnd, and submit_next renders and queues the
// next block.
constexpr int kBuffers = 3;
using CreateWithVersion = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR, DWORD);
using Create = HRESULT(WINAPI*)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);

}  // namespace

class Mixer::Device final : public IXAudio2VoiceCallback {
public:
    IXAudio2* engine = nullptr;
    IXAudio2MasteringVoice* master = nullptr;
    IXAudio2SourceVoice* source = nullptr;
    Mixer* owner = nullptr;
    // XAudio2 reads the samples from here without copying them, so a block must stay untouched
    // until its buffer has ended.
    float blocks[kBuffers][2 * kBlockFrames] = {};
    int32_t next = 0;
    bool com_initialised = false;
    HMODULE module = nullptr;

    // The order matters: the source voice sends to the mastering voice, both belong to the engine,
    // and the engine's code lives in the library. The null checks let a half-built Device through
    // as well.
    ~Device() {
        if (source) source->DestroyVoice();
        if (master) master->DestroyVoice();
        if (engine) engine->Release();
        if (module) FreeLibrary(module);
        if (com_initialised) CoUninitialize();
    }

    // The blocks form a ring. After the three first submits next is 0 again, the oldest queued
    // block and so the first to end, which makes it free when the callback comes to refill it.
    void submit_next() {
        float* block = blocks[next];
        next = (next + 1) % kBuffers;
        owner->render(block, kBlockFrames);
        XAUDIO2_BUFFER buffer{};
        buffer.AudioBytes = UINT32(sizeof blocks[0]);
        buffer.pAudioData = reinterpret_cast<const BYTE*>(block);
        source->SubmitSourceBuffer(&buffer, nullptr);
    }

    void STDMETHODCALLTYPE OnVoiceProcessingPassStart(UINT32) override {}
    void STDMETHODCALLTYPE OnVoiceProcessingPassEnd() override {}
    void STDMETHODCALLTYPE OnStreamEnd() override {}
    void STDMETHODCALLTYPE OnBufferStart(void*) override {}
    void STDMETHODCALLTYPE OnBufferEnd(void*) override { submit_next(); }
    void STDMETHODCALLTYPE OnLoopEnd(void*) override {}
    void STDMETHODCALLTYPE OnVoiceError(void*, HRESULT) override {}
};

// Defined here because the unique_ptr member needs the complete Device.
Mixer::Mixer() = default;

// Output stops first, so no callback renders into a mixer that is being destroyed.
Mixer::~Mixer() {
    stop_output();
    stop_capture();
}

bool Mixer::start_output() {
    if (device_) return true;
    auto device = std::make_unique<Device>();
    device->owner = this;
    // Only a successful call may be paired with CoUninitialize, and COM counts per thread, so the
    // Device has to be destroyed on the thread that started it.
    device->com_initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    device->module = LoadLibraryExW(L"xaudio2_9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    HRESULT hr = E_FAIL;
    if (device->module) {
        auto versioned = reinterpret_cast<CreateWithVersion>(
            reinterpret_cast<void*>(GetProcAddress(device->module, "XAudio2CreateWithVersionInfo")));
        auto plain = reinterpret_cast<Create>(
            reinterpret_cast<void*>(GetProcAddress(device->module, "XAudio2Create")));
        if (versioned) {
            hr = versioned(&device->engine, 0, XAUDIO2_DEFAULT_PROCESSOR, 0x0A000010);
        } else if (plain) {
            hr = plain(&device->engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
        }
    }
    if (FAILED(hr) || !device->engine) {
        log::print(log::warn, "Audio: XAudio2 unavailable; the game runs silent");
        return false;
    }
    if (FAILED(device->engine->CreateMasteringVoice(&device->master, 2, kMixRate, 0, nullptr,
                                                    nullptr, AudioCategory_GameEffects))) {
        log::print(log::warn, "Audio: no output device; the game runs silent");
        return false;
    }
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = 2;
    format.nSamplesPerSec = kMixRate;
    format.nAvgBytesPerSec = kMixRate * 8;
    format.nBlockAlign = 8;
    format.wBitsPerSample = 32;
    if (FAILED(device->engine->CreateSourceVoice(&device->source, &format, 0, 2.0f, device.get(),
                                                 nullptr, nullptr))) {
        log::print(log::warn, "Audio: could not create the output voice; the game runs silent");
        return false;
    }
    device_ = std::move(device);
    // The source voice is created stopped, so no callback runs submit_next during this loop. Start
    // then finds 3 x 480 frames queued, 30 ms of sound.
    for (int i = 0; i < kBuffers; ++i) device_->submit_next();
    device_->source->Start(0, XAUDIO2_COMMIT_NOW);
    log::print(log::info, "Audio: XAudio2 output, %d Hz stereo, %zu-frame blocks x %d", kMixRate,
               kBlockFrames, kBuffers);
    return true;
}

void Mixer::stop_output() {
    if (!device_) return;
    // Stopping and destroying the voice waits for a callback still running.
    device_->source->Stop(0, XAUDIO2_COMMIT_NOW);
    device_.reset();
}

}  // namespace eng::audio
