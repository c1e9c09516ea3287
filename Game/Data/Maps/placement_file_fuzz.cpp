// fuzz_placement_file: the prop placement file reader and the prop-name rule over arbitrary
// bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Game/Data/Maps/placement_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (kv1::data::strip_sector_suffix(text).size() > size) __builtin_trap();
    auto r = kv1::data::read_obj_env({data, size});
    if (!r) return 0;
    if (4 + r.value.size() * kv1::data::env_record_bytes != size) __builtin_trap();
    for (const auto& p : r.value) (void)kv1::data::strip_sector_suffix(p.object);
    return 0;
}
