#pragma once
// The world shaders' vertex layouts and the sky cube (internal to the world renderer).
#include <vector>

#include "Engine/Render/device.h"

namespace lkv::layouts {

using S = eng::VertexSemantic;
using F = eng::VertexFormat;

inline constexpr eng::VertexAttrib level[] = {
    {S::position, F::float3, 0, 0}, {S::normal, F::float3, 12, 0},
    {S::texcoord, F::float2, 24, 0}, {S::texcoord, F::float2, 32, 1}};
inline constexpr eng::VertexAttrib sky[] = {{S::position, F::float3, 0, 0}, {S::texcoord, F::float2, 12, 0}};
inline constexpr eng::VertexAttrib model[] = {
    {S::position, F::float3, 0, 0}, {S::normal, F::float3, 12, 0}, {S::texcoord, F::float2, 24, 0},
    {S::blendindices, F::uint8x4, 32, 0}, {S::blendweight, F::unorm8x4, 36, 0}};
inline constexpr eng::VertexAttrib line[] = {{S::position, F::float3, 0, 0}, {S::color, F::unorm8x4, 12, 0}};
inline constexpr eng::VertexAttrib sprite[] = {
    {S::position, F::float3, 0, 0}, {S::texcoord, F::float2, 12, 0}, {S::color, F::unorm8x4, 20, 0}};

}  // namespace lkv::layouts

namespace lkv {

// 36 vertices of 5 floats (position, uv): the six faces +X, -X, +Y, -Y, -Z, +Z of a unit cube
// seen from inside, two triangles each.
std::vector<float> sky_box_vertices();

}  // namespace lkv
