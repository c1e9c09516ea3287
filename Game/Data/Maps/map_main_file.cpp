/*
 * Parses the bytes of a map's main file into a MapMainFile. One Reader walks the data from front
 * to back and is handed from helper to helper, so its position is the state they share and their
 * order has to follow the file. All mesh headers come first, then the shapes, then the geometry of
 * each mesh, which is why meshes are filled in two passes. The first failing check ends the read
 * with its code, and no partly filled file is returned.
 */
#include "Game/Data/Maps/map_main_file.h"

#include <cmath>

namespace kv1::data {

namespace {


// Names fill fixed slots of map_name_bytes. Dividing the bytes left, instead of multiplying the
// count, cannot overflow: 600 bytes left allow two names.
Result read_names(Reader& reader, uint32_t count, std::vector<std::string>& out) {
    if (reader.left() / map_name_bytes < count) return Result::short_read;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) out.push_back(reader.fixed_string(map_name_bytes).value);
    return Result::ok;
}

// Each count is checked, after the reads before it, ahead of any allocation it sizes.
Result read_mesh_header(Reader& reader, MapMesh& mesh) {
    // These reads go unchecked one by one because a failure stays recorded in the reader; it is
    // tested once, before the record count is used.
    mesh.name = reader.fixed_string(map_name_bytes).value;
    reader.read_into(std::span(mesh.tag));
    reader.read_into(std::span(mesh.extra));
    reader.read_into(std::span(mesh.param));
    const uint32_t records = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    // The limit is tested before the bytes left, so an excessive count gives count_out_of_range
    // even in a short file.
    if (records > map_max_records) return Result::count_out_of_range;
    // A record is 20 bytes and the division rounds down: 59 bytes left hold two whole records.
    if (reader.left() / 20 < records) return Result::short_read;
    mesh.records.resize(records);
    reader.read_into(std::span(mesh.records));
    const uint32_t names = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (names > map_max_texture_names) return Result::count_out_of_range;
    return read_names(reader, names, mesh.texture_names);
}

Result read_shape(Reader& reader, MapShape& shape) {
    shape.name = reader.fixed_string(map_name_bytes).value;
    const uint32_t points = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (points > map_max_points) return Result::count_out_of_range;
    auto list = read_vec3_list(reader, points);
    if (!list) return list.code;
    shape.points = std::move(list.value);
    // The shape's own point count is the bound for its indices.
    auto indices = read_u16_triangles(reader, points);
    if (!indices) return indices.code;
    shape.indices = std::move(indices.value);
    reader.read_into(std::span(shape.info_a));
    reader.read_into(std::span(shape.info_b));
    reader.read_into(std::span(shape.info_c));
    // Reports a failure in any of the three info reads above, which are not tested on their own.
    return reader.status();
}

Result read_mesh_geometry(Reader& reader, MapMesh& mesh) {
    const uint32_t count = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (count > map_max_vertices) return Result::count_out_of_range;
    // Taken after the count has been read, so it points at the first vertex itself.
    mesh.vertex_offset = reader.position;
    // Vertices are copied straight from the file, so MapVertex must keep exactly the file's
    // layout; a new field or padding would shift everything after it.
    if (reader.left() / sizeof(MapVertex) < count) return Result::short_read;
    mesh.vertices.resize(count);
    reader.read_into(std::span(mesh.vertices));
    // Normals are not tested here, so they may reach the caller as NaN or infinity.
    for (const MapVertex& v : mesh.vertices) {
        if (!eng::finite(v.position) || !std::isfinite(v.uv[0]) || !std::isfinite(v.uv[1]) ||
            !std::isfinite(v.uv2[0]) || !std::isfinite(v.uv2[1]))
            return Result::non_finite_geometry;
    }
    const uint32_t groups = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (groups > map_max_groups) return Result::count_out_of_range;
    for (uint32_t g = 0; g < groups; ++g) {
        MapGroup group;
        group.texture = reader.read<int32_t>();
        auto indices = read_u16_triangles(reader, count);  // short_read when the texture was
        if (!indices) return indices.code;
        group.indices = std::move(indices.value);
        const uint32_t triangles = reader.read<uint32_t>();
        if (reader.failed) return Result::short_read;
        if (triangles > map_max_triangles) return Result::count_out_of_range;
        // The file stores the triangle count a second time, and it must agree: six indices need a
        // count of 2.
        if (triangles != group.indices.size() / 3) return Result::malformed_record;
        auto normals = read_vec3_list(reader, triangles);
        if (!normals) return normals.code;
        group.face_normals = std::move(normals.value);
        mesh.groups.push_back(std::move(group));
    }
    return Result::ok;
}

}  // namespace

// A bad count leaves the reader just behind the count, a bad index behind the whole list. With a
// vertex_count of 0 only an empty list passes.
ResultOf<std::vector<uint16_t>> read_u16_triangles(Reader& reader, uint32_t vertex_count) {
    uint32_t count = 0;
    if (Result r = reader.u32(count); r != Result::ok) return r;
    if (count > map_max_indices) return Result::count_out_of_range;
    if (count % 3 != 0) return Result::malformed_record;
    if (reader.left() / 2 < count) return Result::short_read;
    std::vector<uint16_t> out(count);
    reader.read_into(std::span(out));
    for (uint16_t i : out) {
        if (i >= vertex_count) return Result::index_outside_vertex_buffer;
    }
    return out;
}

ResultOf<std::vector<eng::Vec3>> read_vec3_list(Reader& reader, uint32_t count) {
    if (reader.left() / 12 < count) return Result::short_read;
    std::vector<eng::Vec3> out(count);
    reader.read_into(std::span(out));
    for (const eng::Vec3& v : out) {
        if (!eng::finite(v)) return Result::non_finite_geometry;
    }
    return out;
}

ResultOf<MapMainFile> read_map_main(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    MapMainFile file;
    file.format = reader.read<uint32_t>();
    file.version = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    // Nothing past these two numbers is interpreted unless both match.
    if (file.format != map_format || file.version != map_version) return Result::unsupported_version;
    const uint32_t meshes = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (meshes > map_max_meshes) return Result::count_out_of_range;
    // Meshes are added as they are parsed, not allocated from the count, so a large count in a
    // short file ends in short_read at the first incomplete header.
    for (uint32_t m = 0; m < meshes; ++m) {
        MapMesh mesh;
        if (Result r = read_mesh_header(reader, mesh); r != Result::ok) return r;
        file.meshes.push_back(std::move(mesh));
    }
    const uint32_t shapes = reader.read<uint32_t>();
    if (reader.failed) return Result::short_read;
    if (shapes > map_max_shapes) return Result::count_out_of_range;
    for (uint32_t s = 0; s < shapes; ++s) {
        MapShape shape;
        if (Result r = read_shape(reader, shape); r != Result::ok) return r;
        file.shapes.push_back(std::move(shape));
    }
    // Must follow the shapes and go in header order, since geometry carries no name to match it to
    // its mesh.
    for (MapMesh& mesh : file.meshes) {
        if (Result r = read_mesh_geometry(reader, mesh); r != Result::ok) return r;
    }
    // Where parsing stopped. Bytes beyond it are accepted, so it can be less than file_size.
    file.end_offset = reader.position;
    file.file_size = bytes.size();
    return file;
}

}  // namespace kv1::data
