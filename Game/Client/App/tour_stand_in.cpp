// STAND-IN for the tour's opening stages (see stand_in_pages.h).
#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/stand_in_pages.h"

namespace lkv {

namespace {

enum TourStage : int32_t { kSignIn = 0, kCodeName = 1, kJoin = 2, kJoining = 3, kChannel = 4 };

// A hang guard: a stage that makes no progress for this long ends the tour.
constexpr double kStageLimit = 120;

void next_stage(App& app, int32_t stage) {
    app.pages.tour_stage = stage;
    app.pages.tour_since = app.now;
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

}  // namespace

void autotest_frame(App& app) {
    StandInPages& p = app.pages;
    Session& s = app.session;
    UiState& ui = *app.ui_state;
    if (app.autotest_done || !app.loader_done || app.screen == Screen::boot) return;
    if (p.tour_since < 0) p.tour_since = app.now;
    if (app.now - p.tour_since > kStageLimit) {
        finish(app, false, "stage " + std::to_string(p.tour_stage) + " made no progress");
        return;
    }
    switch (p.tour_stage) {
        case kSignIn:
            if (s.web.signed_in) {
                next_stage(app, kCodeName);
            } else if (s.web.status_received && !ui.signin_busy && !s.web.signing_in) {
                if (p.tour_tries >= 2) {
                    finish(app, false, "could not sign in: " + ui.form_error);
                    return;
                }
                ui.signin_user = app.options.user.empty() ? "autotest" : app.options.user;
                ui.signin_password = app.options.pass.empty() ? "PybKoralinx#4" : app.options.pass;
                app.sign_in(p.tour_tries == 1);
                ui.signin_password.clear();
                p.tour_tries += 1;
            }
            break;
        case kCodeName:
            if (!s.web.code_name.empty() && app.screen == Screen::servers) {
                next_stage(app, kJoin);
            } else if (app.screen == Screen::codename && p.tour_tries < 3) {
                p.tour_tries = 3;
                s.set_code_name(app.options.user.empty() ? "Autotest" : app.options.user, 0);
            }
            break;
        case kJoin: {
            ServerEntry entry;
            if (!app.options.server.empty()) {
                entry = server_entry_from_saved(SavedServer{"Test server", app.options.server});
            } else {
                entry = app.server_list().front();
            }
            eng::log::print(eng::log::info, "Tour: joining %s", entry.name.c_str());
            app.join_server(entry, "");
            next_stage(app, kJoining);
            break;
        }
        case kJoining:
            if (!ui.join_busy && s.state != Session::OnServer) {
                finish(app, false, "the join failed: " + (ui.form_error.empty() ? s.join_error : ui.form_error));
            } else if (s.state == Session::OnServer && app.screen == Screen::channels && s.channel_list) {
                for (const proto::ChannelInfo& c : s.channel_list->channels) {
                    if (c.hidden) continue;
                    s.join_channel(c.id);
                    next_stage(app, kChannel);
                    return;
                }
                finish(app, true, "joined " + s.server_name + ", which lists no channels");
            }
            break;
        case kChannel:
            if (app.screen == Screen::lobby) finish(app, true, "in the lobby of " + s.server_name);
            break;
    }
}

}  // namespace lkv
