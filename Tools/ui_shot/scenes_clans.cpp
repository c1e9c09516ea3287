// The clan windows of the social layer on a windowless App over the synthetic client folder with
// the lobby's art: the emblem maker with a made emblem and a layer selected ("clans-maker"), the
// clan page of an Owner ("clans-page"), and the ID card's record and weapons tabs
// ("clans-card-record", "clans-card-weapons").
#include <imgui.h>

#include <memory>

#include "Engine/Render/device.h"
#include "Game/Client/App/app.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/kit_context.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Social/social.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/lobby_pages.h"
#include "Tools/fixtures/temp_folder.h"
#include "app_stage.h"
#include "shot.h"

namespace ui_shot {

namespace {

namespace ui = lkv::ui;
namespace fx = kv1::data::fixtures;

// The scene's time starts from this fixed value and not from the machine's clock, so a frame 0.5 s
// in is at 1000.5 on every run.
constexpr double kClock = 1000;

// Lives in the Stage from begin() to end_stage(). The folder is declared before the App so that
// the App is destroyed first, while the files it was pointed at still exist. A null app means the
// folder could not be written.
struct ClanStage {
    fx::TempFolder folder{"ui_shot_clans"};
    std::unique_ptr<lkv::App> app;
    int kind = 0;  // 0 maker, 1 page, 2 card record, 3 card weapons
};

lkv::EmblemLayer layer(uint8_t shape, uint8_t x, uint8_t y, uint8_t w, uint8_t h, uint16_t turn, uint8_t r, uint8_t g,
                       uint8_t b, uint8_t flags = 0) {
    lkv::EmblemLayer l;
    l.shape = shape;
    l.x = x;
    l.y = y;
    l.width = w;
    l.height = h;
    l.rotation = turn;
    l.red = r;
    l.green = g;
    l.blue = b;
    l.flags = flags;
    return l;
}

// A shield with a ring, a star, a crossed pair of bolts and a skull.
lkv::Emblem made_emblem() {
    // The order matters to begin(), which selects the skull by its index: counted from zero it is
    // layer 5, and a layer put in before it would shift that. The two bolts mirror each other
    // about x 100, at 70 and 130 with turns 340 and 20.
    lkv::Emblem e;
    e.layers = {layer(23, 100, 100, 190, 190, 0, 26, 44, 96),      layer(23, 100, 100, 172, 172, 0, 224, 196, 110, 3),
                layer(1, 100, 86, 120, 120, 0, 202, 228, 80),      layer(25, 70, 96, 60, 110, 340, 244, 226, 80),
                layer(25, 130, 96, 60, 110, 20, 244, 226, 80, 0x10), layer(30, 100, 88, 70, 70, 0, 255, 255, 255),
                layer(15, 100, 150, 50, 50, 0, 220, 40, 36)};
    return e;
}

// An unknown model gives 0xffff, which the loadout's cast to int16_t turns into -1, the same value
// as the loadout's last entry.
uint16_t weapon(const char* model) {
    const lkv::WeaponDef* def = lkv::weapon_by_model(model);
    return def ? def->wire_number() : 0xffff;
}

// Builds the state that all four scenes share, then opens the one window that kind asks for. The
// stage is made before anything can fail, so draw_clans and end_stage find it even when there is
// no App in it.
void begin(Stage& stage, int kind) {
    ClanStage& s = stage.make<ClanStage>();
    s.kind = kind;
    // The lobby's art and the clan-mark pictures are all these windows show.
    fx::FolderBuilder b;
    for (int row = 0; row < 3; ++row) {
        for (const fx::PictureSpec& p : fx::standard_clan_marks(row)) b.add_entry(p.kind, p.archive, p.name, fx::picture_file(p));
    }
    fx::add_lobby_pages(b);
    b.add_entry(kv1::data::Kind::area, "area.kvf", "placeholder.txt", {'x'});
    std::string error;
    // Returning here leaves app null; draw_clans then draws nothing and end_stage only resets the
    // globals and drops the stage.
    if (!b.write(s.folder.path(), &error)) return;
    s.app = std::make_unique<lkv::App>(eng::DeviceKind::gles);
    lkv::App& app = *s.app;
    app.windowless = true;
    app.client_folder.set_folder(s.folder.path());
    app.clan_marks.load(app.client_folder);
    app.ui_art.load_atlases(app.client_folder);
    // The marks and the atlases were loaded directly above, so the App is told that its loading is
    // over.
    app.loader_done = true;
    app.now = kClock;
    app.render_size[0] = 1600;
    app.render_size[1] = 900;
    lkv::install_social_screens(app);
    lkv::proto::Profile me;
    me.code_name = "Ann";
    app.session.profile = me;
    app.session.web.code_name = "Ann";
    app.screen = lkv::Screen::lobby;
    lkv::UiState& ui = *app.ui_state;
    // Far beyond the scene's clock, which starts at 1000, so no frame ever reaches this time.
    ui.browsed_at = 1e12;

    lkv::proto::ClanState c;
    c.member = true;
    c.name = "Iron Owls";
    c.master = "Ann";
    c.notice = "Training on Thursdays, clan wars on Sundays.";
    c.founded = "2026-03-14";
    c.mark = made_emblem();
    c.my_rank = 4;
    c.open = false;
    c.wins = 31;
    c.losses = 12;
    c.draws = 3;
    c.points = 12480;
    c.rank = 7;
    const char* names[] = {"Ann", "Birch", "Cedar", "Dove", "Elm", "Fern"};
    for (int i = 0; i < 6; ++i) {
        lkv::proto::ClanMember m;
        m.name = names[i];
        // Ranks fall from 4 for Ann to 3, 2, 1 and 0, and Fern stays at 0. Without the min her
        // value would be -1, which uint8_t turns into 255.
        m.rank = uint8_t(i == 0 ? 4 : 4 - std::min(i, 4));
        m.xp = uint32_t(20000 * (6 - i));
        m.online = i % 2 == 0;
        // Each member joins a day (86400 s) after the one before, so Fern comes five days after
        // Ann.
        m.joined = 1'700'000'000 + uint64_t(i) * 86400;
        c.members.push_back(m);
    }
    app.session.clan = c;

    if (kind == 0) {
        lkv::Emblem mark = made_emblem();
        lkv::EmblemMaker::load(app, mark, 1);
        // Set after load(), as an index into the layers just handed over.
        ui.emblem.selected = 5;
    } else if (kind == 1) {
        ui.clans_open = true;
        ui.clan_tab = 0;
        // Has to be one of the names given to the members above; Cedar is the third, with rank 2
        // and online.
        ui.selected_member = "Cedar";
    } else {
        lkv::IdCard card;
        card.found = true;
        card.code_name = "Ann";
        card.clan = "Iron Owls";
        card.clan_mark = made_emblem();
        card.message = "Hold the bridge, then take the hill.";
        card.xp = 125000;
        card.online = true;
        card.room = 12;
        card.kills = 1834;
        card.deaths = 1211;
        card.wins = 201;
        card.losses = 143;
        card.headshots = 412;
        card.matches = 352;
        card.forfeits = 3;
        card.missions = 27;
        card.attended = 64;
        card.rounds = 1830;
        card.survived = 702;
        card.shots = 48211;
        card.hits = 13977;
        card.loadout = {int16_t(weapon("m4a1")), int16_t(weapon("glock23")), int16_t(weapon("m9")),
                        int16_t(weapon("m67")), int16_t(weapon("m67")), -1};
        app.session.id_card = card;
        ui.id_card_open = true;
        ui.id_card_name = "Ann";
        // Kind 2 shows tab 0, the record, and kind 3 shows tab 2, the weapons.
        ui.id_card_tab = kind == 2 ? 0 : 2;
    }
}

// A Scene holds plain function pointers that take only the Stage, so each kind needs a function of
// its own to carry its number.
void begin_maker(Stage& stage) { begin(stage, 0); }
void begin_page(Stage& stage) { begin(stage, 1); }
void begin_record(Stage& stage) { begin(stage, 2); }
void begin_weapons(Stage& stage) { begin(stage, 3); }

// The order matters. The UI's globals point into the App's art, so they are cleared while the App
// still exists; then the borrowed device is taken off it, and only then does drop() destroy it.
void end_stage(Stage& stage) {
    reset_ui_globals();
    ClanStage* s = stage.find<ClanStage>();
    if (s && s->app) s->app->device = nullptr;  // the shot's own device is not the App's
    stage.drop<ClanStage>();
}

void draw_clans(Frame& f) {
    ClanStage* s = f.stage.find<ClanStage>();
    if (!s || !s->app) return;
    lkv::App& app = *s->app;
    // The App and the UI get the same time, so what one stamps the other can compare.
    app.now = kClock + f.seconds;
    ui::set_kit_context(&app.ui_kit);
    ui::set_fonts(f.ui.fonts);
    ui::set_time(app.now);
    ui::fit_canvas(f.width, f.height, {});
    // begin() is given no device, so the art can be tied to one only here, on the first frame. The
    // clan marks and the sheets are in place before the art becomes the UI's.
    if (f.index == 0) {
        app.ui_art.device = &f.device;
        app.ui_art.client_folder = &app.client_folder;
        app.ui_art.clan_marks = &app.clan_marks;
        app.ui_art.upload_sheets(&f.device);
        ui::set_art(&app.ui_art);
    }
    app.draw_screen();
}

Scene clan_scene(const char* name, const char* about, void (*begin)(Stage&)) {
    Scene s = app_scene(name, about, draw_clans, begin, end_stage);
    // Replaces the three frames app_scene() sets; at 60 frames per second 14 frames last about
    // 0.23 s.
    s.frames = 14;  // the kit's windows fade in
    s.clear[0] = 30;
    s.clear[1] = 36;
    s.clear[2] = 40;
    return s;
}

}  // namespace

void add_scenes_clans(SceneList& out) {
    out.push_back(clan_scene("clans-maker", "the emblem maker on a made emblem, its skull selected", begin_maker));
    out.push_back(clan_scene("clans-page", "an Owner's clan page with its members", begin_page));
    out.push_back(clan_scene("clans-card-record", "the ID card's record tab with the clan's emblem", begin_record));
    out.push_back(clan_scene("clans-card-weapons", "the ID card's weapons tab, two throwing weapons", begin_weapons));
}

}  // namespace ui_shot
