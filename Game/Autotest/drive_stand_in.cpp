// STAND-IN for a player at the keyboard, under --drive (see autotest.h).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/stand_in_pages.h"
#include "Game/Autotest/autotest.h"
#include "Game/Autotest/drive_kit.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/sale.h"
#include "Game/Server/Core/server.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Kit/tour_sink.h"
#include "Game/UI/Match/hud_art.h"
#include "Game/UI/Match/hud_logic.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_install.h"

namespace lkv {

namespace {

enum TourStage : int32_t {
    kSignIn = 0,
    kCodeName = 1,
    kJoin = 2,
    kJoining = 3,
    kChannel = 4,
    kAskSignIn = 5,
    kLobby = 6,
    kMakeRoom = 7,
    kStart = 8,
    kLoading = 9,
    kPlaying = 10,
    kWalk = 11,
    kAim = 12,
    kShoot = 13,
    kDie = 14,
    kDead = 15,
    kEnding = 16,
    kRoomChat = 17,
    kRemoveServer = 18,
    kOptions = 19,
    kStaff = 20,
    kSocial = 21,
    kSocialRoom = 22,
    kScores = 23,
    kMenu = 24,
    kClans = 25,
    kShop = 26,
    // --watch, after the result: the recording kept, the room, the recordings page, the replay.
    kReplayKept = 27,
    kReplayMenu = 28,
    kReplayList = 29,
    kReplayWatch = 30,
    kReplaySeek = 31,
    kReplayOther = 32,
    kReplaySecond = 33,
    kMoney = 34,
};

// The shop road (--shop): each picture this long after its window or page came up.
constexpr double kShopSettle = 1.0;
// The capsule machine's picture while it shakes, and the box's once it is revealed.
constexpr double kShakeShot = 0.5, kRevealShot = 0.8, kBoxShot = 1.6;

// In the room, two chat lines typed after one click on the input, each sent with Enter; then the
// chat-mode list opened, its picture kept with the room's.
constexpr const char* kChatLines[] = {"first line from the tour", "second line from the tour"};
constexpr double kListShown = 1.0;
// Without an account, the sign-in form the join button opens: Hangul typed into its name field,
// then Escape (twice: the first lets go of the field) closes it. X has no keys for Hangul: the
// driver binds spare keys to them; the syllables still go one at a time, each checked in the
// field and, when a press went astray, taken back and typed again.
constexpr double kFormShown = 1.0;
constexpr const char* kHangulSyllables[] = {"\xed\x95\x9c", "\xea\xb8\x80"};
constexpr double kSyllableWait = 1.5;
constexpr int32_t kSyllableTries = 6;
// The server list's row menu stays this long before its picture and the pick.
constexpr double kMenuShown = 0.5;

// The room a match tour (--map) makes: Team Deathmatch, a short match and a few bots.
constexpr uint8_t kMatchMode = 1;
constexpr uint8_t kMatchMinutes = 2;
constexpr uint8_t kMatchBots = 4;
// How long the tour watches the bots' match before the soldier walks and shoots.
constexpr double kPlayTime = 20;
// With --watch the match is only played this long, then ended and watched again.
constexpr double kWatchPlayTime = 20;
// The score board's picture is kept once it has been up this long; the menu's likewise.
constexpr double kBoardShown = 0.3;

// After the bots' match, the soldier's walk and shots: W held this long, then the bots are lined
// up this far ahead and the view sweeps across their row from a little left of it in steps
// (degrees), a click of the fire button at each; the next step comes once the click has fired
// (a click that fired nothing, during a reload, is asked for again after a while). A sweep that
// sends no claim is tried again with the bots lined up afresh.
constexpr double kWalkTime = 1.5;
constexpr float kLineUp = 300;
constexpr double kLineUpWait = 1.2;
constexpr float kSweepStart = -8, kSweepStep = 3, kChest = 8;
constexpr int32_t kSweepSteps = 19;
constexpr double kClickWait = 2.5;
constexpr int32_t kSweeps = 4;

// Then the soldier's death: the bots line up again and his enemies among them fire (asked again
// after a while, say when all of them were down); his view is kept this long after he fell, well
// inside the respawn delay; then the match is ended on This PC and the result screen's picture
// kept.
constexpr double kFireWait = 4;
constexpr int32_t kFireTries = 5;
constexpr double kDeadView = 1.2;

// A hang guard: a stage that makes no progress for this long ends the tour.
constexpr double kStageLimit = 120;
// Input that brought nothing about in this long is asked for again (a hang guard as well: the
// driver's events normally land within a few frames).
constexpr double kInputLimit = 20;
// A modal grows into place over a fifth of a second: its fields are clicked once it has settled.
constexpr double kFormSettle = 0.5;

void next_stage(App& app, int32_t stage) {
    app.pages.tour_stage = stage;
    app.pages.tour_since = app.now;
    app.pages.tour_tries = 0;
    app.pages.tour_input_at = -1;
}

void finish(App& app, bool ok, const std::string& text) {
    eng::log::print(ok ? eng::log::info : eng::log::error, "Tour: %s%s (on the %s screen)",
                    ok ? "" : "FAIL: ", text.c_str(), screen_name(app.screen));
    app.autotest_done = true;
    if (app.options.shot.empty()) {
        app.screenshot_name = screen_name(app.screen);
        app.quit = true;
    }
}

// The control drawn this frame under that name, or null.
const ui::TourSpot* drawn(const App& app, const std::string& name) {
    const ui::TourSpots& spots = ui::tour_spots();
    auto it = spots.find(name);
    return it != spots.end() && it->second.frame == app.frame_count ? &it->second : nullptr;
}

// Asks the driver for a click on the control (which must be drawn this frame).
void click(App& app, const std::string& name) {
    const ui::TourSpot* s = drawn(app, name);
    eng::log::print(eng::log::info, "Tour: click %d %d (%s)", int(s->x), int(s->y), name.c_str());
}

// Asks the driver for a click of the right button on the control (drawn this frame).
void right_click(App& app, const std::string& name) {
    const ui::TourSpot* s = drawn(app, name);
    eng::log::print(eng::log::info, "Tour: right-click %d %d (%s)", int(s->x), int(s->y), name.c_str());
}

// Asks the driver to type into the control that has the keyboard: "user", "password" (both
// the driver's own, so the password never reaches the log) or "text " and the text itself.
void type(const char* what) { eng::log::print(eng::log::info, "Tour: type %s", what); }

// True when input was asked for and is still awaited; after kInputLimit it is no longer.
bool awaiting(App& app) {
    StandInPages& p = app.pages;
    if (p.tour_input_at < 0) return false;
    if (app.now - p.tour_input_at < kInputLimit) return true;
    p.tour_input_at = -1;
    return false;
}

// With --drive, one picture of each screen the tour passes, once it has settled there.
void keep_pictures(App& app) {
    StandInPages& p = app.pages;
    const uint32_t bit = 1u << uint32_t(app.screen);
    // The boot screen hands over after a second: its picture is taken sooner; the loading page
    // may pass in less.
    const double settle = app.screen == Screen::boot ? 0.5 : app.screen == Screen::loading ? 0.0 : 1.0;
    if (app.options.drive.empty() || (p.shots & bit) != 0 || app.now - app.screen_since < settle) return;
    if (app.screen == Screen::boot && !app.ui_art.uploaded) return;
    // The menus' soldiers are in the picture once built (a slow machine gets 10 s).
    if (app.model_stage && app.model_stage->busy() && app.now - app.screen_since < 10) return;
    if (!app.screenshot_name.empty()) return;
    p.shots |= bit;
    app.screenshot_name = screen_name(app.screen);
}

// A kill in the match's feed that is not fading yet: the pictures that show the feed wait for one.
bool kill_feed_shown(App& app) {
    const GameWorld* w = match_world(app);
    if (!w) return false;
    const std::vector<match_hud::FeedPlace> lines = match_hud::place_feed(w->kill_feed, match_hud::world_clock(*w));
    return std::any_of(lines.begin(), lines.end(), [](const match_hud::FeedPlace& l) { return l.fade >= 1; });
}

// With --drive, the match tour's own pictures: the match's first frame ("match_first") and the
// first frame after the soldier's first shot with a kill in the feed, not fading ("match_shooting":
// the bots' kills come when they come, and a line lives seven seconds); the view while dead
// ("match_dead") is kept by its stage.
void keep_play_picture(App& app, uint32_t shots) {
    StandInPages& p = app.pages;
    if (app.options.drive.empty() || !app.screenshot_name.empty()) return;
    if (!(p.play_shots & 1)) {
        p.play_shots |= 1;
        app.screenshot_name = "match_first";
    } else if (!(p.play_shots & 2) && shots > 0 && kill_feed_shown(app)) {
        p.play_shots |= 2;
        app.screenshot_name = "match_shooting";
    }
}

// The form fields the match tour sets, as one text to notice a change by.
std::string form_text(const RoomSettings& f) {
    return std::to_string(f.mode) + "/" + std::to_string(int(f.no_sniper)) + "/" + f.map + "/" +
           std::to_string(f.minutes) + "/" + std::to_string(f.bots);
}

// The stepper arrow that brings the form one step nearer the match tour's room; empty when it
// is there.
std::string next_form_step(const RoomSettings& f, const std::string& map) {
    if (f.mode != kMatchMode || f.no_sniper) return "Game type >";
    if (f.map != map) return "Map >";
    if (f.minutes != kMatchMinutes) return f.minutes > kMatchMinutes ? "Time <" : "Time >";
    if (f.bots != kMatchBots) return "AI Bots >";
    return {};
}

// Asks the driver to hold, let go of or press (hold for a moment) a key, by its X name.
void key(const char* what, const char* name) { eng::log::print(eng::log::info, "Tour: %s %s", what, name); }

// Asks the driver to move the pointer by this many degrees of the view to the right and down (the
// relative motion the match reads while it holds the pointer).
void turn(const App& app, float right, float down = 0) {
    const float sensitivity = app.settings.sensitivity > 0.01f ? app.settings.sensitivity : 1.0f;
    const float invert = app.settings.invert_mouse ? -1.0f : 1.0f;
    eng::log::print(eng::log::info, "Tour: turn %d %d", int(std::lround(right / (sensitivity * 0.066f))),
                    int(std::lround(invert * down / (sensitivity * 0.066f))));
}

// The walk-and-shoot figures of the match world.
void log_figures(const MatchWorldBase::PlayFigures& f) {
    eng::log::print(eng::log::info, "Tour: walked %.0f cm, fired %u shots, sent %u claims", double(f.walked),
                    unsigned(f.shots), unsigned(f.claims));
}

// Lines the bots up ahead of the local soldier, on the server on This PC; false elsewhere. When
// `firing`, his enemies among them shoot at him.
bool line_up_bots(App& app, bool firing = false) {
    if (!app.local_server) return false;
    app.local_server->queue_bot_lineup(app.session.own_id, kLineUp, firing);
    return true;
}

// One step of the sweep: the turn, then the click, whose shots show the turn was made.
void sweep_step(App& app, float degrees, float down, uint32_t shots) {
    turn(app, degrees, down);
    eng::log::print(eng::log::info, "Tour: fire");
    app.pages.tour_shots = shots;
    app.pages.tour_input_at = app.now;
}

bool shot_taken(const App& app, Screen screen) {
    return app.options.drive.empty() || (app.pages.shots & (1u << uint32_t(screen))) != 0;
}

void asked(App& app) {
    app.pages.tour_input_at = app.now;
    app.pages.tour_tries += 1;
}

// The sign-in form's steps (tour_step 0..4): the form seen; its picture and the name field
// clicked; the syllables typed one by one; the picture with the Hangul and Escape pressed; the
// form closed.
void sign_in_form_steps(App& app) {
    StandInPages& p = app.pages;
    UiState& ui = *app.ui_state;
    switch (p.tour_step) {
        case 0:
            eng::log::print(eng::log::info, "Tour: asked to sign in before joining");
            p.tour_step = 1;
            p.tour_since = app.now;
            p.tour_input_at = -1;
            break;
        case 1:
            if (app.now - p.tour_since > kFormShown && drawn(app, "Account") && app.screenshot_name.empty()) {
                app.screenshot_name = "signin";
                click(app, "Account");
                p.tour_step = 2;
                p.tour_typed = 0;
                p.tour_tries = 0;
                p.tour_input_at = -1;
            }
            break;
        case 2: {
            const int32_t count = int32_t(std::size(kHangulSyllables));
            std::string typed;
            for (int32_t i = 0; i < p.tour_typed; ++i) typed += kHangulSyllables[i];
            if (p.tour_typed == count) {
                eng::log::print(eng::log::info, "Tour: typed Hangul into the sign-in form");
                p.tour_step = 3;
                p.tour_since = app.now;
                break;
            }
            if (ui.signin_user == typed + kHangulSyllables[p.tour_typed]) {
                p.tour_typed += 1;
                p.tour_tries = 0;
                p.tour_input_at = -1;
                break;
            }
            if (p.tour_input_at >= 0 && app.now - p.tour_input_at < kSyllableWait) break;
            if (p.tour_tries >= kSyllableTries) {
                finish(app, false, "the sign-in form's name field holds \"" + ui.signin_user + "\"");
                break;
            }
            if (!ImGui::GetIO().WantTextInput) break;  // the click on the field is still to come
            // A missed lending typed nothing or something else: that is taken back first.
            if (ui.signin_user == typed) type((std::string("text ") + kHangulSyllables[p.tour_typed]).c_str());
            else key("press", "BackSpace");
            p.tour_tries += 1;
            p.tour_input_at = app.now;
            break;
        }
        case 3:
            // A frame or two with the whole word drawn, then its picture and Escape.
            if (app.now - p.tour_since > 0.3 && app.screenshot_name.empty()) {
                app.screenshot_name = "signin_hangul";
                key("press", "Escape");
                key("press", "Escape");
                p.tour_step = 4;
                p.tour_input_at = app.now;
            }
            break;
        default:
            if (!ui.signin_open) finish(app, true, "Escape closed the sign-in form");
            else if (!awaiting(app)) finish(app, false, "Escape did not close the sign-in form");
            break;
    }
}

// The first server the player added, or null.
const ServerEntry* first_added(const App& app) {
    for (const ServerEntry& e : app.session.servers) {
        if (e.user_added) return &e;
    }
    return nullptr;
}

// --remove-server (tour_step 0..3): the list's picture and the added server's answer; the right
// click on its row; the menu's picture and the click on "Remove this server"; the server gone
// from the list and the settings.
void remove_server_steps(App& app) {
    StandInPages& p = app.pages;
    if (app.screen != Screen::servers || !shot_taken(app, Screen::servers)) return;
    const ServerEntry* added = first_added(app);
    switch (p.tour_step) {
        case 0:
            if (!added) {
                finish(app, true, "the list holds no server the player added");
            } else if (added->answered && drawn(app, "row:" + added->name)) {
                eng::log::print(eng::log::info, "Tour: %s at %s answered", added->name.c_str(),
                                added->address_text().c_str());
                p.tour_server = added->address_text();
                right_click(app, "row:" + added->name);
                p.tour_step = 1;
                asked(app);
            }
            break;
        case 1:
            if (drawn(app, "Remove this server")) {
                p.tour_step = 2;
                p.tour_since = app.now;
            } else if (!awaiting(app)) {
                finish(app, false, "the right click opened no menu with \"Remove this server\"");
            }
            break;
        case 2:
            // The menu settled on screen: its picture, then the pick.
            if (app.now - p.tour_since > kMenuShown && app.screenshot_name.empty() && drawn(app, "Remove this server")) {
                app.screenshot_name = "servers_menu";
                click(app, "Remove this server");
                p.tour_step = 3;
                asked(app);
            }
            break;
        default: {
            const std::vector<ServerEntry>& list = app.session.servers;
            const bool listed = std::any_of(list.begin(), list.end(), [&](const ServerEntry& e) {
                return e.user_added && e.address_text() == p.tour_server;
            });
            const std::vector<SavedServer>& saved_list = app.settings.servers;
            const bool saved = std::any_of(saved_list.begin(), saved_list.end(), [&](const SavedServer& s) {
                const std::optional<ServerEntry> e = server_entry_from_saved(s);
                return e && e->address_text() == p.tour_server;
            });
            if (!listed && !saved) finish(app, true, "removed the server at " + p.tour_server);
            else if (!awaiting(app)) finish(app, false, "the server at " + p.tour_server + " is still listed");
            break;
        }
    }
}


// --options (tour_step 0..16): Options opened from the servers page; the Display page's picture
// and the field of view dragged; the Crosshair page's picture; seven clicks on the Graphics
// header and the Fidelity page's picture; the keys page's picture, a click on Reload's plate and
// K pressed; a chat macro typed; back on the Display page the renderer stepped; OK; the restart
// question's picture and "Restart now". Started again by that restart (--restarted), it opens
// Options once more and logs what the dialog shows.
constexpr const char* kTourMacro = "gg from the tour";
constexpr double kPageShown = 0.5;

void options_steps(App& app) {
    StandInPages& p = app.pages;
    UiState& ui = *app.ui_state;
    const Settings& e = ui.settings_edit;
    if (app.screen != Screen::servers || !shot_taken(app, Screen::servers)) return;
    // What the last input should bring about has shown for a while (pictures wait for it, so that
    // a window has faded in and a tab has been drawn chosen).
    const auto settled = [&]() {
        if (p.tour_input_at >= 0) {
            p.tour_input_at = -1;
            p.tour_since = app.now;
        }
        return app.now - p.tour_since > kPageShown && app.screenshot_name.empty();
    };
    // One input, then the next step once what it should bring about shows.
    const auto ask = [&](const std::string& name, int32_t next) {
        if (!drawn(app, name)) return;
        click(app, name);
        p.tour_step = next;
        p.tour_since = app.now;
        asked(app);
    };
    const auto picture = [&](const char* name) { app.screenshot_name = name; };
    const auto lost = [&](const char* what) {
        if (!awaiting(app)) finish(app, false, what);
    };
    switch (p.tour_step) {
        case 0:
            if (!awaiting(app)) ask("Options", 1);
            break;
        case 1:
            if (!ui.options_open || !drawn(app, "Field of view")) {
                lost("the Options button opened no dialog");
            } else if (app.options.restarted) {
                if (!settled()) break;
                eng::log::print(eng::log::info,
                                "Tour: Options reopened on tab %d page %d: field of view %.0f, Reload %s, macro 1 "
                                "\"%s\", renderer %d",
                                int(ui.options_tab), int(ui.options_tab == 0 ? ui.system_page : ui.controls_page),
                                double(e.fov), eng::key_name(e.bindings[9]).c_str(), e.macros[0].c_str(),
                                int(e.renderer));
                picture("options_reopened");
                p.tour_step = 16;
            } else if (settled()) {
                picture("options_display");
                ask("Field of view", 2);
            }
            break;
        case 2:
            if (e.fov != app.settings.fov) ask("page:Crosshair", 3);
            else lost("the drag did not move the field of view");
            break;
        case 3:
            if (ui.system_page == 4 && settled()) {
                picture("options_crosshair");
                ask("page:Graphics", 4);
                p.tour_tries = 0;
            } else if (ui.system_page != 4) {
                lost("the Crosshair tab did not open");
            }
            break;
        case 4:
            // Seven clicks on the header, each once the last has counted.
            if (ui.system_page == 5) {
                p.tour_step = 5;
                p.tour_since = app.now;
            } else if (ui.system_page == 1 && ui.fidelity_clicks == p.tour_tries && drawn(app, "Graphics header")) {
                click(app, "Graphics header");
                p.tour_tries += 1;
                p.tour_input_at = app.now;
            } else {
                lost("the clicks on the Graphics header did not count");
            }
            break;
        case 5:
            if (settled()) {
                eng::log::print(eng::log::info, "Tour: Fidelity found after %d clicks", int(p.tour_tries));
                picture("options_fidelity");
                ask("tab:controls", 6);
            }
            break;
        case 6:
            if (ui.options_tab == 1 && ui.controls_page == 0 && settled()) {
                picture("options_keys");
                ask("key:Reload", 7);
            } else if (ui.options_tab != 1) {
                lost("the controls tab did not open");
            }
            break;
        case 7:
            if (ui.key_capture == 9 && app.now - ui.capture_started > 0.4) {
                key("press", "k");
                p.tour_step = 8;
                asked(app);
            } else if (ui.key_capture != 9) {
                lost("the click on Reload's plate started no capture");
            }
            break;
        case 8:
            if (ui.key_capture < 0 && e.bindings[9] == 'K') ask("tab:macro", 9);
            else lost("K did not bind to Reload");
            break;
        case 9:
            if (ui.options_tab == 2) ask("macro:1", 10);
            else lost("the chat tab did not open");
            break;
        case 10:
            if (ImGui::GetIO().WantTextInput) {
                type((std::string("text ") + kTourMacro).c_str());
                p.tour_step = 11;
                asked(app);
            } else {
                lost("the click on the first macro gave it no keyboard");
            }
            break;
        case 11:
            if (e.macros[0] == kTourMacro) ask("tab:system", 12);
            else lost("the macro was not typed");
            break;
        case 12:
            if (ui.options_tab == 0) ask("page:Display", 13);
            else lost("the system tab did not open");
            break;
        case 13:
            if (ui.system_page == 0) ask("Renderer >", 14);
            else lost("the Display page did not open");
            break;
        case 14:
            if (e.renderer != app.settings.renderer) ask("OK", 15);
            else lost("the renderer did not step");
            break;
        case 15:
            if (ui.renderer_restart_open && drawn(app, "Restart now")) {
                if (settled()) {
                    picture("options_restart");
                    ask("Restart now", 16);
                }
            } else {
                lost("OK with another renderer asked no question");
            }
            break;
        default:
            if (app.options.restarted) {
                if (app.screenshot_name.empty()) finish(app, true, "Options showed the settings the restart kept");
            } else if (!app.last_restart_arguments.empty()) {
                finish(app, true, "Restart now asked for a restart");
            } else {
                lost("Restart now asked for no restart");
            }
            break;
    }
}

// The shop road, from the channel list (tour_step 0..17): the Weapon Shop, a weapon rented
// through the buy dialog, the weapon inventory, the capsule machine turned, the Gift tab with a
// reward box opened, and the REWARDS window with today's reward collected; a picture of each.
void shop_steps(App& app) {
    StandInPages& p = app.pages;
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    auto step = [&](int32_t n) {
        p.tour_step = n;
        p.tour_since = app.now;
        p.tour_tries = 0;
        p.tour_input_at = -1;
    };
    // Clicks the control once it is drawn, again when nothing came of it.
    auto press = [&](const char* name) {
        if (awaiting(app) || !drawn(app, name)) return;
        if (p.tour_tries >= 3) {
            finish(app, false, std::string("the shop's ") + name + " did not answer");
            return;
        }
        click(app, name);
        asked(app);
    };
    // Keeps the picture once the page or window has settled; true in the frame it does.
    auto picture = [&](const char* name, double after) {
        if (app.now - p.tour_since < after || !app.screenshot_name.empty()) return false;
        app.screenshot_name = name;
        return true;
    };
    const CapsuleTurn& turn = ui.capsule_turn;
    switch (p.tour_step) {
        case 0:  // the menu bar's Weapon Shop
            if (app.screen == Screen::shop && ui.shop_page == 0) step(1);
            else press("bar:1");
            break;
        case 1:
            if (ui.buy_ware >= 0) {
                p.tour_ware = ui.buy_ware;
                step(2);
            } else {
                press("Weapon to rent");
            }
            break;
        case 2:  // the buy dialog: its picture, then its first offer (a rental) confirmed
            if (picture("shop_buy", kShopSettle)) step(3);
            break;
        case 3:
            if (ui.buy_ware < 0) step(4);
            else press("Buy confirm");
            break;
        case 4:  // rented: the weapon inventory
            if (s.owns_weapon(uint16_t(p.tour_ware))) {
                if (app.screen == Screen::shop && ui.shop_page == 2) {
                    eng::log::print(eng::log::info, "Tour: rented weapon %d", int(p.tour_ware));
                    step(5);
                } else {
                    press("bar:3");
                }
            } else if (app.now - p.tour_since > kInputLimit) {
                finish(app, false, "the weapon rented never reached the inventory");
            }
            break;
        case 5:
            if (picture("shop_weapons", kShopSettle)) step(6);
            break;
        case 6:  // the Item Shop, then its Capsule tab
            if (app.screen == Screen::shop && ui.shop_page == 3) step(7);
            else press("bar:2");
            break;
        case 7:
            if (ui.shop_page == 4) step(8);
            else press("Capsule tab");
            break;
        case 8:
            if (turn.shaking()) step(9);
            else press("Turn it");
            break;
        case 9:  // shaking, then revealed
            if (turn.started >= 0 && turn.revealed < 0) {
                if (p.tour_tries == 0 && picture("capsule_shaking", kShakeShot)) p.tour_tries = 1;
            } else if (turn.revealed >= 0 && p.tour_tries == 1) {
                if (app.now - turn.revealed >= kRevealShot && app.screenshot_name.empty()) {
                    app.screenshot_name = "capsule_revealed";
                    eng::log::print(eng::log::info, "Tour: the capsule held: %s", turn.result ? turn.result->text.c_str() : "");
                    step(10);
                }
            } else if (turn.started < 0) {
                finish(app, false, "the capsule turn ended without its prize");
            }
            break;
        case 10:
            if (turn.started < 0) step(11);
            else press("Capsule close");
            break;
        case 11:  // the inventory, then its Gift tab
            if (app.screen == Screen::shop && ui.shop_page == 2) step(12);
            else press("bar:3");
            break;
        case 12:
            if (ui.inventory_tab == 3) step(13);
            else press("Gift tab");
            break;
        case 13:
            if (s.rewards && picture("shop_gifts", kShopSettle)) step(14);
            break;
        case 14:
            if (s.box_result) step(15);
            else press("Open a box");
            break;
        case 15:  // the box shakes, then shows its prize
            if (!s.box_result) {
                step(16);
            } else if (p.tour_tries == 0) {
                if (ui.box_anim_start >= 0 && app.now - ui.box_anim_start >= kBoxShot && app.screenshot_name.empty()) {
                    app.screenshot_name = "box_reveal";
                    eng::log::print(eng::log::info, "Tour: the box held %s", s.box_result->text.c_str());
                    p.tour_tries = 1;
                }
            } else if (app.screenshot_name.empty()) {
                press("Box close");
            }
            break;
        case 16:  // the REWARDS window, its picture, then today's reward
            if (ui.rewards_open && s.rewards) step(17);
            else press("Rewards");
            break;
        default:
            if (s.rewards && s.rewards->signed_today) {
                finish(app, true, "rented a weapon, turned a capsule, opened a box and collected today's reward");
            } else if (p.tour_tries == 0) {
                if (picture("rewards", kShopSettle)) p.tour_tries = 1;
            } else if (p.tour_tries >= 1 && app.screenshot_name.empty()) {
                press("Collect today's");
            }
            break;
    }
}

}  // namespace

namespace {

// --staff: from the lobby into the staff panel (tour_step 0..): F9 opens it on Reports; once the
// second soldier's report is listed it is picked (the tab's picture) and marked actioned; the
// Channels tab makes a channel with New and Save (its picture once the server lists it); the
// Servers tab's picture; on the Accounts tab "bob" is found on this server and kicked, then found
// on every server and muted there (the tab's picture).
void keep_staff_picture(App& app, const char* name, int32_t next) {
    if (!app.screenshot_name.empty() || app.now - app.pages.tour_since < 1.0) return;
    app.screenshot_name = name;
    app.pages.tour_step = next;
    app.pages.tour_since = app.now;
    app.pages.tour_input_at = -1;
    app.pages.tour_tries = 0;
}

void staff_step(App& app, int32_t step) {
    app.pages.tour_step = step;
    app.pages.tour_since = app.now;
    app.pages.tour_input_at = -1;
    app.pages.tour_tries = 0;
}

void click_once(App& app, const char* name) {
    if (awaiting(app) || !drawn(app, name)) return;
    if (app.pages.tour_tries >= 3) {
        finish(app, false, std::string("the staff panel's ") + name + " did not answer");
        return;
    }
    click(app, name);
    asked(app);
}

bool bob_in_lobby(const Session& s) {
    for (const auto& [id, u] : s.soldiers) {
        if (u.code_name == "Bob") return true;
    }
    return false;
}

// The editors (tour_step 17..): a calendar event made from the template and saved (the
// calendar's picture), the Rewards tab's picture, the second weapon's for-good price typed as twice
// the catalog's and made "Rentable 7 / 30 / 90 days" and saved (the Catalog's picture), a capsule
// made for the machine's picture and undone; then another event, whose save the stand-in refuses (the test makes it answer as it answers a
// global Moderator): the edits stay.
size_t staff_events_saved(const Session& s) { return s.staff_rewards ? s.staff_rewards->config.events.size() : 0; }

int32_t staff_shop_ware(const UiState& ui) { return ui.shop_edit.selected_ware; }

// The for-good price the tour gives the weapon: twice the catalog's.
uint32_t staff_new_base(int32_t ware) {
    if (ware < 0) return 0;
    uint32_t price = 0;
    for (const ShopConfig::Offer& o : catalog_offers(ShopWeapon, uint16_t(ware))) {
        if (o.days == 0) price = o.price;
    }
    return price * 2;
}

uint32_t for_good_of(const ShopConfig& shop, int32_t ware) {
    if (ware < 0) return 0;
    for (const ShopConfig::Offer& o : sale_of(shop, ShopWeapon, uint16_t(ware)).offers) {
        if (o.days == 0) return o.price;
    }
    return 0;
}

void staff_editor_steps(App& app) {
    StandInPages& p = app.pages;
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    UiState::RewardsEditState& cal = ui.rewards_edit;
    UiState::ShopEditState& shop = ui.shop_edit;
    switch (p.tour_step) {
        case 17:
            if (ui.staff_tab == 3 && cal.present && s.staff_rewards) staff_step(app, 18);
            else if (ui.staff_tab != 3) click_once(app, "staff tab Events");
            break;
        case 18:
            if (cal.dirty && cal.copy.events.size() == staff_events_saved(s) + 1) staff_step(app, 19);
            else click_once(app, "staff new event");
            break;
        case 19:
            if (!cal.dirty && cal.saving == 0 && s.rewards_save.ok && s.rewards_save.answered == s.rewards_save.sent) {
                eng::log::print(eng::log::info, "Tour: staff: the calendar is saved with %zu events",
                                staff_events_saved(s));
                staff_step(app, 20);
            } else if (!cal.refusal.empty()) {
                finish(app, false, "the calendar's save was refused: " + cal.refusal);
            } else if (cal.saving == 0) {
                click_once(app, "staff rewards save");
            }
            break;
        case 20: keep_staff_picture(app, "staff_events", 21); break;
        case 21:
            if (ui.staff_tab == 4 && cal.present) keep_staff_picture(app, "staff_rewards", 22);
            else if (ui.staff_tab != 4) click_once(app, "staff tab Rewards");
            break;
        case 22:
            if (ui.staff_tab == 5 && shop.present) staff_step(app, 23);
            else if (ui.staff_tab != 5) click_once(app, "staff tab Shop");
            break;
        case 23:
            if (staff_shop_ware(ui) >= 0 && for_good_of(shop.copy, staff_shop_ware(ui)) > 0) staff_step(app, 24);
            else click_once(app, "staff shop ware 2");  // the service's own shop sells the first for good only
            break;
        case 24: {
            // The for-good price typed over (to its end, the digits taken back, the new ones):
            // twice the catalog's, since the server lifts prices below the service's own.
            const uint32_t base = staff_new_base(staff_shop_ware(ui));
            if (for_good_of(shop.copy, staff_shop_ware(ui)) == base) {
                staff_step(app, 25);
            } else if (!awaiting(app) && drawn(app, "staff shop for good price")) {
                if (p.tour_tries >= 3) {
                    finish(app, false, "the for-good price could not be typed");
                    return;
                }
                click(app, "staff shop for good price");
                key("press", "End");
                for (int i = 0; i < 9; ++i) key("press", "BackSpace");
                type(("text " + std::to_string(base)).c_str());
                asked(app);
            }
            break;
        }
        case 25: {
            std::vector<ShopConfig::Offer> want = rental_offers(staff_new_base(staff_shop_ware(ui)));
            want.push_back({0, staff_new_base(staff_shop_ware(ui))});
            if (sale_of(shop.copy, ShopWeapon, uint16_t(staff_shop_ware(ui))).offers == want) staff_step(app, 26);
            else click_once(app, "staff shop rentable");
            break;
        }
        case 26: {
            const uint16_t ware = uint16_t(staff_shop_ware(ui));
            const SaleEntry sold = sale_of(s.shop_config(), ShopWeapon, ware);
            const uint32_t week = rental_offers(staff_new_base(staff_shop_ware(ui))).front().price;
            const bool taken = !shop.dirty && shop.saving == 0 && s.shop_save.ok && s.shop_save.answered == s.shop_save.sent;
            if (taken && !sold.offers.empty() && sold.offers.front().days == 7 && sold.offers.front().price == week) {
                eng::log::print(eng::log::info, "Tour: staff: the shop rents %s for 7 days at %u",
                                ware_code(ShopWeapon, ware).c_str(), week);
                staff_step(app, 27);
            } else if (taken && p.tour_tries > 0 && app.now - p.tour_since > 10) {
                finish(app, false, "the server did not keep the new rentals");
            } else if (!shop.refusal.empty()) {
                finish(app, false, "the shop's save was refused: " + shop.refusal);
            } else if (shop.saving == 0 && shop.dirty) {
                click_once(app, "staff shop save");
            }
            break;
        }
        case 27: keep_staff_picture(app, "staff_shop", 28); break;
        case 28:
            if (shop.shop_page == 2) staff_step(app, 41);
            else click_once(app, "staff shop page Capsules");
            break;
        case 41:
            // This PC keeps no capsules of the service's: one is made for the picture, then undone.
            if (!shop.copy.capsules.empty()) keep_staff_picture(app, "staff_capsules", 40);
            else click_once(app, "staff new capsule");
            break;
        case 40:
            if (!shop.dirty) staff_step(app, 29);
            else if (app.screenshot_name.empty()) click_once(app, "staff shop undo");
            break;
        case 29:
            if (ui.staff_tab == 3 && cal.present) staff_step(app, 30);
            else if (ui.staff_tab != 3) click_once(app, "staff tab Events");
            break;
        case 30:
            if (cal.dirty && cal.copy.events.size() == staff_events_saved(s) + 1) staff_step(app, 31);
            else click_once(app, "staff new event");
            break;
        case 31:
            if (cal.dirty && cal.saving == 0 && !cal.refusal.empty()) {
                if (cal.copy.events.size() != staff_events_saved(s) + 1) {
                    finish(app, false, "the refused save lost its edits");
                    return;
                }
                eng::log::print(eng::log::info, "Tour: staff: the refused save kept its edits (%s)", cal.refusal.c_str());
                staff_step(app, 32);
            } else if (!cal.dirty) {
                finish(app, false, "the stand-in took a save it was to refuse");
            } else if (cal.saving == 0) {
                click_once(app, "staff rewards save");
            }
            break;
        case 32:
            if (app.screenshot_name.empty()) finish(app, true, "in the staff panel");
            break;
        default: break;
    }
}

void staff_steps(App& app) {
    StandInPages& p = app.pages;
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    const bool reported = s.staff_reports && !s.staff_reports->reports.empty();
    switch (p.tour_step) {
        case 0:
            if (ui.staff_open) {
                staff_step(app, 1);
            } else if (!awaiting(app)) {
                key("press", "F9");
                asked(app);
            }
            break;
        case 1:
            // The second soldier's report comes when he has joined: ask again every 2 s.
            if (reported) {
                staff_step(app, 2);
            } else if (drawn(app, "staff Refresh reports") && (p.tour_input_at < 0 || app.now - p.tour_input_at > 2)) {
                click(app, "staff Refresh reports");
                p.tour_input_at = app.now;
            }
            break;
        case 2:
            if (reported && ui.selected_report == s.staff_reports->reports.front().id) staff_step(app, 3);
            else click_once(app, "staff report row 0");
            break;
        case 3: keep_staff_picture(app, "staff_reports", 4); break;
        case 4:
            if (!reported) {
                eng::log::print(eng::log::info, "Tour: staff: the report is actioned");
                staff_step(app, 5);
            } else {
                click_once(app, "staff Mark actioned");
            }
            break;
        case 5:
            if (ui.staff_tab == 6) staff_step(app, 6);
            else click_once(app, "staff tab Channels");
            break;
        case 6:
            if (ui.channel_editor.loaded && ui.channel_editor.selected == 0) staff_step(app, 7);
            else click_once(app, "staff New channel");
            break;
        case 7: {
            bool listed = false;
            if (s.channel_list) {
                for (const proto::ChannelInfo& c : s.channel_list->channels) listed = listed || c.name == "New Channel";
            }
            if (listed) {
                eng::log::print(eng::log::info, "Tour: staff: the server lists the new channel");
                staff_step(app, 8);
            } else {
                click_once(app, "staff Save channel");
            }
            break;
        }
        case 8: keep_staff_picture(app, "staff_channels", 9); break;
        case 9:
            if (ui.staff_tab == 7 && s.staff_servers) keep_staff_picture(app, "staff_servers", 10);
            else if (ui.staff_tab != 7) click_once(app, "staff tab Servers");
            break;
        case 10:
            if (ui.staff_tab == 1) staff_step(app, 11);
            else click_once(app, "staff tab Accounts");
            break;
        case 11:
            // This server first: find him and put him off.
            if (s.staff_card && s.staff_card->online) {
                staff_step(app, 12);
            } else if (!awaiting(app) && drawn(app, "staff find box")) {
                if (p.tour_tries >= 3) {
                    finish(app, false, "the find on this server did not answer");
                    return;
                }
                click(app, "staff find box");
                type("text bob");
                key("press", "Return");
                asked(app);
            }
            break;
        case 12:
            if (!bob_in_lobby(s) && p.tour_tries > 0) {
                eng::log::print(eng::log::info, "Tour: staff: Bob is off the server");
                staff_step(app, 13);
            } else {
                click_once(app, "staff Kick");
            }
            break;
        case 13:
            if (ui.every_server) staff_step(app, 14);
            else click_once(app, "staff every server");
            break;
        case 14:
            if (s.staff_account) staff_step(app, 15);
            else click_once(app, "staff Find");
            break;
        case 15:
            if (s.staff_account && s.staff_account->muted_until > 0) {
                eng::log::print(eng::log::info, "Tour: staff: bob is muted on every server");
                staff_step(app, 16);
            } else {
                click_once(app, "staff Mute");
            }
            break;
        case 16: keep_staff_picture(app, "staff_accounts", 17); break;
        default: staff_editor_steps(app); break;
    }
}

// --social: the friend the tour asks (a second account, answered by the test beside the run),
// the soldier it stands in the lobby list for the soldier menu, and how long a window shows
// before its picture.
constexpr const char* kFriendName = "Bee";
constexpr uint32_t kStagedSoldier = 900001;
constexpr double kWindowShown = 1.0;
constexpr const char* kWhisper = "see you in the lobby";

const FriendEntry* friend_named(const Session& s, const std::string& name) {
    if (!s.friends) return nullptr;
    for (const FriendEntry& f : *s.friends)
        if (f.name == name) return &f;
    return nullptr;
}

void social_step(App& app, int32_t step) {
    app.pages.tour_step = step;
    app.pages.tour_since = app.now;
    app.pages.tour_input_at = -1;
}

// --social in the lobby (tour_step 0..15): the Friends button; a friend asked by code name; the
// friend's yes and message awaited, the list's picture; a whisper; the Inbox's picture; a soldier
// stood in the lobby list, right-clicked, the menu's picture and its Whisper; an invitation stood
// in the session's queue, its picture and its no. Then the room is made as usual.
void social_steps(App& app) {
    StandInPages& p = app.pages;
    UiState& ui = *app.ui_state;
    Session& s = app.session;
    if (app.screen != Screen::lobby || !shot_taken(app, Screen::lobby)) return;
    const FriendEntry* f = friend_named(s, kFriendName);
    switch (p.tour_step) {
        case 0:
            if (ui.friends_open) social_step(app, 1);
            else if (!awaiting(app) && drawn(app, "Friends")) {
                click(app, "Friends");
                asked(app);
            }
            break;
        case 1:
            if (app.now - p.tour_since > kWindowShown && drawn(app, "Friends: add") && drawn(app, "Friends: Add friend")) {
                click(app, "Friends: add");
                type((std::string("text ") + kFriendName).c_str());
                click(app, "Friends: Add friend");
                social_step(app, 2);
                asked(app);
            }
            break;
        case 2:
            if (f && f->state == 2) {
                eng::log::print(eng::log::info, "Tour: asked %s to be friends", kFriendName);
                social_step(app, 3);
            } else if (!awaiting(app)) {
                finish(app, false, "the friend request never showed in the list");
            }
            break;
        case 3:
            if (f && f->state == 0 && s.inbox && !s.inbox->items.empty()) {
                eng::log::print(eng::log::info, "Tour: %s is a friend and left a message", kFriendName);
                social_step(app, 4);
            }
            break;
        case 4:
            if (app.now - p.tour_since > 0.5 && app.screenshot_name.empty()) {
                app.screenshot_name = "friends";
                social_step(app, 5);
            }
            break;
        case 5:
            if (drawn(app, "Friends: To") && drawn(app, "Friends: text") && drawn(app, "Friends: Send")) {
                click(app, "Friends: To");
                type((std::string("text ") + kFriendName).c_str());
                click(app, "Friends: text");
                type((std::string("text ") + kWhisper).c_str());
                click(app, "Friends: Send");
                social_step(app, 6);
                asked(app);
            }
            break;
        case 6: {
            bool said = false;
            for (const TimedChatLine& l : s.lobby_chat) said = said || (l.line.scope == proto::ChatWhisper && l.line.text == kWhisper);
            if (said) {
                eng::log::print(eng::log::info, "Tour: whispered %s: %s", kFriendName, kWhisper);
                social_step(app, 7);
            } else if (!awaiting(app)) {
                finish(app, false, "the whisper never went out");
            }
            break;
        }
        case 7:
            if (drawn(app, "Friends: tab 3")) {
                click(app, "Friends: tab 3");
                social_step(app, 8);
                asked(app);
            }
            break;
        case 8:
            if (ui.friends_tab == 3) social_step(app, 9);
            else if (!awaiting(app)) finish(app, false, "the Inbox tab did not open");
            break;
        case 9:
            if (app.now - p.tour_since > 0.5 && app.screenshot_name.empty() && drawn(app, "Friends: close")) {
                app.screenshot_name = "friends_inbox";
                click(app, "Friends: close");
                social_step(app, 10);
                asked(app);
            }
            break;
        case 10:
            if (!ui.friends_open) {
                // Nobody else is on This PC: a soldier is stood in the lobby list for the menu.
                proto::LobbyUser u;
                u.peer = kStagedSoldier;
                u.code_name = kFriendName;
                u.xp = 40000;
                s.soldiers[u.peer] = u;
                ++s.lobby_revision;
                eng::log::print(eng::log::info, "Tour: %s stood in the lobby list", kFriendName);
                social_step(app, 11);
            } else if (!awaiting(app)) {
                finish(app, false, "the FRIENDS window did not close");
            }
            break;
        case 11:
            if (drawn(app, std::string("soldier:") + kFriendName)) {
                right_click(app, std::string("soldier:") + kFriendName);
                social_step(app, 12);
                asked(app);
            }
            break;
        case 12:
            if (drawn(app, "menu:Whisper")) {
                // The menu settled on screen: its picture, then the pick.
                if (app.screenshot_name.empty() && app.now - p.tour_since > 1.5) {
                    app.screenshot_name = "soldier_menu";
                    click(app, "menu:Whisper");
                    social_step(app, 13);
                    asked(app);
                }
            } else if (!awaiting(app)) {
                finish(app, false, "the right click opened no soldier menu");
            }
            break;
        case 13:
            if (ui.chat_mode == 1 && ui.chat_input == std::string(kFriendName) + " ") {
                s.soldiers.erase(kStagedSoldier);
                ++s.lobby_revision;
                eng::log::print(eng::log::info, "Tour: the menu's Whisper set the chat to %s", kFriendName);
                // An invitation as the game server sends one, into the session's queue.
                proto::RoomInvited m;
                m.room = 77;
                m.inviter = kFriendName;
                m.title = "Night owls";
                m.mode = 1;
                m.map = app.maps.empty() ? std::string() : app.maps.front().id;
                m.players = 3;
                m.limit = 8;
                m.channel = s.channel;
                s.dispatch(proto::encode(m));
                social_step(app, 14);
            } else if (!awaiting(app)) {
                finish(app, false, "the menu's Whisper did not set the chat");
            }
            break;
        case 14:
            if (app.now - p.tour_since > kWindowShown && app.screenshot_name.empty() && drawn(app, "Invitation: no")) {
                app.screenshot_name = "invitation";
                click(app, "Invitation: no");
                social_step(app, 15);
                asked(app);
            } else if (app.now - p.tour_since > 10 && s.room_invitations.empty()) {
                finish(app, false, "the invitation never showed");
            }
            break;
        default:
            if (s.room_invitations.empty()) {
                eng::log::print(eng::log::info, "Tour: the invitation was answered no");
                p.social_done = true;
                next_stage(app, kLobby);
            } else if (!awaiting(app)) {
                finish(app, false, "the invitation's no did not answer it");
            }
            break;
    }
}

// --social in the room (tour_step 0..3): the invite button, the dialog's picture, its close.
void social_room_steps(App& app) {
    StandInPages& p = app.pages;
    UiState& ui = *app.ui_state;
    if (app.screen != Screen::room || !shot_taken(app, Screen::room)) return;
    switch (p.tour_step) {
        case 0:
            if (drawn(app, "Invite a soldier")) {
                click(app, "Invite a soldier");
                social_step(app, 1);
                asked(app);
            }
            break;
        case 1:
            if (ui.invite_open) social_step(app, 2);
            else if (!awaiting(app)) finish(app, false, "the invite button opened no dialog");
            break;
        case 2:
            if (app.now - p.tour_since > kWindowShown && app.screenshot_name.empty() && drawn(app, "Invite: close")) {
                app.screenshot_name = "invite";
                click(app, "Invite: close");
                social_step(app, 3);
                asked(app);
            }
            break;
        default:
            if (!ui.invite_open) finish(app, true, "the social windows ended in the room of " + app.session.server_name);
            else if (!awaiting(app)) finish(app, false, "the invite dialog did not close");
            break;
    }
}

}  // namespace

// --clans: the clan windows as a player uses them (tour_step 0..17): the menu bar's Clans
// button; the "Found a clan" tab; "Make your own emblem"; a Circle from the palette; the new
// layer dragged, sized by a corner and turned by its ring; Ctrl+Z taking the turn back; the
// maker's picture and Confirm; the clan's name typed and the clan founded; the clan page's
// picture and its close button; the player's own ID card (as the tour opens it), its record's
// picture, its weapons tab and that picture.
void click_page_point(float x, float y, const char* name) {
    const ImVec2 p = ui::page_point(x, y);
    eng::log::print(eng::log::info, "Tour: click %d %d (%s)", int(p.x), int(p.y), name);
}

ImVec2 canvas_point(const App& app, float x, float y) {
    const float* c = app.ui_state->emblem.canvas;
    return ImVec2(c[0] + x / 200 * (c[2] - c[0]), c[1] + y / 200 * (c[3] - c[1]));
}

void drag_design(App& app, ImVec2 from, ImVec2 to, const char* name) {
    const ImVec2 a = canvas_point(app, from.x, from.y), b = canvas_point(app, to.x, to.y);
    eng::log::print(eng::log::info, "Tour: drag %d %d %d %d (%s)", int(a.x), int(a.y), int(b.x), int(b.y), name);
}

void clans_steps(App& app) {
    StandInPages& p = app.pages;
    UiState& ui = *app.ui_state;
    EmblemMaker& m = ui.emblem;
    const EmblemLayer* top = m.mark.layers.empty() ? nullptr : &m.mark.layers.back();
    // Each step asks once, then waits for its effect; a lost input is asked for again.
    auto step = [&](bool done, const std::function<void()>& ask, const char* what) {
        if (done) {
            p.tour_step += 1;
            p.tour_tries = 0;
            p.tour_input_at = -1;
            p.tour_since = app.now;
            return;
        }
        if (awaiting(app) || !app.screenshot_name.empty()) return;
        if (p.tour_tries >= 3) {
            finish(app, false, std::string("the clan windows: ") + what + " did not answer");
            return;
        }
        ask();
        asked(app);
    };
    // A window that just opened fades in: its controls are clicked a moment later. A drag is
    // done once the button is up again, and the next one is aimed from where it left the layer.
    const bool settled = app.now - p.tour_since > 0.6;
    const bool idle = !ImGui::GetIO().MouseDown[0] && m.drag == 0;
    switch (p.tour_step) {
        case 0:
            step(ui.clans_open && app.session.clan.has_value(), [&] { if (drawn(app, "Clans")) click(app, "Clans"); },
                 "the Clans button");
            break;
        case 1:
            if (!settled) break;
            step(ui.clan_tab == 4, [&] { click_page_point(359, 137, "Found a clan"); }, "the Found a clan tab");
            break;
        case 2:
            step(m.open, [&] { click_page_point(426, 427, "Make your own emblem"); }, "Make your own emblem");
            p.tour_form = std::to_string(m.mark.layers.size());
            break;
        case 3:
            if (!settled) break;
            step(top && m.mark.layers.size() > size_t(std::stoi(p.tour_form.empty() ? "0" : p.tour_form)) && top->shape == 0,
                 [&] { click_page_point(475, 167, "palette: Circle"); }, "the palette's Circle");
            break;
        case 4:
            if (!idle) break;
            step(top && top->x != 100, [&] { drag_design(app, ImVec2(100, 100), ImVec2(130, 124), "move the Circle"); },
                 "the drag of the Circle");
            break;
        case 5:
            if (!idle) break;
            step(top && top->width > 100, [&] {
                const float half = float(top->width) / 2;
                drag_design(app, ImVec2(top->x + half, top->y + half), ImVec2(top->x + half + 20, top->y + half + 14),
                            "size the Circle");
            }, "the corner of the Circle");
            break;
        case 6:
            if (!idle) break;
            step(top && top->rotation != 0, [&] {
                const float up = float(top->height) / 2 + 16;
                drag_design(app, ImVec2(top->x, top->y - up), ImVec2(top->x + up, top->y - up / 2), "turn the Circle");
            }, "the ring of the Circle");
            break;
        case 7:
            step(top && top->rotation == 0 && top->width > 100, [&] { key("press", "ctrl+z"); }, "Ctrl+Z");
            break;
        case 8:
            if (app.screenshot_name.empty() && app.now - p.tour_since > 0.3) {
                app.screenshot_name = "emblem_maker";
                p.tour_step = 9;
                p.tour_since = app.now;
            }
            break;
        case 9:
            step(!m.open && !ui.found_mark.layers.empty(), [&] { click_page_point(768, 646, "Confirm"); },
                 "the maker's Confirm");
            break;
        case 10:
            if (!settled) break;
            if (ui.found_name == "Iron Owls") {
                step(true, [] {}, "");
            } else if (ImGui::GetIO().WantTextInput && p.tour_tries > 0 && p.tour_form != "typed") {
                type("text Iron Owls");
                p.tour_form = "typed";
                p.tour_input_at = app.now;
            } else if (!ImGui::GetIO().WantTextInput) {
                step(false, [&] { click_page_point(558, 481, "Clan name"); }, "the clan name field");
            }
            break;
        case 11:
            step(app.session.clan && app.session.clan->member, [&] { click_page_point(470, 646, "Found the clan"); },
                 "the found button");
            break;
        case 12:
            if (settled && app.screenshot_name.empty()) {
                app.screenshot_name = "clan_page";
                p.tour_step = 13;
                p.tour_since = app.now;
            }
            break;
        case 13:
            step(!ui.clans_open, [&] { click_page_point(827, 646, "Close the clans window"); }, "the close button");
            break;
        case 14:
            if (!ui.id_card_open) app.open_id_card(app.session.profile ? app.session.profile->code_name : app.session.web.code_name);
            if (app.session.id_card && app.session.id_card->found && app.now - p.tour_since > 1.0 &&
                app.screenshot_name.empty()) {
                app.screenshot_name = "idcard_record";
                p.tour_step = 15;
                p.tour_since = app.now;
            }
            break;
        case 15:
            if (!settled) break;
            step(ui.id_card_tab == 2, [&] { click_page_point(409, 251, "ID card: weapons"); }, "the weapons tab");
            break;
        case 16:
            if (app.now - p.tour_since > 1.0 && app.screenshot_name.empty()) {
                app.screenshot_name = "idcard_weapons";
                p.tour_step = 17;
            }
            break;
        default:
            // Once the weapons tab's picture is written.
            if (app.screenshot_name.empty()) finish(app, true, "founded " + app.session.clan->name + " and saw its ID card");
            break;
    }
}

// A kept recording of the match in the replays folder beside the settings file.
bool recording_kept(const App& app, uint32_t match) {
    std::error_code ec;
    const std::string tail = "_" + std::to_string(match) + ".replay";
    for (std::filesystem::directory_iterator it(app.settings_file.parent_path() / "replays", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) return true;
    }
    return false;
}

// A row of the recordings list drawn this frame ("recording row N") other than `not_this`, or
// empty.
std::string other_row(const App& app, const std::string& not_this) {
    for (const auto& [name, spot] : ui::tour_spots()) {
        if (name.rfind("recording row ", 0) == 0 && name != not_this && spot.frame == app.frame_count &&
            app.pages.tour_rows_seen.find(name + ";") == std::string::npos)
            return name;
    }
    return {};
}

// The list row drawn this frame at the spot of that name.
std::string row_at(const App& app, const std::string& spot_name) {
    const ui::TourSpot* at = drawn(app, spot_name);
    for (const auto& [name, spot] : ui::tour_spots()) {
        if (at && name.rfind("recording row ", 0) == 0 && spot.frame == app.frame_count && spot.x == at->x &&
            spot.y == at->y)
            return name;
    }
    return {};
}

// The replay's world while paused at the start: its clock, round and round clock, and who is up.
void log_paused_start(App& app, const char* when) {
    const GameWorld* w = match_world(app);
    if (!w) return;
    int up = 0;
    for (const auto& [id, s] : w->soldiers) up += s.alive ? 1 : 0;
    eng::log::print(eng::log::info, "Tour: paused %s: clock %.0f ms, round %u, round clock %.1f s, %d of %zu soldiers up",
                    when, app.playback.clock, unsigned(w->round), double(w->time_left), up, w->soldiers.size());
}

// --watch: from the result to the recording kept on this PC, watched with a seek near its end and
// a pause, then back to its start, still paused, then left; then each other recording listed
// (from elsewhere), watched and left, or refused.
void replay_steps(App& app) {
    StandInPages& p = app.pages;
    const Playback& pb = app.playback;
    const bool replaying = app.screen == Screen::replay && app.watching && app.world;
    switch (p.tour_stage) {
        case kReplayKept:
            if (app.screen == Screen::room) {
                next_stage(app, kReplayMenu);
            } else if (app.screen == Screen::result && recording_kept(app, p.tour_match) && !awaiting(app) &&
                       drawn(app, "Back to the room")) {
                if (p.tour_tries == 0) eng::log::print(eng::log::info, "Tour: match %u kept", unsigned(p.tour_match));
                click(app, "Back to the room");
                asked(app);
            }
            break;
        case kReplayMenu:
            // Out of the room to the lobby, whose menu bar has Replay.
            if (app.screen == Screen::recordings) {
                next_stage(app, kReplayList);
                p.tour_step = 0;
            } else if (app.screen == Screen::room && !awaiting(app) && drawn(app, "Leave the room")) {
                click(app, "Leave the room");
                asked(app);
            } else if (app.screen == Screen::lobby && drawn(app, "bar:5") &&
                       (!awaiting(app) || p.tour_tries == 1)) {
                if (p.tour_tries > 3) {
                    finish(app, false, "the menu's Replay did not answer");
                    break;
                }
                if (p.tour_tries == 1) p.tour_tries = 2;  // the room's Leave landed
                click(app, "bar:5");
                asked(app);
            }
            break;
        case kReplayList:
        case kReplayOther: {
            if (replaying) {
                next_stage(app, p.tour_stage == kReplayList ? kReplayWatch : kReplaySecond);
                break;
            }
            if (app.screen != Screen::recordings || !shot_taken(app, Screen::recordings)) break;
            // The match's own row first (newest: the first of its id), then any other.
            if (p.tour_stage == kReplayList && p.tour_step == 0) {
                const std::string own = "recording:" + std::to_string(p.tour_match);
                p.tour_form = row_at(app, own);
                if (p.tour_form.empty()) {
                    if (app.now - p.tour_since > 5) finish(app, false, "the recordings page does not list " + own);
                    break;
                }
                eng::log::print(eng::log::info, "Tour: the recordings page lists %s", own.c_str());
                p.tour_rows_seen = p.tour_form + ";";
            }
            if (p.tour_step == 4) {
                // Watch was clicked and the page stayed: the recording was refused with a notice.
                if (p.tour_input_at >= 0 && app.now - p.tour_input_at > 2 && app.screenshot_name.empty()) {
                    p.tour_input_at = -1;
                    app.screenshot_name = "replay_refused";
                    eng::log::print(eng::log::info, "Tour: the other recording is refused on its page");
                } else if (p.tour_input_at < 0 && app.screenshot_name.empty()) {
                    p.tour_step = 3;
                    p.tour_since = app.now;
                }
                break;
            }
            if (p.tour_stage == kReplayOther && p.tour_step == 3) {
                // The next row not opened yet; none left ends the tour.
                const std::string next = other_row(app, p.tour_form);
                if (next.empty()) {
                    if (app.now - p.tour_since > 2) {
                        const size_t others = size_t(std::count(p.tour_rows_seen.begin(), p.tour_rows_seen.end(), ';')) - 1;
                        finish(app, true,
                               others == 0 ? "watched the recording of match " + std::to_string(p.tour_match)
                                           : eng::format("watched the recordings of match %u and %zu others",
                                                         p.tour_match, others));
                    }
                    break;
                }
                p.tour_form = next;
                p.tour_rows_seen += next + ";";
                eng::log::print(eng::log::info, "Tour: the recordings page lists another recording (%s)", next.c_str());
            }
            const std::string pick = p.tour_form;
            if (p.tour_step == 0 || (p.tour_stage == kReplayOther && p.tour_step == 3)) {
                click(app, pick);
                asked(app);
                p.tour_step = 1;
            } else if (p.tour_step == 1 && app.now - p.tour_input_at > 1) {
                p.tour_step = 2;  // the row's click has landed
                p.tour_input_at = -1;
            } else if (p.tour_step == 2 && !awaiting(app) && drawn(app, "Watch")) {
                click(app, "Watch");
                asked(app);
                if (p.tour_stage == kReplayOther) p.tour_step = 4;
            }
            break;
        }
        case kReplayWatch:
            if (!replaying) {
                finish(app, false, "the replay gave way to the " + std::string(screen_name(app.screen)) + " screen");
            } else if (app.world->has_failed()) {
                finish(app, false, "the recording's world did not load");
            } else if (!app.world->is_ready()) {
            } else if (p.tour_tries > 0 && pb.last_time() > 0 && pb.clock > 0.8 * double(pb.last_time())) {
                eng::log::print(eng::log::info, "Tour: sought to %.0f of %u ms", pb.clock, unsigned(pb.last_time()));
                next_stage(app, kReplaySeek);
            } else if (app.now - p.tour_since > 2 && (p.tour_input_at < 0 || app.now - p.tour_input_at > 3) &&
                       drawn(app, "Timeline start") && drawn(app, "Timeline end")) {
                // Once the frames have settled; a drag lost between two slow frames is asked again.
                if (p.tour_tries >= 4) {
                    finish(app, false, "the timeline did not take the drag");
                    break;
                }
                const ui::TourSpot a = ui::tour_spots()["Timeline start"], b = ui::tour_spots()["Timeline end"];
                eng::log::print(eng::log::info, "Tour: drag %d %d %d %d (Timeline)", int(a.x), int(a.y), int(b.x),
                                int(b.y));
                asked(app);
            }
            break;
        case kReplaySeek:
            if (!replaying) {
                if (app.screen == Screen::recordings) {
                    next_stage(app, kReplayOther);
                    p.tour_step = 3;
                } else finish(app, false, "the replay gave way to the " + std::string(screen_name(app.screen)) + " screen");
            } else if (!pb.paused) {
                if (!awaiting(app) && drawn(app, "Pause")) {
                    click(app, "Pause");
                    asked(app);
                }
            } else if (p.tour_input_at >= 0 && !(p.play_shots & 16)) {
                p.tour_input_at = -1;  // the click on Pause landed
            } else if (!(p.play_shots & 16)) {
                if (app.screenshot_name.empty() && app.now - p.tour_since > 0.5) {
                    p.play_shots |= 16;
                    app.screenshot_name = "replay_seek";
                }
            } else if (!(p.play_shots & 64)) {
                // Still paused, the knob dragged past the timeline's start: the world shows the
                // match as it stood at 0:00.
                if (app.screenshot_name.empty() && !awaiting(app) && drawn(app, "Timeline start") &&
                    drawn(app, "Timeline end")) {
                    const ui::TourSpot a = ui::tour_spots()["Timeline end"], b = ui::tour_spots()["Timeline start"];
                    eng::log::print(eng::log::info, "Tour: drag %d %d %d %d (Timeline to its start)", int(a.x),
                                    int(a.y), int(b.x - (a.x - b.x) * 0.1f), int(b.y));
                    asked(app);
                    p.play_shots |= 64;
                }
            } else if (!(p.play_shots & 128)) {
                const bool at_start = pb.paused && !pb.times.empty() && pb.clock == double(pb.times.front());
                if (at_start && p.tour_input_at >= 0) {
                    p.tour_input_at = -1;  // the drag landed
                    p.tour_since = app.now;
                } else if (at_start && app.now - p.tour_since > 0.5 && app.screenshot_name.empty()) {
                    // The frame of the seek drew the HUD before it: the picture waits for later ones.
                    p.play_shots |= 128;
                    p.tour_since = app.now;
                    p.tour_step = 0;
                    log_paused_start(app, "at the start");
                    app.screenshot_name = "replay_start";
                } else if (!at_start && !awaiting(app)) {
                    finish(app, false, "the timeline did not go back to its start");
                }
            } else if (p.tour_step == 0) {
                if (app.now - p.tour_since > 1.5 && app.screenshot_name.empty()) {
                    log_paused_start(app, "1.5 s later");
                    p.tour_step = 1;
                }
            } else if (app.screenshot_name.empty() && !awaiting(app) && drawn(app, "Leave")) {
                click(app, "Leave");
                asked(app);
            }
            break;
        case kReplaySecond:
            if (!replaying) {
                // The page settled first: its picture is the tour's last.
                if (app.screen != Screen::recordings) {
                    finish(app, false, "the replay gave way to the " + std::string(screen_name(app.screen)) + " screen");
                } else if (app.now - app.screen_since > 1) {
                    next_stage(app, kReplayOther);  // the next recording listed, if any
                    p.tour_step = 3;
                }
            } else if ((app.world->is_ready() || app.world->has_failed()) && app.now - p.tour_since > 2 &&
                       !awaiting(app)) {
                // A map this PC lacks keeps the loading view, with its failure and a way out.
                const bool failed = app.world->has_failed();
                if (!(p.play_shots & 32) && app.screenshot_name.empty()) {
                    p.play_shots |= 32;
                    app.screenshot_name = failed ? "replay_loading" : "replay_other";
                } else if (app.screenshot_name.empty()) {
                    eng::log::print(eng::log::info, "Tour: the other recording is %s",
                                    failed ? "refused by its world" : "playing");
                    if (failed && drawn(app, "Leave")) click(app, "Leave");
                    else key("press", "Escape");
                    asked(app);
                }
            }
            break;
    }
}

void drive_frame(App& app) {
    StandInPages& p = app.pages;
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    if (!app.autotest_done && app.loader_done) keep_pictures(app);
    if (app.autotest_done || !app.loader_done || app.screen == Screen::boot) return;
    if (p.tour_since < 0) {
        p.tour_since = app.now;
        if (app.options.user.empty()) p.tour_stage = kAskSignIn;
        if (app.options.remove_server) p.tour_stage = kRemoveServer;
        if (app.options.options_tour) p.tour_stage = kOptions;
        if (!app.options.server.empty()) {
            // The stand-in pages have no form for adding a server: the tour adds it as that form would.
            app.add_saved_server(SavedServer{"Test server", app.options.server});
        }
    }
    if (app.now - p.tour_since > kStageLimit) {
        finish(app, false, "stage " + std::to_string(p.tour_stage) + " made no progress");
        return;
    }
    switch (p.tour_stage) {
        case kRemoveServer:
            remove_server_steps(app);
            break;
        case kOptions:
            options_steps(app);
            break;
        case kSocial:
            social_steps(app);
            break;
        case kSocialRoom:
            social_room_steps(app);
            break;
        case kClans:
            clans_steps(app);
            break;
        case kShop:
            shop_steps(app);
            break;
        case kMoney:
            money_steps(app);
            break;
        case kAskSignIn:
            // Without an account: the join button asks for a sign-in (This PC is selected).
            if (ui.signin_open || p.tour_step > 0) {
                sign_in_form_steps(app);
            } else if (!awaiting(app) && app.screen == Screen::servers && drawn(app, "Join")) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "the join button did not answer");
                    return;
                }
                click(app, "Join");
                asked(app);
            }
            break;
        case kSignIn:
            if (s.web.signed_in) {
                p.tour_step = 0;
                next_stage(app, kCodeName);
            } else if (s.web.signing_in || ui.signin_busy) {
                p.tour_input_at = -1;  // the click landed: wait for the answer
            } else if (p.tour_step == 1 && ui.signin_open) {
                // The join's answer is the form: the click landed; its fields once it has settled.
                p.tour_step = 2;
                p.tour_since = app.now;
                p.tour_input_at = -1;
            } else if (p.tour_step == 2 && app.now - p.tour_since < kFormSettle) {
                // The form grows into place: a click now would land beside its field.
            } else if (!awaiting(app) && s.web.status_received && app.screen == Screen::servers) {
                if (p.tour_tries >= 3) {
                    finish(app, false, "could not sign in: " + ui.form_error);
                    return;
                }
                if (!ui.signin_open && drawn(app, "Join")) {
                    click(app, "Join");  // not signed in: the join asks for the sign-in form
                    p.tour_step = 1;
                    asked(app);
                } else if (drawn(app, "Account") && drawn(app, "Password") && drawn(app, "Sign in")) {
                    // A second try types both afresh: a first whose Sign in was lost left them typed.
                    ui.signin_user.clear();
                    ui.signin_password.clear();
                    click(app, "Account");
                    type("user");
                    click(app, "Password");
                    type("password");
                    click(app, "Sign in");
                    p.tour_step = 0;
                    asked(app);
                }
            }
            break;
        case kCodeName:
            if (!s.web.code_name.empty() && app.screen == Screen::servers) {
                next_stage(app, kJoin);
            } else if (app.screen == Screen::codename && shot_taken(app, Screen::codename) && !awaiting(app) &&
                       drawn(app, "Code name") && drawn(app, "Choose")) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "could not choose a code name");
                    return;
                }
                ui.codename_text.clear();
                click(app, "Code name");
                type(("text " + app.options.user).c_str());
                click(app, "Choose");
                asked(app);
            }
            break;
        case kJoin: {
            // The server added for the tour, else the list's first entry (This PC).
            const std::vector<ServerEntry> list = app.server_list();
            ServerEntry entry = list.front();
            for (const ServerEntry& e : list) {
                if (!app.options.server.empty() && e.name == "Test server") entry = e;
            }
            if (ui.join_busy || s.state != Session::Idle) {
                next_stage(app, kJoining);
            } else if (!awaiting(app) && app.screen == Screen::servers && drawn(app, "row:" + entry.name) &&
                       drawn(app, "Join")) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "the join button of " + entry.name + " did not answer");
                    return;
                }
                eng::log::print(eng::log::info, "Tour: joining %s", entry.name.c_str());
                click(app, "row:" + entry.name);
                click(app, "Join");
                asked(app);
            }
            break;
        }
        case kJoining:
            if (!ui.join_busy && s.state != Session::OnServer) {
                finish(app, false, "the join failed: " + (ui.form_error.empty() ? s.join_error : ui.form_error));
            } else if (s.state == Session::OnServer && app.screen == Screen::channels && app.options.shop &&
                       shot_taken(app, Screen::channels)) {
                next_stage(app, kShop);
                p.tour_step = 0;
            } else if (s.state == Session::OnServer && app.screen == Screen::channels && s.channel_list &&
                       shot_taken(app, Screen::channels)) {
                for (const proto::ChannelInfo& c : s.channel_list->channels) {
                    if (c.hidden) continue;
                    const std::string name = "channel:" + std::to_string(c.id);
                    if (drawn(app, name) && drawn(app, "Enter the channel")) {
                        click(app, name);
                        click(app, "Enter the channel");
                        next_stage(app, kChannel);
                        p.tour_input_at = app.now;
                    }
                    return;
                }
                finish(app, true, "joined " + s.server_name + ", which lists no channels");
            }
            break;
        case kChannel:
            if (app.screen == Screen::lobby) {
                next_stage(app, kLobby);
            } else if (!awaiting(app)) {
                finish(app, false, "the channel's button did not answer");
            }
            break;
        case kStaff: staff_steps(app); break;
        case kLobby:
            if (app.options.staff) {
                if (app.screen == Screen::lobby && shot_taken(app, Screen::lobby)) {
                    next_stage(app, kStaff);
                    p.tour_step = 0;
                }
                break;
            }
            if (app.options.clans) {
                if (app.screen == Screen::lobby && shot_taken(app, Screen::lobby)) {
                    next_stage(app, kClans);
                    p.tour_step = 0;
                }
                break;
            }
            if (app.options.money) {
                if (app.screen == Screen::lobby && shot_taken(app, Screen::lobby)) {
                    next_stage(app, kMoney);
                    p.tour_step = 0;
                }
                break;
            }
            // The NEW ROOM form's make path: open the window, then make the room.
            if (app.options.social && !p.social_done) {
                next_stage(app, kSocial);
                p.tour_step = 0;
            } else if (ui.make_room_open) {
                next_stage(app, kMakeRoom);
            } else if (app.screen == Screen::lobby && shot_taken(app, Screen::lobby) && !awaiting(app) &&
                       drawn(app, "Make a room")) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "the Make a room button did not answer");
                    return;
                }
                click(app, "Make a room");
                asked(app);
            }
            break;
        case kMakeRoom: {
            const bool match_tour = !app.options.map.empty();
            if (app.screen == Screen::room) {
                if (!shot_taken(app, Screen::room)) break;
                if (match_tour) next_stage(app, kStart);
                else if (app.options.social) next_stage(app, kSocialRoom);
                else next_stage(app, kRoomChat);
                p.tour_step = 0;
                break;
            }
            // The match tour sets the form up one stepper click at a time; a click has landed when
            // the form changed. A map the list never reaches ends the tour at the stage limit.
            if (p.tour_input_at >= 0 && !p.tour_form.empty() && form_text(ui.room_form) != p.tour_form) {
                p.tour_input_at = -1;
                p.tour_tries = 0;
                p.tour_form.clear();
            }
            const std::string step = match_tour && ui.make_room_open ? next_form_step(ui.room_form, app.options.map)
                                                                     : std::string();
            if (!step.empty()) {
                if (!awaiting(app) && drawn(app, step)) {
                    if (p.tour_tries >= 3) {
                        finish(app, false, "the NEW ROOM window's " + step + " did not answer");
                        return;
                    }
                    p.tour_form = form_text(ui.room_form);
                    click(app, step);
                    asked(app);
                }
            } else if (!awaiting(app) && ui.make_room_open && drawn(app, "Make the room")) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "the room was not made");
                    return;
                }
                click(app, "Make the room");
                asked(app);
            }
            break;
        }
        case kRoomChat: {
            // Both lines come back from the server once both were sent.
            int32_t heard = 0;
            for (const char* line : kChatLines) {
                for (const TimedChatLine& l : s.room_chat) heard += l.line.text == line ? 1 : 0;
            }
            if (heard == 2 && p.tour_step == 0) {
                if (!drawn(app, "Room chat mode")) break;
                for (const char* line : kChatLines) eng::log::print(eng::log::info, "Tour: room chat: %s", line);
                click(app, "Room chat mode");
                p.tour_step = 1;
                p.tour_since = app.now;
            } else if (p.tour_step == 1) {
                // The list open: the room's picture shows it.
                if (app.now - p.tour_since > kListShown) finish(app, true, "in the room of " + s.server_name);
            } else if (p.tour_tries == 0 && drawn(app, "Room chat input")) {
                click(app, "Room chat input");
                p.tour_tries = 1;
                p.tour_input_at = app.now;
            } else if (p.tour_tries == 1 && ImGui::GetIO().WantTextInput) {
                // The input has the keyboard: both lines, each sent with Enter, without another click.
                for (const char* line : kChatLines) {
                    type(("text " + std::string(line)).c_str());
                    key("press", "Return");
                }
                p.tour_tries = 2;
                p.tour_input_at = app.now;
            } else if (p.tour_tries > 0 && !awaiting(app)) {
                finish(app, false, "the room chat heard " + std::to_string(heard) + " of the 2 lines typed");
            }
            break;
        }
        case kStart:
            // The room's start button, with the bots as the only others.
            if (app.screen == Screen::loading || app.screen == Screen::match) {
                eng::log::print(eng::log::info, "Tour: the match on %s is loading", app.options.map.c_str());
                next_stage(app, kLoading);
            } else if (app.options.watch && !ui.keep_recordings) {
                // Keeping on first, with the room's switch.
                if (!awaiting(app) && app.screen == Screen::room && drawn(app, "Record")) {
                    click(app, "Record");
                    asked(app);
                    p.tour_step = 9;
                }
            } else if (p.tour_step == 9) {
                p.tour_step = 0;  // the switch took the click: on to the start button
                p.tour_tries = 0;
                p.tour_input_at = -1;
            } else if (!awaiting(app) && app.screen == Screen::room && drawn(app, "Main")) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "the start button did not answer");
                    return;
                }
                click(app, "Main");
                asked(app);
            }
            break;
        case kLoading:
            if (app.screen == Screen::match) {
                next_stage(app, kPlaying);
            } else if (app.world && app.world->has_failed()) {
                finish(app, false, "the match did not load");
            } else if (app.screen != Screen::loading) {
                finish(app, false, "the loading page gave way to the " + std::string(screen_name(app.screen)) + " screen");
            }
            break;
        case kScores:
        case kMenu: {
            if (app.screen != Screen::match || !app.world) {
                finish(app, false, "the match page gave way to the " + std::string(screen_name(app.screen)) + " screen");
                break;
            }
            const MatchWorldBase::PlayFigures figures = app.world->play_figures();
            if (p.tour_stage == kScores) {
                // Tab held: the score board up, its picture, then Tab let go.
                if (p.tour_tries == 0) {
                    key("hold", "Tab");
                    asked(app);
                    p.tour_tries = 1;
                } else if (p.tour_tries == 1 && figures.scores_up) {
                    p.tour_input_at = -1;
                    p.tour_since = app.now;
                    p.tour_tries = 2;
                } else if (p.tour_tries == 2 && app.now - p.tour_since >= kBoardShown && app.screenshot_name.empty() &&
                           kill_feed_shown(app)) {
                    app.screenshot_name = "match_scores";
                    p.tour_tries = 3;
                } else if (p.tour_tries == 3 && app.screenshot_name.empty()) {
                    key("release", "Tab");
                    next_stage(app, kMenu);
                } else if (p.tour_tries == 1 && !awaiting(app)) {
                    finish(app, false, "holding Tab brought no score board");
                }
            } else {
                // Escape opens the match menu; its picture; "Resume" closes it.
                if (p.tour_tries == 0) {
                    key("press", "Escape");
                    asked(app);
                    p.tour_tries = 1;
                } else if (p.tour_tries == 1 && figures.menu_open && drawn(app, "Resume")) {
                    p.tour_input_at = -1;
                    p.tour_since = app.now;
                    p.tour_tries = 2;
                } else if (p.tour_tries == 2 && app.now - p.tour_since >= kBoardShown && app.screenshot_name.empty()) {
                    app.screenshot_name = "match_menu";
                    p.tour_tries = 3;
                } else if (p.tour_tries == 3 && app.screenshot_name.empty() && drawn(app, "Resume")) {
                    click(app, "Resume");
                    asked(app);
                    p.tour_tries = 4;
                } else if (p.tour_tries == 4 && !figures.menu_open) {
                    eng::log::print(eng::log::info, "Tour: the match menu opened and closed");
                    next_stage(app, kWalk);
                } else if ((p.tour_tries == 1 || p.tour_tries == 4) && !awaiting(app)) {
                    finish(app, false, p.tour_tries == 1 ? "Escape opened no match menu" : "Resume did not close the menu");
                }
            }
            break;
        }
        case kPlaying:
        case kWalk:
        case kAim:
        case kShoot: {
            if (app.screen != Screen::match || !app.world) {
                finish(app, false, "the match page gave way to the " + std::string(screen_name(app.screen)) + " screen");
                break;
            }
            const MatchWorldBase::PlayFigures figures = app.world->play_figures();
            keep_play_picture(app, figures.shots);
            const double t = app.now - p.tour_since;
            if (p.tour_stage == kPlaying && app.options.watch) {
                // A short match to watch again: it ends on This PC as its clock would end it.
                if (t >= kWatchPlayTime && app.local_server) {
                    app.local_server->queue_match_end(app.session.own_id);
                    next_stage(app, kEnding);
                }
            } else if (p.tour_stage == kPlaying) {
                // The bots' match first, then the soldier's own walk and shots.
                if (t >= kPlayTime) {
                    eng::log::print(eng::log::info, "Tour: HUD: %s", app.world->state_line().c_str());
                    next_stage(app, kScores);
                }
            } else if (p.tour_stage == kWalk) {
                // On his feet: W held and Space pressed; W let go after the walk; then the row.
                if (p.tour_tries == 0 && figures.alive) {
                    key("hold", "w");
                    key("press", "space");
                    p.tour_tries = 1;
                    p.tour_since = app.now;
                } else if (p.tour_tries == 1 && t >= kWalkTime) {
                    key("release", "w");
                    p.tour_tries = 2;
                } else if (p.tour_tries == 2 && figures.alive) {
                    if (!line_up_bots(app)) {
                        finish(app, false, "not this PC's server: no bots to line up");
                        break;
                    }
                    next_stage(app, kAim);
                }
            } else if (p.tour_stage == kAim) {
                if (t >= kLineUpWait) {
                    next_stage(app, kShoot);
                    p.tour_sweeps += 1;
                    p.tour_step = 0;
                    // The first sweep also lowers the view from their heads to their chests.
                    sweep_step(app, kSweepStart, p.tour_sweeps == 1 ? kChest : 0.0f, figures.shots);
                }
            } else if (figures.shots > p.tour_shots) {
                // The step's click fired: the next step, or the end of the sweep.
                p.tour_step += 1;
                if (p.tour_step < kSweepSteps) {
                    sweep_step(app, kSweepStep, 0, figures.shots);
                } else if (figures.claims > 0 || p.tour_sweeps >= kSweeps) {
                    log_figures(figures);
                    if (figures.claims > 0) {
                        eng::log::print(eng::log::info, "Tour: played the match on %s", app.options.map.c_str());
                        // --shot keeps the match in progress, after its shots; the result goes beside it.
                        if (!app.options.shot.empty()) {
                            app.screenshot_path = app.options.shot;
                            std::filesystem::path result = app.options.shot;
                            result.replace_filename(result.stem().string() + "-result" + result.extension().string());
                            app.options.shot = result.string();
                        }
                        next_stage(app, kDie);
                    } else {
                        finish(app, false, "no shot of the sweeps claimed a hit");
                    }
                } else {
                    next_stage(app, kWalk);
                    p.tour_tries = 2;  // walked already: straight to the line-up
                }
            } else if (app.now - p.tour_input_at > kClickWait) {
                eng::log::print(eng::log::info, "Tour: fire");
                p.tour_input_at = app.now;
            }
            break;
        }
        case kDie:
        case kDead: {
            if (app.screen != Screen::match || !app.world) {
                finish(app, false, "the match page gave way to the " + std::string(screen_name(app.screen)) + " screen");
                break;
            }
            const bool alive = app.world->play_figures().alive;
            if (p.tour_stage == kDie) {
                if (!alive) {
                    eng::log::print(eng::log::info, "Tour: the soldier fell");
                    next_stage(app, kDead);
                } else if (p.tour_input_at < 0 || app.now - p.tour_input_at > kFireWait) {
                    if (p.tour_tries >= kFireTries) {
                        finish(app, false, "the soldier outlived the bots' fire");
                        break;
                    }
                    if (!line_up_bots(app, true)) {
                        finish(app, false, "not this PC's server: no bots to fire");
                        break;
                    }
                    asked(app);
                }
            } else if (alive) {
                // Back on his feet before the picture (a slow frame): fall once more.
                next_stage(app, kDie);
            } else if (!(p.play_shots & 4)) {
                if (app.now - p.tour_since >= kDeadView && app.screenshot_name.empty()) {
                    eng::log::print(eng::log::info, "Tour: HUD: %s", app.world->state_line().c_str());
                    p.play_shots |= 4;
                    app.screenshot_name = "match_dead";
                }
            } else {
                // The match ends on This PC as its clock would end it.
                app.local_server->queue_match_end(app.session.own_id);
                next_stage(app, kEnding);
            }
            break;
        }
        case kReplayKept:
        case kReplayMenu:
        case kReplayList:
        case kReplayWatch:
        case kReplaySeek:
        case kReplayOther:
        case kReplaySecond:
            replay_steps(app);
            break;
        case kEnding:
            if (app.screen == Screen::result) {
                if (shot_taken(app, Screen::result)) {
                    if (app.options.watch) {
                        p.tour_match = s.match_over ? s.match_over->match_id : 0;
                        eng::log::print(eng::log::info, "Tour: saw the result of match %u", unsigned(p.tour_match));
                        next_stage(app, kReplayKept);
                    } else {
                        finish(app, true, "saw the result of the match on " + app.options.map);
                    }
                }
            } else if (app.screen != Screen::match) {
                finish(app, false, "the match page gave way to the " + std::string(screen_name(app.screen)) + " screen");
            }
            break;
    }
}

namespace drive {

const ui::TourSpot* spot_drawn(const App& app, const std::string& name) { return drawn(app, name); }
void ask_click(App& app, const std::string& name) { click(app, name); }
bool input_awaited(App& app) { return awaiting(app); }
void input_asked(App& app) { asked(app); }
void end_tour(App& app, bool ok, const std::string& text) { finish(app, ok, text); }

}  // namespace drive

}  // namespace lkv
