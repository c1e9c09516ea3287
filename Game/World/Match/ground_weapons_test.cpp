// Weapons on the ground: the drop and pick-up requests' bytes, which weapon is within reach, the
// hint that offers it, and how each lies and blinks, on the recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Engine/Render/test_device.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/World/Match/local_actions.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using namespace lkv::testing;

// Checks weapons lying on the ground from request to picture. Each test arms a soldier at the
// origin, puts entries in mode_entries and calls the world through test_access. The request tests
// then read the messages kept in rig.sent, while the hint test reads the vertices added to an
// ImGui draw list. The drawing tests go through Ground, which adds a boxed rifle model and a posed
// soldier whose hand bone gives the scale, and read the matrix recorded with the draw.
constexpr float kDeg = 0.017453292f;

// Takes the first rifle that names a carried model, because the drawing tests file their box under
// that name. The fallback needs a weapon table with at least one record.
const WeaponDef& rifle() {
    for (const WeaponDef& def : weapons())
        if (def.weapon_class == ClassRifle && !def.carried.empty()) return def;
    return weapons()[0];
}

// The number is stored as 32 bits unchecked, so tests can pass values no 16-bit weapon number can
// hold. The default of 30 seconds lies well outside the last five, so an entry doesn't blink
// unless a test asks for it.
ModeEntry ground_weapon(int number, eng::Vec3 position, float seconds_left = 30) {
    ModeEntry e;
    e.kind = ModeEntry::kDroppedWeapon;
    e.value = uint32_t(number);
    e.position = position;
    e.seconds_left = seconds_left;
    return e;
}

// The local soldier at the origin with a rifle in slot 0 and a pistol in slot 1.
GameWorld& armed(WorldRig& rig) {
    GameWorld& w = standing_world(rig);
    w.move_state.position = {};
    w.slot_weapons[0] = uint16_t(rifle().number);
    w.slot_weapons[1] = 11;
    // The first two places show up in the expected bytes: 30 and 90 for the rifle, 12 and 36 for
    // the pistol.
    w.magazine = {30, 12, 1, 1, 1, 1};
    w.reserve = {90, 36, 0, 0, 0, 0};
    return w;
}

// Collects the messages whose first byte is the given code, in sending order. Each match is also
// expected to have gone out reliably, so the callers need no check of their own.
std::vector<Bytes> sent_of(const WorldRig& rig, proto::Msg code) {
    std::vector<Bytes> out;
    for (const auto& [m, reliable] : rig.sent) {
        if (m.empty() || m[0] != uint8_t(code)) continue;
        EXPECT_TRUE(reliable);
        out.push_back(m);
    }
    return out;
}

// The request is the code, the slot, then magazine and reserve as 16-bit values with the low byte
// first: 30 and 90 become 30, 0, 90, 0. Only slots 0 and 1 are seen to send; the knife and
// throwable slots stay silent though they hold a weapon.
TEST(GroundWeapons, DropSendsTheSlotAndItsCountsClamped) {
    struct Case {
        const char* what;
        std::function<void(GameWorld&)> make;
        Bytes expected;  // empty: nothing sent
    } cases[] = {
        {"the rifle", [](GameWorld&) {}, {0xA0, 0, 30, 0, 90, 0}},
        {"a magazine of 70000 and a negative reserve",
         [](GameWorld& w) {
             // Held to 65535, hence FF FF. Cutting to 16 bits instead would send 70000 - 65536 =
             // 4464. The negative reserve must likewise become 0, not a large unsigned count.
             w.magazine[0] = 70000;
             w.reserve[0] = -4;
         },
         {0xA0, 0, 0xFF, 0xFF, 0, 0}},
        {"the pistol", [](GameWorld& w) { w.slot = 1; }, {0xA0, 1, 12, 0, 36, 0}},
        {"an empty slot", [](GameWorld& w) { w.slot_weapons[0] = 0xFFFF; }, {}},
        {"the knife", [](GameWorld& w) { w.slot = 2, w.slot_weapons[2] = 3; }, {}},
        {"a grenade", [](GameWorld& w) { w.slot = 3, w.slot_weapons[3] = 4; }, {}},
        {"the last throwable slot", [](GameWorld& w) { w.slot = 5, w.slot_weapons[5] = 4; }, {}},
        {"dead", [](GameWorld& w) { w.alive = 0; }, {}},
        {"a recording", [](GameWorld& w) { w.playback = 1; }, {}},
        {"a recording being watched", [](GameWorld& w) { w.replaying = 1; }, {}},
    };
    // A fresh rig for each case keeps one case's messages and changes out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRig rig;
        GameWorld& w = armed(rig);
        c.make(w);
        test_access(w).drop_weapon();
        const std::vector<Bytes> sent = sent_of(rig, proto::Msg::DropWeapon);
        // Comparing the whole list also catches a request sent twice.
        EXPECT_EQ(sent, c.expected.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.expected});
    }
}

// The reach includes 140 cm itself, and 140.01 is already too far. The refused cases for a dead
// soldier or a recording put the weapon at 10 cm, so distance can't be the reason.
TEST(GroundWeapons, PickUpWithinReachSendsBothSlotsCounts) {
    struct Case {
        const char* what;
        std::vector<ModeEntry> entries;
        std::function<void(GameWorld&)> make;
        bool sent;
    } cases[] = {
        {"at 140 cm", {ground_weapon(0, {140, 0, 0})}, [](GameWorld&) {}, true},
        {"at 140.01 cm", {ground_weapon(0, {140.01f, 0, 0})}, [](GameWorld&) {}, false},
        {"above the feet", {ground_weapon(0, {0, 139, 0})}, [](GameWorld&) {}, true},
        {"none", {}, [](GameWorld&) {}, false},
        {"a mode object that is no weapon",
         {[] {
             // An ordinary weapon entry within reach with only its kind changed, so the kind alone
             // must turn it away.
             ModeEntry e = ground_weapon(0, {10, 0, 0});
             e.kind = ModeEntry::kCannon;
             return e;
         }()},
         [](GameWorld&) {}, false},
        {"dead", {ground_weapon(0, {10, 0, 0})}, [](GameWorld& w) { w.alive = 0; }, false},
        {"a recording", {ground_weapon(0, {10, 0, 0})}, [](GameWorld& w) { w.playback = 1; }, false},
        {"a recording being watched", {ground_weapon(0, {10, 0, 0})}, [](GameWorld& w) { w.replaying = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRig rig;
        GameWorld& w = armed(rig);
        // Slot 1 gets counts outside 16 bits at both ends: -3 must arrive as 0 and 1 << 20 as
        // 65535. Cut to 16 bits, the second would arrive as 0.
        w.magazine[1] = -3;
        w.reserve[1] = 1 << 20;
        w.mode_entries = c.entries;
        c.make(w);
        test_access(w).pick_up_weapon();
        const std::vector<Bytes> sent = sent_of(rig, proto::Msg::PickUpWeapon);
        if (!c.sent) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // After the code come both magazines, then both reserves: 30 and 0, then 90 and 65535,
        // each with its low byte first. The counts are not paired by slot.
        EXPECT_EQ(sent, (std::vector<Bytes>{{0xA1, 30, 0, 0, 0, 90, 0, 0xFF, 0xFF}}));
    }
}

// Entry 0 is at 100 cm, since 60² + 80² = 100², and so is entry 1; the later of the two must win.
// Entry 2, at 120 cm, is within reach but farther.
TEST(GroundWeapons, TheNearestIsOfferedAndALaterOneWinsATie) {
    const WeaponDef& r = rifle();
    WorldRig rig;
    GameWorld& w = armed(rig);
    // With no key bound, the hint must ask for a binding instead of naming a key.
    rig.app.settings.bindings[InPickUp] = 0;
    w.mode_entries = {ground_weapon(11, {60, 0, 80}), ground_weapon(r.number, {0, 0, 100}),
                      ground_weapon(11, {120, 0, 0})};
    // The result points into mode_entries, and push_back may move the vector's storage. That is
    // why the search is made anew after each change and no pointer is kept.
    ASSERT_EQ(w.nearest_ground_weapon(), &w.mode_entries[1]);
    EXPECT_EQ(w.pick_up_hint(), "Bind a key to Pick up a weapon to take the " + r.title);
    rig.app.settings.bindings[InPickUp] = 'G';
    EXPECT_EQ(w.pick_up_hint(), "G   Pick up the " + r.title);

    // A nearer one wins whatever its place; a weapon without a record is not offered.
    w.mode_entries.push_back(ground_weapon(r.number, {30, 0, 0}));
    EXPECT_EQ(w.nearest_ground_weapon(), &w.mode_entries[3]);
    w.mode_entries.push_back(ground_weapon(0xFFFF, {0, 0, 20}));
    // The search itself still returns a number without a record, here at 20 cm. The empty text
    // comes from the hint, which doesn't fall back to the rifle at 30 cm.
    EXPECT_EQ(w.nearest_ground_weapon(), &w.mode_entries[4]);
    EXPECT_EQ(w.pick_up_hint(), "");
    // Cut to 16 bits this would be the rifle's own number. The search must compare the full value
    // and pass the entry over, which leaves the rifle at 30 cm nearest again.
    w.mode_entries[4].value = 0x10000 + uint32_t(r.number);  // no weapon number at all
    EXPECT_EQ(w.nearest_ground_weapon(), &w.mode_entries[3]);

    // Only the soldier's own state hides the hint.
    w.playback = 1;
    // Playback blocks the pick-up request but not the hint, so the two have different conditions.
    EXPECT_NE(w.pick_up_hint(), "");
    w.alive = 0;
    EXPECT_EQ(w.pick_up_hint(), "");
}

TEST(GroundWeapons, TheHintIsDrawnShadowFirstAtTheFootOfTheCanvas) {
    WorldRig rig;
    GameWorld& w = armed(rig);
    w.mode_entries = {ground_weapon(rifle().number, {50, 0, 0})};
    Tessel::test::HeadlessFrames frames;
    ui::set_fonts(nullptr);
    ui::fit_canvas(3200, 1800, {});  // two pixels a unit: the shadow's offset survives rounding to pixels
    frames.begin();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    list->PushClipRect({0, 0}, {4000, 4000});  // the canvas reaches past the headless display
    // Vertices are counted from here, so anything already in the background list doesn't matter.
    const int before = list->VtxBuffer.Size;
    test_access(w).draw_pick_up_hint();
    const int vertices = list->VtxBuffer.Size - before;
    // ImGui draws a glyph as four vertices, so more than 8 over the two copies means more than one
    // glyph in each.
    ASSERT_GT(vertices, 8);
    ASSERT_EQ(vertices % 2, 0);
    const ImDrawVert& shadow = list->VtxBuffer[before];
    // Both copies hold the same glyphs in the same order. The vertex halfway through is therefore
    // the same corner of the same glyph as the first one, and their difference is the shadow's
    // offset: 1.5 units, or 3 pixels here.
    const ImDrawVert& text = list->VtxBuffer[before + vertices / 2];
    EXPECT_EQ(shadow.col, IM_COL32(0, 0, 0, 200));
    EXPECT_EQ(text.col, IM_COL32(255, 222, 96, 255));
    EXPECT_FLOAT_EQ(shadow.pos.x - text.pos.x, ui::scaled(1.5f));
    EXPECT_FLOAT_EQ(shadow.pos.y - text.pos.y, ui::scaled(1.5f));
    // Centred on the canvas, 238 units above its foot.
    float left = 1e9f, right = -1e9f, top = 1e9f;
    // Measures only the second half. Including the shadow would pull the right edge outward and
    // shift the centre.
    for (int i = before + vertices / 2; i < list->VtxBuffer.Size; ++i) {
        left = std::min(left, list->VtxBuffer[i].pos.x);
        right = std::max(right, list->VtxBuffer[i].pos.x);
        top = std::min(top, list->VtxBuffer[i].pos.y);
    }
    const ImVec2 at = ui::to_screen(ui::canvas_width() / 2, ui::canvas_height() - 238);
    EXPECT_NEAR((left + right) / 2, at.x, 2);
    // A glyph's ink begins somewhat below the top of its line, so the vertical check allows 17
    // units.
    EXPECT_NEAR(top, at.y, ui::scaled(17));
    // Nothing to offer, nothing drawn.
    w.mode_entries.clear();
    const int after = list->VtxBuffer.Size;
    test_access(w).draw_pick_up_hint();
    EXPECT_EQ(list->VtxBuffer.Size, after);
    list->PopClipRect();
    frames.end();
}

// --- drawing ---------------------------------------------------------------------------------

struct Ground {
    // Declared before the rig, so the device is destroyed after the world whose renderer was set
    // up on it.
    eng::test::RecordingDevice device;
    WorldRig rig;
    GameWorld* w = nullptr;

    // A carried model as a box of the given size around (2, 1, -1), the hand scaled by `hand`.
    explicit Ground(eng::Vec3 size, float hand = 2) {
        w = &armed(rig);
        EXPECT_TRUE(w->renderer.init(device));
        w->renderer_ready = 1;
        w->camera.setup(16.0f / 9);
        w->renderer.set_frame(w->camera, WorldLighting{}, 0);
        auto carried = std::make_shared<kv::CarriedModel>();
        kv::ModelPiece piece;
        const eng::Vec3 lo = eng::Vec3{2, 1, -1} - size * 0.5f, hi = eng::Vec3{2, 1, -1} + size * 0.5f;
        // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. For i = 5 that
        // gives hi.x, lo.y, hi.z.
        for (int i = 0; i < 8; ++i) {
            kv::SkinVertex v;
            v.position = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
            // The full weight goes to the first bone, so the box moves as one rigid piece.
            v.weights = {255, 0, 0, 0};
            piece.vertices.push_back(v);
        }
        // Two triangles are enough for a draw to be recorded; the box's extent is given separately
        // by min and max.
        piece.indices = {0, 1, 2, 1, 2, 3};
        piece.min = lo;
        piece.max = hi;
        carried->model.bones = {{"Gun", -1, {}, {}}};
        carried->model.pieces = {piece};
        // A shift and a turn of 30 degrees about X, since 0.2588 is the sine of 15 degrees and a
        // quaternion holds half the angle. If this leaned the weapon on the ground, the height
        // checks would fail.
        carried->hand_offset = kv::Mat4::trs({1, 2, 3}, {0.2588190f, 0, 0, 0.9659258f}, {1, 1, 1});
        w->carried_models[rifle().carried] = carried;

        auto body = std::make_shared<kv::Model>();
        // The scale sits on the hand bone alone, so a size of 2 can only have been read from
        // there.
        body->bones = {{"Bip01", -1, {}, {}}, {"Bip01 R Hand", 0, kv::Mat4::trs({10, 120, 5}, {}, {hand, hand, hand}), {}}};
        GameWorld::Soldier& s = w->soldiers[9];
        s.id = 9;
        s.body = body;
        // Fills the pose with one matrix per bone. Index 1 is the hand, which later tests remove
        // or replace.
        body->world_pose({}, s.model_pose);
    }

    // The corners of the model's box where the last drawing put them.
    std::vector<eng::Vec3> drawn_corners(size_t draw) const {
        kv::Mat4 m;
        // The recorded bytes are copied into a matrix as they stand. The at() above them throws
        // when the draw asked for was never made.
        std::memcpy(m.m, device.draws.at(draw).slot1, sizeof m.m);
        const kv::Bounds b = w->carried_models.at(rifle().carried)->model.bounds();
        std::vector<eng::Vec3> out;
        for (int i = 0; i < 8; ++i)
            out.push_back(transform_point({i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z}, m));
        return out;
    }
};

// The thin side must end up vertical: a 50 x 6 x 4 box at hand scale 2 stands 4 x 2 = 8 cm high.
// Its lowest corner is to lie half a centimetre above the entry's position, at 40.5.
TEST(GroundWeapons, EachLiesOnItsThinnestSideAtTheHandsSize) {
    struct Case {
        const char* what;
        eng::Vec3 size;
        float thin;
        bool turned;  // its yaw shows in the first axis only when X stays level
    } cases[] = {
        {"a long thin rifle, thinnest along Z", {50, 6, 4}, 4, true},
        {"thinnest along X", {2, 6, 50}, 2, false},
        {"thinnest along Y: upright", {50, 3, 8}, 3, true},
        {"a cube", {5, 5, 5}, 5, false},
    };
    const eng::Vec3 at{-123.7f, 40, 456.9f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ground g(c.size);
        g.w->mode_entries = {ground_weapon(rifle().number, at)};
        // Drops whatever the setup recorded, so the single draw counted below belongs to the
        // weapon.
        g.device.clear_log();
        test_access(*g.w).draw_ground_weapons();
        ASSERT_EQ(g.device.draws.size(), 1u);
        const GameWorld::CarriedEntry& e = g.w->carried_cache.at(rifle().carried);
        EXPECT_NEAR(e.hand_scale, 2, 1e-5f);
        float low = 1e9f, high = -1e9f;
        eng::Vec3 mid;
        for (const eng::Vec3& p : g.drawn_corners(0)) {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
            // An eighth of each of the eight corners adds up to the box's centre. As the model's
            // box is centred on (2, 1, -1), this shows that the centre, not the model's origin, is
            // put over the entry.
            mid += p * 0.125f;
        }
        EXPECT_NEAR(low, at.y + 0.5f, 1e-3f);
        EXPECT_NEAR(high - low, c.thin * 2, 1e-3f);
        EXPECT_NEAR(mid.x, at.x, 1e-3f);
        EXPECT_NEAR(mid.z, at.z, 1e-3f);
        if (c.turned) {
            kv::Mat4 m;
            std::memcpy(m.m, g.device.draws[0].slot1, sizeof m.m);
            // The turn depends on the weapon's number and is kept within a full circle. Number 11
            // would give 11 x 73 + 580 = 1383, which leaves 303 degrees.
            const float yaw = float((uint32_t(rifle().number) * 73u + 580u) % 360u) * kDeg;
            EXPECT_NEAR(m.m[0], 2 * std::cos(yaw), 1e-4f);
            // The cosine is the same for a turn either way, so the sine is needed to fix the
            // direction. Both carry the hand's scale of 2.
            EXPECT_NEAR(m.m[2], -2 * std::sin(yaw), 1e-4f);
        }
    }
}

// The size comes from a posed hand, so a weapon must wait for one. Once found it stays in
// carried_cache, and later poses don't alter it.
TEST(GroundWeapons, NotDrawnUntilAHandGivesItsSize) {
    Ground g({50, 6, 4}, 1.5f);
    g.w->mode_entries = {ground_weapon(rifle().number, {0, 0, 0})};
    const std::vector<kv::Mat4> pose = g.w->soldiers[9].model_pose;
    g.w->soldiers[9].model_pose.resize(1);  // posed without the hand
    g.device.clear_log();
    test_access(*g.w).draw_ground_weapons();
    EXPECT_TRUE(g.device.draws.empty());
    // The cache entry is made even though no hand was found, and a scale of 0 marks the size as
    // still unknown. A later drawing must try again.
    EXPECT_EQ(g.w->carried_cache.at(rifle().carried).hand_scale, 0);
    g.w->soldiers[9].model_pose = pose;
    test_access(*g.w).draw_ground_weapons();
    // The log wasn't cleared since the first call, so a count of one also confirms that the
    // earlier call drew nothing.
    EXPECT_EQ(g.device.draws.size(), 1u);
    EXPECT_NEAR(g.w->carried_cache.at(rifle().carried).hand_scale, 1.5f, 1e-5f);
    // Kept: a soldier posed otherwise later changes nothing.
    g.w->soldiers[9].model_pose[1] = kv::Mat4{};
    test_access(*g.w).draw_ground_weapons();
    EXPECT_NEAR(g.w->carried_cache.at(rifle().carried).hand_scale, 1.5f, 1e-5f);
}

TEST(GroundWeapons, WhatIsNotDrawn) {
    Ground g({50, 6, 4});
    // Carries the rifle's number, so only its kind keeps it from being drawn.
    ModeEntry cannon = ground_weapon(rifle().number, {0, 0, 0});
    cannon.kind = ModeEntry::kCannon;
    // Stays null when every weapon in the table names a carried model; that case is then left out.
    const WeaponDef* bare = nullptr;  // a weapon with no carried model
    for (const WeaponDef& def : weapons())
        if (def.carried.empty()) bare = &def;
    // 0xFFFF has no record, and 0x10000 plus the rifle's number would pass for the rifle if cut to
    // 16 bits.
    g.w->mode_entries = {cannon, ground_weapon(0xFFFF, {0, 0, 0}), ground_weapon(0x10000 + rifle().number, {0, 0, 0})};
    if (bare) g.w->mode_entries.push_back(ground_weapon(bare->number, {0, 0, 0}));
    g.device.clear_log();
    test_access(*g.w).draw_ground_weapons();
    EXPECT_TRUE(g.device.draws.empty());
}

// The limit is strict: at exactly 5.0 seconds the weapon is still steady, at 4.9 it blinks. At 0
// it goes on blinking and is not removed by the drawing.
TEST(GroundWeapons, InItsLastFiveSecondsItBlinks) {
    Ground g({50, 6, 4});
    for (float left : {30.0f, 5.0f, 4.9f, 0.0f}) {
        SCOPED_TRACE(left);
        g.w->mode_entries = {ground_weapon(rifle().number, {0, 0, 0}, left)};
        int hidden = 0;
        for (int i = 0; i < 100; ++i) {
            // Samples the middle of each step, away from the moments where the weapon appears or
            // vanishes, so rounding can't tip the count. The 35 hidden steps of 2.5 ms make 0.0875
            // s.
            g.rig.now = 1000 + (i + 0.5) * 0.0025;  // a quarter second in 100 steps
            g.device.clear_log();
            test_access(*g.w).draw_ground_weapons();
            hidden += g.device.draws.empty();
        }
        // Hidden 0.0875 s of every 0.25 s.
        EXPECT_EQ(hidden, left < 5 ? 35 : 0);
    }
}

}  // namespace
}  // namespace lkv
