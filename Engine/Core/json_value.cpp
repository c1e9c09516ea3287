/*
 * Implements a JSON value as one tagged type: readers check the kind and fall back to a default or
 * a shared null, builders turn a null into a container on first use, and the writer appends
 * compact text recursively. A number carries an integer and a double side by side, and the exact
 * flag says which of them the readers and the writer take. Object members sit in a vector in
 * insertion order, so lookup is a linear scan, and both equality and output depend on that order.
 */
#include "Engine/Core/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace eng::json {

namespace {

// Integers read from reals are bounded here, well inside the signed 64-bit range.
constexpr double kIntBound = 9.2e18;

// Casting a NaN or an out-of-range double to int64_t is undefined behaviour, so those cases are
// settled before the cast: NaN gives 0, 1e300 gives 9200000000000000000, and -2.7 gives -2.
int64_t clamp_trunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= kIntBound) return static_cast<int64_t>(kIntBound);
    if (v <= -kIntBound) return -static_cast<int64_t>(kIntBound);
    return static_cast<int64_t>(v);  // truncates toward zero
}

// Failed lookups return a reference to this one object, so a chain such as
// get("a").at(3).as_int(7) passes through absent parts and ends at 7.
const Value g_null;

}  // namespace

const Value& null_value() { return g_null; }

Value::Value(bool b) : kind(Bool), boolean(b) {}

Value::Value(long long v) : kind(Number), exact(true), integer(v), real(static_cast<double>(v)) {}

Value::Value(unsigned long long v) : kind(Number) {
    if (v <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
        integer = static_cast<int64_t>(v);
        real = static_cast<double>(v);
        exact = true;
    } else {
        // Everything in this branch is at least 2^63, which is above kIntBound, so integer becomes
        // 9200000000000000000 while real holds the value rounded to a double.
        real = static_cast<double>(v);
        integer = clamp_trunc(real);
    }
}

Value::Value(double v) : kind(Number), integer(clamp_trunc(v)), real(v) {}

Value::Value(const char* s) : kind(String), text(s ? s : "") {}

Value::Value(std::string s) : kind(String), text(std::move(s)) {}

Value Value::array() {
    Value v;
    v.kind = Array;
    return v;
}

Value Value::object() {
    Value v;
    v.kind = Object;
    return v;
}

bool Value::as_bool(bool def) const {
    if (kind == Bool) return boolean;
    // An inexact number is tested through real, because 0.5 is true although its integer part is
    // 0.
    if (kind == Number) return exact ? integer != 0 : real != 0;
    return def;
}

int64_t Value::as_int(int64_t def) const {
    if (kind != Number) return def;
    if (exact) return integer;
    // Unlike clamp_trunc, a real outside the bound yields the default instead of the nearest
    // limit: 1e19 gives def, 3.9 gives 3.
    if (std::isfinite(real) && real >= -kIntBound && real <= kIntBound)
        return static_cast<int64_t>(real);
    return def;
}

uint64_t Value::as_uint(uint64_t def) const {
    if (kind != Number) return def;
    int64_t v;
    if (exact) {
        v = integer;
    } else if (std::isfinite(real) && real >= -kIntBound && real <= kIntBound) {
        v = static_cast<int64_t>(real);
    } else {
        return def;
    }
    // The sign is checked after truncation, so -0.5 becomes 0 and is returned, while -1 gives def.
    return v < 0 ? def : static_cast<uint64_t>(v);
}

double Value::as_double(double def) const {
    if (kind != Number) return def;
    return exact ? static_cast<double>(integer) : real;
}

std::string Value::as_string(std::string_view def) const {
    if (kind == String) return text;
    return std::string(def);
}

bool Value::has(std::string_view key) const {
    if (kind != Object) return false;
    for (const Member& m : members)
        if (m.key == key) return true;
    return false;
}

const Value& Value::get(std::string_view key) const {
    if (kind != Object) return g_null;
    for (const Member& m : members)
        if (m.key == key) return m.value;
    return g_null;
}

const Value& Value::at(size_t index) const {
    if (kind != Array || index >= elements.size()) return g_null;
    return elements[index];
}

size_t Value::size() const {
    if (kind == Array) return elements.size();
    if (kind == Object) return members.size();
    return 0;
}

// Finds or adds a key, so repeated calls with one key reach the same member. The reference points
// into the vector: adding another key may reallocate it and leave earlier references dangling.
Value& Value::member(std::string_view key) {
    if (kind == Null) kind = Object;
    for (Member& m : members)
        if (m.key == key) return m.value;
    members.push_back(Member{std::string(key), Value()});
    return members.back().value;
}

Value& Value::push(Value v) {
    if (kind == Null) kind = Array;
    elements.push_back(std::move(v));
    return elements.back();
}

bool Value::equals(const Value& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Null:
        return true;
    case Bool:
        return boolean == other.boolean;
    case Number:
        // The double alone cannot tell 9007199254740992 from 9007199254740993, so the integers are
        // compared too.
        return as_double() == other.as_double() && as_int() == other.as_int();
    case String:
        return text == other.text;
    case Array:
        if (elements.size() != other.elements.size()) return false;
        for (size_t i = 0; i < elements.size(); ++i)
            if (!elements[i].equals(other.elements[i])) return false;
        return true;
    case Object:
        if (members.size() != other.members.size()) return false;
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].key != other.members[i].key) return false;
            if (!members[i].value.equals(other.members[i].value)) return false;
        }
        return true;
    }
    return false;
}

namespace {

void write_number(std::string& out, const Value& v) {
    // An int64_t takes at most 20 characters and a shortest round-trip double at most 24, so
    // to_chars cannot run out of room here.
    char buf[32];
    if (v.exact) {
        auto r = std::to_chars(buf, buf + sizeof buf, v.integer);
        out.append(buf, r.ptr);
        return;
    }
    double d = v.real;
    // JSON has no token for NaN or infinity.
    if (!std::isfinite(d)) {
        out.append("null", 4);
        return;
    }
    // signbit also catches negative zero, which d < 0 would miss, so -0.0 is written as "-0".
    if (std::signbit(d)) {
        out.push_back('-');
        d = -d;
    }
    // The plain overload is the shortest round-trip text, fixed or exponent notation
    // whichever is shorter, fixed on a tie, with a signed exponent of at least two digits.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

}  // namespace

void Value::write(std::string& out) const {
    switch (kind) {
    case Null:
        out.append("null", 4);
        return;
    case Bool:
        if (boolean)
            out.append("true", 4);
        else
            out.append("false", 5);
        return;
    case Number:
        write_number(out, *this);
        return;
    case String:
        write_string(out, text);
        return;
    case Array:
        out.push_back('[');
        for (size_t i = 0; i < elements.size(); ++i) {
            if (i) out.push_back(',');
            elements[i].write(out);
        }
        out.push_back(']');
        return;
    case Object:
        out.push_back('{');
        for (size_t i = 0; i < members.size(); ++i) {
            if (i) out.push_back(',');
            write_string(out, members[i].key);
            out.push_back(':');
            members[i].value.write(out);
        }
        out.push_back('}');
        return;
    }
    out.append("null", 4);  // a kind outside 0..5 has no text of its own
}

std::string Value::dump() const {
    std::string out;
    write(out);
    return out;
}

void write_string(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // Copy the run of bytes that need no escape in one go.
        const char* run = p;
        while (p < end) {
            // Where char is signed, a byte from 0x80 up would be negative and pass the < 0x20
            // test; the cast lets UTF-8 bytes through unescaped.
            unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == '"' || c == '\\') break;
            ++p;
        }
        if (p > run) out.append(run, p);
        if (p == end) break;
        unsigned char c = static_cast<unsigned char>(*p++);
        char esc = 0;
        switch (c) {
        case '"': esc = '"'; break;
        case '\\': esc = '\\'; break;
        case 0x08: esc = 'b'; break;
        case 0x0C: esc = 'f'; break;
        case 0x0A: esc = 'n'; break;
        case 0x0D: esc = 'r'; break;
        case 0x09: esc = 't'; break;
        default: break;
        }
        if (esc) {
            const char two[2] = {'\\', esc};
            out.append(two, 2);
        } else {
            const char six[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(six, 6);
        }
    }
    out.push_back('"');
}

}  // namespace eng::json
