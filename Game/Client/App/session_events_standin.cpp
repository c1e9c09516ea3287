// STAND-IN for the session events and notices: the sign-in outcomes and the service's notices
// as the stand-in pages need them. Replaced whole by the session-event handling.
#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"

namespace lkv {

void App::handle_session_events() {
    Session& s = session;
    if (s.signed_in_event) {
        s.signed_in_event = false;
        post_notice(1, "Signed in as " + s.web.username + ".");
        if (s.web.code_name.empty() || s.web.free_rename) go(Screen::codename);
        else go(Screen::servers);
    }
    if (s.account_failed_event) {
        s.account_failed_event = false;
        post_notice(3, s.account_text.empty() ? std::string("The sign-in did not work.") : s.account_text);
    }
    if (s.code_name_event) {
        s.code_name_event = false;
        if (screen == Screen::codename && !s.web.code_name.empty()) go(Screen::servers);
    }
    if (s.signed_out_event) {
        s.signed_out_event = false;
        post_notice(0, "Signed out.");
        go(Screen::servers);
    }
    if (s.password_changed_event) s.password_changed_event = false;
    while (!s.notices.empty()) {
        post_notice(s.notices.front().kind, s.notices.front().text);
        s.notices.pop_front();
    }
    if (screen == Screen::servers && s.servers_asked_at <= -1000 && s.web.status_received) {
        s.request_servers(now);
    }
}

}  // namespace lkv
