/*
 * Converts values to and from wire bytes while holding them to limits. Reader keeps two kinds of
 * failure apart: the stream's own failed flag, and rejected_ for data that was read but is not
 * acceptable. After a refusal its methods return zero or leave the output empty, so a caller must
 * check the outcome before using the record. Writer cuts to the cap instead of failing, and
 * ListPieces sends as many ready-encoded items as a budget allows.
 */
#include "Game/Proto/wire.h"

#include <cmath>

namespace lkv::proto {

// Stores a turn in 65,536 steps: 90 gives 16384, and 270 becomes -90, stored as 49152. NaN and
// infinity give 0.
uint16_t Angle16::encode(float degrees) {
    if (!std::isfinite(degrees)) return 0;
    double a = std::fmod(static_cast<double>(degrees) + 180.0, 360.0);
    // fmod keeps the sign: -270 gives -90 above, then 270 here and 90 after the subtraction.
    if (a < 0) a += 360.0;
    a -= 180.0;
    // std::lround rounds halves away from zero; 179.99.. can reach 32768, which wraps to -180.
    const long v = std::lround(a / 360.0 * 65536.0);
    return static_cast<uint16_t>(static_cast<unsigned long>(v) & 0xFFFF);
}

// The upper half is negative: 49152 is 270, returned as -90.
float Angle16::decode(uint16_t value) {
    double v = static_cast<double>(value) * 360.0 / 65536.0;
    if (v >= 180.0) v -= 360.0;
    return static_cast<float>(v);
}

float Reader::f32() {
    const float v = in_->read<float>();
    if (!std::isfinite(v)) {
        rejected_ = true;
        return 0;
    }
    return v;
}

eng::Vec3 Reader::vec3() {
    const float x = f32();
    const float y = f32();
    const float z = f32();
    return {x, y, z};
}

void Reader::read_string(std::string& field, size_t max) {
    field = in_->string(max);
}

void Reader::read_bytes(std::vector<uint8_t>& out, size_t max) {
    out.clear();
    const uint64_t n = in_->varint();
    if (in_->failed) return;
    // Checked before the pointer is used, so the copy cannot run past the input.
    if (n > max || n > in_->left()) {
        rejected_ = true;
        return;
    }
    const uint8_t* p = in_->data + in_->position;
    out.assign(p, p + n);
    // The copy bypassed the stream's own reads, so the position is moved by hand.
    in_->position += n;
}

size_t Reader::count(size_t cap, size_t min_item_bytes) {
    const uint64_t n = in_->varint();
    if (in_->failed) return 0;
    const uint64_t left = in_->left();
    // Refuses a count the remaining bytes cannot hold: with 2-byte items and 10 bytes left, 5
    // passes and 6 does not. Dividing avoids an overflowing product.
    if (n > cap || (min_item_bytes > 0 && n > left / min_item_bytes)) {
        rejected_ = true;
        return 0;
    }
    return static_cast<size_t>(n);
}

void Reader::read_u16_list(std::vector<uint16_t>& out, size_t cap) {
    read_list(out, cap, 2, [](Reader& r, uint16_t& v) { v = r.u16(); });
}

void Reader::read_string_list(std::vector<std::string>& out, size_t cap, size_t max_length) {
    // The minimum of 1 is the length byte of an empty string.
    read_list(out, cap, 1, [max_length](Reader& r, std::string& s) { r.read_string(s, max_length); });
}

void Writer::string(std::string_view text, size_t cap) {
    eng::net::put_string(*out_, text.substr(0, cap));
}

void Writer::bytes(std::span<const uint8_t> data, size_t cap) {
    // Cut before the count is written, so count and data agree.
    const size_t n = data.size() < cap ? data.size() : cap;
    varint(n);
    out_->insert(out_->end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
}

void Writer::write_u16_list(const std::vector<uint16_t>& items, size_t cap) {
    list(items, cap, [](Writer& w, uint16_t v) { w.u16(v); });
}

void Writer::string_list(const std::vector<std::string>& items, size_t cap, size_t max_length) {
    list(items, cap, [max_length](Writer& w, const std::string& s) { w.string(s, max_length); });
}

// Seven bits per byte: 127 takes one, 128 takes two, and 0 still takes one.
size_t varint_size(uint64_t value) {
    size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// Counts down because the prefix grows with n too. Items are dropped from the end; 0 means not
// even the first fits.
size_t ListPieces::fitting(size_t budget) const {
    size_t n = count();
    while (n > 0 && varint_size(n) + size_of(n) > budget) --n;
    return n;
}

void ListPieces::write(Writer& w, size_t n) const {
    w.varint(n);
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(size_of(n));
    // The items are already encoded, so they are appended raw, without a byte count.
    w.bytes().insert(w.bytes().end(), bytes.begin(), end);
}

}  // namespace lkv::proto
