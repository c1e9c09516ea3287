#pragma once
// A small reader of ZIP files (the clan-mark files): the central directory, stored and deflated
// entries (inflated with stb_image's zlib), CRC-checked. No ZIP64, no encryption, one disk.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv1::data {

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

struct ZipEntry {
    std::string name;
    uint16_t method = 0;            // 0 stored, 8 deflated
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint32_t compressed_size = 0;
    uint32_t size = 0;
    uint32_t local_offset = 0;
    bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

class ZipReader {
public:
    static constexpr size_t max_file_bytes = size_t(256) << 20;
    static constexpr size_t max_entries = 4096;
    static constexpr uint32_t max_entry_bytes = 16u << 20;
    static constexpr uint32_t max_ratio = 1100;     // deflate cannot exceed about 1032:1

    // Reads the central directory; false with an error text when the file is not a ZIP this
    // reader takes. Entries are checked for extraction only when extracted.
    bool open(std::vector<uint8_t> bytes, std::string* error);
    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The entry's bytes, or nothing with an error text.
    std::optional<std::vector<uint8_t>> extract(size_t index, std::string* error) const;

private:
    std::vector<uint8_t> bytes_;
    std::vector<ZipEntry> entries_;
    size_t directory_offset_ = 0;   // entry data must end before it
};

}  // namespace kv1::data
