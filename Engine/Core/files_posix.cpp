// Whole-file reads and atomic writes on POSIX. The ".tmp" file is taken with an exclusive,
// non-blocking flock: a second writer of the same path fails instead of sharing it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "Engine/Core/files.h"

namespace eng::fs {
namespace {

constexpr size_t kChunk = 0x4000000;  // 64 MiB per system call

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Asks for large pages under a big buffer before it is first touched: filling it page by
// 4 KiB page can cost more than reading the file (pack files of up to 50 MiB are read whole).
// Only a hint; the buffer works the same when it is not taken.
void advise_large_pages(void* data, size_t size) {
    constexpr uintptr_t kPage = 4096;
    if (size < (size_t(4) << 20)) return;
    // Whole pages around the buffer: the system puts large pages wherever whole aligned blocks
    // of 2 MiB lie inside.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size + kPage - 1) & ~(kPage - 1);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A big buffer is asked for a whole number of 2 MiB blocks less the allocator's header, so that
// its mapping can start on a block and large pages cover all of it.
template <typename Container>
void reserve_for_large_pages(Container& data, size_t want) {
    constexpr size_t kBlock = size_t(2) << 20;
    data.reserve(want >= 2 * kBlock ? (want + 32 + kBlock - 1) / kBlock * kBlock - 32 : want);
    advise_large_pages(data.data(), data.capacity());
}

// Container is std::vector<uint8_t> or std::string: one allocation of the size seen at open.
template <typename Container>
std::optional<Container> read_whole(const std::filesystem::path& path) {
    Fd file(open_retrying(path.c_str(), O_RDONLY));
    if (!file.ok()) return std::nullopt;
    struct stat info {};
    // Folders and other non-files have no meaningful size to read to.
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

    Container data;
    reserve_for_large_pages(data, size_t(info.st_size));
    data.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < data.size()) {
        size_t ask = data.size() - done < kChunk ? data.size() - done : kChunk;
        ssize_t got = ::read(file.get(), reinterpret_cast<char*>(data.data()) + done, ask);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;  // an error, or the file shrank meanwhile
        done += size_t(got);
    }
    return data;
}

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        size_t ask = size < kChunk ? size : kChunk;
        ssize_t put = ::write(fd, data, ask);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

bool same_file(int fd, const char* path) {
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void sync_folder(const std::filesystem::path& folder) {
    Fd dir(open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.ok()) fsync(dir.get());
}

}  // namespace

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
    return read_whole<std::vector<uint8_t>>(path);
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
    return read_whole<std::string>(path);
}

bool write_atomic(const std::filesystem::path& path, const void* data, size_t size,
                  std::optional<uint32_t> mode) {
    if (!data && size > 0) return false;
    const std::span<const uint8_t> piece(static_cast<const uint8_t*>(data), size);
    return write_atomic_pieces(path, std::span(&piece, 1), mode);
}

bool write_atomic_pieces(const std::filesystem::path& path, std::span<const std::span<const uint8_t>> pieces,
                         std::optional<uint32_t> mode) {
    std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::error_code ignored;  // a failure shows up when the file is created
        std::filesystem::create_directories(folder, ignored);
    }
    std::filesystem::path tmp = path;
    tmp += ".tmp";

    // No O_TRUNC here: truncating before holding the lock would cut a concurrent writer's file.
    const mode_t create_mode = mode ? mode_t(*mode & 07777) : mode_t(0666);
    Fd file(open_retrying(tmp.c_str(), O_WRONLY | O_CREAT, create_mode));
    if (!file.ok()) return false;
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // A writer that finished between our open and our lock renamed this very file over the
    // target; writing to it now would change the target in place.
    if (!same_file(file.get(), tmp.c_str())) return false;

    // From here on the ".tmp" file is ours; every failure removes it.
    auto fail = [&] {
        ::unlink(tmp.c_str());
        return false;
    };
    if (ftruncate(file.get(), 0) != 0) return fail();
    // A ".tmp" left by an earlier run keeps its own mode, and the umask narrows a new one: set
    // the asked mode exactly while the file is still empty.
    if (mode && fchmod(file.get(), create_mode) != 0) return fail();
    for (const std::span<const uint8_t> piece : pieces)
        if (!write_all(file.get(), piece.data(), piece.size())) return fail();
    if (fsync(file.get()) != 0) return fail();
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail();
    // Makes the rename itself durable; the new contents are in place whatever this returns.
    sync_folder(folder);
    return true;  // the lock goes with the descriptor
}

bool write_scratch_file(const std::filesystem::path& path, std::span<const std::span<const uint8_t>> pieces) {
    Fd file(open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!file.ok()) return false;
    for (const std::span<const uint8_t> piece : pieces) {
        if (!write_all(file.get(), piece.data(), piece.size())) {
            ::unlink(path.c_str());
            return false;
        }
    }
    file.close();
    return true;
}

bool write_atomic(const std::filesystem::path& path, std::span<const uint8_t> data,
                  std::optional<uint32_t> mode) {
    return write_atomic(path, data.data(), data.size(), mode);
}

std::filesystem::path exe_folder() {
    char buffer[PATH_MAX];
    ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (size <= 0 || size_t(size) >= sizeof buffer) return {};
    return std::filesystem::path(std::string(buffer, size_t(size))).parent_path();
}

std::filesystem::path make_private_temp_folder(std::string_view prefix) {
    if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
        return {};
    }
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) return {};
    return make_private_folder(base, prefix);
}

std::filesystem::path make_private_folder(const std::filesystem::path& parent, std::string_view prefix) {
    if (parent.empty() || prefix.find('/') != std::string_view::npos ||
        prefix.find('\0') != std::string_view::npos) {
        return {};
    }
    // mkdtemp picks a name nobody holds and creates it with mode 0700 in one step, so there is
    // nothing to remove first and no window in which another user can take the name.
    std::string pattern = (parent / prefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

std::filesystem::path user_data_folder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return {};
}

}  // namespace eng::fs

namespace eng::fs {

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_), modified_ns_(other.modified_ns_) {
    other.handle_ = -1;
    other.size_ = 0;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = other.handle_;
        size_ = other.size_;
        modified_ns_ = other.modified_ns_;
        other.handle_ = -1;
        other.size_ = 0;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
    int fd = open_retrying(path.c_str(), O_RDONLY);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    ReadOnlyFile file;
    file.handle_ = fd;
    file.size_ = static_cast<uint64_t>(st.st_size);
    file.modified_ns_ = nanoseconds(st.st_mtim);
    return file;
}

bool ReadOnlyFile::unchanged() const {
    struct stat st;
    if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0) return false;
    return static_cast<uint64_t>(st.st_size) == size_ && nanoseconds(st.st_mtim) == modified_ns_;
}

bool ReadOnlyFile::read_at(uint64_t offset, std::span<uint8_t> out) const {
    if (handle_ < 0) return false;
    size_t done = 0;
    while (done < out.size()) {
        const size_t want = std::min(out.size() - done, kChunk);
        if (offset + done > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
        const ssize_t got = ::pread(static_cast<int>(handle_), out.data() + done, want,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool ReadOnlyFile::read_all(std::vector<uint8_t>& out, size_t step,
                            const std::function<void(std::span<const uint8_t>)>& landed) const {
    out.clear();
    if (handle_ < 0 || size_ > std::numeric_limits<size_t>::max()) return false;
    const size_t size = static_cast<size_t>(size_);
    if (step == 0) step = size;
    reserve_for_large_pages(out, size);
    size_t done = 0;
    while (done < size) {
        // Grown one step at a time, never past the capacity taken above, so the storage stays
        // put; the zeroing that grows it faults the step's pages in just before they are read.
        const size_t end = done + std::min(step, size - done);
        out.resize(end);
        if (!read_at(done, std::span(out).subspan(done, end - done))) {
            out.clear();
            out.shrink_to_fit();
            return false;
        }
        done = end;
        if (landed) landed(std::span<const uint8_t>(out.data(), done));
    }
    return true;
}

}  // namespace eng::fs
