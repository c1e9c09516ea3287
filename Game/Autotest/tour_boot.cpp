// The tour from the boot screen to the lobby: sign-in or account creation, the code name, the
// staff role from a web service on this machine, the join with its packs, the channel, and the
// choice of the series the run follows.
#include "Engine/Core/json.h"
#include "Engine/Core/log.h"
#include "Game/Autotest/tour.h"
#include "Game/Client/App/open_options.h"
#include "Game/Client/Session/session.h"
#include "Game/Trust/web_trust.h"
#include "Game/UI/Kit/notice.h"

namespace lkv {

namespace {

constexpr uint8_t kTourChannel = 10;
constexpr int kAskedRole = 2;

// The series switches in the order the first one on wins, with the stage each starts at.
struct Series {
    // A member pointer rather than a value, so the table stays constexpr and the switch is read
    // from whichever LaunchOptions is at hand, as options.*flag.
    bool LaunchOptions::*flag;
    int32_t stage;
};
// Row order is priority, not stage order: with killmarks and social both on, killmarks wins and
// the run enters 950, though 900 is the lower stage. choose_series and series_stage both walk this
// table, so a reordering changes them together.
constexpr Series kSeries[] = {
    {&LaunchOptions::join, 40},       {&LaunchOptions::modes, 500},  {&LaunchOptions::movement, 700},
    {&LaunchOptions::killmarks, 950}, {&LaunchOptions::social, 900}, {&LaunchOptions::shop, 1000},
    {&LaunchOptions::knife, 1300},    {&LaunchOptions::throws, 1400}, {&LaunchOptions::games, 1500},
    {&LaunchOptions::cannon, 1200},   {&LaunchOptions::wear, 1100},
};

// Stage 2 does its work in a single frame: it writes the form's fields straight into the UI state
// and moves on, which leaves stage 3 the 0.8 s in which the filled form is on screen. Without a
// password it sets quit, and autotest_frame ends the run in the same frame.
void fill_sign_in_form(const TourCall& c) {
    std::string password;
    if (!tour_password(c.app, password)) {
        c.say(eng::log::error, "give --pass for a web service that is not on this machine%s", kFailMark);
        c.app.quit = true;
        return;
    }
    UiState& ui = c.ui();
    // The name outlives the form: the role request and the staff panel's account searches read it
    // back from here.
    ui.signin_user = tour_account(c.app);
    ui.signin_password = password;
    ui.signin_password2 = password;
    ui.signin_open = true;
    // The tour first tries to create the account, in step with sign_in(true) at stage 3. A name
    // that already exists is dealt with at stage 4.
    ui.create_account = true;
    ui::reset_modal("Sign in");
    c.enter(3);
}

// Stage 4: the sign-in's outcome, the code name, the staff role and the join.
void sign_in_and_join(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    if (!ui.form_error.empty()) {
        // On a repeated run the account may exist already, so an error text containing "taken"
        // turns the creation into a plain sign-in. The old error is cleared first, or the next
        // frame would read it as the answer to the second attempt.
        if (ui.form_error.find("taken") != std::string::npos) {
            ui.form_error.clear();
            ui.create_account = false;
            app.sign_in(false);
        } else {
            c.say(eng::log::error, "signing in failed: %s%s", ui.form_error.c_str(), kFailMark);
            // Cleared so that one failure is reported once and not on each frame. The stage stays
            // at 4, and if no sign-in follows the watchdog ends the run.
            ui.form_error.clear();
        }
    }
    // Stage 4 lasts many frames, so the flag keeps the name from being sent again while the answer
    // is under way.
    if (app.screen == Screen::codename && c.t > 1.0 && !app.autotest_code_name_sent) {
        app.autotest_code_name_sent = true;
        c.shot("04_code_name");
        s.set_code_name(tour_code_name(app), 0);
    }
    // These conditions hold back both the role request and the join, and a join already busy or
    // done is not started twice.
    if (!s.web.signed_in || app.screen != Screen::servers || ui.join_busy || s.state == Session::OnServer ||
        !(c.t > 0.5))
        return;
    // Asked once, and just of a service on this machine. The restarted clock closes the 0.5 s gate
    // above again, which puts half a second between the request and the join.
    if (is_loopback_url(s.client.base_address()) && !app.autotest_role_asked) {
        app.autotest_role_asked = true;
        eng::json::Value body = eng::json::Value::object();
        body["username"] = eng::json::Value(ui.signin_user);
        body["role"] = eng::json::Value(double(kAskedRole));
        s.client.post("/v1/dev/role", body, {}, 15);
        c.restart_clock();
        return;
    }
    if (!app.options.server.empty()) {
        const std::optional<ServerEntry> entry = server_entry_from_saved(SavedServer{"Test server", app.options.server});
        if (!entry) {
            c.say(eng::log::error, "--server %s: %s%s", app.options.server.c_str(), kNoUsablePort, kFailMark);
            app.quit = true;
            return;
        }
        app.join_server(*entry, "");
    } else {
        const std::vector<ServerEntry> list = app.server_list();
        if (list.empty()) {
            c.say(eng::log::error, "no server to join (this game hosts none: name one with --server)%s", kFailMark);
            app.quit = true;
            return;
        }
        app.join_server(list.front(), "");
    }
    // Entered without waiting for the join's outcome; stage 5 waits for the channels screen.
    c.enter(5);
}

// Stage 5: the packs offer answered once, the download holding the clock, then the channel.
void packs_and_channel(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    if (s.pack_offer_waiting()) {
        c.shot("04b_packs_asked");
        const auto& plan = *s.pack_plan;
        c.say(eng::log::info, "the server's packs: %zu, %llu bytes to download", plan.packs.size(),
              static_cast<unsigned long long>(plan.bytes_to_download));
        s.accept_packs();
        c.restart_clock();
        return;
    }
    if (s.join_phase() == JoinDownloading || s.join_phase() == JoinUsingPacks) {
        // Restarted on each frame of the download, so a long one never reaches the watchdog's
        // limit, and the channels screen still gets its own 1.2 s afterwards.
        c.restart_clock();
        return;
    }
    if (app.screen == Screen::channels && c.t > 1.2) {
        c.shot("05_channels");
        s.join_channel(kTourChannel);
        c.enter(6);
    }
}

// Stage 6: the first series switch that is on decides; none goes on to the Options.
void choose_series(const TourCall& c) {
    App& app = c.app;
    if (app.screen != Screen::lobby || !(c.t > 1.2)) return;
    for (const Series& series : kSeries) {
        if (app.options.*(series.flag)) {
            c.enter(series.stage);
            return;
        }
    }
    c.shot("06_lobby");
    if (app.options.pad_test) {
        c.enter(200);
        return;
    }
    open_options(app, 0, 0);
    c.enter(30);
}

}  // namespace

// Gives the stage that choose_series will enter for the same options, which is how autotest_frame
// knows when to start the series clock; -1 means that no switch is on.
int32_t series_stage(const LaunchOptions& options) {
    for (const Series& series : kSeries) {
        if (options.*(series.flag)) return series.stage;
    }
    return -1;
}

// Runs stages 0 to 6 in order, then hands over to a series, to the pad test at 200 or to the
// Options at 30. True claims the stage even on a frame that just waits; false lets autotest_frame
// try the next group.
bool boot_stages(const TourCall& c) {
    App& app = c.app;
    switch (c.stage) {
    case 0:
        if (app.screen == Screen::boot && app.loader_progress.load() > 0.3f && c.t > 0.4) {
            c.shot("01_boot");
            c.enter(1);
        }
        return true;
    case 1:
        if (app.screen == Screen::servers && c.t > 1.2) {
            c.shot("02_servers");
            c.enter(2);
        }
        return true;
    case 2: fill_sign_in_form(c); return true;
    case 3:
        if (c.t > 0.8) {
            c.shot("03_sign_in");
            app.sign_in(true);
            c.enter(4);
        }
        return true;
    case 4: sign_in_and_join(c); return true;
    case 5: packs_and_channel(c); return true;
    case 6: choose_series(c); return true;
    default: return false;
    }
}

}  // namespace lkv
