// Whole-file reads and atomic writes on Windows. The ".tmp" file is opened without sharing: a
// second writer of the same path fails instead of sharing it. MoveFileEx with write-through
// makes the replacement durable.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"

namespace eng::fs {
namespace {

// ReadFile and WriteFile take a 32-bit count. Limiting each call before the cast to DWORD keeps a
// remainder above 4 GiB from being cut: 5 GiB cast directly would ask for 1 GiB.
constexpr DWORD kChunk = 0x4000000;  // 64 MiB per system call

// Sole owner of a Win32 handle; copying is deleted because two owners would close the same handle
// twice.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) CloseHandle(h_);
    }
    HANDLE get() const { return h_; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE while other Win32 calls use null, so
    // neither counts as open.
    bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

private:
    HANDLE h_;
};

// Full sharing lets other processes write, rename or delete the file while it is open, so its size
// can change between two calls. The caller must close the handle.
HANDLE open_read(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Fails for directories. The optional time is the raw FILETIME value, in ticks of 100 ns.
bool regular_size(HANDLE h, uint64_t& size, int64_t* modified = nullptr) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // The high half is widened before the shift: high 1 and low 5 give 4294967301.
    size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    if (modified) {
        *modified = int64_t(uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32 |
                            info.ftLastWriteTime.dwLowDateTime);
    }
    return true;
}

// Succeeds only when the full size was read. Reaching the end of the file early returns false,
// with the bytes read so far already in out.
bool read_at_handle(HANDLE h, uint64_t offset, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD ask = DWORD(std::min<size_t>(size - done, kChunk));
        // On a handle opened for synchronous use, OVERLAPPED only supplies the start position, so
        // each read names its own offset. Offset 0x100000000 splits into low 0 and high 1.
        OVERLAPPED at{};
        at.Offset = DWORD(offset + done);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        DWORD got = 0;
        if (!ReadFile(h, out + done, ask, &got, &at) || got == 0) return false;
        done += got;
    }
    return true;
}

// The size is taken once: a file that shrinks before the read ends gives nullopt, and bytes
// appended later are not included.
template <typename Container>
std::optional<Container> read_whole(const std::filesystem::path& path) {
    Handle file(open_read(path));
    if (!file.ok()) return std::nullopt;
    uint64_t size = 0;
    if (!regular_size(file.get(), size) || size > std::numeric_limits<size_t>::max() / 2)
        return std::nullopt;
    Container data;
    data.resize(size_t(size));
    if (!read_at_handle(file.get(), 0, reinterpret_cast<uint8_t*>(data.data()), data.size()))
        return std::nullopt;
    return data;
}

}  // namespace

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
    return read_whole<std::vector<uint8_t>>(path);
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
    return read_whole<std::string>(path);
}

// On failure the file at path keeps its old contents. The unnamed last argument has no effect
// here.
bool write_atomic(const std::filesystem::path& path, const void* data, size_t size,
                  std::optional<uint32_t>) {
    // Null data is accepted only with size 0, which produces an empty file.
    if (!data && size > 0) return false;
    std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        // The error can be dropped because a folder that is still missing makes CreateFileW fail
        // below.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    std::filesystem::path tmp = path;
    // The suffix goes on the full name, so "a/b.txt" is written as "a/b.txt.tmp" in the same
    // folder, and the final move is a rename within it.
    tmp += ".tmp";
    bool written = false;
    {
        // The inner scope closes this handle before the move; an open handle without sharing would
        // make MoveFileExW and DeleteFileW fail.
        Handle file(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        // Returns without deleting, since the temporary file may belong to another writer.
        if (!file.ok()) return false;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        size_t left = size;
        written = true;
        while (left > 0 && written) {
            DWORD put = 0;
            DWORD ask = DWORD(std::min<size_t>(left, kChunk));
            // A successful call that wrote nothing also counts as failure, otherwise the loop
            // could spin forever.
            written = WriteFile(file.get(), p, ask, &put, nullptr) && put > 0;
            p += put;
            left -= put;
        }
        // Data is flushed before the rename, so the final name does not come to refer to contents
        // still waiting in the cache.
        written = written && FlushFileBuffers(file.get());
    }
    if (written && MoveFileExW(tmp.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(tmp.c_str());
    return false;
}

bool write_atomic(const std::filesystem::path& path, std::span<const uint8_t> data,
                  std::optional<uint32_t> mode) {
    return write_atomic(path, data.data(), data.size(), mode);
}

// Joins the pieces in order into one new file. Deletion after a failed write touches only a file
// created here, because a refused open returns earlier.
bool write_scratch_file(const std::filesystem::path& path, std::span<const std::span<const uint8_t>> pieces) {
    // CREATE_NEW refuses anything already at the path; no sharing while it is written.
    bool written = true;
    {
        Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.ok()) return false;
        for (const std::span<const uint8_t> piece : pieces) {
            const uint8_t* p = piece.data();
            size_t left = piece.size();
            while (left > 0 && written) {
                DWORD put = 0;
                written = WriteFile(file.get(), p, DWORD(std::min<size_t>(left, kChunk)), &put, nullptr) && put > 0;
                p += put;
                left -= put;
            }
        }
    }
    if (!written) DeleteFileW(path.c_str());
    return written;
}

std::filesystem::path exe_folder() {
    std::wstring buffer(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    // A result equal to the buffer size means the path was truncated; it is reported as an empty
    // path, like a failure.
    if (n == 0 || n >= buffer.size()) return {};
    buffer.resize(n);
    return std::filesystem::path(buffer).parent_path();
}

std::filesystem::path make_private_temp_folder(std::string_view prefix) {
    // A separator would let the prefix point into another folder, and a NUL would end the name
    // early once it is passed as a C string.
    if (prefix.find_first_of("/\\") != std::string_view::npos ||
        prefix.find('\0') != std::string_view::npos)
        return {};
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) return {};
    return make_private_folder(base, prefix);
}

std::filesystem::path make_private_folder(const std::filesystem::path& parent, std::string_view prefix) {
    if (parent.empty() || prefix.find_first_of("/\\") != std::string_view::npos ||
        prefix.find('\0') != std::string_view::npos)
        return {};
    // A random name created in one step: CreateDirectory fails when the name is taken.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Six bytes become twelve hex digits, so the prefix "x-" gives names like
        // "x-0a1b2c3d4e5f".
        uint8_t bytes[6];
        crypto::random_bytes(bytes);
        std::filesystem::path candidate = parent / (std::string(prefix) + hex_encode(bytes));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) return candidate;
        // Only a taken name is worth another try; a missing parent, for example, would fail the
        // same way each time.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

// An unset, empty or relative LOCALAPPDATA gives an empty path, which callers must check for.
std::filesystem::path user_data_folder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local && local[0]) {
        std::filesystem::path p(local);
        if (p.is_absolute()) return p;
    }
    return {};
}

// The value -1 is INVALID_HANDLE_VALUE as an integer and marks an object that owns nothing, so the
// source's destructor closes nothing.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_), modified_ns_(other.modified_ns_) {
    other.handle_ = -1;
    other.size_ = 0;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    // Without this test, self-assignment would close the handle and then forget it.
    if (this != &other) {
        if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = other.handle_;
        size_ = other.size_;
        modified_ns_ = other.modified_ns_;
        other.handle_ = -1;
        other.size_ = 0;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
    HANDLE h = open_read(path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    uint64_t size = 0;
    int64_t modified = 0;
    if (!regular_size(h, size, &modified)) {
        // No ReadOnlyFile owns the handle yet, so it has to be closed by hand.
        CloseHandle(h);
        return std::nullopt;
    }
    ReadOnlyFile file;
    file.handle_ = reinterpret_cast<intptr_t>(h);
    file.size_ = size;
    file.modified_ns_ = modified;
    return file;
}

// Compares against the size and time recorded by open, through the same handle. A different file
// later placed at the path is therefore not noticed.
bool ReadOnlyFile::unchanged() const {
    uint64_t size = 0;
    int64_t modified = 0;
    if (handle_ == -1 || !regular_size(reinterpret_cast<HANDLE>(handle_), size, &modified))
        return false;
    return size == size_ && modified == modified_ns_;
}

bool ReadOnlyFile::read_at(uint64_t offset, std::span<uint8_t> out) const {
    if (handle_ == -1) return false;
    return read_at_handle(reinterpret_cast<HANDLE>(handle_), offset, out.data(), out.size());
}

// Calls landed after each step with everything read so far, not just the new part: size 10 and
// step 4 give spans of 4, 8 and 10 bytes. Step 0 reads it all at once, and an empty file succeeds
// without a call.
bool ReadOnlyFile::read_all(std::vector<uint8_t>& out, size_t step,
                            const std::function<void(std::span<const uint8_t>)>& landed) const {
    out.clear();
    if (handle_ == -1 || size_ > std::numeric_limits<size_t>::max()) return false;
    const size_t size = static_cast<size_t>(size_);
    if (step == 0) step = size;
    // Reserving the full size first keeps the later resizes from moving the bytes already read.
    out.reserve(size);
    size_t done = 0;
    while (done < size) {
        // Taking the minimum with the remainder avoids overflow in done + step when step is huge.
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
