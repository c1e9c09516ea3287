/*
 * Finds what a ray, a moving box or a resting box meets among a set of triangles, using a tree of
 * bounding boxes. Building filters the triangles, sorts them recursively into one run per leaf and
 * copies them in that order into the array the queries read. Each query describes its path as a
 * Segment and hands a leaf visitor to one shared traversal. The visitor lowers a limit, the
 * fraction of the path still of interest; nodes entered beyond it are skipped, and a negative
 * limit ends the search.
 */
#include "Engine/Core/bvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The node test sits in the innermost loop of every query.
#if defined(_MSC_VER)
#define BVH_INLINE __forceinline
#else
#define BVH_INLINE inline __attribute__((always_inline))
#endif
// A hint to start fetching memory that is about to be read; nothing where unsupported.
#if defined(__GNUC__) || defined(__clang__)
#define BVH_PREFETCH(p) __builtin_prefetch(p)
#else
#define BVH_PREFETCH(p) ((void)0)
#endif

namespace eng {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kBins = 16;

// Starts inverted, so that the first point grown into it sets both corners and empty() can tell
// that nothing was added.
struct Box {
    Vec3 min{1e30f, 1e30f, 1e30f};
    Vec3 max{-1e30f, -1e30f, -1e30f};

    void grow(const Vec3& p) {
        min.x = std::min(min.x, p.x), min.y = std::min(min.y, p.y), min.z = std::min(min.z, p.z);
        max.x = std::max(max.x, p.x), max.y = std::max(max.y, p.y), max.z = std::max(max.z, p.z);
    }
    void grow(const Box& b) {
        grow(b.min);
        grow(b.max);
    }
    bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    float area() const {
        if (empty()) return 0;
        float dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
        return 2 * (dx * dy + dy * dz + dz * dx);
    }
};

inline float axis(const Vec3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }


// One slab of the segment-box test, narrowing [tmin, tmax]. On an axis the segment does not
// move along (its inverse is infinite) t1 and t2 are infinite or NaN, and a NaN, which comes
// from a start exactly in the slab's face plane, counts as inside: the test is then whether the
// start lies within the grown slab, bounds included. Elsewhere no NaN can arise from finite
// inputs. Without growth, (lo - 0) - s is lo - s exactly.
template <bool Grown>
BVH_INLINE void slab(float lo, float hi, float grow, float start, float inv, bool flat, bool negative, float& tmin,
                     float& tmax) {
    if (Grown) {
        lo -= grow;
        hi += grow;
    }
    // A failed test puts tmax below zero. Later slabs can only lower it and tmin starts at 0, so
    // node_entry must then report a miss.
    if (flat) {
        if (!(start >= lo && start <= hi)) tmax = -1;
        return;
    }
    // (lo - start) * inv and (hi - start) * inv, the smaller first: which one that is follows
    // from the sign of inv alone.
    float t_near = ((negative ? hi : lo) - start) * inv;
    // With lo 2, hi 4, start 10 and a move of -10, inv is -0.1: the near face is hi, at (4 - 10) *
    // -0.1 = 0.6, and the far one is lo, at 0.8.
    float t_far = ((negative ? lo : hi) - start) * inv;
    tmin = tmin > t_near ? tmin : t_near;
    tmax = tmax < t_far ? tmax : t_far;
}

}  // namespace

// A query path prepared once for many node tests, with fractions 0 to 1 running from start to end.
// Growing the node boxes by grow lets a box query be tested as a point.
struct Bvh::Segment {
    Vec3 start;
    Vec3 dir;
    Vec3 inv;
    Vec3 grow;
    bool flat[3];
    bool negative[3];
    bool usable;  // every input finite: otherwise the query reports nothing

    Segment(const Vec3& s, const Vec3& e, const Vec3& g) : start(s), dir(e - s), grow(g) {
        inv.x = dir.x != 0 ? 1.0f / dir.x : kInf;
        inv.y = dir.y != 0 ? 1.0f / dir.y : kInf;
        inv.z = dir.z != 0 ? 1.0f / dir.z : kInf;
        flat[0] = !std::isfinite(inv.x);
        flat[1] = !std::isfinite(inv.y);
        flat[2] = !std::isfinite(inv.z);
        negative[0] = inv.x < 0;
        negative[1] = inv.y < 0;
        negative[2] = inv.z < 0;
        usable = finite(s) && finite(e) && finite(dir) && finite(g);
    }
};

struct Bvh::BuildItem {
    Box box;
    Vec3 centroid;
    uint32_t number;
};

void Bvh::clear() {
    triangles_.clear();
    order_.clear();
    nodes_.clear();
    leaf_triangles_.clear();
    bounds_min_ = {1e30f, 1e30f, 1e30f};
    bounds_max_ = {-1e30f, -1e30f, -1e30f};
    kind_mask_ = 0;
}

void Bvh::build(std::span<const Vec3> vertices, std::span<const uint32_t> indices,
                std::span<const uint8_t> kinds) {
    clear();
    size_t input = indices.size() / 3;
    // Triangle numbers are 32-bit; a soup beyond that is cut rather than numbered wrongly.
    input = std::min<size_t>(input, std::numeric_limits<uint32_t>::max() - 1);
    triangles_.reserve(input);
    std::vector<BuildItem> items;
    items.reserve(input);
    Box bounds;
    for (size_t i = 0; i < input; ++i) {
        uint32_t ia = indices[3 * i], ib = indices[3 * i + 1], ic = indices[3 * i + 2];
        // Skipped triangles close up the numbering: a number, as reported in Hit::triangle,
        // indexes triangles_ and not the input, while kinds is still read by input position.
        if (ia >= vertices.size() || ib >= vertices.size() || ic >= vertices.size()) continue;
        const Vec3 &a = vertices[ia], &b = vertices[ib], &c = vertices[ic];
        if (!finite(a) || !finite(b) || !finite(c)) continue;
        Vec3 n = cross(b - a, c - a);
        float len = length(n);
        // Written negated so that a NaN length is dropped too. The length is twice the triangle's
        // area, and near zero there is no usable normal.
        if (!(len >= 1e-6f)) continue;
        Triangle t;
        t.a = a, t.b = b, t.c = c;
        t.normal = {n.x / len, n.y / len, n.z / len};
        t.kind = i < kinds.size() ? kinds[i] : 0;
        if (t.kind < 32) kind_mask_ |= 1u << t.kind;
        BuildItem item;
        item.box.grow(a), item.box.grow(b), item.box.grow(c);
        item.centroid = (a + b + c) * (1.0f / 3.0f);
        item.number = uint32_t(triangles_.size());
        triangles_.push_back(t);
        bounds.grow(item.box);
        items.push_back(item);
    }
    bounds_min_ = bounds.min;
    bounds_max_ = bounds.max;
    uint32_t n = uint32_t(triangles_.size());
    if (n > 0) {
        // Only a starting size: nodes_ may still grow during split, which therefore goes through
        // nodes_[index] and keeps no reference across the recursion.
        nodes_.reserve(n / 2 + 1);
        split(items, 0, n, 0);
    }
    order_.resize(n);
    leaf_triangles_.resize(n);
    // split has reordered items so that each leaf covers a contiguous run; a leaf's first and
    // count thus index order_ and leaf_triangles_ directly.
    for (uint32_t i = 0; i < n; ++i) {
        order_[i] = items[i].number;
        const Triangle& t = triangles_[order_[i]];
        leaf_triangles_[i] = {t.a, t.b, t.c, order_[i], t.kind};
    }
}

// Builds the subtree for count items from first and returns its node number. The node is appended
// before its children and the left subtree follows at once, so the left child is always index + 1
// and only the right child's number is stored; traverse relies on this. Items move only within the
// given run, which keeps finished leaves valid. count must not be 0, since 0 marks an inner node.
uint32_t Bvh::split(std::vector<BuildItem>& items, uint32_t first, uint32_t count, int depth) {
    uint32_t index = uint32_t(nodes_.size());
    nodes_.push_back({});
    BuildItem* run = items.data() + first;
    Box box, centres;
    for (uint32_t i = 0; i < count; ++i) {
        box.grow(run[i].box);
        centres.grow(run[i].centroid);
    }
    nodes_[index].min = box.min;
    nodes_[index].max = box.max;
    auto make_leaf = [&] {
        nodes_[index].first_or_right = first;
        nodes_[index].count = count;
        return index;
    };
    // The depth limit bounds traverse's fixed stack, which holds at most one waiting node per
    // inner level: stack_size must be no less than max_leaf_depth. A run that reaches the limit
    // becomes one leaf, however long it is.
    if (count < 5 || depth > max_leaf_depth - 1) return make_leaf();

    // Binned surface-area split over the centroids.
    float scale[3], cmin[3];
    for (int k = 0; k < 3; ++k) {
        float extent = axis(centres.max, k) - axis(centres.min, k);
        cmin[k] = axis(centres.min, k);
        // Scale 0 marks an axis whose centroids nearly coincide, and the steps below leave it out.
        // With an extent of 32 the scale is 0.5: a centroid 10 above the minimum falls in bin 5,
        // and the greatest computes to 16, which bin_of puts back into bin 15.
        scale[k] = extent > 1e-4f ? float(kBins) / extent : 0.0f;
    }
    auto bin_of = [&](const BuildItem& item, int k) {
        int b = int((axis(item.centroid, k) - cmin[k]) * scale[k]);
        return std::min(b, kBins - 1);
    };
    bool found = false;
    float best_cost = 0;
    int best_axis = 0, best_split = 0;
    Box bins[3][kBins];
    uint32_t counts[3][kBins] = {};
    for (uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (scale[k] == 0) continue;
            int b = bin_of(run[i], k);
            bins[k][b].grow(run[i].box);
            ++counts[k][b];
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (scale[k] == 0) continue;
        float right_area[kBins];
        uint32_t right_count[kBins];
        Box right;
        uint32_t rc = 0;
        for (int b = kBins - 1; b >= 1; --b) {
            right.grow(bins[k][b]);
            rc += counts[k][b];
            right_area[b] = right.area();
            right_count[b] = rc;
        }
        Box left;
        uint32_t lc = 0;
        for (int s = 0; s < kBins - 1; ++s) {
            left.grow(bins[k][s]);
            lc += counts[k][s];
            // A border with nothing on one side would not divide the run.
            if (lc == 0 || right_count[s + 1] == 0) continue;
            float cost = float(right_count[s + 1]) * right_area[s + 1] + float(lc) * left.area();
            if (!found || cost < best_cost) {
                found = true;
                best_cost = cost;
                best_axis = k;
                best_split = s + 1;
            }
        }
    }
    if (found && count <= 12) {
        float area = box.area();
        // Weighs a split against a leaf, at 1.5 per triangle and 1 for the extra node. For 5 items
        // and an area of 100, a best_cost of 400 gives 7 against 7.5 and splits; 450 gives 7.75
        // and makes a leaf.
        if (1.0f + 1.5f * best_cost / std::max(area, 1e-6f) >= 1.5f * float(count)) return make_leaf();
    }

    uint32_t mid = 0;  // relative to first
    bool partitioned = false;
    if (found) {
        // Partitions in place: i passes items of the left bins, j those of the right, and
        // mismatched pairs are swapped. When they cross, i is the size of the left side.
        int64_t i = 0, j = int64_t(count) - 1;
        for (;;) {
            while (i <= j && bin_of(run[i], best_axis) < best_split) ++i;
            while (j >= i && bin_of(run[j], best_axis) >= best_split) --j;
            if (i >= j) break;
            std::swap(run[i], run[j]);
            ++i, --j;
        }
        mid = uint32_t(i);
        partitioned = mid != 0 && mid != count;
    }
    // Reached, for example, when the centroids nearly coincide on all three axes. Dividing by
    // position leaves both halves non-empty even for identical centroids, so the recursion still
    // shrinks.
    if (!partitioned) {
        // Median of the widest centroid axis.
        mid = count / 2;
        float ex = centres.max.x - centres.min.x, ey = centres.max.y - centres.min.y,
              ez = centres.max.z - centres.min.z;
        int k = (ex > ey && ex > ez) ? 0 : (ey <= ez ? 2 : 1);
        std::nth_element(run, run + mid, run + count, [k](const BuildItem& a, const BuildItem& b) {
            return axis(a.centroid, k) < axis(b.centroid, k);
        });
    }
    split(items, first, mid, depth + 1);
    uint32_t right = split(items, first + mid, count - mid, depth + 1);
    nodes_[index].first_or_right = right;
    nodes_[index].count = 0;
    return index;
}

// Returns the fraction at which the segment enters the node's box, 0 when it starts inside, or -1
// for a miss. The slack of 1e-5 keeps rounding from losing a node that touches the limit; traverse
// applies the same slack to waiting nodes.
template <bool Grown>
BVH_INLINE float Bvh::node_entry(const Node& node, const Segment& s, float limit) {
    float tmin = 0, tmax = limit + 1e-5f;
    slab<Grown>(node.min.x, node.max.x, s.grow.x, s.start.x, s.inv.x, s.flat[0], s.negative[0], tmin, tmax);
    slab<Grown>(node.min.y, node.max.y, s.grow.y, s.start.y, s.inv.y, s.flat[1], s.negative[1], tmin, tmax);
    slab<Grown>(node.min.z, node.max.z, s.grow.z, s.start.z, s.inv.z, s.flat[2], s.negative[2], tmin, tmax);
    return tmin <= tmax ? tmin : -1;
}

// The memory a node leads to: its leaf's triangles, or its two children.
BVH_INLINE void Bvh::prefetch_below(uint32_t number, const Node& node) const {
    if (node.count) {
        const char* first = reinterpret_cast<const char*>(&leaf_triangles_[node.first_or_right]);
        BVH_PREFETCH(first);
        if (node.count > 1) BVH_PREFETCH(first + 64);
    } else {
        BVH_PREFETCH(&nodes_[number + 1]);
        BVH_PREFETCH(&nodes_[node.first_or_right]);
    }
}

// Nearest entry first with a fixed stack of (node, entry fraction). The node being looked at
// is kept out of the stack: a child just found to be entered cannot lie beyond the limit, so it
// is taken at once instead of being pushed and popped again.
template <bool Grown, class LeafVisitor>
void Bvh::traverse(const Segment& segment, float& limit, LeafVisitor&& visit) const {
    // Non-finite input or an empty tree ends here without a visit, so a query keeps the result it
    // set beforehand.
    if (nodes_.empty() || !segment.usable) return;
    if (node_entry<Grown>(nodes_[0], segment, limit) < 0) return;
    uint32_t node_at[stack_size];
    float entry_at[stack_size];
    int top = -1;  // entries waiting below the current node
    uint32_t current = 0;
    for (;;) {
        const Node& node = nodes_[current];
        if (node.count == 0) {
            uint32_t left = current + 1, right = node.first_or_right;
            const Node& ln = nodes_[left];
            const Node& rn = nodes_[right];
            float el = node_entry<Grown>(ln, segment, limit);
            float er = node_entry<Grown>(rn, segment, limit);
            // Start fetching what the children lead to while this level is still being decided.
            if (el >= 0) prefetch_below(left, ln);
            if (er >= 0) prefetch_below(right, rn);
            bool hit_left = el >= 0, hit_right = er >= 0;
            if (hit_left || hit_right) {
                // The nearer child next (the left one on equal entries), the farther one waits.
                bool right_nearer = hit_right && (!hit_left || er < el);
                if (hit_left && hit_right) {
                    // The build's depth limit, not a test here, keeps top inside the stack.
                    ++top;
                    node_at[top] = right_nearer ? left : right;
                    entry_at[top] = right_nearer ? el : er;
                }
                current = right_nearer ? right : left;
                continue;
            }
        } else {
            visit(node.first_or_right, node.count);
            if (limit < 0) return;
        }
        // Next waiting entry that still lies within the limit.
        for (;;) {
            if (top < 0) return;
            // The limit may have dropped since the node was pushed: after a hit at 0.4, a node
            // entered at 0.6 is discarded unopened.
            if (entry_at[top] > limit + 1e-5f) {
                --top;
                continue;
            }
            current = node_at[top--];
            break;
        }
    }
}

// Finds the nearest triangle between start and end, both included, hitting triangles from either
// side. In the leaf test u and v are barycentric coordinates and f is the fraction along the path.
// Each accepted f becomes the new limit, so a later hit must be no farther, and of equal ones the
// last visited stays.
Bvh::Hit& Bvh::ray_cast(Hit& hit, const Vec3& start, const Vec3& end) const {
    hit = Hit{};
    Segment seg(start, end, Vec3{});
    const Vec3 d = seg.dir;
    float limit = 1;
    traverse<false>(seg, limit, [&](uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i) {
            const LeafTriangle& t = leaf_triangles_[i];
            Vec3 e1 = t.b - t.a, e2 = t.c - t.a;
            Vec3 p = cross(d, e2);
            float det = dot(e1, p);
            // A determinant near zero means a path almost parallel to the triangle, or very small
            // lengths, where the divisions below lose their meaning.
            if (std::fabs(det) < 1e-10f) continue;
            Vec3 sp = start - t.a;
            float u = dot(sp, p) / det;
            if (u < 0 || u > 1) continue;
            Vec3 q = cross(sp, e1);
            float v = dot(d, q) / det;
            if (v < 0 || u + v > 1) continue;
            float f = dot(e2, q) / det;
            if (f < 0 || f > limit) continue;
            limit = f;
            hit.fraction = f;
            hit.triangle = int32_t(t.number);
            hit.kind = t.kind;
            const Vec3& normal = triangles_[t.number].normal;
            // The reported normal is turned against the movement, and back_face records that it
            // was flipped.
            if (dot(normal, d) > 0) {
                hit.normal = -normal;
                hit.back_face = 1;
            } else {
                hit.normal = normal;
                hit.back_face = 0;
            }
        }
    });
    hit.position = start + d * hit.fraction;
    return hit;
}

namespace {

// Swept separating-axis test of one triangle (corners relative to the box's start) against a
// box of half extents h moving by d.
struct SweepResult {
    // Negative means that the box, with its margin, already overlaps the triangle at the start.
    float enter = -kInf;
    Vec3 contact_normal;
    Vec3 push_normal;
};

// Along each axis the box and the triangle become intervals that start and stop overlapping at
// some fraction of the move. They meet only while all axes overlap at once, so the latest entry
// must come no later than the earliest exit and the end of the path. One failing axis settles the
// answer as false and leaves out untouched.
bool sweep_triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& tri_normal, const Vec3& d,
                    const Vec3& h, SweepResult& out) {
    float enter_max = -kInf, exit_min = kInf, min_depth = kInf;
    Vec3 contact, push;
    auto test = [&](const Vec3& ax) {
        // Projected half width of the box plus a margin of 0.25, so contact comes a quarter unit
        // early. For a half extent of 16, a triangle at x = 20 and a move of 8, A is 20 - 16.25 =
        // 3.75 and enter is 3.75 / 8 = 0.47.
        float r = std::fabs(ax.x) * h.x + std::fabs(ax.y) * h.y + std::fabs(ax.z) * h.z + 0.25f;
        float pa = dot(a, ax), pb = dot(b, ax), pc = dot(c, ax);
        float mn = std::min(pa, std::min(pb, pc));
        float mx = std::max(pa, std::max(pb, pc));
        float vel = dot(d, ax);
        float A = mn - r;   // gap with the triangle ahead
        float B = -r - mx;  // gap with the triangle behind
        float enter, exit;
        if (vel > 1e-7f) {
            if (B > -0.01f) return false;
            // An overlap under 0.01 enters at 0 rather than at a negative fraction, so a resting
            // contact is not taken for starting inside.
            float a2 = A > -0.01f ? std::max(A, 0.0f) : A;
            enter = a2 / vel;
            exit = (r + mx) / vel;
        } else if (vel < -1e-7f) {
            if (A > -0.01f) return false;
            float b2 = B > -0.01f ? std::max(B, 0.0f) : B;
            enter = b2 / (-vel);
            exit = A / vel;
        } else {
            // Without movement along this axis, it either separates the two for the whole path or
            // sets no bound on the fractions.
            if (A > -0.01f || B > -0.01f) return false;
            enter = -kInf;
            exit = kInf;
        }
        float depth = -std::max(A, B);
        if (depth < min_depth) {
            min_depth = depth;
            // The axis of least overlap is the shortest way out, pointed away from the triangle.
            push = A > B ? -ax : ax;
        }
        if (enter > enter_max) {
            enter_max = enter;
            contact = vel > 0 ? -ax : ax;
        }
        exit_min = std::min(exit_min, exit);
        return !(exit_min < 0 || enter_max > exit_min || enter_max > 1);
    };
    if (!test({1, 0, 0}) || !test({0, 1, 0}) || !test({0, 0, 1}) || !test(tri_normal)) return false;
    const Vec3 edges[3] = {b - a, c - b, a - c};
    for (const Vec3& e : edges) {
        const Vec3 crosses[3] = {{0, -e.z, e.y}, {e.z, 0, -e.x}, {-e.y, e.x, 0}};
        for (const Vec3& x : crosses) {
            // Axes are normalised because the margin, the 0.01 tolerances and the depths compared
            // between axes are distances. An edge parallel to a box axis gives a zero vector,
            // which is skipped.
            float len = length(x);
            if (len <= 1e-5f) continue;
            if (!test({x.x / len, x.y / len, x.z / len})) return false;
        }
    }
    out.enter = enter_max;
    out.contact_normal = contact;
    out.push_normal = push;
    return true;
}

}  // namespace

Bvh::Hit& Bvh::sweep_box(Hit& hit, const Vec3& start, const Vec3& end, const Vec3& half) const {
    hit = Hit{};
    // The nodes grow by more than the 0.25 margin of sweep_triangle, so the tree does not cull a
    // triangle that test would report.
    Segment seg(start, end, half + Vec3{0.5f, 0.5f, 0.5f});
    const Vec3 d = seg.dir;
    float limit = 1;
    traverse<true>(seg, limit, [&](uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i) {
            const LeafTriangle& t = leaf_triangles_[i];
            const Vec3& normal = triangles_[t.number].normal;
            SweepResult r;
            if (!sweep_triangle(t.a - start, t.b - start, t.c - start, normal, d, half, r)) continue;
            if (r.enter < 0) {
                // Overlapping at the start: a box already moving out is let go.
                if (dot(normal, d) >= 0 && dot(r.push_normal, d) >= 0) continue;
                // The first overlapping triangle is kept. With limit and fraction at 0, no later
                // contact can replace it.
                if (hit.start_solid) continue;
                hit.fraction = 0;
                limit = 0;
                hit.start_solid = 1;
                hit.normal = r.push_normal;
                hit.triangle = int32_t(t.number);
                hit.kind = t.kind;
            } else if (r.enter < hit.fraction) {
                hit.fraction = limit = r.enter;
                hit.normal = r.contact_normal;
                hit.triangle = int32_t(t.number);
                hit.kind = t.kind;
            }
        }
    });
    hit.position = start + d * hit.fraction;
    return hit;
}

// The path has no length, so all axes are flat and a node test asks whether the centre lies in the
// node's box grown by half. The first overlapping triangle sets the limit to -1, which ends the
// traversal and doubles as the result.
bool Bvh::overlaps_box(const Vec3& centre, const Vec3& half) const {
    Segment seg(centre, centre, half);
    float limit = 1;
    traverse<true>(seg, limit, [&](uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i) {
            const LeafTriangle& t = leaf_triangles_[i];
            if (box_overlaps_triangle(centre, half, t.a, t.b, t.c, triangles_[t.number].normal)) {
                limit = -1;
                return;
            }
        }
    });
    return limit < 0;
}

// Averages the normals of the overlapped triangles of one kind, leaving out those that face mostly
// along y. The first normal found fixes the side and later ones are flipped to agree with the sum,
// so (1, 0, 0) and (-1, 0, 0) give (1, 0, 0) instead of cancelling. On false, normal is left as it
// was.
bool Bvh::kind_contact_normal(const Vec3& centre, const Vec3& half, uint32_t kind, Vec3& normal) const {
    // The mask rules out absent kinds without a traversal. The range test comes first because
    // shifting a 32-bit value by 32 or more is undefined.
    if (kind >= 32 || !(kind_mask_ & (1u << kind)) || nodes_.empty()) return false;
    Segment seg(centre, centre, half);
    float limit = 1;
    Vec3 sum;
    bool any = false;
    traverse<true>(seg, limit, [&](uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i) {
            if (leaf_triangles_[i].kind != kind) continue;
            const Triangle& t = triangles_[leaf_triangles_[i].number];
            if (std::fabs(t.normal.y) > 0.7f) continue;
            if (!box_overlaps_triangle(centre, half, t.a, t.b, t.c, t.normal)) continue;
            if (!any) {
                sum = t.normal;
                any = true;
            } else {
                sum += dot(t.normal, sum) < 0 ? -t.normal : t.normal;
            }
        }
    });
    if (!any) return false;
    float len = length(sum);
    if (len < 1e-4f) return false;
    normal = {sum.x / len, sum.y / len, sum.z / len};
    return true;
}

// Separating-axis test at rest, over the same choice of axes as sweep_triangle but without a
// margin. The axes need no normalising here, since both sides of each comparison scale with the
// axis length.
bool Bvh::box_overlaps_triangle(const Vec3& centre, const Vec3& h, const Vec3& ta, const Vec3& tb,
                                const Vec3& tc, const Vec3& normal) {
    Vec3 a = ta - centre, b = tb - centre, c = tc - centre;
    auto separated = [&](const Vec3& ax) {
        float r = std::fabs(ax.x) * h.x + std::fabs(ax.y) * h.y + std::fabs(ax.z) * h.z;
        float pa = dot(a, ax), pb = dot(b, ax), pc = dot(c, ax);
        float mn = std::min(pa, std::min(pb, pc));
        float mx = std::max(pa, std::max(pb, pc));
        // Touching counts as apart: for a half extent of 1 and a triangle lying in the plane x =
        // 1, mn and r are both 1.
        return mn >= r || mx <= -r;
    };
    if (separated({1, 0, 0}) || separated({0, 1, 0}) || separated({0, 0, 1}) || separated(normal)) return false;
    const Vec3 edges[3] = {b - a, c - b, a - c};
    for (const Vec3& e : edges) {
        const Vec3 crosses[3] = {{0, -e.z, e.y}, {e.z, 0, -e.x}, {-e.y, e.x, 0}};
        for (const Vec3& x : crosses) {
            // A zero axis projects everything to 0, and 0 >= 0 would pass for a separation.
            if (dot(x, x) <= 1e-10f) continue;
            if (separated(x)) return false;
        }
    }
    return true;
}

}  // namespace eng
