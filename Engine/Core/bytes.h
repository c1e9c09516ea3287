#pragma once
// The byte reader and appenders under every binary format: little-endian fixed-width fields,
// base-128 varints of at most 10 bytes, varint-counted strings. A reader carries one failure flag;
// a failed read yields zero or empty and never touches memory outside its range.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Engine/Core/vec3.h"

namespace eng::net {

static_assert(std::endian::native == std::endian::little, "the wire is little-endian");

template <class T>
concept WireScalar = std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 ||
                                                 sizeof(T) == 4 || sizeof(T) == 8);

struct Reader {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    bool failed = false;

    Reader() = default;
    Reader(const uint8_t* d, uint64_t n) : data(d), size(n) {}
    explicit Reader(std::span<const uint8_t> bytes) : data(bytes.data()), size(bytes.size()) {}

    uint64_t left() const { return position < size ? size - position : 0; }

    template <WireScalar T>
    T read() {
        if (left() < sizeof(T)) {
            failed = true;
            position = size;
            return T{};
        }
        T value;
        if constexpr (sizeof(T) == 1) {
            if constexpr (std::is_same_v<T, bool>) {
                value = data[position] != 0;
            } else {
                std::memcpy(&value, data + position, 1);
            }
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
};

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

}  // namespace eng::net
