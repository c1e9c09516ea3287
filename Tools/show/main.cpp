// lkv_show FILE...: reads ".cfg" and ".json" files with the engine's parsers and prints them.
// A ".cfg" file is listed section by section and then written back; a JSON file is printed in
// its compact form. Exits with 1 when any file cannot be read or parsed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Engine/Core/json.h"
#include "Engine/Core/strings.h"

namespace {

// The listing goes to stdout before the write-back is tried, so a false return can follow a full
// listing; callers must go by the return value, not by what was printed.
bool show_cfg(const std::string& name, const std::string& text) {
    eng::cfg::Document doc;
    std::string error;
    if (!doc.parse(text, &error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    std::printf("%s: %zu section%s\n", name.c_str(), doc.sections.size(),
                doc.sections.size() == 1 ? "" : "s");
    for (const eng::cfg::Section& s : doc.sections) {
        if (s.name.empty()) {
            std::printf("  (before any section)\n");
        } else {
            std::printf("  [%s]\n", s.name.c_str());
        }
        for (const eng::cfg::Entry& e : s.entries) {
            // The quotes make an empty value or spaces at either end visible: an empty one prints
            // as key = ''.
            std::printf("    %s = '%s'\n", e.key.c_str(), e.value.c_str());
        }
    }
    std::printf("--- written back:\n");
    std::string written;
    if (!doc.write(written, &error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    // Written by length rather than through printf, so percent signs and zero bytes in the text
    // come out unchanged.
    std::fwrite(written.data(), 1, written.size(), stdout);
    return true;
}

bool show_json(const std::string& name, const std::string& text) {
    eng::json::Value value;
    std::string error;
    if (!eng::json::parse(text, value, &error, 64)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    std::printf("%s:\n%s\n", name.c_str(), value.dump().c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lkv_show FILE...  (.cfg or .json)\n");
        return 1;
    }
    bool ok = true;
    bool shown = false;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        const std::string name = argv[i];
        // Only the last extension counts, in any letter case: "A.CFG" is taken as .cfg, while
        // "a.cfg.bak" gives ".bak" and is turned down.
        const std::string ext = eng::to_lower(path.extension().string());
        if (ext != ".cfg" && ext != ".json") {
            std::fprintf(stderr, "%s: not a .cfg or .json file\n", name.c_str());
            ok = false;
            continue;
        }
        const auto text = eng::fs::read_text(path);
        if (!text) {
            std::fprintf(stderr, "%s: cannot read the file\n", name.c_str());
            ok = false;
            continue;
        }
        // A blank line parts one file's output from the next. Files refused before the first good
        // one leave shown false, so stdout does not open with an empty line.
        if (shown) std::printf("\n");
        const bool good = ext == ".cfg" ? show_cfg(name, *text) : show_json(name, *text);
        shown = shown || good;
        // Once false, ok stays false: a later good file is still printed but cannot bring the exit
        // code back to 0.
        ok = ok && good;
    }
    return ok ? 0 : 1;
}
