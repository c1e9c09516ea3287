/*
 * Feeds arbitrary bytes to decode_mp3 and traps when it reports success without samples or with an
 * impossible channel count.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/Platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::audio::Pcm pcm;
    std::string error;
    if (eng::audio::decode_mp3(data, size, pcm, &error)) {
        if (pcm.channels < 1 || pcm.channels > 2 || pcm.samples.empty()) __builtin_trap();
    }
    return 0;
}
