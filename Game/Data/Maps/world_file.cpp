/*
 * Reads a world file front to back through one Reader that the helpers share, so the order of
 * calls is the file layout. Section bodies come first, then extra names, text and sky names, and
 * last the section tails, in the same order as the bodies. Counts are checked against limits
 * before they are used, and the first fault ends the read with its code. Placements are kept as
 * raw records, which parse_placement decodes one at a time.
 */
#include "Game/Data/Maps/world_file.h"

#include <cmath>

namespace kv1::data {

namespace {

// Walks over a block without storing its contents, noting where it starts, how long it is and how
// many items it has. Items hold two counted arrays, or one in block 2, so the length is known only
// after stepping through them.
Result read_block(Reader& reader, int k, DataBlock& block) {
    block.count = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    // Tested before the limit so that the marker is not judged as a count. Only block 1 may be
    // absent.
    if (k == 1 && block.count == world_block_absent) {
        block.present = false;
        block.count = 0;
        block.offset = reader.position;
        return Result::ok;
    }
    if (block.count > world_max_items) return Result::count_out_of_range;
    block.offset = reader.position;
    int arrays = k == 2 ? 1 : 2;
    for (uint32_t item = 0; item < block.count; ++item) {
        for (int a = 0; a < arrays; ++a) {
            const uint32_t elements = reader.read<uint32_t>();
            if (reader.failed) return Result::short_read;
            if (elements > world_max_items) return Result::count_out_of_range;
            // Elements are 4 bytes. An item with arrays of 3 and 2 elements takes 4 + 12 + 4 + 8 =
            // 28 bytes.
            reader.skip(size_t(elements) * 4);
        }
    }
    // The loop tests for failure after reading a count, so a last skip past the end is caught
    // here.
    if (reader.failed) return Result::short_read;
    block.length = reader.position - block.offset;
    return Result::ok;
}

// Reads the first half of a section; its lights and tail values are filled in later by
// read_section_tail.
Result read_section_body(Reader& reader, WorldSection& section) {
    section.offset = reader.position;
    auto name = reader.fixed_string(100);
    if (!name) return name.code;
    section.name = std::move(name.value);
    auto placements = read_fixed_records(reader, world_placement_bytes);
    if (!placements) return placements.code;
    section.placements = std::move(placements.value);
    auto aux = read_fixed_records(reader, world_aux_bytes);
    if (!aux) return aux.code;
    section.aux_records = std::move(aux.value);
    for (int k = 0; k < 3; ++k) {
        if (Result r = read_block(reader, k, section.blocks[k]); r != Result::ok) return r;
    }
    section.body_end = reader.position;
    return Result::ok;
}

Result read_section_tail(Reader& reader, WorldSection& section) {
    section.light_offset = reader.position;
    const std::span<const uint8_t> block = reader.take(world_light_block_bytes);
    if (reader.failed) return Result::short_read;
    // The raw block is kept beside the lights parsed from it. light_offset is passed on so that
    // each light records its place in the file, not in the block.
    section.light_block.assign(block.begin(), block.end());
    auto lights = read_light_block(section.light_block, section.light_offset);
    if (!lights) return lights.code;
    section.lights = std::move(lights.value);
    reader.read_into(std::span(section.tail_a));
    reader.read_into(std::span(section.tail_b));
    reader.read_into(std::span(section.tail_c));
    return reader.status();
}

}  // namespace

ResultOf<std::vector<std::string>> read_name_list(Reader& reader) {
    uint32_t count = 0;
    if (Result r = reader.u32(count); r != Result::ok) return r;
    if (count > world_max_names) return Result::count_out_of_range;
    // Dividing avoids overflow in count * 256. Once this passes, the names are known to be there
    // and the loop needs no checks.
    if (reader.left() / 256 < count) return Result::short_read;
    std::vector<std::string> out;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) out.push_back(reader.fixed_string(256).value);
    return out;
}

ResultOf<std::vector<RawRecord>> read_fixed_records(Reader& reader, size_t record_size) {
    uint32_t count = 0;
    if (Result r = reader.u32(count); r != Result::ok) return r;
    if (count > world_max_records) return Result::count_out_of_range;
    // A record size of 0 skips the division; otherwise this makes sure the takes below cannot run
    // short.
    if (record_size && reader.left() / record_size < count) return Result::short_read;
    std::vector<RawRecord> out(count);
    for (RawRecord& record : out) {
        record.offset = reader.position;
        const std::span<const uint8_t> bytes = reader.take(record_size);
        record.bytes.assign(bytes.begin(), bytes.end());
    }
    return out;
}

// The block has a fixed size whatever the count, and bytes after the last counted light are not
// looked at. One bad type or non-finite value refuses the whole block.
ResultOf<std::vector<WorldLight>> read_light_block(std::span<const uint8_t> block, uint64_t offset) {
    if (block.size() != world_light_block_bytes) return Result::malformed_record;
    static_assert(sizeof(WorldLight::type) + sizeof(WorldLight::values) == world_light_bytes);
    static_assert(4 + world_max_lights * world_light_bytes <= world_light_block_bytes);
    eng::ByteReader in(block);
    const uint32_t count = in.read<uint32_t>();
    if (count > world_max_lights) return Result::count_out_of_range;
    std::vector<WorldLight> out(count);
    for (WorldLight& light : out) {
        light.offset = offset + in.position;
        light.type = in.read<uint32_t>();
        if (light.type < 1 || light.type > 3) return Result::malformed_record;
        in.read_into(std::span(light.values));
        for (float v : light.values) {
            if (!std::isfinite(v)) return Result::non_finite_geometry;
        }
    }
    return out;
}

// Non-finite values in the reserved part are let through; origin, transform and bounds must be
// finite. read_wld does not call this, so a bad placement does not stop the world file from
// loading.
ResultOf<Placement> parse_placement(const RawRecord& record) {
    if (record.bytes.size() != world_placement_bytes) return Result::malformed_record;
    eng::ByteReader in(record.bytes);
    Placement out;
    out.offset = record.offset;
    out.origin = in.vec3();
    in.read_into(std::span(out.reserved));
    in.read_into(std::span(out.transform));
    in.read_into(std::span(out.bounds));
    out.object = in.read<decltype(out.object)>();
    bool finite = std::isfinite(out.origin.x) && std::isfinite(out.origin.y) && std::isfinite(out.origin.z);
    for (float v : out.transform) finite = finite && std::isfinite(v);
    for (float v : out.bounds) finite = finite && std::isfinite(v);
    if (!finite) return Result::non_finite_geometry;
    return out;
}

ResultOf<WorldFile> read_wld(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    WorldFile file;
    file.version = reader.read<uint8_t>();
    if (reader.failed) return Result::short_read;
    if (file.version != world_version) return Result::unsupported_version;
    auto name = reader.fixed_string(256);
    if (!name) return name.code;
    file.name = std::move(name.value);
    auto objects = read_name_list(reader);
    if (!objects) return objects.code;
    file.object_names = std::move(objects.value);
    const uint32_t sections = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (sections > world_max_sections) return Result::count_out_of_range;
    for (uint32_t s = 0; s < sections; ++s) {
        WorldSection section;
        if (Result r = read_section_body(reader, section); r != Result::ok) return r;
        file.sections.push_back(std::move(section));
    }
    auto extra = read_name_list(reader);
    if (!extra) return extra.code;
    file.extra_names = std::move(extra.value);
    const uint32_t length = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (length > world_max_text) return Result::count_out_of_range;
    const std::span<const uint8_t> text = reader.take(length);
    if (reader.failed) return Result::short_read;
    // Zero bytes at the end are then trimmed; any inside the text stay.
    file.text.assign(text.begin(), text.end());
    while (!file.text.empty() && file.text.back() == '\0') file.text.pop_back();
    file.sky_flag = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (file.sky_flag != 0) {
        // One check for all six names lets the loop take their values directly. With a flag of 0
        // the names are absent and sky stays empty.
        if (reader.left() < 6 * 256) return Result::short_read;
        for (int i = 0; i < 6; ++i) file.sky.push_back(reader.fixed_string(256).value);
    }
    // Tails carry no section name, so they are matched to bodies by order alone.
    for (WorldSection& section : file.sections) {
        if (Result r = read_section_tail(reader, section); r != Result::ok) return r;
    }
    // Leftover bytes mean the layout was misread or the file is not of this form, so it is refused
    // even though each part was read.
    if (reader.position != bytes.size()) return Result::trailing_bytes;
    return file;
}

}  // namespace kv1::data
