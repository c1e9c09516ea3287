#pragma once
// The data layer's vocabulary: asset kinds, result codes with their fixed texts, entry handles
// and the byte reader under the Stonewatch file readers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "Engine/Core/bytes.h"

namespace kv1::data {

// The client folder's data sub-folders.
enum class Kind : uint8_t {
    area = 0,
    weapon = 1,
    force = 2,
    lobby = 3,
    menu = 4,
    effect = 5,
    sound = 6,
    clan = 7,
    scr = 8,
};
constexpr int kind_count = 9;

// "area", "weapon", ..., "scr"; "?" for any other value.
const char* kind_name(Kind kind);
const char* kind_name(int kind);

// Result codes of the data layer; 4 is not used.
enum class Result : uint32_t {
    ok = 0,
    short_read = 1,
    bad_magic = 2,
    header_out_of_range = 3,
    unsupported_version = 5,
    count_out_of_range = 6,
    entry_outside_file = 7,
    entry_not_found = 8,
    entry_ambiguous = 9,
    index_outside_vertex_buffer = 10,
    non_finite_geometry = 11,
    malformed_record = 12,
    trailing_bytes = 13,
    unreadable = 14,
};

// The fixed text of a code ("ok", "short read", ...); "unknown result" for codes without one.
const char* result_text(Result code);

// A value, or the code that says why there is none.
template <class T>
struct ResultOf {
    Result code = Result::ok;
    T value{};

    ResultOf() = default;
    ResultOf(T v) : value(std::move(v)) {}
    ResultOf(Result c) : code(c) {}

    bool ok() const { return code == Result::ok; }
    explicit operator bool() const { return ok(); }
    const char* text() const { return result_text(code); }
};

// One archive entry of a library: archive index in the low 32 bits, entry index in the high.
using EntryHandle = uint64_t;
constexpr EntryHandle make_entry_handle(uint32_t archive, uint32_t entry) {
    return uint64_t(archive) | uint64_t(entry) << 32;
}
constexpr uint32_t handle_archive(EntryHandle handle) { return uint32_t(handle); }
constexpr uint32_t handle_entry(EntryHandle handle) { return uint32_t(handle >> 32); }

// The engine's byte reader with the data layer's answers: each of these reads checks that its
// bytes are there before it advances, and a read that does not fit answers short_read, sets the
// failure flag and leaves the position where it was. The reader's own operations (read<T>,
// read_into, take, ...) may be mixed in, with one look at status() at the end.
struct Reader : eng::ByteReader {
    using eng::ByteReader::ByteReader;

    // short_read once any read has fallen short.
    Result status() const { return failed ? Result::short_read : Result::ok; }

    Result u8(uint8_t& out) { return scalar(out); }
    Result u16(uint16_t& out) { return scalar(out); }
    Result u32(uint32_t& out) { return scalar(out); }
    Result i32(int32_t& out) { return scalar(out); }
    Result f32(float& out) { return scalar(out); }
    // A field of `width` bytes holding a text up to its first NUL (all of it without one).
    ResultOf<std::string> fixed_string(size_t width) {
        if (!room_for(width)) return Result::short_read;
        return eng::ByteReader::fixed_string(width);
    }

private:
    bool room_for(size_t count) {
        if (left() >= count) return true;
        failed = true;
        return false;
    }
    template <class T>
    Result scalar(T& out) {
        if (!room_for(sizeof(T))) return Result::short_read;
        out = read<T>();
        return Result::ok;
    }
};

}  // namespace kv1::data
