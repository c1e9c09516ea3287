#include "Engine/Core/json.h"
#include "Engine/Core/encoding.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace eng::json {

namespace {

// One value of the text, in document order: a container's slot is followed by its elements, an
// object's by a key slot and the value's slots for each member.
struct Slot {
    uint64_t head;    // the kind, a flag (true; exact; the string is in the scratch) and a count
    int64_t integer;  // a number's integer, or where a string's bytes start
    double real;

    Value::Kind kind() const { return static_cast<Value::Kind>(head & 7); }
    bool flag() const { return (head >> 3) & 1; }
    uint64_t count() const { return head >> 8; }  // elements, members, or a string's bytes
    static uint64_t make(Value::Kind kind, bool flag, uint64_t count) {
        return uint64_t(kind) | uint64_t(flag) << 3 | count << 8;
    }
};

// A growing list of slots whose adding stays inline: the growing is out of line.
class Slots {
public:
    explicit Slots(size_t expected) { grow(expected); }

    size_t push(Slot slot) {
        if (size_ == capacity_) [[unlikely]]
            grow(capacity_ * 2);
        slots_[size_] = slot;
        return size_++;
    }
    Slot& operator[](size_t i) { return slots_[i]; }
    const Slot* data() const { return slots_.get(); }

private:
    std::unique_ptr<Slot[]> slots_;
    size_t size_ = 0, capacity_ = 0;

    [[gnu::noinline]] void grow(size_t capacity) {
        auto bigger = std::make_unique_for_overwrite<Slot[]>(capacity);
        if (size_ > 0) std::memcpy(bigger.get(), slots_.get(), size_ * sizeof(Slot));
        slots_ = std::move(bigger);
        capacity_ = capacity;
    }
};

}  // namespace

// One parse in two passes: the text is checked and read into a flat list of slots (a string
// left where it is in the text, or unescaped into one scratch buffer), then the values are
// built from it, every array, object and string allocated once at its final size and filled in
// place: no value is moved, and nothing is built that a failure would throw away.
class Parser {
public:
    Parser(std::string_view text, int depth_limit)
        : text_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          depth_limit_(depth_limit),
          // Room for what a text most likely holds (the replies take 8 to 25 bytes a value, two at
          // the least); what is not used is never touched.
          slots_(text.size() / 4 + 4) {}

    bool document(Value& out) {
        skip_ws();
        if (!value(0)) return false;
        skip_ws();
        if (p_ != end_) return fail("text after the value");
        const Slot* next = slots_.data();
        build(next, out);
        return true;
    }

    const std::string& error() const { return error_; }

private:
    const char* text_;
    const char* p_;
    const char* end_;
    int depth_limit_;
    std::string error_;
    Slots slots_;
    std::string scratch_;  // the strings with escapes, unescaped

    void build(const Slot*& next, Value& out) {
        const Slot& slot = *next++;
        out.kind = slot.kind();
        switch (slot.kind()) {
        case Value::Null: break;
        case Value::Bool: out.boolean = slot.flag(); break;
        case Value::Number:
            out.exact = slot.flag();
            out.integer = slot.integer;
            out.real = slot.real;
            break;
        case Value::String: out.text = take_string(slot); break;
        case Value::Array:
            out.elements.resize(slot.count());
            for (Value& element : out.elements) build(next, element);
            break;
        case Value::Object:
            out.members.reserve(slot.count());
            for (uint64_t i = 0; i < slot.count(); ++i) {
                Member& member = out.members.emplace_back();
                member.key = take_string(*next++);
                build(next, member.value);
            }
            break;
        }
    }

    std::string take_string(const Slot& slot) const {
        return std::string((slot.flag() ? scratch_.data() : text_) + slot.integer, slot.count());
    }

    // Where the slot went, as an index: the list may move as it grows.
    size_t push(Value::Kind kind, bool flag = false, uint64_t count = 0, int64_t integer = 0, double real = 0) {
        return slots_.push(Slot{Slot::make(kind, flag, count), integer, real});
    }

    bool fail(const char* message) {
        if (error_.empty()) error_ = message;
        return false;
    }

    void skip_ws() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool value(int depth) {
        if (depth > depth_limit_) return fail("nested too deeply");
        if (p_ == end_) return fail("unexpected end");
        switch (*p_) {
        case '"':
            ++p_;
            return string();
        case '[':
            ++p_;
            return array(depth);
        case '{':
            ++p_;
            return object(depth);
        case 't':
            if (!literal("true", 4)) return false;
            push(Value::Bool, true);
            return true;
        case 'f':
            if (!literal("false", 5)) return false;
            push(Value::Bool, false);
            return true;
        case 'n':
            if (!literal("null", 4)) return false;
            push(Value::Null);
            return true;
        default:
            return number();
        }
    }

    bool literal(const char* word, size_t n) {
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            return fail("bad literal");
        p_ += n;
        return true;
    }

    // A container's slot gets its count once its end is found.
    bool array(int depth) {
        const size_t slot = push(Value::Array);
        skip_ws();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        uint64_t count = 0;
        for (;;) {
            skip_ws();
            if (!value(depth + 1)) return false;
            ++count;
            skip_ws();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                break;
            }
            return fail("expected ',' or ']'");
        }
        slots_[slot].head = Slot::make(Value::Array, false, count);
        return true;
    }

    bool object(int depth) {
        const size_t slot = push(Value::Object);
        skip_ws();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        uint64_t count = 0;
        for (;;) {
            skip_ws();
            if (p_ == end_ || *p_ != '"') return fail("expected a key");
            ++p_;
            if (!string()) return false;
            skip_ws();
            if (p_ == end_ || *p_ != ':') return fail("expected ':'");
            ++p_;
            skip_ws();
            if (!value(depth + 1)) return false;
            ++count;
            skip_ws();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ != end_ && *p_ == '}') {
                ++p_;
                break;
            }
            return fail("expected ',' or '}'");
        }
        slots_[slot].head = Slot::make(Value::Object, false, count);
        return true;
    }

    // Reads the four hex digits after "\u"; p_ is at the first of them.
    bool hex4(unsigned& code) {
        if (end_ - p_ < 4) return fail("short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            int d = hex_digit_value(p_[i]);
            if (d < 0) return fail("bad \\u escape");
            code = (code << 4) | static_cast<unsigned>(d);
        }
        p_ += 4;
        return true;
    }

    static void append_utf8(std::string& out, unsigned cp) {
        char b[4];
        size_t n;
        if (cp < 0x80) {
            b[0] = static_cast<char>(cp);
            n = 1;
        } else if (cp < 0x800) {
            b[0] = static_cast<char>(0xC0 | (cp >> 6));
            b[1] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            b[0] = static_cast<char>(0xE0 | (cp >> 12));
            b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            b[2] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            b[0] = static_cast<char>(0xF0 | (cp >> 18));
            b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            b[3] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 4;
        }
        out.append(b, n);
    }

    // p_ is after "\u".
    bool unicode_escape(std::string& out) {
        unsigned cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
                p_ += 2;
                unsigned low;
                if (!hex4(low)) return false;
                if (low >= 0xDC00 && low <= 0xDFFF)
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                else
                    cp = 0xFFFD;  // the second escape is lost with the lone high half
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        append_utf8(out, cp);
        return true;
    }

    // Flags (bit 7 of the byte) the quotes, backslashes and bytes below 0x20 among the
    // eight bytes at p. A wrong flag can appear only above a true one, so the lowest is exact.
    static uint64_t special_mask(const char* p) {
        constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        uint64_t w;
        std::memcpy(&w, p, 8);
        auto zero_bytes = [](uint64_t v) { return (v - ones) & ~v & highs; };
        uint64_t below_space = (w - ones * 0x20) & ~w & highs;
        return below_space | zero_bytes(w ^ (ones * '"')) | zero_bytes(w ^ (ones * '\\'));
    }

    // Moves p_ to the next quote, backslash or byte below 0x20, or to the end.
    void skip_plain() {
        if constexpr (std::endian::native == std::endian::little) {
            while (end_ - p_ >= 8) {
                uint64_t m = special_mask(p_);
                if (m) {
                    p_ += std::countr_zero(m) / 8;
                    return;
                }
                p_ += 8;
            }
        }
        while (p_ != end_) {
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++p_;
        }
    }

    // p_ is after the opening quote. A string without escapes is left in the text; from its
    // first escape on it is copied, unescaped, to the scratch.
    bool string() {
        const char* start = p_;
        skip_plain();
        if (p_ == end_) return fail("unterminated string");
        if (*p_ == '"') {
            push(Value::String, false, uint64_t(p_ - start), start - text_);
            ++p_;
            return true;
        }
        const size_t from = scratch_.size();
        scratch_.append(start, p_);
        if (!unescape(scratch_)) return false;
        push(Value::String, true, scratch_.size() - from, int64_t(from));
        return true;
    }

    // The rest of a string, from a backslash or a byte below 0x20, onto out.
    bool unescape(std::string& out) {
        for (;;) {
            if (p_ == end_) return fail("unterminated string");
            char c = *p_++;
            if (c == '"') return true;
            if (c != '\\') return fail("control character in a string");
            if (p_ == end_) return fail("unterminated string");
            char e = *p_++;
            switch (e) {
            case '"': out.push_back('"'); break;
            case '/': out.push_back('/'); break;
            case '\\': out.push_back('\\'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u':
                if (!unicode_escape(out)) return false;
                break;
            default:
                return fail("bad escape");
            }
            // Plain bytes are copied a run at a time.
            const char* run = p_;
            skip_plain();
            if (p_ != run) out.append(run, p_);
        }
    }

    static bool number_char(char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    }

    bool number() {
        const char* start = p_;
        const char* q = p_;
        bool negative = false;
        if (q != end_ && *q == '-') {
            negative = true;
            ++q;
        }
        const char* digits = q;
        while (q != end_ && *q >= '0' && *q <= '9') ++q;
        bool digits_only = q != digits;
        while (q != end_ && number_char(*q)) {
            digits_only = false;
            ++q;
        }
        if (q == digits) return fail("bad number");
        p_ = q;

        if (digits_only) {
            // Accumulate the magnitude; the negative range reaches one further.
            const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
            uint64_t v = 0;
            bool fits = true;
            for (const char* d = digits; d != q; ++d) {
                unsigned digit = static_cast<unsigned>(*d - '0');
                if (v > (limit - digit) / 10) {
                    fits = false;
                    break;
                }
                v = v * 10 + digit;
            }
            if (fits) {
                const int64_t integer = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
                push(Value::Number, true, 0, integer, static_cast<double>(integer));
                return true;
            }
        }

        double d = 0;
        auto r = std::from_chars(start, q, d, std::chars_format::general);
        if (r.ptr != q) return fail("bad number");
        if (r.ec == std::errc::result_out_of_range) {
            // Too small for a double gives zero, which is finite; too large fails.
            if (!underflows(digits, q)) return fail("bad number");
            d = negative ? -0.0 : 0.0;
        } else if (r.ec != std::errc() || !std::isfinite(d)) {
            return fail("bad number");
        }
        int64_t integer;
        if (d >= 9.2e18)
            integer = static_cast<int64_t>(9.2e18);
        else if (d <= -9.2e18)
            integer = -static_cast<int64_t>(9.2e18);
        else
            integer = static_cast<int64_t>(d);
        push(Value::Number, false, 0, integer, d);
        return true;
    }

    // For a token the converter read whole but found out of range: true when its
    // magnitude is below one (underflow), false when above (overflow).
    static bool underflows(const char* s, const char* end) {
        // Decimal position of the first non-zero digit, relative to the point.
        int64_t lead = 0;
        bool seen_point = false, seen_digit = false;
        const char* q = s;
        for (; q != end && *q != 'e' && *q != 'E'; ++q) {
            if (*q == '.') {
                seen_point = true;
                continue;
            }
            if (!seen_digit) {
                if (*q == '0') {
                    if (seen_point) --lead;
                    continue;
                }
                seen_digit = true;
                if (!seen_point) lead = 1;
                continue;
            }
            if (!seen_point) ++lead;
        }
        int64_t exp = 0;
        if (q != end) {
            ++q;
            bool neg = false;
            if (q != end && (*q == '+' || *q == '-')) neg = *q++ == '-';
            for (; q != end; ++q) {
                if (exp < 100000) exp = exp * 10 + (*q - '0');
            }
            if (neg) exp = -exp;
        }
        return lead + exp <= 0;
    }
};

bool parse(std::string_view text, Value& out, std::string* error, int depth_limit) {
    out = Value();
    Parser parser(text, depth_limit);
    if (parser.document(out)) return true;
    if (error) *error = parser.error();
    return false;
}

}  // namespace eng::json
