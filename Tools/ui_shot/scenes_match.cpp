// The match's HUD pass and screens from staged states on a windowless App (its world held as
// the App holds it), with the HUD art of the synthetic client folder: the live HUD ("hud"), the
// tour's sample death ("death"), a recording's spectator bar ("spectator"), the score board
// ("scores"), the result screen ("result"), the loading screen ("loading") and the report and
// vote dialogs with the vote banner ("report", "vote").
#include <imgui.h>

#include <memory>

#include "Engine/Render/device.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/ui_state.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/loadout.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/UI/Match/match_screens.h"
#include "Game/World/Match/game_world.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/hud_art.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/temp_folder.h"
#include "app_stage.h"
#include "shot.h"

namespace ui_shot {

namespace {

namespace ui = lkv::ui;
namespace fx = kv1::data::fixtures;

constexpr double kMatchClock = 200;

struct MatchStage {
    std::unique_ptr<lkv::App> app;
    lkv::GameWorld* world = nullptr;  // held by the App
    double now = kMatchClock;
};
// The client folder, written once for every scene the stage draws.
struct MatchFolder {
    std::unique_ptr<fx::TempFolder> folder;
};

const fx::TempFolder* match_folder(Stage& stage) {
    MatchFolder& kept = stage.get<MatchFolder>();
    if (!kept.folder) {
        auto folder = std::make_unique<fx::TempFolder>("ui_shot_match");
        fx::FolderBuilder b = fx::standard_client_folder();
        fx::add_hud_art(b);
        fx::add_lobby_pages(b);
        std::string error;
        if (!b.write(folder->path(), &error)) return nullptr;
        kept.folder = std::move(folder);
    }
    return kept.folder.get();
}

uint16_t weapon_number(const char* model) {
    const lkv::WeaponDef* def = lkv::weapon_by_model(model);
    return def ? def->wire_number() : lkv::kNoWeaponNumber;
}

lkv::GameWorld::Soldier& put(lkv::GameWorld& w, uint32_t id, const char* name, uint8_t team, uint16_t points,
                             uint16_t kills, uint16_t deaths, uint16_t ping) {
    lkv::GameWorld::Soldier& s = w.soldiers[id];
    s.id = id;
    s.name = name;
    s.team = team;
    s.alive = 1;
    s.health = 100;
    s.points = points;
    s.kills = kills;
    s.deaths = deaths;
    s.ping = ping;
    s.xp = 4000 * id;
    s.position = {float(id) * 150 - 600, 0, 900};
    s.body = std::make_shared<kv::Model>();
    return s;
}

// A team battle on the arena, three soldiers a side, the local soldier (Ash) wounded with the
// rifle up; the App in a room with them, on the match screen. Null when the folder was not written.
MatchStage* stage_match(Stage& stage) {
    MatchStage& s = stage.make<MatchStage>();
    const fx::TempFolder* folder = match_folder(stage);
    if (!folder) return nullptr;
    s.app = std::make_unique<lkv::App>(eng::DeviceKind::gles);
    lkv::App& app = *s.app;
    app.windowless = true;
    app.client_folder.set_folder(folder->path());
    app.loader_done = true;
    app.now = kMatchClock;
    app.screen_since = kMatchClock - 1;
    app.render_size[0] = 1600;
    app.render_size[1] = 900;
    app.fps = 61;
    app.settings.show_netgraph = true;
    lkv::install_lobby_screens(app);
    lkv::install_match_screens(app);
    auto made = std::make_unique<lkv::GameWorld>(app);
    lkv::GameWorld& w = *made;
    w.clock_source = [&s] { return s.now; };
    w.sender = [](std::vector<uint8_t>, bool) {};
    w.ready = 1;
    w.room.mode = lkv::ModeTeamBattle;
    w.room.map = "arena";
    w.room.target = 5;
    w.local_id = 1;
    w.team = 0;
    put(w, 1, "Ash", 0, 31, 6, 2, 45).badges = 0x0101;
    put(w, 2, "Birch", 1, 40, 8, 3, 95);
    put(w, 3, "Cedar", 0, 12, 2, 5, 170);
    put(w, 4, "Dune", 1, 22, 4, 4, 60).alive = 0;
    put(w, 5, "Elm", 0, 22, 4, 1, 30);
    put(w, 6, "Fir", 1, 5, 1, 6, 75);
    w.alive = 1;
    w.health = 64;
    w.slot_weapons = {weapon_number("m4a1"), weapon_number("glock23"), weapon_number("m9"),
                      weapon_number("m67"),  lkv::kNoWeaponNumber,    lkv::kNoWeaponNumber};
    w.magazine = {21, 12, 0, 2, 0, 0};
    w.reserve = {90, 36, 0, 1, 0, 0};
    w.time_left = 95.4f;
    w.round = 4;
    w.team_scores = {2, 1};
    w.camera.eye = {0, 160, 0};
    w.camera.setup(16.0f / 9);
    lkv::show_sample_kills(w, false);
    w.show_round_summary();
    w.round_end_time = kMatchClock - 2;  // the round panel fully in
    w.notice = "Your team holds the bridge";
    w.notice_time = kMatchClock - 1;
    app.world = std::move(made);
    s.world = &w;
    app.go(lkv::Screen::match);
    // The room the dialogs list: the five others, one an observer.
    lkv::proto::RoomState room;
    room.settings.mode = lkv::ModeTeamBattle;
    room.settings.map = "arena";
    const char* names[] = {"Ash", "Birch", "Cedar", "Dune", "Elm", "Fir"};
    for (uint32_t id = 1; id <= 6; ++id) {
        lkv::proto::RoomState::Seat seat;
        seat.peer = id;
        seat.code_name = names[id - 1];
        seat.team = id == 6 ? 3 : uint8_t((id + 1) % 2);
        room.seats.push_back(seat);
    }
    app.session.room_state = room;
    app.session.own_id = 1;
    return &s;
}

void begin_match(Stage& stage) { stage_match(stage); }

void end_match(Stage& stage) {
    reset_ui_globals();
    MatchStage* s = stage.find<MatchStage>();
    if (s && s->app) {
        s->app->world.reset();
        s->app->device = nullptr;  // the shot's own device is not the App's
    }
    stage.drop<MatchStage>();
}

lkv::App* start(Frame& f) {
    MatchStage* found = f.stage.find<MatchStage>();
    if (!found || !found->world) return nullptr;
    MatchStage& s = *found;
    s.now = kMatchClock + f.seconds;
    start_app_frame(f, *s.app, s.now);
    return s.app.get();
}

void draw_match_hud(Frame& f) {
    if (lkv::App* app = start(f)) lkv::draw_match_screen(*app);
}

void begin_death(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    s->world->room.mode = lkv::ModeTeamDeathmatch;
    s->world->fake_death();
    s->world->death_time = kMatchClock - 1.2;
}

// Down in a bomb round with the bomb set: spectating a teammate, the bomb timer above.
void begin_spectating_bomb(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    lkv::GameWorld& w = *s->world;
    w.round_winner = -1;
    w.round_result_forced = 0;
    w.kill_effect_time = -10;
    w.fake_death();
    w.death_time = kMatchClock - 4;
    w.watch_soldier(3);
    lkv::ModeEntry bomb;
    bomb.kind = 1;
    bomb.state = 2;
    bomb.seconds_left = 24.2f;
    w.mode_entries = {bomb};
}

void begin_spectator(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    lkv::GameWorld& w = *s->world;
    w.playback = 1;
    w.set_recording_view(1, 2);
    w.soldiers[2].held_weapon = weapon_number("m4a1");
    w.soldiers[2].health = 76;
}

void begin_scores(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    s->world->tour_score = 1;
    s->world->round_winner = -1;
    s->world->soldiers[2].name = "WWWWMMMMWWWWMMMM";  // as long as a code name goes, and wide
}

void begin_result(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    lkv::App& app = *s->app;
    lkv::GameWorld& w = *s->world;
    w.match_over = 1;
    w.result_text = "YOU WIN";
    lkv::proto::MatchOver over;
    lkv::proto::RewardLine mine;
    mine.soldier = 1;
    mine.xp = 340;
    mine.sp = 125;
    mine.ranked_up = true;
    mine.sp_pct = 150;
    mine.bags = 2;
    mine.dropped = 0;
    mine.levels_left = 3;
    mine.xp_capped = true;  // the longest status line, beside the button
    over.rewards = {mine};
    app.session.match_over = over;
    app.go(lkv::Screen::result);
}

// Horror Mode on This PC, which sends no reward lines: the humans (the local side) held two of the
// three rounds, as the match's messages say; the result as the world took it from them.
void begin_horror_result(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    lkv::App& app = *s->app;
    lkv::GameWorld& w = *s->world;
    w.room.mode = lkv::ModeHorror;
    w.team = 1;
    w.kill_effect_time = -10;
    for (const uint8_t winner : {1, 0, 1}) w.on_message(lkv::proto::encode(lkv::proto::RoundEnd{winner, 0, 0, 0}));
    lkv::proto::MatchOver over;
    over.winner = 2;
    app.session.match_over = over;
    w.on_message(lkv::proto::encode(over));
}

void draw_result(Frame& f) {
    if (lkv::App* app = start(f)) lkv::draw_result_screen(*app);
}

void begin_loading(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    s->world->ready = 0;
    s->world->load_fraction = 0.55f;
    s->app->go(lkv::Screen::loading);
}

void draw_loading(Frame& f) {
    if (lkv::App* app = start(f)) lkv::draw_loading_screen(*app);
}

void begin_report(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    s->world->kill_effect_time = -10;
    s->world->round_winner = -1;
    lkv::UiState& ui = *s->app->ui_state;
    ui.report_open = true;
    ui.report_target = 3;
    ui.report_name = "Cedar";
    ui.report_reason = 1;
    ui.report_text = "spam in the chat";
}

void draw_report(Frame& f) {
    lkv::App* app = start(f);
    if (!app) return;
    lkv::draw_match_screen(*app);
    lkv::report_modal(*app);
}

void begin_vote(Stage& stage) {
    MatchStage* s = stage_match(stage);
    if (!s) return;
    s->world->kill_effect_time = -10;
    s->world->round_winner = -1;
    lkv::App& app = *s->app;
    app.ui_state->vote_call_open = true;
    app.ui_state->vote_target = 5;
    lkv::VoteView& v = app.session.vote;
    v.shown = true;
    v.set_at = kMatchClock - 4;
    v.state.running = true;
    v.state.target = 2;
    v.state.target_name = "Birch";
    v.state.caller_name = "Elm";
    v.state.yes = 2;
    v.state.no = 1;
    v.state.needed = 3;
    v.state.voters = 5;
    v.state.seconds_left = 30;
    v.state.may_vote = true;
}

void draw_vote(Frame& f) {
    lkv::App* app = start(f);
    if (!app) return;
    lkv::draw_match_screen(*app);
    lkv::vote_call_modal(*app);
    lkv::draw_vote_banner(*app);
}

Scene match_scene(const char* name, const char* about, void (*draw)(Frame&), void (*begin)(Stage&)) {
    return app_scene(name, about, draw, begin, end_match);
}

}  // namespace

void add_scenes_match(SceneList& out) {
    out.push_back(match_scene("hud", "the whole HUD of a team battle, round panel and net graph up", draw_match_hud,
                              begin_match));
    out.push_back(match_scene("death", "the tour's sample death in a respawn mode", draw_match_hud, begin_death));
    out.push_back(match_scene("spectator", "a recording's spectator bar", draw_match_hud, begin_spectator));
    out.push_back(match_scene("spectating-bomb", "down in a bomb round, spectating, the bomb set", draw_match_hud,
                              begin_spectating_bomb));
    out.push_back(match_scene("scores", "the score board held by the tour", draw_match_hud, begin_scores));
    out.push_back(match_scene("result", "the result screen with the player's rewards", draw_result, begin_result));
    out.push_back(match_scene("result-horror", "Horror Mode's result on This PC, the humans' side the winner", draw_result,
                              begin_horror_result));
    out.push_back(match_scene("loading", "the loading screen half way", draw_loading, begin_loading));
    out.push_back(match_scene("report", "the report dialog over the match", draw_report, begin_report));
    out.push_back(match_scene("vote", "the vote dialog and a running vote's banner", draw_vote, begin_vote));
}

}  // namespace ui_shot
