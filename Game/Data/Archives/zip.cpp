#include "Game/Data/Archives/zip.h"

#include <array>
#include <cstring>

#include "Engine/Core/error.h"
#include "Engine/Core/zlib.h"

namespace kv1::data {

namespace {

constexpr uint32_t end_signature = 0x06054b50;
constexpr uint32_t central_signature = 0x02014b50;
constexpr uint32_t local_signature = 0x04034b50;
constexpr size_t end_bytes = 22;
constexpr size_t central_bytes = 46;
constexpr size_t local_bytes = 30;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

bool fail(std::string* error, const char* text) {
    eng::assign_error(error, text);
    return false;
}

}  // namespace

uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    const auto& t = crc_table();
    crc = ~crc;
    for (uint8_t b : bytes) crc = t[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool ZipReader::open(std::vector<uint8_t> bytes, std::string* error) {
    bytes_.clear();
    entries_.clear();
    directory_offset_ = 0;
    if (bytes.size() > max_file_bytes) return fail(error, "the ZIP file is too large");
    if (bytes.size() < end_bytes) return fail(error, "not a ZIP file");

    // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
    size_t end = std::string::npos;
    size_t lowest = bytes.size() > end_bytes + 0xFFFF ? bytes.size() - end_bytes - 0xFFFF : 0;
    for (size_t at = bytes.size() - end_bytes + 1; at-- > lowest;) {
        if (get32(&bytes[at]) == end_signature && at + end_bytes + get16(&bytes[at + 20]) <= bytes.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) return fail(error, "not a ZIP file");
    const uint8_t* e = &bytes[end];
    uint16_t disk = get16(e + 4), directory_disk = get16(e + 6);
    uint16_t on_disk = get16(e + 8), count = get16(e + 10);
    uint32_t directory_size = get32(e + 12), directory_offset = get32(e + 16);
    if (count == 0xFFFF || directory_offset == 0xFFFFFFFFu) return fail(error, "ZIP64 files are not read");
    if (disk != 0 || directory_disk != 0 || on_disk != count) return fail(error, "multi-part ZIP files are not read");
    if (count > max_entries) return fail(error, "the ZIP file has too many entries");
    if (uint64_t(directory_offset) + directory_size > end) return fail(error, "the ZIP directory lies outside the file");

    std::vector<ZipEntry> entries;
    entries.reserve(count);
    size_t at = directory_offset;
    size_t limit = size_t(directory_offset) + directory_size;
    for (uint16_t i = 0; i < count; ++i) {
        if (limit - at < central_bytes || get32(&bytes[at]) != central_signature)
            return fail(error, "the ZIP directory is damaged");
        const uint8_t* c = &bytes[at];
        ZipEntry entry;
        entry.flags = get16(c + 8);
        entry.method = get16(c + 10);
        entry.crc = get32(c + 16);
        entry.compressed_size = get32(c + 20);
        entry.size = get32(c + 24);
        size_t name = get16(c + 28), extra = get16(c + 30), comment = get16(c + 32);
        entry.local_offset = get32(c + 42);
        if (limit - at - central_bytes < name + extra + comment) return fail(error, "the ZIP directory is damaged");
        entry.name.assign(reinterpret_cast<const char*>(c + central_bytes), name);
        at += central_bytes + name + extra + comment;
        entries.push_back(std::move(entry));
    }
    bytes_ = std::move(bytes);
    entries_ = std::move(entries);
    directory_offset_ = directory_offset;
    return true;
}

std::optional<std::vector<uint8_t>> ZipReader::extract(size_t index, std::string* error) const {
    if (index >= entries_.size()) {
        fail(error, "no such ZIP entry");
        return std::nullopt;
    }
    const ZipEntry& e = entries_[index];
    auto refuse = [&](const char* text) -> std::optional<std::vector<uint8_t>> {
        fail(error, text);
        return std::nullopt;
    };
    if (e.flags & 0x1) return refuse("encrypted ZIP entries are not read");
    if (e.method != 0 && e.method != 8) return refuse("the ZIP entry's compression is not supported");
    if (e.size > max_entry_bytes) return refuse("the ZIP entry is too large");
    if (e.method == 0 && e.size != e.compressed_size) return refuse("the stored ZIP entry's sizes differ");
    if (e.method == 8 && uint64_t(e.size) > uint64_t(e.compressed_size) * max_ratio + 1024)
        return refuse("the ZIP entry's compression ratio is not believable");

    size_t at = e.local_offset;
    if (at > directory_offset_ || directory_offset_ - at < local_bytes || get32(&bytes_[at]) != local_signature)
        return refuse("the ZIP entry's header is damaged");
    size_t skip = local_bytes + get16(&bytes_[at + 26]) + get16(&bytes_[at + 28]);
    if (directory_offset_ - at < skip || directory_offset_ - at - skip < e.compressed_size)
        return refuse("the ZIP entry lies outside the file");
    const uint8_t* data = &bytes_[at + skip];

    std::vector<uint8_t> out(e.size);
    if (e.method == 0) {
        if (e.size) std::memcpy(out.data(), data, e.size);
    } else if (e.size > 0) {
        if (!eng::zlib::inflate_raw(std::span(data, e.compressed_size), out))
            return refuse("the ZIP entry cannot be inflated");
    }
    if (crc32(out) != e.crc) return refuse("the ZIP entry fails its checksum");
    return out;
}

}  // namespace kv1::data
