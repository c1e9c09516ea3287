// Server cost of the transport at game rates, against ENet with the same workload in the same run.
// A server ticks 120 times a second on its own thread; N clients on two other threads run 60
// frames a second. Down: a 600-byte unreliable snapshot 20 times a second and an 80-byte reliable
// chat line once a second per client. Up: a 40-byte unreliable input 30 times a second and an
// 80-byte reliable chat line every 2 s per client. All on 127.0.0.1.
//
//   bench_transport [seconds per run] [client counts...]     (defaults: 3, and 16 64 256 512)
// LKV_BENCH_REPEAT=k runs each pair k times and keeps each library's lowest CPU figures;
// LKV_BENCH_ONLY=ours or enet runs one side only (for profiling). Datagrams (sent and received by
// the server) and the server thread's socket system calls are also given per tick.
#include <enet/enet.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>
#include <algorithm>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Net/client.h"
#include "Engine/Net/host.h"

// The socket system calls of each thread (the server's is read): these definitions stand in front
// of the C library's, for this program's transport and for ENet's library alike, and go straight
// to the system.
thread_local uint64_t t_socket_calls = 0;

extern "C" {
// syscall() reports failure as the C library's wrapper does, -1 with errno set, so callers notice
// no difference. The count goes up before the call, so a call that fails counts too, for example a
// receive that finds the socket empty.
ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
    ++t_socket_calls;
    return ssize_t(syscall(SYS_sendmsg, fd, message, flags));
}
ssize_t recvmsg(int fd, struct msghdr* message, int flags) {
    ++t_socket_calls;
    return ssize_t(syscall(SYS_recvmsg, fd, message, flags));
}
ssize_t sendto(int fd, const void* data, size_t size, int flags, const struct sockaddr* to, socklen_t length) {
    ++t_socket_calls;
    return ssize_t(syscall(SYS_sendto, fd, data, size, flags, to, length));
}
ssize_t recvfrom(int fd, void* data, size_t size, int flags, struct sockaddr* from, socklen_t* length) {
    ++t_socket_calls;
    return ssize_t(syscall(SYS_recvfrom, fd, data, size, flags, from, length));
}
// A batch counts as one call however many datagrams it carries; that is why datagrams per tick and
// calls per tick are separate figures.
int sendmmsg(int fd, struct mmsghdr* messages, unsigned int count, int flags) {
    ++t_socket_calls;
    return int(syscall(SYS_sendmmsg, fd, messages, count, flags));
}
int recvmmsg(int fd, struct mmsghdr* messages, unsigned int count, int flags, struct timespec* timeout) {
    ++t_socket_calls;
    return int(syscall(SYS_recvmmsg, fd, messages, count, flags, timeout));
}
}

namespace {

using namespace eng::net;
using Clock = std::chrono::steady_clock;

constexpr double kTick = 1.0 / 120;
constexpr double kFrame = 1.0 / 60;
constexpr int kSnapshotEvery = 6;  // ticks: 20 a second
constexpr size_t kSnapshot = 600;
constexpr size_t kInput = 40;
constexpr size_t kChat = 80;
constexpr int kClientThreads = 2;
// Seconds between the moment all clients are connected and the start of measuring, so handshakes
// stay out of the figures.
constexpr double kWarmUp = 1.0;
constexpr uint32_t kLocal = 0x7F000001;

// CPU time of the calling thread alone: sleeping adds nothing, nor does the work of the client
// threads. Only the difference of two readings on the same thread means anything, so both must be
// taken on the server thread.
double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Figures {
    double cpu = 0;  // server thread, seconds
    uint64_t ticks = 0;
    uint64_t messages = 0;  // sent and received by the server
    uint64_t payload = 0;   // their bytes
    uint64_t udp_bytes = 0;  // datagram payloads sent and received by the server
    uint64_t datagrams = 0;
    uint64_t socket_calls = 0;  // of the server thread
    double seconds = 0;

    // These ratios give 0 when the divisor is 0, which is what an empty Figures holds for a
    // library that was not run. For example 0.036 s of CPU over 360 ticks is 100 us a tick.
    double cpu_per_tick_us() const { return ticks ? cpu / double(ticks) * 1e6 : 0; }
    double cpu_per_message_us() const { return messages ? cpu / double(messages) * 1e6 : 0; }
    double datagrams_per_tick() const { return ticks ? double(datagrams) / double(ticks) : 0; }
    double calls_per_tick() const { return ticks ? double(socket_calls) / double(ticks) : 0; }
    double udp_per_payload() const { return payload ? double(udp_bytes) / double(payload) : 0; }
    // With the 28 bytes of IPv4 and UDP headers of every datagram.
    double ip_per_payload() const {
        // For example one 650-byte datagram that carries 600 bytes of payload gives (650 + 28) /
        // 600 = 1.13, against 1.083 without the headers.
        return payload ? double(udp_bytes + 28 * datagrams) / double(payload) : 0;
    }
};

// Takes the low byte of one generator step for each output byte. Both runs seed their generator
// with 1 and draw once per snapshot tick, so both libraries send the same contents in the same
// order.
std::vector<uint8_t> noise(size_t n, std::mt19937& rng) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// Runs the server's ticks: `tick` does one, `start_window`/`end_window` take the counters.
template <class Tick, class Window>
Figures run_server(double seconds, std::atomic<bool>& ready, std::atomic<bool>& stop, Tick tick,
                   Window window) {
    Figures f;
    // Wake-up times are absolute steps from this start, so a tick that runs late does not push
    // back those after it; the loop sleeps less, or not at all, until it has caught up.
    auto next = Clock::now();
    uint64_t n = 0;
    double window_start = -1, cpu_start = 0;
    uint64_t tick_start = 0, calls_start = 0;
    double ready_at = -1;
    for (;;) {
        const double now = eng::clock_seconds();
        const bool measuring = window_start >= 0;
        // Read before the tick, so one tick is counted either wholly or not at all. The window
        // opens after a tick has run, and the next one is the first with `measuring` true.
        tick(now, n++, measuring);
        // `ready` is set inside the tick or before the loop starts, and the warm-up runs from the
        // first tick that sees it. It has to become true for the loop to end.
        if (ready.load() && ready_at < 0) ready_at = now;
        if (ready_at >= 0 && window_start < 0 && now - ready_at >= kWarmUp) {
            // The callback runs before the CPU and call counters are read, so the cost of its own
            // bookkeeping stays outside the window. The closing branch mirrors this: it reads the
            // counters first and calls the callback last.
            window(true, f);
            window_start = now;
            cpu_start = thread_cpu();
            // n has already moved past the tick just done. If the window opens after tick 240 (n =
            // 241) and closes after tick 600 (n = 601), 360 ticks are counted, 241 to 600.
            tick_start = n;
            calls_start = t_socket_calls;
        } else if (window_start >= 0 && now - window_start >= seconds) {
            f.cpu = thread_cpu() - cpu_start;
            f.ticks = n - tick_start;
            f.socket_calls = t_socket_calls - calls_start;
            // The time that really passed, up to about a tick more than asked for; the per-second
            // rates divide by this and not by the requested length.
            f.seconds = now - window_start;
            window(false, f);
            break;
        }
        next += std::chrono::microseconds(8333);
        std::this_thread::sleep_until(next);
    }
    // Set only after the window has closed, so the clients keep up their load to its end. The
    // caller can then join their threads.
    stop.store(true);
    return f;
}

// Calls `frame` 60 times a second, on the same kind of absolute schedule as run_server, until the
// server sets `stop`. The frame number starts at 0, and the callers derive their send rates from
// it.
template <class Frame>
void run_clients(int first, int count, std::atomic<bool>& stop, Frame frame) {
    // Linux takes at most 15 characters in a thread name and refuses a longer one, so keep new
    // names short.
    pthread_setname_np(pthread_self(), "bench-clients");
    auto next = Clock::now();
    for (uint64_t n = 0; !stop.load(); ++n) {
        frame(first, count, n, eng::clock_seconds());
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
}

// Runs the workload on this transport: the calling thread is the server and the clients live on
// their own threads. run_enet repeats the same rates, sizes, stagger and seed, so a change to the
// workload here has to be made there too, or the ratios compare different things.
Figures run_ours(int clients, double seconds) {
    Host host;
    host.max_accepts_per_minute = 0;
    host.max_peers_per_ip = 0;
    // Port 0 leaves the choice of port to the system, so local_port() can only be asked after this
    // succeeds. The 25 is the same number that the clients pass to connect().
    if (!host.start(0, uint32_t(clients + 8), 25, kLocal)) {
        std::fprintf(stderr, "cannot start the host\n");
        std::exit(1);
    }
    const Address server{kLocal, host.local_port()};
    std::atomic<bool> stop{false}, ready{false};
    std::atomic<int> connected{0};

    std::vector<std::thread> threads;
    // Rounded up so that no client is left over: 5 clients on 2 threads gives 3 and 2.
    const int per = (clients + kClientThreads - 1) / kClientThreads;
    for (int t = 0; t < kClientThreads; ++t) {
        const int first = t * per;
        // The last threads can get fewer clients or none. With 5 clients on 4 threads `per` is 2,
        // the last `first` is 6, and 5 - 6 = -1 becomes 0.
        const int count = std::max(0, std::min(per, clients - first));
        // `first` and `count` are copied because they end with this loop pass, while the thread
        // runs on. The rest is held by reference, which is why the threads must be joined before
        // the function returns.
        threads.emplace_back([&, first, count] {
            std::vector<std::unique_ptr<Client>> mine;
            for (int i = 0; i < count; ++i) {
                mine.push_back(std::make_unique<Client>());
                mine.back()->connect(server, 25, eng::clock_seconds());
            }
            std::vector<Event> events;
            std::vector<bool> seen(size_t(count), false);
            run_clients(first, count, stop, [&](int first_id, int n, uint64_t frame, double now) {
                for (int i = 0; i < n; ++i) {
                    Client& c = *mine[size_t(i)];
                    events.clear();
                    c.poll(now, events);
                    // Each client adds to `connected` once at most, since the server waits for the
                    // sum to equal `clients` exactly.
                    if (!seen[size_t(i)] && c.state() == Client::connected) {
                        seen[size_t(i)] = true;
                        ++connected;
                    }
                    const int id = first_id + i;
                    if (frame % 2 == 0) c.send(std::vector<uint8_t>(kInput, uint8_t(id)), false);
                    // Once in 120 frames is every 2 s, and the client's number shifts the frame:
                    // client 125 sends on frames 5, 125, 245. Without the shift all the chat lines
                    // would fall on one frame.
                    if (frame % 120 == uint64_t(id % 120)) c.send(std::vector<uint8_t>(kChat, 'c'), true);
                    c.flush(now);
                }
            });
        });
    }

    std::vector<uint32_t> peers;
    std::vector<Event> events;
    std::mt19937 rng(1);
    Figures* figures = nullptr;
    uint64_t wire_start = 0, datagrams_start = 0;
    // Sums the counters of all connected peers; a peer without stats adds nothing. The counters
    // are not reset here, so the window callback calls this at both ends and subtracts.
    auto wire = [&](uint64_t& bytes, uint64_t& datagrams) {
        bytes = datagrams = 0;
        for (uint32_t p : peers) {
            if (const Connection::Stats* s = host.stats_of(p)) {
                bytes += s->bytes_sent + s->bytes_received;
                datagrams += uint64_t(s->datagrams_sent) + s->datagrams_received;
            }
        }
    };
    Figures result;
    uint64_t messages = 0, payload = 0;
    result = run_server(
        seconds, ready, stop,
        [&](double now, uint64_t tick, bool measuring) {
            events.clear();
            host.poll(now, events);
            for (const Event& e : events) {
                if (e.kind == Event::connected) peers.push_back(e.peer);
                if (e.kind == Event::message && measuring) {
                    ++messages;
                    payload += e.data.size();
                }
            }
            // The clients count themselves connected, so this waits for their side of the
            // handshake as well as the server's. Storing true again on later ticks changes
            // nothing.
            if (connected.load() == clients) ready.store(true);
            if (tick % kSnapshotEvery == 0) {
                const auto snapshot = noise(kSnapshot, rng);
                for (uint32_t p : peers) host.send(p, snapshot, false);
                // Counted by hand as one message per peer, outside the send loop. Warm-up ticks
                // send the same traffic but leave the counts alone.
                if (measuring) {
                    messages += peers.size();
                    payload += peers.size() * kSnapshot;
                }
            }
            // Gives each peer one chat line per 120 ticks, that is one a second, spread over the
            // ticks. On tick 125 this starts at 5 and serves peers 5, 125, 245 and so on.
            for (size_t i = tick % 120; i < peers.size(); i += 120) {
                host.send(peers[i], std::vector<uint8_t>(kChat, 's'), true);
                if (measuring) {
                    ++messages;
                    payload += kChat;
                }
            }
            host.flush(now);
        },
        [&](bool start, Figures& f) {
            figures = &f;
            uint64_t bytes = 0, datagrams = 0;
            wire(bytes, datagrams);
            if (start) {
                // The wire counters keep running and only their starting values are noted, while
                // the message counts go back to 0. Both are done in the same gap between two
                // ticks, so they cover the same ticks.
                wire_start = bytes;
                datagrams_start = datagrams;
                messages = payload = 0;
            } else {
                f.udp_bytes = bytes - wire_start;
                f.datagrams = datagrams - datagrams_start;
                f.messages = messages;
                f.payload = payload;
            }
        });
    (void)figures;
    // run_server has set `stop` by now, so the client loops end. The threads use `stop`,
    // `connected` and `server` on this stack, so they must finish before the return.
    for (auto& t : threads) t.join();
    return result;
}

// The tick loop alone: what waking up 120 times a second costs this machine's server thread.
double idle_tick_us(double seconds) {
    // No clients are involved, so `ready` starts out true. The call still goes through the
    // warm-up: for 0.5 s of measuring it takes about 1.5 s.
    std::atomic<bool> stop{false}, ready{true};
    const Figures f = run_server(
        seconds, ready, stop, [](double, uint64_t, bool) {}, [](bool, Figures&) {});
    return f.cpu_per_tick_us();
}

// The ENet counterpart of run_ours. Reliable chat goes on channel 0 and unreliable data on channel
// 1, so host and clients are all created with 2 channels.
Figures run_enet(int clients, double seconds) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    // The two zeros mean no limit on incoming or outgoing bandwidth. ENet writes the port it was
    // really given into host->address, which the clients' target address is filled from below.
    ENetHost* host = enet_host_create(&address, size_t(clients + 8), 2, 0, 0);
    if (!host) {
        std::fprintf(stderr, "cannot start the ENet host\n");
        std::exit(1);
    }
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = host->address.port;
    std::atomic<bool> stop{false}, ready{false};
    std::atomic<int> connected{0};

    std::vector<std::thread> threads;
    const int per = (clients + kClientThreads - 1) / kClientThreads;
    for (int t = 0; t < kClientThreads; ++t) {
        const int first = t * per;
        const int count = std::max(0, std::min(per, clients - first));
        threads.emplace_back([&, first, count] {
            std::vector<ENetHost*> hosts;
            std::vector<ENetPeer*> peers;
            std::vector<bool> up(size_t(count), false);
            for (int i = 0; i < count; ++i) {
                // One ENet host per client, so every client has a socket of its own and the server
                // sees N separate addresses, as in run_ours.
                hosts.push_back(enet_host_create(nullptr, 1, 2, 0, 0));
                peers.push_back(enet_host_connect(hosts.back(), &server, 2, 0));
            }
            run_clients(first, count, stop, [&](int first_id, int n, uint64_t frame, double) {
                for (int i = 0; i < n; ++i) {
                    ENetHost* h = hosts[size_t(i)];
                    ENetEvent event;
                    // With a timeout of 0 this never waits. It returns one event at a time, so it
                    // is called until there are none left.
                    while (enet_host_service(h, &event, 0) > 0) {
                        if (event.type == ENET_EVENT_TYPE_CONNECT && !up[size_t(i)]) {
                            up[size_t(i)] = true;
                            ++connected;
                        }
                        // A received packet belongs to whoever takes the event, so it has to be
                        // destroyed here or it leaks.
                        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                    }
                    // ENet refuses a send to a peer that is not connected and then leaves the
                    // packet with the caller, so nothing is created before the connection is up.
                    if (!up[size_t(i)]) continue;
                    const int id = first_id + i;
                    if (frame % 2 == 0) {
                        std::vector<uint8_t> input(kInput, uint8_t(id));
                        // enet_packet_create copies the bytes, so the local vector may go at the
                        // end of the block. Once the send is accepted the packet is ENet's to
                        // free. Flags of 0 make it unreliable.
                        enet_peer_send(peers[size_t(i)], 1, enet_packet_create(input.data(), input.size(), 0));
                    }
                    if (frame % 120 == uint64_t(id % 120)) {
                        std::vector<uint8_t> chat(kChat, 'c');
                        enet_peer_send(peers[size_t(i)], 0,
                                       enet_packet_create(chat.data(), chat.size(), ENET_PACKET_FLAG_RELIABLE));
                    }
                    enet_host_flush(h);
                }
            });
            for (ENetHost* h : hosts) enet_host_destroy(h);
        });
    }

    std::vector<ENetPeer*> peers;
    std::mt19937 rng(1);
    uint64_t messages = 0, payload = 0;
    Figures result = run_server(
        seconds, ready, stop,
        [&](double, uint64_t tick, bool measuring) {
            ENetEvent event;
            while (enet_host_service(host, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) peers.push_back(event.peer);
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    if (measuring) {
                        ++messages;
                        payload += event.packet->dataLength;
                    }
                    enet_packet_destroy(event.packet);
                }
            }
            if (connected.load() == clients) ready.store(true);
            if (tick % kSnapshotEvery == 0) {
                const auto snapshot = noise(kSnapshot, rng);
                for (ENetPeer* p : peers) {
                    enet_peer_send(p, 1, enet_packet_create(snapshot.data(), snapshot.size(), 0));
                }
                if (measuring) {
                    messages += peers.size();
                    payload += peers.size() * kSnapshot;
                }
            }
            for (size_t i = tick % 120; i < peers.size(); i += 120) {
                std::vector<uint8_t> chat(kChat, 's');
                enet_peer_send(peers[i], 0,
                               enet_packet_create(chat.data(), chat.size(), ENET_PACKET_FLAG_RELIABLE));
                if (measuring) {
                    ++messages;
                    payload += kChat;
                }
            }
            enet_host_flush(host);
        },
        [&](bool start, Figures& f) {
            if (start) {
                // ENet adds to these totals until someone resets them, so zeroing them here leaves
                // just the window's traffic at the end. Its "packets" are whole UDP datagrams, not
                // the messages inside them, so they compare with the datagram counts of run_ours.
                host->totalSentData = host->totalReceivedData = 0;
                host->totalSentPackets = host->totalReceivedPackets = 0;
                messages = payload = 0;
            } else {
                // The totals are 32-bit; widening one first makes the sum 64-bit, so adding the
                // two cannot wrap.
                f.udp_bytes = uint64_t(host->totalSentData) + host->totalReceivedData;
                f.datagrams = uint64_t(host->totalSentPackets) + host->totalReceivedPackets;
                f.messages = messages;
                f.payload = payload;
            }
        });
    for (auto& t : threads) t.join();
    enet_host_destroy(host);
    return result;
}

// A crowd connecting at once: N clients' Connect datagrams wait in the host's socket, then one
// poll takes them all (answering each); their first data datagrams wait in turn, and one poll
// takes those (making each peer) and one flush sends each new connection's first datagram. The
// server thread's CPU for each: the first host (its memory fresh from the system) and the lowest
// of `rounds` fresh hosts.
struct Burst {
    double connect_us = 0;
    double poll_us = 0;
    double flush_us = 0;
};

// Everything runs on the calling thread, clients included, so the clients' work has to be kept
// outside the timed stretches. Returns the first round's figures and the lowest ones.
std::pair<Burst, Burst> connect_burst(int clients, int rounds) {
    // The huge start values lose to any real measurement in the first std::min. Each of the three
    // figures takes its own minimum, so `best` may combine different rounds.
    Burst first{}, best{1e18, 1e18, 1e18};
    for (int round = 0; round < rounds; ++round) {
        Host host;
        host.max_accepts_per_minute = 0;
        host.max_peers_per_ip = 0;
        if (!host.start(0, uint32_t(clients + 8), 25, kLocal)) return {first, best};
        const Address server{kLocal, host.local_port()};
        std::vector<std::unique_ptr<UdpSocket>> sockets;
        for (int i = 0; i < clients; ++i) {
            sockets.push_back(std::make_unique<UdpSocket>());
            if (!sockets.back()->open(0, kLocal, false)) return {first, best};
            // Builds the Connect datagram by hand: 4 bytes of magic, the kind, a 32-bit number
            // that differs for each client, and the 25 that the host was started with; 13 bytes in
            // all.
            std::vector<uint8_t> d(kMagic, kMagic + 4);
            d.push_back(kConnect);
            put(d, uint32_t(i + 1));
            put(d, uint32_t(25));
            sockets.back()->send_to(server, d.data(), d.size());
        }
        std::vector<Event> events;
        // Both polls, the flush and the clients' connections share this one time, so no
        // clock-driven work comes due between the steps.
        const double now = eng::clock_seconds();
        const double c0 = thread_cpu();
        host.poll(now, events);
        const double c1 = thread_cpu();
        // Each client answers its accept with its connection's first datagram.
        std::vector<std::vector<uint8_t>> built;
        for (auto& socket : sockets) {
            uint8_t buffer[kReceiveBuffer];
            Address from;
            int n = -1;
            // Tries again while nothing has come or the datagram is shorter than 13 bytes, up to
            // 100000 times. A client with no accept is skipped, and the count check after the
            // flush reports it.
            for (int tries = 0; n < 13 && tries < 100000; ++tries) n = socket->receive(from, buffer, sizeof buffer);
            if (n < 13 || buffer[4] != kAccept) continue;
            Reader r(buffer, size_t(n));
            // Skips the 4 bytes of magic, the kind and 4 more bytes. The connection's id is read
            // from bytes 9 to 12, which is where the least length of 13 comes from.
            r.position = 9;
            Connection connection(r.read<uint32_t>(), now);
            built.clear();
            connection.build_datagrams(now, built);
            for (const auto& d : built) socket->send_to(server, d.data(), d.size());
        }
        // A fresh reading: the CPU spent since c1, on reading the accepts and sending the clients'
        // data from this same thread, is in none of the figures.
        const double c2 = thread_cpu();
        host.poll(now, events);
        const double c3 = thread_cpu();
        host.flush(now);
        const double c4 = thread_cpu();
        // A round with missing connections is still counted, but its cost is for a smaller crowd.
        // The warning goes to stderr so that the table on stdout stays whole.
        if (events.size() != size_t(clients)) std::fprintf(stderr, "burst: %zu connections\n", events.size());
        const Burst b{(c1 - c0) * 1e6, (c3 - c2) * 1e6, (c4 - c3) * 1e6};
        if (round == 0) first = b;
        best.connect_us = std::min(best.connect_us, b.connect_us);
        best.poll_us = std::min(best.poll_us, b.poll_us);
        best.flush_us = std::min(best.flush_us, b.flush_us);
    }
    return {first, best};
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    std::vector<int> counts;
    if (argc > 1) seconds = std::atof(argv[1]);
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {16, 64, 256, 512};
    if (enet_initialize() != 0) return 1;
    // The main thread is the server thread: it runs run_server, idle_tick_us and connect_burst, so
    // thread_cpu() and t_socket_calls read its counters.
    pthread_setname_np(pthread_self(), "bench-server");

    int repeat = 1;
    // Text that is not a number reads as 0 and becomes one run.
    if (const char* r = std::getenv("LKV_BENCH_REPEAT")) repeat = std::max(1, std::atoi(r));
    const char* only = std::getenv("LKV_BENCH_ONLY");
    // With the variable unset both sides run; a value other than "ours" or "enet" runs neither.
    const bool run_a = !only || std::string_view(only) == "ours";
    const bool run_b = !only || std::string_view(only) == "enet";
    std::printf("%5s %-5s %10s %10s %9s %12s %12s %12s %9s %9s %11s %10s\n", "N", "lib", "msgs/s",
                "dgrams/s", "us/tick", "us/message", "us/msg-idle", "wire/pay", "+IP/pay",
                "ticks", "dgrams/tick", "calls/tick");
    // The machine's own cost of an empty tick, lowest seen; measured between the runs so that
    // it sees the same load as they do.
    double idle = 1e9;
    for (int n : counts) {
        Figures ours, enet;
        for (int k = 0; k < repeat; ++k) {
            idle = std::min(idle, idle_tick_us(0.5));
            const Figures a = run_a ? run_ours(n, seconds) : Figures{};
            const Figures b = run_b ? run_enet(n, seconds) : Figures{};
            // Keeps the whole set of figures from the run with the lowest CPU per message, so the
            // columns of a row belong to one run. The first run is taken whatever its value, which
            // also covers a side that was not run.
            if (k == 0 || a.cpu_per_message_us() < ours.cpu_per_message_us()) ours = a;
            if (k == 0 || b.cpu_per_message_us() < enet.cpu_per_message_us()) enet = b;
        }
        // CPU per message once the idle tick is taken away.
        auto marginal = [&](const Figures& f) {
            // For example with 100 us a tick, an idle tick of 10 us and 50 messages a tick, this
            // gives (100 - 10) / 50 = 1.8 us a message, where the plain figure is 2.0.
            return f.messages ? (f.cpu / double(f.ticks) - idle * 1e-6) * double(f.ticks) /
                                    double(f.messages) * 1e6
                              : 0.0;
        };
        for (const auto& [name, f] : {std::pair{"ours", ours}, std::pair{"enet", enet}}) {
            std::printf("%5d %-5s %10.0f %10.0f %9.1f %12.3f %12.3f %12.4f %9.4f %9llu %11.1f %10.1f\n", n,
                        name, double(f.messages) / f.seconds, double(f.datagrams) / f.seconds,
                        f.cpu_per_tick_us(), f.cpu_per_message_us(), marginal(f),
                        f.udp_per_payload(), f.ip_per_payload(),
                        static_cast<unsigned long long>(f.ticks), f.datagrams_per_tick(), f.calls_per_tick());
        }
        // Each ratio is ours over ENet's, so a value below 1 means that this transport costs or
        // sends less.
        std::printf("%5d ratio %10s %10.3f %9.2f %12.2f %12.2f %12.3f %9.3f\n", n, "",
                    ours.seconds > 0 && enet.datagrams
                        ? double(ours.datagrams) / ours.seconds / (double(enet.datagrams) / enet.seconds)
                        : 0.0,
                    ours.cpu_per_tick_us() / enet.cpu_per_tick_us(),
                    ours.cpu_per_message_us() / enet.cpu_per_message_us(),
                    marginal(ours) / marginal(enet), ours.udp_per_payload() / enet.udp_per_payload(),
                    ours.ip_per_payload() / enet.ip_per_payload());
        // Output to a pipe or a file is buffered in full, so without this the rows for one N would
        // not show until much later.
        std::fflush(stdout);
    }
    std::printf("idle tick: %.1f us of server CPU (sleep and wake-up alone, lowest seen)\n", idle);
    for (int n : counts) {
        // Runs five fresh hosts for each count, whatever LKV_BENCH_ONLY says.
        const auto [first, best] = connect_burst(n, 5);
        for (const auto& [what, b] : {std::pair{"first", first}, std::pair{"lowest of 5", best}}) {
            std::printf("connect burst %d, %s: connects %.0f us (%.1f us each), first data %.0f us (%.1f us a "
                        "connection), first flush %.0f us (%.1f us a connection)\n",
                        n, what, b.connect_us, b.connect_us / n, b.poll_us, b.poll_us / n, b.flush_us,
                        b.flush_us / n);
        }
    }
    enet_deinitialize();
    return 0;
}
