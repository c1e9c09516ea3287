#pragma once
// The radar's floorplan: a top view of the map drawn from its collision triangles, floors shaded
// by height (the lowest floor over a texel wins), walls dark. Built once per match on the load
// thread; the picture becomes the "radar" texture when the world is ready.
#include <array>
#include <cstdint>
#include <span>

#include "Engine/Core/image.h"
#include "Engine/Core/vec3.h"
#include "Game/UI/Kit/draw.h"

namespace lkv {

struct Floorplan {
    static constexpr int32_t kMaxSide = 512, kMinSide = 16;
    eng::Image picture;               // RGBA8, rows in increasing z; 0 x 0 when there is none
    eng::Vec3 origin;                 // lowest x, y and z of the vertices, cm
    std::array<float, 2> extent{};    // the x and z span the picture covers, cm
    float texel = 0;                  // cm a texel
    ui::Image texture;                // made from the picture when the world is ready

    bool empty() const { return picture.empty(); }
};

// Vertices and triangles (three indices each) as the map's collision lists hold them. Vertices
// that are not finite are left out with their triangles; a span that no float can hold, or a
// plan that marks no texel, gives an empty floorplan.
Floorplan make_floorplan(std::span<const eng::Vec3> vertices, std::span<const uint32_t> indices);

}  // namespace lkv
