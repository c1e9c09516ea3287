// The event poll, its events and the privacy choices pushed to the service.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "Engine/Core/strings.h"
#include "Game/Client/Session/session.h"

namespace lkv {

namespace {

// Seconds, indexed by poll mode in the order chat, menu, match. The tables here and poll_intervals
// share that order.
constexpr double kIntervalDefault[3] = {3, 6, 15};
// Bounds on what a reply may ask for: a chat interval of 0.2 becomes 1 and a menu interval of 500
// becomes 120.
constexpr double kIntervalMin[3] = {1, 2, 5};
constexpr double kIntervalMax[3] = {60, 120, 300};
constexpr const char* kIntervalKeys[3] = {"chat", "menu", "match"};

// Saturates instead of wrapping, which lets callers cast to a narrower type: a channel of 300
// capped at 255 stays 255, where a bare cast would give 44.
uint64_t capped(const eng::json::Value& v, uint64_t cap, uint64_t def = 0) {
    return std::min<uint64_t>(v.as_uint(def), cap);
}

std::string cleaned(const eng::json::Value& v, size_t max_bytes) {
    return v.is_string() ? eng::clean_text(v.text, max_bytes) : std::string();
}

// Anything but an object leaves out untouched, while an object rewrites all three entries: a key
// it lacks goes back to the default, not to the value in force before.
void read_intervals(const eng::json::Value& object, double (&out)[3]) {
    if (!object.is_object()) return;
    for (int i = 0; i < 3; ++i) {
        const eng::json::Value& v = object.get(kIntervalKeys[i]);
        double seconds = v.as_double(kIntervalDefault[i]);
        out[i] = std::clamp(seconds, kIntervalMin[i], kIntervalMax[i]);
    }
}

}  // namespace

// While poll_busy is set no further poll leaves, however much time passes; take_poll clears it.
void Session::ks_poll(double now_s) {
    if (!web.signed_in || poll_busy) return;
    double interval = poll_intervals[std::min<uint8_t>(poll_mode, PollMatch)];
    if (now_s - last_poll < interval) return;
    // Stamped when the poll leaves, not when it is answered, so a failed poll also waits out the
    // interval before the retry.
    last_poll = now_s;
    poll_busy = true;
    eng::json::Value body = eng::json::Value::object();
    body["cursor"] = static_cast<unsigned long long>(poll_cursor);
    if (first_poll) body["first"] = true;
    ks_post("/v1/poll", body, [this](const KsReply& reply) { take_poll(reply); });
}

void Session::take_poll(const KsReply& reply) {
    // Cleared ahead of the early returns: left set after a failure, it would block the polls that
    // follow.
    poll_busy = false;
    web.service_down = reply.status == 0 || reply.status >= 500;
    if (!reply.ok()) return;
    // A success whose body is no object is not a poll reply: keep the cursor and the first mark.
    if (!reply.json.is_object()) return;
    const eng::json::Value& json = reply.json;
    first_poll = false;
    if (json.get("cursor").is_number()) poll_cursor = json.get("cursor").as_uint(poll_cursor);
    read_intervals(json.get("intervals"), poll_intervals);
    uint64_t service_time = json.get("now").as_uint(0);
    // The bound keeps the cast to a signed value in range, and zero stands for no time given. The
    // offset is set before the events below, because a room invitation is checked against the
    // service's time.
    if (service_time != 0 && service_time <= uint64_t(std::numeric_limits<int64_t>::max()))
        web.clock_offset = static_cast<int64_t>(service_time) - local_clock();
    const eng::json::Value& events = json.get("events");
    for (size_t i = 0; i < events.size() && events.is_array(); ++i) {
        const eng::json::Value& event = events.at(i);
        take_poll_event(event.get("kind").as_string(), event.get("data"), now);
    }
    uint32_t rev = static_cast<uint32_t>(capped(json.get("rev"), 0xFFFFFFFFu));
    // The revision is recorded when the account is asked for, not when it arrives, so polls
    // repeating the number do not ask again. Raising rev_seen lets pump send the game server a
    // Refresh while the profile held is older.
    if (rev > web.account_rev) {
        web.account_rev = rev;
        rev_seen = std::max(rev_seen, rev);
        client.get("/v1/me", [this](const KsReply& me) {
            if (me.ok()) take_account(me.json);
        });
    }
}

// Some kinds only prompt a fresh request for a list; others carry what is shown. An unknown or
// empty kind matches no branch and is dropped.
void Session::take_poll_event(const std::string& kind, const eng::json::Value& data, double now_s) {
    if (kind == "whisper" || kind == "clan_chat") {
        proto::ChatLine line;
        line.scope = kind == "whisper" ? proto::ChatWhisper : proto::ChatClan;
        line.sender = cleaned(data.get("from"), 16);
        const eng::json::Value& said = data.get("text");
        line.text = said.is_string() ? eng::clean_line(said.text, proto::Chat::kText) : std::string();
        line.team = 2;
        line.role = capped(data.get("role"), UINT64_MAX) != 0 ? 1 : 0;
        if (line.scope == proto::ChatClan && clan) line.clan = clan->name;
        add_chat_line(line, now_s);
    } else if (kind == "friends") {
        request_friends();
    } else if (kind == "clan") {
        request_clan();
    } else if (kind == "clan_invite") {
        file_clan_invite(read_clan_invite(data));
    } else if (kind == "mail") {
        request_mail();
        std::string text = data.get("system").as_bool()
                               ? std::string("Quorvane left you a message: see your inbox.")
                               : cleaned(data.get("from"), 16) + " left you a message: see your inbox.";
        notices.push_back(proto::Notice{static_cast<uint8_t>(ui::Toast::info), std::move(text)});
    } else if (kind == "notice") {
        // A kind above error is lowered to error, so 7 is stored as 3; a missing one reads as 0,
        // which is info.
        notices.push_back(proto::Notice{static_cast<uint8_t>(capped(data.get("kind"), static_cast<uint8_t>(ui::Toast::error))),
                                        cleaned(data.get("text"), proto::Notice::kText)});
    } else if (kind == "gift") {
        notices.push_back(proto::Notice{static_cast<uint8_t>(ui::Toast::success), cleaned(data.get("from"), 16) + " sent you a gift: " +
                                               cleaned(data.get("name"), 48) +
                                               ". It waits in your inventory's Gift tab."});
    } else if (kind == "room_invite") {
        if (!room_invites) return;
        const uint64_t until = data.get("until").as_uint(0);
        // A missing until reads as 0 and so counts as run out. The comparison is strict: an
        // invitation ending this very second still stands. The first condition keeps the cast in
        // range.
        if (until < uint64_t(std::numeric_limits<int64_t>::max()) &&
            static_cast<int64_t>(until) < service_now())
            return;
        JoinTarget target;
        target.server = read_server_entry(data.get("server"));
        target.name = cleaned(data.get("from"), 16);
        target.channel = static_cast<uint8_t>(capped(data.get("channel"), 255));
        target.room = static_cast<uint16_t>(capped(data.get("room"), 65535));
        target.invited = true;
        // An invitation to the server the player is already on needs no join.
        const std::optional<uint64_t> on = game_server_id();
        if (on && *on == target.server.id) return;
        set_join_target(std::move(target));
    }
}

// The new choice shows at once and the service is asked afterwards; the old pair is captured by
// value because the handler runs after this method has returned.
void Session::set_social_settings(uint8_t presence, uint8_t messages_from) {
    const uint8_t old_presence = web.presence, old_messages = web.messages_from;
    web.presence = presence;
    web.messages_from = messages_from;
    eng::json::Value body = eng::json::Value::object();
    body["presence"] = static_cast<unsigned>(presence);
    body["messages_from"] = static_cast<unsigned>(messages_from);
    ks_post("/v1/social/settings", body, [=, this](const KsReply& reply) {
        if (reply.ok()) {
            if (reply.json.get("me").is_object()) take_account(reply.json.get("me"));
            return;
        }
        // The service kept the old choice: show that one again, unless a later change has
        // already replaced what this request set.
        if (web.presence == presence && web.messages_from == messages_from) {
            web.presence = old_presence;
            web.messages_from = old_messages;
        }
        notices.push_back(proto::Notice{static_cast<uint8_t>(ui::Toast::warning), reply.failure_text()});
    });
}

// The game server is told on each call made while on one, the service only when signed in and the
// choice differs from web.invites.
void Session::set_room_invites(bool choice) {
    room_invites = choice;
    if (state == OnServer) send_message(proto::ChatPrefs{global_chat != 0, choice});
    if (!web.signed_in || choice == web.invites) return;
    web.invites = choice;
    eng::json::Value body = eng::json::Value::object();
    body["invites"] = choice;
    ks_post("/v1/social/settings", body, {});
}

}  // namespace lkv
