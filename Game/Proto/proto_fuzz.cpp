// libFuzzer target: the input, behind every message code in turn, goes through that message's
// decoder. Nothing may read out of bounds or allocate from an unchecked count, and whatever is
// taken must encode to bytes that decode to the same record.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_proto && build-fuzz/Game/Proto/fuzz_proto corpus/ -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Game/Proto/proto.h"

namespace {

using namespace lkv::proto;

void check(bool ok) {
    if (!ok) std::abort();
}

// Records whose writer leaves a field out on purpose.
template <class T>
void as_sent(T&) {}
void as_sent(RoomState& m) { m.settings.password.clear(); }
void as_sent(MatchLoad& m) { m.settings.password.clear(); }

template <class T>
void try_as(const uint8_t* data, size_t size, std::vector<uint8_t>& buffer) {
    buffer.assign(1, static_cast<uint8_t>(T::kCode));
    buffer.insert(buffer.end(), data, data + size);
    T first{};
    if (!decode(buffer, first)) return;
    as_sent(first);
    const std::vector<uint8_t> again = encode(first);
    if constexpr (!IgnoresRest<T>) check(again.size() <= buffer.size());
    T second{};
    check(decode(again, second));
    check(second == first);
}

template <class... T>
void try_all(MessageList<T...>, const uint8_t* data, size_t size) {
    std::vector<uint8_t> buffer;
    (try_as<T>(data, size, buffer), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try_all(AllMessages{}, data, size);
    return 0;
}
