// The social series: friends, mail, clans, the soldier menu, chat and room invitations, with the
// persona soldiers online beside the tour. It keeps nothing of its own: it sets the social
// screens' fields and reads what the session received.
#include <algorithm>
#include <string>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Autotest/tour.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/names.h"
#include "Game/Rules/sides.h"
#include "Game/UI/Lobby/lobby_screens.h"
#include "Game/UI/Social/social.h"

namespace lkv {

namespace {

// Plays a scripted visit to the social screens as a state machine: social_stages is called again
// and again with the current stage and the time since it began, and once a stage's wait is over it
// does one step and enters the next. Friends and mail come first, then the clan page, where 907
// sends members through 908-912 and others through 920-923; both paths meet at 930 for chat, a
// room, a match and the Clan War channel. A stage usually photographs what the one before it set
// up, so the order of steps matters. Failed checks are mostly just logged, while missing server
// data ends the run.
constexpr const char* kSocialTitle = "Autotest social";
constexpr const char* kJoinedClan = "Night Owls";
constexpr const char* kClanNotice = "Scrims on Fridays. Recruits welcome.";
constexpr const char* kFriend = "Bob";
constexpr const char* kInvited = "Carol";
constexpr const char* kApplicant = "Dave";
constexpr int32_t kFriendsPanelTab = 3;
constexpr uint8_t kClanWarKind = 3;
constexpr uint8_t kClanWarFallback = 7;
// Seconds a chat line counts as fresh. The comparison is strict, so a line exactly 4.0 s old is
// already too old.
constexpr double kFreshLine = 4.0;
// The clan page's first three tabs, photographed by stages 908-910.
constexpr const char* kClanPageShots[] = {"S08_clan_members", "S09_clan_applications", "S10_clan_log"};

// A filled s.clan only means that the clan state has arrived; it may still say "not a member".
// Both parts are tested, so callers may read s.clan's fields after a true result.
bool in_clan(const Session& s) { return s.clan && s.clan->member; }

// The profile's clan as the game server gave it, "" without one.
std::string profile_clan(const Session& s) { return s.profile ? s.profile->clan : std::string(); }

// A room with the tour's standard settings, then this series' own.
RoomSettings social_room(const App& app) {
    return series_room(kSocialTitle, ModeTeamDeathmatch, tour_map(app), 100, 10);
}

// The first Clan War channel the server lists; the fixed number while no list has come.
uint8_t clan_war_channel(const Session& s) {
    // Stage 939 joins the channel returned here and stage 940 calls this again to see whether the
    // session is in it, so both calls have to give the same id.
    if (s.channel_list) {
        for (const auto& c : s.channel_list->channels)
            if (c.kind == kClanWarKind) return c.id;
    }
    return kClanWarFallback;
}

const char* open_text(bool open) { return open ? "open" : "closed"; }

// Stage 900: the pending invitation first (newest shown, all dropped), else the lobby's counts.
void start(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    // Tests that the three answers have arrived, not that they hold anything: an empty friend list
    // counts as received.
    const bool received = s.friends && s.inbox && s.clan;
    if (received && c.t > 1.5) {
        if (!s.room_invitations.empty()) {
            // Only the newest invitation is photographed and answered, with a refusal. The older
            // ones go in the clear below without an answer, so the lobby shot is not taken with
            // invitations still pending.
            const proto::RoomInvited invite = s.room_invitations.back();
            c.shot("S00_room_invitation");
            c.say(eng::log::info, "social: invited by %s to room %u '%s' (%u / %u)", invite.inviter.c_str(),
                  unsigned(invite.room), invite.title.c_str(), unsigned(invite.players), unsigned(invite.limit));
            s.answer_room_invite(invite.room, false);
            s.room_invitations.clear();
            // The stage stays 900 and its wait starts over. The next pass past 1.5 s finds the
            // list empty and goes on to the lobby shot, unless another invitation came meanwhile,
            // which is then handled the same way.
            c.restart_clock();
            return;
        }
        const int asking = int(std::count_if(s.friends->begin(), s.friends->end(),
                                             [](const FriendEntry& f) { return f.state == 1; }));
        const std::string clan = in_clan(s) ? s.clan->name : "(none)";
        c.say(eng::log::info, "social: %zu on the friend list (%d asking), %d unread messages; clan %s",
              s.friends->size(), asking, s.unread_mail(), clan.c_str());
        c.shot("S01_lobby");
        c.ui().lobby_tab = kFriendsPanelTab;
        c.enter(901);
        return;
    }
    // Past 8 s this point is reached only if one of the three answers is still missing, because
    // the branch above returns whenever all are there.
    if (c.t > 8) {
        c.say(eng::log::error, "social: the server never sent the friends, the inbox and the clan%s", kFailMark);
        app.quit = true;
    }
}

// Returns the id of the first mail of the wanted sort in inbox order, or 0 for none, which
// answer_friends takes as "nothing picked". With a system mail 3 followed by a soldier's mail 7,
// false gives 7 and true gives 3.
uint32_t first_mail(const Session& s, bool system) {
    if (!s.inbox) return 0;
    for (const MailItem& m : s.inbox->items)
        if (m.system == system) return m.id;
    return 0;
}

// Stage 905: the waiting count, Bob's request taken, the picked mail read and kept.
void answer_friends(const TourCall& c) {
    Session& s = c.session();
    UiState& ui = c.ui();
    // Logged before the request is accepted, so that it can be compared with the count stage 906
    // logs afterwards.
    c.say(eng::log::info, "social: %d wait on the Friends plate", s.friends_waiting());
    if (s.friends) {
        // Takes the first entry in state 1, whoever it is; further requests stay waiting.
        const auto asking = std::find_if(s.friends->begin(), s.friends->end(),
                                         [](const FriendEntry& f) { return f.state == 1; });
        if (asking != s.friends->end()) s.friend_action(proto::FriendAccept, asking->name);
    }
    // The pick was made in stage 904. Reading is sent before saving, and both name the same mail.
    if (ui.mail_pick != 0) {
        s.mail_action(proto::MailRead, ui.mail_pick);
        s.mail_action(proto::MailSave, ui.mail_pick);
    }
}

// Stage 960: the system tab and the inbox's counts.
void system_mail(const TourCall& c) {
    Session& s = c.session();
    UiState& ui = c.ui();
    // The shot belongs to the inbox after stage 905's actions; the tab and pick set below are for
    // the shot in stage 961.
    c.shot("S06b_friends_inbox_saved");
    ui.friends_tab = 4;
    ui.mail_pick = first_mail(s, true);
    int system = 0, saved = 0;
    if (s.inbox) {
        for (const MailItem& m : s.inbox->items) {
            system += m.system ? 1 : 0;
            saved += m.saved ? 1 : 0;
        }
    }
    c.say(eng::log::info, "social: %d from Quorvane, %d saved", system, saved);
    // A missing system mail is marked as a failure but does not stop the series. The saved count
    // is only logged.
    if (system == 0) c.say(eng::log::error, "social: no system mail in the inbox%s", kFailMark);
}

// Stage 911: Dave promoted, the first applicant taken, the clan's door turned, the notice edited.
void clan_actions(const TourCall& c) {
    Session& s = c.session();
    UiState& ui = c.ui();
    c.shot("S11_clan_other_clans");
    s.clan_member_action(proto::ClanPromote, kApplicant, "");
    // Calling front() on an empty list is undefined, so the accept is sent only while an
    // application waits.
    if (in_clan(s) && !s.clan->applicants.empty())
        s.clan_member_action(proto::ClanAccept, s.clan->applicants.front().name, "");
    // The opposite of the current state is sent: an open clan gets "closed", a closed one "open".
    // Without a clan, open is false and "open" is sent.
    const bool open = in_clan(s) && s.clan->open;
    s.clan_member_action(proto::ClanSetOpen, "", open ? "closed" : "open");
    // Opens the notice for editing on the first tab with the new text in place. Nothing is sent
    // yet; clan_after sends it in stage 912, after the shot of the edited notice.
    ui.clan_tab = 0;
    ui.notice_editing = true;
    ui.notice_text = kClanNotice;
}

// Stage 912: what became of Dave and the clan.
void clan_after(const TourCall& c) {
    Session& s = c.session();
    UiState& ui = c.ui();
    c.shot("S12_clan_after");
    // Stays "?" when no member bears the name, so the log line shows that the soldier was not
    // found. The name is compared without regard to case.
    const char* rank = "?";
    size_t members = 0, applications = 0;
    bool open = false;
    if (in_clan(s)) {
        for (const proto::ClanMember& m : s.clan->members)
            if (eng::iequals(m.name, kApplicant)) rank = clan_rank_name(m.rank);
        members = s.clan->members.size();
        applications = s.clan->applicants.size();
        open = s.clan->open;
    }
    c.say(eng::log::info, "social: Dave is now a %s; %zu members, %zu applications waiting; the clan is %s", rank,
          members, applications, open_text(open));
    // Sends the text from the UI field and not the constant, so it relies on stage 911 having
    // filled it.
    s.clan_member_action(proto::ClanNotice, "", ui.notice_text);
    ui.notice_editing = false;
    ui.clans_open = false;
}

// Stage 923: what the application to the clan came to.
void clan_asked(const TourCall& c) {
    Session& s = c.session();
    c.shot("S10_clan_asked");
    // Membership is tested first, since a clan may take the soldier at once and leave no
    // application waiting. The failure mark is part of the last text, so the log line carries it
    // without a separate check.
    const char* outcome = in_clan(s)                             ? "in at once (it is open)"
                          : s.clan && !s.clan->applied.empty() ? "an application waits"
                                                                 : "nothing waits  <-- FAILED";
    c.say(eng::log::info, "social: asked to join Night Owls: %s", outcome);
    c.ui().clans_open = false;
}

// Stage 930: the soldier menu on the first other soldier of the channel.
void soldier_menu_on_other(const TourCall& c) {
    Session& s = c.session();
    c.ui().lobby_tab = 0;
    for (const auto& [peer, soldier] : s.soldiers) {
        // The tour's own soldier is skipped by peer id and also by code name, so a match on either
        // is enough. If nobody else is in the channel no menu opens, and the series goes on
        // regardless.
        if (peer == s.own_id || (s.profile && soldier.code_name == s.profile->code_name)) continue;
        open_soldier_menu(c.app, peer, soldier.code_name, soldier.clan);
        return;
    }
}

// Stage 931: a line of every scope through the chat's own command reader.
void chat_lines(const TourCall& c) {
    App& app = c.app;
    c.ui().chat_input.clear();
    parse_chat_command(app, "/g Autotest reporting in", proto::ChatLobby);
    // The clan line is sent only by a clan member. Stage 932 logs the clan count but lets no check
    // depend on it.
    if (in_clan(c.session())) parse_chat_command(app, "/c owls, I am on", proto::ChatLobby);
    parse_chat_command(app, "/w Bob thanks for the invite", proto::ChatLobby);
    parse_chat_command(app, "hello lobby", proto::ChatLobby);
}

// Stage 938: who came, what was heard, the match started.
void room_heard(const TourCall& c) {
    Session& s = c.session();
    // Dereferenced without a test: stage 938 calls this only once room_state is set.
    const proto::RoomState& room = *s.room_state;
    const ChatScopeCounts n = count_chat_scopes(s.room_chat);
    // The host holds one seat, so a second one counts as the guest's arrival; whose seat it is is
    // not compared. The match is started below even if nobody came.
    const bool came = room.seats.size() > 1;
    c.say(eng::log::info, "social: the soldier invited %s; in the room, %d global lines heard%s",
          came ? "came" : "did NOT come  <-- FAILED", n.global, mark(n.global > 0));
    c.shot("S15b_room_chat");
    s.start_match();
}

// Stage 940: in the Clan War channel, the clan's home room asked for.
void clan_war(const TourCall& c) {
    App& app = c.app;
    Session& s = c.session();
    // The clan name comes from the game server's profile, not from the clan page's state. An empty
    // name puts the failure mark in the log, and the room is asked for all the same.
    const std::string clan = profile_clan(s);
    c.say(eng::log::info, "social: into Clan War (ch %u) as a member of %s", unsigned(s.channel),
          clan.empty() ? "no clan  <-- FAILED" : clan.c_str());
    // Unlike social_room, this sets only title, map, mode and the clan flag; the remaining
    // settings keep the defaults of RoomSettings.
    RoomSettings room;
    room.title = clan + " at home";
    room.map = tour_map(app);
    room.mode = 0;
    room.clan_room = true;
    s.create_room(room);
}

// Stage 941: the room the server made, its clans.
void clan_room(const TourCall& c) {
    Session& s = c.session();
    UiState& ui = c.ui();
    const RoomSettings& room = s.room_state->settings;
    const std::string clan = profile_clan(s);
    // Judges the settings the server sent back: the room must be a clan room with the tour's clan
    // on the red side. The test for an empty name is needed because two empty names would compare
    // equal and pass.
    const bool home = room.clan_room && !clan.empty() && room.red_clan == clan;
    const std::string title = mode_title(room.mode, room.no_sniper, room.clan_room);
    c.say(eng::log::info, "social: the room there is a %s: %s against %s%s", title.c_str(), room.red_clan.c_str(),
          room.blue_clan.empty() ? "any clan" : room.blue_clan.c_str(), mark(home));
    c.shot("S17_clan_battle_room");
    // Prepares the last shot: the clan page opens on its first tab and the clan state is asked for
    // again, giving stage 942 time to show the answer.
    ui.clans_open = true;
    ui.clan_tab = 0;
    s.request_clan();
}

}  // namespace

// Sorts each line by its scope, whatever its age or sender. Scopes at or above ChatGlobal all
// count as global, and those that match no branch are left out: 0, 4, 6, 7, 7 gives one lobby, one
// whisper, one clan and two global lines.
ChatScopeCounts count_chat_scopes(const std::deque<TimedChatLine>& history) {
    ChatScopeCounts n;
    for (const TimedChatLine& l : history) {
        const uint8_t scope = l.line.scope;
        if (scope == proto::ChatLobby) n.lobby += 1;
        else if (scope == proto::ChatWhisper) n.whisper += 1;
        else if (scope == proto::ChatClan) n.clan += 1;
        else if (scope >= proto::ChatGlobal) n.global += 1;
    }
    return n;
}

bool lobby_chat_ok(const ChatScopeCounts& n) { return n.whisper >= 1 && n.global >= 2; }

// True for a room with no seats or with the host alone, which is why stage 938 also asks for 4 s
// before it trusts the answer; otherwise the match could start before the invited soldier arrives.
bool every_seat_ready(const proto::RoomState& room) {
    for (const proto::RoomState::Seat& seat : room.seats) {
        // The host and observers need no READY, as on the room page.
        const bool exempt = seat.host || seat.team == TeamObserver;
        if (seat.ready != SeatReady && !exempt) return false;
    }
    return true;
}

// A line must pass two time limits: it came after since, and it is younger than kFreshLine. In a
// stage 2 s old, a line from 3 s ago is young enough but is refused for coming before the stage.
// The sender's name is compared exactly.
bool fresh_global_from_others(const std::deque<TimedChatLine>& history, const std::string& own_name, double since,
                              double now) {
    for (const TimedChatLine& l : history) {
        if (l.line.scope < proto::ChatGlobal || l.line.sender == own_name) continue;
        if (l.at > since && now - l.at < kFreshLine) return true;
    }
    return false;
}

// Returns true for every stage of this series, also while it is still waiting, and false for a
// number it does not handle. A new stage therefore needs both a case here and an enter call that
// leads to it.
bool social_stages(const TourCall& c) {
    App& app = c.app;
    UiState& ui = c.ui();
    Session& s = c.session();
    switch (c.stage) {
    case 900: start(c); return true;
    case 901:
        if (!(c.t > 0.7)) return true;
        c.shot("S02_lobby_friend_tab");
        open_friends_window(app, 0, "");
        ui.friend_pick = kFriend;
        c.enter(902);
        return true;
    case 902:
        if (!(c.t > 0.9)) return true;
        c.shot("S03_friends");
        ui.friends_tab = 1;
        c.enter(903);
        return true;
    case 903:
        if (!(c.t > 0.6)) return true;
        c.shot("S04_friends_requests");
        ui.friends_tab = 2;
        c.enter(904);
        return true;
    case 904:
        if (!(c.t > 0.6)) return true;
        c.shot("S05_friends_blocked");
        ui.friends_tab = 3;
        // Picks the first mail that is not from the system; stage 905 photographs the inbox with
        // it and then acts on it.
        if (s.inbox) ui.mail_pick = first_mail(s, false);
        c.enter(905);
        return true;
    case 905:
        if (!(c.t > 0.6)) return true;
        c.shot("S06_friends_inbox");
        answer_friends(c);
        // The system mail stages 960 and 961 sit between 905 and 906, so the numbers do not follow
        // the order of play.
        c.enter(960);
        return true;
    case 960:
        if (!(c.t > 1.0)) return true;
        system_mail(c);
        c.enter(961);
        return true;
    case 961:
        if (!(c.t > 0.8)) return true;
        c.shot("S06c_friends_system_mail");
        ui.friends_tab = 0;
        c.enter(906);
        return true;
    case 906:
        if (!(c.t > 1.2)) return true;
        c.shot("S07_friends_after");
        // The wording is fixed and only the number is measured; it has to be read against the
        // count from stage 905.
        c.say(eng::log::info, "social: a request accepted and a message read: %d wait on the Friends plate now",
              s.friends_waiting());
        ui.friends_open = false;
        ui.clans_open = true;
        ui.clan_tab = 0;
        ui.browsed_at = -100;
        s.request_clan();
        c.enter(907);
        return true;
    case 907:
        if (!s.clan || !(c.t > 1.2)) return true;
        if (!s.clan->member) {
            c.enter(920);
            return true;
        }
        ui.selected_member = kApplicant;
        c.say(eng::log::info, "social: in %s as its %s: %zu members, %zu applications, %zu log lines, %s",
              s.clan->name.c_str(), clan_rank_name(s.clan->my_rank), s.clan->members.size(),
              s.clan->applicants.size(), s.clan->log.size(), open_text(s.clan->open));
        c.enter(908);
        return true;
    case 908:
    case 909:
    case 910: {
        if (!(c.t > 0.6)) return true;
        // The index and the next tab both follow from the stage number: 909 takes entry 1, then
        // sets tab 2 for stage 910. Stage 910 sets tab 3, which clan_actions photographs. The
        // table needs one entry for each of these cases.
        c.shot(kClanPageShots[c.stage - 908]);
        ui.clan_tab = c.stage - 908 + 1;
        c.enter(c.stage + 1);
        return true;
    }
    case 911:
        if (!(c.t > 1.5)) return true;
        clan_actions(c);
        c.enter(912);
        return true;
    case 912:
        if (!s.clan || !(c.t > 1.5)) return true;
        clan_after(c);
        c.enter(930);
        return true;
    case 920:
        if (!(c.t > 1.5)) return true;
        ui.found_name = kJoinedClan;
        c.enter(921);
        return true;
    case 921:
        if (!(c.t > 0.5)) return true;
        c.shot("S08_clans_join");
        c.say(eng::log::info, "social: no clan: %zu clans listed", s.clan_list ? s.clan_list->size() : size_t(0));
        ui.clan_tab = 4;
        c.enter(922);
        return true;
    case 922:
        if (!(c.t > 0.6)) return true;
        c.shot("S09_clan_found");
        ui.clan_tab = 3;
        s.clan_member_action(proto::ClanApply, "", kJoinedClan);
        c.enter(923);
        return true;
    case 923:
        if (!s.clan || !(c.t > 1.2)) return true;
        clan_asked(c);
        c.enter(930);
        return true;
    case 930:
        if (!(c.t > 0.6)) return true;
        soldier_menu_on_other(c);
        c.enter(931);
        return true;
    case 931:
        if (!(c.t > 0.7)) return true;
        c.shot("S13_soldier_menu");
        chat_lines(c);
        c.enter(932);
        return true;
    case 932: {
        // Leaves 5 s for the lines sent in stage 931 and those of other soldiers to reach the
        // history before it is counted.
        if (!(c.t > 5)) return true;
        const ChatScopeCounts n = count_chat_scopes(s.lobby_chat);
        c.say(eng::log::info, "social: the lobby's chat holds %d lobby, %d whisper, %d clan, %d global lines%s", n.lobby,
              n.whisper, n.clan, n.global, mark(lobby_chat_ok(n)));
        c.shot("S14_lobby_chat");
        s.create_room(social_room(app));
        c.enter(933);
        return true;
    }
    case 933:
        // The room was only asked for in stage 932, so the step waits until the room screen is
        // really up.
        if (app.screen != Screen::room || !(c.t > 1)) return true;
        ui.invite_open = true;
        ui.invite_name = kInvited;
        c.enter(937);
        return true;
    case 937:
        if (!(c.t > 0.8)) return true;
        c.shot("S15_room_invite");
        s.room_invite(kInvited);
        ui.invite_open = false;
        c.enter(938);
        return true;
    case 938:
        if (app.screen != Screen::room || !s.room_state) return true;
        // Starts from 4 s on if every seat is ready, and after 9 s in any case, so a guest who
        // never gets ready cannot hold up the series.
        if (!((c.t > 4 && every_seat_ready(*s.room_state)) || c.t > 9)) return true;
        room_heard(c);
        c.enter(934);
        return true;
    case 934:
        if (app.screen != Screen::match || !(c.t > 2)) return true;
        parse_chat_command(app, "/g in a match now", proto::ChatMatch);
        c.enter(935);
        return true;
    case 935: {
        // The tour's own name is needed to leave out the global line it sent itself in stage 934.
        // Before a profile has come, the tour's configured name stands in.
        const std::string own = s.profile ? s.profile->code_name : tour_code_name(app);
        const bool heard = fresh_global_from_others(s.room_chat, own, app.autotest_stage_since, app.now);
        // Goes on as soon as a line is heard and gives up after 12 s; the run continues either way
        // and only the log tells them apart.
        if (!heard && !(c.t > 12)) return true;
        c.say(eng::log::info, "social: in the match, global chat from the others is %s",
              heard ? "heard" : "NOT heard  <-- FAILED");
        c.enter(936);
        return true;
    }
    case 936:
        if (!(c.t > 0.5)) return true;
        c.shot("S16_match_chat");
        app.leave_match();
        c.enter(939);
        return true;
    case 939:
        if (!(c.t > 1.5)) return true;
        // Leaves the room, if the session still has one after the match, before asking for another
        // channel.
        if (s.room_state) s.leave_room();
        s.join_channel(clan_war_channel(s));
        c.enter(940);
        return true;
    case 940:
        // The lobby screen alone is not enough, since the session may still be in the old channel.
        // Both must hold before the clan room is asked for; past 10 s the run ends here.
        if (app.screen == Screen::lobby && s.channel == clan_war_channel(s) && c.t > 1.5) {
            clan_war(c);
            c.enter(941);
        } else if (c.t > 10) {
            c.say(eng::log::error, "social: the Clan War channel never opened%s", kFailMark);
            app.quit = true;
        }
        return true;
    case 941:
        if (app.screen == Screen::room && s.room_state && c.t > 1.5) {
            clan_room(c);
            c.enter(942);
        } else if (c.t > 10) {
            c.say(eng::log::error, "social: the Clan Battle room never opened%s", kFailMark);
            app.quit = true;
        }
        return true;
    case 942:
        if (!(c.t > 1.2)) return true;
        c.shot("S18_clan_card_battles");
        app.quit = true;
        return true;
    default: return false;
    }
}

}  // namespace lkv
