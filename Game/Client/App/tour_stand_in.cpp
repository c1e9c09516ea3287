// STAND-IN for the tour's opening stages (see stand_in_pages.h).
#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/stand_in_pages.h"

namespace lkv {

namespace {

enum TourStage : int32_t { kSignIn = 0, kCodeName = 1, kJoin = 2, kJoining = 3, kChannel = 4, kAskSignIn = 5 };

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

void asked(App& app) {
    app.pages.tour_input_at = app.now;
    app.pages.tour_tries += 1;
}

}  // namespace

void autotest_frame(App& app) {
    StandInPages& p = app.pages;
    Session& s = app.session;
    UiState& ui = *app.ui_state;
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
        case kAskSignIn: {
            // Without an account: This PC's join button asks for a sign-in.
            if (ui.signin_open) {
                finish(app, true, "asked to sign in before joining");
            } else if (!awaiting(app) && app.screen == Screen::servers) {
                std::string name;
                for (const ServerEntry& e : app.server_list()) {
                    if (e.this_pc) name = "join:" + e.name;
                }
                if (p.tour_tries >= 2) {
                    finish(app, false, "the join button did not answer");
                } else if (drawn(app, name)) {
                    click(app, name);
                    asked(app);
                }
            }
            break;
        }
        case kSignIn:
            if (s.web.signed_in) {
                next_stage(app, kCodeName);
            } else if (s.web.signing_in || ui.signin_busy) {
                p.tour_input_at = -1;  // the click landed: wait for the answer
            } else if (!awaiting(app) && s.web.status_received && drawn(app, "Account") &&
                       drawn(app, "Password") && drawn(app, "Sign in")) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "could not sign in: " + ui.form_error);
                    return;
                }
                p.user[0] = 0;  // a second try types the name afresh
                click(app, "Account");
                type("user");
                click(app, "Password");
                type("password");
                click(app, p.tour_tries == 1 ? "Make an account" : "Sign in");
                asked(app);
            }
            break;
        case kCodeName:
            if (!s.web.code_name.empty() && app.screen == Screen::servers) {
                next_stage(app, kJoin);
            } else if (app.screen == Screen::codename && !awaiting(app) && drawn(app, "Code name") &&
                       drawn(app, "Choose")) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "could not choose a code name");
                    return;
                }
                p.code_name[0] = 0;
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
            } else if (!awaiting(app) && app.screen == Screen::servers && drawn(app, "join:" + entry.name)) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "the join button of " + entry.name + " did not answer");
                    return;
                }
                eng::log::print(eng::log::info, "Tour: joining %s", entry.name.c_str());
                click(app, "join:" + entry.name);
                asked(app);
            }
            break;
        }
        case kJoining:
            if (!ui.join_busy && s.state != Session::OnServer) {
                finish(app, false, "the join failed: " + (ui.form_error.empty() ? s.join_error : ui.form_error));
            } else if (s.state == Session::OnServer && app.screen == Screen::channels && s.channel_list) {
                for (const proto::ChannelInfo& c : s.channel_list->channels) {
                    if (c.hidden) continue;
                    const std::string name = "channel:" + std::to_string(c.id);
                    if (drawn(app, name)) {
                        click(app, name);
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
                finish(app, true, "in the lobby of " + s.server_name);
            } else if (!awaiting(app)) {
                finish(app, false, "the channel's button did not answer");
            }
            break;
    }
}

}  // namespace lkv
