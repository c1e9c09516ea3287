/*
 * Turns the text of an atlas list into sprite rectangles and ranks sheets by their stem. Each line
 * is trimmed, split into a name and four numbers, and kept only if a strict integer reader accepts
 * all four and the rectangle has an area. The ranking uses a second, lenient reader that stops at
 * the first non-digit and clamps, so any stem gets a priority. Nothing is stored between calls.
 */
#include "Game/UI/Kit/atlas.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Engine/Core/strings.h"

namespace lkv::ui {
namespace {

bool c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// An optional "-" and one or more digits, nothing else, within 32 bits.
bool whole_int32(std::string_view token, int32_t& out) {
    // A lone "-" starts at index 1, which is also its size, so it is refused just like an empty
    // token.
    size_t i = token.size() > 0 && token[0] == '-' ? 1 : 0;
    if (i == token.size()) return false;
    int64_t value = 0;
    for (; i < token.size(); ++i) {
        if (!digit(token[i])) return false;
        value = value * 10 + (token[i] - '0');
        // The limit is 2147483648, one past the maximum, because "-2147483648" must still pass;
        // the positive form is refused after the sign is applied. Testing at each digit also keeps
        // a very long token from overflowing the 64-bit value.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (token[0] == '-') value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Leading digits after an optional sign, saturated to 32 bits; 0 when there are none.
int32_t leading_int(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && digit(text[i]); ++i) {
        // The cap at 2^32 stops long digit runs from overflowing, yet lies outside the 32-bit
        // range, so the clamp below still saturates for either sign.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 32);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t saturating_add(int32_t base, int32_t n) {
    const int64_t sum = int64_t(base) + n;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::vector<AtlasSprite> parse_atlas_list(std::string_view text) {
    std::vector<AtlasSprite> sprites;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = eng::trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.starts_with("//")) continue;
        std::string_view tokens[5];
        size_t count = 0, i = 0;
        while (i < line.size() && count < 5) {
            while (i < line.size() && c_space(line[i])) ++i;
            const size_t from = i;
            while (i < line.size() && !c_space(line[i])) ++i;
            if (i > from) tokens[count++] = line.substr(from, i - from);
        }
        // Words after the fifth token were never read, so they do not disqualify a line.
        if (count < 5) continue;
        AtlasSprite s;
        if (!whole_int32(tokens[1], s.left) || !whole_int32(tokens[2], s.top) || !whole_int32(tokens[3], s.right) ||
            !whole_int32(tokens[4], s.bottom)) {
            continue;
        }
        if (s.left >= s.right || s.top >= s.bottom) continue;
        s.name = std::string(tokens[0]);
        sprites.push_back(std::move(s));
    }
    return sprites;
}

int32_t sheet_priority(std::string_view stem) {
    // The longer prefix must be tested first: "sourcenewalpha2" also starts with "sourcenew",
    // where "alpha2" has no leading digits and would give 80 instead of 102.
    if (stem.starts_with("sourcenewalpha")) return saturating_add(100, leading_int(stem.substr(14)));
    if (stem.starts_with("sourcebandi")) return 90;
    if (stem.starts_with("sourcenew")) return saturating_add(80, leading_int(stem.substr(9)));
    if (stem.starts_with("sourceold")) return saturating_add(70, leading_int(stem.substr(9)));
    if (stem.starts_with("source")) return leading_int(stem.substr(6));
    return 50;
}

}  // namespace lkv::ui
