/*
 * Builds the archive image in memory and reads one back, either from a file or from a byte buffer.
 * The writer emits a 12-byte header, one 136-byte record per entry, then the entries' bytes in
 * order. Both ways of opening go through the same two parsers, which check counts and ranges
 * before an Archive is handed out. A sorted list of entry numbers is then built once for lookups,
 * so find and read change nothing in the object.
 */
#include "Game/Data/Archives/archive.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "Engine/Core/bytes.h"
#include "Engine/Core/strings.h"

namespace kv1::data {

// Appends the data in the order the head assigned its offsets, so the loop must walk the entries
// exactly as given. A refusal from the head is passed on unchanged.
ResultOf<std::vector<uint8_t>> write_archive_table(std::span<const ArchiveSource> entries) {
    auto out = write_archive_head(entries);
    if (!out) return out;
    size_t end = out.value.size();
    for (const ArchiveSource& e : entries) end += e.bytes.size();
    out.value.reserve(end);
    for (const ArchiveSource& e : entries) out.value.insert(out.value.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

// Every check comes before the first allocation. A 128-byte name is refused because the record
// needs at least one NUL after the name for the reader to find its end.
ResultOf<std::vector<uint8_t>> write_archive_head(std::span<const ArchiveSource> entries) {
    if (entries.size() > archive_max_entries) return Result::count_out_of_range;
    for (const ArchiveSource& e : entries) {
        if (e.name.empty() || e.name.size() >= archive_name_bytes ||
            e.name.find('\0') != std::string_view::npos)
            return Result::malformed_record;
    }
    // Summed in 64 bits so that a total past the 32-bit limit is seen rather than wrapped. Since
    // no offset or size can exceed this total, the 32-bit casts below lose nothing.
    uint64_t end = archive_header_bytes + uint64_t(entries.size()) * archive_record_bytes;
    for (const ArchiveSource& e : entries) end += e.bytes.size();
    if (end > 0xFFFFFFFFull) return Result::entry_outside_file;

    std::vector<uint8_t> out;
    out.reserve(archive_header_bytes + entries.size() * archive_record_bytes);
    out.insert(out.end(), archive_magic, archive_magic + 4);
    eng::net::put<uint32_t>(out, archive_version);
    eng::net::put<uint32_t>(out, uint32_t(entries.size()));
    // Data starts right after the records: with three entries at 12 + 3 * 136 = 420. If the first
    // holds 11 bytes, the second starts at 431, and an empty second leaves the third at 431 too.
    size_t offset = archive_header_bytes + entries.size() * archive_record_bytes;
    for (const ArchiveSource& e : entries) {
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.resize(out.size() + archive_name_bytes - e.name.size());  // NUL padding
        eng::net::put<uint32_t>(out, uint32_t(offset));
        eng::net::put<uint32_t>(out, uint32_t(e.bytes.size()));
        offset += e.bytes.size();
    }
    return out;
}

Result parse_archive_header(std::span<const uint8_t> head, uint64_t file_size, uint32_t& count) {
    if (head.size() < archive_header_bytes || file_size < archive_header_bytes) return Result::short_read;
    eng::ByteReader in(head);
    if (std::memcmp(in.take(4).data(), archive_magic, 4) != 0) return Result::bad_magic;
    if (in.read<uint32_t>() != archive_version) return Result::unsupported_version;
    count = in.read<uint32_t>();
    // The limit is tested before the table size, so a huge count is reported as such whatever the
    // file's length.
    if (count > archive_max_entries) return Result::count_out_of_range;
    if (archive_header_bytes + uint64_t(count) * archive_record_bytes > file_size)
        return Result::header_out_of_range;
    return Result::ok;
}

Result parse_archive_table(std::span<const uint8_t> head, uint64_t file_size,
                           std::vector<Archive::Entry>& entries) {
    // Cleared first and filled only at the very end, so a failure halfway leaves the caller with
    // no entries.
    entries.clear();
    uint32_t count = 0;
    Result r = parse_archive_header(head, file_size, count);
    if (r != Result::ok) return r;
    if (head.size() < archive_header_bytes + size_t(count) * archive_record_bytes) return Result::short_read;
    eng::ByteReader in(head);
    in.position = archive_header_bytes;
    std::vector<Archive::Entry> out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = in.take(archive_name_bytes).data();
        const void* nul = std::memchr(p, 0, archive_name_bytes);
        // No NUL means the name has no end inside its field; a NUL in the first byte means an
        // empty name.
        if (!nul || nul == p) return Result::malformed_record;
        Archive::Entry e;
        e.offset = in.read<uint32_t>();
        e.size = in.read<uint32_t>();
        // The sum is widened first: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
        if (uint64_t(e.offset) + e.size > file_size) return Result::entry_outside_file;
        e.key = eng::normalize_key(
            std::string_view(reinterpret_cast<const char*>(p), size_t(static_cast<const uint8_t*>(nul) - p)));
        out.push_back(std::move(e));
    }
    entries = std::move(out);
    return Result::ok;
}

Archive::~Archive() = default;

// Numbers start ascending and the sort is stable, so entries with equal keys stay in table order.
// find relies on this to return the first one.
void Archive::index() {
    sorted_.resize(entries_.size());
    for (uint32_t i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [&](uint32_t a, uint32_t b) { return entries_[a].key < entries_[b].key; });
}

std::shared_ptr<Archive> Archive::open(const std::filesystem::path& path, Result* code) {
    auto set = [&](Result r) {
        if (code) *code = r;
        return nullptr;
    };
    std::optional<eng::fs::ReadOnlyFile> file = eng::fs::ReadOnlyFile::open(path);
    if (!file) return set(Result::unreadable);
    const uint64_t file_size = file->size();

    std::vector<uint8_t> head(archive_header_bytes);
    // A file shorter than the header is not read at all; the parser below sees its size and
    // answers short_read instead of unreadable.
    if (file_size >= archive_header_bytes && !file->read_at(0, head)) return set(Result::unreadable);
    uint32_t count = 0;
    Result r = parse_archive_header(head, file_size, count);
    if (r != Result::ok) return set(r);
    // The table is known to lie inside the file before it is allocated.
    head.resize(archive_header_bytes + size_t(count) * archive_record_bytes);
    // The resize kept the 12 header bytes already read, so only the records are fetched.
    if (!file->read_at(archive_header_bytes, std::span(head).subspan(archive_header_bytes)))
        return set(Result::unreadable);

    std::shared_ptr<Archive> archive(new Archive());
    r = parse_archive_table(head, file_size, archive->entries_);
    if (r != Result::ok) return set(r);
    archive->path_ = path;
    archive->index();
    archive->file_ = std::move(*file);
    if (code) *code = Result::ok;
    return archive;
}

std::shared_ptr<Archive> Archive::from_bytes(std::vector<uint8_t> bytes, Result* code) {
    std::shared_ptr<Archive> archive(new Archive());
    Result r = parse_archive_table(bytes, bytes.size(), archive->entries_);
    if (code) *code = r;
    if (r != Result::ok) return nullptr;
    // Moved only after parsing. The whole image is kept, header included, so entry offsets index
    // it directly.
    archive->memory_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    archive->index();
    return archive;
}

std::optional<uint32_t> Archive::find(std::string_view key) const {
    std::string k = eng::normalize_key(key);
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), k,
                               [&](uint32_t e, const std::string& x) { return entries_[e].key < x; });
    // lower_bound gives the first key not less than k, which may be a different key or the end.
    if (it == sorted_.end() || entries_[*it].key != k) return std::nullopt;
    return *it;
}

ResultOf<std::vector<uint8_t>> Archive::read(uint32_t entry) const {
    if (entry >= entries_.size()) return Result::entry_not_found;
    const Entry& e = entries_[entry];
    if (memory_) {
        // The range was checked against the buffer's size when the table was parsed.
        const uint8_t* p = memory_->data() + e.offset;
        return std::vector<uint8_t>(p, p + e.size);
    }

    std::vector<uint8_t> bytes(e.size);
    if (!file_.read_at(e.offset, bytes)) return Result::unreadable;
    return bytes;
}

}  // namespace kv1::data
