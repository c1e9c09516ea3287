// The game server's messages: each read whole under the acceptance rule, taken only in the state
// it belongs to, else dropped without a word. A server is a stranger: nothing it sends may crash
// the client or leave half a message applied.
#include <algorithm>
#include <deque>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Client/Session/session.h"

namespace lkv {

namespace {

// The result can be empty although the server sent text, so handlers that need a sentence to show
// test the cleaned text and not the raw field.
std::string cleaned(std::string_view text, size_t cap) { return eng::clean_text(text, cap); }

// The session states a server message is taken in: before Welcome only the join's own messages.
constexpr uint8_t kJoining = 1 << Session::Connecting | 1 << Session::Connected;
// Bit n of a mask stands for the state of value n. Idle and Failed are in neither mask, so in
// those states the table takes nothing.
constexpr uint8_t kOnServer = 1 << Session::OnServer;

}  // namespace

// The table finds the route for the message's code, checks the state and the form, and runs the
// handler on this session. The lobby revision is raised afterwards, so whoever sees the new number
// reads the lobby as the handler left it.
void Session::dispatch(std::span<const uint8_t> message) {
    // The shift binds before the mask: with state 3 a mask of 8 gives 8 >> 3 & 1 = 1, taken, while
    // a mask of 6 gives 0, dropped.
    routes().dispatch(message, [this](uint8_t states) { return (states >> state & 1) != 0; }, *this);
    // The switch reads message[0], which an empty span does not have.
    if (message.empty()) return;
    // Only the code byte is looked at, so a lobby message that the table dropped raises the
    // revision too. A new number means that the lobby may have changed, not that it did.
    switch (proto::Msg(message[0])) {
        case proto::Msg::ChannelList:
        case proto::Msg::ChannelJoined:
        case proto::Msg::LobbyState:
        case proto::Msg::RoomSummary:
        case proto::Msg::RoomRemoved:
        case proto::Msg::LobbyUser:
        case proto::Msg::LobbyUserLeft:
        case proto::Msg::Profile: ++lobby_revision; break;
        default: break;
    }
}

// One table serves all sessions: it is built at compile time, so its handlers capture nothing and
// get their session as an argument. A handler that takes its message by non-const reference may
// move from it.
const Session::Routes& Session::routes() {
    static constexpr Routes table = [] {
        Routes r;
        // The join.
        r.on<proto::ServerInfo>(kJoining, [](Session& s, const proto::ServerInfo& info) {
            // ServerInfo answers Hello only. on_server_info moves the step on or fails the join,
            // so a second ServerInfo finds another step and is dropped.
            if (s.join_step == JoinHelloSent) s.on_server_info(info);
        });
        r.on<proto::Welcome>(kJoining, [](Session& s, const proto::Welcome& welcome) {
            // Without this step test a server could send Welcome early and skip the ticket and the
            // packs.
            if (s.join_step == JoinReadySent) s.on_welcome(welcome);
        });
        // No step is tested here, nor for ContentChunk below: the methods called have to drop what
        // comes at the wrong step themselves. Both get the session clock along with the message.
        r.on<proto::ManifestPart>(kJoining, [](Session& s, const proto::ManifestPart& part) {
            s.on_manifest_part(part, s.now);
        });
        r.on<proto::ContentChunk>(kJoining, [](Session& s, const proto::ContentChunk& chunk) {
            s.on_content_chunk(chunk, s.now);
        });
        r.on<proto::Refused>(kJoining | kOnServer, [](Session& s, const proto::Refused& refused) {
            std::string text = cleaned(refused.reason, proto::Refused::kReason);
            // One message has two meanings: before Welcome it ends the join attempt, on a server
            // it is a disconnection, which raises another event and keeps its text in another
            // field.
            if (s.state != OnServer) {
                s.join_failed(text.empty() ? std::string("The server refused the join.") : text);
                return;
            }
            // disconnect runs first, so the text, the event and the Failed state set below stand
            // whatever it leaves in them.
            s.disconnect("refused");
            s.disconnect_text = text.empty() ? std::string("The server closed the connection.") : text;
            s.disconnected_event = true;
            s.state = Failed;
        });
        // A notice is taken before and after Welcome alike: kind held to 3, text cleaned.
        r.on<proto::Notice>(kJoining | kOnServer, [](Session& s, const proto::Notice& notice) {
            // The cast gives std::min two values of one type. A kind of 9 is stored as 3.
            s.notices.push_back(
                proto::Notice{std::min(notice.kind, static_cast<uint8_t>(ui::Toast::error)), cleaned(notice.text, proto::Notice::kText)});
        });

        // The server's lobby, rooms, shop and staff.
        r.on<proto::Profile>(kOnServer, [](Session& s, proto::Profile& p) {
            // Held to 4, so a role of 9 from the server counts as staff level 4.
            s.staff_level = std::min<uint8_t>(p.role, 4);
            // The server tells the others of a changed soldier, never the soldier himself: his own
            // row of the lobby list follows his profile (a name colour used, a new code name).
            if (auto own = s.soldiers.find(s.own_id); own != s.soldiers.end()) {
                // Only these four fields follow the profile; the row's other fields, such as the
                // XP, stay as the lobby sent them.
                own->second.code_name = p.code_name;
                own->second.clan = p.clan;
                own->second.name_colour = p.name_colour;
                own->second.clan_colour = p.clan_colour;
            }
            // The move comes last because it empties p's strings, which the lobby row above still
            // needed.
            s.profile = std::move(p);
        });
        r.on<proto::ChannelList>(kOnServer, [](Session& s, proto::ChannelList& list) {
            s.channel_list = std::move(list);
        });
        r.on<proto::ChannelJoined>(kOnServer, [](Session& s, const proto::ChannelJoined& joined) {
            s.channel = joined.channel;
            s.channel_name = cleaned(joined.name, proto::ChannelJoined::kName);
            // Rooms and soldiers belong to the channel just left. They stay empty until a
            // LobbyState for the new one fills them, so ChannelJoined has to come before that
            // list, not after it.
            s.rooms.clear();
            s.soldiers.clear();
            s.entered_channel_event = true;
        });
        r.on<proto::LobbyState>(kOnServer, [](Session& s, proto::LobbyState& lobby) {
            // A LobbyState is the whole list, not an addition: whoever is not in it is gone.
            s.rooms.clear();
            s.soldiers.clear();
            // Reading room.room beside std::move is sound: the move is only a cast, and the key is
            // evaluated before the assignment takes the contents. Of two entries with one number
            // the later stays.
            for (proto::RoomSummary& room : lobby.rooms) s.rooms[room.room] = std::move(room);
            for (proto::LobbyUser& u : lobby.users) s.soldiers[u.peer] = std::move(u);
        });
        r.on<proto::RoomSummary>(kOnServer, [](Session& s, proto::RoomSummary& room) {
            s.rooms[room.room] = std::move(room);
        });
        r.on<proto::RoomRemoved>(kOnServer, [](Session& s, const proto::RoomRemoved& removed) {
            s.rooms.erase(removed.room);
        });
        r.on<proto::LobbyUser>(kOnServer, [](Session& s, proto::LobbyUser& user) {
            // Never more soldiers than one lobby message may list: the map cannot grow without end.
            if (!s.soldiers.contains(user.peer) && s.soldiers.size() >= proto::LobbyState::kUsers) return;
            // A soldier already listed is updated even when the map is full; only a newcomer is
            // turned away then.
            s.soldiers[user.peer] = std::move(user);
        });
        r.on<proto::LobbyUserLeft>(kOnServer, [](Session& s, const proto::LobbyUserLeft& left) {
            s.soldiers.erase(left.peer);
        });
        r.on<proto::ChatLine>(kOnServer, [](Session& s, const proto::ChatLine& line) { s.add_chat_line(line, s.now); });
        r.on<proto::RoomState>(kOnServer, [](Session& s, proto::RoomState& room) {
            // Worked out before room_state is replaced, since it compares the old room with the
            // new. A further state of the same room, say a changed seat, keeps the chat and raises
            // no event.
            const bool entering = !s.room_state || s.room_state->room != room.room;
            s.room_state = std::move(room);
            if (entering) {
                s.room_chat.clear();
                s.entered_room_event = true;
            }
        });
        r.on<proto::RoomLeft>(kOnServer, [](Session& s, const proto::RoomLeft& left) {
            // Outside a room there is nothing to leave, so neither the text nor the event may be
            // set.
            if (!s.room_state) return;
            s.room_state.reset();
            s.room_chat.clear();
            s.left_room_text = cleaned(left.reason, proto::RoomLeft::kReason);
            s.left_room_event = true;
        });
        r.on<proto::MatchLoad>(kOnServer, [](Session& s, proto::MatchLoad& load) {
            // What an earlier match left in the queue must never reach the new world.
            s.match_queue.clear();
            s.match_load = std::move(load);
        });
        r.on<proto::MatchOver>(kOnServer, [](Session& s, proto::MatchOver& over, std::span<const uint8_t> m) {
            // The raw bytes go into the queue as well, because the match world reads the end of
            // the match in its place among the other match messages.
            s.queue_match_message(m);
            s.match_over = std::move(over);
        });
        r.on<proto::MatchRewards>(kOnServer, [](Session& s, const proto::MatchRewards& rewards) {
            // Rewards replace the lines of a result already held. With none held the lines are
            // dropped, but the text below is told all the same.
            if (s.match_over) s.match_over->rewards = rewards.lines;
            std::string text = cleaned(rewards.text, proto::MatchRewards::kText);
            if (!text.empty()) s.notices.push_back(proto::Notice{static_cast<uint8_t>(ui::Toast::warning), std::move(text)});
        });
        r.on<proto::Inventory>(kOnServer, [](Session& s, const proto::Inventory& inventory) {
            s.take_inventory(inventory);
        });
        r.on<proto::ShopResult>(kOnServer, [](Session& s, const proto::ShopResult& result) {
            s.shop_results.push_back(ServiceResult{result.ok != 0, cleaned(result.text, proto::ShopResult::kText)});
            if (result.ok) s.last_poll = -1e9;  // the account changed: poll at the next pump
        });
        r.on<proto::StaffResult>(kOnServer, [](Session& s, const proto::StaffResult& result) {
            s.staff_results.push_back(ServiceResult{result.ok != 0, cleaned(result.text, proto::StaffResult::kText)});
            // The first argument tells whether the answer was a card. Staff answers are matched to
            // requests by their order, so each result and each card has to be reported here
            // exactly once.
            s.take_staff_answer(false, result.ok != 0, s.staff_results.back().text);
        });
        r.on<proto::StaffReportList>(kOnServer, [](Session& s, proto::StaffReportList& list) {
            s.staff_reports = std::move(list);
        });
        r.on<proto::StaffAccountCard>(kOnServer, [](Session& s, proto::StaffAccountCard& card) {
            s.staff_card = std::move(card);
            s.take_staff_answer(true, true);
        });
        r.on<proto::StaffRecordingList>(kOnServer, [](Session& s, proto::StaffRecordingList& list) {
            s.staff_recordings = std::move(list);
        });
        r.on<proto::ReplayChunk>(kOnServer, [](Session& s, const proto::ReplayChunk& chunk) { s.on_replay_chunk(chunk); });
        r.on<proto::ReplayList>(kOnServer, [](Session& s, proto::ReplayList& list) {
            s.replay_list = std::move(list.recordings);
            // Tells an empty list that has arrived from no list at all.
            s.replay_list_received = true;
        });
        r.on<proto::VoteState>(kOnServer, [](Session& s, proto::VoteState& v) {
            // The outcome is told once, whatever the running flag says.
            if (!v.text.empty()) s.notices.push_back(proto::Notice{static_cast<uint8_t>(ui::Toast::info), cleaned(v.text, proto::VoteState::kText)});
            // Moved only after the text was read for the notice. set_at below records when this
            // state came, on the session clock.
            s.vote.state = std::move(v);
            s.vote.shown = true;
            s.vote.set_at = s.now;
        });
        r.on<proto::RoomInvited>(kOnServer, [](Session& s, proto::RoomInvited& invited) {
            // The older invitation to the same room goes first, so a room has one entry and the
            // newest stands at the back.
            std::erase_if(s.room_invitations, [&](const proto::RoomInvited& i) { return i.room == invited.room; });
            s.room_invitations.push_back(std::move(invited));
        });
        r.on<proto::ShopState>(kOnServer, [](Session& s, proto::ShopState& shop) {
            s.server_shop = std::move(shop.shop);
        });
        r.on<proto::ServiceResult>(kOnServer, [](Session& s, const proto::ServiceResult& result) {
            s.service_results.push_back(ServiceOutcome{result.op, result.ok, static_cast<int16_t>(result.weapon),
                                                       cleaned(result.text, proto::ServiceResult::kText)});
        });
        r.on<proto::CapsuleResult>(kOnServer, [](Session& s, const proto::CapsuleResult& result) {
            s.capsule_results.push_back(CapsuleResult{result.capsule, result.ok, result.prize,
                                                      cleaned(result.text, proto::CapsuleResult::kText)});
        });
        r.on<proto::GamesState>(kOnServer, [](Session& s, proto::GamesState& games) {
            s.games_state = std::move(games.games);
            s.games_may_edit = games.may_edit;
        });

        // The match world's messages wait in the queue the world reads, unread: the world reads
        // each whole. Only their length is checked here. MatchOver is read above as well.
        for (const proto::MatchMessage& m : proto::kMatchMessages) {
            // MatchOver has its own route above, which already queues it; a second one here would
            // compete for the same code.
            if (m.code == proto::Msg::MatchOver) continue;
            r.pass(m.code, kOnServer, [](Session& s, std::span<const uint8_t> bytes) {
                if (proto::length_fits(bytes)) s.queue_match_message(bytes);
            });
        }
        return r;
    }();
    return table;
}

// Runs the checks a server must pass before a ticket is asked for. A listed_id other than 0 means
// that the expected server is known; 0 means a typed address, which is checked against the server
// list instead. Each refusal returns before server_info is set.
void Session::on_server_info(const proto::ServerInfo& info) {
    // Tested before the zero check: a listed server that answers with id 0 is refused as another
    // server, not as an unregistered one.
    if (listed_id != 0 && info.server_id != listed_id) {
        join_failed(kJoinOtherServer);
        return;
    }
    if (info.server_id == 0) {
        join_failed(kJoinNotRegistered);
        return;
    }
    if (listed_id == 0) {
        // A typed address may claim only the listed server that sits at that same address.
        std::string host;
        uint16_t port = 0;
        // An address without a port gets kGamePort. Ports such as 0 or 99999 make the split fail,
        // and the join ends here.
        if (!eng::net::split_host_port(server_address, proto::kGamePort, host, port)) {
            join_failed(kJoinNoAddress);
            return;
        }
        // An empty string means that nothing speaks against the join.
        const std::string refusal = typed_join_refusal(servers, host, port, info.server_id);
        if (!refusal.empty()) {
            join_failed(refusal);
            return;
        }
    }
    server_info = info;
    // The copy above still holds the raw texts; name and motd are replaced by cleaned ones at
    // once.
    server_info->name = cleaned(info.name, proto::ServerInfo::kName);
    server_info->motd = eng::clean_line(info.motd, proto::ServerInfo::kMotd);
    // Step and time are set before the ticket is asked for, so whatever ask_ticket does to the
    // join is not overwritten here.
    join_step = JoinTicketAsked;
    step_since = now;
    ask_ticket();
}

// Ends the join. From the new state on, the table takes the lobby and match messages and drops the
// join's own, and own_id is the key by which a Profile finds the player's lobby row.
void Session::on_welcome(const proto::Welcome& welcome) {
    state = OnServer;
    join_step = JoinNone;
    own_id = welcome.peer;
    server_name = cleaned(welcome.server_name, proto::Welcome::kServerName);
    motd = eng::clean_line(welcome.motd, proto::Welcome::kMotd);
    joined_info = true;
    send_message(proto::ChatPrefs{global_chat != 0, room_invites});
}

void Session::queue_match_message(std::span<const uint8_t> message) {
    while (match_queue.size() >= kMatchQueueMax) match_queue.pop_front();
    // Copied, because the span only views the message being dispatched while the queue is read
    // later.
    match_queue.emplace_back(message.begin(), message.end());
}

// Appends one piece of the requested recording. received equals the number of bytes held and is
// also the only offset accepted next, so a piece that is dropped can simply come again.
void Session::on_replay_chunk(const proto::ReplayChunk& chunk) {
    ReplayDownload& d = replay_download;
    if (!d.active || d.complete || !d.error.empty() || chunk.match != d.match_id) return;
    // Looked at before the size checks, since a refusal carries no bytes and would be dropped by
    // them.
    if (!chunk.error.empty()) {
        d.error = cleaned(chunk.error, proto::ReplayChunk::kError);
        // An error text of nothing but removed characters must still end the download: an empty
        // error means that it goes on.
        if (d.error.empty()) d.error = "The recording could not come.";
        return;
    }
    if (chunk.bytes.empty() || chunk.total == 0 || chunk.total > ReplayDownload::kMaxTotal) return;
    // Strictly in order: the first chunk's total, at the offset already held. A repeated or
    // overlapping chunk would otherwise mark a recording complete with holes in it.
    if (d.received != 0 && chunk.total != d.total) return;
    if (chunk.offset != d.received) return;
    // Added in 64 bits so that the sum cannot wrap before it is compared. Three bytes at offset 0
    // of a total of 2 are dropped whole, not cut.
    if (uint64_t(chunk.offset) + chunk.bytes.size() > chunk.total) return;
    d.total = chunk.total;
    d.bytes.insert(d.bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    d.received += static_cast<uint32_t>(chunk.bytes.size());
    if (d.received >= d.total) d.complete = true;
}

// Replaces everything owned with the server's list; nothing of the former inventory is merged in.
void Session::take_inventory(const proto::Inventory& inv) {
    inventory_received = true;
    owned_weapons = inv.weapons;
    owned_forces = inv.forces;
    owned_parts = inv.items;
    owned_sprays = inv.sprays;
    weapon_terms = inv.weapon_terms;
    force_terms = inv.force_terms;
    spray = inv.spray;
    // Casting -7 directly would give 4294967289 coins, so a negative balance becomes 0.
    coins = inv.coins < 0 ? 0u : static_cast<uint32_t>(inv.coins);
    gifts = inv.gifts;
    horror_items = inv.horror;
    bags = inv.bags;
    worn = inv.equipped;
    // Two clocks are noted for the times left: item effects are counted on the session clock, the
    // terms shown for weapons and parts on the service's time.
    inventory_at = now;
    inventory_wall_at = service_now();
}

// The line goes to the room's chat while the player is in a room, else to the lobby's. Each keeps
// its newest kChatLinesMax lines.
void Session::add_chat_line(const proto::ChatLine& line, double now_s) {
    std::deque<TimedChatLine>& chat = room_state ? room_chat : lobby_chat;
    ++chat_revision;
    while (chat.size() >= kChatLinesMax) chat.pop_front();
    chat.push_back(TimedChatLine{line, now_s});
    // Without a profile the own name is unknown, and no line counts as the player's own.
    const bool own = profile && profile->code_name == line.sender;
    // Only a whisper that came in sets the name to answer: an echo of the player's own would
    // otherwise make him the one he replies to.
    if (line.scope == proto::ChatWhisper && line.to.empty() && !line.sender.empty() && !own)
        whisper_from = line.sender;
}

}  // namespace lkv
