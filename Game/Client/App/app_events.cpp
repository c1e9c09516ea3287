// The App's reading of the Session's events (read_session_events) and the actions carried out
// (App::handle_session_events).
#include "Game/Client/App/app_events.h"

#include <imgui.h>

#include <algorithm>
#include <utility>


namespace lkv {

namespace {

// Collects the actions of one reading in the order they are added. screen_ starts as the screen
// showing now and follows go(), so it holds the screen the App will be on once the list so far is
// carried out.
class Actions {
public:
    explicit Actions(Screen screen) : screen_(screen) {}

    void notify(ui::Toast kind, std::string text, bool secret = false) {
        EventAction a;
        a.kind = EventAction::Kind::notify;
        a.toast = kind;
        a.text = std::move(text);
        a.secret = secret;
        out_.push_back(std::move(a));
    }
    void finish(int32_t id, bool ok, std::string text) {
        EventAction a;
        a.kind = EventAction::Kind::finish_progress;
        a.id = id;
        a.ok = ok;
        a.text = std::move(text);
        out_.push_back(std::move(a));
    }
    // Ends the form's progress notice when it holds one, else posts the text as a notice.
    void end_progress(int32_t& id, bool ok, const std::string& text) {
        // An id of 0 means no progress notice is open. The id is cleared through the reference so
        // that the notice is ended only once.
        if (id != 0) {
            finish(id, ok, text);
            id = 0;
        } else {
            notify(ok ? ui::Toast::success : ui::Toast::error, text);
        }
    }
    void go(Screen screen) {
        EventAction a;
        a.kind = EventAction::Kind::go;
        a.screen = screen;
        out_.push_back(std::move(a));
        // The App changes screen after the whole reading is over, so this copy has to move here
        // for the later tests to see the change.
        screen_ = screen;
    }
    void simple(EventAction::Kind kind, int32_t id = 0, Screen screen = Screen::boot) {
        EventAction a;
        a.kind = kind;
        a.id = id;
        a.screen = screen;
        out_.push_back(std::move(a));
    }
    Screen screen() const { return screen_; }
    // Moves the list out, so it belongs at the very end of a reading.
    std::vector<EventAction> take() { return std::move(out_); }

private:
    Screen screen_;
    std::vector<EventAction> out_;
};

// Clears a one-shot flag and says whether it was set.
bool take(bool& flag) { return std::exchange(flag, false); }

// Kinds 1 to 3 are cast straight to a Toast; any other number falls back to info. A row of kind 2
// shows as a warning, one of kind 9 as info.
ui::Toast row_kind(uint8_t kind) {
    return kind >= 1 && kind <= 3 ? static_cast<ui::Toast>(kind) : ui::Toast::info;
}
ui::Toast result_kind(bool ok) { return ok ? ui::Toast::success : ui::Toast::warning; }

}  // namespace

void remember_recent(std::vector<uint64_t>& recent, uint64_t id) {
    // Erasing first keeps the id from appearing twice, and moving a known id costs no other entry
    // its place: {5, 6, 7} with 7 becomes {5, 6}, then {7, 5, 6}.
    recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
    recent.insert(recent.begin(), id);
    if (recent.size() > kRecentServers) recent.resize(kRecentServers);
}

std::vector<EventAction> read_session_events(Session& s, const EventScene& scene, UiState& ui,
                                             Settings& settings) {
    Actions act(scene.screen);
    using K = EventAction::Kind;

    // Tests the screen the scene came with, so a screen change found further down affects the poll
    // mode from the next reading on.
    if (scene.screen == Screen::loading || scene.screen == Screen::match) {
        s.poll_mode = Session::PollMatch;
    } else {
        s.poll_mode = ui.friends_open || scene.text_input ? Session::PollChat : Session::PollMenu;
    }

    if (take(s.account_failed_event)) {
        ui.signin_busy = false;
        ui.form_error = s.account_text;
        act.end_progress(ui.signin_progress, false, s.account_text);
    }

    if (take(s.signed_in_event)) {
        ui.signin_busy = false;
        ui.signin_open = false;
        ui.signin_password.clear();
        ui.signin_password2.clear();
        const std::string& name = s.web.code_name.empty() ? s.web.username : s.web.code_name;
        // Unlike a failure, a sign-in without a progress notice posts nothing.
        if (ui.signin_progress != 0) {
            act.finish(ui.signin_progress, true,
                       name.empty() ? "Signed in." : "Signed in as " + name + ".");
            ui.signin_progress = 0;
        }
        // The name goes into the settings now; the action only asks the App to write them out
        // later.
        if (settings.remember && !ui.signin_user.empty()) {
            settings.account = ui.signin_user;
            act.simple(K::save_settings);
        }
        if (s.web.must_change) ui.change_password_open = true;
        // Applies whatever screen is showing. The servers are asked for in either case.
        if (s.web.code_name.empty() || s.web.free_rename) act.go(Screen::codename);
        act.simple(K::request_servers);
    }

    if (take(s.password_changed_event)) {
        ui.change_password_open = false;
        ui.old_password.clear();
        ui.new_password.clear();
        ui.signin_password.clear();
        act.notify(ui::Toast::success, "Your password is changed.");
    }

    if (take(s.code_name_event)) {
        act.notify(ui::Toast::success, "Welcome, " + s.web.code_name + ".");
        // act.screen() counts the change to codename made by a sign-in in this same reading, so
        // both events together end on servers.
        if (act.screen() == Screen::codename) act.go(Screen::servers);
    }

    if (take(s.signed_out_event)) {
        // Also keeps the join test below from passing in this reading.
        ui.join_busy = false;
        if (!s.account_text.empty()) act.notify(ui::Toast::warning, s.account_text);
        // On the boot screen a sign-out neither drops a world nor changes screen.
        if (act.screen() != Screen::boot) {
            act.simple(K::drop_world);
            act.go(Screen::servers);
        }
    }

    // Read ahead of the success test: clearing join_busy here means a failed join cannot also be
    // taken as a finished one.
    if (take(s.join_failed_event)) {
        ui.join_busy = false;
        ui.form_error = s.join_error;
        act.end_progress(ui.join_progress, false, s.join_error);
    }

    // Success is a lasting state, not a one-shot flag. join_busy is what limits this block to one
    // run per join.
    if (s.state == Session::OnServer && s.joined_info && ui.join_busy) {
        ui.join_busy = false;
        if (ui.join_progress != 0) {
            act.finish(ui.join_progress, true, "Joined " + s.server_name);
            ui.join_progress = 0;
        }
        settings.last_server = scene.joining_name;
        // An id of 0 is not remembered, nor is a server joined as this PC.
        if (s.server_info && s.server_info->server_id != 0 && !scene.joining_this_pc) {
            remember_recent(settings.recent, s.server_info->server_id);
        }
        act.simple(K::save_settings);
        if (s.server_info && s.server_info->no_progress) {
            act.notify(ui::Toast::info,
                       "This PC: nothing played here counts toward your rank, record or SP.");
        }
        act.go(Screen::channels);
    }

    if (take(s.entered_channel_event)) {
        act.notify(ui::Toast::info, "Entered " + s.channel_name);
        // Only the channels screen moves on to the lobby; from elsewhere the notice is all that
        // happens.
        if (act.screen() == Screen::channels) act.go(Screen::lobby);
    }

    if (take(s.entered_room_event)) {
        if (!is_match_screen(act.screen())) act.go(Screen::room);
    }

    if (take(s.left_room_event)) {
        if (!s.left_room_text.empty()) act.notify(ui::Toast::warning, s.left_room_text);
        const bool in_channel = s.channel != 0;
        if (scene.watching_recording) {
            // The recording keeps playing: no world is dropped and no screen changed, only the
            // place it goes back to.
            act.simple(K::recording_return, 0, in_channel ? Screen::lobby : Screen::channels);
        } else {
            // The world goes before the screen change, as the actions run in list order. With
            // channel 0 no screen is chosen here.
            act.simple(K::drop_world);
            if (in_channel) act.go(Screen::lobby);
        }
    }

    // Comes after the left-room event, so when both arrive together the servers screen is the last
    // one set.
    if (take(s.disconnected_event)) {
        act.simple(K::drop_world);
        act.notify(ui::Toast::error,
                   "Disconnected from the server" +
                       (s.disconnect_text.empty() ? std::string() : ": " + s.disconnect_text));
        act.go(Screen::servers);
    }

    // The texts are moved out of the rows, so the queue has to be cleared straight after.
    for (proto::Notice& row : s.notices) act.notify(row_kind(row.kind), std::move(row.text));
    s.notices.clear();

    for (ServiceResult& row : s.shop_results) {
        act.notify(result_kind(row.ok), std::move(row.text));
        if (row.ok) act.simple(K::play_menu, 1);
    }
    s.shop_results.clear();

    for (ServiceOutcome& row : s.service_results) act.notify(result_kind(row.ok), std::move(row.text));
    s.service_results.clear();

    // The turning capsule's row waits for the machine's page; every other row is told here while
    // the page is away. A turn whose row never comes is given up.
    CapsuleTurn& turn = ui.capsule_turn;
    // A negative start means no turn is running, and a turn with a result already has its row.
    const bool turn_waits = turn.started >= 0 && !turn.result;
    bool row_waits = false;
    // While the machine's page shows, the queue is left untouched and row_waits stays false, so
    // the time limit below applies there too.
    if (!(act.screen() == Screen::shop && ui.shop_page == kCapsulePage)) {
        std::deque<CapsuleResult> kept;
        for (CapsuleResult& row : s.capsule_results) {
            if (turn_waits && row.capsule == turn.capsule) {
                kept.push_back(std::move(row));
                row_waits = true;
            } else {
                act.notify(result_kind(row.ok), std::move(row.text));
            }
        }
        s.capsule_results = std::move(kept);
    }
    // A row held back for the page stops the clock: the turn then waits as long as the page stays
    // away.
    if (turn_waits && !row_waits) {
        // Capsules numbered below kFirstServerCapsule do not depend on the game server, so leaving
        // it does not end their turn.
        const bool server_left = turn.capsule >= proto::Request::kFirstServerCapsule && s.state != Session::OnServer;
        if (server_left || scene.clock - turn.started >= kCapsuleTurnWait) {
            // The reset makes the start negative again, so the warning comes once. A row arriving
            // later is told like any other while the page is away.
            turn = CapsuleTurn{};
            act.notify(ui::Toast::warning, server_left ? kCapsuleServerLeft : kCapsuleNoAnswer);
        }
    }

    if (!s.staff_results.empty()) {
        for (ServiceResult& row : s.staff_results) act.notify(result_kind(row.ok), std::move(row.text), row.secret);
        s.staff_results.clear();
        ui.staff_busy = false;
        ui.staff_reports_asked = false;  // the staff panel asks for its current list again
    }

    // The text stays in the vote until the vote is both shown and running.
    if (s.vote.shown && s.vote.state.running && !s.vote.notice.empty()) {
        act.notify(ui::Toast::info, std::move(s.vote.notice));
        s.vote.notice.clear();
    }

    // match_load is not cleared here. The request repeats at each reading until the screen is
    // loading.
    if (s.match_load) {
        if (scene.watching_recording) act.simple(K::stop_replay);
        if (act.screen() != Screen::loading) act.simple(K::start_match_load);
    }

    return act.take();
}

// Takes a snapshot for the reading, then carries out its actions one by one. The reading is
// finished before the first action runs, so a screen change made in the loop cannot alter what was
// decided.
void App::handle_session_events() {
    EventScene scene;
    scene.screen = screen;
    // ImGui::GetIO needs a current context, so the context is tested first.
    scene.text_input = ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
    scene.joining_name = joining.name;
    scene.joining_this_pc = joining.this_pc;
    scene.clock = now;
    scene.watching_recording = watching;

    using K = EventAction::Kind;
    for (const EventAction& a : read_session_events(session, scene, *ui_state, settings)) {
        switch (a.kind) {
            // A secret (a temporary password for staff) is only ever a passing notification.
            case K::notify: post_notice(int(a.toast), a.text, a.secret); break;
            case K::finish_progress: {
                // A copy of the id; the form's own id was already set to 0 during the reading.
                int32_t id = a.id;
                end_progress(id, a.ok, a.text);
                break;
            }
            case K::go: go(a.screen); break;
            case K::drop_world:
                drop_world();
                if (!windowless) window.set_relative_mouse(false);
                break;
            case K::save_settings: save_settings(); break;
            case K::request_servers: session.request_servers(now); break;
            case K::play_menu: sounds.play_menu(a.id); break;
            // A match starting ends the recording first; its load follows as its own action.
            case K::stop_replay: stop_replay(); break;
            case K::start_match_load: start_match_load(); break;
            case K::recording_return: playback.return_screen = a.screen; break;
        }
    }
    // Runs after all the actions, so the step meets the screen and world they left behind.
    if (screens.session_step) screens.session_step(*this);
}

}  // namespace lkv
