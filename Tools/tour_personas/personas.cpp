#include "Tools/tour_personas/personas.h"

#include <algorithm>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/json.h"
#include "Engine/Core/strings.h"
#include "Engine/Net/http.h"
#include "Game/Trust/web_trust.h"

namespace lkv::personas {

namespace {

bool same_name(std::string_view a, std::string_view b) { return eng::to_lower(a) == eng::to_lower(b); }

eng::net::HttpResponse admin_post(std::string_view kesl, std::string_view token, std::string_view route,
                                  const eng::json::Value& body) {
    eng::net::HttpRequest request;
    request.method = "POST";
    request.url = join_url(kesl, route);
    request.headers.emplace_back("X-Stub-Token", std::string(token));
    request.body = body.dump();
    request.timeout = 15;
    return eng::net::http_request(request);
}

// Success needs both an empty transport error and a 2xx status. With a 404 the transport error is
// empty, so the message carries the reply's body instead, as in "Bob: ..." for Bob's account. A
// null error pointer is allowed.
bool answered(const eng::net::HttpResponse& r, std::string_view what, std::string* error) {
    if (r.error.empty() && r.status >= 200 && r.status <= 299) return true;
    if (error) *error = eng::format("%.*s: %s", int(what.size()), what.data(), r.error.empty() ? r.body.c_str() : r.error.c_str());
    return false;
}

}  // namespace

const char* name_of(Who who) {
    switch (who) {
    case Who::bob: return "Bob";
    case Who::carol: return "Carol";
    case Who::dave: return "Dave";
    }
    return "";
}

std::string username_of(Who who) { return eng::to_lower(name_of(who)); }

// Matches by prefix, so did("entered channel") finds "entered channel 3". Rewording a note can
// therefore break a caller that looks for its start.
bool Persona::did(std::string_view start) const {
    return std::any_of(done_.begin(), done_.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// Lines are only added at the end. The tool's main loop prints from a running index into them, so
// removing or reordering lines would make it skip some.
void Persona::note(std::string line) { done_.push_back(std::move(line)); }

void Persona::enter_channel(Session& s) {
    // Returning early leaves entered_ false, so the next step tries again until the session is on
    // the server and has a channel to offer.
    if (entered_ || s.state != Session::OnServer || !s.channel_list || s.channel_list->channels.empty()) return;
    // The first listed channel is the fallback: with channels 1 and 2 and a setup asking for 5,
    // channel 1 is joined.
    uint8_t number = s.channel_list->channels.front().id;
    for (const auto& c : s.channel_list->channels)
        if (c.id == setup_.channel) number = c.id;
    s.join_channel(number);
    entered_ = true;
    note(eng::format("entered channel %u", unsigned(number)));
}

void Persona::step(Session& s, double now) {
    if (!s.web.signed_in) return;
    // Comes before the script so that a script sees entered_ in the same step that set it.
    enter_channel(s);
    switch (who_) {
    case Who::bob: bob(s, now); break;
    case Who::carol: carol(s, now); break;
    case Who::dave: dave(s, now); break;
    }
}

void Persona::bob(Session& s, double now) {
    const std::string& tour = setup_.tour;
    // The request counts once the list shows it (or them friends already); until then it is
    // asked again, since the tour's account may not exist yet.
    if (!asked_ && s.friends) {
        for (const FriendEntry& f : *s.friends)
            if (same_name(f.name, tour) && (f.state == 0 || f.state == 2)) asked_ = true;
        if (asked_) note("asked " + tour + " for friendship");
    }
    if (!asked_ && now - asked_at_ > kRetryGap) {
        s.friend_action(proto::FriendAdd, tour);
        asked_at_ = now;
    }
    // The mail waits for the friend request to count, so it is not sent while the tour's account
    // may still be missing.
    if (asked_ && !mailed_) {
        s.send_mail(tour, "Good game last night. Same time tomorrow?");
        mailed_ = true;
        note("mailed " + tour);
    }
    bool tour_here = false;
    for (const auto& [peer, u] : s.soldiers) tour_here = tour_here || same_name(u.code_name, tour);
    // Whispers do not depend on the friend request or the mail; they need an entered channel, the
    // tour's soldier in view, a gap since the last one and a count below the limit.
    if (entered_ && tour_here && whispers_ < kWhispersMax && now - whispered_at_ > kWhisperGap) {
        s.chat(proto::ChatWhisper, "psst, the crossing is clear", tour);
        whispered_at_ = now;
        // The count is compared before it is raised, so only the first whisper is noted.
        if (whispers_++ == 0) note("whispered to " + tour);
    }
}

void Persona::carol(Session& s, double now) {
    if (!s.room_invitations.empty()) {
        // Copied, because clearing the list on the next line would leave a reference dangling.
        // Only the newest invitation is answered; older ones are dropped.
        const proto::RoomInvited invite = s.room_invitations.back();
        s.room_invitations.clear();
        s.answer_room_invite(invite.room, true);
        note(eng::format("took %s's invitation to room %u", invite.inviter.c_str(), unsigned(invite.room)));
    }
    if (s.room_state) {
        const proto::RoomState::Seat* seat = s.my_seat();
        // The seat may still read 0 for some steps after the call, so the room number is
        // remembered and each stay in a room gets one call. Leaving resets it to 0, which lets
        // Carol get ready again on coming back to the same room.
        if (seat && seat->ready == 0 && ready_room_ != s.room_state->room) {
            s.set_ready(true);
            ready_room_ = s.room_state->room;
            note(eng::format("got ready in room %u", unsigned(ready_room_)));
        }
    } else {
        ready_room_ = 0;
    }
    // Here loaded_ still holds the previous step's state, so this fires only on the step where a
    // match load first appears. Updating loaded_ before this test would stop it from ever firing.
    if (s.match_load && !loaded_) {
        s.load_done();
        note("came into the match");
    }
    loaded_ = s.match_load.has_value();
    if (!entered_) return;
    const char* place = loaded_ ? "the match" : s.room_state ? "the room" : "the lobby";
    const double gap = s.room_state || loaded_ ? kMatchLineGap : kLobbyLineGap;
    if (now - line_at_ > gap) {
        s.chat(proto::ChatGlobal, loaded_ ? "nice shooting out there" : "Carol here, anyone for a round?", "");
        line_at_ = now;
        // The place is part of the line, so it is noted once each for lobby, room and match, while
        // the chat itself goes on at every gap.
        const std::string line = std::string("said a global line in ") + place;
        if (!did(line)) note(line);
    }
}

void Persona::dave(Session& s, double now) {
    const std::string& clan = setup_.clan;
    if (applied_) return;
    // Either a pending application or membership ends the script, so the note rests on what the
    // session reports and not on the request having been sent.
    if (s.clan && (same_name(s.clan->applied, clan) || (s.clan->member && same_name(s.clan->name, clan)))) {
        applied_ = true;
        note("asked to join " + clan);
        return;
    }
    // Asked again now and then: the clan may be founded after Dave came.
    if (now - applied_at_ > 3 * kRetryGap) {
        s.clan_member_action(proto::ClanApply, "", clan);
        applied_at_ = now;
    }
}

// Stops at the first refusal. Accounts made before it stay in out: if Carol's fails, out holds
// Bob's alone.
bool make_accounts(std::string_view kesl, std::string_view admin_token, std::vector<Account>& out, std::string* error) {
    out.clear();
    for (Who who : {Who::bob, Who::carol, Who::dave}) {
        uint8_t bytes[12];
        // Twelve random bytes become a password of 24 hex digits, new on every run.
        eng::crypto::random_bytes(bytes);
        Account a{who, username_of(who), eng::hex_encode(bytes)};
        eng::json::Value body = eng::json::Value::object();
        body["username"] = eng::json::Value(a.username);
        body["password"] = eng::json::Value(a.password);
        body["code_name"] = eng::json::Value(std::string(name_of(who)));
        if (!answered(admin_post(kesl, admin_token, "/_stub/account", body), name_of(who), error)) return false;
        out.push_back(std::move(a));
    }
    return true;
}

bool hold_system_mail(std::string_view kesl, std::string_view admin_token, std::string_view username,
                      std::string_view text, std::string* error) {
    eng::json::Value body = eng::json::Value::object();
    body["username"] = eng::json::Value(std::string(username));
    body["text"] = eng::json::Value(std::string(text));
    body["system"] = eng::json::Value(true);
    return answered(admin_post(kesl, admin_token, "/_stub/mail", body), "the system mail", error);
}

bool hold_clan(std::string_view kesl, std::string_view admin_token, std::string_view username,
               std::string_view clan, std::string* error) {
    eng::json::Value body = eng::json::Value::object();
    body["username"] = eng::json::Value(std::string(username));
    body["name"] = eng::json::Value(std::string(clan));
    body["notice"] = eng::json::Value(std::string("Scrims on Fridays."));
    // A refusal comes back with the prefix "the clan: ", which tells the caller which setup step
    // failed.
    return answered(admin_post(kesl, admin_token, "/_stub/clan", body), "the clan", error);
}

}  // namespace lkv::personas
