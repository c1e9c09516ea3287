// Friends, mail, whispers, clan chat, joining a friend, room invitations, clans and ID cards:
// the session's side of the service's social calls.
#include <algorithm>
#include <utility>

#include "Engine/Core/strings.h"
#include "Game/Client/Session/session.h"
#include "Game/Client/Web/reply_fields.h"
#include "Game/Proto/invite.h"

namespace lkv {

using eng::json::Value;

namespace {

// Notice kinds. A reply whose body says ok gives kSuccess, a refusal or a failed call gives
// kWarning, and kInfo marks only the text that comes with an accepted whisper.
constexpr uint8_t kInfo = 0, kSuccess = 1, kWarning = 2;
// Service sentences shown as sent, but never without bound.
constexpr size_t kReplyText = proto::Notice::kText;

std::string reply_text(const Value& reply) { return json_text_cut(reply.get("text"), kReplyText); }

}  // namespace

// Turns the service's answer into at most one notice. Without a true "ok" in the body it counts as
// a warning, so callers use this only for replies that got through and show failure_text() for the
// rest.
void Session::notice_from_reply(const Value& reply) {
    std::string text = reply_text(reply);
    // A reply that carries only data has no sentence to show and leaves no blank notice.
    if (text.empty()) return;
    notices.push_back(proto::Notice{reply.get("ok").as_bool(false) ? kSuccess : kWarning, std::move(text)});
}

// --- friends and mail ---

void Session::request_friends() {
    if (!web.signed_in) return;
    client.get("/v1/friends", [this](const KsReply& reply) {
        // A failed read keeps the list already held and raises no notice, unlike friend_action,
        // which answers something the player did.
        if (reply.ok()) take_friends(reply.json);
    });
}

void Session::request_mail() {
    if (!web.signed_in) return;
    client.get("/v1/mail", [this](const KsReply& reply) {
        if (reply.ok()) take_inbox(reply.json);
    });
}

// The reply replaces the whole list. Until the first one arrives friends is unset, which the
// counts below and room_invite treat as not known yet.
void Session::take_friends(const Value& reply) { friends = read_friends(reply); }
void Session::take_inbox(const Value& reply) { inbox = read_inbox(reply); }

// The answer to the post carries the new friend list along with its sentence, so no separate read
// follows.
void Session::friend_action(proto::FriendOp op, const std::string& code_name) {
    Value body = Value::object();
    body["op"] = proto::friend_op_name(op);
    body["code_name"] = code_name;
    ks_post("/v1/friends", body, [this](const KsReply& reply) {
        if (!reply.ok()) {
            notices.push_back(proto::Notice{kWarning, reply.failure_text()});
            return;
        }
        take_friends(reply.json);
        notice_from_reply(reply.json);
    });
}

void Session::mail_action(proto::MailOp op, uint32_t id) {
    Value body = Value::object();
    body["op"] = proto::mail_op_name(op);
    body["id"] = id;
    // Reading shows at once; the box the service sends back settles it.
    if (inbox && (op == proto::MailReadAll || op == proto::MailRead)) {
        // MailReadAll marks every item, MailRead only the one whose id matches. unread_mail()
        // therefore drops before the service has answered.
        for (MailItem& item : inbox->items)
            if (op == proto::MailReadAll || item.id == id) item.read = true;
    }
    ks_post("/v1/mail", body, [this](const KsReply& reply) {
        if (!reply.ok()) {
            notices.push_back(proto::Notice{kWarning, reply.failure_text()});
            return;
        }
        take_inbox(reply.json);
        notice_from_reply(reply.json);
    });
}

namespace {

// The reply of a room invitation or a sent mail: one notice of the outcome, when it says one.
KsHandler outcome_notice(std::deque<proto::Notice>& notices) {
    // The handler holds a reference to the deque, not a copy, so the deque must outlive the
    // request.
    return [&notices](const KsReply& reply) {
        std::string text = reply.ok() ? reply_text(reply.json) : reply.failure_text();
        if (text.empty()) return;
        // Success needs both a call that got through and a true "ok" in its body. A delivered
        // refusal is still a warning, with the service's own text.
        const bool ok = reply.ok() && reply.json.get("ok").as_bool(false);
        notices.push_back(proto::Notice{ok ? kSuccess : kWarning, std::move(text)});
    };
}

}  // namespace

// Posts to the same path as mail_action but leaves the inbox alone: only the outcome is reported.
void Session::send_mail(const std::string& to, const std::string& text) {
    Value body = Value::object();
    body["op"] = "send";
    body["to"] = to;
    body["text"] = text;
    ks_post("/v1/mail", body, outcome_notice(notices));
}

int Session::pending_friend_requests() const {
    if (!friends) return 0;
    // State 1 is a request still waiting for an answer. Entries with state 0 are the ones
    // room_invite looks at.
    return int(std::count_if(friends->begin(), friends->end(), [](const FriendEntry& f) { return f.state == 1; }));
}

int Session::unread_mail() const {
    if (!inbox) return 0;
    return int(std::count_if(inbox->items.begin(), inbox->items.end(), [](const MailItem& m) { return !m.read; }));
}

// Two pending requests and three unread mails give 5. A list not yet loaded adds 0.
int Session::friends_waiting() const { return pending_friend_requests() + unread_mail(); }

// --- chat, joining a friend, room invitations ---

void Session::chat(proto::ChatScope scope, const std::string& text, const std::string& to) {
    // Clan lines and whispers go through the service, so they return early; every other scope
    // falls through to send_chat at the end.
    if (scope == proto::ChatClan) {
        Value body = Value::object();
        body["op"] = "chat";
        body["text"] = text;
        // An accepted line makes no notice here. Only a failed call or a refusal with a text is
        // shown.
        ks_post("/v1/clan", body, [this](const KsReply& reply) {
            std::string shown;
            if (!reply.ok()) {
                shown = reply.failure_text();
            } else if (!reply.json.get("ok").as_bool(false)) {
                shown = reply_text(reply.json);
            }
            if (!shown.empty()) notices.push_back(proto::Notice{kWarning, std::move(shown)});
        });
        // The line comes back with the poll: let the next one go out half a second from now.
        last_poll = now - poll_intervals[std::min<uint8_t>(poll_mode, PollMatch)] + 0.5;
        return;
    }
    if (scope == proto::ChatWhisper) {
        Value body = Value::object();
        body["to"] = to;
        body["text"] = text;
        // The recipient and text are captured by copy because the reply arrives after this call
        // has returned.
        ks_post("/v1/whisper", body, [this, to, text](const KsReply& reply) {
            uint8_t kind = kWarning;
            if (reply.ok() && reply.json.get("ok").as_bool(false)) {
                // The sender's own line is added only once the service has accepted the whisper,
                // so a refused one never appears in the chat as if it had been said.
                proto::ChatLine line;
                line.scope = proto::ChatWhisper;
                line.sender = web.code_name;
                line.team = 2;
                line.text = eng::clean_line(text, proto::Chat::kText);
                // The name the service sends back wins over the one typed; the typed one serves
                // when the reply has none.
                const Value& said_to = reply.json.get("to");
                line.to = said_to.is_string() ? json_text_capped(said_to, proto::ChatLine::kTo) : to;
                add_chat_line(line, now);
                kind = kInfo;
            }
            std::string shown = reply.ok() ? reply_text(reply.json) : reply.failure_text();
            if (!shown.empty()) notices.push_back(proto::Notice{kind, std::move(shown)});
        });
        return;
    }
    send_chat(scope, to, text);
}

void Session::join_friend(const std::string& code_name) {
    Value body = Value::object();
    body["code_name"] = code_name;
    ks_post("/v1/join-friend", body, [this](const KsReply& reply) {
        if (!reply.ok() || !reply.json.get("ok").as_bool(false)) {
            std::string shown = reply.ok() ? reply_text(reply.json) : reply.failure_text();
            // A refused join always says something, even when the service gives no reason.
            if (shown.empty()) shown = "That friend cannot be joined now.";
            notices.push_back(proto::Notice{kWarning, std::move(shown)});
            return;
        }
        JoinTarget target;
        target.server = read_server_entry(reply.json.get("server"));
        target.name = json_text_capped(reply.json.get("friend"), 16);
        target.channel = detail::capped<uint8_t>(reply.json.get("channel"));
        target.room = detail::capped<uint16_t>(reply.json.get("room"));
        target.invited = false;
        // Needs a live connection as well as a matching server id. Otherwise the whole target goes
        // to set_join_target below.
        if (state == OnServer && server_info && server_info->server_id == target.server.id) {
            // Same server: walk over without asking.
            if (target.channel != 0 && target.channel != channel) join_channel(target.channel);
            // Comes after the channel change above, since the room belongs to the friend's
            // channel. Zero means no room, and then only the channel is changed.
            if (target.room != 0) join_room(target.room, "", false);
            return;
        }
        set_join_target(std::move(target));
    });
}

void Session::room_invite(const std::string& code_name) {
    bool through_service = false;
    // Only with the friend list, the server and the room all known can the service route be
    // chosen. If one is missing, the invitation goes out as a message to the current server.
    if (friends && server_info && room_state) {
        for (const FriendEntry& f : *friends) {
            // With this session on server 4, an online friend on server 7 is invited through the
            // service. One on server 4, or with server 0, gets the plain message.
            if (f.state == 0 && f.online && eng::iequals(f.name, code_name) && f.server != 0 &&
                f.server != server_info->server_id) {
                through_service = true;
                break;
            }
        }
    }
    if (!through_service) {
        proto::RoomInvite m;
        m.code_name = code_name.substr(0, proto::RoomInvite::kCodeName);
        send_message(m);
        return;
    }
    // server_info and room_state can be dereferenced from here on, because through_service is set
    // only inside the check that both exist.
    Value body = Value::object();
    body["code_name"] = code_name;
    body["server"] = static_cast<unsigned long long>(server_info->server_id);
    body["room"] = unsigned(room_state->room);
    body["channel"] = unsigned(channel);
    body["title"] = room_state->settings.title;
    body["mode"] = unsigned(room_state->settings.mode);
    body["map"] = room_state->settings.map;
    body["players"] = static_cast<unsigned long long>(room_state->seats.size());
    body["max_players"] = unsigned(room_state->settings.players);
    ks_post("/v1/invite", body, outcome_notice(notices));
}

// --- clans ---

void Session::request_clan() {
    if (!web.signed_in) return;
    // Notes how many writes had gone out when the read started. If the count was 3 and is 4 when
    // the reply comes, a write crossed the read.
    const uint32_t sent_before = clan_writes.sent;
    const bool overlapped = clan_writes.out();
    client.get("/v1/clan", [this, sent_before, overlapped](const KsReply& reply) {
        if (!reply.ok()) return;
        // A read that overlapped a write may show the clan as it was before that write, so its
        // reply is dropped and the clan is read again.
        if (overlapped || clan_writes.sent != sent_before) {
            if (clan_writes.out()) {
                // With a write still unanswered, a new read would only overlap again. clan_post
                // starts it when the last answer is in.
                clan_writes.read_again = true;
            } else {
                request_clan();
            }
            return;
        }
        take_clan(reply.json);
    });
}

void Session::drop_clan_invite(const std::string& clan_name) {
    std::erase_if(clan_invites, [&](const ClanInvite& i) { return i.clan == clan_name; });
}

void Session::file_clan_invite(ClanInvite invite) {
    // Dropping the older entry first keeps at most one invitation per clan, with the newest at the
    // end.
    drop_clan_invite(invite.clan);
    clan_invites.push_back(std::move(invite));
}

void Session::take_clan(const Value& value) {
    // A reply without a state object leaves the clan and the invitations as they were.
    if (!value.is_object()) return;
    std::optional<ClanInvite> invite;
    proto::ClanState state_read = read_clan_state(value, &invite);
    // Members hold no open invitations. Clearing comes before filing, so an invitation in this
    // same reply is kept.
    if (state_read.member) clan_invites.clear();
    if (invite) file_clan_invite(std::move(*invite));
    clan = std::move(state_read);
}

// The common way out for clan changes. Clan chat posts to the same path without it, so a chat line
// does not make a running clan read stale.
void Session::clan_post(Value body) {
    // Counted before the post, so that a read already under way sees the change when its reply
    // arrives.
    ++clan_writes.sent;
    ks_post("/v1/clan", body, [this](const KsReply& reply) {
        // Counted for failures too, ahead of the early return. Otherwise a failed write would look
        // outstanding for good and hold back the postponed read.
        ++clan_writes.answered;
        if (clan_writes.read_again && !clan_writes.out()) {
            clan_writes.read_again = false;
            request_clan();
        }
        if (!reply.ok()) {
            notices.push_back(proto::Notice{kWarning, reply.failure_text()});
            return;
        }
        take_clan(reply.json.get("state"));
        notice_from_reply(reply.json);
        // The account is read again after a write that got through; if this read fails, the
        // account stays as it is.
        client.get("/v1/me", [this](const KsReply& me) {
            if (me.ok()) take_account(me.json);
        });
    });
}

void Session::create_clan(const std::string& name, const std::string& text, const Emblem& mark) {
    Value body = Value::object();
    body["op"] = "create";
    body["name"] = name;
    body["text"] = text;
    body["mark"] = write_clan_mark(mark);
    clan_post(std::move(body));
}

void Session::set_clan_mark(const Emblem& mark) {
    Value body = Value::object();
    body["op"] = "mark";
    body["mark"] = write_clan_mark(mark);
    clan_post(std::move(body));
}

void Session::leave_clan() {
    Value body = Value::object();
    body["op"] = "leave";
    clan_post(std::move(body));
}

void Session::invite_to_clan(const std::string& code_name) {
    Value body = Value::object();
    body["op"] = "invite";
    body["code_name"] = code_name;
    clan_post(std::move(body));
}

void Session::answer_clan_invite(const std::string& clan_name, bool accept) {
    // The invitation leaves the list at once, whether accepted or declined. If the state in the
    // reply still carries it, take_clan files it again.
    drop_clan_invite(clan_name);
    Value body = Value::object();
    body["op"] = "answer";
    body["clan"] = clan_name;
    body["accept"] = accept;
    clan_post(std::move(body));
}

void Session::kick_from_clan(const std::string& code_name) {
    Value body = Value::object();
    body["op"] = "kick";
    body["code_name"] = code_name;
    clan_post(std::move(body));
}

// One body for several operations: the name and text are sent whatever the op.
void Session::clan_member_action(proto::ClanOp op, const std::string& code_name, const std::string& text) {
    Value body = Value::object();
    body["op"] = proto::clan_op_name(op);
    body["code_name"] = code_name;
    body["text"] = text;
    clan_post(std::move(body));
}

void Session::browse_clans() {
    client.get("/v1/clans", [this](const KsReply& reply) {
        if (reply.ok()) clan_list = read_clan_listing(reply.json);
    });
}

// --- ID cards ---

void Session::request_id_card(const std::string& name) {
    Value body = Value::object();
    body["name"] = name;
    ks_post("/v1/idcard", body, [this, name](const KsReply& reply) {
        // A failed call still sets the card, from an empty value and the requested name, so the
        // card of someone viewed earlier does not stay up.
        id_card = read_id_card(reply.ok() ? reply.json : Value(), name);
    });
}

void Session::set_card_message(const std::string& text) {
    Value body = Value::object();
    body["text"] = text;
    ks_post("/v1/card", body, [this](const KsReply& reply) {
        if (!reply.ok()) {
            notices.push_back(proto::Notice{kWarning, reply.failure_text()});
            return;
        }
        notice_from_reply(reply.json);
        // The account is replaced only when the reply includes one. It is taken before the card is
        // requested, so that request uses the current code name.
        if (reply.json.get("me").is_object()) take_account(reply.json.get("me"));
        request_id_card(web.code_name);
    });
}

}  // namespace lkv
