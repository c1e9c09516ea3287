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

// One builder per record that several tests build. Each field holds a value of its own, so that
// golden bytes catch two fields swapped; a test that needs edge values changes its copy.

inline lkv::proto::Profile counted_profile() {
    return {
        .account = 0x0102030405060708ull,
        .code_name = "R",
        .xp = 1,
        .sp = 2,
        .kills = 3,
        .deaths = 4,
        .wins = 5,
        .losses = 6,
        .headshots = 7,
        .matches = 8,
        .force = 9,
        .loadout = {.weapons = {1, 2, 3, 4, 5, 6}},
        .sp_charge = 100,
        .clan = "C",
        .clan_mark = {2, 3, 4, {{5, 6, 7, 8, 9, 0x010A, 11, 12, 13, 14, 15}}},
        .role = 0x10,
        .name_colour = 0x11,
        .clan_colour = 0x12,
        .fake_rank = 0x13,
        .forfeits = 20,
        .team_kills = 21,
        .missions = 22,
        .attended = 23,
        .rounds = 24,
        .survived = 25,
        .shots = 26,
        .hits = 27,
        .server_role = 0x1C,
        .global_role = 0x1D,
        .revision = 30,
    };
}

inline lkv::proto::RoomState::Seat counted_seat() {
    return {
        .peer = 0x80000001,
        .code_name = "B",
        .xp = -2,
        .team = 1,
        .slot = 2,
        .ready = 3,
        .host = true,
        .force = 4,
        .loadout = {.weapons = {1, 2, 3, 4, 5, 6}},
        .ping = 0x0123,
        .clan = "C",
        .clan_mark = {5, 6, 7, {{8, 9, 10, 11, 12, 0x0102, 13, 14, 15, 16, 17}}},
        .name_colour = 0x12,
        .clan_colour = 0x13,
        .parts = {0xC001, 5},
    };
}

inline lkv::proto::RoomSummary counted_room() {
    return {
        .room = 0x0102,
        .title = "T",
        .mode = 4,
        .map = "m",
        .host = "H",
        .players = 5,
        .limit = 8,
        .playing = 2,
        .locked = true,
        .join_in_progress = false,
        .observer_seats = true,
        .daylight = 1,
        .no_sniper = false,
        .clan_room = true,
        .red_clan = "R",
        .blue_clan = "",
    };
}

}  // namespace proto_test
