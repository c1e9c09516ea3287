// The match HUD's pieces drawn from a staged match world on a windowless App, with the HUD art
// of the synthetic client folder: every piece at once ("hud-pieces"), the mission panel over an
// open chat entry ("hud-mission"), and the sniper scope on a screen wider than 4:3 ("scope").
#include <imgui.h>

#include <memory>

#include "Engine/Render/device.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/World/Match/game_world.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/hud_art.h"
#include "Tools/fixtures/temp_folder.h"
#include "app_stage.h"
#include "shot.h"

namespace ui_shot {

namespace {

namespace ui = lkv::ui;
namespace fx = kv1::data::fixtures;

constexpr double kClock = 100;

struct HudStage {
    fx::TempFolder folder{"ui_shot_hud"};
    std::unique_ptr<lkv::App> app;
    std::unique_ptr<lkv::GameWorld> world;
    double now = kClock;
};

uint16_t weapon(const char* model) {
    const lkv::WeaponDef* def = lkv::weapon_by_model(model);
    return def ? def->wire_number() : lkv::kNoWeaponNumber;
}

lkv::GameWorld::Soldier soldier(uint32_t id, const char* name, uint8_t team, eng::Vec3 at) {
    lkv::GameWorld::Soldier s;
    s.id = id;
    s.name = name;
    s.team = team;
    s.alive = 1;
    s.health = 100;
    s.position = at;
    return s;
}

void chat_line(lkv::App& app, uint8_t scope, const char* sender, uint8_t team, const char* text, double at) {
    lkv::proto::ChatLine line;
    line.scope = scope;
    line.sender = sender;
    line.team = team;
    line.text = text;
    app.session.room_chat.push_back({line, at});
}

// A world on a windowless App over the synthetic folder with the HUD art: the local soldier
// (low on health, the rifle nearly empty) with an enemy ahead of the camera.
void begin_stage(Stage& stage) {
    HudStage& s = stage.make<HudStage>();
    fx::FolderBuilder b = fx::standard_client_folder();
    fx::add_hud_art(b);
    std::string error;
    if (!b.write(s.folder.path(), &error)) return;
    s.app = std::make_unique<lkv::App>(eng::DeviceKind::gles);
    lkv::App& app = *s.app;
    app.windowless = true;
    app.client_folder.set_folder(s.folder.path());
    app.now = kClock;
    app.render_size[0] = 1600;
    app.render_size[1] = 900;
    s.world = std::make_unique<lkv::GameWorld>(app);
    lkv::GameWorld& w = *s.world;
    w.clock_source = [&s] { return s.now; };
    w.sender = [](std::vector<uint8_t>, bool) {};
    w.ready = 1;
    w.room.mode = lkv::ModeTeamBattle;
    w.room.map = "arena";
    w.room.target = 5;
    w.room.minutes = 3;
    w.local_id = 1;
    w.team = 0;
    w.soldiers[1] = soldier(1, "Ash", 0, {0, 0, 0});
    w.soldiers[2] = soldier(2, "Birch", 1, {0, 0, 600});
    w.alive = 1;
    w.health = 24;
    w.slot_weapons = {weapon("m4a1"), weapon("glock23"),    weapon("m9"),
                      weapon("m67"),  lkv::kNoWeaponNumber, lkv::kNoWeaponNumber};
    w.magazine = {5, 12, 0, 2, 0, 0};
    w.reserve = {90, 36, 0, 1, 0, 0};
    w.slot = 0;
    w.slot_change_time = kClock - 1.85;  // fading out: the timer and the feed show through
    w.reload_left = 1.2f;
    w.time_left = 29.4f;
    w.round = 3;
    w.team_scores = {12, 7};
    w.camera.eye = {0, 160, 0};
    w.camera.setup(16.0f / 9);
    lkv::show_sample_kills(w, false);
    w.kill_effect_time = kClock - 0.02;
    w.hurt_time = kClock - 0.3;
    w.hurt_point = {900, 0, 100};
    lkv::DamageNumbers& n = w.damage_dealt[2];
    n.hits = {{22, 0, kClock - 0.9}, {25, 0, kClock - 0.5}, {88, 1, kClock - 0.05}};
    n.total = 135;
    n.last = kClock - 0.05;
    w.centre_lines.push_back({"Adrenaline", "Ash runs faster for ten seconds", kClock - 1});
    w.banner = "Hold the line";
    w.banner_time = kClock - 1;
    chat_line(app, 0, "Birch", 1, "they are at the bridge", kClock - 3);
    chat_line(app, 3, "Cedar", 0, "cover me", kClock - 2);
    chat_line(app, lkv::proto::ChatLocal, "", 2, "Your clan is online", kClock - 1);
}

void end_stage(Stage& stage) {
    reset_ui_globals();
    if (HudStage* s = stage.find<HudStage>()) {
        s->world.reset();
        if (s->app) s->app->device = nullptr;  // the shot's own device is not the App's
    }
    stage.drop<HudStage>();
}

// The frame's clock and canvas, and the App's art on the shot's device.
lkv::GameWorld* start_frame(Frame& f) {
    HudStage* found = f.stage.find<HudStage>();
    if (!found || !found->world) return nullptr;
    HudStage& s = *found;
    s.now = kClock + f.seconds;
    start_app_frame(f, *s.app, s.now);
    return s.world.get();
}

void draw_pieces(Frame& f) {
    lkv::GameWorld* w = start_frame(f);
    if (!w) return;
    const double now = f.stage.find<HudStage>()->now;
    lkv::draw_kill_feed(*w, now);
    lkv::draw_hit_zone(*w, now);
    lkv::draw_damage_numbers(*w, now);
    lkv::draw_aim(*w, now);
    lkv::draw_damage_arrow(*w, now);
    lkv::draw_status_panel(*w);
    lkv::draw_ammo(*w);
    lkv::draw_round_timer(*w);
    lkv::draw_match_chat(*w, now);
    lkv::draw_kill_effect(*w, now);
    lkv::draw_centre_banners(*w, now);
    lkv::draw_slot_bar(*w, now);
}

void draw_mission(Frame& f) {
    lkv::GameWorld* w = start_frame(f);
    if (!w) return;
    w->chat_open = 1;
    w->chat_scope = 2;
    lkv::draw_round_timer(*w);
    lkv::draw_match_chat(*w, f.stage.find<HudStage>()->now);
    lkv::draw_mission_panel(*w);
}

void begin_scope(Stage& stage) {
    begin_stage(stage);
    HudStage& s = *stage.find<HudStage>();
    if (!s.world) return;
    lkv::GameWorld& w = *s.world;
    w.slot_weapons[0] = weapon("psg1");
    w.scoped = 1;
}

void draw_scope(Frame& f) {
    lkv::GameWorld* w = start_frame(f);
    if (!w) return;
    lkv::draw_scope(*w);
    lkv::draw_aim(*w, f.stage.find<HudStage>()->now);  // nothing: the scope draws its own reticle
}

Scene stage_scene(const char* name, const char* about, void (*draw)(Frame&), void (*begin)(Stage&)) {
    return app_scene(name, about, draw, begin, end_stage);
}

}  // namespace

void add_scenes_hud(SceneList& out) {
    out.push_back(stage_scene("hud-pieces", "every match HUD piece from a staged world", draw_pieces, begin_stage));
    out.push_back(
        stage_scene("hud-mission", "the mission panel over the open clan chat entry", draw_mission, begin_stage));
    out.push_back(stage_scene("scope", "the sniper scope, framed, on a 16:9 screen", draw_scope, begin_scope));
}

}  // namespace ui_shot
