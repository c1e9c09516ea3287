#pragma once
// The triangle tree under every collision query of client and server: a binary tree of
// axis-aligned boxes over a triangle soup. Built once by one thread, then read by any number of
// threads at once; queries allocate nothing and keep their stack on the caller's stack.
#include <cstdint>
#include <span>
#include <vector>

#include "Engine/Core/vec3.h"

namespace eng {

class Bvh {
public:
    struct Triangle {
        Vec3 a, b, c;
        Vec3 normal;   // unit normal of (b - a) x (c - a)
        uint8_t kind;  // the caller's class of the triangle
    };

    struct Node {
        Vec3 min, max;
        uint32_t first_or_right;  // leaf: first entry of its run in `order`; inner: right child
        uint32_t count;           // leaf: triangles (at least 1); inner: 0
    };

    struct Hit {
        float fraction = 1;            // first contact along the segment; 1 = nothing hit
        Vec3 position;                 // start + (end - start) * fraction
        Vec3 normal{0, 1, 0};          // facing against the motion
        uint8_t start_solid = 0;       // sweep_box: the box overlapped a triangle at the start
        uint8_t back_face = 0;         // ray_cast: the segment left a solid through the triangle
        int32_t triangle = -1;         // number of the triangle hit
        uint8_t kind = 0;
    };

    // Leaves are at most this deep (the root has depth 0), so a traversal never holds more than
    // max_leaf_depth + 1 entries of its fixed stack.
    static constexpr int max_leaf_depth = 61;
    static constexpr int stack_size = 128;

    void clear();
    // Replaces the whole content. Indices are taken three at a time (a trailing one or two are
    // ignored); kinds[i] is the kind of input triangle i (0 past the end of the list). Triangles
    // with an index outside the vertices, a non-finite corner or no area are left out, and later
    // triangles' numbers shift down.
    void build(std::span<const Vec3> vertices, std::span<const uint32_t> indices,
               std::span<const uint8_t> kinds);

    // Nearest contact of the segment start -> end, either face.
    Hit& ray_cast(Hit& hit, const Vec3& start, const Vec3& end) const;
    // First contact of an axis-aligned box (half extents `half`) whose centre moves start -> end.
    Hit& sweep_box(Hit& hit, const Vec3& start, const Vec3& end, const Vec3& half) const;
    // The box overlaps a triangle (touching is not overlapping).
    bool overlaps_box(const Vec3& centre, const Vec3& half) const;
    // Summed wall normal (|normal.y| <= 0.7, Y up) of the triangles of `kind` overlapping the box;
    // false when there are none or they cancel out.
    bool kind_contact_normal(const Vec3& centre, const Vec3& half, uint32_t kind, Vec3& normal) const;

    bool empty() const { return nodes_.empty(); }
    const std::vector<Triangle>& triangles() const { return triangles_; }
    const std::vector<uint32_t>& order() const { return order_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    const Vec3& bounds_min() const { return bounds_min_; }
    const Vec3& bounds_max() const { return bounds_max_; }
    uint32_t kind_mask() const { return kind_mask_; }

    // Box against one triangle, separating axes; touching is not overlapping.
    static bool box_overlaps_triangle(const Vec3& centre, const Vec3& half, const Vec3& a,
                                      const Vec3& b, const Vec3& c, const Vec3& normal);

private:
    struct BuildItem;
    struct Segment;
    // The corners, number and kind of a kept triangle, stored in `order` sequence so that a
    // leaf's triangles sit together in memory; the normal is read from `triangles` only when a
    // test gets that far.
    struct LeafTriangle {
        Vec3 a, b, c;
        uint32_t number;
        uint8_t kind;
    };

    std::vector<Triangle> triangles_;
    std::vector<uint32_t> order_;
    std::vector<Node> nodes_;
    std::vector<LeafTriangle> leaf_triangles_;
    Vec3 bounds_min_{1e30f, 1e30f, 1e30f};
    Vec3 bounds_max_{-1e30f, -1e30f, -1e30f};
    uint32_t kind_mask_ = 0;

    uint32_t split(std::vector<BuildItem>& items, uint32_t first, uint32_t count, int depth);
    // Fraction at which the segment enters the node's box grown by `grow`, or -1 for a miss.
    template <bool Grown>
    static float node_entry(const Node& node, const Segment& segment, float limit);
    void prefetch_below(uint32_t number, const Node& node) const;
    template <bool Grown, class LeafVisitor>
    void traverse(const Segment& segment, float& limit, LeafVisitor&& visit) const;
};

}  // namespace eng
