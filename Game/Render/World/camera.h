#pragma once
// The eye of every world view. Matrices follow the device's conventions: row vectors, so a point
// is p x view x proj and a kv::Mat4's 16 floats are read row by row (translation in 12..14);
// left-handed, Y up, clip depth 0 at the near plane and 1 at the far plane.
#include "Engine/Core/vec3.h"
#include "Game/Data/Models/model.h"

namespace lkv {

// a x b in the row-vector reading: a applied first. kv::Mat4 multiplies column-vector style,
// where the same product is b * a.
inline kv::Mat4 chain(const kv::Mat4& a, const kv::Mat4& b) { return b * a; }

// p x m for a point (w 1); the w of the result in *w when asked.
eng::Vec3 transform_point(const eng::Vec3& p, const kv::Mat4& m, float* w = nullptr);

// The projection the first-person weapon is drawn with: its own vertical field of view in
// degrees, depth from 1 cm.
kv::Mat4 first_person_projection(float fov, float aspect);

struct Camera {
    eng::Vec3 eye;
    float yaw = 0;    // degrees; 0 looks along +Z, 90 along +X
    float pitch = 0;  // degrees; positive looks up
    float fov = 80;   // horizontal degrees as on a 16:9 picture
    float near = 10, far = 100000;
    kv::Mat4 view, proj, view_proj;

    // Builds the three matrices; aspect is width over height.
    void setup(float aspect);
    // The unit view direction of yaw and pitch.
    eng::Vec3 forward() const;
    // The view matrix of an eye looking along a direction (any length).
    static kv::Mat4 look_at(const eng::Vec3& eye, const eng::Vec3& direction, const eng::Vec3& up);
};

}  // namespace lkv
