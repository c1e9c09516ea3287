#pragma once
// The 4x4 transforms of the world and placement files: sixteen floats, applied to column
// vectors with the translation in the fourth column. Which stored float holds which element
// is decided here alone: column-major, so row r of column c is float c * 4 + r and the
// translation sits at floats 12, 13 and 14.
#include <array>

#include "Engine/Core/vec3.h"

namespace kv1::data {

using Transform = std::array<float, 16>;

constexpr float transform_element(const Transform& m, int row, int column) { return m[column * 4 + row]; }

// M p for the point (p, 1), fourth row left out.
inline eng::Vec3 transform_point(const Transform& m, const eng::Vec3& p) {
    auto row = [&](int r) {
        return transform_element(m, r, 0) * p.x + transform_element(m, r, 1) * p.y + transform_element(m, r, 2) * p.z +
               transform_element(m, r, 3);
    };
    return {row(0), row(1), row(2)};
}

// The upper 3x3 part of M applied to a direction.
inline eng::Vec3 transform_direction(const Transform& m, const eng::Vec3& d) {
    auto row = [&](int r) {
        return transform_element(m, r, 0) * d.x + transform_element(m, r, 1) * d.y + transform_element(m, r, 2) * d.z;
    };
    return {row(0), row(1), row(2)};
}

}  // namespace kv1::data
