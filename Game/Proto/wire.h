#pragma once
// The message reader and writer every game message goes through, the 16-bit angle, and the
// generic encode/decode that frame a record with its code byte.
//
// A receiver takes a message only when its first byte is the expected code, nothing was read
// short, no count passed its cap, no checked float was NaN or infinite, and no byte is left over.
// Writers never fail: texts, byte blocks and lists are cut to their caps.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/Core/bytes.h"
#include "Engine/Core/vec3.h"
#include "Game/Proto/msg.h"

namespace lkv::proto {

// The largest reliable message the transport delivers; a longer one breaks the connection.
constexpr size_t kMaxReliableMessage = 65536;

// An angle in degrees carried in 16 bits: the angle wrapped into [-180, 180) in steps of
// 360/65536 degrees. 180 goes out as -180.
struct Angle16 {
    static uint16_t encode(float degrees);  // a non-finite angle goes out as 0
    static float decode(uint16_t value);    // in [-180, 180)
};

class Reader {
public:
    static constexpr bool kReads = true;

    explicit Reader(eng::net::Reader& in) : in_(&in) {}

    eng::net::Reader& bytes() { return *in_; }
    bool rejected() const { return rejected_; }
    void reject() { rejected_ = true; }
    // Neither a short read nor a rejected check so far.
    bool ok() const { return !in_->failed && !rejected_; }
    uint64_t left() const { return in_->left(); }

    uint8_t u8() { return in_->read<uint8_t>(); }
    bool flag() { return in_->read<uint8_t>() != 0; }
    // A byte whose valid values are 0..bound-1; anything else reads as 0 without a fault.
    uint8_t bounded(uint8_t bound) {
        const uint8_t v = u8();
        return v < bound ? v : 0;
    }
    uint16_t u16() { return in_->read<uint16_t>(); }
    int16_t i16() { return in_->read<int16_t>(); }
    uint32_t u32() { return in_->read<uint32_t>(); }
    int32_t i32() { return in_->read<int32_t>(); }
    uint64_t u64() { return in_->read<uint64_t>(); }
    // Every float of the protocol must be finite: a NaN or infinity reads as 0 and rejects.
    float f32();
    eng::Vec3 vec3();
    float angle16() { return Angle16::decode(u16()); }

    void read_string(std::string& field, size_t max);
    // A counted byte block: over the cap or over the bytes left rejects and leaves it empty.
    void read_bytes(std::vector<uint8_t>& out, size_t max);

    // A list count: above the cap, or more items than the bytes left could hold at
    // min_item_bytes each, rejects and yields 0. Checked before anything is allocated.
    size_t count(size_t cap, size_t min_item_bytes);

    template <class T, class F>
    void read_list(std::vector<T>& out, size_t cap, size_t min_item_bytes, F&& item) {
        out.clear();
        const size_t n = count(cap, min_item_bytes);
        if (n == 0) return;
        out.resize(n);
        for (T& v : out) {
            item(*this, v);
            if (!ok()) return;  // the message is refused; stop reading garbage
        }
    }
    void read_u16_list(std::vector<uint16_t>& out, size_t cap);
    void read_string_list(std::vector<std::string>& out, size_t cap, size_t max_length);

    // The field-list side (see Fields below): the writer's calls, assigning. The types are exact
    // on purpose, so that a field whose type is not its wire width does not compile.
    void u8(uint8_t& v) { v = u8(); }
    void flag(bool& v) { v = flag(); }
    void u16(uint16_t& v) { v = u16(); }
    void i16(int16_t& v) { v = i16(); }
    void u32(uint32_t& v) { v = u32(); }
    void i32(int32_t& v) { v = i32(); }
    void u64(uint64_t& v) { v = u64(); }
    void f32(float& v) { v = f32(); }
    void vec3(eng::Vec3& v) { v = vec3(); }
    void angle16(float& degrees) { degrees = angle16(); }
    // A reserved field: zero on the way out, skipped on the way in.
    void unused16() { (void)u16(); }
    void unused64() { (void)u64(); }
    void string(std::string& field, size_t cap) { read_string(field, cap); }
    void bytes(std::vector<uint8_t>& out, size_t cap) { read_bytes(out, cap); }
    void u16_list(std::vector<uint16_t>& out, size_t cap) { read_u16_list(out, cap); }
    void string_list(std::vector<std::string>& out, size_t cap, size_t max_length) {
        read_string_list(out, cap, max_length);
    }
    template <class T, class F>
    void list(std::vector<T>& out, size_t cap, size_t min_item_bytes, F&& item) {
        read_list(out, cap, min_item_bytes, std::forward<F>(item));
    }
    // A nested record with a read() of its own.
    template <class T>
    void record(T& v) {
        read(*this, v);
    }
    template <class T>
    void record_list(std::vector<T>& out, size_t cap, size_t min_item_bytes) {
        read_list(out, cap, min_item_bytes, [](Reader& r, T& v) { read(r, v); });
    }

private:
    eng::net::Reader* in_;
    bool rejected_ = false;
};

class Writer {
public:
    static constexpr bool kReads = false;

    explicit Writer(std::vector<uint8_t>& out) : out_(&out) {}

    std::vector<uint8_t>& bytes() { return *out_; }

    void u8(uint8_t v) { out_->push_back(v); }
    void flag(bool v) { out_->push_back(v ? 1 : 0); }
    void u16(uint16_t v) { eng::net::put(*out_, v); }
    void i16(int16_t v) { eng::net::put(*out_, v); }
    void u32(uint32_t v) { eng::net::put(*out_, v); }
    void i32(int32_t v) { eng::net::put(*out_, v); }
    void u64(uint64_t v) { eng::net::put(*out_, v); }
    void f32(float v) { eng::net::put(*out_, v); }
    void vec3(const eng::Vec3& v) { eng::net::put_vec3(*out_, v); }
    void angle16(float degrees) { u16(Angle16::encode(degrees)); }
    void varint(uint64_t v) { eng::net::put_varint(*out_, v); }

    // The first cap bytes of the text (a multi-byte character at the cut is split).
    void string(std::string_view text, size_t cap);
    void bytes(std::span<const uint8_t> data, size_t cap);

    template <class T, class F>
    void list(const std::vector<T>& items, size_t cap, F&& item) {
        const size_t n = items.size() < cap ? items.size() : cap;
        varint(n);
        for (size_t i = 0; i < n; ++i) item(*this, items[i]);
    }
    void write_u16_list(const std::vector<uint16_t>& items, size_t cap);
    void string_list(const std::vector<std::string>& items, size_t cap, size_t max_length);

    // The field-list side (see Fields below). The minimum item size only matters to the reader.
    void unused16() { u16(0); }
    void unused64() { u64(0); }
    void u16_list(const std::vector<uint16_t>& items, size_t cap) { write_u16_list(items, cap); }
    template <class T, class F>
    void list(const std::vector<T>& items, size_t cap, size_t /*min_item_bytes*/, F&& item) {
        list(items, cap, std::forward<F>(item));
    }
    // A nested record with a write() of its own.
    template <class T>
    void record(const T& v) {
        write(*this, v);
    }
    template <class T>
    void record_list(const std::vector<T>& items, size_t cap, size_t /*min_item_bytes*/) {
        list(items, cap, [](Writer& w, const T& v) { write(w, v); });
    }

private:
    std::vector<uint8_t>* out_;
};

// A record whose reader and writer mirror each other lists its fields once, for both sides:
//     template <class Io> void fields(Io& io, Fields<Io, Kill> m) { io.u32(m.killer); ... }
// The Writer takes the values; the Reader assigns them, under its usual checks.
template <class Io, class T>
using Fields = std::conditional_t<Io::kReads, T&, const T&>;

// Bytes a varint of that value takes.
size_t varint_size(uint64_t value);

// A list written item by item into a side buffer, so that a writer can keep only as many leading
// items as fit a byte budget (the transport's message limit).
struct ListPieces {
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;  // ends[i]: bytes taken by the first i + 1 items

    size_t count() const { return ends.size(); }
    size_t size_of(size_t n) const { return n == 0 ? 0 : ends[n - 1]; }
    // The most leading items whose count and bytes together take at most budget bytes.
    size_t fitting(size_t budget) const;
    // The count n, then the first n items.
    void write(Writer& w, size_t n) const;
};

template <class T, class F>
ListPieces make_pieces(const std::vector<T>& items, size_t cap, F&& item) {
    ListPieces p;
    const size_t n = items.size() < cap ? items.size() : cap;
    p.ends.reserve(n);
    Writer w(p.bytes);
    for (size_t i = 0; i < n; ++i) {
        item(w, items[i]);
        p.ends.push_back(p.bytes.size());
    }
    return p;
}

// A message record names its code; the message table says how long the message is.
template <class T>
concept Message = requires {
    { T::kCode } -> std::convertible_to<Msg>;
} && message_info(T::kCode)->body != Body::NoMessage;

template <class T>
concept FixedSize = Message<T> && message_info(T::kCode)->body == Body::Fixed;

template <class T>
concept IgnoresRest = Message<T> && message_info(T::kCode)->body == Body::CodeOnly;

// The exact length of a fixed-size message, code byte included.
template <FixedSize T>
inline constexpr size_t kFixedSize = message_info(T::kCode)->size;

// The message as bytes: its code, then the record's fields. A message of no fields is its code.
inline std::vector<uint8_t> encode(Msg code) { return {static_cast<uint8_t>(code)}; }

template <Message T>
std::vector<uint8_t> encode(const T& message) {
    std::vector<uint8_t> out;
    out.reserve(64);
    out.push_back(static_cast<uint8_t>(T::kCode));
    Writer w(out);
    write(w, message);
    return out;
}

// Reads a whole message under the acceptance rule. On refusal the record is left untouched.
template <Message T>
bool decode(std::span<const uint8_t> message, T& out) {
    if (message.empty() || message[0] != static_cast<uint8_t>(T::kCode)) return false;
    if constexpr (IgnoresRest<T>) {
        out = T{};
        return true;
    } else {
        if constexpr (FixedSize<T>) {
            if (message.size() != kFixedSize<T>) return false;
        }
        eng::net::Reader in(message.data() + 1, message.size() - 1);
        Reader r(in);
        T value{};
        read(r, value);
        if (!r.ok() || in.left() != 0) return false;
        out = std::move(value);
        return true;
    }
}

// The public write and read of a record whose one field list serves both directions.
#define LKV_WIRE_BY_FIELDS(T)                                  \
    void write(Writer& w, const T& m) { fields(w, m); }        \
    void read(Reader& r, T& m) { fields(r, m); }

}  // namespace lkv::proto
