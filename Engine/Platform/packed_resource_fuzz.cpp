#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Engine/Platform/packed_resource.h"

// The table reader and both codecs in memory (writing files would only measure the disk).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> pack(data, size);
    std::vector<eng::PackEntry> entries;
    if (!eng::parse_pack(pack, entries)) return 0;
    auto zlib = eng::zlib_pack_codec()();
    auto stored = eng::stored_pack_codec()();
    for (const eng::PackEntry& e : entries) {
        if (!eng::is_plain_file_name(e.name)) __builtin_trap();
        if (e.body < data || e.body + e.stored_size > data + size) __builtin_trap();
        if (e.size > (uint64_t(1) << 22)) continue;  // keep runs fast; sizes are capped anyway
        std::vector<uint8_t> out(static_cast<size_t>(e.size));
        std::span<const uint8_t> body(e.body, static_cast<size_t>(e.stored_size));
        zlib->decompress(body, out);
        stored->decompress(body, out);
    }
    eng::pack_folder_name("angle", entries);
    return 0;
}
