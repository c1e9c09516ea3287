#pragma once
// Whole-file reads, crash-safe whole-file writes, and the program's own folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng::fs {

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path);
std::optional<std::string> read_text(const std::filesystem::path& path);
// Writes "<path>.tmp", flushes it to disk, then renames it over the path; the old file is untouched
// until the rename. Parent folders are created. With a mode (POSIX permission bits, e.g. 0600),
// the new file has exactly that mode from its creation on, before any byte is written.
bool write_atomic(const std::filesystem::path& path, const void* data, size_t size,
                  std::optional<uint32_t> mode = std::nullopt);
bool write_atomic(const std::filesystem::path& path, std::span<const uint8_t> data,
                  std::optional<uint32_t> mode = std::nullopt);
// The same for a file made of pieces one after another, written from where they are.
bool write_atomic_pieces(const std::filesystem::path& path, std::span<const std::span<const uint8_t>> pieces,
                         std::optional<uint32_t> mode = std::nullopt);
// A new file (refused when anything stands at the path; links are not followed) of mode 0600
// made of the pieces, left to the system to flush: for scratch copies that are made again when
// lost, where waiting for the disk buys nothing. A failed write removes the file.
bool write_scratch_file(const std::filesystem::path& path, std::span<const std::span<const uint8_t>> pieces);
std::filesystem::path exe_folder();
// A new folder "<prefix>XXXXXX" in the system's temporary folder, created exclusively with mode
// 0700 so no other user can own, enter or swap it; empty on failure. The prefix holds no "/".
std::filesystem::path make_private_temp_folder(std::string_view prefix);
// The same in the given parent folder, which must exist.
std::filesystem::path make_private_folder(const std::filesystem::path& parent, std::string_view prefix);
// The user's own data folder ($XDG_DATA_HOME, else ~/.local/share); empty when neither is set
// to an absolute path.
std::filesystem::path user_data_folder();

// A regular file opened for positional reads: there is no shared file position, so several
// threads may read one open file at once.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Nothing when the path is missing, unreadable or not a regular file.
    static std::optional<ReadOnlyFile> open(const std::filesystem::path& path);
    // The size when the file was opened.
    uint64_t size() const { return size_; }
    // Whether the open file still has the size and modification time it had when opened: a writer
    // rewriting it in place changes them (one replacing it under its name by a rename leaves this
    // open file as it was). False on an error.
    bool unchanged() const;
    // Fills the whole span from the offset; false on an error or when the file ends first.
    bool read_at(uint64_t offset, std::span<uint8_t> out) const;
    // Reads the file's first size() bytes into `out` (replacing what it held) a step of `step`
    // bytes at a time, and after each step calls landed with all the bytes in place so far. The
    // storage is taken once, before the first step, so other threads may read landed bytes while
    // later ones arrive. False on an error or when the file ends first; `out` is then emptied.
    bool read_all(std::vector<uint8_t>& out, size_t step,
                  const std::function<void(std::span<const uint8_t>)>& landed) const;

private:
    intptr_t handle_ = -1;
    uint64_t size_ = 0;
    int64_t modified_ns_ = 0;
};

}  // namespace eng::fs
