#pragma once
// Helpers shared by the protocol tests: hex bytes, and the round trip every message must pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Proto/proto.h"

namespace proto_test {

using Bytes = std::vector<uint8_t>;

// "01 0a ff" -> {1, 10, 255}; spaces and line breaks are ignored.
inline Bytes hex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    EXPECT_EQ(high, -1) << "odd number of hex digits";
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A varint-counted string as the wire carries it.
inline Bytes str(std::string_view s) {
    Bytes out;
    eng::net::put_string(out, s);
    return out;
}

// A default record changed by f: for the few fields a case sets.
template <class T, class F>
T with(F&& f) {
    T value{};
    f(value);
    return value;
}

template <class T>
bool decodes(const Bytes& bytes) {
    T value{};
    return lkv::proto::decode(bytes, value);
}

// Encode, decode and compare; decode then encode gives the same bytes; every shorter prefix and
// one extra byte are refused (a code-only message whose receiver ignores the rest excepted).
template <class T>
void check_round_trip(const T& message) {
    using namespace lkv::proto;
    const Bytes bytes = encode(message);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(T::kCode));
    if constexpr (FixedSize<T>) {
        EXPECT_EQ(bytes.size(), lkv::proto::kFixedSize<T>);
    }
    T back{};
    ASSERT_TRUE(decode(bytes, back));
    EXPECT_TRUE(back == message);
    EXPECT_EQ(encode(back), bytes);
    if constexpr (!IgnoresRest<T>) {
        // Every prefix of a small message; of a large one the first and last 512 and a spread
        // between, which keeps the test fast under the sanitizers.
        const size_t size = bytes.size();
        const size_t step = size <= 4096 ? 1 : size / 512;
        for (size_t n = 0; n < size; n += (n < 512 || n + 512 >= size) ? 1 : step) {
            T prefix{};
            EXPECT_FALSE(decode(std::span<const uint8_t>(bytes.data(), n), prefix))
                << "a prefix of " << n << " bytes was taken";
        }
        Bytes longer = bytes;
        longer.push_back(0);
        EXPECT_FALSE(decodes<T>(longer)) << "a trailing byte was taken";
    }
    Bytes wrong_code = bytes;
    wrong_code[0] = static_cast<uint8_t>(wrong_code[0] + 1);
    EXPECT_FALSE(decodes<T>(wrong_code));
}

struct RoundTrip {
    std::string name;
    std::function<void()> run;
};

template <class T>
RoundTrip round_trip(std::string name, T message) {
    return {std::move(name), [m = std::move(message)] { check_round_trip(m); }};
}

inline void run_all(const std::vector<RoundTrip>& cases) {
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// Golden bytes: the encoder gives exactly these, and they decode to the record.
struct Golden {
    std::string name;
    std::function<void()> run;
};

template <class T>
Golden golden(std::string name, T message, Bytes expected) {
    return {std::move(name), [m = std::move(message), e = std::move(expected)] {
                EXPECT_EQ(lkv::proto::encode(m), e);
                T back{};
                ASSERT_TRUE(lkv::proto::decode(e, back));
                EXPECT_TRUE(back == m);
            }};
}

inline void run_all(const std::vector<Golden>& cases) {
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

}  // namespace proto_test
