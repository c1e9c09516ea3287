#pragma once
// Byte building for the map readers' tests: files laid out by hand, field by field, with the
// offsets the format gives checked as they are written (no writer of the fixture library).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv1::data::test {

struct Bytes {
    std::vector<uint8_t> b;

    size_t size() const { return b.size(); }
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& f32s(std::initializer_list<float> vs) {
        for (float v : vs) f32(v);
        return *this;
    }
    // A NUL-padded text field of `width` bytes.
    Bytes& name(const std::string& text, size_t width) {
        for (size_t i = 0; i < width; ++i) b.push_back(i < text.size() ? uint8_t(text[i]) : 0);
        return *this;
    }
    Bytes& fill(size_t count, uint8_t v = 0) {
        b.insert(b.end(), count, v);
        return *this;
    }
    void put_u32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    void put_f32(size_t at, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put_u32(at, bits);
    }
};

}  // namespace kv1::data::test
