// fuzz_map_texture_list: the texture list reader over arbitrary text.
#include <cstddef>
#include <cstdint>

#include "Game/Data/Maps/map_texture_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = kv1::data::read_texture_list({data, size});
    if (r && r.value.size() > kv1::data::texture_list_max_entries) __builtin_trap();
    return 0;
}
