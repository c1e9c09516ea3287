#include "Game/Data/Maps/world_file.h"

#include <cmath>
#include <cstring>

namespace kv1::data {

namespace {

#define TRY(expr)                                            \
    do {                                                     \
        if (Result r_ = (expr); r_ != Result::ok) return r_; \
    } while (0)

template <size_t N>
Result read_bytes(Reader& reader, std::array<uint8_t, N>& out) {
    if (reader.left() < N) return Result::short_read;
    std::memcpy(out.data(), reader.data + reader.position, N);
    reader.position += N;
    return Result::ok;
}

Result read_block(Reader& reader, int k, DataBlock& block) {
    TRY(reader.u32(block.count));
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
            uint32_t elements = 0;
            TRY(reader.u32(elements));
            if (elements > world_max_items) return Result::count_out_of_range;
            TRY(reader.skip(size_t(elements) * 4));
        }
    }
    block.length = reader.position - block.offset;
    return Result::ok;
}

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
    for (int k = 0; k < 3; ++k) TRY(read_block(reader, k, section.blocks[k]));
    section.body_end = reader.position;
    return Result::ok;
}

Result read_section_tail(Reader& reader, WorldSection& section) {
    section.light_offset = reader.position;
    if (reader.left() < world_light_block_bytes) return Result::short_read;
    section.light_block.assign(reader.data + reader.position,
                               reader.data + reader.position + world_light_block_bytes);
    reader.position += world_light_block_bytes;
    auto lights = read_light_block(section.light_block, section.light_offset);
    if (!lights) return lights.code;
    section.lights = std::move(lights.value);
    if (reader.left() < 16) return Result::short_read;
    TRY(read_bytes(reader, section.tail_a));
    TRY(read_bytes(reader, section.tail_b));
    TRY(read_bytes(reader, section.tail_c));
    return Result::ok;
}

}  // namespace

ResultOf<std::vector<std::string>> read_name_list(Reader& reader) {
    uint32_t count = 0;
    if (Result r = reader.u32(count); r != Result::ok) return r;
    if (count > world_max_names) return Result::count_out_of_range;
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
    if (record_size && reader.left() / record_size < count) return Result::short_read;
    std::vector<RawRecord> out(count);
    for (RawRecord& record : out) {
        record.offset = reader.position;
        record.bytes.assign(reader.data + reader.position, reader.data + reader.position + record_size);
        reader.position += record_size;
    }
    return out;
}

ResultOf<std::vector<WorldLight>> read_light_block(std::span<const uint8_t> block, uint64_t offset) {
    if (block.size() != world_light_block_bytes) return Result::malformed_record;
    uint32_t count = 0;
    std::memcpy(&count, block.data(), 4);
    if (count > world_max_lights) return Result::count_out_of_range;
    std::vector<WorldLight> out(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = block.data() + 4 + world_light_bytes * i;
        WorldLight& light = out[i];
        light.offset = offset + 4 + world_light_bytes * i;
        std::memcpy(&light.type, p, 4);
        if (light.type < 1 || light.type > 3) return Result::malformed_record;
        std::memcpy(light.values.data(), p + 4, 25 * 4);
        for (float v : light.values) {
            if (!std::isfinite(v)) return Result::non_finite_geometry;
        }
    }
    return out;
}

ResultOf<Placement> parse_placement(const RawRecord& record) {
    if (record.bytes.size() != world_placement_bytes) return Result::malformed_record;
    const uint8_t* p = record.bytes.data();
    Placement out;
    out.offset = record.offset;
    std::memcpy(&out.origin, p, 12);
    std::memcpy(out.reserved.data(), p + 12, 24);
    std::memcpy(out.transform.data(), p + 36, 64);
    std::memcpy(out.bounds.data(), p + 100, 24);
    std::memcpy(&out.object, p + 124, 4);
    bool finite = std::isfinite(out.origin.x) && std::isfinite(out.origin.y) && std::isfinite(out.origin.z);
    for (float v : out.transform) finite = finite && std::isfinite(v);
    for (float v : out.bounds) finite = finite && std::isfinite(v);
    if (!finite) return Result::non_finite_geometry;
    return out;
}

ResultOf<WorldFile> read_wld(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    WorldFile file;
    TRY(reader.u8(file.version));
    if (file.version != world_version) return Result::unsupported_version;
    auto name = reader.fixed_string(256);
    if (!name) return name.code;
    file.name = std::move(name.value);
    auto objects = read_name_list(reader);
    if (!objects) return objects.code;
    file.object_names = std::move(objects.value);
    uint32_t sections = 0;
    TRY(reader.u32(sections));
    if (sections > world_max_sections) return Result::count_out_of_range;
    for (uint32_t s = 0; s < sections; ++s) {
        WorldSection section;
        TRY(read_section_body(reader, section));
        file.sections.push_back(std::move(section));
    }
    auto extra = read_name_list(reader);
    if (!extra) return extra.code;
    file.extra_names = std::move(extra.value);
    uint32_t length = 0;
    TRY(reader.u32(length));
    if (length > world_max_text) return Result::count_out_of_range;
    if (reader.left() < length) return Result::short_read;
    file.text.assign(reinterpret_cast<const char*>(reader.data + reader.position), length);
    reader.position += length;
    while (!file.text.empty() && file.text.back() == '\0') file.text.pop_back();
    TRY(reader.u32(file.sky_flag));
    if (file.sky_flag != 0) {
        if (reader.left() < 6 * 256) return Result::short_read;
        for (int i = 0; i < 6; ++i) file.sky.push_back(reader.fixed_string(256).value);
    }
    for (WorldSection& section : file.sections) TRY(read_section_tail(reader, section));
    if (reader.position != bytes.size()) return Result::trailing_bytes;
    return file;
}

}  // namespace kv1::data
