/*
 * Turns an eye position and view angles into the matrices that world drawing uses. Camera::setup
 * takes its direction from forward, hands it to look_at for the view, builds the projection from
 * the field of view and the two depth planes, and chains both into view_proj. The results are
 * stored, so setup has to run again after a field changes.
 */
#include "Game/Render/World/camera.h"

#include <cmath>

#include "Game/Rules/angles.h"

namespace lkv {

namespace {

eng::Vec3 unit_or_zero(const eng::Vec3& v) {
    const float len = eng::length(v);
    return len > 1e-8f ? v * (1.0f / len) : eng::Vec3{};
}

}  // namespace

// Does not divide by w: a point taken through a projection still needs its x, y and z divided by
// *w.
eng::Vec3 transform_point(const eng::Vec3& p, const kv::Mat4& m, float* w) {
    const float* a = m.m;
    const eng::Vec3 out{p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12],
                        p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13],
                        p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14]};
    if (w) *w = p.x * a[3] + p.y * a[7] + p.z * a[11] + a[15];
    return out;
}

kv::Mat4 Camera::look_at(const eng::Vec3& eye, const eng::Vec3& direction, const eng::Vec3& up) {
    const eng::Vec3 f = unit_or_zero(direction);
    eng::Vec3 r = unit_or_zero(eng::cross(up, f));
    if (eng::dot(r, r) < 1e-6f) r = unit_or_zero(eng::Vec3{-f.y, f.x, 0});  // along up: (0, 0, 1) x f
    const eng::Vec3 u = eng::cross(f, r);
    kv::Mat4 m;
    const float rows[16] = {r.x, u.x, f.x, 0, r.y, u.y, f.y, 0, r.z, u.z, f.z, 0,
                            -eng::dot(r, eye), -eng::dot(u, eye), -eng::dot(f, eye), 1};
    for (int i = 0; i < 16; ++i) m.m[i] = rows[i];
    return m;
}

eng::Vec3 Camera::forward() const {
    return view_direction(radians(yaw), radians(pitch));
}

void Camera::setup(float aspect) {
    view = look_at(eye, forward(), {0, 1, 0});
    // The field of view is that of a 16:9 picture: a wider window sees more to the sides.
    const float v = std::atan(std::tan(radians(fov) * 0.5f) / 1.7777778f);
    // At 80 degrees and 16:9, tan 40 is 0.839, so ys is 1.778 / 0.839 = 2.119 and xs is 1.192.
    const float ys = 1.0f / std::tan(v);
    const float xs = ys / (aspect > 0 ? aspect : 1.7777778f);
    const float q = far / (far - near);
    const float rows[16] = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -near * q, 0};
    for (int i = 0; i < 16; ++i) proj.m[i] = rows[i];
    view_proj = chain(view, proj);
}

kv::Mat4 first_person_projection(float fov, float aspect) {
    const float ys = 1.0f / std::tan(radians(fov) * 0.5f);
    const float xs = ys / aspect;
    kv::Mat4 proj;
    // Depth comes out as 1.001001 * (z - 1) / z: 0 at z = 1 and 1 at z = 1000.
    const float rows[16] = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, 1.001001f, 1, 0, 0, -1.001001f, 0};
    for (int i = 0; i < 16; ++i) proj.m[i] = rows[i];
    return proj;
}

}  // namespace lkv
