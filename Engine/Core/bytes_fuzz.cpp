// libFuzzer target: the input's first bytes choose a sequence of reads over the rest. No read
// may leave the range, a set flag stays set, and every value read while the flag is clear
// writes back to the bytes it came from (varints: to the same value).
#include "Engine/Core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using eng::net::Reader;

// Aborts by itself rather than through assert, so the checks also hold in builds that define
// NDEBUG.
void check(bool ok) {
    if (!ok) std::abort();
}

template <class T>
void read_fixed(Reader& r) {
    const uint64_t start = r.position;
    const bool was_failed = r.failed;
    const T value = r.read<T>();
    // A fresh failure must give a zero value and leave the position at the end. A reader that had
    // already failed may still read bytes that fit, so nothing is checked for it.
    if (r.failed && !was_failed) {
        check(value == T{} && r.position == r.size);
        return;
    }
    if (r.failed) return;
    std::vector<uint8_t> out;
    eng::net::put(out, value);
    check(out.size() == sizeof(T) && r.position == start + sizeof(T));
    // Bytes are compared, not values, so a NaN passes. Bool is left out because several bytes read
    // as true and they cannot all be written back as they were.
    if constexpr (!std::is_same_v<T, bool>) check(std::memcmp(out.data(), r.data + start, sizeof(T)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t op_count = data[0] % 32;
    // Keeps size - 1 - op_count below from wrapping. With a first byte of 33, op_count is 1 and at
    // least two bytes are needed.
    if (size < 1 + op_count) return 0;
    const uint8_t* ops = data + 1;
    Reader r(data + 1 + op_count, size - 1 - op_count);

    for (size_t i = 0; i < op_count; ++i) {
        const uint8_t op = ops[i];
        const bool was_failed = r.failed;
        switch (op % 12) {
        case 0: read_fixed<uint8_t>(r); break;
        case 1: read_fixed<int16_t>(r); break;
        case 2: read_fixed<uint32_t>(r); break;
        case 3: read_fixed<int64_t>(r); break;
        case 4: read_fixed<float>(r); break;
        case 5: read_fixed<double>(r); break;
        case 6: read_fixed<bool>(r); break;
        case 7: {
            const uint64_t start = r.position;
            const uint64_t v = r.varint();
            if (!r.failed) {
                // Nine groups of seven bits carry 63 bits and a tenth byte carries the last one.
                check(r.position > start && r.position - start <= 10);
                std::vector<uint8_t> out;
                eng::net::put_varint(out, v);
                Reader again(out);
                check(again.varint() == v && !again.failed && again.position == out.size());
            }
            break;
        }
        case 8:
        case 9: {
            // Op 92 lands in case 8 and gives a limit of 5 (92 >> 4). Case 9 has no limit, so only
            // the bytes left can stop a huge count.
            const uint64_t max = op % 12 == 8 ? op >> 4 : UINT64_MAX;
            const uint64_t start = r.position;
            const std::string s = r.string(max);
            check(s.size() <= max);
            if (!r.failed) {
                check(r.position >= start + s.size());
                check(std::memcmp(s.data(), r.data + r.position - s.size(), s.size()) == 0);
                std::vector<uint8_t> out;
                eng::net::put_string(out, s);
                Reader again(out);
                check(again.string(s.size()) == s && !again.failed);
            } else if (!was_failed) {
                check(s.empty());
            }
            break;
        }
        case 10: {
            const eng::Vec3 v = r.vec3();
            if (!r.failed) {
                std::vector<uint8_t> out;
                eng::net::put_vec3(out, v);
                check(out.size() == 12 && std::memcmp(out.data(), r.data + r.position - 12, 12) == 0);
            }
            break;
        }
        case 11:
            // Callers may move the position themselves, even past the end.
            r.position = op >> 4;
            // Goes on with the loop, past the range check below, since the new position may lie
            // beyond the end until the next read.
            continue;
        }
        check(!was_failed || r.failed);
        check(r.position <= r.size);
    }
    return 0;
}
