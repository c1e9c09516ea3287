// The mode HUD's drawing on a frame of an interface of its own: every piece draws from a staged
// world, what a server may send that no rule knows draws nothing, and nothing a server sends
// (numbers that are no numbers, huge timers, unknown types) breaks a frame.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

#include "Game/Rules/modes.h"
#include "Game/World/Match/hud_test_support.h"
#include "Game/World/Match/local_test_support.h"
#include "Tools/fixtures/mode_objects.h"

namespace lkv {
namespace {

using testing::arena_load;
using testing::WorldRig;

// Comparisons with it are false, so a range check may let it through; the tests use it for timers,
// waits and positions.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Keeps one interface frame open for its lifetime. Declared after the rig, it is destroyed before
// it, so its context goes away while the App still exists.
class UiFrame {
public:
    UiFrame() : context_(testing::open_ui_context()) { ImGui::NewFrame(); }
    ~UiFrame() {
        // EndFrame closes the frame without rendering it, so the tests need no graphics device.
        ImGui::EndFrame();
        ImGui::DestroyContext(context_);
    }
    // The vertex count serves as the measure of drawing: a larger count after a call means that
    // the call drew something.
    static int background() { return ImGui::GetBackgroundDrawList()->VtxBuffer.Size; }
    static int foreground() { return ImGui::GetForegroundDrawList()->VtxBuffer.Size; }

private:
    ImGuiContext* context_;
};

// In front of the camera unless placed.
ModeEntry entry(uint8_t kind, uint8_t state, uint8_t side, uint8_t index, uint32_t soldier, float progress, float timer,
                eng::Vec3 position = {0, 0, 500}) {
    return kv1::data::fixtures::mode_object(kind, state, side, index, soldier, progress, timer, position);
}

GameWorld& staged(WorldRig& rig, uint8_t mode) { return testing::staged_world(rig, arena_load(mode)); }

TEST(ModeDraw, UnknownTypesAndTrainingDrawNothing) {
    WorldRig rig;
    UiFrame frame;  // after the rig: the App's kit context must be current
    GameWorld& w = staged(rig, ModeTraining);
    // A kind far out of range, then two kinds with small numbers, the last in state 9. Each must
    // be skipped without a vertex.
    w.mode_entries = {entry(200, 1, 1, 1, 1, 0.5f, 3), entry(10, 0, 0, 0, 0, 1, 1), entry(1, 9, 0, 0, 0, 1, 1)};
    w.draw_mode_status(100);
    w.draw_mode_markers();
    w.draw_horror_items(100);
    w.draw_cannon_hud(100);
    w.draw_undead_hud(100);
    w.draw_undead_select(100);
    w.draw_radar(100);
    // Compared with 0 and not with an earlier reading, because the frame is new and has drawn
    // nothing else.
    EXPECT_EQ(UiFrame::background(), 0);
    EXPECT_EQ(UiFrame::foreground(), 0);
}

TEST(ModeDraw, EveryPieceDrawsFromAStagedWorld) {
    struct Case {
        uint8_t mode;
        std::vector<ModeEntry> entries;
    };
    const Case cases[] = {
        {ModeTeamBattle, {entry(1, 1, 0, 0, 2, 0.4f, 0), entry(1, 3, 0, 1, 1, 0.7f, 9.6f), entry(0, 0, 0, 0, 0, 0, 0)}},
        {ModePirate, {entry(5, 0, 0, 0, 1, 0.3f, 0), entry(5, 0, 2, 1, 2, 1, 0), entry(11, 0, 0, 2, 0, 0, 0, {0, 0, 100})}},
        {ModeOccupy, {entry(4, 0, 1, 0, 0, 0.5f, 0)}},
        {ModeTeamSlayer, {}},
    };
    // Each case gets its own rig and frame, so no case sees vertices or state from the one before.
    for (const Case& c : cases) {
        WorldRig rig;
        UiFrame frame;
        GameWorld& w = staged(rig, c.mode);
        w.mode_entries = c.entries;
        w.mode_state.streak = 5;
        test_access(w).feed_line("The bomb is set", 0xff0000ffu);
        const int before = UiFrame::background();
        w.draw_mode_status(rig.now);
        // Read between the two calls, so the markers cannot pass on vertices that the status drew.
        const int status = UiFrame::background();
        EXPECT_GT(status, before) << int(c.mode);
        w.draw_mode_markers();
        // A case without entries has nothing to mark, so only its status is checked.
        if (!c.entries.empty()) {
            EXPECT_GT(UiFrame::background(), status) << int(c.mode);
        }
    }
}

TEST(ModeDraw, CannonHudUndeadAndRadar) {
    WorldRig rig;
    UiFrame frame;  // after the rig: the App's kit context must be current
    GameWorld& w = staged(rig, ModePirate);
    w.move_state.position = {0, 0, 0};
    w.mode_entries = {entry(11, 0, 0, 2, 0, 0, 0, {0, 0, 100})};
    proto::CannonFx fx;
    fx.muzzle = {0, 200, 600};
    fx.velocity = {0, 100, 500};
    test_access(w).apply_cannon_fx(fx, rig.now);
    int before = UiFrame::background();
    // Drawn 0.1 after the shot was applied, so the ball is already on its way from the muzzle.
    w.draw_cannon_hud(rig.now + 0.1);
    EXPECT_GT(UiFrame::background(), before) << "the ball's dot and the prompt";

    GameWorld& h = staged(rig, ModeHorror2);
    rig.app.session.horror_items = {1, 0, 0, 0, 0, 0, 0};
    ModeSoldier mine;
    mine.id = 1;
    mine.role = ModeRoleInfected;
    mine.undead_kind = 6;
    mine.level = 1;
    mine.effects = 0x40 | 0x1;
    h.mode_soldiers = {mine};
    // An ordinary wait, one that is no number and a huge one go through the same drawing code.
    h.mode_state.power_waits = {3.2f, kNaN, 0, 0, 1e30f};
    before = UiFrame::background();
    h.draw_horror_items(rig.now);
    h.draw_undead_hud(rig.now);
    EXPECT_GT(UiFrame::background(), before);
    // The selection panel is measured on the foreground list, while the HUD pieces above are
    // measured on the background list.
    before = UiFrame::foreground();
    h.draw_undead_select(rig.now);
    EXPECT_GT(UiFrame::foreground(), before);
    h.undead_chosen = 1;
    before = UiFrame::foreground();
    h.draw_undead_select(rig.now);
    EXPECT_EQ(UiFrame::foreground(), before) << "chosen: no panel";

    // The radar needs its floorplan's texture.
    GameWorld& r = staged(rig, ModeTeamDeathmatch);
    // A square 4000 wide, split along its diagonal into triangles 0-1-2 and 0-2-3.
    std::vector<eng::Vec3> v = {{-2000, 0, -2000}, {-2000, 0, 2000}, {2000, 0, 2000}, {2000, 0, -2000}};
    r.floorplan = make_floorplan(v, std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
    before = UiFrame::background();
    r.draw_radar(rig.now);
    EXPECT_EQ(UiFrame::background(), before);
    // Only has to be non-zero to count as present; the frame is never rendered, so no real texture
    // is needed.
    r.floorplan.texture.texture = 7;
    r.soldiers[3].position = {100, 0, 100};
    // The second entry's position is no number, and the radar has to cope with it beside the valid
    // one.
    r.mode_entries = {entry(0, 0, 0, 0, 0, 0, 0), entry(5, 0, 1, 1, 0, 0, 0, {kNaN, 0, 0})};
    r.draw_radar(rig.now);
    // A single textured quad has 4 vertices, so the margin of 65 shows that more than the
    // floorplan was drawn.
    EXPECT_GT(UiFrame::background(), before + 65);
}

// Mostly passes by getting through every mode without a crash; only the objective text is
// asserted.
TEST(ModeDraw, WhatAServerSendsNeverBreaksAFrame) {
    WorldRig rig;
    UiFrame frame;  // after the rig: the App's kit context must be current
    const float odd[] = {kNaN, std::numeric_limits<float>::infinity(), -1e38f, 1e38f, -0.0f};
    for (uint8_t mode = 0; mode <= 12; ++mode) {
        GameWorld& w = staged(rig, mode);
        w.floorplan = make_floorplan(std::vector<eng::Vec3>{{0, 0, 0}, {0, 0, 100}, {100, 0, 100}}, std::vector<uint32_t>{0, 1, 2});
        w.floorplan.texture.texture = 7;
        // Each state value also serves as side, index and soldier id, so 255 is out of the
        // ordinary in all four at once.
        for (int kind = 0; kind < 13; ++kind)
            for (float f : odd)
                for (uint8_t state : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(255)})
                    w.mode_entries.push_back(entry(uint8_t(kind), state, state, state, state, f, f, {f, f, f}));
        w.mode_entries.resize(96);
        ModeSoldier m;
        m.id = 2;
        // The byte 0xff gives a role and an undead kind beyond the usual values and sets all eight
        // low effect bits.
        m.role = 0xff;
        m.undead_kind = 0xff;
        m.effects = 0xff;
        w.mode_soldiers = {m};
        w.mode_state.seconds_left = kNaN;
        // Includes both ends of the signed 16-bit range beside small negative counts.
        w.mode_state.counters = {-1, -32768, 32767, -2, 0, 0};
        // The same id as the mode soldier above, so one soldier has both odd roles and an unusable
        // position.
        w.soldiers[2].position = {kNaN, kNaN, kNaN};
        w.draw_mode_status(rig.now);
        w.draw_mode_markers();
        w.draw_cannon_hud(rig.now);
        w.draw_undead_hud(rig.now);
        w.draw_undead_select(rig.now);
        w.draw_radar(rig.now);
        // Holds when the text is non-empty or the mode is training or 12, the two that may have no
        // objective.
        EXPECT_FALSE(w.objective_text().empty() && mode != ModeTraining && mode != 12) << int(mode);
    }
}

}  // namespace
}  // namespace lkv
