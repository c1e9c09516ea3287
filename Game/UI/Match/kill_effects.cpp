// The kill-effect table: its text format read line by line, locale-free, with every number a file
// may hold (huge, negative, not a number) held to its field's range before it becomes an integer.
#include "Game/UI/Match/kill_effects.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"

namespace lkv {

namespace {

// Reads the text table into two lists, effects and pictures, which callers then query by name and
// by position. load empties both lists, hands the file's text to parse, and turns to make_built_in
// when parse reports no usable result. parse is a line-by-line state machine with one block open
// at a time, and a block is stored only when its matching END line comes. An effect refers to its
// pictures by position in the list, so gaps in the numbering are filled rather than closed up.
constexpr const char* kTablePath = "inf/killeffect/killimage.txt";
// A hostile file could name thousands of missing pictures; the log gets the first few.
constexpr int kMissingWarnings = 16;

// The result is a view into the caller's text, so it lasts only as long as that text. Zero bytes
// count as blanks, so padding of that kind at either end of a line goes too.
std::string_view trim_line(std::string_view s) {
    const auto blank = [](char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The longest leading decimal number of the text (0 when none); NaN and infinities come through,
// and a number past a double's range saturates (an underflow is 0).
double leading_number(std::string_view s) {
    // from_chars takes a leading minus but no leading plus, so "+2" would otherwise read as 0.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // This one error covers both too large and too small, and leaves value untouched, so the
    // exponent's sign decides: "1e-999" gives 0 and "-1e999" gives minus infinity. Only the
    // characters from_chars consumed are searched, so an "e" in later text plays no part.
    if (ec == std::errc::result_out_of_range) {
        const std::string_view matched(s.data(), size_t(end - s.data()));
        const size_t e = matched.find_first_of("eE");
        if (e != std::string_view::npos && e + 1 < matched.size() && matched[e + 1] == '-') return 0;
        return s.front() == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return ec == std::errc() ? value : 0;
}

// The range is tested while the value is still a double, because converting one that does not fit
// an integer is undefined. So 1e20 gives 2147483647 and -3.9 gives -3.
int32_t saturate_int(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return int32_t(v);  // truncated toward zero
}

// A float field takes only finite values, held where a picture's layout cannot overflow.
void set_float(float& field, double v) {
    // An infinite or NaN value leaves the field as it was, so the default or an earlier line's
    // value stands.
    if (!std::isfinite(v)) return;
    field = float(std::fmax(-1e6, std::fmin(1e6, v)));
}

// The kind of block now open. It decides which keys are read and what an END line stores.
enum class Block { none, defaults, section, effect };

}  // namespace

// Only the ends are trimmed: a space inside the name survives, and parse has a second lookup for
// that case. Bytes outside ASCII pass unchanged.
std::string normalize_picture_name(std::string_view value) {
    std::string out(trim_line(value));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return out;
}

bool KillEffectTable::parse(std::string_view text, const kv1::data::ClientFolder& folder) {
    return parse(text,
                 [&folder](std::string_view name) { return folder.find(kv1::data::Kind::menu, name).has_value(); });
}

// Entries are added to whatever the lists already hold, and the result judges the whole lists, so
// a caller wanting only this text's entries must clear them first, as load does.
bool KillEffectTable::parse(std::string_view text, const HasPicture& has_picture) {
    // Kept apart from defaults, which a [BASIC] section may change: gaps in the numbering are
    // filled from this one.
    const KillPicture built_in_defaults;
    KillPicture defaults;
    KillPicture current;
    int32_t index = -1;
    bool index_valid = true;
    KillEffect effect;
    Block block = Block::none;
    bool in_comment = false;
    int warnings = 0;

    size_t start = 0;
    // The test is <= so that the end is reached by one rule: for "a\nb" (size 3) start goes 0, 2,
    // 4 and the loop stops, with the last line read though no newline ends it.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim_line(text.substr(start, end - start));
        start = end + 1;

        // Tested before anything else, so headers and keys inside a comment have no effect. The
        // line that closes the comment is dropped whole, with whatever follows the mark.
        if (in_comment) {
            if (line.size() >= 2 && line.find("*/") != std::string_view::npos) in_comment = false;
            continue;
        }
        if (line.empty()) continue;
        if (line.size() >= 2 && line.substr(0, 2) == "/*") {
            if (line.find("*/") == std::string_view::npos) in_comment = true;
            continue;
        }
        if (line.size() >= 2 && line.substr(0, 2) == "//") continue;

        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = line.substr(1, line.size() - 2);
            if (name == "END") {
                // [END] closes any open block but stores only a bracketed one; an effect closed
                // this way is lost.
                if (block == Block::defaults) {
                    defaults = current;
                } else if (block == Block::section && index_valid && index >= 0 && index <= kMaxIndex) {
                    // The list grows to reach the index: INDEX = 3 in an empty table makes four
                    // pictures, with 0 to 2 as padding. The limit on index keeps a file from
                    // asking for more than 512.
                    if (pictures.size() < size_t(index) + 1) pictures.resize(size_t(index) + 1, built_in_defaults);
                    pictures[size_t(index)] = current;
                }
                block = Block::none;
                continue;
            }
            // A new header abandons a block still open, without storing it. The name is compared
            // with its case, and names other than BASIC and END are not kept.
            block = name == "BASIC" ? Block::defaults : Block::section;
            // The copy includes the frames, so a section's own TEXTURE lines add to those from
            // [BASIC] rather than replace them.
            current = defaults;
            index = -1;
            index_valid = true;
            continue;
        }
        if (line.front() == '<' && line.back() == '>' && line.size() >= 2) {
            const std::string_view name = line.substr(1, line.size() - 2);
            if (name == "END") {
                // Effects are appended even when the name is already there; find then returns the
                // earlier one.
                if (block == Block::effect) effects.push_back(effect);
                block = Block::none;
                continue;
            }
            effect = KillEffect{};
            effect.name = std::string(name);
            block = Block::effect;
            continue;
        }

        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || block == Block::none) continue;
        const std::string_view key = trim_line(line.substr(0, eq));
        std::string_view value = trim_line(line.substr(eq + 1));
        // The length test keeps a lone quote mark from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        const double number = leading_number(value);

        // Lines apply in file order, so a count below 1 clears an index set above it, but an index
        // line further down sets it again. A count that is not numeric text reads as 0 and clears
        // too, while NaN fails the comparison and changes nothing.
        if (block == Block::effect) {
            if (key == "IMAGE_INDEX")
                effect.image_index = saturate_int(number);
            else if (key == "TEXT_INDEX")
                effect.text_index = saturate_int(number);
            else if (key == "KILL_SND_KIND")
                effect.sound_kind = saturate_int(number);
            else if (key == "KILL_SOUND")
                effect.sound = saturate_int(number);
            else if (key == "IMAGE_COUNT" && number < 1)
                effect.image_index = -1;
            else if (key == "TEXT_COUNT" && number < 1)
                effect.text_index = -1;
            continue;
        }
        // The last INDEX line of a section wins, so a bad one cancels an earlier good one. The
        // upper test is below 512, so 511.9 is accepted and becomes 511.
        if (key == "INDEX") {
            // Checked before it becomes an integer: NaN, huge and negative values drop the section.
            index_valid = !std::isnan(number) && number >= 0 && number < double(kMaxIndex) + 1;
            index = index_valid ? int32_t(number) : -1;
        } else if (key == "X_POS")
            set_float(current.x, number);
        else if (key == "Y_POS")
            set_float(current.y, number);
        else if (key == "WIDTH")
            set_float(current.width, number);
        else if (key == "HEIGHT")
            set_float(current.height, number);
        else if (key == "SHOW_TIME")
            set_float(current.show_time, number);
        else if (key == "FADE_OUT_TIME")
            set_float(current.fade_out_time, number);
        else if (key == "FADE_START")
            current.fade_start = saturate_int(number);
        else if (key == "TEXTURE") {
            std::string name = normalize_picture_name(value);
            bool found = has_picture(name);
            // The name itself is rewritten, so the form with underscores is the one stored as a
            // frame, or logged when that is missing as well.
            if (!found && name.find(' ') != std::string::npos) {
                for (char& c : name)
                    if (c == ' ') c = '_';
                found = has_picture(name);
            }
            if (found) {
                current.frames.push_back(std::move(name));
            } else if (warnings < kMissingWarnings) {
                ++warnings;
                eng::log::print(eng::log::warn, "Kill effects: %s is named by the table and not in the archive",
                                name.c_str());
            }
        }
    }
    return !effects.empty() && !pictures.empty();
}

// Appends to both lists without asking the archive whether the pictures exist. Each row makes one
// effect and two pictures.
void KillEffectTable::make_built_in() {
    struct Row {
        const char* name;
        const char* picture;
        int frames;
        float width, height;
        const char* caption;
    };
    static constexpr Row kRows[] = {
        {"HEADSHOT", "icon_headshot", 5, 100, 100, "text_headshot"},
        {"KNIFEKILL", "icon_knifekill", 0, 94, 94, "text_knifekill"},
        {"GRENADEKILL", "icon_grenadekill", 5, 100, 100, "text_grenadekill"},
        {"DOUBLEKILL", "icon_killeffectcenter", 0, 176, 94, "text_killeffectcenter"},
        {"MULTIKILL", "icon_multikille", 0, 264, 94, "text_multikille"},
        {"BRACKENFALL", "icon_brackenfall", 0, 352, 94, "text_brackenfall"},
        {"REVENGEKILL_CENTERIMAGE", "icon_revengekill", 0, 94, 94, "text_revengekill"},
    };
    const std::string folder = "inf/killeffect/";
    for (const Row& row : kRows) {
        KillEffect e;
        e.name = row.name;
        // Taken before this row's pictures are added: the first row gets 0 and 1, the second 2 and
        // 3.
        e.image_index = int32_t(pictures.size());
        e.text_index = e.image_index + 1;
        effects.push_back(e);
        KillPicture p;
        p.width = row.width;
        p.height = row.height;
        // A count above 0 means numbered files, such as icon_headshot1.tga to icon_headshot5.tga,
        // played as an animation; 0 means one still picture with no number in its name.
        if (row.frames > 0) {
            p.fade_start = 7;
            for (int n = 1; n <= row.frames; ++n) p.frames.push_back(folder + row.picture + std::to_string(n) + ".tga");
        } else {
            p.frames.push_back(folder + row.picture + ".tga");
        }
        pictures.push_back(std::move(p));
        KillPicture caption;
        caption.y = 0.18f;
        caption.width = 200;
        caption.height = 40;
        caption.frames.push_back(folder + row.caption + ".tga");
        pictures.push_back(std::move(caption));
    }
}

void KillEffectTable::load(const kv1::data::ClientFolder& folder) {
    // Set before the read, so a failed load is not tried again by callers that test this flag on
    // each draw.
    loaded = true;
    effects.clear();
    pictures.clear();
    const auto bytes = folder.read(kv1::data::Kind::menu, kTablePath);
    if (bytes) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (parse(text, folder)) {
            eng::log::print(eng::log::info, "Kill effects: %zu effects, %zu pictures from the client's killimage.txt",
                            effects.size(), pictures.size());
            return;
        }
    }
    eng::log::print(eng::log::warn, "Kill effects: killimage.txt did not read; using the built-in set");
    // A failed parse may have left effects or pictures behind; they would shift the built-in set's
    // positions and be found ahead of its names.
    effects.clear();
    pictures.clear();
    make_built_in();
}

// The match is exact, case included. The pointer is into the list, so it must not be kept across a
// load or parse.
const KillEffect* KillEffectTable::find(std::string_view name) const {
    for (const KillEffect& e : effects)
        if (e.name == name) return &e;
    return nullptr;
}

// Answers null for -1, the mark of an effect without that picture, and for an index the table
// never filled. The sign is tested before the cast, which would turn -1 into a huge position.
const KillPicture* KillEffectTable::picture(int32_t index) const {
    if (index < 0 || size_t(index) >= pictures.size()) return nullptr;
    return &pictures[size_t(index)];
}

}  // namespace lkv
