/*
 * Derives data from a loaded map: a collision tree over its drawn triangles and an average
 * brightness of its textures, plus the conversion of script angles. Damaged batches and unreadable
 * textures are skipped, so one bad entry doesn't stop the rest.
 */
#include "Game/Data/Maps/map.h"

#include <cmath>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/texture.h"

namespace kv1::data {

// Object number 0 is therefore taken by "map" before a loader adds names.
Map::Map() { object_names.push_back("map"); }

// Going through atan2 does the wrapping: 0 gives 90, and 120 gives -150 rather than 210.
float script_yaw(float angle) {
    float a = angle * 0.017453292f;
    return std::atan2(std::cos(a), -std::sin(a)) * 57.295776f;
}

void Map::build_surface_bvh(eng::Bvh& tree) const {
    std::vector<eng::Vec3> positions;
    positions.reserve(vertices.size());
    for (const MapVertex& v : vertices) positions.push_back(v.position);
    std::vector<uint32_t> tri_indices;
    std::vector<uint8_t> kinds;
    for (const MapBatch& b : batches) {
        // Subtracting instead of adding first and count avoids 32-bit overflow. With 12 indices,
        // first 10 and count 5, 5 exceeds the 2 left and the batch is skipped.
        if (b.first > indices.size() || b.count > indices.size() - b.first) continue;
        uint8_t kind = b.material < materials.size() ? materials[b.material].impact : 8;
        // Leftover indices are dropped: a count of 7 yields two triangles, each with one kind.
        for (uint32_t t = 0; t + 3 <= b.count; t += 3) {
            tri_indices.insert(tri_indices.end(), indices.begin() + b.first + t, indices.begin() + b.first + t + 3);
            kinds.push_back(kind);
        }
    }
    tree.clear();
    if (!kinds.empty()) tree.build(positions, tri_indices, kinds);
}

float Map::mean_texture_level(const ClientFolder& folder) const {
    double sum = 0;
    uint64_t count = 0;
    for (size_t j = 0; j < textures.size(); ++j) {
        std::optional<std::vector<uint8_t>> bytes;
        if (j < texture_handles.size() && texture_handles[j]) bytes = folder.read(Kind::area, *texture_handles[j]);
        else bytes = folder.read(Kind::area, textures[j]);
        if (!bytes) continue;
        eng::Image picture;
        if (!decode_image(*bytes, picture, nullptr) || picture.empty() ||
            picture.pixels.size() < size_t(picture.width) * size_t(picture.height) * 4)
            continue;
        for (int y = 0; y < picture.height; y += 4) {
            for (int x = 0; x < picture.width; x += 4) {
                const uint8_t* p = &picture.pixels[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
                double brightness = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
                if (brightness < 0.02) continue;
                sum += brightness;
                ++count;
            }
        }
    }
    if (count == 0) return -1;
    return float(sum / double(count)) * 2.0f;
}

}  // namespace kv1::data
