// Opens the window, plays a sound and prints the pads it finds: a quick check of the platform
// layer on a desktop.
//   platform_demo [sound.wav|sound.mp3] [--seconds N]
// Keys: Space plays the sound again, F11 switches to the whole screen and back, M toggles mouse
// look, Escape or closing the window ends. Pad buttons and keys are printed as they go down;
// holding a pad trigger rumbles it.
#include <SDL.h>

#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/Core/clock.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Platform/mixer.h"
#include "Engine/Platform/pads.h"
#include "Engine/Platform/window.h"

namespace {

// Exercises sound, window, pads and keys together in one polling loop. main prepares a sound
// first, either the tone generated here or a decoded file, then creates the window, starts the
// mixer and lists the devices SDL sees. Each pass of the loop pumps the window, polls the pads,
// reports what changed and closes the input frame. The loop ends when the pump returns false, on
// Escape, or when the time given by --seconds has passed.
std::shared_ptr<const eng::audio::Pcm> tone() {
    auto pcm = std::make_shared<eng::audio::Pcm>();
    pcm->channels = 1;
    pcm->rate = 44100;
    const int n = pcm->rate / 2;
    for (int i = 0; i < n; ++i) {
        // Fades both ends over 2000 samples, about 45 ms, so the tone does not click: sample 1000
        // gets 0.5, and from 2000 to n - 2000 the factor is 1.
        double envelope = std::min(1.0, std::min(i, n - i) / 2000.0);
        pcm->samples.push_back(static_cast<int16_t>(9000 * envelope * std::sin(i * 2 * std::numbers::pi * 440 / pcm->rate)));
    }
    return pcm;
}

// Asks SDL by device index, so no device has to be opened. A negative count, SDL's sign of an
// error, is printed and the loop is skipped.
void print_controllers() {
    int n = SDL_NumJoysticks();
    std::printf("SDL game devices: %d\n", n);
    for (int i = 0; i < n; ++i) {
        std::printf("  %d: %s (%04x:%04x)%s%s\n", i, SDL_JoystickNameForIndex(i),
                    SDL_JoystickGetDeviceVendor(i), SDL_JoystickGetDeviceProduct(i),
                    SDL_IsGameController(i) ? ", game controller" : "",
                    SDL_JoystickGetDeviceVendor(i) == 0x054C ? ", left to our HID reader" : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* sound_path = nullptr;
    // 0 means no time limit; atof also gives 0 for text that is not a number.
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: platform_demo [sound.wav|sound.mp3] [--seconds N]\n");
            return 0;
        } else {
            sound_path = argv[i];
        }
    }
    eng::log::open("", true);

    std::shared_ptr<const eng::audio::Pcm> sound = tone();
    if (sound_path) {
        auto bytes = eng::fs::read_file(sound_path);
        auto pcm = std::make_shared<eng::audio::Pcm>();
        std::string error;
        // The order of the tests matters: bytes is checked before it is dereferenced, and it later
        // picks the message, since error is only filled by the decoder.
        if (!bytes || !eng::audio::decode_sound(bytes->data(), bytes->size(), *pcm, &error)) {
            std::fprintf(stderr, "%s: %s\n", sound_path, bytes ? error.c_str() : "cannot read");
            return 1;
        }
        // samples counts the values of all channels together, so 88200 values in 2 channels at
        // 44100 Hz make 1.00 s.
        std::printf("%s: %d channel(s), %d Hz, %.2f s\n", sound_path, pcm->channels, pcm->rate,
                    double(pcm->samples.size()) / pcm->channels / pcm->rate);
        sound = pcm;
    }

    eng::Window window;
    eng::WindowDesc desc;
    desc.title = u"Quorvane platform demo";
    desc.width = 960;
    desc.height = 540;
    if (!window.create(desc)) {
        std::fprintf(stderr, "The window could not be created: %s\n", SDL_GetError());
        return 1;
    }
    auto [mw, mh] = window.monitor_size();
    std::printf("Window %dx%d on a %dx%d monitor; %zu display modes\n", window.width,
                window.height, mw, mh, window.display_modes().size());

    eng::audio::Mixer mixer;
    bool audio = mixer.start_output();
    mixer.play(sound, eng::audio::PlayParams{});

    eng::Pads pads;
    print_controllers();

    double start = eng::clock_seconds(), last = start;
    int32_t last_family = -1;
    bool rumbling = false;
    while (window.pump()) {
        double now = eng::clock_seconds();
        // Without an output device the mixer is moved on by the time since the last pass, so
        // playing sounds still progress.
        if (!audio) mixer.advance_silent(now - last);
        last = now;
        pads.poll();
        if (pads.family != last_family) {
            last_family = pads.family;
            // Both formats take the name, so the single argument fits whichever is chosen.
            std::printf(pads.connected ? "Pad: %s\n" : "Pad: none%s\n", pads.name.c_str());
            std::printf("Sony pads open over HID: %zu\n", pads.hid ? pads.hid->count() : size_t(0));
        }
        if (uint32_t bit = pads.first_pressed()) {
            std::printf("Pad button %s (%s)\n", eng::pad_button_name(bit).c_str(),
                        eng::pad_button_label(bit, pads.family).c_str());
        }
        bool trigger = pads.lt > 0.1f || pads.rt > 0.1f;
        // Runs one more pass after release: a trigger at 0.5 sends 0.5 and sets rumbling, the next
        // pass at 0 still enters, sends 0 and clears it, and later passes skip the call.
        if (trigger || rumbling) {
            pads.rumble(pads.lt, pads.rt);
            rumbling = trigger;
        }
        if (uint32_t code = window.input.first_pressed()) {
            std::printf("Key %s\n", eng::key_name(code).c_str());
            // Key codes follow the Windows virtual key numbers: 27 is Escape, 32 Space, 122 F11,
            // and a letter is its capital.
            if (code == 27) break;
            if (code == 32) mixer.play(sound, eng::audio::PlayParams{});
            // Passes the starting size of 960 by 540 in both directions, not the size the window
            // has now.
            if (code == 122) window.set_mode(window.mode == 1 ? 0 : 1, desc.width, desc.height);
            if (code == 'M') window.set_relative_mouse(!window.relative_mouse);
        }
        if (window.take_resized()) std::printf("Client size %dx%d\n", window.width, window.height);
        // Ends the input frame, so reads of this pass's key presses belong above it.
        window.input.end_frame();
        if (seconds > 0 && now - start >= seconds) break;
        SDL_Delay(16);
    }
    // Leaving with a trigger still held would skip the loop's own stop, so the motors are set to
    // zero here.
    pads.rumble(0, 0);
    window.hide();
    return 0;
}
