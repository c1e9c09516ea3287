// fuzz_zip: the ZIP directory reader and every entry's extraction over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Game/Data/Archives/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv1::data::ZipReader reader;
    std::string error;
    if (!reader.open(std::vector<uint8_t>(data, data + size), &error)) return 0;
    for (size_t i = 0; i < reader.entries().size(); ++i) {
        auto bytes = reader.extract(i, &error);
        if (bytes && bytes->size() != reader.entries()[i].size) __builtin_trap();
    }
    return 0;
}
