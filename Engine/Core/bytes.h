#pragma once
// The byte reader and appenders under every binary format: little-endian fixed-width fields,
// base-128 varints of at most 10 bytes, varint-counted strings, NUL-padded text fields and raw
// byte runs. A reader carries one failure flag that stays set once a read falls short, so a long
// parse may check it once at the end; a failed read yields zero or empty, moves to the end and
// never touches memory outside its range.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Engine/Core/vec3.h"

namespace eng {

static_assert(std::endian::native == std::endian::little, "the wire is little-endian");

template <class T>
concept WireScalar = std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 ||
                                                 sizeof(T) == 4 || sizeof(T) == 8);

struct ByteReader {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    bool failed = false;

    ByteReader() = default;
    ByteReader(const uint8_t* d, uint64_t n) : data(d), size(n) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : data(bytes.data()), size(bytes.size()) {}

    uint64_t left() const { return position < size ? size - position : 0; }

    template <WireScalar T>
    T read() {
        if (!fits(sizeof(T))) return T{};
        T value;
        if constexpr (std::is_same_v<T, bool>) {
            value = data[position] != 0;
        } else {
            std::memcpy(&value, data + position, sizeof(T));
        }
        position += sizeof(T);
        return value;
    }

    uint64_t varint();
    std::string string(uint64_t max);
    Vec3 vec3() {
        float x = read<float>(), y = read<float>(), z = read<float>();
        return {x, y, z};
    }

    // Moves on by count bytes.
    void skip(uint64_t count) {
        if (fits(count)) position += count;
    }
    // The next count bytes, in place; empty when they are not all there.
    std::span<const uint8_t> take(uint64_t count) {
        if (!fits(count)) return {};
        std::span<const uint8_t> run(data + position, static_cast<size_t>(count));
        position += count;
        return run;
    }
    // Fills out with its size in raw bytes (a fixed-width byte array, a run of packed records);
    // zero-filled when they are not all there.
    template <class T, size_t Extent>
        requires std::is_trivially_copyable_v<T>
    void read_into(std::span<T, Extent> out) {
        if (out.empty()) return;
        const std::span<const uint8_t> run = take(out.size_bytes());
        if (run.empty()) {
            std::memset(static_cast<void*>(out.data()), 0, out.size_bytes());
            return;
        }
        std::memcpy(static_cast<void*>(out.data()), run.data(), run.size());
    }
    // A field of width bytes holding a text up to its first NUL (all of it without one).
    std::string fixed_string(uint64_t width);

private:
    // Whether count bytes are left; if not, the reader fails and moves to the end.
    bool fits(uint64_t count) {
        if (left() >= count) return true;
        failed = true;
        position = size;
        return false;
    }
};

// The transport and the game protocol know the reader by its wire name; the appenders that
// write what it reads live beside it.
namespace net {
using Reader = ByteReader;
using eng::WireScalar;

template <WireScalar T>
void put(std::vector<uint8_t>& out, T value) {
    uint8_t bytes[sizeof(T)];
    if constexpr (std::is_same_v<T, bool>) {
        bytes[0] = value ? 1 : 0;
    } else {
        std::memcpy(bytes, &value, sizeof(T));
    }
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void put_varint(std::vector<uint8_t>& out, uint64_t value);
void put_string(std::vector<uint8_t>& out, std::string_view text);
void put_vec3(std::vector<uint8_t>& out, const Vec3& v);

}  // namespace net

}  // namespace eng
