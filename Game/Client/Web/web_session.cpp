#include "Game/Client/Web/web_session.h"

#include <chrono>

namespace lkv {

void WebState::reset_keeping_status() {
    WebState fresh;
    fresh.status_received = status_received;
    fresh.service_down = service_down;
    fresh.registration_open = registration_open;
    fresh.min_build = min_build;
    fresh.forgot_password = std::move(forgot_password);
    fresh.news = std::move(news);
    fresh.clock_offset = clock_offset;
    *this = std::move(fresh);
}

WebSession::WebSession()
    : local_clock([] {
          return int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
      }) {}

WebSession::~WebSession() = default;

bool WebSession::set_ks_address(std::string, std::filesystem::path) { return false; }
int64_t WebSession::service_now() const { return local_clock() + web.clock_offset; }
void WebSession::ks_status() {}
void WebSession::ks_sign_in(std::string_view, std::string_view, bool, bool) {}
bool WebSession::ks_resume() { return false; }
void WebSession::poll_away() {}
void WebSession::ks_sign_out() {}
void WebSession::ks_change_password(std::string_view, std::string_view) {}
void WebSession::set_code_name(std::string_view, uint8_t) {}
void WebSession::ks_post(const std::string&, const eng::json::Value&, KsHandler) {}
void WebSession::take_account(const eng::json::Value&) {}
void WebSession::take_status(const eng::json::Value&) {}
void WebSession::take_sign_in(const eng::json::Value&, bool) {}
void WebSession::expire_sign_in() {}
void WebSession::restart_poll() {}

}  // namespace lkv
