/*
 * Converts, trims, splits, formats, parses and cleans text. read_utf8 is the one decoder behind
 * to_utf16, utf8_prefix and clean_line, so they agree on where a character or a bad sequence ends.
 * The parsers trim first, accept a text only if all of it is used, and leave the output untouched
 * when they return false. Changes of case touch ASCII letters alone, whatever the locale. trim and
 * split return views into the caller's text, which must outlive them.
 */
#include "Engine/Core/strings.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace eng {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Counts NUL as space but not \v or \f, which is why the number parsers also skip with is_c_space.
bool is_trim_space(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// What strtol and strtof skip in front of a number (the C locale's isspace).
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences survive a change of case.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above every base in use, so a caller's single test d >= base also stops at characters that
    // are no digit.
    return 99;
}

// Expects a code point up to U+10FFFF that is no surrogate; nothing is checked here. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Whether an out-of-range float text lies above the float range (rather than below it): the
// position of its first significant digit plus its exponent. Only called for texts that
// from_chars found out of range, so the answer is never close.
bool beyond_float_max(std::string_view s, bool hex) {
    // "1e39" has order 1 and exponent 39, and 40 > 0 means too large; "1e-50" gives 1 - 50 = -49,
    // too small.
    const int base = hex ? 16 : 10;
    const long digit_weight = hex ? 4 : 1;  // the exponent counts bits in hex, tens otherwise
    const char exp_char = hex ? 'p' : 'e';
    size_t i = 0;
    long order = 0;
    bool seen_point = false, seen_digit = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.') {
            seen_point = true;
            continue;
        }
        // Stops at the exponent letter as well: e has the value 14, beyond base 10, and p has 25,
        // beyond base 16.
        if (digit_value(c) >= base) break;
        if (!seen_digit && c == '0') {
            // A zero between the point and the first significant digit lowers the order; zeros
            // before the point don't count.
            if (seen_point) order -= digit_weight;
            continue;
        }
        if (!seen_digit) seen_digit = true;
        if (!seen_point && order < 100000) order += digit_weight;
    }
    long exponent = 0;
    if (i < s.size() && lower_ascii(s[i]) == exp_char) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            // The cap keeps the exponent below 10^9, which fits a 32-bit long.
            if (exponent < 100000000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return order + exponent > 0;
}

// One character of UTF-8 at text[i]: well formed (no overlong form, no surrogate, at most
// U+10FFFF), or the maximal invalid subpart it starts, at least one byte.
struct Utf8Char {
    // Valid only when ok is set; after a failure it may hold part of a character. size can be used
    // either way to step on.
    uint32_t code = 0;
    size_t size = 1;
    bool ok = false;
};

Utf8Char read_utf8(std::string_view text, size_t i) {
    Utf8Char out;
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) return {b, 1, true};
    int need;
    // The range allowed for the next byte. Some lead bytes narrow it for the second byte alone,
    // and the loop then widens it again.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        out.code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        out.code = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b == 0xED) hi = 0x9F;  // surrogates are not characters
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        out.code = b & 0x07;
        if (b == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        // A stray continuation byte, or a lead that no well-formed character has (C0, C1, F5 and
        // up), counts as one bad byte.
        return out;
    }
    size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        const uint8_t c = j < text.size() ? static_cast<uint8_t>(text[j]) : 0;
        if (j >= text.size() || c < lo || c > hi) {
            // The offending byte is left out, as it may start a character of its own: E2 82 41
            // gives a bad sequence of size 2, then "A".
            out.size = j - i;
            return out;
        }
        out.code = (out.code << 6) | (c & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    out.size = j - i;
    out.ok = true;
    return out;
}

}  // namespace

// Invalid input becomes one U+FFFD per maximal invalid subpart, as the system's converter does:
// a lead byte with the continuation bytes that were still possible for it, or a lone bad byte.
std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: no character takes more UTF-16 units than it has UTF-8 bytes.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Char c = read_utf8(utf8, i);
        i += c.size;
        if (!c.ok) {
            out += kReplacement;
        } else if (c.code >= 0x10000) {
            // U+1F600 becomes 0xF600 here; its top ten bits give D83D and its low ten DE00.
            const uint32_t cp = c.code - 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.code);
        }
    }
    return out;
}

std::string to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    const size_t n = utf16.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t u = utf16[i];
        // A high surrogate counts only with a low one right after it; either kind alone becomes
        // U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        append_utf8(out, u);
    }
    return out;
}

std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_ascii(c);
    return out;
}

std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper_ascii(c);
    return out;
}

std::string_view trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_trim_space(text[begin])) ++begin;
    while (end > begin && is_trim_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Pieces are trimmed before the test for empty, so skip_empty also drops those of spaces alone.
// Without it, an empty text gives one empty piece and a delimiter at the end gives an empty last
// piece.
std::vector<std::string_view> split(std::string_view text, char delimiter, bool skip_empty) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(delimiter, start);
        const std::string_view piece =
            trim(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (!piece.empty() || !skip_empty) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return pieces;
}

bool equals(std::string_view a, std::string_view b) { return a == b; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    }
    return true;
}

std::string with_thousands(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 has six left at i
        // = 1 and three at i = 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string format(const char* fmt, ...) {
    if (!fmt) return {};
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out;
    // A negative size is a formatting error and gives an empty string, as does a second pass that
    // disagrees with the first.
    if (size > 0) {
        out.resize(static_cast<size_t>(size));
        // Writes the terminator into the string's own final NUL.
        if (std::vsnprintf(out.data(), out.size() + 1, fmt, again) != size) out.clear();
    }
    va_end(again);
    return out;
}

// strtol with base 0, written out so that no locale is consulted and the range is 32 bits
// on every platform.
bool parse_int(std::string_view text, int32_t& out) {
    const std::string_view t = trim(text);
    const size_t n = t.size();
    size_t i = 0;
    while (i < n && is_c_space(t[i])) ++i;
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int base = 10;
    // Needs a hex digit after the prefix. A bare "0x" falls to the octal branch, stops at the x
    // and is refused.
    if (i + 2 < n && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') && digit_value(t[i + 2]) < 16) {
        base = 16;
        i += 2;
    } else if (i < n && t[i] == '0') {
        // The 0 is not skipped, so "0" alone still has a digit. "010" is 8 and "08" is refused.
        base = 8;
    }
    const size_t first_digit = i;
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = digit_value(t[i]);
        if (d >= base) break;
        // Stops growing once past 32 bits, so it can't wrap however many digits follow; the rest
        // are still checked.
        if (magnitude <= 0xFFFFFFFFull) magnitude = magnitude * base + static_cast<uint64_t>(d);
    }
    if (i == first_digit || i != n) return false;
    if (negative) {
        // Out-of-range values are clamped, not refused. The lower limit is returned directly
        // because its magnitude, 2147483648, does not fit an int32_t.
        out = magnitude >= 0x80000000ull ? std::numeric_limits<int32_t>::min()
                                         : -static_cast<int32_t>(magnitude);
    } else {
        out = magnitude >= 0x7FFFFFFFull ? std::numeric_limits<int32_t>::max()
                                         : static_cast<int32_t>(magnitude);
    }
    return true;
}

// strtof in the C locale. from_chars takes neither a "+" nor the "0x" of hex floats and
// refuses results that round to zero or infinity, so those three are handled here.
bool parse_float(std::string_view text, float& out) {
    const std::string_view t = trim(text);
    size_t i = 0;
    while (i < t.size() && is_c_space(t[i])) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    std::string_view body = t.substr(i);
    const bool hex = body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
    if (hex) body.remove_prefix(2);
    // The sign was taken above and from_chars would accept a "-" of its own, so "--1" has to be
    // stopped here.
    if (body.empty() || body[0] == '+' || body[0] == '-') return false;
    // from_chars takes "inf" and "nan" in hex form too; strtof reads only the "0" of "0xinf".
    if (hex && body[0] != '.' && digit_value(body[0]) >= 16) return false;
    float value = 0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return false;
    // Also refuses anything left after the number, as in "1.5f".
    if (result.ptr != body.data() + body.size()) return false;
    if (result.ec == std::errc::result_out_of_range) {
        value = beyond_float_max(body, hex) ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (result.ec != std::errc()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

bool parse_bool(std::string_view text, bool& out) {
    const std::string_view t = trim(text);
    if (t == "1" || iequals(t, "true") || iequals(t, "yes") || iequals(t, "on")) {
        out = true;
        return true;
    }
    // "no" and "off" only in lower case.
    if (t == "0" || iequals(t, "false") || t == "no" || t == "off") {
        out = false;
        return true;
    }
    return false;
}

// Backslashes become slashes and ASCII letters lower case. With collapse, a run of slashes becomes
// one and a leading one goes: \Data\\A.TXT gives data/a.txt.
std::string normalize_key(std::string_view text, KeySlashes slashes) {
    const bool collapse = slashes == KeySlashes::collapse;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') c = '/';
        if (collapse && c == '/' && !out.empty() && out.back() == '/') continue;
        out += lower_ascii(c);
    }
    // One character is enough, since the loop has already merged any run at the front.
    if (collapse && !out.empty() && out.front() == '/') out.erase(0, 1);
    return out;
}

// The longest length within max_bytes that cuts no character: a three-byte character at offset 4
// with a limit of 6 gives 4. A bad sequence is kept whole in the same way.
size_t utf8_prefix(std::string_view text, size_t max_bytes) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t size = read_utf8(text, end).size;
        if (end + size > max_bytes) break;
        end += size;
    }
    return end;
}

std::string clean_line(std::string_view text, size_t max_bytes) {
    std::string kept;
    kept.reserve(text.size() < max_bytes ? text.size() : max_bytes);
    for (size_t i = 0; i < text.size();) {
        const Utf8Char c = read_utf8(text, i);
        // Drops malformed bytes and control characters, including U+007F to U+009F.
        const bool shown = c.ok && ((c.code >= 0x20 && c.code <= 0x7E) || c.code >= 0xA0);
        if (shown) {
            // Stops at the first character that doesn't fit instead of looking for a shorter one.
            // Dropped characters don't count towards the limit.
            if (kept.size() + c.size > max_bytes) break;
            kept.append(text.substr(i, c.size));
        }
        i += c.size;
    }
    // Trimmed after the cut, so the result can be shorter than the limit allowed.
    return std::string(trim(kept));
}

std::string clean_text(std::string_view text, size_t max_bytes) {
    std::string kept;
    kept.reserve(text.size() < max_bytes ? text.size() : max_bytes);
    for (char c : text) {
        if (kept.size() >= max_bytes) break;
        // Bytes of 0x80 and up fail this test whether char is signed or not, so just printable
        // ASCII is kept.
        if (c >= 0x20 && c <= 0x7E) kept += c;
    }
    return std::string(trim(kept));
}

}  // namespace eng
