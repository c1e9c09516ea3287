// fuzz_world_script: the world script's tag scanner over arbitrary text, with and without the
// root element in front.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Game/Data/Maps/world_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = kv1::data::read_world_script({data, size});
    if (r && r.value.source_size > size) __builtin_trap();
    std::string text = "<KVWorldScript>" + std::string(reinterpret_cast<const char*>(data), size);
    auto wrapped = kv1::data::parse_world_script(text);
    if (!wrapped) __builtin_trap();
    return 0;
}
