#pragma once
// Small text functions shared by every subsystem. Text is UTF-8; case mapping is ASCII only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// mingw's "printf" is the system C runtime's, which has no %zu; the program's printf family is
// mingw's own (__USE_MINGW_ANSI_STDIO), which takes the standard's formats.
#if defined(__MINGW32__)
#define ENG_PRINTF_FORMAT(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#elif defined(__GNUC__) || defined(__clang__)
#define ENG_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#else
#define ENG_PRINTF_FORMAT(fmt, first)
#endif

namespace eng {

std::u16string to_utf16(std::string_view utf8);   // invalid input becomes U+FFFD
std::string to_utf8(std::u16string_view utf16);   // unpaired surrogates become U+FFFD
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Trims NUL, TAB, LF, CR and space; the view points into the input.
std::string_view trim(std::string_view text);
// n delimiters give n + 1 trimmed pieces; empty ones are dropped when skip_empty is set.
std::vector<std::string_view> split(std::string_view text, char delimiter, bool skip_empty = false);
bool equals(std::string_view a, std::string_view b);   // byte for byte
bool iequals(std::string_view a, std::string_view b);  // A-Z taken as a-z
std::string with_thousands(uint64_t value);            // 1234567 -> "1,234,567"
// printf into a string; a failing format gives an empty string.
std::string format(const char* format, ...) ENG_PRINTF_FORMAT(1, 2);
// The parsers trim first and write their output only on success. parse_int reads like strtol
// with base 0 (saturating at the 32-bit range), parse_float like strtof in the C locale (too
// large gives infinity), parse_bool takes 1/true/yes/on and 0/false, any case, and no/off.
bool parse_int(std::string_view text, int32_t& out);
bool parse_float(std::string_view text, float& out);
bool parse_bool(std::string_view text, bool& out);
// What normalize_key does with "/" once backslashes have become "/". Archive keys collapse runs
// of "/" and drop a leading one, so "a//b" and "/a/b" name the entry "a/b"; names kept as
// written (a map's texture names, the map's own key) keep every "/".
enum class KeySlashes { collapse, keep };
// Backslashes to "/", A-Z lowered; with KeySlashes::collapse also runs of "/" collapsed and a
// leading "/" removed. A trailing "/" stays either way.
std::string normalize_key(std::string_view text, KeySlashes slashes = KeySlashes::collapse);
// Keeps bytes 0x20-0x7E up to max_bytes, then trims: for names and lines from players and peers.
std::string clean_text(std::string_view text, size_t max_bytes);
// As clean_text for lines players write (chat, notes, reasons, the message of the day): also
// keeps whole UTF-8 characters from U+00A0 up (Hangul, accents), never part of one; malformed
// bytes and control characters go.
std::string clean_line(std::string_view text, size_t max_bytes);
// The length of the longest start of the text within max_bytes that splits no character (a
// malformed byte counts as a character of its own).
size_t utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace eng
