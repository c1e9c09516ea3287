// The match world's mode HUD over a stand-in match picture, one scene a mode kind
// ("mode-hud-0" .. "mode-hud-11"): the objective line and status column, the markers, the event
// feed, the radar with the map's floorplan, the horror items, the cannons' prompt and balls
// (Pirate Mode) and the undead HUD and class choice (the horror modes). The world is set up from
// a MatchLoad over the standard synthetic client folder, as a match would load it, and then
// staged; its pictures come from that folder.
#include <imgui.h>

#include <memory>
#include <string>
#include <utility>

#include "Game/Client/App/app.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/World/Match/game_world.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/mode_objects.h"
#include "Tools/fixtures/temp_folder.h"
#include "shot.h"

namespace ui_shot {

namespace {

namespace ui = lkv::ui;
using lkv::ModeEntry;
using lkv::ModeSoldier;
using kv1::data::fixtures::mode_object;

// The frozen match clock. The world's clock_source returns it and the draw calls are given it, so
// staged times are written as offsets from it: a feed entry at kNow - 0.5 is half a second old on
// each frame.
constexpr double kNow = 100;

// begin_mode makes this with only the mode set, and stage_world fills the rest on the first frame.
// The world is built from *app, and art points into the app's client folder, so both depend on the
// app; the folder on disk is declared first and therefore goes last.
struct ModeHudState {
    kv1::data::fixtures::TempFolder folder{"mode_hud"};
    std::unique_ptr<lkv::App> app;
    std::unique_ptr<lkv::GameWorld> world;
    ui::UiArt art;
    // Stays false when stage_world fails, and draw_mode_hud then stops after the backdrop.
    bool ready = false;
    uint8_t mode = 0;
};

// Clears the kit's global pointers before the state they refer to is destroyed. It also copes with
// a stage that holds no ModeHudState.
void end_mode_hud(Stage& stage) {
    ui::set_art(nullptr);
    ui::set_fonts(nullptr);
    ui::forget_timers("");
    if (ModeHudState* s = stage.find<ModeHudState>()) {
        // The App makes its own kit context current; the shot's comes back after.
        ui::KitContext* kit = ui::kit_context();
        // The world was constructed from *app, so it goes while the app still exists.
        s->world.reset();
        s->app.reset();
        ui::set_kit_context(kit);
    }
    stage.drop<ModeHudState>();
}

// Fields without a parameter keep ModeSoldier's defaults. Mind the names: kind goes to
// undead_kind, rank to level and flags to effects, so marked(3, lkv::ModeRoleCaptain, 0, 0, 0x8)
// is soldier 3 as a captain with effects 0x8.
ModeSoldier marked(uint32_t id, uint8_t role, uint8_t kind, uint8_t rank, uint8_t flags) {
    ModeSoldier m;
    m.id = id;
    m.role = role;
    m.undead_kind = kind;
    m.level = rank;
    m.effects = flags;
    return m;
}

// The pirate scene needs the ship's own map, because stage_world places the soldiers and objects
// by that map's cannon points.
const char* map_of(uint8_t mode) { return mode == lkv::ModePirate ? "pirateship" : mode == lkv::ModeTeamBattle ? "arena-bomb" : "arena"; }

// Loads the mode's map as a match does, then puts the soldiers, the mode state and the feed in.
bool stage_world(ModeHudState& s, const Frame& f) {
    std::string error;
    if (!kv1::data::fixtures::standard_client_folder().write(s.folder.path(), &error)) return false;
    // Kept across the App's construction, which makes another kit context current; set_art and the
    // later drawing must reach the shot's own context.
    ui::KitContext* kit = ui::kit_context();
    s.app = std::make_unique<lkv::App>(eng::DeviceKind::gles);
    ui::set_kit_context(kit);
    s.app->windowless = true;
    s.app->client_folder.set_folder(s.folder.path());
    s.art.device = &f.device;
    s.art.client_folder = &s.app->client_folder;
    ui::set_art(&s.art);

    lkv::proto::MatchLoad load;
    load.settings.map = map_of(s.mode);
    load.settings.mode = s.mode;
    load.settings.target = 30;
    // Soldier 1 is the local one: the loop further down puts that id at the camera's feet.
    load.own_id = 1;
    const char* names[] = {"Ash", "Birch", "Cedar", "Dogwood", "Elm", "Fir", "Gorse", "Hazel"};
    for (uint32_t id = 1; id <= 8; ++id) {
        lkv::proto::MatchLoad::Player p;
        p.id = id;
        p.name = names[id - 1];
        // Odd ids are red and even ids blue, four a side. The local soldier is thus red, in step
        // with w.team below.
        p.team = uint8_t(id % 2 == 1 ? lkv::TeamRed : lkv::TeamBlue);
        p.loadout = lkv::default_loadout();
        load.players.push_back(p);
    }
    s.world = std::make_unique<lkv::GameWorld>(*s.app);
    lkv::GameWorld& w = *s.world;
    // Installed before set_up_match, so that set-up already runs on the frozen clock.
    w.clock_source = [] { return kNow; };
    w.set_up_match(load, 0);
    // The join makes the loading finish here; load_failed and the floorplan are read only after
    // it.
    if (w.load_thread.joinable()) w.load_thread.join();
    if (w.load_failed.load()) return false;
    if (!w.floorplan.empty()) w.floorplan.texture = s.art.put_image("radar", w.floorplan.picture);

    // The local soldier and the camera: at the red end looking down the map.
    const bool ship = s.mode == lkv::ModePirate;
    // Asked for in each mode but indexed only on the ship, where the staging relies on at least
    // three points: cannons[0] for the feet and cannons[2] for the balls.
    const std::span<const lkv::CannonPoint> cannons = lkv::pirate_ship_points("pirateship");
    const eng::Vec3 feet = ship ? cannons[0].position + eng::Vec3{-150, 0, 40} : eng::Vec3{0, 0, -1500};
    w.alive = 1;
    w.team = lkv::TeamRed;
    w.move_state.position = feet;
    w.yaw = ship ? 90.0f : 0.0f;
    w.camera.eye = feet + eng::Vec3{0, 170, 0};
    w.camera.yaw = w.yaw;
    w.camera.pitch = -6;
    w.camera.fov = 80;
    w.camera.setup(f.width / f.height);
    // These axes must agree with the yaw above: 90 looks along +x on the ship, 0 along +z
    // elsewhere. Otherwise the staged soldiers and objects would fall outside the view.
    const eng::Vec3 ahead = ship ? eng::Vec3{1, 0, 0} : eng::Vec3{0, 0, 1}, side = ship ? eng::Vec3{0, 0, 1} : eng::Vec3{1, 0, 0};
    uint32_t i = 0;
    for (auto& [id, soldier] : w.soldiers) {
        soldier.alive = 1;
        // i counts the soldiers visited, not their ids. Those other than the local one stand in a
        // staggered column: i = 1 is 750 ahead and centred, i = 2 is 1000 ahead and 400 to the
        // side, i = 3 is 1250 ahead and 400 to the other side.
        soldier.position = id == 1 ? feet : feet + ahead * (500.0f + 250.0f * float(i)) + side * (float(i % 3) - 1) * 400.0f;
        soldier.yaw = w.yaw + 30.0f * float(i);
        soldier.attack_time = soldier.team == lkv::TeamBlue ? kNow - 0.4 : -10;
        ++i;
    }
    // Turns distances along the view into a world position. Off the ship, where the feet are at
    // (0, 0, -1500), at(1200, -500) gives (-500, 0, -300).
    auto at = [&](float forward, float across) { return feet + ahead * forward + side * across; };

    w.event_feed.push_back({"Birch took the centre", ui::palette()[16].packed(), kNow - 1});
    w.event_feed.push_back({"You have the crate", ui::palette()[15].packed(), kNow - 0.5});
    switch (s.mode) {
        case lkv::ModeTeamBattle:
            w.mode_entries = {mode_object(0, 0, 0, 0, 0, 0, 0, at(1200, -500)), mode_object(0, 0, 0, 1, 0, 0, 0, at(1800, 600)),
                              mode_object(1, 3, 0, 0, 2, 0.45f, 9.6f, at(1200, -500))};
            break;
        case lkv::ModeCaptureCaptain:
        case lkv::ModeCaptain:
            // By the id rule above, soldier 2 is blue and soldier 3 red, so each team has one
            // captain.
            w.mode_soldiers = {marked(2, lkv::ModeRoleCaptain, 0, 0, 0), marked(3, lkv::ModeRoleCaptain, 0, 0, 0x8)};
            break;
        case lkv::ModeHorror:
        case lkv::ModeHorror2: {
            w.mode_state.phase = 1;
            w.mode_state.counters = {0, 0, 5, 3, 0, 0};
            w.mode_state.power_waits = {0, 3.2f, 0, 0, 12};
            const bool second = s.mode == lkv::ModeHorror2;
            w.mode_soldiers = {marked(1, lkv::ModeRoleInfected, second ? 6 : 1, 2, uint8_t(second ? 0x40 | 0x2 : 0x1)),
                               marked(2, lkv::ModeRoleHostUndead, 1, 0, 0x10)};
            // These counts live in the app's session, not in the world like the rest of the
            // staging.
            s.app->session.horror_items = {1, 2, 0, 1, 3, 0, 1};
            w.mode_entries = {mode_object(6, 1, 0, 0, 0, 0, 0, at(900, 300)), mode_object(7, 0, 0, 0, 0, 0, 0, at(1500, -400))};
            break;
        }
        case lkv::ModeTeamSlayer: w.mode_state.streak = 2; break;
        case lkv::ModeOccupy:
            w.mode_entries = {mode_object(4, 0, 1, 0, 0, 0.6f, 0, at(1000, -400)), mode_object(4, 0, 0, 1, 0, 0, 0, at(1600, 500))};
            break;
        case lkv::ModePirate:
            // The ship's first four objects have fixed world positions instead of at(), so they
            // don't move with the feet.
            w.mode_entries = {mode_object(5, 0, 0, 0, 3, 1, 0, {-3600, 0, -2050}), mode_object(5, 0, 2, 1, 0, 0.35f, 0, {0, 0, -700}),
                              mode_object(5, 0, 1, 2, 2, 1, 0, {3600, 0, -2050}), mode_object(8, 1, 0, 0, 0, 0, 0, {0, 0, -3300})};
            for (uint8_t c = 0; c < cannons.size(); ++c)
                w.mode_entries.push_back(mode_object(ModeEntry::kCannon, 0, 0, c, c == 1 ? 4 : 0, 0, 0, cannons[c].position));
            // Three balls from the third cannon with launch times 99.7, 99.45 and 99.2 and
            // sideways speeds 0, 40 and 80, so that they don't coincide under the frozen clock.
            for (int b = 0; b < 3; ++b)
                w.cannon_balls.push_back({cannons[2].position + eng::Vec3{0, 60, 0}, {1900, 520, 40.0f * float(b)}, kNow - 0.3 - 0.25 * b});
            break;
        default: break;
    }
    return true;
}

void draw_mode_hud(Frame& f) {
    ui::set_fonts(f.ui.fonts);
    ui::set_time(f.seconds);
    ui::fit_canvas(f.width, f.height, {});
    ModeHudState& s = *f.stage.find<ModeHudState>();
    // Staging waits for the first frame because it needs the frame's device and size.
    if (f.index == 0) s.ready = stage_world(s, f);
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float w = f.width, h = f.height, horizon = h * 0.5f;
    // The four colours run clockwise from the top left, so the first pair is the top edge and the
    // second the bottom edge.
    list->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(w, horizon), IM_COL32(86, 112, 150, 255), IM_COL32(86, 112, 150, 255),
                                  IM_COL32(160, 176, 190, 255), IM_COL32(160, 176, 190, 255));
    list->AddRectFilledMultiColor(ImVec2(0, horizon), ImVec2(w, h), IM_COL32(96, 92, 80, 255), IM_COL32(96, 92, 80, 255),
                                  IM_COL32(52, 50, 44, 255), IM_COL32(52, 50, 44, 255));
    if (!s.ready) return;
    lkv::GameWorld& world = *s.world;
    // All the panels are called in each mode; the scenes differ only by the state stage_world left
    // behind. The panels get kNow, while the kit's own time follows f.seconds.
    world.draw_mode_markers();
    world.draw_mode_status(kNow);
    world.draw_horror_items(kNow);
    world.draw_cannon_hud(kNow);
    world.draw_undead_hud(kNow);
    world.draw_undead_select(kNow);
    world.draw_radar(kNow);
}

// A scene's begin function receives only the Stage, so the mode is baked in as a template argument
// and each mode gets its own function.
template <uint8_t Mode>
void begin_mode(Stage& stage) {
    stage.make<ModeHudState>().mode = Mode;
}

// Indexed by mode number. If kModeCount grows beyond twelve, the added entries are null until they
// are named here.
constexpr const char* kSceneNames[lkv::kModeCount] = {"mode-hud-0", "mode-hud-1", "mode-hud-2",  "mode-hud-3",
                                                      "mode-hud-4", "mode-hud-5", "mode-hud-6",  "mode-hud-7",
                                                      "mode-hud-8", "mode-hud-9", "mode-hud-10", "mode-hud-11"};

// The comma fold pushes the scenes from left to right, in mode order. One index picks both the
// name and the begin_mode instance, which keeps the two in step.
template <size_t... Modes>
void add_modes(SceneList& out, std::index_sequence<Modes...>) {
    (out.push_back(Scene{kSceneNames[Modes], "the match world's mode HUD in one mode kind, staged", draw_mode_hud, 3, nullptr,
                         {24, 28, 36}, 1280, 720, begin_mode<uint8_t(Modes)>, end_mode_hud}),
     ...);
}

}  // namespace

void add_scenes_mode_hud(SceneList& out) { add_modes(out, std::make_index_sequence<lkv::kModeCount>{}); }

}  // namespace ui_shot
