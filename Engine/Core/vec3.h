/*
 * Provides a small value type with componentwise arithmetic, and free functions for products,
 * length and direction built on it. normalize relies on length, which relies on dot, so a change
 * to dot reaches all three.
 */
#pragma once
// Three floats: centimetres for positions, Y up.
#include <cmath>

namespace eng {

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    // Compares exactly, without a tolerance: 0 equals -0, and a NaN component makes a vector
    // unequal to itself.
    constexpr bool operator==(const Vec3&) const = default;
};

constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }
constexpr float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them flips the sign.
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
inline bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The unit vector along v; the zero vector stays zero.
inline Vec3 normalize(const Vec3& v) {
    float len = length(v);
    // Testing the length first avoids dividing by zero.
    return len > 0 ? v * (1.0f / len) : Vec3{};
}

}  // namespace eng
