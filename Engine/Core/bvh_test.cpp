#include "Engine/Core/bvh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace eng {
namespace {

struct Soup {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> kinds;

    void add(const Vec3& a, const Vec3& b, const Vec3& c, uint8_t kind = 0) {
        uint32_t base = uint32_t(vertices.size());
        vertices.insert(vertices.end(), {a, b, c});
        indices.insert(indices.end(), {base, base + 1, base + 2});
        kinds.push_back(kind);
    }
    Bvh build() const {
        Bvh tree;
        tree.build(vertices, indices, kinds);
        return tree;
    }
};

// Checks the tree's shape: pre-order numbering with the left child next, boxes that hold their
// triangles, every triangle in exactly one leaf, leaves within the depth limit.
void check_structure(const Bvh& tree, int* deepest = nullptr) {
    const auto& nodes = tree.nodes();
    const auto& order = tree.order();
    const auto& tris = tree.triangles();
    ASSERT_EQ(order.size(), tris.size());
    std::vector<int> seen(tris.size(), 0);
    int max_depth = 0;
    struct Item {
        uint32_t node;
        int depth;
    };
    std::vector<Item> todo;
    if (!nodes.empty()) todo.push_back({0, 0});
    size_t visited = 0;
    while (!todo.empty()) {
        Item it = todo.back();
        todo.pop_back();
        ASSERT_LT(it.node, nodes.size());
        ++visited;
        const Bvh::Node& n = nodes[it.node];
        if (n.count) {
            ASSERT_LE(it.depth, Bvh::max_leaf_depth);
            max_depth = std::max(max_depth, it.depth);
            ASSERT_LE(size_t(n.first_or_right) + n.count, order.size());
            for (uint32_t i = n.first_or_right; i < n.first_or_right + n.count; ++i) {
                const Bvh::Triangle& t = tris[order[i]];
                ++seen[order[i]];
                for (const Vec3& p : {t.a, t.b, t.c}) {
                    EXPECT_TRUE(p.x >= n.min.x && p.y >= n.min.y && p.z >= n.min.z);
                    EXPECT_TRUE(p.x <= n.max.x && p.y <= n.max.y && p.z <= n.max.z);
                }
            }
        } else {
            ASSERT_GT(n.first_or_right, it.node + 1);
            for (uint32_t child : {it.node + 1, n.first_or_right}) {
                const Bvh::Node& c = nodes[child];
                EXPECT_TRUE(c.min.x >= n.min.x && c.min.y >= n.min.y && c.min.z >= n.min.z);
                EXPECT_TRUE(c.max.x <= n.max.x && c.max.y <= n.max.y && c.max.z <= n.max.z);
            }
            todo.push_back({n.first_or_right, it.depth + 1});
            todo.push_back({it.node + 1, it.depth + 1});
        }
    }
    EXPECT_EQ(visited, nodes.size());
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "triangle " << i;
    if (deepest) *deepest = max_depth;
}

// A seeded soup of small triangles in a 200-cm cube, with a few kinds (one of 40), a few
// degenerate and non-finite ones among them, and walls of kind 3 all facing roughly +x.
struct RandomSoup {
    Soup soup;
    std::vector<int> kept_input;  // input triangle of each kept triangle
};

RandomSoup random_soup(uint32_t seed, int count) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> pos(-100, 100), off(-12, 12), unit(0, 1);
    RandomSoup r;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < count; ++i) {
        Vec3 a{pos(gen), pos(gen), pos(gen)};
        int pick = int(unit(gen) * 100);
        if (pick < 2) {
            r.soup.add(a, a, a + Vec3{1, 2, 3}, 1);  // repeated corner
        } else if (pick < 4) {
            r.soup.add(a, {nan, 0, 0}, a + Vec3{1, 0, 0}, 1);
        } else if (pick < 12) {
            // A wall of kind 3 facing +x, tilted a little.
            Vec3 b = a + Vec3{off(gen) * 0.2f, 0, 10 + unit(gen) * 5};
            Vec3 c = a + Vec3{off(gen) * 0.2f, 10 + unit(gen) * 5, 0};
            r.soup.add(a, b, c, 3);
            r.kept_input.push_back(i);
        } else {
            const uint8_t kinds[4] = {0, 1, 2, 5};
            uint8_t kind = pick < 14 ? 40 : kinds[pick % 4];
            r.soup.add(a, a + Vec3{off(gen), off(gen), off(gen)}, a + Vec3{off(gen), off(gen), off(gen)}, kind);
            r.kept_input.push_back(i);
        }
    }
    return r;
}

TEST(Bvh, EmptyTreeAnswersNothing) {
    Bvh tree;
    tree.build({}, {}, {});
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.kind_mask(), 0u);
    EXPECT_EQ(tree.bounds_min().x, 1e30f);
    EXPECT_EQ(tree.bounds_max().y, -1e30f);
    Bvh::Hit hit;
    hit.fraction = 0.25f;  // a stale record is reset
    tree.ray_cast(hit, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(hit.fraction, 1.0f);
    EXPECT_EQ(hit.triangle, -1);
    EXPECT_EQ(hit.position, (Vec3{10, 0, 0}));
    EXPECT_EQ(hit.normal, (Vec3{0, 1, 0}));
    tree.sweep_box(hit, {0, 0, 0}, {10, 0, 0}, {1, 1, 1});
    EXPECT_EQ(hit.fraction, 1.0f);
    EXPECT_FALSE(tree.overlaps_box({0, 0, 0}, {5, 5, 5}));
    Vec3 n;
    EXPECT_FALSE(tree.kind_contact_normal({0, 0, 0}, {5, 5, 5}, 0, n));

    // Vertices without indices, and indices without whole triangles, are empty too.
    std::vector<Vec3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<uint32_t> two = {0, 1};
    tree.build(v, two, {});
    EXPECT_TRUE(tree.empty());
}

TEST(Bvh, LeftOutTrianglesShiftLaterNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Soup s;
    s.add({0, 0, 0}, {0, 0, 0}, {1, 1, 0}, 1);     // repeated corner
    s.add({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 1);     // collinear
    s.add({0, nan, 0}, {1, 0, 0}, {0, 1, 0}, 1);   // NaN
    s.add({0, 0, inf}, {1, 0, 0}, {0, 1, 0}, 1);   // infinite
    s.add({-1, -1, 5}, {1, -1, 5}, {0, 1, 5}, 7);  // kept: number 0
    s.indices.insert(s.indices.end(), {0, 1, 99});  // index beyond the vertices
    s.kinds.push_back(5);
    s.vertices.insert(s.vertices.end(), {{-1, -1, 9}, {1, -1, 9}, {0, 1, 9}});
    s.indices.insert(s.indices.end(), {15, 16, 17});  // kept: number 1, past the kind list
    s.indices.push_back(0);                           // a trailing index is ignored
    ASSERT_EQ(s.vertices.size(), 18u);
    Bvh tree = s.build();
    ASSERT_EQ(tree.triangles().size(), 2u);
    EXPECT_EQ(tree.triangles()[0].kind, 7);
    EXPECT_EQ(tree.triangles()[1].kind, 0);
    EXPECT_EQ(tree.kind_mask(), (1u << 7) | 1u);
    EXPECT_EQ(tree.bounds_min(), (Vec3{-1, -1, 5}));
    EXPECT_EQ(tree.bounds_max(), (Vec3{1, 1, 9}));
    Bvh::Hit hit;
    tree.ray_cast(hit, {0, 0, 0}, {0, 0, 20});
    EXPECT_EQ(hit.triangle, 0);
    EXPECT_FLOAT_EQ(hit.fraction, 0.25f);
    EXPECT_EQ(hit.kind, 7);
    tree.ray_cast(hit, {0, 0, 7}, {0, 0, 20});
    EXPECT_EQ(hit.triangle, 1);
    check_structure(tree);
}

TEST(Bvh, KindsBeyondTheMaskAreStoredButNeverContact) {
    Soup s;
    s.add({0, -5, -5}, {0, -5, 5}, {0, 5, 0}, 40);  // wall facing x
    Bvh tree = s.build();
    EXPECT_EQ(tree.kind_mask(), 0u);
    EXPECT_EQ(tree.triangles()[0].kind, 40);
    Bvh::Hit hit;
    tree.ray_cast(hit, {-5, 0, 0}, {5, 0, 0});
    EXPECT_EQ(hit.kind, 40);
    Vec3 n;
    EXPECT_TRUE(tree.overlaps_box({0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(tree.kind_contact_normal({0, 0, 0}, {1, 1, 1}, 40, n));
    EXPECT_FALSE(tree.kind_contact_normal({0, 0, 0}, {1, 1, 1}, 0, n));
}

TEST(Bvh, SmallRunsAreLeavesAndCoincidentCentroidsSplitAtTheMiddle) {
    Soup four;
    for (int i = 0; i < 4; ++i) four.add({float(i * 100), 0, 0}, {float(i * 100 + 1), 0, 0}, {float(i * 100), 1, 0});
    Bvh tree = four.build();
    ASSERT_EQ(tree.nodes().size(), 1u);
    EXPECT_EQ(tree.nodes()[0].count, 4u);

    // 40 triangles turned about one common centroid: no axis can be binned, so the median of
    // the run splits it 20 / 20.
    Soup star;
    for (int i = 0; i < 40; ++i) {
        float a = float(i) * 0.15f;
        Vec3 u{std::cos(a), std::sin(a), 0.3f}, v{-std::sin(a), std::cos(a), -0.2f};
        star.add(u * 3, v * 3, -(u + v) * 3);
    }
    tree = star.build();
    ASSERT_GT(tree.nodes().size(), 1u);
    ASSERT_EQ(tree.nodes()[0].count, 0u);
    // The right child's subtree is the tail of the pre-order list.
    uint32_t under_right = 0;
    for (size_t i = tree.nodes()[0].first_or_right; i < tree.nodes().size(); ++i) under_right += tree.nodes()[i].count;
    EXPECT_EQ(under_right, 20u);
    check_structure(tree);
}

TEST(Bvh, DepthLimitKeepsLeavesWithinSixtyOneLevels) {
    // Coplanar triangles sharing one box: every split costs the same, so the first candidate
    // (bin 0 of x) wins each time and peels a sixteenth off: far deeper than the limit.
    Soup s;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        float c = -1000 + 2000 * float(i) / float(n - 1);
        s.add({-1000, -1000, 0}, {1000, -1000, 0}, {c, 1000, 0});
    }
    Bvh tree = s.build();
    int deepest = 0;
    check_structure(tree, &deepest);
    EXPECT_EQ(deepest, Bvh::max_leaf_depth);
    Bvh::Hit hit;
    tree.ray_cast(hit, {999, -999, 10}, {999, -999, -10});
    EXPECT_EQ(hit.fraction, 0.5f);
    EXPECT_GE(hit.triangle, 0);
    EXPECT_TRUE(tree.overlaps_box({0, 0, 0}, {1, 1, 1}));
}

TEST(Bvh, RayCastEdgeCases) {
    Soup s;
    s.add({-10, 0, -10}, {-10, 0, 10}, {10, 0, 0}, 2);  // floor at y 0, normal +y
    s.add({-10, 0, -10}, {-10, 0, 10}, {10, 0, 0}, 3);  // the same triangle again, tested later
    Bvh tree = s.build();
    ASSERT_EQ(tree.triangles()[0].normal, (Vec3{0, 1, 0}));
    Bvh::Hit hit;
    tree.ray_cast(hit, {0, 10, 0}, {0, -10, 0});
    EXPECT_FLOAT_EQ(hit.fraction, 0.5f);
    EXPECT_EQ(hit.triangle, 1);  // same fraction: the one tested later wins
    EXPECT_EQ(hit.back_face, 0);
    EXPECT_EQ(hit.normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(hit.position, (Vec3{0, 0, 0}));

    // From behind: back face, normal facing back to the start.
    tree.ray_cast(hit, {0, -10, 0}, {0, 10, 0});
    EXPECT_EQ(hit.back_face, 1);
    EXPECT_EQ(hit.normal, (Vec3{0, -1, 0}));

    // Parallel to the triangle, in its plane: no hit, although the segment lies in the node's
    // face plane and enters the node.
    tree.ray_cast(hit, {-20, 0, 0}, {20, 0, 0});
    EXPECT_EQ(hit.triangle, -1);
    EXPECT_EQ(hit.fraction, 1.0f);

    // A segment that ends short of the triangle does not reach it.
    tree.ray_cast(hit, {0, 10, 0}, {0, 1, 0});
    EXPECT_EQ(hit.triangle, -1);

    // A segment along a face plane of a node box still enters the node: the wall's box ends at
    // z = 5, where the segment runs and meets the wall's top edge.
    Soup wall;
    wall.add({0, -10, 5}, {0, 10, 5}, {0, 0, 0}, 6);
    tree = wall.build();
    ASSERT_EQ(tree.nodes()[0].max.z, 5.0f);
    tree.ray_cast(hit, {-4, 1, 5}, {4, 1, 5});
    EXPECT_EQ(hit.triangle, 0);
    EXPECT_EQ(hit.fraction, 0.5f);
    tree.ray_cast(hit, {-4, 1, 5.001f}, {4, 1, 5.001f});
    EXPECT_EQ(hit.triangle, -1);
}

TEST(Bvh, SweepRestingOnAFloor) {
    Soup s;
    s.add({-100, 0, -100}, {-100, 0, 100}, {100, 0, 0}, 4);
    Bvh tree = s.build();
    Vec3 half{10, 20, 10};
    Vec3 start{0, 20 + 0.25f - 0.005f, 0};  // the skin 0.005 inside the floor
    Bvh::Hit hit;
    tree.sweep_box(hit, start, start + Vec3{0, -50, 0}, half);
    EXPECT_EQ(hit.fraction, 0.0f);
    EXPECT_EQ(hit.start_solid, 0);
    EXPECT_EQ(hit.normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(hit.triangle, 0);
    EXPECT_EQ(hit.kind, 4);
    tree.sweep_box(hit, start, start + Vec3{0, 50, 0}, half);
    EXPECT_EQ(hit.fraction, 1.0f);
    EXPECT_EQ(hit.triangle, -1);

    // Falling from above: contact where the skin meets the floor.
    tree.sweep_box(hit, {0, 120.25f, 0}, {0, -79.75f, 0}, half);
    EXPECT_NEAR(hit.fraction, 0.5f, 1e-5f);
    EXPECT_NEAR(hit.position.y, 20.25f, 1e-3f);
    EXPECT_EQ(hit.normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(hit.start_solid, 0);

    // Two triangles at the same fraction: the first tested wins.
    s.add({-100, 0, -100}, {-100, 0, 100}, {100, 0, 0}, 9);
    tree = s.build();
    tree.sweep_box(hit, {0, 120.25f, 0}, {0, -79.75f, 0}, half);
    EXPECT_EQ(hit.triangle, 0);
}

TEST(Bvh, SweepStartingInsideAndMovingOut) {
    Soup s;
    s.add({-100, 0, -100}, {-100, 0, 100}, {100, 0, 0});  // floor, normal +y
    Bvh tree = s.build();
    Vec3 half{10, 10, 10};
    Vec3 start{0, 5, 0};  // 5.25 deep on the y axis, far more on the others
    Bvh::Hit hit;
    tree.sweep_box(hit, start, start + Vec3{0, -10, 0}, half);
    EXPECT_EQ(hit.fraction, 0.0f);
    EXPECT_EQ(hit.start_solid, 1);
    EXPECT_EQ(hit.normal, (Vec3{0, 1, 0}));  // push-out: the shallowest axis
    EXPECT_EQ(hit.position, start);
    // Moving up: both the triangle's and the push-out normal agree with the motion.
    tree.sweep_box(hit, start, start + Vec3{0, 10, 0}, half);
    EXPECT_EQ(hit.start_solid, 0);
    EXPECT_EQ(hit.fraction, 1.0f);
    // Sideways the push-out normal is at right angles to the motion (dot 0): let go too.
    tree.sweep_box(hit, start, start + Vec3{10, 0, 0}, half);
    EXPECT_EQ(hit.start_solid, 0);
    // Zero length: never a contact, even overlapping.
    tree.sweep_box(hit, start, start, half);
    EXPECT_EQ(hit.fraction, 1.0f);
    EXPECT_EQ(hit.triangle, -1);
    EXPECT_TRUE(tree.overlaps_box(start, half));
}

// Worked by hand: a floor (normal +y) that ends at x = 0, and a box overlapping its edge by
// 1.25 (1 plus the 0.25 skin) but 10.25 deep in y, so the push-out normal is +x, not the floor's
// normal. The box is let go only when the motion agrees with both normals.
TEST(Bvh, SweepStartingInsideLetsGoOnlyWhenBothNormalsAgree) {
    Soup s;
    s.add({0, 0, -100}, {-200, 0, 0}, {0, 0, 100});
    Bvh tree = s.build();
    ASSERT_EQ(tree.triangles()[0].normal, (Vec3{0, 1, 0}));
    const Vec3 start{9, 0, 0}, half{10, 10, 10};
    ASSERT_TRUE(tree.overlaps_box(start, half));
    const struct {
        Vec3 motion;
        bool blocked;
    } cases[] = {
        {{10, 5, 0}, false},   // out across the edge and up: both agree
        {{-10, 5, 0}, true},   // up, but further onto the floor: against the push-out normal
        {{10, -5, 0}, true},   // out across the edge, but down into the floor
        {{-10, -5, 0}, true},  // against both
        {{0, 5, 0}, false},    // straight up: at right angles to the push-out normal
        {{10, 0, 0}, false},   // straight out: at right angles to the floor's normal
    };
    for (const auto& c : cases) {
        Bvh::Hit hit;
        tree.sweep_box(hit, start, start + c.motion, half);
        const std::string what = std::to_string(c.motion.x) + "," + std::to_string(c.motion.y);
        if (c.blocked) {
            EXPECT_EQ(hit.start_solid, 1) << what;
            EXPECT_EQ(hit.fraction, 0.0f) << what;
            EXPECT_EQ(hit.normal, (Vec3{1, 0, 0})) << what;
            EXPECT_EQ(hit.triangle, 0) << what;
        } else {
            EXPECT_EQ(hit.start_solid, 0) << what;
            EXPECT_EQ(hit.fraction, 1.0f) << what;
            EXPECT_EQ(hit.triangle, -1) << what;
        }
    }
}

TEST(Bvh, OverlapTouchingIsNotOverlapping) {
    Soup s;
    s.add({-10, 0, -10}, {-10, 0, 10}, {10, 0, 0});
    Bvh tree = s.build();
    EXPECT_FALSE(tree.overlaps_box({0, 1, 0}, {1, 1, 1}));  // rests exactly on the face
    EXPECT_TRUE(tree.overlaps_box({0, 0.999f, 0}, {1, 1, 1}));
    EXPECT_FALSE(tree.overlaps_box({0, -1, 0}, {1, 1, 1}));
    EXPECT_FALSE(tree.overlaps_box({30, 0, 0}, {1, 1, 1}));
}

TEST(Bvh, ContactNormalOfWallsOfAKind) {
    Soup s;
    s.add({0, -10, -10}, {0, -10, 10}, {0, 10, 0}, 10);       // wall x = 0, normal -x
    s.add({-10, 0, -10}, {-10, 0, 10}, {10, 0, 0}, 10);       // floor of the same kind: ignored
    s.add({1, -10, -10}, {1, 10, 0}, {1, -10, 10}, 2);        // wall of another kind
    Bvh tree = s.build();
    Vec3 n;
    ASSERT_TRUE(tree.kind_contact_normal({0.5f, 1, 0}, {1, 1, 1}, 10, n));
    EXPECT_NEAR(n.x, -1, 1e-6f);
    EXPECT_NEAR(n.y, 0, 1e-6f);
    EXPECT_FALSE(tree.kind_contact_normal({0.5f, 1, 0}, {1, 1, 1}, 9, n));  // no bit in the mask
    EXPECT_FALSE(tree.kind_contact_normal({5, 1, 0}, {1, 1, 1}, 10, n));    // out of reach

    // Only the floor overlaps: floors do not count.
    EXPECT_FALSE(tree.kind_contact_normal({-5, 0, 0}, {1, 1, 1}, 10, n));

    // A wall and its reverse twin: the second is flipped into agreement with the first, so
    // the sum keeps the first one's direction.
    Soup v;
    v.add({0, -10, -10}, {0, -10, 10}, {0, 10, 0}, 10);  // normal -x
    v.add({0, -10, -10}, {0, 10, 0}, {0, -10, 10}, 10);  // normal +x
    tree = v.build();
    ASSERT_TRUE(tree.kind_contact_normal({0, 0, 0}, {1, 1, 1}, 10, n));
    EXPECT_NEAR(n.x, -1, 1e-6f);
}

// The random soups against answers put together from one-triangle trees.
class BvhAgainstBruteForce : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BvhAgainstBruteForce, AllQueriesAgree) {
    RandomSoup r = random_soup(GetParam(), 600);
    Bvh tree = r.soup.build();
    check_structure(tree);
    const auto& tris = tree.triangles();
    ASSERT_EQ(tris.size(), r.kept_input.size());
    uint32_t mask = 0;
    std::vector<Bvh> singles(tris.size());
    for (size_t j = 0; j < tris.size(); ++j) {
        int in = r.kept_input[j];
        EXPECT_EQ(tris[j].kind, r.soup.kinds[in]);
        if (tris[j].kind < 32) mask |= 1u << tris[j].kind;
        std::vector<Vec3> v = {tris[j].a, tris[j].b, tris[j].c};
        std::vector<uint32_t> idx = {0, 1, 2};
        std::vector<uint8_t> k = {tris[j].kind};
        singles[j].build(v, idx, k);
        ASSERT_EQ(singles[j].triangles().size(), 1u);
    }
    EXPECT_EQ(tree.kind_mask(), mask);

    std::mt19937 gen(GetParam() * 7 + 1);
    std::uniform_real_distribution<float> pos(-130, 130), size(0.5f, 12), unit(0, 1);
    auto point = [&] { return Vec3{pos(gen), pos(gen), pos(gen)}; };

    int ray_hits = 0;
    for (int q = 0; q < 3000; ++q) {
        Vec3 a = point(), b = q % 3 == 0 ? a + Vec3{0, 0, pos(gen)} : point();  // some along an axis
        Bvh::Hit got, one;
        tree.ray_cast(got, a, b);
        float best = 1;
        int best_j = -1;
        for (size_t j = 0; j < singles.size(); ++j) {
            singles[j].ray_cast(one, a, b);
            if (one.triangle == 0 && one.fraction <= best) best = one.fraction, best_j = int(j);
        }
        ASSERT_EQ(got.fraction, best) << "ray " << q;
        if (best_j < 0) {
            ASSERT_EQ(got.triangle, -1);
            continue;
        }
        ++ray_hits;
        singles[got.triangle].ray_cast(one, a, b);
        ASSERT_EQ(one.fraction, best);
        EXPECT_EQ(got.kind, tris[got.triangle].kind);
        EXPECT_EQ(got.normal, one.normal);
        EXPECT_EQ(got.back_face, one.back_face);
    }
    EXPECT_GT(ray_hits, 300);

    int sweep_hits = 0, solid = 0;
    for (int q = 0; q < 800; ++q) {
        Vec3 a = point(), b = q % 4 == 0 ? a : point();
        if (q % 4 == 1) b = a + Vec3{0, -pos(gen), 0};
        Vec3 half{size(gen), size(gen), size(gen)};
        Bvh::Hit got, one;
        tree.sweep_box(got, a, b, half);
        bool any_solid = false;
        float best = 1;
        for (size_t j = 0; j < singles.size(); ++j) {
            singles[j].sweep_box(one, a, b, half);
            if (one.triangle != 0) continue;
            any_solid = any_solid || one.start_solid;
            best = std::min(best, one.fraction);
        }
        ASSERT_EQ(got.start_solid != 0, any_solid) << "sweep " << q;
        ASSERT_EQ(got.fraction, best) << "sweep " << q;
        if (got.triangle >= 0) {
            ++sweep_hits;
            solid += got.start_solid;
            singles[got.triangle].sweep_box(one, a, b, half);
            EXPECT_EQ(one.fraction, got.fraction);
            EXPECT_EQ(one.start_solid, got.start_solid);
            EXPECT_EQ(one.normal, got.normal);
            EXPECT_EQ(got.kind, tris[got.triangle].kind);
            Vec3 expect = a + (b - a) * got.fraction;
            EXPECT_EQ(got.position, expect);
        }
    }
    EXPECT_GT(sweep_hits, 100);
    EXPECT_GT(solid, 10);

    int overlapping = 0;
    for (int q = 0; q < 1500; ++q) {
        Vec3 c = point(), half{size(gen), size(gen), size(gen)};
        bool expect = false;
        for (const Bvh& one : singles) expect = expect || one.overlaps_box(c, half);
        ASSERT_EQ(tree.overlaps_box(c, half), expect) << "box " << q;
        overlapping += expect;

        // Kind 3 walls all face within a few degrees of +x, so their sum does not depend on
        // the order they are met in.
        Vec3 sum;
        bool counted = false;
        for (size_t j = 0; j < singles.size(); ++j) {
            const Bvh::Triangle& t = tris[j];
            if (t.kind != 3 || std::fabs(t.normal.y) > 0.7f) continue;
            if (!Bvh::box_overlaps_triangle(c, half, t.a, t.b, t.c, t.normal)) continue;
            sum += t.normal;
            counted = true;
        }
        Vec3 n;
        bool got = tree.kind_contact_normal(c, half, 3, n);
        ASSERT_EQ(got, counted && length(sum) >= 1e-4f);
        if (got) {
            Vec3 want = normalize(sum);
            EXPECT_NEAR(n.x, want.x, 1e-5f);
            EXPECT_NEAR(n.y, want.y, 1e-5f);
            EXPECT_NEAR(n.z, want.z, 1e-5f);
        }
        Vec3 unused;
        EXPECT_FALSE(tree.kind_contact_normal(c, half, 40, unused));
    }
    EXPECT_GT(overlapping, 100);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BvhAgainstBruteForce, ::testing::Values(1u, 2u, 3u, 20240611u));

}  // namespace
}  // namespace eng
