#pragma once
// The web half of the game session: the account, the service status, sign-in, resume, sign-out,
// password and code name. The session proper derives from it and supplies the game-server hooks.
// Everything runs on the main thread; reply handlers run inside client.pump().
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Core/json.h"
#include "Game/Client/Web/kesl_client.h"
#include "Game/Client/Web/web_state.h"
#include "Game/Proto/join.h"

namespace lkv {

class WebSession {
public:
    WebSession();
    // Drops what is still queued, unanswered. The session proper calls poll_away in its own
    // destructor, while the members its handlers touch still exist.
    virtual ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // --- state ---
    WebState web;
    bool signed_in_event = false;
    bool account_failed_event = false;
    bool signed_out_event = false;
    bool password_changed_event = false;
    std::string account_text;
    bool code_name_event = false;
    std::deque<proto::Notice> notices;

    KeslClient client;
    std::filesystem::path session_file;

    // Poll state; the poll itself restarts from these at every sign-in.
    uint8_t poll_mode = 1;  // 0 chat, 1 menu, 2 match
    double poll_intervals[3] = {3, 6, 15};
    double last_poll = -1000;
    double now = 0;  // the session clock, seconds, set by the pump every frame
    bool poll_busy = false;
    uint64_t poll_cursor = 0;
    bool first_poll = true;
    uint32_t rev_seen = 0;

    // Local time in seconds since 1970; tests replace it.
    std::function<int64_t()> local_clock;

    // --- operations ---
    // False when the address was refused (plain http off this machine); calls then fail at once.
    bool set_ks_address(std::string base, std::filesystem::path sign_in_file);
    int64_t service_now() const;
    void ks_status();
    void ks_sign_in(std::string_view username, std::string_view password, bool create, bool remember);
    // Signs in again with the saved token. The account reply names no user, so the user name is
    // the reply's "username" when it has one, else the account the player last signed in with.
    bool ks_resume(std::string_view saved_account);
    void poll_away();
    void ks_sign_out();
    void ks_change_password(std::string_view old_password, std::string_view new_password);
    void set_code_name(std::string_view name, uint8_t force);

    // The POST of every guarded web call: 15 s, and a "signed_out" answer ends the sign-in first.
    void ks_post(const std::string& path, const eng::json::Value& body, KsHandler handler);
    // Reads an account object into `web`; ignored without a non-zero "id".
    void take_account(const eng::json::Value& account);
    void take_status(const eng::json::Value& status);
    void take_sign_in(const eng::json::Value& reply, bool remember);
    void expire_sign_in();

protected:
    // Game-server hooks of the session proper. leave_game ends the connection with that reason;
    // with a text, the disconnection is shown to the player with it.
    virtual bool game_connected() const { return false; }
    virtual void leave_game(std::string_view /*reason*/, const std::string* /*shown_text*/) {}
    // The listing id in the ServerInfo of the game server the player is on or joining; none when
    // not on a server.
    virtual std::optional<uint64_t> game_server_id() const { return std::nullopt; }
    // Runs after a sign-in or resume succeeded (the social lists are asked for again there) and
    // after a sign-out reset (caches of the other web calls are emptied there).
    virtual void after_sign_in() {}
    virtual void after_sign_out() {}

private:
    void restart_poll();
    bool take_sign_in_checked(const eng::json::Value& reply, bool remember);
};

}  // namespace lkv
