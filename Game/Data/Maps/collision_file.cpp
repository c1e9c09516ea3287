#include "Game/Data/Maps/collision_file.h"

#include <cstring>

#include "Game/Data/Maps/map_main_file.h"

namespace kv1::data {

namespace {

Result read_object(Reader& reader, CollisionObject& object) {
    auto name = reader.fixed_string(map_name_bytes);
    if (!name) return name.code;
    object.name = std::move(name.value);
    if (reader.left() < 12) return Result::short_read;
    std::memcpy(object.tag.data(), reader.data + reader.position, 4);
    std::memcpy(object.extra.data(), reader.data + reader.position + 4, 8);
    reader.position += 12;
    uint32_t points = 0;
    if (Result r = reader.u32(points); r != Result::ok) return r;
    if (points > map_max_points) return Result::count_out_of_range;
    object.vertex_offset = reader.position;
    auto list = read_vec3_list(reader, points);
    if (!list) return list.code;
    object.points = std::move(list.value);
    auto indices = read_u16_triangles(reader, points);
    if (!indices) return indices.code;
    object.indices = std::move(indices.value);
    uint32_t triangles = 0;
    if (Result r = reader.u32(triangles); r != Result::ok) return r;
    if (triangles > map_max_triangles) return Result::count_out_of_range;
    if (triangles != object.indices.size() / 3) return Result::malformed_record;
    auto normals = read_vec3_list(reader, triangles);
    if (!normals) return normals.code;
    object.face_normals = std::move(normals.value);
    return Result::ok;
}

}  // namespace

ResultOf<CollisionFile> read_map_collision(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    CollisionFile file;
    if (Result r = reader.u32(file.format); r != Result::ok) return r;
    if (file.format != collision_format) return Result::unsupported_version;
    uint32_t count = 0;
    if (Result r = reader.u32(count); r != Result::ok) return r;
    if (count > collision_max_objects) return Result::count_out_of_range;
    for (uint32_t i = 0; i < count; ++i) {
        CollisionObject object;
        if (Result r = read_object(reader, object); r != Result::ok) return r;
        file.objects.push_back(std::move(object));
    }
    file.end_offset = reader.position;
    file.file_size = bytes.size();
    return file;
}

}  // namespace kv1::data
