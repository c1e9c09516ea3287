#pragma once
// ".cfg" documents: optional [section] lines and "key = value" lines. Names and keys are
// lower-cased when read and looked up byte for byte, so callers ask in lower case.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng::cfg {

struct Entry {
    std::string key;
    std::string value;
};

struct Section {
    std::string name;  // empty for the nameless section before any section line
    std::vector<Entry> entries;

    bool has(std::string_view key) const;
    std::string_view find(std::string_view key, std::string_view fallback = {}) const;
    std::string get_string(std::string_view key, std::string_view def = {}) const;
    int32_t get_int(std::string_view key, int32_t def) const;
    float get_float(std::string_view key, float def) const;
    bool get_bool(std::string_view key, bool def) const;
    std::vector<std::string_view> get_all(std::string_view key) const;
    // Replaces the first value of the key, else appends the entry (key stored unchanged).
    void set(std::string_view key, std::string_view value);
};

struct Document {
    std::vector<Section> sections;

    // On failure the error names the line, and the lines before it stay parsed.
    bool parse(std::string_view text, std::string* error = nullptr);
    const Section* find(std::string_view name) const;
    Section* find(std::string_view name);
    std::vector<const Section*> find_all(std::string_view name) const;
    // The first section with that name, appended (lower-cased) when there is none.
    Section& section(std::string_view name);
    // The first section when it is nameless, else a shared empty section.
    const Section& global() const;
    // CR LF line ends, a blank line before each section. CR, LF and NUL are written as spaces so
    // that no value can add a line; a value with "#", "//", or a space or double quote at
    // either end is put in double quotes. Names and keys have no quoting: a section name holding
    // "]", or a key holding "=" or beginning with "[", "#", ";" or "//", would read back as
    // something else or fail the whole file, so such a document is refused (false, out
    // untouched, the error names it).
    bool write(std::string& out, std::string* error = nullptr) const;
};

}  // namespace eng::cfg
