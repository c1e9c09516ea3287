#include <cstddef>
#include <cstdint>
#include <string>

#include "Engine/Platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::audio::Pcm pcm;
    std::string error;
    if (eng::audio::decode_wav(data, size, pcm, &error)) {
        if (pcm.channels < 1 || pcm.rate <= 0 || pcm.samples.empty()) __builtin_trap();
    }
    // The IMA block decoder on its own, with channels and block size from the first bytes.
    if (size >= 2) {
        eng::audio::Pcm ima;
        eng::audio::decode_ima_adpcm(data + 2, size - 2, data[0] % 4, data[1] * 4, ima);
    }
    return 0;
}
