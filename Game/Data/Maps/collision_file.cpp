/*
 * Decodes a collision file front to back from a byte span. The header's format and object count
 * are checked first, then each object is read by a helper that leaves the shared reader at the
 * start of the next one. The first failure ends the load and returns its code, with no partial
 * file.
 */
#include "Game/Data/Maps/collision_file.h"

#include "Game/Data/Maps/map_main_file.h"

namespace kv1::data {

namespace {

Result read_object(Reader& reader, CollisionObject& object) {
    object.name = reader.fixed_string(map_name_bytes).value;
    reader.read_into(std::span(object.tag));
    reader.read_into(std::span(object.extra));
    const uint32_t points = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    // The limit is tested before the list is read, so a corrupt count cannot ask for a huge one.
    if (points > map_max_points) return Result::count_out_of_range;
    object.vertex_offset = reader.position;
    auto list = read_vec3_list(reader, points);
    if (!list) return list.code;
    object.points = std::move(list.value);
    // The point count goes along so that indices can be checked against this object's own points.
    auto indices = read_u16_triangles(reader, points);
    if (!indices) return indices.code;
    object.indices = std::move(indices.value);
    const uint32_t triangles = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (triangles > map_max_triangles) return Result::count_out_of_range;
    // The file stores the triangle count separately from the index count; three indices with a
    // count of 2 are rejected here.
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
    file.format = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (file.format != collision_format) return Result::unsupported_version;
    const uint32_t count = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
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
