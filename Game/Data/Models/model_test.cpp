#include "Game/Data/Models/model.h"

#include "Game/Data/Models/pose_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kv {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

Quat about_y(float degrees) {
    float half = degrees * float(M_PI) / 360.0f;
    return {0, std::sin(half), 0, std::cos(half)};
}

// A model of `count` bones, each the child of the one before, with the given rest locals
// (identity when none) and inverse binds from the rest pose.
Model chain(size_t count, const std::vector<Mat4>& rest = {}) {
    Model model;
    for (size_t i = 0; i < count; ++i) {
        Bone bone;
        bone.name = "bone" + std::to_string(i);
        bone.parent = int32_t(i) - 1;
        if (i < rest.size()) bone.local = rest[i];
        model.bones.push_back(bone);
    }
    std::vector<Mat4> world;
    model.world_pose({}, world);
    for (size_t i = 0; i < count; ++i) model.bones[i].inverse_bind = world[i].inverse();
    return model;
}

// One key per time; the key's position x carries `xs`, the rotation is the identity.
BoneTrack track_x(uint32_t bone, const std::vector<float>& xs) {
    BoneTrack track{bone, {}};
    for (float x : xs) track.keys.insert(track.keys.end(), {x, 0, 0, 0, 0, 0, 1});
    return track;
}

void expect_near(const Mat4& a, const Mat4& b, float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(PoseSampling, TimeIsWrappedOrClampedAndPicksItsKeyPair) {
    struct Case {
        const char* what;
        std::vector<float> times;
        float length;
        bool loop;
        float time;
        float x;  // position x of the sampled key, the keys hold 0, 10, 20, ...
    };
    const std::vector<Case> cases = {
        {"loop past the end", {0, 1, 2}, 2, true, 5, 10},
        {"loop before the start", {0, 1, 2}, 2, true, -0.5f, 15},
        {"no loop past the end", {0, 1, 2}, 2, false, 5, 20},
        {"no loop before the start", {0, 1, 2}, 2, false, -0.5f, 0},
        {"between keys", {0, 1, 2}, 2, false, 0.25f, 2.5f},
        {"too short to wrap: only clamped", {0, 0.00005f}, 0.00005f, true, 1, 10},
        {"repeated time takes the later pair", {0, 1, 1, 2}, 2, false, 1, 20},
        {"single time", {0}, 0, true, 3, 0},
        {"NaN time takes the last key", {0, 1, 2}, 2, false, nan, 20},
    };
    for (const Case& c : cases) {
        Model model = chain(1);
        ModelAnimation anim{"a", c.times, c.length, {}};
        std::vector<float> xs;
        for (size_t i = 0; i < c.times.size(); ++i) xs.push_back(10.0f * float(i));
        anim.tracks.push_back(track_x(0, xs));
        std::vector<Mat4> locals;
        model.sample_pose(anim, c.time, c.loop, locals);
        ASSERT_EQ(locals.size(), 1u) << c.what;
        EXPECT_NEAR(locals[0].m[12], c.x, 1e-4f) << c.what;
    }
}

TEST(PoseSampling, OneKeyTrackHoldsStillAndRestScaleIsKept) {
    Model model = chain(1, {Mat4::trs({0, 0, 0}, {}, {2, 3, 4})});
    ModelAnimation anim{"a", {0, 1, 2}, 2, {{0, {5, 6, 7, 0, 0, 0, 1}}}};
    std::vector<Mat4> first, later;
    model.sample_pose(anim, 0, false, first);
    model.sample_pose(anim, 1.7f, true, later);
    expect_near(first[0], Mat4::trs({5, 6, 7}, {}, {2, 3, 4}));
    EXPECT_EQ(first[0], later[0]);
}

TEST(PoseSampling, RotationsTakeTheShorterArc) {
    Model model = chain(1);
    Quat q = about_y(90);
    ModelAnimation anim{"a", {0, 1}, 1, {{0, {0, 0, 0, q.x, q.y, q.z, q.w, 0, 0, 0, -q.x, -q.y, -q.z, -q.w}}}};
    std::vector<Mat4> locals;
    model.sample_pose(anim, 0.5f, false, locals);
    expect_near(locals[0], Mat4::trs({}, q, {1, 1, 1}));

    // Far apart keys take the spherical path: halfway from 0 to 120 degrees is 60.
    Quat far = about_y(120);
    anim.tracks[0].keys = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, far.x, far.y, far.z, far.w};
    model.sample_pose(anim, 0.5f, false, locals);
    expect_near(locals[0], Mat4::trs({}, about_y(60), {1, 1, 1}));
}

TEST(PoseSampling, MaskSelectsBonesByBitAndBeyondItsLength) {
    Model model = chain(20);
    ModelAnimation anim{"a", {0}, 0, {}};
    for (uint32_t b = 0; b < 20; ++b) anim.tracks.push_back(track_x(b, {100}));
    std::vector<bool> mask(10, false);
    for (size_t i = 0; i < 10; i += 3) mask[i] = true;
    std::vector<Mat4> locals;
    model.sample_pose(anim, 0, false, locals, &mask);
    for (size_t b = 0; b < 20; ++b) {
        bool written = b >= 10 || mask[b];
        EXPECT_EQ(locals[b].m[12], written ? 100.0f : 0.0f) << "bone " << b;
    }
}

TEST(PoseSampling, LayersShareTheLocalsAndOnlyAResizeResets) {
    Model model = chain(4, {Mat4::trs({1, 0, 0}, {}, {1, 1, 1})});
    ModelAnimation lower{"lower", {0}, 0, {track_x(0, {10}), track_x(1, {11}), track_x(2, {12})}};
    ModelAnimation upper{"upper", {0}, 0, {track_x(0, {20}), track_x(1, {21}), track_x(2, {22})}};
    const std::vector<bool> legs = {true, true, false, false};
    const std::vector<bool> body = {false, false, true, true};

    std::vector<Mat4> locals(4);  // sized: kept as the caller left them
    locals[3].m[12] = 99;
    model.sample_pose(lower, 0, true, locals, &legs);
    model.sample_pose(upper, 0, true, locals, &body);
    EXPECT_EQ(locals[0].m[12], 10);
    EXPECT_EQ(locals[1].m[12], 11);
    EXPECT_EQ(locals[2].m[12], 22);
    EXPECT_EQ(locals[3].m[12], 99);  // no track on bone 3

    std::vector<Mat4> empty;  // not sized: the rest pose first
    model.sample_pose(upper, 0, true, empty, &body);
    EXPECT_EQ(empty[0].m[12], 1);
    EXPECT_EQ(empty[2].m[12], 22);
    EXPECT_EQ(empty[3].m[12], 0);

    // An animation without key times leaves the reset locals alone.
    std::vector<Mat4> none;
    model.sample_pose(ModelAnimation{}, 0, true, none);
    ASSERT_EQ(none.size(), 4u);
    EXPECT_EQ(none[0].m[12], 1);
}

TEST(PoseSampling, TracksThatDoNotFitAreSkipped) {
    Model model = chain(2);
    ModelAnimation anim{"a", {0, 1, 2}, 2, {}};
    anim.tracks.push_back(track_x(7, {5, 5, 5}));  // no such bone
    anim.tracks.push_back(track_x(0, {5, 6}));     // fewer keys than times
    anim.tracks.push_back({1, {}});                // no keys at all
    std::vector<Mat4> locals;
    model.sample_pose(anim, 1.5f, false, locals);
    ASSERT_EQ(locals.size(), 2u);
    EXPECT_EQ(locals[0], Mat4{});
    EXPECT_EQ(locals[1], Mat4{});
}

TEST(WorldPose, ParentsFirstAndRestLocalsBeyondTheGivenOnes) {
    std::vector<Mat4> rest;
    for (int i = 0; i < 5; ++i) rest.push_back(Mat4::trs({float(i + 1), 0, 0}, about_y(90), {1, 1, 1}));
    Model model = chain(5, rest);
    std::vector<Mat4> locals(3, Mat4::trs({0, 10, 0}, {}, {1, 1, 1}));
    std::vector<Mat4> world;
    model.world_pose(locals, world);
    ASSERT_EQ(world.size(), 5u);
    Mat4 expected = locals[0] * locals[1] * locals[2];
    expect_near(world[2], expected);
    expected = expected * rest[3];
    expect_near(world[3], expected);
    expect_near(world[4], expected * rest[4]);
    EXPECT_NEAR(world[4].translation().y, 30, 1e-4f);
}

TEST(SkinMatrices, BindPoseGivesIdentity) {
    std::vector<Mat4> rest;
    for (int i = 0; i < 6; ++i)
        rest.push_back(Mat4::trs({3.5f * float(i), -20.0f + float(i), 7.25f},
                                 normalize({0.1f * float(i), 0.3f, -0.2f, 0.9f}), {1, 1.5f, 0.5f}));
    Model model = chain(6, rest);
    std::vector<Mat4> world, skin;
    model.world_pose({}, world);
    model.skin_matrices(world, skin);
    ASSERT_EQ(skin.size(), 6u);
    for (const Mat4& s : skin) expect_near(s, Mat4{}, 1e-4f);
}

TEST(Mat4Inverse, GeneralAndSingular) {
    Mat4 m = Mat4::trs({4, -2, 9}, normalize({0.2f, -0.4f, 0.1f, 0.8f}), {2, 0.5f, 3});
    expect_near(m * m.inverse(), Mat4{});

    Mat4 tiny;  // determinant 1e-13
    tiny.m[0] = 1e-13f;
    EXPECT_EQ(tiny.inverse(), Mat4{});
    Mat4 barely;  // determinant 1e-11 still inverts
    barely.m[0] = 1e-11f;
    EXPECT_NEAR(barely.inverse().m[0], 1e11f, 1e5f);
}

TEST(SampleRotation, KeysAndBetween) {
    const Quat turn = about_y(90);
    const std::vector<Quat> two = {Quat{}, turn};
    struct Case {
        std::vector<float> times;
        std::vector<Quat> rotations;
        float t;
        Quat expected;
    };
    const std::vector<Case> cases = {
        {{0, 1}, two, 0.25f, about_y(22.5f)},
        {{0, 1}, two, -1, Quat{}},
        {{0, 1}, two, 7, turn},
        {{0, 1}, {Quat{}, {-turn.x, -turn.y, -turn.z, -turn.w}}, 0.5f, about_y(45)},
        {{5}, {turn}, 0, turn},
        {{0, 1}, {Quat{}, {0, 0, 0, 0}}, 0.5f, Quat{}},  // collapses to the identity
        {{0, 1, 1, 2}, {Quat{}, turn, Quat{}, turn}, 1, turn},
        {{0, 1}, two, nan, turn},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Quat q = sample_rotation(c.times, c.rotations, c.t);
        EXPECT_NEAR(q.x, c.expected.x, 1e-5f) << "case " << i;
        EXPECT_NEAR(q.y, c.expected.y, 1e-5f) << "case " << i;
        EXPECT_NEAR(q.z, c.expected.z, 1e-5f) << "case " << i;
        EXPECT_NEAR(q.w, c.expected.w, 1e-5f) << "case " << i;
    }
}

TEST(ModelLookup, ExactNamesFirstMatch) {
    Model model = chain(3);
    model.bones[2].name = "Bip01 Head";
    model.points = {{"flame", 1, {}}, {"grip", 2, {}}, {"flame", 2, {}}};
    model.animations = {{"idle", {0}, 0, {}}, {"run", {0}, 0, {}}};
    EXPECT_EQ(model.bone_index("Bip01 Head"), 2u);
    EXPECT_EQ(model.bone_index("bip01 head"), no_bone);
    ASSERT_NE(model.find_point("flame"), nullptr);
    EXPECT_EQ(model.find_point("flame")->bone, 1);
    EXPECT_EQ(model.find_point("Flame"), nullptr);
    EXPECT_EQ(model.find_animation("run"), &model.animations[1]);
    EXPECT_EQ(model.find_animation("walk"), nullptr);
}

TEST(ModelBounds, SkipsEmptyAndNaNPieces) {
    Model model;
    model.pieces.resize(1);  // only an empty piece: the starting box
    Bounds b = model.bounds();
    EXPECT_EQ(b.min, eng::Vec3(1e30f, 1e30f, 1e30f));
    EXPECT_EQ(b.max, eng::Vec3(-1e30f, -1e30f, -1e30f));

    model.pieces.resize(4);
    model.pieces[1].min = {-1, 0, 2};
    model.pieces[1].max = {1, 5, 3};
    model.pieces[2].min = {0, -4, 0};
    model.pieces[2].max = {8, 1, 2.5f};
    model.pieces[3].min = {nan, -100, -100};
    model.pieces[3].max = {100, 100, 100};
    b = model.bounds();
    EXPECT_EQ(b.min, eng::Vec3(-1, -4, 0));
    EXPECT_EQ(b.max, eng::Vec3(8, 5, 3));
}

TEST(Posing, SteadyFramesKeepTheirLists) {
    Model model = chain(8);
    ModelAnimation anim{"a", {0, 1}, 1, {track_x(3, {0, 1})}};
    std::vector<Mat4> locals, world, skin;
    model.sample_pose(anim, 0, true, locals);
    model.world_pose(locals, world);
    model.skin_matrices(world, skin);
    const Mat4* before[3] = {locals.data(), world.data(), skin.data()};
    for (int frame = 0; frame < 5; ++frame) {
        model.sample_pose(anim, 0.1f * float(frame), true, locals);
        model.world_pose(locals, world);
        model.skin_matrices(world, skin);
    }
    EXPECT_EQ(locals.data(), before[0]);
    EXPECT_EQ(world.data(), before[1]);
    EXPECT_EQ(skin.data(), before[2]);
    EXPECT_NEAR(world[7].translation().x, 0.4f, 1e-5f);

    // The one-walk form gives the same matrices bit for bit, and keeps its lists too.
    std::vector<Mat4> world2, skin2;
    model.pose_and_skin(locals, world2, skin2);
    EXPECT_EQ(world2, world);
    EXPECT_EQ(skin2, skin);
    const Mat4* kept[2] = {world2.data(), skin2.data()};
    model.pose_and_skin(locals, world2, skin2);
    EXPECT_EQ(world2.data(), kept[0]);
    EXPECT_EQ(skin2.data(), kept[1]);
}

// What prepare_posing keeps (rest scales, key-pair arcs) only saves work: the poses stay the same
// bits, whichever tracks take the spherical path, and a stale preparation is not trusted.
TEST(Posing, PreparedModelsPoseTheSameBits) {
    std::vector<Mat4> rest;
    for (int i = 0; i < 7; ++i)
        rest.push_back(Mat4::trs({1, 2, 3}, about_y(10.0f * float(i)), {1 + 0.25f * float(i), 2, 0.5f}));
    Model plain = chain(7, rest);
    ModelAnimation anim{"a", {0, 0.5f, 1, 1.5f}, 1.5f, {}};
    for (uint32_t b = 0; b < 6; ++b) {
        BoneTrack track{b, {}};
        for (int k = 0; k < 4; ++k) {
            // Bones 0-2 swing far between keys, 3-5 barely: both paths, mixed within a batch.
            const float degrees = (b < 3 ? 70.0f : 0.01f) * float(k * (k % 2 ? 1 : -1)) + float(b);
            const Quat q = about_y(degrees);
            track.keys.insert(track.keys.end(), {float(k), float(b), 0, q.x, q.y, q.z, q.w});
        }
        anim.tracks.push_back(track);
    }
    anim.tracks.push_back(BoneTrack{6, {0, 1, 0, 0, 0.6f, 0, 0.8f}});  // one key: holds still
    anim.tracks.push_back(track_x(2, {0, 1}));                       // out of step: skipped

    Model prepared = plain;
    ModelAnimation prepared_anim = anim;
    prepared.prepare_posing();
    prepare_posing(prepared_anim);
    ASSERT_EQ(prepared.rest_scales.size(), 28u);
    ASSERT_EQ(prepared_anim.tracks[0].arcs.size(), 8u);

    for (float t : {0.0f, 0.2f, 0.7f, 1.1f, 1.5f, 2.0f}) {
        for (bool loop : {true, false}) {
            std::vector<Mat4> a, b, wa, wb, sa, sb;
            plain.sample_pose(anim, t, loop, a);
            prepared.sample_pose(prepared_anim, t, loop, b);
            EXPECT_EQ(a, b) << "time " << t << " loop " << loop;
            plain.pose_and_skin(a, wa, sa);
            prepared.pose_and_skin(b, wb, sb);
            EXPECT_EQ(sa, sb) << "time " << t;
        }
    }

    // Bones changed after preparing: the stale scales are not read.
    prepared.bones.push_back(prepared.bones.back());
    Model grown = plain;
    grown.bones.push_back(grown.bones.back());
    std::vector<Mat4> a, b;
    grown.sample_pose(anim, 0.7f, true, a);
    prepared.sample_pose(prepared_anim, 0.7f, true, b);
    EXPECT_EQ(a, b);
}

// The same bits, -0 and NaN included, not only equal values.
bool same_bits(const std::vector<Mat4>& a, const std::vector<Mat4>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Mat4)) == 0);
}

// World and skinning matrices worked out one element at a time, each sum in the order the
// four-lane products keep: the reference the posing code must match bit for bit.
void reference_pose(const Model& model, const std::vector<Mat4>& locals, std::vector<Mat4>& world,
                    std::vector<Mat4>& skin) {
    auto product = [](const Mat4& a, const Mat4& b) {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4; ++i)
                r.m[c * 4 + i] = a.m[i] * b.m[c * 4] + a.m[4 + i] * b.m[c * 4 + 1] + a.m[8 + i] * b.m[c * 4 + 2] +
                                 a.m[12 + i] * b.m[c * 4 + 3];
        return r;
    };
    world.assign(model.bones.size(), Mat4{});
    skin.assign(model.bones.size(), Mat4{});
    for (size_t i = 0; i < model.bones.size(); ++i) {
        const int32_t parent = model.bones[i].parent;
        world[i] = parent >= 0 && size_t(parent) < i ? product(world[size_t(parent)], locals[i]) : locals[i];
        skin[i] = product(world[i], model.bones[i].inverse_bind);
    }
}

// A prepared animation is read four tracks at a time from its own layout, an unprepared one track
// by track from the keys: over times that wrap, clamp, fall between and on keys, with and without
// masks, the two give the same bits, and world and skinning matrices match the reference, with
// this processor's kernels and with the portable ones.
TEST(Posing, PreparedAndTrackByTrackSamplingGiveTheSameBits) {
    // About a slanted axis, so that every element of a product sums four terms.
    auto turn = [](float degrees) {
        const float half = degrees * float(M_PI) / 360.0f, s = std::sin(half);
        return normalize({0.36f * s, 0.8f * s, -0.48f * s, std::cos(half)});
    };
    std::vector<Mat4> rest;
    for (int i = 0; i < 9; ++i)
        rest.push_back(Mat4::trs({0.37f * float(i) + 0.11f, 2.3f, -1.7f}, turn(15.3f * float(i) + 2),
                                 {1 + 0.53f * float(i % 3), 1.1f, 0.77f}));
    Model model = chain(9, rest);
    model.bones[4].parent = 1;  // a branch: the parent's world matrix is read back
    model.bones[7].parent = -1;  // a second root
    ModelAnimation anim{"a", {0, 0.25f, 0.5f, 0.5f, 1}, 1, {}};
    auto keyed = [&turn](uint32_t bone, float swing, int keys) {
        BoneTrack track{bone, {}};
        for (int k = 0; k < keys; ++k) {
            const Quat q = turn(swing * float(k % 2 ? k : -k) + float(bone));
            const float sign = k == 3 ? -1.0f : 1.0f;  // one key stored as -q: the shorter arc
            track.keys.insert(track.keys.end(),
                              {0.73f * float(k) + 0.19f, -1.3f * float(bone), 0.51f * float(k), sign * q.x, sign * q.y,
                               sign * q.z, sign * q.w});
        }
        return track;
    };
    for (uint32_t b = 0; b < 6; ++b) anim.tracks.push_back(keyed(b, b % 2 ? 80.0f : 0.005f, 5));
    anim.tracks.push_back(BoneTrack{6, {0, 1, 2, 0, 0.6f, 0, 0.8f}});  // one key
    anim.tracks.push_back(keyed(7, 50, 2));                           // fewer keys than times
    anim.tracks.push_back(keyed(42, 50, 5));                          // a bone the model lacks
    anim.tracks.push_back(keyed(3, 120, 5));                          // bone 3 again: the later wins
    BoneTrack ragged = keyed(8, 30, 5);
    ragged.keys.resize(ragged.keys.size() - 3);  // not whole keys: its last one is unusable
    anim.tracks.push_back(ragged);
    ModelAnimation still{"still", {0.5f}, 0.5f, {keyed(2, 10, 1), keyed(5, 10, 3)}};
    ModelAnimation unordered = anim;  // damaged times: searched from the start all the same
    unordered.name = "unordered";
    unordered.times = {0, 0.5f, 0.25f, 0.75f, 1};

    Model prepared = model;
    prepared.animations = {anim, still, unordered};
    prepared.prepare_posing();
    const std::vector<bool> none, odd = {false, true, false, true, false}, even = {true, false, true, false, true};
    const std::vector<const std::vector<bool>*> masks = {nullptr, &none, &odd, &even};
    const Mat4 before = Mat4::trs({9, 9, 9}, about_y(33), {2, 2, 2});
    for (size_t which = 0; which < 3; ++which) {
        const ModelAnimation& plain = which == 0 ? anim : which == 1 ? still : unordered;
        for (float t : {-0.6f, 0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.8f, 1.0f, 1.3f, 7.45f, nan}) {
            for (bool loop : {true, false}) {
                for (const std::vector<bool>* mask : masks) {
                    for (bool fresh : {true, false}) {
                        std::vector<Mat4> a, b, c;
                        if (!fresh) a.assign(9, before), b.assign(9, before), c.assign(9, before);
                        model.sample_pose(plain, t, loop, a, mask);
                        prepared.sample_pose(prepared.animations[which], t, loop, b, mask);
                        posing::sample_pose(prepared, prepared.animations[which], t, loop, c, mask,
                                            posing::Kernels::portable);
                        ASSERT_TRUE(same_bits(a, b)) << plain.name << " at " << t << " loop " << loop;
                        ASSERT_TRUE(same_bits(a, c)) << plain.name << " at " << t << " loop " << loop;
                        std::vector<Mat4> world, skin, ref_world, ref_skin, portable_world, portable_skin;
                        prepared.pose_and_skin(b, world, skin);
                        posing::pose_and_skin(prepared, b, portable_world, portable_skin, posing::Kernels::portable);
                        reference_pose(prepared, b, ref_world, ref_skin);
                        ASSERT_TRUE(same_bits(world, ref_world)) << plain.name << " at " << t;
                        ASSERT_TRUE(same_bits(skin, ref_skin)) << plain.name << " at " << t;
                        ASSERT_TRUE(same_bits(portable_world, ref_world)) << plain.name << " at " << t;
                        ASSERT_TRUE(same_bits(portable_skin, ref_skin)) << plain.name << " at " << t;
                    }
                }
            }
        }
    }
    // The track on bone 7 is read while its pair lies within its two keys, and not after.
    std::vector<Mat4> early, late;
    prepared.sample_pose(prepared.animations[0], 0.1f, false, early);
    prepared.sample_pose(prepared.animations[0], 0.7f, false, late);
    EXPECT_NEAR(early[7].m[12], 0.19f + 0.73f * 0.4f, 1e-5f);
    EXPECT_EQ(late[7], model.bones[7].local);
}

}  // namespace
}  // namespace kv
