/*
 * Turns ".cfg" text into a list of sections with their entries, and turns such a list back into
 * text. Order and duplicates are kept, lookups scan from the front, and the single-value ones take
 * the first match. The writer checks every name and key before it builds any output, then quotes
 * the values the reader would otherwise change. Its refusals and quotes mirror the rules in
 * Document::parse, so a change to one side needs a matching change to the other.
 */
#include "Engine/Core/cfg.h"

#include "Engine/Core/strings.h"

namespace eng::cfg {

namespace {

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// instead of throwing.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Cuts an inline comment that begins with a space and the marker.
std::string_view cut_comment(std::string_view value, std::string_view marker) {
    const size_t at = value.find(marker);
    return at == std::string_view::npos ? value : trim(value.substr(0, at));
}

// A line break or NUL inside a name, key or value would read back as extra lines (a section or
// another key), so they are written as spaces.
std::string flatten(std::string_view text) {
    std::string out(text);
    // Each character is replaced one for one, so the length stays the same and CR LF becomes two
    // spaces.
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out;
}

bool needs_quotes(std::string_view value) {
    // Nothing after the '=' already reads back as an empty value.
    if (value.empty()) return false;
    // A value with its own outer quotes needs a second pair, because the reader strips one: "q" is
    // written as ""q"" and comes back with its quotes.
    return value.find('#') != std::string_view::npos || value.find("//") != std::string_view::npos ||
           value.front() == ' ' || value.back() == ' ' || value.front() == '"' || value.back() == '"';
}

// Why the reader would not take this name or key back as written; null when it would.
const char* unreadable_name(std::string_view name) {
    return name.find(']') != std::string_view::npos ? "holds ']'" : nullptr;
}

const char* unreadable_key(std::string_view key, bool first_line) {
    // The reader trims a line before it decides what the line is, so a key such as " \t# k" has to
    // be judged without its leading blanks.
    const std::string_view line = trim(key);
    if (key.find('=') != std::string_view::npos) return "holds '='";
    if (starts_with(line, "[")) return "would read as a section";
    if (starts_with(line, "#") || starts_with(line, ";") || starts_with(line, "//")) {
        return "would read as a comment";
    }
    // The reader drops one byte-order mark at the start of the text.
    if (first_line && starts_with(key, "\xEF\xBB\xBF")) return "begins with a byte-order mark";
    return nullptr;
}

const Section& empty_section() {
    static const Section section;
    return section;
}

}  // namespace

bool Section::has(std::string_view key) const {
    for (const Entry& e : entries) {
        if (equals(e.key, key)) return true;
    }
    return false;
}

// The view points into the stored entry and lasts only until that entry changes or moves. The
// fallback is handed back as passed, so its text must outlive the result.
std::string_view Section::find(std::string_view key, std::string_view fallback) const {
    for (const Entry& e : entries) {
        if (equals(e.key, key)) return e.value;
    }
    return fallback;
}

std::string Section::get_string(std::string_view key, std::string_view def) const {
    return std::string(find(key, def));
}

int32_t Section::get_int(std::string_view key, int32_t def) const {
    for (const Entry& e : entries) {
        if (!equals(e.key, key)) continue;
        int32_t value;
        // The first entry with the key decides, even when it does not parse: "k = abc" followed by
        // "k = 5" gives def, not 5.
        return parse_int(e.value, value) ? value : def;
    }
    return def;
}

float Section::get_float(std::string_view key, float def) const {
    for (const Entry& e : entries) {
        if (!equals(e.key, key)) continue;
        float value;
        return parse_float(e.value, value) ? value : def;
    }
    return def;
}

bool Section::get_bool(std::string_view key, bool def) const {
    for (const Entry& e : entries) {
        if (!equals(e.key, key)) continue;
        bool value;
        return parse_bool(e.value, value) ? value : def;
    }
    return def;
}

std::vector<std::string_view> Section::get_all(std::string_view key) const {
    std::vector<std::string_view> values;
    for (const Entry& e : entries) {
        if (equals(e.key, key)) values.push_back(e.value);
    }
    return values;
}

void Section::set(std::string_view key, std::string_view value) {
    for (Entry& e : entries) {
        if (equals(e.key, key)) {
            e.value = std::string(value);
            return;
        }
    }
    // Growing the vector can move the entries, so views taken earlier from find or get_all must
    // not be used after this.
    entries.push_back({std::string(key), std::string(value)});
}

bool Document::parse(std::string_view text, std::string* error) {
    // The old content goes before anything is read, so a failed parse does not bring it back. The
    // nameless section added next means that sections.back() exists for keys that come before any
    // section line.
    sections.clear();
    sections.emplace_back();
    if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);

    int line_number = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view raw =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        // Blank and comment lines count too, so the number in an error matches the line in the
        // text.
        ++line_number;

        const std::string_view line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';' || starts_with(line, "//")) continue;

        if (line[0] == '[') {
            // Whatever follows the first ']' is ignored. A repeated name opens another section and
            // is not merged with the earlier one.
            const size_t close = line.find(']', 1);
            if (close == std::string_view::npos) {
                if (error) *error = format("line %d: missing ']'", line_number);
                return false;
            }
            Section section;
            section.name = to_lower(trim(line.substr(1, close - 1)));
            sections.push_back(std::move(section));
            continue;
        }

        // The first '=' splits the line, so "k = a = b" has the value "a = b" and a key can never
        // hold a '='.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            if (error) *error = format("line %d: expected 'key = value'", line_number);
            return false;
        }
        std::string_view value = trim(line.substr(eq + 1));
        // The size test keeps a lone quote from counting as both ends. Only the outer pair is
        // removed, and comment markers between the quotes are left alone.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        } else if (value.size() >= 2) {
            value = cut_comment(value, " #");
            value = cut_comment(value, " //");
        }
        sections.back().entries.push_back({to_lower(trim(line.substr(0, eq))), std::string(value)});
    }
    return true;
}

const Section* Document::find(std::string_view name) const {
    for (const Section& s : sections) {
        if (equals(s.name, name)) return &s;
    }
    return nullptr;
}

Section* Document::find(std::string_view name) {
    for (Section& s : sections) {
        if (equals(s.name, name)) return &s;
    }
    return nullptr;
}

// The pointers lead into the sections vector, so appending a section or parsing again makes them
// invalid.
std::vector<const Section*> Document::find_all(std::string_view name) const {
    std::vector<const Section*> found;
    for (const Section& s : sections) {
        if (equals(s.name, name)) found.push_back(&s);
    }
    return found;
}

// The returned reference is good only until another section is appended, since that can move them
// all.
Section& Document::section(std::string_view name) {
    // The nameless section stays first, as after a parse.
    if (sections.empty()) sections.emplace_back();
    if (Section* s = find(name)) return *s;
    Section added;
    added.name = to_lower(name);
    sections.push_back(std::move(added));
    return sections.back();
}

const Section& Document::global() const {
    if (!sections.empty() && sections.front().name.empty()) return sections.front();
    return empty_section();
}

bool Document::write(std::string& text, std::string* error) const {
    // True while no line would have been written yet. This pass must visit names and keys in the
    // same order as the output loop below, or the byte-order mark check would look at the wrong
    // key.
    bool first_line = true;
    for (const Section& s : sections) {
        const std::string name = flatten(s.name);
        if (const char* why = unreadable_name(name)) {
            if (error) *error = format("the section name '%s' %s", name.c_str(), why);
            return false;
        }
        if (!name.empty()) first_line = false;
        for (const Entry& e : s.entries) {
            const std::string key = flatten(e.key);
            if (const char* why = unreadable_key(key, first_line)) {
                if (error) *error = format("the key '%s' %s", key.c_str(), why);
                return false;
            }
            first_line = false;
        }
    }

    std::string out;
    for (const Section& s : sections) {
        // A nameless section gets no line of its own, so if it is not the first, its entries read
        // back as part of the named section before it.
        if (!s.name.empty()) {
            if (!out.empty()) out += "\r\n";
            out += '[';
            out += flatten(s.name);
            out += "]\r\n";
        }
        for (const Entry& e : s.entries) {
            out += flatten(e.key);
            out += " = ";
            const std::string value = flatten(e.value);
            if (needs_quotes(value)) {
                out += '"';
                out += value;
                out += '"';
            } else {
                out += value;
            }
            out += "\r\n";
        }
    }
    // The caller's text is replaced only here, after all the checks have passed.
    text = std::move(out);
    return true;
}

}  // namespace eng::cfg
