/*
 * Turns one frame's session events into an ordered list of actions, while changing the interface
 * state and the settings directly. The main function walks the events in a fixed order and appends
 * to a small collector, which also remembers the screen the list leads to. A later test therefore
 * sees a screen change that an earlier event asked for in the same frame. Flags are cleared as
 * they are read and queues are emptied after their texts are moved out. Capsule results can stay
 * queued, and a pending match load is left set.
 */
#include "Game/Client/App/session_events.h"

#include <algorithm>
#include <utility>

namespace lkv {

namespace {

// Collects the actions of one reading in order. screen_ begins as the scene's screen and follows
// each go(), so it is the screen the App will show once the list so far is carried out.
class Actions {
public:
    explicit Actions(int32_t screen) : screen_(screen) {}

    void notify(ui::Toast kind, std::string text) {
        EventAction a;
        a.kind = EventAction::Kind::notify;
        a.toast = kind;
        a.text = std::move(text);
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
        if (id != 0) {
            finish(id, ok, text);
            // Zeroing the caller's id marks the notice as ended, so a later event cannot finish it
            // a second time.
            id = 0;
        } else {
            notify(ok ? ui::Toast::success : ui::Toast::error, text);
        }
    }
    void go(int32_t screen) {
        EventAction a;
        a.kind = EventAction::Kind::go;
        a.screen = screen;
        out_.push_back(std::move(a));
        // Updated at once, not when the App acts. If a channel and a room are entered in one frame
        // from the channels screen, the list holds lobby and then room, and the room is where the
        // player ends.
        screen_ = screen;
    }
    void simple(EventAction::Kind kind, int32_t id = 0, int32_t screen = 0) {
        EventAction a;
        a.kind = kind;
        a.id = id;
        a.screen = screen;
        out_.push_back(std::move(a));
    }
    int32_t screen() const { return screen_; }
    // Moves the list out, so this is the last call made on the collector.
    std::vector<EventAction> take() { return std::move(out_); }

private:
    int32_t screen_;
    std::vector<EventAction> out_;
};

// Clears a one-shot flag and says whether it was set.
bool take(bool& flag) { return std::exchange(flag, false); }

// Values outside 1..3 must not be cast, since they come from the event row. 0 and 4, for example,
// both become information.
ui::Toast row_kind(uint8_t kind) {
    return kind >= 1 && kind <= 3 ? static_cast<ui::Toast>(kind) : ui::Toast::info;
}
// A refused request shows as a warning; the error kind is kept for failed forms and lost
// connections.
ui::Toast result_kind(bool ok) { return ok ? ui::Toast::success : ui::Toast::warning; }

}  // namespace

// Erasing before inserting keeps each id once: 7 put into 5, 7, 9 gives 7, 5, 9. The oldest ids
// fall off the end when the list passes its limit.
void remember_recent(std::vector<uint64_t>& recent, uint64_t id) {
    recent.erase(std::remove(recent.begin(), recent.end(), id), recent.end());
    recent.insert(recent.begin(), id);
    if (recent.size() > kRecentServers) recent.resize(kRecentServers);
}

std::vector<EventAction> read_session_events(SessionEvents& ev, const EventScene& scene,
                                             UiState& ui, Settings& settings) {
    Actions act(scene.screen);
    using K = EventAction::Kind;

    // Uses the scene's screen, since no action has been added yet. An open friends list or a
    // focused text field selects chat polling, but not during loading or a match.
    if (scene.screen == screens::loading || scene.screen == screens::match) {
        ev.poll_mode = 2;
    } else {
        ev.poll_mode = ui.friends_open || scene.text_input ? 0 : 1;
    }

    if (take(ev.sign_in_failed)) {
        ui.signin_busy = false;
        ui.form_error = ev.web_error;
        act.end_progress(ui.signin_progress, false, ev.web_error);
    }

    if (take(ev.signed_in)) {
        ui.signin_busy = false;
        ui.signin_open = false;
        ui.signin_password.clear();
        ui.signin_password2.clear();
        const std::string& name = ev.code_name.empty() ? ev.user_name : ev.code_name;
        // Only a sign-in with a progress notice is announced here; one without a notice passes
        // silently.
        if (ui.signin_progress != 0) {
            act.finish(ui.signin_progress, true,
                       name.empty() ? "Signed in." : "Signed in as " + name + ".");
            ui.signin_progress = 0;
        }
        if (settings.remember && !ui.signin_user.empty()) {
            settings.account = ui.signin_user;
            act.simple(K::save_settings);
        }
        if (ev.must_change_password) ui.change_password_open = true;
        // A missing code name, or a free change of it, leads to the code name screen. The server
        // list is requested either way, so it can be ready when the player gets there.
        if (ev.code_name.empty() || ev.free_rename) act.go(screens::codename);
        act.simple(K::request_servers);
    }

    if (take(ev.password_changed)) {
        ui.change_password_open = false;
        ui.old_password.clear();
        ui.new_password.clear();
        ui.signin_password.clear();
        act.notify(ui::Toast::success, "Your password is changed.");
    }

    if (take(ev.welcome)) {
        act.notify(ui::Toast::success, "Welcome, " + ev.code_name + ".");
        // Moves on only from the code name screen, so a welcome that arrives elsewhere does not
        // pull the player away.
        if (act.screen() == screens::codename) act.go(screens::servers);
    }

    if (take(ev.signed_out)) {
        ui.join_busy = false;
        if (!ev.web_error.empty()) act.notify(ui::Toast::warning, ev.web_error);
        if (act.screen() != screens::boot) {
            act.simple(K::drop_world);
            act.go(screens::servers);
        }
    }

    if (take(ev.join_failed)) {
        ui.join_busy = false;
        ui.form_error = ev.join_error;
        act.end_progress(ui.join_progress, false, ev.join_error);
    }

    // This is a lasting state, not a one-shot flag. join_busy makes the block run once for each
    // join, so it has to be cleared here or the notices would repeat every frame.
    if (ev.state == 3 && ev.joined_info_present && ui.join_busy) {
        ui.join_busy = false;
        if (ui.join_progress != 0) {
            act.finish(ui.join_progress, true, "Joined " + ev.server_name);
            ui.join_progress = 0;
        }
        settings.last_server = scene.joining_name;
        // Only a listed server has an id worth remembering. A game on this PC or a listing id of 0
        // stays out of the recent list.
        if (ev.server_info_present && ev.listing_id != 0 && !scene.joining_this_pc) {
            remember_recent(settings.recent, ev.listing_id);
        }
        act.simple(K::save_settings);
        if (ev.server_info_present && ev.no_progress) {
            act.notify(ui::Toast::info,
                       "This PC: nothing played here counts toward your rank, record or SP.");
        }
        act.go(screens::channels);
    }

    if (take(ev.entered_channel)) {
        act.notify(ui::Toast::info, "Entered " + ev.channel_name);
        if (act.screen() == screens::channels) act.go(screens::lobby);
    }

    if (take(ev.entered_room)) {
        const int32_t s = act.screen();
        // Room entry can be reported while a load, match, result or replay is showing. Those
        // screens are left alone.
        if (s != screens::loading && s != screens::match && s != screens::result &&
            s != screens::replay) {
            act.go(screens::room);
        }
    }

    if (take(ev.left_room)) {
        if (!ev.left_room_text.empty()) act.notify(ui::Toast::warning, ev.left_room_text);
        if (scene.watching_recording) {
            // The player keeps watching. Only the place the recording returns to changes, because
            // the room it came from is gone.
            act.simple(K::recording_return, 0, ev.in_channel ? screens::lobby : screens::channels);
        } else {
            act.simple(K::drop_world);
            // Outside a channel no screen is chosen here; the world is still dropped.
            if (ev.in_channel) act.go(screens::lobby);
        }
    }

    if (take(ev.disconnected)) {
        act.simple(K::drop_world);
        act.notify(ui::Toast::error,
                   "Disconnected from the server" +
                       (ev.disconnect_reason.empty() ? std::string() : ": " + ev.disconnect_reason));
        // Comes after the room and channel events, so when several arrive in one frame the server
        // list wins.
        act.go(screens::servers);
    }

    for (NoticeRow& row : ev.notices) act.notify(row_kind(row.kind), std::move(row.text));
    // The loop moved the texts out, so the rows are spent and must go before the next frame reads
    // the queue. The queues below follow the same pattern.
    ev.notices.clear();

    for (ResultRow& row : ev.purchase_results) {
        act.notify(result_kind(row.ok), std::move(row.text));
        if (row.ok) act.simple(K::play_menu, 1);
    }
    ev.purchase_results.clear();

    for (ServiceResultRow& row : ev.service_results) {
        act.notify(result_kind(row.ok), std::move(row.text));
    }
    ev.service_results.clear();

    // While the capsule page shows, its results stay queued for the page to read. On other screens
    // they become ordinary notices.
    if (!(act.screen() == screens::shop && ui.shop_page == kCapsulePage)) {
        for (ResultRow& row : ev.capsule_results) act.notify(result_kind(row.ok), std::move(row.text));
        ev.capsule_results.clear();
    }

    if (take(ev.recording_waiting)) act.simple(K::keep_recording);

    if (!ev.staff_results.empty()) {
        for (ResultRow& row : ev.staff_results) act.notify(result_kind(row.ok), std::move(row.text));
        ev.staff_results.clear();
        ui.staff_busy = false;
    }

    if (ev.vote && !ev.vote->closed && !ev.vote->notice.empty()) {
        act.notify(ui::Toast::info, std::move(ev.vote->notice));
        // The vote itself stays, so emptying its text is what keeps the notice from being posted
        // again next frame.
        ev.vote->notice.clear();
    }

    // The flag is not cleared here. Each frame asks for the load again until the loading screen
    // shows, and a watched recording is stopped first.
    if (ev.match_load_pending) {
        if (scene.watching_recording) act.simple(K::stop_replay);
        if (act.screen() != screens::loading) act.simple(K::start_match_load);
    }

    return act.take();
}

}  // namespace lkv
