#pragma once
// For benchmarks that race a peer (another library, or the plain system calls underneath):
// runs our code as the measured loop, then the peer as many times, and reports our time over
// the peer's as the counter "vs_<peer>" (below 1: ours is faster). Both sides run back to back
// in one process, so the ratio holds across machines and loads where the absolute times do not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace eng::bench {

template <class Ours, class Peer>
void race(benchmark::State& state, const std::string& peer_name, Ours&& ours, Peer&& peer) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    for (auto _ : state) ours();
    const std::chrono::duration<double> ours_time = clock::now() - start;
    const int64_t runs = state.iterations();
    const auto peer_start = clock::now();
    for (int64_t i = 0; i < runs; ++i) peer();
    const std::chrono::duration<double> peer_time = clock::now() - peer_start;
    if (peer_time.count() > 0) state.counters["vs_" + peer_name] = ours_time.count() / peer_time.count();
}

}  // namespace eng::bench
