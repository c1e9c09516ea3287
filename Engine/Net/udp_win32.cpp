// UDP over Winsock 2: the library is started on first use and stopped with its last user.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <algorithm>
#include <mutex>

#include "Engine/Core/log.h"
#include "Engine/Net/udp.h"

namespace eng::net {
namespace {

// Winsock's start is process-wide, so its count is too.
std::mutex g_library_mutex;
// Successful startups not yet matched by a cleanup; Winsock is running while this is above 0.
int g_library_users = 0;

// Asked for in each direction on each socket.
constexpr int kBufferBytes = 1048576;

// Address keeps host order; Winsock wants network order in both fields.
sockaddr_in to_sockaddr(const Address& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.ip);
    s.sin_port = htons(a.port);
    return s;
}

// SOCKET is unsigned while handle_ is signed, so that -1 can mean closed. The cast gives back the
// value open stored.
SOCKET socket_of(intptr_t handle) { return SOCKET(handle); }

}  // namespace

bool startup() {
    std::lock_guard lock(g_library_mutex);
    // Only the step from 0 to 1 starts Winsock. If that fails the count stays as it was, so a
    // later call tries again.
    if (g_library_users <= 0) {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            eng::log::print(eng::log::error, "WSAStartup failed");
            return false;
        }
        g_library_users = 0;
    }
    ++g_library_users;
    return true;
}

void cleanup() {
    std::lock_guard lock(g_library_mutex);
    // A cleanup without a matching startup is ignored, so it cannot stop the library under another
    // user.
    if (g_library_users <= 0) return;
    // After two startups the first cleanup goes from 2 to 1 and keeps Winsock, the second reaches
    // 0 and stops it. The lock is held throughout, so a startup on another thread waits until the
    // stop is complete.
    if (--g_library_users == 0) WSACleanup();
}

std::optional<Address> resolve(std::string_view text, uint16_t default_port) {
    std::string host;
    uint16_t port = 0;
    if (!split_host_port(text, default_port, host, port)) return std::nullopt;
    // getaddrinfo fails unless Winsock is running, so the lookup holds a use of its own. With no
    // other user, the library starts and stops within this call.
    if (!startup()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    std::optional<Address> result;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0 && list && list->ai_addr &&
        list->ai_addrlen >= sizeof(sockaddr_in)) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
        // Copied out as a value, so the list can be freed before returning.
        result = Address{ntohl(in->sin_addr.s_addr), port};
    }
    // Freed before cleanup, which may stop the library that made the list.
    if (list) freeaddrinfo(list);
    cleanup();
    return result;
}

bool UdpSocket::open(uint16_t port, uint32_t host, bool reuse) {
    // This also forgets the relay, so set_relay has to come after open.
    close();
    // open does not call startup itself: with no use in force this fails and the caller gets
    // false.
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return false;
    u_long non_blocking = 1;
    // The receive loop depends on this: an empty queue must give WSAEWOULDBLOCK instead of a wait.
    ioctlsocket(s, FIONBIO, &non_blocking);
    // Without this, a port-unreachable answer to an earlier send fails the next receive.
    BOOL report = FALSE;
    DWORD returned = 0;
    // The result is not checked, since receive_plain also skips WSAECONNRESET.
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    int size = kBufferBytes;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
    if (reuse) {
        BOOL one = TRUE;
        // Has to come before bind. On Windows this option lets a socket bind a port that another
        // one is already using.
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    }
    // Only "any address" is narrowed; a host the caller names is bound as given.
    if (host == 0 && loopback_only()) host = 0x7F000001;
    sockaddr_in local = to_sockaddr(Address{host, port});
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // Read first, since the log call may change the last error.
        const int error = WSAGetLastError();
        eng::log::print(eng::log::warn, "Cannot bind UDP port %u (error %d)", unsigned(port), error);
        closesocket(s);
        return false;
    }
    // Asked back because port 0 lets the system choose one.
    sockaddr_in bound{};
    int len = sizeof bound;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
        closesocket(s);
        return false;
    }
    // Set only after every step has worked, so a failed open leaves the object closed.
    handle_ = intptr_t(s);
    local_port_ = ntohs(bound.sin_port);
    return true;
}

// Calling this again changes nothing more, so the destructor may follow an explicit close.
void UdpSocket::close() {
    if (handle_ >= 0) {
        closesocket(socket_of(handle_));
        handle_ = -1;
        local_port_ = 0;
    }
    relay_ = Address{};
}

bool UdpSocket::send_plain(const Address& to, const void* data, size_t size) {
    const sockaddr_in dest = to_sockaddr(to);
    const int sent = ::sendto(socket_of(handle_), static_cast<const char*>(data), int(size), 0,
                              reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
    // A full send buffer counts as a refusal too: the datagram is dropped and the caller gets
    // false.
    return sent != SOCKET_ERROR && size_t(sent) == size;
}

// Winsock stamps no arrival times: `arrived` keeps the caller's "not known".
bool UdpSocket::stamp_arrivals() { return false; }

int UdpSocket::receive_plain(Address& from, void* buffer, size_t size, double*) {
    // Each pass takes one datagram or one pending error off the socket. The loop ends with a good
    // IPv4 datagram, or with -1 on other errors, such as WSAEWOULDBLOCK when the queue is empty.
    for (;;) {
        sockaddr_in source{};
        int len = sizeof source;
        const int n = ::recvfrom(socket_of(handle_), static_cast<char*>(buffer), int(size), 0,
                                 reinterpret_cast<sockaddr*>(&source), &len);
        if (n == SOCKET_ERROR) {
            // A datagram larger than the buffer (its excess is lost) or a reset: the next one.
            const int error = WSAGetLastError();
            if (error == WSAEMSGSIZE || error == WSAECONNRESET || error == WSAEINTR) continue;
            return -1;
        }
        if (source.sin_family != AF_INET) continue;
        from.ip = ntohl(source.sin_addr.s_addr);
        from.port = ntohs(source.sin_port);
        return n;
    }
}

// Winsock has no batched calls for datagrams: a loop of the single ones.
size_t UdpSocket::receive_plain_many(uint8_t* buffers, size_t buffer_size, ReceivedDatagram* out,
                                     size_t count) {
    size_t taken = 0;
    while (taken < count) {
        // `taken` moves on only after a good datagram, and receive_plain skips bad ones itself, so
        // the slots fill without gaps and nothing has to be moved.
        uint8_t* slot = buffers + taken * buffer_size;
        const int n = receive_plain(out[taken].from, slot, buffer_size, nullptr);
        if (n < 0) break;
        out[taken].data = slot;
        out[taken].size = size_t(n);
        ++taken;
    }
    return taken;
}

// The result counts from the front and includes dropped datagrams. With the third of five refused
// and the fourth meeting a full buffer it is 3, so the caller can go on from the fourth.
size_t UdpSocket::send_plain_many(std::span<const OutgoingDatagram> datagrams) {
    size_t done = 0;
    for (const OutgoingDatagram& d : datagrams) {
        const sockaddr_in dest = to_sockaddr(d.to);
        const int sent = ::sendto(socket_of(handle_), reinterpret_cast<const char*>(d.data), int(d.size), 0,
                                  reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
        // A full send buffer stops the batch; any other refusal drops that datagram.
        if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return done;
        ++done;
    }
    return done;
}

}  // namespace eng::net
