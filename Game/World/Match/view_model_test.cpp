// The weapon in hand: the view-model clip machine, the view model laid out at the eye with its
// muzzle and case point matched to the world's projection, and soldiers drawn with their
// carried weapons on the recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Engine/Render/test_device.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using namespace lkv::testing;

// Pi / 180, kept here so the expected values do not lean on the game's own radians().
constexpr float kDeg = 0.017453292f;

// Relies on a new Mat4 being the identity; elements 12 to 14 hold the translation, as in the view
// model's own helper.
kv::Mat4 moved(const eng::Vec3& t) {
    kv::Mat4 m;
    m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z;
    return m;
}

// Pirate Mode with the ship's first cannon manned by the soldier.
void mans_first_cannon(GameWorld& w, uint32_t gunner) {
    // The mode has to be set along with the entry, because a cannon entry counts only in Pirate
    // Mode; a case in WhoIsDrawnAndWhatHeCarries switches the mode back to prove it.
    w.room.mode = ModePirate;
    ModeEntry e;
    e.kind = ModeEntry::kCannon;
    e.value = gunner;
    w.mode_entries = {e};
}

// The smallest piece a mesh can be built from: corners (0,0,0), (1,1,0) and (2,0,0), with the full
// weight of 255 on the first bone slot. The bounds are written by hand and must follow the corners
// if these change.
kv::ModelPiece triangle() {
    kv::ModelPiece piece;
    piece.name = "gun:body";
    for (int i = 0; i < 3; ++i) {
        kv::SkinVertex v;
        v.position = {float(i), float(i == 1), 0};
        v.weights = {255, 0, 0, 0};
        piece.vertices.push_back(v);
    }
    piece.indices = {0, 1, 2};
    piece.min = {0, 0, 0};
    piece.max = {2, 1, 0};
    return piece;
}

// A view model on a root with the camera, muzzle and case bones at rest; clips of 0.5 s that
// move nothing.
struct ViewModelShape {
    std::vector<const char*> clips;
    // False leaves out the attach point but keeps the bone, so the lookup by point name fails and
    // the muzzle fallback is taken.
    bool flame = true;
    // The expected values below are bone positions less this one: the flame at (5, -6, 40) comes
    // out at (5, -16, 70) from the eye, the default cartridge at (4, -14, 50). Changing a default
    // here changes those numbers.
    eng::Vec3 camera{0, 10, -30};
    eng::Vec3 cartridge{4, -4, 20};
};

std::shared_ptr<kv::Model> view_model(const ViewModelShape& shape) {
    auto m = std::make_shared<kv::Model>();
    m->bones = {{"Bip01", -1, {}, {}},
                {"Camera01", 0, moved(shape.camera), {}},
                {"Flame", 0, moved({5, -6, 40}), {}},
                {"Cartridge", 0, moved(shape.cartridge), {}}};
    // The second value is an index into the bones above, so the order of the bones must be kept.
    m->points = {{"Camera01", 1, {}}, {"cartridge", 3, {}}};
    if (shape.flame) m->points.push_back({"flame", 2, {}});
    m->pieces = {triangle()};
    // Each clip has key times 0 and 0.5, a length of 0.5 and no tracks, so sampling it leaves the
    // bones at rest while its end can still be reached.
    for (const char* name : shape.clips) m->animations.push_back({name, {0, 0.5f}, 0.5f, {}});
    return m;
}

// Holds all the move clips and a clip for each busy name. There is no plain "shoot";
// "shoot_bayonet" counts as busy through its prefix.
const std::vector<const char*> kAllClips = {"idle", "draw", "reload", "throw", "hold", "shoot_bayonet",
                                            "move_start", "move", "move_end"};

// The local soldier standing with a weapon whose view model the test gives, the camera at his
// eye looking a little up and to the side.
GameWorld& holding(WorldRig& rig, std::shared_ptr<kv::Model> model, uint16_t weapon = 0) {
    GameWorld& w = standing_world(rig);
    w.slot = 0;
    w.slot_weapons[0] = weapon;
    GameWorld::ViewWeapon& view = w.fp_models[weapon];
    view.model = std::move(model);
    // animate_view_model refuses a weapon that has a model but no mesh, so both are needed even
    // where nothing is drawn.
    view.mesh = w.renderer.build_mesh(*view.model);
    w.camera.eye = {30, 164, -20};
    w.camera.yaw = 30;
    w.camera.pitch = 10;
    w.camera.fov = 80;
    // Set up after the eye, angles and field of view, since the view matrix that the layout reads
    // is made from them.
    w.camera.setup(16.0f / 9);
    w.move_state.on_ground = true;
    w.move_state.crouched = false;
    // With the stance, walking and scope cleared as well, speed alone decides whether the soldier
    // runs, which is what run() relies on.
    w.move_state.velocity = {};
    w.walking = 0;
    w.scoped = 0;
    return w;
}

// 300 cm/s lies above the 250 cm/s threshold, and a zero velocity below it.
void run(GameWorld& w, bool running) { w.move_state.velocity = running ? eng::Vec3{300, 0, 0} : eng::Vec3{}; }

// Each row sets a clip, its time and the soldier's movement, makes a single call and checks the
// clip that follows. One call makes at most one change, so a row tests one edge of the clip
// machine.
TEST(ViewModelClips, ChoiceTable) {
    // Each of these lists lacks certain clips, to force the fallbacks: draw gives way to the run
    // clips or idle, move_start to move, and move_end to idle. Without "move" no run begins, even
    // if move_start is there.
    const std::vector<const char*> no_draw = {"idle", "throw", "move_start", "move", "move_end"};
    const std::vector<const char*> plain = {"idle", "throw", "reload", "shoot"};
    const std::vector<const char*> no_start = {"idle", "move", "move_end"};
    const std::vector<const char*> no_end = {"idle", "move_start", "move"};
    const std::vector<const char*> no_move = {"idle", "move_start", "move_end"};
    struct Case {
        const char* what;
        const std::vector<const char*>* clips;
        const char* from;
        // Read against the clip length of 0.5 s: 0.4 is under way and 0.51 is finished. A looping
        // clip is not finished by its time, so "move" at 3.0 plays on.
        float time;
        bool loop, running, holding;
        const char* to;
        bool to_loop;
    } cases[] = {
        {"a finished throw draws the next throwable", &kAllClips, "throw", 0.6f, false, true, false, "draw", false},
        {"a finished throw without draw goes idle", &plain, "throw", 0.6f, false, false, false, "idle", true},
        {"a finished throw without draw runs", &no_draw, "throw", 0.6f, false, true, false, "move_start", false},
        {"a throw under way stays", &kAllClips, "throw", 0.4f, false, true, false, "throw", false},
        {"a reload is never cut by running", &kAllClips, "reload", 0.3f, false, true, false, "reload", false},
        {"a reload at its end gives way", &kAllClips, "reload", 0.51f, false, true, false, "move_start", false},
        {"a held grenade holds past the clip", &kAllClips, "hold", 5.0f, false, true, true, "hold", false},
        {"hold over once the grenade went", &kAllClips, "hold", 0.6f, false, false, false, "idle", true},
        {"a knife swing plays out", &kAllClips, "shoot_bayonet", 0.2f, false, true, false, "shoot_bayonet", false},
        {"a knife swing over", &kAllClips, "shoot_bayonet", 0.6f, false, true, false, "move_start", false},
        {"a missing clip counts as finished", &no_draw, "shoot", 0.0f, false, false, false, "idle", true},
        {"a draw plays out", &kAllClips, "draw", 0.3f, false, true, false, "draw", false},
        {"idle to move_start", &kAllClips, "idle", 0.2f, true, true, false, "move_start", false},
        {"idle to move without move_start", &no_start, "idle", 0.2f, true, true, false, "move", true},
        {"idle stays without a move clip", &no_move, "idle", 0.2f, true, true, false, "idle", true},
        {"idle stays idle", &kAllClips, "idle", 0.2f, true, false, false, "idle", true},
        {"move_start under way", &kAllClips, "move_start", 0.2f, false, true, false, "move_start", false},
        {"move_start to move", &kAllClips, "move_start", 0.6f, false, true, false, "move", true},
        {"move_start over, stopped", &kAllClips, "move_start", 0.6f, false, false, false, "move_end", false},
        {"move_start over, stopped, no move_end", &no_end, "move_start", 0.6f, false, false, false, "idle", true},
        {"move_start mid-way, stopped", &kAllClips, "move_start", 0.2f, false, false, false, "move_start", false},
        {"move loops on", &kAllClips, "move", 3.0f, true, true, false, "move", true},
        {"move stopped", &kAllClips, "move", 3.0f, true, false, false, "move_end", false},
        {"move stopped, no move_end", &no_end, "move", 3.0f, true, false, false, "idle", true},
        {"move_end, running again", &kAllClips, "move_end", 0.2f, false, true, false, "move_start", false},
        {"move_end, running again, no move_start", &no_start, "move_end", 0.2f, false, true, false, "move", true},
        {"move_end under way", &kAllClips, "move_end", 0.2f, false, false, false, "move_end", false},
        {"move_end over", &kAllClips, "move_end", 0.6f, false, false, false, "idle", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRig rig;
        ViewModelShape shape;
        shape.clips = *c.clips;
        GameWorld& w = holding(rig, view_model(shape));
        w.fp_clip = c.from;
        w.fp_time = c.time;
        // A speed that set_fp_clip does not give, as it resets to 1. If it survives, the clip was
        // left alone.
        w.fp_speed = 0.75f;
        w.fp_loop = c.loop;
        w.holding_grenade = c.holding;
        run(w, c.running);
        EXPECT_TRUE(test_access(w).animate_view_model());
        EXPECT_EQ(w.fp_clip, c.to);
        EXPECT_EQ(w.fp_loop, c.to_loop);
        // A change of clip must restart time and speed. A clip that stays must keep both, or it
        // would begin again on each frame and not reach its end.
        if (w.fp_clip != c.from) {
            EXPECT_FLOAT_EQ(w.fp_time, 0);
            EXPECT_FLOAT_EQ(w.fp_speed, 1);
        } else {
            EXPECT_FLOAT_EQ(w.fp_time, c.time);
            EXPECT_FLOAT_EQ(w.fp_speed, 0.75f);
        }
    }
}

// Only the horizontal speed counts, and it must exceed 250. (200, 0, 160) gives about 256 and
// runs; exactly 250 does not; a fall at 900 with 100 sideways counts as 100. The other rows are
// fast enough but each breaks one condition of stance.
TEST(ViewModelClips, RunningTakesFootSpeedAndStance) {
    struct Case {
        const char* what;
        eng::Vec3 velocity;
        bool on_ground, walking, crouched, scoped;
        bool runs;
    } cases[] = {
        {"sprinting", {200, 0, 160}, true, false, false, false, true},
        {"250 cm/s is not running", {0, 0, 250}, true, false, false, false, false},
        {"walking", {0, 0, 400}, true, true, false, false, false},
        {"crouched", {0, 0, 400}, true, false, true, false, false},
        {"scoped", {0, 0, 400}, true, false, false, true, false},
        {"in the air", {0, 0, 400}, false, false, false, false, false},
        {"falling fast", {0, -900, 100}, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRig rig;
        GameWorld& w = holding(rig, view_model({kAllClips}));
        // From a looping idle the choice is made on the next call, so one call is enough to tell
        // running from not running.
        test_access(w).set_fp_clip("idle", true);
        w.move_state.velocity = c.velocity;
        w.move_state.on_ground = c.on_ground;
        w.move_state.crouched = c.crouched;
        w.walking = c.walking;
        w.scoped = c.scoped;
        test_access(w).animate_view_model();
        EXPECT_EQ(w.fp_clip, c.runs ? "move_start" : "idle");
    }
}

// Follows the whole cycle over time, where ChoiceTable tests single steps. Forty frames of 0.05 s
// make 2 s, enough for the 0.5 s move_start to end and move to loop, and then for move_end to end
// after the stop.
TEST(ViewModelClips, SprintThenStop) {
    WorldRig rig;
    GameWorld& w = holding(rig, view_model({kAllClips}));
    test_access(w).set_fp_clip("idle", true);
    std::vector<std::string> played = {w.fp_clip};
    auto frames = [&](int n, bool running) {
        run(w, running);
        for (int i = 0; i < n; ++i) {
            w.fp_time += w.fp_speed * 0.05f;  // as the weapon step advances it
            test_access(w).animate_view_model();
            // Notes a clip only when it differs from the last one, so the list holds the sequence
            // whatever number of frames each clip took.
            if (played.back() != w.fp_clip) played.push_back(w.fp_clip);
        }
    };
    frames(40, true);
    EXPECT_EQ(w.fp_loop, 1);
    frames(40, false);
    EXPECT_EQ(played, (std::vector<std::string>{"idle", "move_start", "move", "move_end", "idle"}));
}

TEST(ViewModel, LaidOutAtTheEyeWithTheMuzzleMatched) {
    // With fov 80 and the view model's field of view equal to the camera's vertical one, the
    // two projections agree and the muzzle needs no moving.
    const float vertical = 2 * std::atan(std::tan(40 * kDeg) / 1.7777778f) / kDeg;
    // The first value makes the muzzle's scale 1. The narrower or wider ones make it differ from
    // 1, so an error in the scale cannot hide.
    for (float fov : {vertical, 56.0f, 40.0f}) {
        SCOPED_TRACE(fov);
        WorldRig rig;
        rig.app.settings.viewmodel_fov = fov;
        GameWorld& w = holding(rig, view_model({{"idle"}}));
        w.fp_muzzle_valid = 0;
        ASSERT_TRUE(test_access(w).animate_view_model());
        EXPECT_EQ(w.fp_muzzle_valid, 1);
        // The camera point sits at the eye, and the model's axes are the camera's.
        const eng::Vec3 camera_point = transform_point({0, 10, -30}, w.view_model_matrix);
        // The point is the camera bone's place in the model, so landing on the eye proves that the
        // offset was taken off before the turn into the world.
        EXPECT_NEAR(eng::length(camera_point - w.camera.eye), 0, 1e-3f);
        // Taken back into camera space, the flame must be at its bone's place less the camera
        // bone's: (5, -6, 40) - (0, 10, -30) = (5, -16, 70). No turn may creep in, although the
        // camera itself has a yaw and a pitch.
        const eng::Vec3 flame = transform_point(w.fp_flame_pos, w.camera.view);
        EXPECT_NEAR(flame.x, 5, 1e-3f);
        EXPECT_NEAR(flame.y, -16, 1e-3f);
        EXPECT_NEAR(flame.z, 70, 1e-3f);
        EXPECT_NEAR(eng::length(w.fp_flame_dir - w.camera.forward()), 0, 1e-5f);
        // With equal fields of view the scale is 1, so the matched muzzle and the flame are the
        // same point.
        if (fov == vertical) {
            EXPECT_NEAR(eng::length(w.fp_muzzle_world - w.fp_flame_pos), 0, 1e-3f);
        }

        // The world's projection shows the moved muzzle where the first-person one shows the flame.
        float cw = 0;
        // Dividing by w gives the place on the screen. The right-hand sides below project the
        // flame with the view model's own field of view, so equality means a tracer drawn in the
        // world starts where the gun's muzzle appears.
        const eng::Vec3 world_clip = transform_point(w.fp_muzzle_world, w.camera.view_proj, &cw);
        const float ys = 1 / std::tan(fov * kDeg / 2), xs = ys / (16.0f / 9);
        EXPECT_NEAR(world_clip.x / cw, xs * flame.x / flame.z, 1e-4f);
        EXPECT_NEAR(world_clip.y / cw, ys * flame.y / flame.z, 1e-4f);

        // The case starts on the muzzle's screen ray at a fifth of its depth, at least 18 cm off.
        const float s = std::tan(40 * kDeg) / 1.7777778f / std::tan(fov * kDeg / 2);
        ASSERT_TRUE(w.case_point_valid);
        const eng::Vec3 c = transform_point(w.case_point, w.camera.view);
        // The cartridge lies 50 deep and a fifth of that is 10, nearer than 18, so the point is
        // pushed out by 1.8. Scaling x and y by the same factor keeps it on its screen ray; at s =
        // 1 it ends at (1.44, -5.04, 18).
        const float k = 18 / (0.2f * 50);
        EXPECT_NEAR(c.x, 0.2f * s * k * 4, 1e-3f);
        EXPECT_NEAR(c.y, 0.2f * s * k * -14, 1e-3f);
        EXPECT_NEAR(c.z, 18, 1e-3f);
    }
    // A case point deep in front keeps its fifth.
    WorldRig rig;
    // Less the camera bone, this cartridge lies at (10, -14, 200). A fifth of the depth is 40,
    // past the 18 cm minimum, so no push applies and the case starts at (2, -2.8, 40).
    ViewModelShape far;
    far.clips = {"idle"};
    far.cartridge = {10, -4, 170};
    GameWorld& w = holding(rig, view_model(far));
    // The setting is read on each call, so it can be changed after the world is made. This value
    // brings the scale to 1 and leaves the plain fifths to be checked.
    rig.app.settings.viewmodel_fov = 2 * std::atan(std::tan(40 * kDeg) / 1.7777778f) / kDeg;
    ASSERT_TRUE(test_access(w).animate_view_model());
    const eng::Vec3 c = transform_point(w.case_point, w.camera.view);
    EXPECT_NEAR(c.x, 2, 1e-3f);
    EXPECT_NEAR(c.y, -2.8f, 1e-3f);
    EXPECT_NEAR(c.z, 40, 1e-3f);
}

// The fallback lies 60 along the view direction and then 8 down the world's vertical, not the
// camera's, which matters here because the camera is pitched.
TEST(ViewModel, WithoutAFlamePointTheMuzzleIsAheadAndBelowTheEye) {
    WorldRig rig;
    ViewModelShape shape;
    shape.clips = {"idle"};
    shape.flame = false;
    GameWorld& w = holding(rig, view_model(shape));
    ASSERT_TRUE(test_access(w).animate_view_model());
    const eng::Vec3 expected = w.camera.eye + w.camera.forward() * 60 - eng::Vec3{0, 8, 0};
    EXPECT_NEAR(eng::length(w.fp_flame_pos - expected), 0, 1e-3f);
}

TEST(ViewModel, EachModelKeepsItsOwnCameraOffset) {
    // Models made and dropped one after the other may take the same address.
    for (int i = 0; i < 4; ++i) {
        WorldRig rig;
        ViewModelShape shape;
        shape.clips = {"idle"};
        // A different camera bone in each round, so an offset kept from an earlier model would put
        // the point off the eye.
        shape.camera = {float(i), 10.0f + 5 * float(i), -30};
        GameWorld& w = holding(rig, view_model(shape));
        ASSERT_TRUE(test_access(w).animate_view_model());
        EXPECT_NEAR(eng::length(transform_point(shape.camera, w.view_model_matrix) - w.camera.eye), 0, 1e-3f) << i;
    }
    // A model put in the place of another in one world's view weapon brings its own offset.
    WorldRig rig;
    ViewModelShape shape;
    shape.clips = {"idle"};
    GameWorld& w = holding(rig, view_model(shape));
    ASSERT_TRUE(test_access(w).animate_view_model());
    shape.camera = {4, 30, -10};
    // The same view weapon keeps the offset worked out for its first model. Replacing the model
    // must make that offset stale, although the slot and the weapon number have not changed.
    GameWorld::ViewWeapon& view = w.fp_models[0];
    view.model = view_model(shape);
    view.mesh = w.renderer.build_mesh(*view.model);
    ASSERT_TRUE(test_access(w).animate_view_model());
    EXPECT_NEAR(eng::length(transform_point(shape.camera, w.view_model_matrix) - w.camera.eye), 0, 1e-3f);
}

// The first call must succeed and set both valid flags. Only then do the zeros after the second
// call show that they were cleared and not merely unset, so no tracer or case can start from an
// old muzzle.
TEST(ViewModel, NotPosedWhenNoneIsToBeSeen) {
    struct Case {
        const char* what;
        std::function<void(GameWorld&)> make;
    } cases[] = {
        {"dead", [](GameWorld& w) { w.alive = 0; }},
        {"third person", [](GameWorld& w) { w.third_person = 1; }},
        {"an empty slot", [](GameWorld& w) { w.slot_weapons[0] = 0xFFFF; }},
        {"no view model", [](GameWorld& w) { w.fp_models.begin()->second.model.reset(); }},
        {"no mesh", [](GameWorld& w) { w.fp_models.begin()->second.mesh.reset(); }},
        {"manning a cannon", [](GameWorld& w) { mans_first_cannon(w, w.local_id); }},
        {"an undead", [](GameWorld& w) { w.soldiers[w.local_id].look_key = "undead:zombie"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRig rig;
        GameWorld& w = holding(rig, view_model({{"idle"}}));
        ASSERT_TRUE(test_access(w).animate_view_model());
        c.make(w);
        EXPECT_FALSE(test_access(w).animate_view_model());
        EXPECT_EQ(w.fp_muzzle_valid, 0);
        EXPECT_EQ(w.case_point_valid, 0);
    }
}

// --- the carried weapon -----------------------------------------------------------------------

// A body whose right hand is lifted and turned, a carried weapon with its muzzle and case bones.
struct Armoury {
    // Declared before the rig so that it is destroyed after it: the rig's world holds meshes built
    // on this device.
    eng::test::RecordingDevice device;
    WorldRig rig;
    std::shared_ptr<kv::Model> body = std::make_shared<kv::Model>();
    const WeaponDef* rifle = nullptr;

    Armoury() {
        // The hand's rotation is 45 degrees about Y. Being off the axes and away from the origin,
        // it makes a wrong order of matrices show in the results. The hand must stay bone 1, which
        // the tests index directly.
        body->bones = {{"Bip01", -1, {}, {}}, {"Bip01 R Hand", 0, kv::Mat4::trs({10, 120, 5}, {0, 0.3826834f, 0, 0.9238795f}, {1, 1, 1}), {}}};
        body->pieces = {triangle()};
        // Takes the first rifle with a carried model from the weapon table. A table without one
        // would leave the pointer null, and world() and soldier() both read through it.
        for (const WeaponDef& def : weapons())
            if (!rifle && def.weapon_class == ClassRifle && !def.carried.empty()) rifle = &def;
    }

    GameWorld& world() {
        GameWorld& w = standing_world(rig);
        EXPECT_TRUE(w.renderer.init(device));
        w.renderer_ready = 1;
        w.camera.setup(16.0f / 9);
        w.renderer.set_frame(w.camera, WorldLighting{}, 0);  // binds the object constants
        // The key has to equal the look_key given in soldier(); with a look that has no mesh he is
        // not drawn at all.
        w.body_meshes["force:0"] = w.renderer.build_mesh(*body);
        auto carried = std::make_shared<kv::CarriedModel>();
        carried->model.bones = {{"Gun", -1, {}, {}}, {"Flame", 0, moved({20, 1, 0}), {}}, {"Cartridge", 0, moved({6, 2, 0}), {}}};
        carried->model.pieces = {triangle()};
        // A grip turned 30 degrees about X and moved, so that leaving it out of the chain would
        // change the weapon's place.
        carried->hand_offset = kv::Mat4::trs({1, 2, 3}, {0.2588190f, 0, 0, 0.9659258f}, {1, 1, 1});
        // Entered under the rifle's carried name, so drawing a soldier who holds the rifle finds
        // this small model.
        GameWorld::CarriedEntry& entry = w.carried_cache[rifle->carried];
        entry.model = carried;
        entry.mesh = w.renderer.build_mesh(carried->model);
        std::vector<kv::Mat4> pose;
        // With no local poses given, the bones stand at rest, and the flame and cartridge matrices
        // are taken in the weapon's own space.
        carried->model.world_pose({}, pose);
        entry.flame_bone = 1, entry.flame = pose[1];
        entry.cartridge_bone = 2, entry.cartridge = pose[2];
        return w;
    }

    GameWorld::Soldier& soldier(GameWorld& w, uint32_t id) {
        GameWorld::Soldier& s = w.soldiers[id];
        s.id = id;
        s.alive = 1;
        s.team = 1;
        s.look_key = "force:0";
        s.body = body;
        s.yaw = 30;
        s.position = {100, 0, 200};
        s.held_weapon = uint16_t(rifle->number);
        s.last_snapshot_time = rig.now;
        // A soldier without skin matrices is skipped, so he is posed here. The model pose comes
        // first because the skin is worked out from it and the hand is looked up in it.
        body->world_pose({}, s.model_pose);
        body->skin_matrices(s.model_pose, s.skin);
        return s;
    }

    // The first 16 floats of the object constants are the world matrix. In the same array, the
    // tint begins at 16 and 23 tells whether the draw is skinned.
    kv::Mat4 drawn(size_t i) const {
        kv::Mat4 m;
        std::memcpy(m.m, device.draws.at(i).slot1, sizeof m.m);
        return m;
    }
};

// Searches the mode table so that the test does not depend on one mode's number. It falls back to
// 0 if none of the twelve has teams.
uint8_t team_mode() {
    for (uint8_t m = 0; m < 12; ++m)
        if (mode_info(m).team) return m;
    return 0;
}

uint8_t free_for_all() {
    for (uint8_t m = 0; m < 12; ++m)
        if (!mode_info(m).team) return m;
    return 0;
}

// Draw 0 is the body and draw 1 the weapon, and the checks below depend on that order.
TEST(CarriedWeapon, BodyAlongTheYawWeaponInTheHandMuzzleAndCase) {
    Armoury a;
    GameWorld& w = a.world();
    w.room.mode = team_mode();
    GameWorld::Soldier& s = a.soldier(w, 7);
    a.device.clear_log();
    test_access(w).draw_soldier(s, 7, a.rig.now, false);
    ASSERT_EQ(a.device.draws.size(), 2u);

    // The body's +X points along the yaw, its feet at his position; blue's tint.
    const kv::Mat4 body = a.drawn(0);
    // The difference of two transformed points leaves the direction alone. At a yaw of 30 the
    // body's +X becomes (0.5, 0, 0.866).
    const eng::Vec3 ahead = transform_point({1, 0, 0}, body) - s.position;
    EXPECT_NEAR(ahead.x, std::sin(30 * kDeg), 1e-5f);
    EXPECT_NEAR(ahead.y, 0, 1e-5f);
    EXPECT_NEAR(ahead.z, std::cos(30 * kDeg), 1e-5f);
    EXPECT_EQ(body.translation(), s.position);
    EXPECT_FLOAT_EQ(a.device.draws[0].slot1[16], 0.92f);
    EXPECT_FLOAT_EQ(a.device.draws[0].slot1[18], 1.05f);
    EXPECT_FLOAT_EQ(a.device.draws[0].slot1[23], 1);  // skinned
    EXPECT_FLOAT_EQ(a.device.draws[1].slot1[23], 0);  // the weapon is not
    EXPECT_FLOAT_EQ(a.device.draws[1].slot1[16], 0.92f);

    // The weapon: its grip, then the hand, then the body's place.
    const GameWorld::CarriedEntry& e = w.carried_cache[a.rifle->carried];
    // chain applies its left side first: from the weapon to the hand, from the hand to the body,
    // from the body to the world.
    const kv::Mat4 place = chain(chain(e.model->hand_offset, s.model_pose[1]), body);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.drawn(1).m[i], place.m[i], 1e-4f) << i;
    EXPECT_NEAR(eng::length(s.muzzle_point - transform_point({20, 1, 0}, place)), 0, 1e-3f);
    // The muzzle direction runs from the weapon's origin to its flame point, not along the
    // soldier's view.
    const eng::Vec3 along = s.muzzle_point - place.translation();
    EXPECT_NEAR(eng::length(s.muzzle_dir - along * (1 / eng::length(along))), 0, 1e-5f);
    EXPECT_DOUBLE_EQ(s.drawn_time, a.rig.now);
    EXPECT_TRUE(s.case_point_valid);
    EXPECT_NEAR(eng::length(s.case_point - transform_point({6, 2, 0}, place)), 0, 1e-3f);

    // Every soldier looks alike in a mode without teams.
    w.room.mode = free_for_all();
    // Clearing the log makes the indexes 0 and 1 mean the new draws. The tint is then 1 in both,
    // with no team colour left.
    a.device.clear_log();
    test_access(w).draw_soldier(s, 7, a.rig.now, false);
    ASSERT_EQ(a.device.draws.size(), 2u);
    EXPECT_FLOAT_EQ(a.device.draws[0].slot1[16], 1);
    EXPECT_FLOAT_EQ(a.device.draws[1].slot1[18], 1);
}

// The muzzle, the case point and the drawn time belong to the visible pass. Here they must keep
// their starting values, which for the drawn time is -10.
TEST(CarriedWeapon, TheShadowPassWritesNothingBack) {
    Armoury a;
    GameWorld& w = a.world();
    GameWorld::Soldier& s = a.soldier(w, 7);
    a.device.clear_log();
    test_access(w).draw_soldier(s, 7, a.rig.now, true);
    EXPECT_EQ(a.device.draws.size(), 1u);  // the body; the weapon is cast with the others
    ASSERT_EQ(w.shadow_weapons.size(), 1u);
    EXPECT_EQ(s.muzzle_point, eng::Vec3{});
    EXPECT_EQ(s.muzzle_dir, eng::Vec3{});
    EXPECT_DOUBLE_EQ(s.drawn_time, -10);
    EXPECT_FALSE(s.case_point_valid);

    // Cast after the soldiers: one draw for all who hold the same model, each place in a bone.
    test_access(w).draw_soldier(s, 7, a.rig.now, true);
    ASSERT_EQ(w.shadow_weapons.size(), 2u);
    a.device.clear_log();
    test_access(w).cast_weapon_shadows();
    EXPECT_TRUE(w.shadow_weapons.empty());
    ASSERT_EQ(a.device.draws.size(), 1u);
    // Copied by value, since the log is cleared again before the comparison.
    const eng::test::DrawRecord cast = a.device.draws[0];
    EXPECT_FLOAT_EQ(cast.slot1[23], 1);
    auto* bones = static_cast<const eng::test::RecTexture*>(cast.textures[4]);
    // Each weapon's place takes 64 bytes, a matrix of 16 floats, so two weapons fill the first 128
    // bytes of the bone texture.
    ASSERT_TRUE(bones);
    ASSERT_GE(bones->pixels.size(), 2u * 64u);
    std::vector<uint8_t> rows(bones->pixels.begin(), bones->pixels.begin() + 128);
    a.device.clear_log();
    test_access(w).draw_soldier(s, 7, a.rig.now, false);
    ASSERT_EQ(a.device.draws.size(), 2u);
    const eng::test::DrawRecord& held = a.device.draws[1];
    // The batch repeats the rifle's indices once per holder, and each repeat must carry the same
    // matrix as the rifle drawn in the visible pass, byte for byte.
    EXPECT_EQ(cast.count, 2 * held.count);
    EXPECT_EQ(std::memcmp(rows.data(), held.slot1, 64), 0);
    EXPECT_EQ(std::memcmp(rows.data() + 64, held.slot1, 64), 0);
}

TEST(CarriedWeapon, WhoIsDrawnAndWhatHeCarries) {
    struct Case {
        const char* what;
        uint32_t id;
        std::function<void(GameWorld&, GameWorld::Soldier&, double now)> make;
        // Rows with 1 show him but leave him empty-handed: a corpse, an undead, a gunner at his
        // cannon, or a hand or weapon model that cannot be found. The times 5.1 and 4.9 stand on
        // either side of the 5 s after which a dead soldier goes, a limit that does not bind the
        // local one.
        size_t draws;  // 0 skipped, 1 the body alone, 2 with the weapon
    } cases[] = {
        {"armed", 7, [](GameWorld&, GameWorld::Soldier&, double) {}, 2},
        {"hidden", 7, [](GameWorld&, GameWorld::Soldier& s, double) { s.hidden = 1; }, 0},
        {"the horror mark", 7, [](GameWorld&, GameWorld::Soldier& s, double) { s.mode_mark = 1; }, 0},
        {"not posed", 7, [](GameWorld&, GameWorld::Soldier& s, double) { s.skin.clear(); }, 0},
        {"no body mesh", 7, [](GameWorld&, GameWorld::Soldier& s, double) { s.look_key = "force:9"; }, 0},
        {"dead a while", 7,
         [](GameWorld&, GameWorld::Soldier& s, double now) {
             s.alive = 0;
             s.last_snapshot_time = now - 5.1;
         },
         0},
        {"dead lately", 7,
         [](GameWorld&, GameWorld::Soldier& s, double now) {
             s.alive = 0;
             s.last_snapshot_time = now - 4.9;
         },
         1},
        {"the local soldier dead a while", 1,
         [](GameWorld&, GameWorld::Soldier& s, double now) {
             s.alive = 0;
             s.last_snapshot_time = now - 60;
         },
         1},
        {"undead", 7, [](GameWorld& w, GameWorld::Soldier& s, double) {
             s.look_key = "undead:0";
             w.body_meshes["undead:0"] = w.renderer.build_mesh(*s.body);
         }, 1},
        {"a weapon without a carried model", 7, [](GameWorld&, GameWorld::Soldier& s, double) { s.held_weapon = 0xFFFF; }, 1},
        {"a pose without the right hand", 7, [](GameWorld&, GameWorld::Soldier& s, double) { s.model_pose.resize(1); }, 1},
        {"manning a cannon", 7, [](GameWorld& w, GameWorld::Soldier&, double) { mans_first_cannon(w, 7); }, 1},
        {"the local soldier manning a cannon", 1, [](GameWorld& w, GameWorld::Soldier&, double) { mans_first_cannon(w, 1); }, 1},
        {"beside a cannon another soldier mans", 7, [](GameWorld& w, GameWorld::Soldier&, double) { mans_first_cannon(w, 8); }, 2},
        {"a cannon entry outside Pirate Mode", 7,
         [](GameWorld& w, GameWorld::Soldier&, double) {
             mans_first_cannon(w, 7);
             w.room.mode = ModeTeamDeathmatch;
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Armoury a;
        GameWorld& w = a.world();
        GameWorld::Soldier& s = a.soldier(w, c.id);
        c.make(w, s, a.rig.now);
        a.device.clear_log();
        test_access(w).draw_soldier(s, c.id, a.rig.now, false);
        EXPECT_EQ(a.device.draws.size(), c.draws);
        // Holds in both directions: the drawn time is set when the weapon is drawn, and a body
        // drawn without one leaves it alone.
        EXPECT_EQ(s.drawn_time == a.rig.now, c.draws == 2);
    }
}

// --- on the standard folder -------------------------------------------------------------------

TEST(WeaponInHand, TheStandardFolderGivesClipsAndPlaces) {
    eng::test::RecordingDevice device;
    WorldRig rig;
    // Set before the load, so that the meshes asked for below have a device to be built on.
    rig.app.device = &device;
    GameWorld& w = rig.loaded(arena_load());
    // Until the world is ready, update does nothing but carry the load on. The limit of 1000 turns
    // a load that does not end into a failure instead of a hang.
    for (int i = 0; i < 1000 && !w.ready; ++i) w.update(0.016f);
    ASSERT_TRUE(w.ready);

    // Guns run, grenades are held, knives swing their bayonet clips.
    size_t guns = 0, knives = 0, grenades = 0;
    for (const auto& [number, view] : w.fp_models) {
        const WeaponDef* def = weapon_by_number(number);
        ASSERT_TRUE(def && view.model && view.mesh);
        SCOPED_TRACE(def->model);
        const kv::Model& m = *view.model;
        if (def->weapon_class == ClassMelee) {
            knives += 1;
            EXPECT_TRUE(m.find_animation("shoot_bayonet") && m.find_animation("shoot_bayonet_01"));
        } else if (def->weapon_class == ClassThrowing) {
            grenades += 1;
            EXPECT_TRUE(m.find_animation("hold"));
        } else {
            guns += 1;
            EXPECT_TRUE(m.find_animation("move"));
            // Pistols are held to the looping clip alone; without the other two the clip machine
            // goes straight between idle and move.
            if (def->weapon_class != ClassPistol) {
                EXPECT_TRUE(m.find_animation("move_start") && m.find_animation("move_end"));
            }
            EXPECT_TRUE(m.find_point("flame"));
        }
    }
    EXPECT_GT(guns, 0u);
    EXPECT_GT(knives, 0u);
    EXPECT_GT(grenades, 0u);
    // Every carried model finds its muzzle and case bones.
    ASSERT_FALSE(w.carried_cache.empty());
    for (const auto& [name, entry] : w.carried_cache) {
        EXPECT_GE(entry.flame_bone, 0) << name;
        EXPECT_GE(entry.cartridge_bone, 0) << name;
    }

    // The default rifle in hand: a muzzle at its flame point, the sprint clips on the way.
    w.local_id = 1;
    w.alive = 1;
    w.slot = 0;
    // The soldier's own loadout supplies the slots, so the weapons tried below are the ones the
    // loaded world hands out.
    w.slot_weapons = w.soldiers.at(1).loadout;
    ASSERT_TRUE(w.fp_models.contains(w.slot_weapons[0]));
    w.camera.eye = {0, 164, 0};
    w.camera.setup(16.0f / 9);
    test_access(w).set_fp_clip("idle", true);
    w.move_state.on_ground = true;
    w.move_state.velocity = {0, 0, 400};
    ASSERT_TRUE(test_access(w).animate_view_model());
    EXPECT_EQ(w.fp_clip, "move_start");
    EXPECT_TRUE(w.case_point_valid);
    EXPECT_GT(eng::length(w.fp_flame_pos - w.camera.eye), 5);
    EXPECT_GT(transform_point(w.fp_flame_pos, w.camera.view).z, 0);  // in front of the eye

    // Every thrown weapon shows in the hand: its gun pieces, posed and projected as the first-person
    // pass draws them, lie ahead of the eye and cover a part of the picture one can see.
    const float aspect = 16.0f / 9;
    // The weapon is projected with its own field of view, apart from the world's, so the bounds
    // below are those of the first-person picture.
    const kv::Mat4 fp_view_proj = chain(w.camera.view, first_person_projection(rig.app.settings.viewmodel_fov, aspect));
    size_t thrown = 0;
    for (size_t i = 0; i < w.slot_weapons.size(); ++i) {
        const WeaponDef* def = weapon_by_number(w.slot_weapons[i]);
        if (!def || def->weapon_class != ClassThrowing || !w.fp_models.contains(def->number)) continue;
        SCOPED_TRACE(def->model);
        // animate_view_model picks the weapon by slot, so this must be set first. The clip is put
        // back to idle too, or the one left by the previous weapon would carry over.
        w.slot = uint32_t(i);
        test_access(w).set_fp_clip("idle", true);
        ASSERT_TRUE(test_access(w).animate_view_model());
        const GameWorld::ViewWeapon& view = w.fp_models.at(def->number);
        // Begins inside out, so the first corner projected sets both ends on each axis.
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        bool ahead = true;
        for (const kv::ModelPiece& piece : view.model->pieces) {
            if (piece.name.rfind("gun:", 0) != 0) continue;
            for (const kv::SkinVertex& v : piece.vertices) {
                // Uses each vertex's first bone alone, which is close enough for a bound on the
                // picture; blended weights are ignored.
                const eng::Vec3 p = transform_point(transform_point(v.position, view.skin.at(v.bones[0])), w.view_model_matrix);
                float clip_w = 0;
                const eng::Vec3 c = transform_point(p, fp_view_proj, &clip_w);
                // For this projection w is the depth, so each corner must be more than 5 ahead.
                // One at or behind the eye fails here and is then left out, as dividing by its w
                // would spoil the bounds.
                ahead = ahead && clip_w > 5;
                if (clip_w <= 0.001f) continue;
                for (int k = 0; k < 2; ++k) {
                    const float ndc = (k == 0 ? c.x : c.y) / clip_w;
                    lo[k] = std::min(lo[k], ndc), hi[k] = std::max(hi[k], ndc);
                }
            }
        }
        EXPECT_TRUE(ahead) << "every corner ahead of the near plane";
        // Screen coordinates run from -1 to 1, a span of 2, so 0.12 is 6% of the height.
        EXPECT_GT(hi[1] - lo[1], 0.12f) << "at least 6% of the picture's height";
        // Asks that the bounds overlap the picture, not that they lie wholly inside it; a hand may
        // run off the edge.
        EXPECT_TRUE(lo[0] < 1 && hi[0] > -1 && lo[1] < 1 && hi[1] > -1) << "within the picture";
        ++thrown;
    }
    EXPECT_GT(thrown, 0u);
    w.slot = 0;

    // Another soldier carries his in the right hand of his body and leaves his muzzle.
    GameWorld::Soldier& s = w.soldiers.at(2);
    ASSERT_TRUE(s.body);
    s.alive = 1;
    s.held_weapon = s.loadout[0];
    s.last_snapshot_time = rig.now;
    // The soldier has not been animated since he was set up here, so his rest pose and skin are
    // made by hand; the draw needs both.
    s.body->world_pose({}, s.model_pose);
    s.body->skin_matrices(s.model_pose, s.skin);
    device.clear_log();
    test_access(w).draw_soldier(s, 2, rig.now, false);
    // A real body may take several draws, so the test asks for more than one and leaves the proof
    // of the weapon to the drawn time and the muzzle.
    EXPECT_GT(device.draws.size(), 1u);
    EXPECT_DOUBLE_EQ(s.drawn_time, rig.now);
    EXPECT_NEAR(eng::length(s.muzzle_dir), 1, 1e-4f);
    EXPECT_TRUE(s.case_point_valid);
}

}  // namespace
}  // namespace lkv
