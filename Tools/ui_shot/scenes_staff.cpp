// The staff panel's tabs as a Game Master of the server who is also a global Game Master sees
// them: Reports with one picked, Accounts with a card of this server, Channels with one being
// edited and the message of the day, Servers with one picked. The session is put in state by the
// server's own messages and by a web reply.
#include <imgui.h>

#include <memory>
#include <string>

#include "Engine/Render/device.h"
#include "Game/Client/App/app.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/theme.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/UI/Staff/staff.h"
#include "Game/UI/Staff/staff_logic.h"
#include "Game/Rules/rewards.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"
#include "shot.h"

namespace ui_shot {

namespace {

namespace ui = lkv::ui;
namespace pr = lkv::proto;

// The wall clock the session sees, in seconds. Staged times are offsets from it: 3600 for each
// older report, 5400 ahead for the end of a mute (90 minutes), 30 back for a fresh server beat.
constexpr int64_t kStaffWall = 1'700'000'000;

// begin_staff makes this with only the tab set, and stage_staff fills it on the first frame. The
// app's web client is wired to web, which is declared after app and so would be destroyed before
// it; end_staff therefore releases the app by hand first.
struct StaffShotState {
    kv1::data::fixtures::TempFolder folder{"ui_shot_staff"};
    std::unique_ptr<lkv::App> app;
    lkv::testing::FakeService web;
    ui::UiArt art;
    bool ready = false;
    // Either one of the panel's tabs or kCapsulesShot, which is no tab of its own and is turned
    // into one by fill_editors.
    int32_t tab = 0;
};

// The dimming behind modal windows is made transparent after the theme has set its colours, so the
// scene's clear colour shows unchanged around the panel.
void staff_style(ImGuiStyle& style) {
    ui::apply_theme(style);
    style.Colors[ImGuiCol_ModalWindowDimBg].w = 0;
}

// Encodes the message and dispatches the bytes as if they had come from the server. The session's
// own handlers then build the state, so the scenes also depend on encoding and handling agreeing.
template <class T>
void put(lkv::App& app, const T& m) {
    app.session.dispatch(pr::encode(m));
}

// Five reports with ids 30 to 34, each with another reason value. The first is the one picked and
// the only one with a note and a match number; only the fourth has state 1.
void fill_reports(lkv::App& app) {
    pr::StaffReportList list;
    const char* names[] = {"Bob", "Rook", "Vane", "Ashby", "Quill"};
    for (uint32_t i = 0; i < 5; ++i) {
        pr::StaffReport r;
        r.id = 30 + i;
        r.reporter = i == 1 ? "System" : "Ann (#3)";
        r.target = "#" + std::to_string(40 + i);
        r.target_name = names[i];
        r.reason = uint8_t(i);
        r.state = i == 3 ? 1 : 0;
        // Report i is i hours old. The arithmetic is signed and converted at the end: for i = 4 it
        // is 1,700,000,000 - 14,400 = 1,699,985,600.
        r.time = uint64_t(kStaffWall - 3600 * int64_t(i));
        r.note = i == 0 ? "Kept calling the other team names in the lobby and in the match, and would not stop "
                          "when asked to by three of us. He also left twice as soon as we lost a round."
                        : "";
        r.match = i == 0 ? 812 : 0;
        list.reports.push_back(r);
    }
    put(app, list);
    app.ui_state->selected_report = 30;
}

// The numbers are kept consistent with each other: 41 wins and 39 losses make the 80 matches.
void fill_card(lkv::App& app) {
    pr::StaffAccountCard card;
    card.account = "#42";
    card.code_name = "Bob";
    card.clan = "Owls";
    card.role = 0;
    card.xp = 12500;
    card.sp = 3400;
    card.kills = 310;
    card.deaths = 280;
    card.wins = 41;
    card.losses = 39;
    card.matches = 80;
    card.muted_until = uint64_t(kStaffWall + 5400);
    card.online = true;
    card.weapons = 6;
    card.forces = 2;
    card.items = 3;
    put(app, card);
    // The reason is text typed in the panel, not part of the card, so it goes into the UI state
    // directly.
    app.ui_state->action_reason = "abusive chat";
}

void fill_channels(lkv::App& app) {
    pr::ChannelList list;
    list.revision = 4;
    list.may_edit = true;
    const char* names[] = {"Training Room", "Free Channel 1", "Free Channel 2", "Clan War", "Staff"};
    const uint8_t kinds[] = {0, 5, 5, 3, 7};
    for (uint8_t i = 0; i < 5; ++i) {
        pr::ChannelInfo c;
        c.id = uint8_t(i + 1);
        c.name = names[i];
        c.kind = kinds[i];
        // Gives 0, 12, 24, 36 and 48 players, all below the capacity of 100.
        c.players = uint16_t(12 * i);
        c.capacity = 100;
        c.hidden = i == 4;
        c.entry_text = i == 0 ? "Below Sergeant" : "";
        c.order = uint8_t(i + 1);
        list.channels.push_back(c);
    }
    // A copy, so that the editor below is filled from the same channel that was sent: id 2, "Free
    // Channel 1".
    const pr::ChannelInfo second = list.channels[1];
    put(app, list);
    lkv::UiState& ui = *app.ui_state;
    ui.channel_editor.selected = second.id;
    // Loading fills the form from the channel. The two edits below must come after it, so that
    // they stand as unsaved changes on top of the loaded values.
    ui.channel_editor.load(ui.channel_form, lkv::channel_from_wire(second));
    ui.channel_form.modes = 0x5;
    ui.channel_editor.maps_text = "town, dock";
}

// Fetches the server list through the fake web service. The order is fixed: the session asks
// first, the fake then answers that request, and pump hands the reply to the session. stage_staff
// must have installed the fake before this runs.
void fill_servers(StaffShotState& s) {
    lkv::App& app = *s.app;
    app.session.global_staff_servers();
    const std::string beat = std::to_string(kStaffWall - 30);
    // Adjacent string literals are joined before any + is applied, so each + beat splices the time
    // between two finished pieces of JSON. Servers 1 and 2 get the fresh beat, server 3 has 0, and
    // server 4 has one 10,000,000 seconds old, about 115 days.
    s.web.answer(200, R"({"servers":[)"
                      R"({"id":1,"name":"This PC","owner":"gm","address":"127.0.0.1","port":27240,"tier":0,"state":0,"players":2,"last_beat":)" +
                          beat + R"(},)"
                      R"({"id":2,"name":"Fort Hollow","owner":"Ann","address":"10.0.0.7","port":27240,"tier":2,"state":0,"players":24,"last_beat":)" +
                          beat + R"(},)"
                      R"({"id":3,"name":"Old Quarry","owner":"","address":"10.0.0.9","port":27300,"tier":1,"state":1,"players":0,"last_beat":0},)"
                      R"({"id":4,"name":"Marsh","owner":"Rook","address":"10.0.0.11","port":27240,"tier":0,"state":0,"players":0,"last_beat":1690000000,"reach_note":"Its port did not answer from outside at the last three checks."}]})");
    app.session.client.pump();
    app.ui_state->staff_reports_asked = true;
    // This is the id of "Marsh", the one server with a reach note. The tier picked below, 1,
    // differs from the tier 0 it has.
    app.ui_state->staff_selected_server = 4;
    app.ui_state->tier_pick = 1;
    app.ui_state->server_reason = "Unreachable for a month";
}

// The editors' scenes: the capsule machine is the Shop tab's third page.
constexpr int32_t kCapsulesShot = 100 + lkv::TabShop;

// Stages the rewards and the shop in full for each of its four scenes; shot decides only which tab
// and page are shown.
void fill_editors(lkv::App& app, int32_t shot) {
    lkv::UiState& ui = *app.ui_state;
    lkv::RewardsConfig c = lkv::default_rewards_config();
    // The default events are removed so that just the five staged ones appear.
    c.events.clear();
    const uint8_t themes[] = {1, 2, 8, 5, 0};
    for (uint32_t i = 0; i < 5; ++i) {
        // Each event is built from a time 20 days before the staged clock, which is 1,728,000
        // seconds.
        lkv::RewardsConfig::Event e = lkv::builtin_event(themes[i], uint64_t(kStaffWall) - 86400 * 20);
        e.id = i + 1;
        e.enabled = i != 4;
        c.events.push_back(e);
    }
    // Forces exactly two quests whatever the built-in event came with, so that quests[1] below
    // exists.
    c.events[2].quests.resize(2);
    c.events[2].quests[1].goal = 3;
    c.events[2].quests[1].target = 5;
    app.session.staff_rewards = lkv::StaffRewards{c, uint64_t(kStaffWall)};
    app.session.staff_rewards_at = 0;
    // Set as though the panel had already asked, since the answer was put into staff_rewards
    // above.
    ui.rewards_edit.requested = true;
    ui.rewards_edit.selected_event = 2;
    ui.rewards_edit.selected_box = 0;
    lkv::ShopConfig shop = lkv::default_shop_config();
    shop.normalize();
    // Takes the first weapon the catalog has offers for, so no weapon number is fixed here. The
    // break keeps it to one entry; if none matched, the shop and the selection would stay as they
    // were.
    for (const lkv::WeaponDef& w : lkv::weapons()) {
        if (!lkv::catalog_offers(lkv::ShopWeapon, w.wire_number()).empty()) {
            ui.shop_edit.selected_ware = w.wire_number();
            shop.set_entry(lkv::ShopWeapon, w.wire_number(), true, lkv::rental_offers(w.price), true);
            break;
        }
    }
    lkv::ShopConfig::Capsule cap;
    cap.id = 1000;
    cap.name = "UZI Capsule";
    cap.picture = "gold uzi_cs.tga";
    cap.coins = 2;
    // The two prizes have weights 3 and 1, and each has a range of amounts: 500 to 1500 and 1 to
    // 3.
    lkv::ShopConfig::Prize sp;
    sp.kind = lkv::ShopConfig::PrizeSp;
    sp.lo = 500;
    sp.hi = 1500;
    sp.weight = 3;
    lkv::ShopConfig::Prize coins;
    coins.kind = lkv::ShopConfig::PrizeCoins;
    coins.lo = 1;
    coins.hi = 3;
    coins.weight = 1;
    cap.prizes = {sp, coins};
    // Put in front of any default capsules, so that index 0, selected below, is this one.
    shop.capsules.insert(shop.capsules.begin(), cap);
    pr::ShopState state;
    state.shop = shop;
    put(app, state);
    ui.shop_edit.shop_page = shot == kCapsulesShot ? 2 : 0;
    ui.shop_edit.selected_capsule = 0;
    // Replaces the value stage_staff wrote, because kCapsulesShot is 100 above the real tab number
    // and must not reach the panel.
    ui.staff_tab = shot == kCapsulesShot ? lkv::TabShop : shot;
}

// Builds a connected session without a server, then fills in the chosen tab. It returns false only
// when the client folder can't be written. The messages need the app, the clock and the fake web
// service in place, so those come first.
bool stage_staff(StaffShotState& s, const Frame& f) {
    std::string error;
    if (!kv1::data::fixtures::standard_client_folder().write(s.folder.path(), &error)) return false;
    ui::KitContext* kit = ui::kit_context();
    s.app = std::make_unique<lkv::App>(eng::DeviceKind::gles);
    // Constructing the App changes the current kit context. The shot's is put back before set_art,
    // so that the art lands in the context being drawn with.
    ui::set_kit_context(kit);
    lkv::App& app = *s.app;
    app.windowless = true;
    app.test_mode = true;
    app.client_folder.set_folder(s.folder.path());
    s.art.device = &f.device;
    s.art.client_folder = &app.client_folder;
    s.art.load_atlases(app.client_folder);
    ui::set_art(&s.art);
    lkv::install_staff_screens(app);
    app.session.local_clock = [] { return kStaffWall; };
    s.web.install(app.session.client);
    app.session.client.set_base("http://127.0.0.1:9/");
    // The connection and join steps are set by hand, as no handshake takes place; the welcome and
    // the profile then arrive as messages.
    app.session.state = lkv::Session::Connected;
    app.session.join_step = lkv::JoinReadySent;
    put(app, pr::Welcome{7, "Fort Hollow", "Welcome to Fort Hollow: be kind, play fair."});
    pr::Profile me;
    me.code_name = "Kestrel";
    me.role = 3;
    me.server_role = 2;
    me.global_role = 2;
    put(app, me);
    app.go(lkv::Screen::lobby);
    lkv::UiState& ui = *app.ui_state;
    ui.staff_open = true;
    // For the capsule scene this is not yet a real tab number; fill_editors corrects it below.
    ui.staff_tab = s.tab;
    ui.staff_reports_asked = true;  // the lists below are the server's answers
    // Only the shown tab gets its data, so a scene that switched tabs would find the others
    // unfilled.
    switch (s.tab) {
        case lkv::TabReports: fill_reports(app); break;
        case lkv::TabAccounts: fill_card(app); break;
        case lkv::TabChannels: fill_channels(app); break;
        case lkv::TabServers: fill_servers(s); break;
        case lkv::TabEvents:
        case lkv::TabRewards:
        case lkv::TabShop:
        case kCapsulesShot: fill_editors(app, s.tab); break;
        default: break;
    }
    return true;
}

void draw_staff(Frame& f) {
    ui::set_fonts(f.ui.fonts);
    ui::set_time(f.seconds);
    ui::fit_canvas(f.width, f.height, {});
    StaffShotState& s = *f.stage.find<StaffShotState>();
    if (f.index == 0) s.ready = stage_staff(s, f);
    if (!s.ready) return;
    // The app's own time is moved on before the panel is drawn, so it advances with the frames
    // while the wall clock stands still.
    s.app->now = f.seconds;
    lkv::staff_panel(*s.app);
}

void end_staff(Stage& stage) {
    ui::set_art(nullptr);
    ui::set_fonts(nullptr);
    ui::forget_timers("");
    if (StaffShotState* s = stage.find<StaffShotState>()) {
        ui::KitContext* kit = ui::kit_context();
        // Released while the fake web service still exists; the drop below then destroys the rest.
        s->app.reset();
        ui::set_kit_context(kit);
    }
    stage.drop<StaffShotState>();
    ui::set_time(0);
}

// Tab is an int32_t so that it can also carry kCapsulesShot. As a template argument it gives each
// scene a begin function that needs only the Stage.
template <int32_t Tab>
void begin_staff(Stage& stage) {
    stage.make<StaffShotState>().tab = Tab;
}

Scene staff_scene(const char* name, const char* about, void (*begin)(Stage&)) {
    Scene s;
    s.name = name;
    s.about = about;
    s.draw = draw_staff;
    s.frames = 4;
    s.style = staff_style;
    s.clear[0] = 40;
    s.clear[1] = 44;
    s.clear[2] = 48;
    s.width = 1280;
    s.height = 720;
    s.begin = begin;
    s.end = end_staff;
    return s;
}

}  // namespace

// Only the begin_staff argument changes what a scene stages; the name and the description are
// labels. A new tab also needs a case in stage_staff, or it opens without data.
void add_scenes_staff(SceneList& out) {
    out.push_back(staff_scene("staff-reports", "the staff panel's Reports tab with a report picked",
                              begin_staff<lkv::TabReports>));
    out.push_back(staff_scene("staff-accounts", "the staff panel's Accounts tab with a soldier of this server",
                              begin_staff<lkv::TabAccounts>));
    out.push_back(staff_scene("staff-channels", "the staff panel's Channels tab with a channel being edited",
                              begin_staff<lkv::TabChannels>));
    out.push_back(staff_scene("staff-servers", "the staff panel's Servers tab with a server picked",
                              begin_staff<lkv::TabServers>));
    out.push_back(staff_scene("staff-events", "the staff calendar with a weekly event picked",
                              begin_staff<lkv::TabEvents>));
    out.push_back(staff_scene("staff-rewards", "the staff rewards tab's Boxes page", begin_staff<lkv::TabRewards>));
    out.push_back(staff_scene("staff-shop", "the staff shop's Catalog page with a weapon picked",
                              begin_staff<lkv::TabShop>));
    out.push_back(staff_scene("staff-capsules", "the staff shop's capsule machine with a capsule picked",
                              begin_staff<kCapsulesShot>));
}

}  // namespace ui_shot
