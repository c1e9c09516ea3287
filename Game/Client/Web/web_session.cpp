/*
 * Keeps the player's account state in step with the web service. Calls go out through client, and
 * their handlers write the answers into web and raise event flags or notices for the rest of the
 * program to pick up. Sign-in and resume both end in take_account, restart_poll and after_sign_in,
 * while ks_sign_out and expire_sign_in undo them in two different ways. Numbers, texts and times
 * from the service are bounded before they are stored. An answer of 200 that lacks the needed data
 * is handled as a service failure.
 */
#include "Game/Client/Web/web_session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "Engine/Core/strings.h"
#include "Game/Client/Web/sign_in_file.h"
#include "Game/Rules/notices.h"
#include "Game/Trust/web_trust.h"

namespace lkv {

// Starts from a default state and carries over just the fields listed here, so a new field that
// must survive a sign-out has to be added to the list. Everything else, signed_in included, falls
// back to its default.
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

namespace {

using eng::json::Value;

constexpr uint64_t kU32 = 4294967295u;
// Texts of the service shown as they are sent, but never without bound.
constexpr size_t kNameMax = 64;
constexpr size_t kNewsMax = 8192;

// Saturates where a plain cast would wrap: 4294967296 becomes 4294967295, not 0.
uint32_t cap32(uint64_t v) { return uint32_t(std::min<uint64_t>(v, kU32)); }
// 900 becomes 255; a plain cast would give 132.
uint8_t cap8(uint64_t v) { return uint8_t(std::min<uint64_t>(v, 255)); }

// A member of another kind reads as an empty text. The limit counts bytes.
std::string text_member(const Value& object, std::string_view key, size_t max) {
    std::string text = object.get(key).as_string();
    if (text.size() > max) text.resize(max);
    return text;
}

// The service's clock minus ours; saturates instead of overflowing on absurd times.
int64_t offset_to(uint64_t service_time, int64_t local) {
    // The service time is capped at INT64_MAX before the cast, since a larger unsigned value would
    // turn negative.
    int64_t offset = 0;
    if (__builtin_sub_overflow(int64_t(std::min<uint64_t>(service_time, INT64_MAX)), local, &offset)) {
        // The capped service time is never below zero, so a negative local time is what overflows:
        // INT64_MAX minus -1 gives INT64_MAX.
        return local < 0 ? INT64_MAX : INT64_MIN;
    }
    return offset;
}

// The reply a 2xx answer stands for when what it carries cannot be used.
KsReply unreadable() {
    // Status 502 puts the reply among the service failures, so failure_text words it like any
    // other failing service.
    KsReply r;
    r.status = 502;
    r.error = "Quorvane answered something that could not be read.";
    return r;
}

}  // namespace

// The file path is stored even when the client refuses the address.
bool WebSession::set_ks_address(std::string base, std::filesystem::path sign_in_file) {
    session_file = std::move(sign_in_file);
    return client.set_base(std::move(base));
}

// The sum can overflow only when both parts have the same sign, so the sign of the offset tells
// which end to saturate to.
int64_t WebSession::service_now() const {
    int64_t sum = 0;
    if (__builtin_add_overflow(local_clock(), web.clock_offset, &sum)) {
        return web.clock_offset < 0 ? INT64_MIN : INT64_MAX;
    }
    return sum;
}

void WebSession::ks_status() {
    client.get(
        "/v1/status",
        [this](const KsReply& reply) {
            // Set for a failed reply too: it records that an answer came, and service_down says
            // which kind. A failure leaves the other status fields as they were.
            web.status_received = true;
            web.service_down = !reply.ok();
            if (reply.ok()) take_status(reply.json);
        },
        15);
}

void WebSession::take_status(const Value& status) {
    web.registration_open = status.get("registration_open").as_bool(true);
    web.min_build = cap32(status.get("min_build").as_uint(0));
    web.forgot_password = text_member(status, "forgot_password", kNewsMax);
    web.news = text_member(status, "news", kNewsMax);
    // A time of 0 or none at all keeps the offset already known.
    if (const uint64_t time = status.get("time").as_uint(0); time != 0) {
        web.clock_offset = offset_to(time, local_clock());
    }
    // Without the object the intervals stay as they are. Within it a missing entry takes its
    // default and the rest are clamped: chat 0.2 becomes 1, menu 500 becomes 120, a missing match
    // becomes 15.
    if (const Value& p = status.get("poll_intervals"); p.is_object()) {
        poll_intervals[0] = std::clamp(p.get("chat").as_double(3), 1.0, 60.0);
        poll_intervals[1] = std::clamp(p.get("menu").as_double(6), 2.0, 120.0);
        poll_intervals[2] = std::clamp(p.get("match").as_double(15), 5.0, 300.0);
    }
    // Keys from a status are trusted only from a service on this machine; the check is there.
    if (status.has("keys")) take_service_keys(client.base_address(), status.get("keys"));
    web.status_received = true;
    web.service_down = false;
}

// Members fall into two groups. Name, free_rename, role, xp, sp and coins are overwritten even
// when missing, with an empty or zero value; the others keep what web holds when the object leaves
// them out.
void WebSession::take_account(const Value& account) {
    const uint64_t id = account.get("id").as_uint(0);
    if (id == 0) return;
    web.account_id = id;
    web.code_name = text_member(account, "code_name", kNameMax);
    web.free_rename = account.get("free_rename").as_bool(false);
    web.global_role = cap8(account.get("global_role").as_uint(0));
    web.xp = cap32(account.get("xp").as_uint(0));
    web.sp = cap32(account.get("sp").as_uint(0));
    web.coins = cap32(account.get("coins").as_uint(0));
    web.must_change = account.get("must_change").as_bool(web.must_change);
    // A negative number is passed over here, because as_uint would read it as 0 and overwrite the
    // stored value.
    if (const Value& v = account.get("presence"); v.is_number() && v.as_int(-1) >= 0) {
        web.presence = cap8(v.as_uint(0));
    }
    if (const Value& v = account.get("messages_from"); v.is_number() && v.as_int(-1) >= 0) {
        web.messages_from = cap8(v.as_uint(0));
    }
    if (account.has("invites")) {
        const Value& v = account.get("invites");
        // A value that is neither a bool nor a number, such as "no", counts as true.
        web.invites = v.is_bool() || v.is_number() ? v.as_bool(true) : true;
    }
    if (const Value& x = account.get("xp_limit"); x.is_object()) {
        web.levels_left = cap8(x.get("levels_left").as_uint(25));
        web.xp_limit_reached = x.get("reached").as_bool(false);
        web.xp_limit_resets = x.get("resets").as_uint(0);
    }
    if (const uint64_t t = account.get("now").as_uint(0); t != 0) {
        web.clock_offset = offset_to(t, local_clock());
    }
    // The revision never goes down here, so an older reply arriving late cannot lower it. Sign-in
    // and resume set it to 0 first.
    web.account_rev = std::max(web.account_rev, cap32(account.get("rev").as_uint(0)));
    rev_seen = std::max(rev_seen, web.account_rev);
}

void WebSession::restart_poll() {
    poll_cursor = 0;
    first_poll = true;
    // With now at 0 this leaves a gap of 1000 seconds, more than the longest interval take_status
    // allows (300).
    last_poll = -1000;
}

void WebSession::ks_sign_in(std::string_view username, std::string_view password, bool create,
                            bool remember) {
    // A resume sets the same flag, so a sign-in is also ignored while a resume waits for its
    // answer.
    if (web.signing_in) return;
    web.signing_in = true;
    account_text.clear();
    Value body = Value::object();
    // Only the name is trimmed; spaces in a password are part of it.
    body["username"] = eng::trim(username);
    body["password"] = password;
    body["platform"] = "windows";
    client.post(
        create ? "/v1/account/create" : "/v1/session", body,
        [this, remember](const KsReply& reply) {
            web.signing_in = false;
            // Status 0 means that no answer came at all.
            web.service_down = reply.status == 0 || reply.status >= 500;
            if (reply.ok() && take_sign_in_checked(reply.json, remember)) return;
            const KsReply shown = reply.ok() ? unreadable() : reply;
            // The status was 2xx, so the test above cleared the flag; an unusable answer has to
            // set it again.
            if (reply.ok()) web.service_down = true;
            account_text = shown.failure_text();
            account_failed_event = true;
        },
        30);
}

// Both checks come before take_sign_in changes anything, so a refused reply leaves the client's
// token and the saved file alone.
bool WebSession::take_sign_in_checked(const Value& reply, bool remember) {
    // A sign-in without a usable token or account changes nothing.
    if (!is_token_text(reply.get("token").as_string()) || reply.get("me").get("id").as_uint(0) == 0) {
        return false;
    }
    take_sign_in(reply, remember);
    return true;
}

void WebSession::take_sign_in(const Value& reply, bool remember) {
    const std::string token = reply.get("token").as_string();
    client.set_token(token);
    web.signed_in = true;
    web.username = text_member(reply, "username", kNameMax);
    web.must_change = reply.get("must_change").as_bool(false);
    // Cleared so that take_account's maximum takes the revision of this account: after an account
    // at 5, one at 3 must end at 3.
    web.account_rev = 0;
    take_account(reply.get("me"));
    if (remember) {
        save_sign_in(session_file, token);
    } else {
        // Also removes a token saved by an earlier sign-in.
        forget_sign_in(session_file);
    }
    restart_poll();
    signed_in_event = true;
    // Runs last, when the token, the account and the poll state are ready for the calls the hook
    // makes.
    after_sign_in();
}

// True means that a saved token was found and the request sent, not that the sign-in succeeded.
// The outcome arrives in the handler, and a failure there raises no event.
bool WebSession::ks_resume(std::string_view saved_account) {
    const std::string token = load_sign_in(session_file);
    if (token.empty()) return false;
    client.set_token(token);
    web.signing_in = true;
    client.get(
        "/v1/me",
        [this, account = std::string(saved_account.substr(0, kNameMax))](const KsReply& reply) {
            web.signing_in = false;
            if (reply.ok() && reply.json.get("id").as_uint(0) != 0) {
                web.signed_in = true;
                web.username = text_member(reply.json, "username", kNameMax);
                if (web.username.empty()) web.username = account;
                web.service_down = false;
                web.account_rev = 0;
                take_account(reply.json);
                restart_poll();
                signed_in_event = true;
                after_sign_in();
                return;
            }
            // An answer that is no account is the service failing, not a refusal of the token.
            const int32_t status = reply.ok() ? 502 : reply.status;
            web.service_down = status == 0 || status >= 500;
            // Only a real refusal deletes the saved token. After no answer or a 5xx the file stays
            // for the next start, while the client's copy is dropped either way.
            if (status >= 1 && status <= 499) forget_sign_in(session_file);
            client.set_token(std::string());
        },
        15);
    return true;
}

void WebSession::poll_away() {
    if (!web.signed_in || !client.has_token()) return;
    Value body = Value::object();
    body["away"] = true;
    client.post("/v1/poll", body, KsHandler(), 3);
    client.drain(2);
}

// The order matters. The game is left while web still shows the player signed in, poll_away needs
// both signed_in and the token, and the end request needs the token as well. Only then are the
// state and the token cleared.
void WebSession::ks_sign_out() {
    if (game_connected()) leave_game("signed out", nullptr);
    poll_away();
    if (client.has_token()) client.post("/v1/session/end", Value::object(), KsHandler(), 15);
    forget_sign_in(session_file);
    web.reset_keeping_status();
    after_sign_out();
    client.set_token(std::string());
    signed_out_event = true;
}

// The guard lets several calls answered "signed_out" end the sign-in just once. Unlike
// ks_sign_out, this sends nothing, keeps the account fields and does not call after_sign_out.
void WebSession::expire_sign_in() {
    if (!web.signed_in) return;
    client.set_token(std::string());
    forget_sign_in(session_file);
    web.signed_in = false;
    account_text = "Your sign-in has run out: sign in again.";
    signed_out_event = true;
    // signed_in is already false here, so the hook sees a player who is signed out.
    if (game_connected()) leave_game("signed out", &account_text);
}

void WebSession::ks_post(const std::string& path, const Value& body, KsHandler handler) {
    client.post(
        path, body,
        [this, handler = std::move(handler)](const KsReply& reply) {
            if (reply.code == "signed_out") expire_sign_in();
            // The caller's handler runs even after the sign-in has ended, and then finds that
            // state in place. An empty handler is allowed.
            if (handler) handler(reply);
        },
        15);
}

void WebSession::ks_change_password(std::string_view old_password, std::string_view new_password) {
    Value body = Value::object();
    body["old"] = old_password;
    body["new"] = new_password;
    ks_post("/v1/account/password", body, [this](const KsReply& reply) {
        if (reply.ok()) {
            web.must_change = false;
            password_changed_event = true;
        } else {
            account_text = reply.failure_text();
            account_failed_event = true;
        }
    });
}

void WebSession::set_code_name(std::string_view name, uint8_t force) {
    Value body = Value::object();
    body["name"] = name;
    body["force"] = unsigned(force);
    ks_post("/v1/account/codename", body, [this](const KsReply& reply) {
        // The reply must be an account object, which take_account reads whole. A 2xx without an id
        // goes out as a failure notice, and the old name stays.
        if (reply.ok() && reply.json.get("id").as_uint(0) != 0) {
            take_account(reply.json);
            code_name_event = true;
            return;
        }
        const KsReply shown = reply.ok() ? unreadable() : reply;
        notices.push_back(proto::Notice{.kind = static_cast<uint8_t>(ui::Toast::error), .text = shown.failure_text()});
    });
}

}  // namespace lkv
