// Feeds datagrams from a few addresses to a host without a socket: connects, data and goodbyes
// with the right connection ids, and arbitrary bytes, with clock steps, sends and kicks between.
// Checks that every peer that connected is reported gone at most once.
//
// Build (clang): cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   with CC=clang CXX=clang++, then cmake --build build-fuzz --target fuzz_host
// Run: build-fuzz/Engine/Net/fuzz_host corpus_dir -max_total_time=300
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "Engine/Net/host.h"

using namespace eng::net;

namespace {

const Address kAddresses[4] = {
    {0x0A000001, 1000}, {0x0A000001, 1001}, {0x7F000001, 5}, {0x0A000002, 7}};

struct Watch {
    std::set<uint32_t> live;
    std::set<uint32_t> gone;
    void check(const std::vector<Event>& events) {
        for (const Event& e : events) {
            if (e.kind == Event::connected) {
                if (live.count(e.peer) || gone.count(e.peer)) abort();
                live.insert(e.peer);
            } else if (e.kind == Event::disconnected) {
                if (!live.erase(e.peer) || e.reason.empty()) abort();
                gone.insert(e.peer);
            } else if (e.kind == Event::message) {
                if (!live.count(e.peer) || e.data.size() > kMessageMax) abort();
            } else {
                abort();
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    std::map<uint32_t, uint32_t> ids;  // address index -> connection id from its last accept
    Host host;
    const uint8_t setup = in.read<uint8_t>();
    host.limit_loopback = setup & 1;
    host.max_peers_per_ip = setup & 2 ? 1 : 16;
    host.max_accepts_per_minute = setup & 4 ? 2 : 30;
    host.raw_handler = [](const Address&, std::span<const uint8_t> d) {
        if (d.size() > kReceiveBuffer) abort();
    };
    host.start_unbound(3, 25, [&](const Address& to, std::span<const uint8_t> d) {
        if (d.size() >= 13 && d[4] == kAccept) {
            for (uint32_t i = 0; i < 4; ++i) {
                if (kAddresses[i] == to) {
                    Reader r(d.data(), d.size());
                    r.position = 9;
                    ids[i] = r.read<uint32_t>();
                }
            }
        }
    });
    double now = 50;
    Watch watch;
    std::vector<Event> events;
    std::vector<uint8_t> d;
    while (in.left() > 0) {
        const uint8_t op = in.read<uint8_t>();
        const uint32_t who = (op >> 4) & 3;
        const Address& from = kAddresses[who];
        d.clear();
        switch (op & 7) {
            case 0: {  // any bytes
                const size_t n = std::min<size_t>(in.read<uint16_t>() % 2049, in.left());
                d.assign(in.data + in.position, in.data + in.position + n);
                in.position += n;
                break;
            }
            case 1:  // connect
                d.assign(kMagic, kMagic + 4);
                d.push_back(kConnect);
                put(d, uint32_t(in.read<uint8_t>()));
                put(d, uint32_t(24 + in.read<uint8_t>() % 3));
                break;
            case 2:
            case 3: {  // data or goodbye with the right id, then any bytes
                const size_t n = std::min<size_t>(in.read<uint16_t>() % 2040, in.left());
                d.assign(kMagic, kMagic + 4);
                d.push_back((op & 7) == 2 ? kData : kDisconnect);
                put(d, ids[who]);
                d.insert(d.end(), in.data + in.position, in.data + in.position + n);
                in.position += n;
                break;
            }
            case 4:
                now += in.read<uint8_t>() * 0.1;
                break;
            case 5:
                host.poll(now, events);
                break;
            case 6:
                host.send(in.read<uint8_t>() % 8, std::vector<uint8_t>(in.read<uint16_t>(), op),
                          (op & 0x80) != 0);
                host.flush(now);
                break;
            case 7:
                host.kick(in.read<uint8_t>() % 8, "kicked");
                break;
        }
        if (!d.empty()) host.take_datagram(from, d, now, events);
        watch.check(events);
        events.clear();
    }
    host.poll(now + 100, events);
    watch.check(events);
    if (!watch.live.empty() || host.peer_count() != 0) abort();
    return 0;
}
