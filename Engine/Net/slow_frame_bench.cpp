// Where a slow client frame puts the ping: a host ticks 120 times a second on its own thread (the
// server on This PC), sending a 600-byte snapshot 30 times a second; one client runs frames of a
// set length (the frame's work is busy time, so on shared cores it competes with the host) and
// reads its connection at the frame's start and sends at its end, as the game's frame does. Each
// row is one way of stamping the frame's sends:
//   frame start   the sends carry the time the frame began (the clock read once per frame)
//   send time     the sends carry the time they go out
//   arrival      as "send time", and each datagram read is taken at the time the system
//                stamped its arrival (Client::arrival_times) instead of at the poll
// and gives the client's round-trip figure (the net graph's ping) after a settling second.
//
//   bench_slow_frame [seconds per row] [frame ms...]     (defaults: 4, and 16 60 100)
// Run it under `taskset -c 0,1` to share two cores as a loaded machine does.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Net/client.h"
#include "Engine/Net/host.h"

namespace {

using namespace eng::net;

constexpr uint32_t kVersion = 7;

void busy_until(double end) {
    volatile uint64_t spin = 0;
    while (eng::clock_seconds() < end) spin = spin + 1;
}

struct Row {
    double ping_ms = 0;     // the client's smoothed round trip at the end
    double longest_ms = 0;  // its highest value after the settling second
    int frames = 0;
};

enum Stamp { stamp_frame_start, stamp_send, stamp_arrival };
const char* const kStampNames[] = {"frame start", "send time", "arrival"};

Row run(double seconds, double frame_ms, Stamp stamp) {
    Host host;
    Row row;
    if (!host.start(0, 4, kVersion, 0x7F000001)) return row;
    const uint16_t port = host.local_port();
    std::atomic<bool> stop{false};
    std::thread server([&] {
        std::vector<Event> events;
        std::vector<uint8_t> snapshot(600, 0x5A);
        double next_snapshot = 0;
        std::vector<uint32_t> peers;
        while (!stop.load()) {
            const double now = eng::clock_seconds();
            events.clear();
            host.poll(now, events);
            for (const Event& e : events) {
                if (e.kind == Event::connected) peers.push_back(e.peer);
            }
            if (now >= next_snapshot) {
                for (const uint32_t peer : peers) host.send(peer, snapshot, false);
                next_snapshot = now + 1.0 / 30;
            }
            host.flush(now);
            eng::sleep_precise(1.0 / 120 - (eng::clock_seconds() - now));
        }
    });
    Client client;
    client.arrival_times = stamp == stamp_arrival;
    Address to;
    to.ip = 0x7F000001;
    to.port = port;
    const double start = eng::clock_seconds();
    client.connect(to, kVersion, start);
    std::vector<Event> events;
    std::vector<uint8_t> input(40, 1);
    while (eng::clock_seconds() - start < seconds) {
        const double frame_start = eng::clock_seconds();
        events.clear();
        client.poll(frame_start, events);
        client.send(input, false);
        busy_until(frame_start + frame_ms / 1000.0);
        client.flush(stamp == stamp_frame_start ? frame_start : eng::clock_seconds());
        ++row.frames;
        if (const Connection* c = client.connection(); c && frame_start - start > 1.0) {
            row.ping_ms = c->stats().rtt * 1000.0;
            row.longest_ms = std::max(row.longest_ms, row.ping_ms);
        }
    }
    stop.store(true);
    server.join();
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    std::vector<double> frames;
    for (int i = 2; i < argc; ++i) frames.push_back(std::atof(argv[i]));
    if (frames.empty()) frames = {16, 60, 100};
    std::printf("%-10s %-12s %10s %12s %8s\n", "frame ms", "stamp", "ping ms", "highest ms", "frames");
    for (const double f : frames) {
        for (const Stamp stamp : {stamp_frame_start, stamp_send, stamp_arrival}) {
            const Row r = run(seconds, f, stamp);
            std::printf("%-10.0f %-12s %10.1f %12.1f %8d\n", f, kStampNames[stamp], r.ping_ms, r.longest_ms, r.frames);
        }
    }
    return 0;
}
