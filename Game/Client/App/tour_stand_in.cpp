// STAND-IN for the tour's opening stages (see stand_in_pages.h).
#include <iterator>

#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/stand_in_pages.h"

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
};

// The room a match tour (--map) makes: Team Deathmatch, a short match and a few bots.
constexpr uint8_t kMatchMode = 1;
constexpr uint8_t kMatchMinutes = 2;
constexpr uint8_t kMatchBots = 4;
// How long the tour plays on the match page before it keeps its picture.
constexpr double kPlayTime = 20;

// What the tour's hands do on the match page: seconds after it shows, the key or mouse button
// ("key W", "button 1") the driver holds, and for how long.
struct PlayInput {
    double at;
    const char* what;
    double seconds;
};
constexpr PlayInput kPlayInputs[] = {
    {2.0, "key w", 1.5}, {4.0, "button 1", 0.8}, {5.5, "key d", 1.0}, {7.0, "button 1", 0.5}};

// A hang guard: a stage that makes no progress for this long ends the tour.
constexpr double kStageLimit = 120;
// Input that brought nothing about in this long is asked for again (a hang guard as well: the
// driver's events normally land within a few frames).
constexpr double kInputLimit = 20;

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
const StandInPages::Spot* drawn(const App& app, const std::string& name) {
    auto it = app.pages.spots.find(name);
    return it != app.pages.spots.end() && it->second.frame == app.frame_count ? &it->second : nullptr;
}

// Asks the driver for a click on the control (which must be drawn this frame).
void click(App& app, const std::string& name) {
    const StandInPages::Spot* s = drawn(app, name);
    eng::log::print(eng::log::info, "Tour: click %d %d (%s)", int(s->x), int(s->y), name.c_str());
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

// With --autotest, one picture of each screen the tour passes, once it has settled there.
void keep_pictures(App& app) {
    StandInPages& p = app.pages;
    const uint32_t bit = 1u << uint32_t(app.screen);
    // The boot screen hands over after a second: its picture is taken sooner; the loading page
    // may pass in less.
    const double settle = app.screen == Screen::boot ? 0.5 : app.screen == Screen::loading ? 0.0 : 1.0;
    if (app.options.autotest.empty() || (p.shots & bit) != 0 || app.now - app.screen_since < settle) return;
    if (app.screen == Screen::boot && !app.ui_art.uploaded) return;
    if (!app.screenshot_name.empty()) return;
    p.shots |= bit;
    app.screenshot_name = screen_name(app.screen);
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

// With --autotest, the match tour's own pictures: the match's first frame ("match_first") and a
// moment into the first burst of fire ("match_shooting").
void keep_play_picture(App& app) {
    StandInPages& p = app.pages;
    if (app.options.autotest.empty() || !app.screenshot_name.empty()) return;
    if (!(p.play_shots & 1)) {
        p.play_shots |= 1;
        app.screenshot_name = "match_first";
    } else if (!(p.play_shots & 2) && p.tour_tries >= 2 && app.now - p.tour_since >= kPlayInputs[1].at + 0.3) {
        p.play_shots |= 2;
        app.screenshot_name = "match_shooting";
    }
}

bool shot_taken(const App& app, Screen screen) {
    return app.options.autotest.empty() || (app.pages.shots & (1u << uint32_t(screen))) != 0;
}

void asked(App& app) {
    app.pages.tour_input_at = app.now;
    app.pages.tour_tries += 1;
}

}  // namespace

void autotest_frame(App& app) {
    StandInPages& p = app.pages;
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    if (!app.autotest_done && app.loader_done) keep_pictures(app);
    if (app.autotest_done || !app.loader_done || app.screen == Screen::boot) return;
    if (p.tour_since < 0) {
        p.tour_since = app.now;
        if (app.options.user.empty()) p.tour_stage = kAskSignIn;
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
        case kAskSignIn:
            // Without an account: the join button asks for a sign-in (This PC is selected).
            if (ui.signin_open) {
                finish(app, true, "asked to sign in before joining");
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
                next_stage(app, kCodeName);
            } else if (s.web.signing_in || ui.signin_busy) {
                p.tour_input_at = -1;  // the click landed: wait for the answer
            } else if (!awaiting(app) && s.web.status_received && app.screen == Screen::servers) {
                if (p.tour_tries >= 3) {
                    finish(app, false, "could not sign in: " + ui.form_error);
                    return;
                }
                if (!ui.signin_open && drawn(app, "Join")) {
                    click(app, "Join");  // not signed in: the join asks for the sign-in form
                    asked(app);
                } else if (drawn(app, "Account") && drawn(app, "Password") && drawn(app, "Sign in")) {
                    ui.signin_user.clear();  // a second try types the name afresh
                    click(app, "Account");
                    type("user");
                    click(app, "Password");
                    type("password");
                    click(app, "Sign in");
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
        case kLobby:
            // The NEW ROOM form's make path: open the window, then make the room.
            if (ui.make_room_open) {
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
                else finish(app, true, "in the room of " + s.server_name);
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
        case kStart:
            // The room's start button, with the bots as the only others.
            if (app.screen == Screen::loading || app.screen == Screen::match) {
                eng::log::print(eng::log::info, "Tour: the match on %s is loading", app.options.map.c_str());
                next_stage(app, kLoading);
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
        case kPlaying:
            if (app.screen != Screen::match) {
                finish(app, false, "the match page gave way to the " + std::string(screen_name(app.screen)) + " screen");
                break;
            }
            keep_play_picture(app);
            if (p.tour_tries < int32_t(std::size(kPlayInputs)) && app.now - p.tour_since >= kPlayInputs[p.tour_tries].at) {
                // The scripted hands: the driver holds each key or button for its time.
                const PlayInput& in = kPlayInputs[p.tour_tries];
                eng::log::print(eng::log::info, "Tour: hold %s %.1f", in.what, in.seconds);
                p.tour_tries += 1;
            } else if (app.now - p.tour_since >= kPlayTime && app.world) {
                for (const std::string& line : app.world->hud_lines()) eng::log::print(eng::log::info, "Tour: HUD: %s", line.c_str());
                finish(app, true, "played the match on " + app.options.map);
            }
            break;
    }
}

}  // namespace lkv
