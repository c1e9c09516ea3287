#include "Engine/Core/json.h"
#include "Engine/Core/encoding.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace eng::json {

// One parse in one pass, every value read straight into its place in the tree: a container's
// list is appended to while its value is read, and nothing else grows meanwhile, so no reference
// into the tree moves under the reader. A list is first sized by the last container of its kind
// and depth (replies are lists of like records), which mostly makes it its final size at once;
// a hint is a count the text held, so it never asks for more than the text can fill.
class Parser {
public:
    Parser(std::string_view text, int depth_limit)
        : p_(text.data()), end_(text.data() + text.size()), depth_limit_(depth_limit) {}

    bool document(Value& out) {
        skip_ws();
        if (!value(0, out)) return false;
        skip_ws();
        if (p_ != end_) return fail("text after the value");
        return true;
    }

    const std::string& error() const { return error_; }

private:
    static constexpr int kHinted = 64;  // depths whose containers size the next one's list

    const char* p_;
    const char* end_;
    int depth_limit_;
    std::string error_;
    std::string scratch_;  // a string with escapes, unescaped
    uint32_t array_hint_[kHinted] = {};
    uint32_t object_hint_[kHinted] = {};

    // No more items than the rest of the text can hold, two bytes each.
    size_t fillable(uint32_t hint) const { return std::min<size_t>(hint, size_t(end_ - p_) / 2 + 1); }

    // A hint well above the count leaves its room to the heap.
    template <class T>
    static void trim(List<T>& list) {
        if (list.capacity() > 2 * list.size() + 8) list.shrink_to_fit();
    }

    // v is a fresh value.
    static void set(Value& v, Value::Kind kind, bool flag = false, int64_t integer = 0, double real = 0) {
        v.kind = kind;
        v.boolean = kind == Value::Bool && flag;
        v.exact = kind == Value::Number && flag;
        v.integer = integer;
        v.real = real;
    }

    bool fail(const char* message) {
        if (error_.empty()) error_ = message;
        return false;
    }

    void skip_ws() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool value(int depth, Value& out) {
        if (depth > depth_limit_) return fail("nested too deeply");
        if (p_ == end_) return fail("unexpected end");
        switch (*p_) {
        case '"':
            ++p_;
            out.kind = Value::String;
            return string(out.text);
        case '[':
            ++p_;
            return array(depth, out);
        case '{':
            ++p_;
            return object(depth, out);
        case 't':
            if (!literal("true", 4)) return false;
            set(out, Value::Bool, true);
            return true;
        case 'f':
            if (!literal("false", 5)) return false;
            set(out, Value::Bool, false);
            return true;
        case 'n':
            if (!literal("null", 4)) return false;
            set(out, Value::Null);
            return true;
        default:
            return number(out);
        }
    }

    bool literal(const char* word, size_t n) {
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            return fail("bad literal");
        p_ += n;
        return true;
    }

    bool array(int depth, Value& out) {
        out.kind = Value::Array;
        skip_ws();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        uint32_t* hint = depth < kHinted ? &array_hint_[depth] : nullptr;
        if (hint) out.elements.reserve(fillable(*hint));
        for (;;) {
            skip_ws();
            if (!value(depth + 1, out.elements.emplace_back())) return false;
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
        if (hint) *hint = static_cast<uint32_t>(out.elements.size());
        trim(out.elements);
        return true;
    }

    bool object(int depth, Value& out) {
        out.kind = Value::Object;
        skip_ws();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        uint32_t* hint = depth < kHinted ? &object_hint_[depth] : nullptr;
        if (hint) out.members.reserve(fillable(*hint));
        for (;;) {
            skip_ws();
            if (p_ == end_ || *p_ != '"') return fail("expected a key");
            ++p_;
            Member& member = out.members.emplace_back();
            if (!string(member.key)) return false;
            skip_ws();
            if (p_ == end_ || *p_ != ':') return fail("expected ':'");
            ++p_;
            skip_ws();
            if (!value(depth + 1, member.value)) return false;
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
        if (hint) *hint = static_cast<uint32_t>(out.members.size());
        trim(out.members);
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

    // p_ is after the opening quote; out is empty.
    bool string(std::string& out) {
        const char* start = p_;
        skip_plain();
        if (p_ == end_) return fail("unterminated string");
        if (*p_ == '"') {
            out.assign(start, p_);
            ++p_;
            return true;
        }
        // Unescaped in the scratch first, so the value's string is allocated once at its size.
        scratch_.assign(start, p_);
        if (!unescape(scratch_)) return false;
        out.assign(scratch_);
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

    bool number(Value& out) {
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
                set(out, Value::Number, true, integer, static_cast<double>(integer));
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
        set(out, Value::Number, false, integer, d);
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
    out = Value();
    if (error) *error = parser.error();
    return false;
}

}  // namespace eng::json
