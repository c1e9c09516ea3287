/*
 * Maps the data layer's enum values to fixed texts, used as sub-folder names and in log messages.
 * The results are string literals, so callers may keep them and must not free them.
 */
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

const char* kind_name(Kind kind) { return kind_name(int(kind)); }

const char* kind_name(int kind) {
    // Indexed by Kind's numeric value, so the order must follow the enum; a name left out would
    // leave a null pointer at the end.
    static const char* const names[kind_count] = {"area", "weapon", "force", "lobby", "menu",
                                                  "effect", "sound", "clan", "scr"};
    return kind >= 0 && kind < kind_count ? names[kind] : "?";
}

const char* result_text(Result code) {
    switch (code) {
        case Result::ok: return "ok";
        case Result::short_read: return "short read";
        case Result::bad_magic: return "bad magic";
        case Result::header_out_of_range: return "header out of range";
        case Result::unsupported_version: return "unsupported format version";
        case Result::count_out_of_range: return "record count out of range";
        case Result::entry_outside_file: return "archive entry outside the file";
        case Result::entry_not_found: return "archive entry not found";
        case Result::entry_ambiguous: return "archive entry name is ambiguous";
        case Result::index_outside_vertex_buffer: return "index outside vertex buffer";
        case Result::non_finite_geometry: return "non-finite geometry";
        case Result::malformed_record: return "malformed record";
        case Result::trailing_bytes: return "unexpected trailing bytes";
        case Result::unreadable: return "file could not be read";
    }
    // Reached for values that are no enumerator, such as 4. Without a default label, compilers can
    // warn when a new code lacks its text.
    return "unknown result";
}

}  // namespace kv1::data
