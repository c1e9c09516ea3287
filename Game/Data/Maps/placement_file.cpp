/*
 * Reads a whole prop placement file into records, refusing it at the first fault, and separately
 * trims sector suffixes from prop names, which the reader returns untrimmed.
 */
#include "Game/Data/Maps/placement_file.h"

#include <cmath>

#include "Engine/Core/strings.h"

namespace kv1::data {

ResultOf<std::vector<EnvPlacement>> read_obj_env(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    uint32_t count = 0;
    if (Result r = reader.u32(count); r != Result::ok) return r;
    if (count > env_max_records) return Result::count_out_of_range;
    // The exact size is settled before the vector is allocated, so the loop's reads cannot run
    // short. Two records need 1280 bytes after the count.
    uint64_t need = uint64_t(count) * env_record_bytes;
    if (reader.left() < need) return Result::short_read;
    if (reader.left() > need) return Result::trailing_bytes;
    std::vector<EnvPlacement> out(count);
    for (EnvPlacement& p : out) {
        p.offset = reader.position;
        p.label = reader.fixed_string(256).value;
        p.object = reader.fixed_string(256).value;
        p.a = reader.vec3();
        p.b = reader.vec3();
        reader.skip(12);  // bytes this reader has no use for
        reader.read_into(std::span(p.transform));
        // The fields read so far take 612 bytes; this steps over the record's last 28.
        reader.position = p.offset + env_record_bytes;
        bool finite = std::isfinite(p.a.x) && std::isfinite(p.a.y) && std::isfinite(p.a.z) &&
                      std::isfinite(p.b.x) && std::isfinite(p.b.y) && std::isfinite(p.b.z);
        for (float v : p.transform) finite = finite && std::isfinite(v);
        if (!finite) return Result::non_finite_geometry;
    }
    return out;
}

std::string_view strip_sector_suffix(std::string_view name) {
    static constexpr std::string_view suffix = "_SECTOR";
    // A name that is nothing but the suffix is kept whole.
    if (name.size() <= suffix.size() || !eng::iequals(name.substr(name.size() - suffix.size()), suffix)) return name;
    std::string_view rest = name.substr(0, name.size() - suffix.size());
    size_t digits = rest.size();
    while (digits > 0 && rest[digits - 1] >= '0' && rest[digits - 1] <= '9') --digits;
    // Digits go only with an underscore before them: "pipe3" stays, "a__7" loses one underscore
    // and becomes "a_".
    if (digits < rest.size() && digits > 0 && rest[digits - 1] == '_') return rest.substr(0, digits - 1);
    return rest;
}

}  // namespace kv1::data
