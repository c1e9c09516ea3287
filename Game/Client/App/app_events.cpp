// The App's side of the session events: what the Session left is copied into the events record,
// read (session_events.cpp), and the actions carried out here.
#include <imgui.h>

#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/session_events.h"

namespace lkv {

namespace {

bool take(bool& flag) { return std::exchange(flag, false); }

}  // namespace

void App::handle_session_events() {
    Session& s = session;
    SessionEvents ev;
    // Web half.
    ev.sign_in_failed = take(s.account_failed_event);
    ev.signed_in = take(s.signed_in_event);
    ev.password_changed = take(s.password_changed_event);
    ev.welcome = take(s.code_name_event);
    ev.signed_out = take(s.signed_out_event);
    ev.web_error = s.account_text;
    ev.user_name = s.web.username;
    ev.code_name = s.web.code_name;
    ev.free_rename = s.web.free_rename;
    ev.must_change_password = s.web.must_change;
    for (proto::Notice& n : s.notices) ev.notices.push_back(NoticeRow{n.kind, std::move(n.text)});
    s.notices.clear();
    for (ServiceResult& r : s.shop_results) ev.purchase_results.push_back(ResultRow{r.ok, std::move(r.text)});
    s.shop_results.clear();
    for (ServiceResult& r : s.staff_results) ev.staff_results.push_back(ResultRow{r.ok, std::move(r.text)});
    s.staff_results.clear();
    // Game half.
    ev.join_failed = take(s.join_failed_event);
    ev.entered_channel = take(s.entered_channel_event);
    ev.entered_room = take(s.entered_room_event);
    ev.left_room = take(s.left_room_event);
    ev.disconnected = take(s.disconnected_event);
    ev.state = int32_t(s.state);
    ev.server_info_present = s.server_info.has_value();
    ev.joined_info_present = s.joined_info;
    ev.in_channel = s.channel != 0;
    ev.in_room = s.room_state.has_value();
    ev.join_error = s.join_error;
    ev.left_room_text = s.left_room_text;
    ev.disconnect_reason = s.disconnect_text;
    ev.server_name = s.server_name;
    if (s.server_info) {
        ev.listing_id = s.server_info->server_id;
        ev.no_progress = s.server_info->no_progress;
    }
    ev.channel_name = s.channel_name;
    for (ServiceResult& r : s.service_results) ev.service_results.push_back(ServiceResultRow{0, r.ok, 0, std::move(r.text)});
    s.service_results.clear();
    for (CapsuleResult& r : s.capsule_results) ev.capsule_results.push_back(ResultRow{r.ok, std::move(r.text)});
    s.capsule_results.clear();
    ev.match_load_pending = s.match_load.has_value();

    EventScene scene;
    scene.screen = int32_t(screen);
    scene.text_input = ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
    scene.joining_name = joining.name;
    scene.joining_this_pc = joining.this_pc;

    const std::vector<EventAction> actions = read_session_events(ev, scene, *ui_state, settings);
    s.poll_mode = ev.poll_mode;
    using K = EventAction::Kind;
    for (const EventAction& a : actions) {
        switch (a.kind) {
            case K::notify: post_notice(int(a.toast), a.text); break;
            case K::finish_progress: {
                int32_t id = a.id;
                end_progress(id, a.ok, a.text);
                break;
            }
            case K::go: go(Screen(a.screen)); break;
            case K::drop_world:
                if (!windowless) window.set_relative_mouse(false);
                break;
            case K::save_settings: save_settings(); break;
            case K::request_servers: s.request_servers(now); break;
            case K::play_menu: sounds.play_menu(a.id); break;
            case K::keep_recording:   // HOOK (recordings)
            case K::stop_replay:      // HOOK (replays)
            case K::start_match_load: // HOOK (match world)
            case K::recording_return: // HOOK (replays)
                break;
        }
    }
}

}  // namespace lkv
