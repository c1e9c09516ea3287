// libFuzzer target: any text either fails with a line number or parses into a document whose
// written text parses again to the same entries, section by section, with no line added.
#include "Engine/Core/cfg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using eng::cfg::Document;

struct Flat {
    std::string section;
    std::string key;
    std::string value;
};

std::string flattened(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out;
}

// Entries in file order with the section they read back into: a nameless section after the
// first has no line of its own, so its entries join the section before it.
std::vector<Flat> entries_of(const Document& doc) {
    std::vector<Flat> out;
    std::string owner;
    for (const auto& s : doc.sections) {
        if (!s.name.empty()) owner = s.name;
        for (const auto& e : s.entries) out.push_back({owner, e.key, e.value});
    }
    return out;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Document doc;
    std::string error;
    if (!doc.parse(text, &error)) {
        check(error.compare(0, 5, "line ") == 0);
        return 0;
    }
    check(!doc.sections.empty() && doc.sections[0].name.empty());
    for (const auto& s : doc.sections) {
        for (const auto& e : s.entries) {
            // Lookups on whatever was read.
            (void)s.get_int(e.key, 0);
            (void)s.get_float(e.key, 0);
            (void)s.get_bool(e.key, false);
            check(s.has(e.key));
        }
    }

    // Whatever was read can be written, except a first key that begins with the byte-order mark
    // (the reader would drop it): the writer refuses that one.
    std::string first;
    if (!doc.write(first, &error)) {
        check(error.find("byte-order mark") != std::string::npos);
        return 0;
    }
    Document back;
    check(back.parse(first, &error));
    const std::vector<Flat> before = entries_of(doc), after = entries_of(back);
    check(before.size() == after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        check(flattened(before[i].section) == after[i].section);
        check(flattened(before[i].key) == after[i].key);
        // A value that begins or ends with a tab loses it, the one accepted loss.
        const std::string value = flattened(before[i].value);
        if (value.empty() || (value.front() != '\t' && value.back() != '\t')) {
            check(value == after[i].value);
        }
    }

    // Once no value has a tab at either end, the text is a fixed point. (Such a value can shed
    // one layer of quotes per generation: '\t"\t"x"\t"\t'.)
    for (const Flat& e : after) {
        if (!e.value.empty() && (e.value.front() == '\t' || e.value.back() == '\t')) return 0;
    }
    std::string second, third_text;
    check(back.write(second, &error));
    Document third;
    check(third.parse(second, &error));
    check(third.write(third_text, &error) && third_text == second);
    return 0;
}
