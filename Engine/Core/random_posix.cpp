#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "Engine/Core/crypto.h"

namespace eng::crypto {
namespace {

// Kernels without getrandom(2) still have the device.
bool read_urandom(uint8_t* p, size_t n) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(fd);
            return false;
        }
        p += got;
        n -= size_t(got);
    }
    ::close(fd);
    return true;
}

}  // namespace

void random_bytes(std::span<uint8_t> out) {
    // Large requests go in pieces: the kernel may answer a big one only in part.
    constexpr size_t kPiece = 1 << 20;
    uint8_t* p = out.data();
    size_t n = out.size();
    while (n > 0) {
        const ssize_t got = ::getrandom(p, n < kPiece ? n : kPiece, 0);
        if (got > 0) {
            p += got;
            n -= size_t(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (n == 0 || read_urandom(p, n)) return;
    // Seeds and nonces come from here; handing back predictable bytes would be worse than
    // stopping.
    std::fputs("random_bytes: the system's random generator failed\n", stderr);
    std::abort();
}

}  // namespace eng::crypto
