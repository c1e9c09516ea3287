// UDP over POSIX sockets. There is no socket library to start here, but the use count is kept so
// that callers pair startup and cleanup the same way on every platform.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "Engine/Core/log.h"
#include "Engine/Net/udp.h"

namespace eng::net {
namespace {

// Guards g_library_users. constinit has it ready before any constructor of a static object runs,
// so startup may be called that early.
constinit std::mutex g_library_mutex;
int g_library_users = 0;

constexpr int kBufferBytes = 1048576;
// Shared by all sockets and both directions: exchange lets one caller see false, so the note
// appears once per run.
std::atomic<bool> g_buffer_note_logged{false};

// Address keeps host order and the socket calls want network order, so both fields are swapped
// here and swapped back wherever an address is read.
sockaddr_in to_sockaddr(const Address& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.ip);
    s.sin_port = htons(a.port);
    return s;
}

// The kernel caps buffers at net.core.rmem_max / wmem_max; say so once, it is not an error.
void set_buffer(int fd, int option, const char* name) {
    int size = kBufferBytes;
    // The kernel lowers a size above its cap without an error, so the size is read back. With a
    // cap of 212992 it reports 425984; half of that is below 1048576, so the note is logged.
    setsockopt(fd, SOL_SOCKET, option, &size, sizeof size);
    int got = 0;
    socklen_t len = sizeof got;
    // Linux reports twice the usable size it granted.
    if (getsockopt(fd, SOL_SOCKET, option, &got, &len) == 0 && got / 2 < kBufferBytes &&
        !g_buffer_note_logged.exchange(true)) {
        eng::log::print(eng::log::info, "UDP %s buffer capped by the system at %d bytes", name,
                        got / 2);
    }
}

}  // namespace

bool startup() {
    std::lock_guard lock(g_library_mutex);
    if (g_library_users < 0) g_library_users = 0;
    ++g_library_users;
    return true;
}

void cleanup() {
    std::lock_guard lock(g_library_mutex);
    // A cleanup too many leaves the count at 0, so the next startup still counts from there.
    if (g_library_users > 0) --g_library_users;
}

// Blocks for as long as the system's resolver takes. Nothing is left to release on any return,
// since the text is split before startup is called.
std::optional<Address> resolve(std::string_view text, uint16_t default_port) {
    std::string host;
    uint16_t port = 0;
    if (!split_host_port(text, default_port, host, port)) return std::nullopt;
    if (!startup()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    std::optional<Address> result;
    // The service argument is null because the port was already parsed from the text. The first
    // entry is used, and its length is checked before the cast to sockaddr_in.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0 && list && list->ai_addr &&
        list->ai_addrlen >= sizeof(sockaddr_in)) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
        result = Address{ntohl(in->sin_addr.s_addr), port};
    }
    if (list) freeaddrinfo(list);
    cleanup();
    return result;
}

bool UdpSocket::open(uint16_t port, uint32_t host, bool reuse) {
    // This also forgets the relay, so set_relay has to come after open.
    close();
    // Non-blocking is what ends the receive loops: an empty queue gives an error instead of a
    // wait. The close-on-exec flag keeps child programs from inheriting the socket.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Unconnected UDP sockets on Linux do not report port-unreachable answers on receive;
    // receive_plain still skips ECONNREFUSED in case a system does.
    set_buffer(fd, SO_RCVBUF, "receive");
    set_buffer(fd, SO_SNDBUF, "send");
    if (reuse) {
        int one = 1;
        // Has to be set before bind, which is where the system checks whether the port is taken.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    // Only "any address" is narrowed; a host the caller names is bound as given.
    if (host == 0 && loopback_only()) host = 0x7F000001;
    sockaddr_in local = to_sockaddr(Address{host, port});
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // Saved first, since the log call may change errno.
        const int error = errno;
        eng::log::print(eng::log::warn, "Cannot bind UDP port %u (error %d)", unsigned(port), error);
        ::close(fd);
        return false;
    }
    // Asked back because port 0 lets the system choose one.
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
        ::close(fd);
        return false;
    }
    // The members are set only after every step has worked, so a failed open leaves the object
    // closed.
    handle_ = fd;
    local_port_ = ntohs(bound.sin_port);
    return true;
}

void UdpSocket::close() {
    if (handle_ >= 0) {
        ::close(int(handle_));
        handle_ = -1;
        local_port_ = 0;
    }
    // Done even when no socket was open, so a relay set before open does not survive it.
    relay_ = Address{};
}

bool UdpSocket::send_plain(const Address& to, const void* data, size_t size) {
    const sockaddr_in dest = to_sockaddr(to);
    // A full send buffer also comes back as -1 here, so that datagram is dropped and the caller
    // gets false.
    const ssize_t sent = ::sendto(int(handle_), data, size, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
    return sent >= 0 && size_t(sent) == size;
}

bool UdpSocket::stamp_arrivals() {
    if (!is_open()) return false;
    int one = 1;
    stamped_ = setsockopt(int(handle_), SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) == 0;
    return stamped_;
}

namespace {

// The system's stamp (the wall clock) as a time on eng::clock_seconds: now, less its age.
double arrival_time(const msghdr& header) {
    // Walks the control messages for the one with the timestamp. The length check makes sure a
    // whole timespec is there before it is copied.
    for (const cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&header), const_cast<cmsghdr*>(c))) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS || c->cmsg_len < CMSG_LEN(sizeof(timespec))) {
            continue;
        }
        timespec stamp{};
        // Copied out because the payload of a control message need not be aligned for a timespec.
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        // The parts are subtracted before conversion, which keeps the precision a double would
        // lose on a full date. Stamp 100.9 s and wall 101.1 s give 1 + (-800000000 * 1e-9) = 0.2
        // s.
        const double age = double(wall.tv_sec - stamp.tv_sec) + double(wall.tv_nsec - stamp.tv_nsec) * 1e-9;
        // A wall clock set back or far forward meanwhile: the stamp tells nothing.
        if (!(age >= 0 && age < 10)) return -1;
        // Held at 0 because a negative result means "not known" to the caller.
        return std::max(0.0, clock_seconds() - age);
    }
    return -1;
}

}  // namespace

int UdpSocket::receive_plain(Address& from, void* buffer, size_t size, double* arrived) {
    for (;;) {
        // Set up afresh on each pass, since recvmsg overwrites the name and control lengths in the
        // header.
        sockaddr_in source{};
        iovec vector{buffer, size};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr header{};
        header.msg_name = &source;
        header.msg_namelen = sizeof source;
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        if (stamped_ && arrived) {
            header.msg_control = control;
            header.msg_controllen = sizeof control;
        }
        // MSG_TRUNC makes the call return the datagram's real length, so oversize ones are seen.
        const ssize_t n = ::recvmsg(int(handle_), &header, MSG_TRUNC);
        if (n < 0) {
            // These concern an earlier send or a signal, not the queue, so the read is tried
            // again. Any other error, an empty queue included, ends with -1.
            if (errno == ECONNREFUSED || errno == ECONNRESET || errno == EINTR) continue;
            return -1;
        }
        // A 3000-byte datagram read into 2048 bytes returns 3000. It has already left the queue,
        // so the next pass reads the one after it.
        if (size_t(n) > size) continue;
        if (source.sin_family != AF_INET) continue;
        from.ip = ntohl(source.sin_addr.s_addr);
        from.port = ntohs(source.sin_port);
        // msg_control is set only when `arrived` is non-null, so this one test covers both.
        if (header.msg_control) *arrived = arrival_time(header);
        return int(n);
    }
}

size_t UdpSocket::receive_plain_many(uint8_t* buffers, size_t buffer_size, ReceivedDatagram* out,
                                     size_t count) {
    constexpr size_t kBatch = 64;
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    sockaddr_in sources[kBatch];
    size_t taken = 0;
    while (taken < count) {
        const size_t want = std::min(kBatch, count - taken);
        for (size_t i = 0; i < want; ++i) {
            // Slots before `taken` already hold finished datagrams, so each batch is read in
            // behind them.
            vectors[i] = {buffers + (taken + i) * buffer_size, buffer_size};
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &sources[i];
            messages[i].msg_hdr.msg_namelen = sizeof sources[i];
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int got = ::recvmmsg(int(handle_), messages, unsigned(want), MSG_TRUNC, nullptr);
        if (got < 0) {
            // Errors that end the loop still return what earlier batches brought in.
            if (errno == ECONNREFUSED || errno == ECONNRESET || errno == EINTR) continue;
            return taken;
        }
        if (got == 0) return taken;
        // Keep the good ones packed at the front of the caller's slots.
        const size_t base = taken;
        // With three received and the middle one oversize, the first stays in slot 0, the second
        // is skipped and the third moves to slot 1, so `taken` grows by 2. A move goes to a lower
        // slot whose datagram was skipped or has itself been moved, so nothing good is
        // overwritten.
        for (size_t i = 0; i < size_t(got); ++i) {
            if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) || messages[i].msg_len > buffer_size ||
                sources[i].sin_family != AF_INET) {
                continue;
            }
            uint8_t* slot = buffers + taken * buffer_size;
            if (base + i != taken) std::memmove(slot, vectors[i].iov_base, messages[i].msg_len);
            out[taken].data = slot;
            out[taken].size = messages[i].msg_len;
            out[taken].from = {ntohl(sources[i].sin_addr.s_addr), ntohs(sources[i].sin_port)};
            ++taken;
        }
        // Fewer than asked for means the queue ran dry, which saves another call. After a full
        // batch with skipped datagrams the loop goes on to fill the slots left over.
        if (size_t(got) < want) return taken;
    }
    return taken;
}

size_t UdpSocket::send_plain_many(std::span<const OutgoingDatagram> datagrams) {
    constexpr size_t kBatch = 256;
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    sockaddr_in targets[kBatch];
    // Takes at most 256 per call, so the caller has to go on from the returned count.
    const size_t n = std::min(kBatch, datagrams.size());
    for (size_t i = 0; i < n; ++i) {
        targets[i] = to_sockaddr(datagrams[i].to);
        // iovec has no const form; sending only reads the bytes.
        vectors[i] = {const_cast<uint8_t*>(datagrams[i].data), datagrams[i].size};
        messages[i] = {};
        messages[i].msg_hdr.msg_name = &targets[i];
        messages[i].msg_hdr.msg_namelen = sizeof targets[i];
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
        // The system stops at the first refusal and reports the count before it. With the third of
        // five refused, one call returns 2, the next starts at the refused one and returns 1, and
        // a further call sends the last two.
        const int sent = ::sendmmsg(int(handle_), messages, unsigned(n), MSG_NOSIGNAL);
        if (sent > 0) return size_t(sent);
        if (sent < 0 && errno == EINTR) continue;
        // Nothing can be taken now: 0 tells the caller that the front datagram is still unsent,
        // and leaves it to stop or try again.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) return 0;
        return 1;  // the first one was refused (unreachable, bad address): drop it, go on
    }
}

}  // namespace eng::net
