#include "Game/Data/Maps/map_main_file.h"

#include <cmath>
#include <cstring>

namespace kv1::data {

namespace {

// memcpy with a count of zero may still be handed a null pointer by an empty vector.
void copy_bytes(void* to, const uint8_t* from, size_t count) {
    if (count) std::memcpy(to, from, count);
}

bool finite3(const eng::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <size_t N>
Result read_bytes(Reader& reader, std::array<uint8_t, N>& out) {
    if (reader.left() < N) return Result::short_read;
    std::memcpy(out.data(), reader.data + reader.position, N);
    reader.position += N;
    return Result::ok;
}

#define TRY(expr)                                     \
    do {                                              \
        if (Result r_ = (expr); r_ != Result::ok) return r_; \
    } while (0)

Result read_names(Reader& reader, uint32_t count, std::vector<std::string>& out) {
    if (reader.left() / map_name_bytes < count) return Result::short_read;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto name = reader.fixed_string(map_name_bytes);
        if (!name) return name.code;
        out.push_back(std::move(name.value));
    }
    return Result::ok;
}

Result read_mesh_header(Reader& reader, MapMesh& mesh) {
    auto name = reader.fixed_string(map_name_bytes);
    if (!name) return name.code;
    mesh.name = std::move(name.value);
    if (reader.left() < 16) return Result::short_read;
    TRY(read_bytes(reader, mesh.tag));
    TRY(read_bytes(reader, mesh.extra));
    TRY(read_bytes(reader, mesh.param));
    uint32_t records = 0;
    TRY(reader.u32(records));
    if (records > map_max_records) return Result::count_out_of_range;
    if (reader.left() / 20 < records) return Result::short_read;
    mesh.records.resize(records);
    copy_bytes(mesh.records.data(), reader.data + reader.position, size_t(records) * 20);
    reader.position += size_t(records) * 20;
    uint32_t names = 0;
    TRY(reader.u32(names));
    if (names > map_max_texture_names) return Result::count_out_of_range;
    return read_names(reader, names, mesh.texture_names);
}

Result read_shape(Reader& reader, MapShape& shape) {
    auto name = reader.fixed_string(map_name_bytes);
    if (!name) return name.code;
    shape.name = std::move(name.value);
    uint32_t points = 0;
    TRY(reader.u32(points));
    if (points > map_max_points) return Result::count_out_of_range;
    auto list = read_vec3_list(reader, points);
    if (!list) return list.code;
    shape.points = std::move(list.value);
    auto indices = read_u16_triangles(reader, points);
    if (!indices) return indices.code;
    shape.indices = std::move(indices.value);
    if (reader.left() < 24) return Result::short_read;
    TRY(read_bytes(reader, shape.info_a));
    TRY(read_bytes(reader, shape.info_b));
    TRY(read_bytes(reader, shape.info_c));
    return Result::ok;
}

Result read_mesh_geometry(Reader& reader, MapMesh& mesh) {
    uint32_t count = 0;
    TRY(reader.u32(count));
    if (count > map_max_vertices) return Result::count_out_of_range;
    mesh.vertex_offset = reader.position;
    if (reader.left() / sizeof(MapVertex) < count) return Result::short_read;
    mesh.vertices.resize(count);
    copy_bytes(mesh.vertices.data(), reader.data + reader.position, size_t(count) * sizeof(MapVertex));
    reader.position += size_t(count) * sizeof(MapVertex);
    for (const MapVertex& v : mesh.vertices) {
        if (!finite3(v.position) || !std::isfinite(v.uv[0]) || !std::isfinite(v.uv[1]) ||
            !std::isfinite(v.uv2[0]) || !std::isfinite(v.uv2[1]))
            return Result::non_finite_geometry;
    }
    uint32_t groups = 0;
    TRY(reader.u32(groups));
    if (groups > map_max_groups) return Result::count_out_of_range;
    for (uint32_t g = 0; g < groups; ++g) {
        MapGroup group;
        TRY(reader.i32(group.texture));
        auto indices = read_u16_triangles(reader, count);
        if (!indices) return indices.code;
        group.indices = std::move(indices.value);
        uint32_t triangles = 0;
        TRY(reader.u32(triangles));
        if (triangles > map_max_triangles) return Result::count_out_of_range;
        if (triangles != group.indices.size() / 3) return Result::malformed_record;
        auto normals = read_vec3_list(reader, triangles);
        if (!normals) return normals.code;
        group.face_normals = std::move(normals.value);
        mesh.groups.push_back(std::move(group));
    }
    return Result::ok;
}

}  // namespace

ResultOf<std::vector<uint16_t>> read_u16_triangles(Reader& reader, uint32_t vertex_count) {
    uint32_t count = 0;
    if (Result r = reader.u32(count); r != Result::ok) return r;
    if (count > map_max_indices) return Result::count_out_of_range;
    if (count % 3 != 0) return Result::malformed_record;
    if (reader.left() / 2 < count) return Result::short_read;
    std::vector<uint16_t> out(count);
    copy_bytes(out.data(), reader.data + reader.position, size_t(count) * 2);
    reader.position += size_t(count) * 2;
    for (uint16_t i : out) {
        if (i >= vertex_count) return Result::index_outside_vertex_buffer;
    }
    return out;
}

ResultOf<std::vector<eng::Vec3>> read_vec3_list(Reader& reader, uint32_t count) {
    if (reader.left() / 12 < count) return Result::short_read;
    std::vector<eng::Vec3> out(count);
    copy_bytes(out.data(), reader.data + reader.position, size_t(count) * 12);
    reader.position += size_t(count) * 12;
    for (const eng::Vec3& v : out) {
        if (!finite3(v)) return Result::non_finite_geometry;
    }
    return out;
}

ResultOf<MapMainFile> read_map_main(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    MapMainFile file;
    TRY(reader.u32(file.format));
    TRY(reader.u32(file.version));
    if (file.format != map_format || file.version != map_version) return Result::unsupported_version;
    uint32_t meshes = 0;
    TRY(reader.u32(meshes));
    if (meshes > map_max_meshes) return Result::count_out_of_range;
    for (uint32_t m = 0; m < meshes; ++m) {
        MapMesh mesh;
        TRY(read_mesh_header(reader, mesh));
        file.meshes.push_back(std::move(mesh));
    }
    uint32_t shapes = 0;
    TRY(reader.u32(shapes));
    if (shapes > map_max_shapes) return Result::count_out_of_range;
    for (uint32_t s = 0; s < shapes; ++s) {
        MapShape shape;
        TRY(read_shape(reader, shape));
        file.shapes.push_back(std::move(shape));
    }
    for (MapMesh& mesh : file.meshes) TRY(read_mesh_geometry(reader, mesh));
    file.end_offset = reader.position;
    file.file_size = bytes.size();
    return file;
}

}  // namespace kv1::data
