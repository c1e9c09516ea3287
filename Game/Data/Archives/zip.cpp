/*
 * Reads a ZIP held in memory: open() finds the end record, walks the central directory and stores
 * the entries, and extract() later unpacks one of them. Sizes, method and checksum come from the
 * directory; the local header is used only to find where the data starts. open() checks the
 * directory's structure, while the checks on an entry's own values wait for extract(). The reader
 * owns the file bytes, so entries can be extracted in any order and repeatedly.
 */
#include "Game/Data/Archives/zip.h"

#include <algorithm>
#include <array>

#include "Engine/Core/bytes.h"
#include "Engine/Core/error.h"
#include "Engine/Core/zlib.h"

namespace kv1::data {

namespace {

constexpr uint32_t end_signature = 0x06054b50;
constexpr uint32_t central_signature = 0x02014b50;
constexpr uint32_t local_signature = 0x04034b50;
// Sizes of the fixed part of each record, its 4-byte signature included; names, extra fields and
// comments follow it.
constexpr size_t end_bytes = 22;
constexpr size_t central_bytes = 46;
constexpr size_t local_bytes = 30;

const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One step per bit, lowest bit first, so an entry is the CRC effect of a whole byte
            // and crc32() needs a single look-up for it.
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

// The value is inverted on entry and on exit, so a result can be passed back as crc to go on with
// the next piece. Empty input returns crc unchanged.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    const auto& t = crc_table();
    crc = ~crc;
    for (uint8_t b : bytes) crc = t[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The old contents go first and the members are filled only at the very end, so a failed open
// leaves an empty reader, never half a directory.
bool ZipReader::open(std::vector<uint8_t> bytes, std::string* error) {
    bytes_.clear();
    entries_.clear();
    directory_offset_ = 0;
    if (bytes.size() > max_file_bytes) return fail(error, "the ZIP file is too large");
    if (bytes.size() < end_bytes) return fail(error, "not a ZIP file");

    // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
    size_t end = std::string::npos;
    size_t lowest = bytes.size() > end_bytes + 0xFFFF ? bytes.size() - end_bytes - 0xFFFF : 0;
    // Starts one past the last possible position because the test decrements. For a 22-byte file
    // it starts at 1, tries 0 and stops without wrapping below zero.
    for (size_t at = bytes.size() - end_bytes + 1; at-- > lowest;) {
        eng::ByteReader probe{std::span(bytes).subspan(at, end_bytes)};
        const uint32_t signature = probe.read<uint32_t>();
        // Skips to offset 20, the comment length. A signature whose comment would run past the end
        // of the file is a chance match, and the search goes on.
        probe.skip(16);
        if (signature == end_signature && at + end_bytes + probe.read<uint16_t>() <= bytes.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string::npos) return fail(error, "not a ZIP file");
    eng::ByteReader e{std::span(bytes).subspan(end + 4, end_bytes - 4)};
    const uint16_t disk = e.read<uint16_t>(), directory_disk = e.read<uint16_t>();
    const uint16_t on_disk = e.read<uint16_t>(), count = e.read<uint16_t>();
    const uint32_t directory_size = e.read<uint32_t>(), directory_offset = e.read<uint32_t>();
    if (count == 0xFFFF || directory_offset == 0xFFFFFFFFu) return fail(error, "ZIP64 files are not read");
    if (disk != 0 || directory_disk != 0 || on_disk != count) return fail(error, "multi-part ZIP files are not read");
    if (count > max_entries) return fail(error, "the ZIP file has too many entries");
    // Added in 64 bits, since two 32-bit values could wrap and pass.
    if (uint64_t(directory_offset) + directory_size > end) return fail(error, "the ZIP directory lies outside the file");

    std::vector<ZipEntry> entries;
    entries.reserve(count);
    eng::ByteReader c{std::span(bytes).subspan(directory_offset, directory_size)};
    for (uint16_t i = 0; i < count; ++i) {
        if (c.left() < central_bytes || c.read<uint32_t>() != central_signature)
            return fail(error, "the ZIP directory is damaged");
        ZipEntry entry;
        c.skip(4);  // versions
        entry.flags = c.read<uint16_t>();
        entry.method = c.read<uint16_t>();
        c.skip(4);  // time and date
        entry.crc = c.read<uint32_t>();
        entry.compressed_size = c.read<uint32_t>();
        entry.size = c.read<uint32_t>();
        // Declarators are initialised left to right, so the reads follow the order of the fields
        // in the record.
        const size_t name = c.read<uint16_t>(), extra = c.read<uint16_t>(), comment = c.read<uint16_t>();
        c.skip(8);  // disk and attributes
        entry.local_offset = c.read<uint32_t>();
        if (c.left() < name + extra + comment) return fail(error, "the ZIP directory is damaged");
        const std::span<const uint8_t> text = c.take(name);
        entry.name.assign(text.begin(), text.end());
        c.skip(extra + comment);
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
    // The copy below writes compressed_size bytes into a buffer of size bytes, so the two must be
    // equal.
    if (e.method == 0 && e.size != e.compressed_size) return refuse("the stored ZIP entry's sizes differ");
    // Checked before the buffer is allocated. 100 compressed bytes may claim at most 100 * 1100 +
    // 1024 = 111,024; the constant leaves room for tiny entries.
    if (e.method == 8 && uint64_t(e.size) > uint64_t(e.compressed_size) * max_ratio + 1024)
        return refuse("the ZIP entry's compression ratio is not believable");

    // The entry and its header lie before the directory.
    eng::ByteReader in{std::span(bytes_).first(directory_offset_)};
    in.position = e.local_offset;
    if (in.left() < local_bytes || in.read<uint32_t>() != local_signature)
        return refuse("the ZIP entry's header is damaged");
    in.skip(22);  // up to the name and extra lengths
    // Read again from the local header, because its extra field may differ in length from the
    // directory's.
    const size_t name = in.read<uint16_t>(), extra = in.read<uint16_t>();
    in.skip(name + extra);
    const std::span<const uint8_t> data = in.take(e.compressed_size);
    // One test covers both the skip and the take, and it must come before data is used.
    if (in.failed) return refuse("the ZIP entry lies outside the file");

    std::vector<uint8_t> out(e.size);
    if (e.method == 0) {
        std::copy(data.begin(), data.end(), out.begin());
    } else if (e.size > 0) {
        // A deflated entry of size 0 skips the inflater and goes straight to the checksum with an
        // empty buffer.
        if (!eng::zlib::inflate_raw(data, out))
            return refuse("the ZIP entry cannot be inflated");
    }
    if (crc32(out) != e.crc) return refuse("the ZIP entry fails its checksum");
    return out;
}

}  // namespace kv1::data
