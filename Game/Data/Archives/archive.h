#pragma once
// Archive files (".kvf"): a table of named entries followed by their bytes. The layout is
// written down in docs/formats/archive.md; write_archive_table makes it, Archive reads it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/files.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

constexpr char archive_magic[4] = {'K', 'V', 'F', 'A'};
constexpr uint32_t archive_version = 1;
constexpr uint32_t archive_max_entries = 100000;
constexpr size_t archive_header_bytes = 12;
constexpr size_t archive_name_bytes = 128;               // NUL-padded, at most 127 used
constexpr size_t archive_record_bytes = archive_name_bytes + 8;

struct ArchiveSource {
    std::string_view name;             // written as given
    std::span<const uint8_t> bytes;
};

// The bytes of one archive, entries in the given order; count_out_of_range above 100,000
// entries, malformed_record for a name of 0 or more than 127 bytes (or holding a NUL),
// entry_outside_file when the archive would not fit in 4,294,967,295 bytes.
ResultOf<std::vector<uint8_t>> write_archive_table(std::span<const ArchiveSource> entries);
// The same archive's header and records alone, refused alike: the entries' bytes follow them in
// order, written from wherever they are.
ResultOf<std::vector<uint8_t>> write_archive_head(std::span<const ArchiveSource> entries);

class Archive {
public:
    struct Entry {
        std::string key;  // normalised (eng::normalize_key)
        uint32_t offset = 0;
        uint32_t size = 0;
    };

    // Null on failure, with the reason in `code` when given.
    static std::shared_ptr<Archive> open(const std::filesystem::path& path, Result* code = nullptr);
    static std::shared_ptr<Archive> from_bytes(std::vector<uint8_t> bytes, Result* code = nullptr);

    const std::filesystem::path& path() const { return path_; }
    size_t entry_count() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // The first entry holding the key (normalised first).
    std::optional<uint32_t> find(std::string_view key) const;
    // Safe from several threads at once: no file position is shared between reads.
    ResultOf<std::vector<uint8_t>> read(uint32_t entry) const;

    ~Archive();

private:
    Archive() = default;

    std::filesystem::path path_;
    std::shared_ptr<const std::vector<uint8_t>> memory_;  // set for archives held in memory
    std::vector<Entry> entries_;
    std::vector<uint32_t> sorted_;  // entry numbers by key, then by number

    eng::fs::ReadOnlyFile file_;  // open for positional reads unless held in memory

    void index();
};

// Reads the header and table from the first bytes of an archive of `file_size` bytes: `head`
// must hold at least the header, and the whole table when the header is valid. On success the
// entries are filled; on failure the code says why.
Result parse_archive_header(std::span<const uint8_t> head, uint64_t file_size, uint32_t& count);
Result parse_archive_table(std::span<const uint8_t> head, uint64_t file_size,
                           std::vector<Archive::Entry>& entries);

}  // namespace kv1::data
