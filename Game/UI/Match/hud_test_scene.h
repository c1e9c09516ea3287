/*
 * The constructor writes a temporary client folder, points the app and the UI art at it, and then
 * fills a GameWorld field by field without any network messages. A benchmark derives from the
 * struct, adjusts a few fields, and draws between frames.begin() and frames.end(). Times are
 * stored as offsets from the held clock, so ages do not advance between frames and repeated frames
 * draw the same scene. The UI art is a global pointer into this object, which the destructor
 * clears.
 */
#pragma once
// The busy match both HUD benchmarks draw: 24 soldiers, a full kill feed, damage numbers over
// eight of them, six chat lines, four item notes and a kill effect, the clock held at kHudNow. The
// art is the synthetic folder's, looked up as in a match (no device here: pictures draw as their
// placeholders).
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/hud_art.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv::testing {

constexpr double kHudNow = 100;

// An unknown model gives the empty-slot number and no error, so a misspelt name here would quietly
// thin out the scene.
inline uint16_t hud_weapon(const char* model) {
    const WeaponDef* def = weapon_by_model(model);
    return def ? def->wire_number() : kNoWeaponNumber;
}

// Member order matters: members are destroyed in reverse, so the world goes before the app it was
// built from, and the app before the folder it reads.
struct BusyHud {
    Tessel::test::HeadlessFrames frames;
    kv1::data::fixtures::TempFolder folder;
    App app{eng::DeviceKind::gles};
    std::unique_ptr<GameWorld> world;

    explicit BusyHud(const char* folder_tag) : folder(folder_tag) {
        kv1::data::fixtures::FolderBuilder b = kv1::data::fixtures::standard_client_folder();
        kv1::data::fixtures::add_hud_art(b);
        std::string error;
        // Stops at once when the art cannot be written or opened, since timings taken without it
        // would describe a different scene.
        if (!b.write(folder.path(), &error) || !app.client_folder.set_folder(folder.path())) std::abort();
        app.windowless = true;
        app.now = kHudNow;
        ui::fit_canvas(1600, 900, {});
        app.ui_art.client_folder = &app.client_folder;
        // The pointer leads into the app member, so it must be set before drawing and cleared
        // before the app is destroyed.
        ui::set_art(&app.ui_art);
        world = std::make_unique<GameWorld>(app);
        GameWorld& w = *world;
        w.clock_source = [] { return kHudNow; };
        w.sender = [](std::vector<uint8_t>, bool) {};
        w.ready = 1;
        w.local_id = 1;
        for (uint32_t id = 1; id <= 24; ++id) {
            GameWorld::Soldier& s = w.soldiers[id];
            s.id = id;
            s.name = "Soldier " + std::to_string(id);
            s.team = uint8_t(id % 2);
            s.alive = 1;
            s.health = 100;
            // Soldiers stand in a grid six wide. Soldier 7, for example, is at x = 1 * 120 - 300 =
            // -180 and z = 400 + 150 = 550.
            s.position = {float(id % 6) * 120 - 300, 0, 400 + float(id / 6) * 150};
        }
        w.alive = 1;
        // Below 30, so the status panel draws its low-health look.
        w.health = 24;
        w.slot_weapons = {hud_weapon("m4a1"), hud_weapon("glock23"), hud_weapon("m9"),
                          hud_weapon("m67"),  hud_weapon("m84"),     hud_weapon("m18")};
        w.magazine = {5, 12, 0, 2, 1, 1};
        w.reserve = {90, 36, 0, 1, 0, 0};
        // One second after a slot change the slot bar is at full opacity, so it is part of the
        // measured frame.
        w.slot_change_time = kHudNow - 1;
        w.reload_left = 1;
        w.time_left = 95;
        w.camera.eye = {0, 160, 0};
        w.camera.setup(16.0f / 9);
        const uint16_t flags[] = {0x1, 0x100 | 0x1 | 0x1000, 0x2, 0x4, 0x10, 0x40};
        for (int i = 0; i < 6; ++i) {
            KillFeedEntry e;
            e.killer = uint32_t(i + 1);
            e.victim = uint32_t(i + 7);
            e.killer_name = w.soldiers[e.killer].name;
            e.victim_name = w.soldiers[e.victim].name;
            e.killer_team = uint8_t(i % 2);
            e.victim_team = uint8_t(1 - i % 2);
            e.killer_colour = uint8_t(i % 3 == 0 ? 3 : 0);
            e.weapon = hud_weapon(i % 2 ? "m4a1" : "psg1");
            e.weapon_name = "Rifle";
            e.flags = flags[i];
            // Ages run from 1 to 3.5 seconds, well inside the feed's 7, so all six lines are
            // placed.
            e.time = kHudNow - 1 - i * 0.5;
            w.kill_feed.push_back(std::move(e));
        }
        for (uint32_t id = 2; id <= 9; ++id) {
            DamageNumbers& n = w.damage_dealt[id];
            // The hits are 20 to 25, which add up to the total of 135 set below. Their ages run
            // from 0.6 down to 0.1 seconds, so the final hit, the one with the flag set, matches
            // the time in last.
            for (int h = 0; h < 6; ++h) n.hits.push_back({20 + h, uint8_t(h == 5), kHudNow - 0.1 * (6 - h)});
            n.total = 135;
            n.last = kHudNow - 0.1;
        }
        w.kill_effect_key = "HEADSHOT";
        w.kill_effect_time = kHudNow - 0.2;
        w.hit_given_time = kHudNow - 0.1;
        w.hit_marker_time = kHudNow - 0.2;
        w.hit_marker_kind = 1;
        w.hurt_time = kHudNow - 0.3;
        w.hurt_point = {900, 0, 100};
        for (int i = 0; i < 4; ++i) w.centre_lines.push_back({"Item " + std::to_string(i), "What it does", kHudNow - 1});
        w.banner = "Hold the line";
        w.banner_time = kHudNow - 1;
        for (int i = 0; i < 6; ++i) {
            proto::ChatLine line;
            line.scope = uint8_t(i % 2 ? 3 : 0);
            line.sender = "Soldier " + std::to_string(i);
            line.team = uint8_t(i % 2);
            line.text = "A line of match chat, number " + std::to_string(i);
            // Chat is stored in the app's session and not in the world, and at one second old each
            // line is still shown.
            app.session.room_chat.push_back(TimedChatLine{line, kHudNow - 1});
        }
    }
    ~BusyHud() { ui::set_art(nullptr); }
    // A copy would leave the global art pointer tied to the first object while either destructor
    // could clear it.
    BusyHud(const BusyHud&) = delete;
    BusyHud& operator=(const BusyHud&) = delete;
};

}  // namespace lkv::testing
