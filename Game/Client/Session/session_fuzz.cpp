// libFuzzer target: a game server's messages, in any order and any state, go through the
// session's dispatch. Nothing may crash, read out of bounds or grow without bound.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_session && build-fuzz/Game/Client/Session/fuzz_session -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Game/Client/Session/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    lkv::Session s;
    // The first byte picks where the session stands: on the join road or joined.
    s.state = data[0] % 2 ? lkv::Session::OnServer : lkv::Session::Connected;
    s.own_id = 5;
    size_t at = 1;
    std::vector<uint8_t> message;
    // Each message: a length byte, then that many bytes (code first).
    while (at < size) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        message.assign(data + at, data + at + take);
        at += take;
        if (!message.empty()) s.dispatch(message);
    }
    return 0;
}
