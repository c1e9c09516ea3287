/*
 * Turns the raw bytes of a texture list into entries in one forward pass: it finds the header,
 * takes the count behind the colon, then hands trimmed lines to the line parser until that many
 * entries are read. The first line that does not parse ends the read with its code, so a caller
 * gets the full list or an error, not a part of it. No state is kept between calls.
 */
#include "Game/Data/Maps/map_texture_list.h"

#include <algorithm>
#include <string_view>

namespace kv1::data {

namespace {

// Codes 9 to 13 include line feed and carriage return, so the skips around the colon may cross
// line ends.
bool is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Decimal digits into 32 bits; false when the value does not fit.
bool parse_u32(std::string_view digits, uint32_t& out) {
    // Checking after each digit keeps the sum far below the 64-bit limit, so a digit run of any
    // length cannot wrap back into range.
    uint64_t v = 0;
    for (char c : digits) {
        v = v * 10 + uint64_t(c - '0');
        if (v > 0xFFFFFFFFu) return false;
    }
    out = uint32_t(v);
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The rest after an extension: empty, white space, or white space then digits to the end.
bool rest_fits(std::string_view rest, std::string_view& digits) {
    size_t i = 0;
    while (i < rest.size() && is_space(rest[i])) ++i;
    digits = rest.substr(i);
    return std::all_of(digits.begin(), digits.end(), is_digit);
}

Result parse_line(std::string_view line, TextureListEntry& out) {
    static const std::string_view extensions[] = {"jpg", "jpeg", "tga", "bmp", "png", "dds"};
    if (line.size() == 1) return Result::malformed_record;
    // The first dot whose extension and rest both fit ends the name. In "a.jpg.png" the dot at 1
    // matches jpg, but ".png" is neither space nor digits, so the search moves on to the dot at 5.
    for (size_t p = 1; p < line.size(); ++p) {
        if (line[p] != '.') continue;
        for (std::string_view ext : extensions) {
            if (line.size() < p + 1 + ext.size()) continue;
            bool same = true;
            for (size_t k = 0; k < ext.size() && same; ++k) same = lower(line[p + 1 + k]) == ext[k];
            if (!same) continue;
            std::string_view digits;
            if (!rest_fits(line.substr(p + 1 + ext.size()), digits)) continue;
            out.name = std::string(line.substr(0, p + 1 + ext.size()));
            out.has_number = !digits.empty();
            out.number = 0;
            // A number beyond 32 bits fails the whole line; no later dot is tried.
            if (out.has_number && !parse_u32(digits, out.number)) return Result::count_out_of_range;
            return Result::ok;
        }
    }
    return Result::malformed_record;
}

}  // namespace

ResultOf<std::vector<TextureListEntry>> read_texture_list(std::span<const uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    static constexpr std::string_view header = "[Mapping Source Count]";
    if (text.size() < header.size()) return Result::malformed_record;
    size_t at = text.find(header);
    if (at == std::string_view::npos || at + header.size() == text.size()) return Result::malformed_record;
    size_t i = at + header.size();
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size() || text[i] != ':') return Result::malformed_record;
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size()) return Result::malformed_record;
    size_t digits = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == digits) return Result::malformed_record;
    uint32_t count = 0;
    // The order matters: count is compared only once parse_u32 has stored it.
    if (!parse_u32(text.substr(digits, i - digits), count) || count > texture_list_max_entries)
        return Result::count_out_of_range;

    std::vector<TextureListEntry> entries;
    // Each entry takes at least two bytes of text.
    entries.reserve(std::min<size_t>(count, (text.size() - i) / 2 + 1));
    // Reading goes on right behind the count's digits, so an entry may stand on the same line as
    // the count.
    size_t pos = i;
    while (pos <= text.size() && entries.size() < count) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(pos, end - pos));
        // CR LF ends a line at the CR, and the LF then yields an empty line that is skipped. After
        // the last line pos is one past the size, which ends the loop.
        pos = end + 1;
        if (line.empty()) continue;
        TextureListEntry entry;
        if (Result r = parse_line(line, entry); r != Result::ok) return r;
        entries.push_back(std::move(entry));
    }
    if (entries.size() < count) return Result::malformed_record;
    return entries;
}

}  // namespace kv1::data
