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

using proto::Msg;

template <class T>
bool whole(std::span<const uint8_t> message) {
    T v{};
    return proto::decode(message, v);
}

// Whether a match message for the world's queue reads whole.
bool match_message_reads(uint8_t code, std::span<const uint8_t> m) {
    switch (static_cast<Msg>(code)) {
    case Msg::MatchBegin: return whole<proto::MatchBegin>(m);
    case Msg::Snapshot: return whole<proto::Snapshot>(m);
    case Msg::Spawn: return whole<proto::Spawn>(m);
    case Msg::Damage: return whole<proto::Damage>(m);
    case Msg::Kill: return whole<proto::Kill>(m);
    case Msg::ShotFx: return whole<proto::ShotFx>(m);
    case Msg::GrenadeFx: return whole<proto::GrenadeFx>(m);
    case Msg::RoundStart: return whole<proto::RoundStart>(m);
    case Msg::RoundEnd: return whole<proto::RoundEnd>(m);
    case Msg::Score: return whole<proto::Score>(m);
    case Msg::RadioFx: return whole<proto::RadioFx>(m);
    case Msg::ModeState: return whole<proto::ModeState>(m);
    case Msg::ModeEvent: return whole<proto::ModeEvent>(m);
    case Msg::SprayFx: return whole<proto::SprayFx>(m);
    case Msg::Rearm: return whole<proto::Rearm>(m);
    case Msg::SpecialPoint: return whole<proto::SpecialPoint>(m);
    case Msg::HorrorItemUsed: return whole<proto::HorrorItemUsed>(m);
    case Msg::CannonFx: return whole<proto::CannonFx>(m);
    default: return false;
    }
}

std::string cleaned(std::string_view text, size_t cap) { return eng::clean_text(text, cap); }

// A server's notice, taken before and after Welcome alike: kind held to 3, text cleaned.
void take_notice(std::deque<proto::Notice>& notices, std::span<const uint8_t> m) {
    proto::Notice notice;
    if (!proto::decode(m, notice)) return;
    notices.push_back(proto::Notice{std::min(notice.kind, static_cast<uint8_t>(ui::Toast::error)), cleaned(notice.text, proto::Notice::kText)});
}

}  // namespace

void Session::dispatch(std::span<const uint8_t> message) {
    if (message.empty()) return;
    if (state != Connecting && state != Connected && state != OnServer) return;
    const uint8_t code = message[0];
    if (!proto::travels(code, proto::Dir::ToClient)) return;
    if (state == OnServer)
        dispatch_joined(code, message);
    else
        dispatch_joining(code, message);
}

// Before Welcome only the join's own messages are taken.
void Session::dispatch_joining(uint8_t code, std::span<const uint8_t> m) {
    switch (static_cast<Msg>(code)) {
    case Msg::ServerInfo: {
        proto::ServerInfo info;
        if (join_step == JoinHelloSent && proto::decode(m, info)) on_server_info(info);
        break;
    }
    case Msg::Refused: {
        proto::Refused refused;
        if (!proto::decode(m, refused)) break;
        std::string text = cleaned(refused.reason, proto::Refused::kReason);
        join_failed(text.empty() ? std::string("The server refused the join.") : text);
        break;
    }
    case Msg::Notice:
        take_notice(notices, m);
        break;
    case Msg::ManifestPart: {
        proto::ManifestPart part;
        if (proto::decode(m, part)) on_manifest_part(part, now);
        break;
    }
    case Msg::ContentChunk: {
        proto::ContentChunk chunk;
        if (proto::decode(m, chunk)) on_content_chunk(chunk, now);
        break;
    }
    case Msg::Welcome: {
        proto::Welcome welcome;
        if (join_step == JoinReadySent && proto::decode(m, welcome)) on_welcome(welcome);
        break;
    }
    default:
        break;
    }
}

void Session::on_server_info(const proto::ServerInfo& info) {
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
        eng::net::split_host_port(server_address, 27240, host, port);
        const std::string refusal = typed_join_refusal(servers, host, port, info.server_id);
        if (!refusal.empty()) {
            join_failed(refusal);
            return;
        }
    }
    server_info = info;
    server_info->name = cleaned(info.name, proto::ServerInfo::kName);
    server_info->motd = cleaned(info.motd, proto::ServerInfo::kMotd);
    join_step = JoinTicketAsked;
    step_since = now;
    ask_ticket();
}

void Session::on_welcome(const proto::Welcome& welcome) {
    state = OnServer;
    join_step = JoinNone;
    own_id = welcome.peer;
    server_name = cleaned(welcome.server_name, proto::Welcome::kServerName);
    motd = cleaned(welcome.motd, proto::Welcome::kMotd);
    joined_info = true;
    send_message(proto::ChatPrefs{global_chat != 0, room_invites});
}

void Session::dispatch_joined(uint8_t code, std::span<const uint8_t> m) {
    switch (static_cast<Msg>(code)) {
    case Msg::Refused: {
        proto::Refused refused;
        if (!proto::decode(m, refused)) break;
        std::string text = cleaned(refused.reason, proto::Refused::kReason);
        disconnect("refused");
        disconnect_text = text.empty() ? std::string("The server closed the connection.") : text;
        disconnected_event = true;
        state = Failed;
        break;
    }
    case Msg::Notice:
        take_notice(notices, m);
        break;
    case Msg::Profile: {
        proto::Profile p;
        if (!proto::decode(m, p)) break;
        staff_level = std::min<uint8_t>(p.role, 4);
        profile = std::move(p);
        break;
    }
    case Msg::ChannelList: {
        proto::ChannelList list;
        if (proto::decode(m, list)) channel_list = std::move(list);
        break;
    }
    case Msg::ChannelJoined: {
        proto::ChannelJoined joined;
        if (!proto::decode(m, joined)) break;
        channel = joined.channel;
        channel_name = cleaned(joined.name, proto::ChannelJoined::kName);
        rooms.clear();
        soldiers.clear();
        entered_channel_event = true;
        break;
    }
    case Msg::LobbyState: {
        proto::LobbyState lobby;
        if (!proto::decode(m, lobby)) break;
        rooms.clear();
        soldiers.clear();
        for (proto::RoomSummary& r : lobby.rooms) rooms[r.room] = std::move(r);
        for (proto::LobbyUser& u : lobby.users) soldiers[u.peer] = std::move(u);
        break;
    }
    case Msg::RoomSummary: {
        proto::RoomSummary room;
        if (proto::decode(m, room)) rooms[room.room] = std::move(room);
        break;
    }
    case Msg::RoomRemoved: {
        proto::RoomRemoved removed;
        if (proto::decode(m, removed)) rooms.erase(removed.room);
        break;
    }
    case Msg::LobbyUser: {
        proto::LobbyUser user;
        if (!proto::decode(m, user)) break;
        // Never more soldiers than one lobby message may list: the map cannot grow without end.
        if (!soldiers.contains(user.peer) && soldiers.size() >= proto::LobbyState::kUsers) break;
        soldiers[user.peer] = std::move(user);
        break;
    }
    case Msg::LobbyUserLeft: {
        proto::LobbyUserLeft left;
        if (proto::decode(m, left)) soldiers.erase(left.peer);
        break;
    }
    case Msg::ChatLine: {
        proto::ChatLine line;
        if (proto::decode(m, line)) add_chat_line(line, now);
        break;
    }
    case Msg::RoomState: {
        proto::RoomState room;
        if (!proto::decode(m, room)) break;
        const bool entering = !room_state || room_state->room != room.room;
        room_state = std::move(room);
        if (entering) {
            room_chat.clear();
            entered_room_event = true;
        }
        break;
    }
    case Msg::RoomLeft: {
        proto::RoomLeft left;
        if (!proto::decode(m, left) || !room_state) break;
        room_state.reset();
        room_chat.clear();
        left_room_text = cleaned(left.reason, proto::RoomLeft::kReason);
        left_room_event = true;
        break;
    }
    case Msg::MatchLoad: {
        proto::MatchLoad load;
        if (!proto::decode(m, load)) break;
        // What an earlier match left in the queue must never reach the new world.
        match_queue.clear();
        match_load = std::move(load);
        break;
    }
    case Msg::MatchOver: {
        proto::MatchOver over;
        if (!proto::decode(m, over)) break;
        queue_match_message(m);
        match_over = std::move(over);
        break;
    }
    case Msg::MatchRewards: {
        proto::MatchRewards rewards;
        if (!proto::decode(m, rewards)) break;
        if (match_over) match_over->rewards = rewards.lines;
        std::string text = cleaned(rewards.text, proto::MatchRewards::kText);
        if (!text.empty()) notices.push_back(proto::Notice{static_cast<uint8_t>(ui::Toast::warning), std::move(text)});
        break;
    }
    case Msg::Inventory: {
        proto::Inventory inventory;
        if (proto::decode(m, inventory)) take_inventory(inventory);
        break;
    }
    case Msg::ShopResult: {
        proto::ShopResult result;
        if (!proto::decode(m, result)) break;
        shop_results.push_back(ServiceResult{result.ok != 0, cleaned(result.text, proto::ShopResult::kText)});
        if (result.ok) last_poll = -1e9;  // the account changed: poll at the next pump
        break;
    }
    case Msg::StaffResult: {
        proto::StaffResult result;
        if (!proto::decode(m, result)) break;
        staff_results.push_back(ServiceResult{result.ok != 0, cleaned(result.text, proto::StaffResult::kText)});
        break;
    }
    case Msg::StaffReportList: {
        proto::StaffReportList list;
        if (proto::decode(m, list)) staff_reports = std::move(list);
        break;
    }
    case Msg::StaffAccountCard: {
        proto::StaffAccountCard card;
        if (proto::decode(m, card)) staff_card = std::move(card);
        break;
    }
    case Msg::StaffRecordingList: {
        proto::StaffRecordingList list;
        if (proto::decode(m, list)) staff_recordings = std::move(list);
        break;
    }
    case Msg::ReplayChunk: {
        proto::ReplayChunk chunk;
        if (proto::decode(m, chunk)) on_replay_chunk(chunk);
        break;
    }
    case Msg::ReplayList: {
        proto::ReplayList list;
        if (!proto::decode(m, list)) break;
        replay_list = std::move(list.recordings);
        replay_list_received = true;
        break;
    }
    case Msg::VoteState: {
        proto::VoteState v;
        if (!proto::decode(m, v)) break;
        // The outcome is told once, whatever the running flag says.
        if (!v.text.empty()) notices.push_back(proto::Notice{static_cast<uint8_t>(ui::Toast::info), cleaned(v.text, proto::VoteState::kText)});
        vote.state = std::move(v);
        vote.shown = true;
        vote.set_at = now;
        break;
    }
    case Msg::RoomInvited: {
        proto::RoomInvited invited;
        if (!proto::decode(m, invited)) break;
        std::erase_if(room_invitations,
                      [&](const proto::RoomInvited& i) { return i.room == invited.room; });
        room_invitations.push_back(std::move(invited));
        break;
    }
    case Msg::ShopState: {
        proto::ShopState shop;
        if (proto::decode(m, shop)) server_shop = std::move(shop.shop);
        break;
    }
    case Msg::ServiceResult: {
        proto::ServiceResult result;
        if (!proto::decode(m, result)) break;
        service_results.push_back(ServiceResult{result.ok, cleaned(result.text, proto::ServiceResult::kText)});
        break;
    }
    case Msg::CapsuleResult: {
        proto::CapsuleResult result;
        if (!proto::decode(m, result)) break;
        capsule_results.push_back(CapsuleResult{result.capsule, result.ok, result.prize,
                                                cleaned(result.text, proto::CapsuleResult::kText)});
        break;
    }
    case Msg::GamesState: {
        proto::GamesState games;
        if (!proto::decode(m, games)) break;
        games_state = std::move(games.games);
        games_may_edit = games.may_edit;
        break;
    }
    default:
        if (match_message_reads(code, m)) queue_match_message(m);
        break;
    }
}

void Session::queue_match_message(std::span<const uint8_t> message) {
    while (match_queue.size() >= kMatchQueueMax) match_queue.pop_front();
    match_queue.emplace_back(message.begin(), message.end());
}

void Session::on_replay_chunk(const proto::ReplayChunk& chunk) {
    ReplayDownload& d = replay_download;
    if (!d.active || d.complete || !d.error.empty() || chunk.match != d.match_id) return;
    if (!chunk.error.empty()) {
        d.error = cleaned(chunk.error, proto::ReplayChunk::kError);
        if (d.error.empty()) d.error = "The recording could not come.";
        return;
    }
    if (chunk.bytes.empty() || chunk.total == 0 || chunk.total > ReplayDownload::kMaxTotal) return;
    // Strictly in order: the first chunk's total, at the offset already held. A repeated or
    // overlapping chunk would otherwise mark a recording complete with holes in it.
    if (d.received != 0 && chunk.total != d.total) return;
    if (chunk.offset != d.received) return;
    if (uint64_t(chunk.offset) + chunk.bytes.size() > chunk.total) return;
    d.total = chunk.total;
    d.bytes.insert(d.bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    d.received += static_cast<uint32_t>(chunk.bytes.size());
    if (d.received >= d.total) d.complete = true;
}

void Session::take_inventory(const proto::Inventory& inv) {
    inventory_received = true;
    owned_weapons = inv.weapons;
    owned_forces = inv.forces;
    owned_parts = inv.items;
    owned_sprays = inv.sprays;
    weapon_terms = inv.weapon_terms;
    force_terms = inv.force_terms;
    spray = inv.spray;
    coins = inv.coins < 0 ? 0u : static_cast<uint32_t>(inv.coins);
    gifts = inv.gifts;
    horror_items = inv.horror;
    bags = inv.bags;
    worn = inv.equipped;
    inventory_at = now;
    inventory_wall_at = service_now();
}

void Session::add_chat_line(const proto::ChatLine& line, double now_s) {
    std::deque<TimedChatLine>& chat = room_state ? room_chat : lobby_chat;
    while (chat.size() >= kChatLinesMax) chat.pop_front();
    chat.push_back(TimedChatLine{line, now_s});
    const bool own = profile && profile->code_name == line.sender;
    if (line.scope == proto::ChatWhisper && line.to.empty() && !line.sender.empty() && !own)
        whisper_from = line.sender;
}

}  // namespace lkv
