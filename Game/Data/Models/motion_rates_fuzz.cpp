// fuzz_motion_rates: the motion-set file (".kvm") reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "Game/Data/Models/skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kv::MotionRates rates = kv::parse_motion_rates({data, size});
    // Every record takes at least 8 bytes after the 4-byte count.
    if (size < 4 ? !rates.empty() : rates.size() > (size - 4) / 8) __builtin_trap();
    for (const auto& [key, rate] : rates) {
        // Keys are bare lower-case stems.
        if (key.size() > 256 || key.find('/') != key.npos || key.find('.') != key.npos) __builtin_trap();
        for (char c : key) {
            if (c >= 'A' && c <= 'Z') __builtin_trap();
        }
    }
    return 0;
}
