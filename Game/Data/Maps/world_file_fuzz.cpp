// fuzz_world_file: the world file reader and the placement check over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "Game/Data/Maps/world_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = kv1::data::read_wld({data, size});
    if (!r) return 0;
    for (const auto& section : r.value.sections) {
        if (section.lights.size() > kv1::data::world_max_lights) __builtin_trap();
        for (const auto& record : section.placements) {
            // Record offsets count from the start of the input, so a record ending beyond size
            // would mean the reader kept bytes it never had; the trap turns that into a crash the
            // fuzzer reports.
            if (record.offset + record.bytes.size() > size) __builtin_trap();
            (void)kv1::data::parse_placement(record);
        }
    }
    if (!r.value.sky.empty() && r.value.sky.size() != 6) __builtin_trap();
    return 0;
}
