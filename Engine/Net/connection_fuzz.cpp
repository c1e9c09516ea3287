// Feeds arbitrary data datagrams, interleaved with sends, clock steps and round trips through a
// well-behaved peer, to a connection.
//
// Build (clang): cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   with CC=clang CXX=clang++, then cmake --build build-fuzz --target fuzz_connection
// Run: build-fuzz/Engine/Net/fuzz_connection corpus_dir -max_total_time=300
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Engine/Net/transport.h"

using eng::net::Connection;
using eng::net::Reader;

namespace {

constexpr uint32_t kId = 0x1234567;

void feed(Connection& c, const uint8_t* body, size_t n, double now) {
    std::vector<uint8_t> d(eng::net::kMagic, eng::net::kMagic + 4);
    d.push_back(eng::net::kData);
    eng::net::put(d, kId);
    d.insert(d.end(), body, body + n);
    Reader r(d.data(), d.size());
    r.position = 9;
    c.receive(r, d.size(), now);
}

// Delivers what one side builds to the other, dropping those the mask says.
void exchange(Connection& from, Connection& to, double now, uint8_t drop_mask) {
    std::vector<std::vector<uint8_t>> out;
    from.build_datagrams(now, out);
    if (out.size() > 32) abort();
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].size() > eng::net::kDatagramMax) abort();
        if (drop_mask & (1u << (i % 8))) continue;
        feed(to, out[i].data() + 9, out[i].size() - 9, now);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Connection a(kId, 0), b(kId, 0);
    double now = 0;
    Reader in(data, size);
    std::vector<uint8_t> message;
    while (in.left() > 0) {
        const uint8_t op = in.read<uint8_t>();
        switch (op % 6) {
            case 0: {  // a datagram from the wire, any bytes
                const size_t n = std::min<size_t>(in.read<uint16_t>() % 2040, in.left());
                feed(a, in.data + in.position, n, now);
                in.position += n;
                break;
            }
            case 1: {  // a message from the owner
                // Up to 66,300 bytes: across the 65,536 limit, but mostly small.
                const size_t n = size_t(in.read<uint8_t>()) * (op & 0x80 ? 260 : 3);
                (op & 0x40 ? a : b).send(std::vector<uint8_t>(n, op), (op & 0x20) != 0);
                break;
            }
            case 2:
                now += in.read<uint8_t>() * 0.004;
                break;
            case 3:
                exchange(a, b, now, in.read<uint8_t>());
                break;
            case 4:
                exchange(b, a, now, in.read<uint8_t>());
                break;
            case 5:
                while (a.take_message(message)) {
                }
                while (b.take_message(message)) {
                    if (message.size() > eng::net::kMessageMax) abort();
                }
                break;
        }
    }
    return 0;
}
