// The lobby, room, chat, shop and staff sends (all reliable, none awaits an answer), the reach
// queries of the server list, and the queries the screens make of the session's state.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/bytes.h"
#include "Engine/Core/crypto.h"
#include "Engine/Core/strings.h"
#include "Game/Client/Session/session.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"

namespace lkv {

namespace {

using proto::kGamePort;
// Size of every reach query sent. The mark and the token fill only its front; the rest goes out as
// zeros.
constexpr size_t kReachDatagram = 256;
// Twelve mode bits, one for each mode; allowed_modes starts from the full set and only takes bits
// away.
constexpr uint16_t kAllModes = 0x0FFF;

// What a capped field carries of a text: whole characters only.
std::string cut(std::string_view text, size_t cap) { return std::string(text.substr(0, eng::utf8_prefix(text, cap))); }

// A counted string of the reach answer; false when it runs past the datagram.
bool read_reach_string(eng::net::Reader& r, size_t cap, std::string& out) {
    // The count comes off the network, so it is held against the bytes left before any are taken.
    const uint64_t n = r.varint();
    if (r.failed || n > r.left()) return false;
    const std::span<const uint8_t> run = r.take(n);
    if (r.failed) return false;
    // The cap shortens only the copy. All n bytes are already consumed, so a 60-byte name with a
    // cap of 48 keeps 48 bytes and the next field still starts in the right place.
    out.assign(reinterpret_cast<const char*>(run.data()), std::min<size_t>(run.size(), cap));
    return true;
}

}  // namespace

// --- sends ---

void Session::list_channels() { send_message(proto::ListChannels{}); }
void Session::join_channel(uint8_t number) { send_message(proto::JoinChannel{number}); }

void Session::leave_channel() {
    send_message(proto::LeaveChannel{});
    // The channel is left locally without waiting for the server. Number 0 stands for no channel,
    // which allowed_modes also relies on.
    channel = 0;
    channel_name.clear();
    rooms.clear();
    soldiers.clear();
    ++lobby_revision;
}

void Session::create_room(const RoomSettings& settings) { send_message(proto::CreateRoom{settings}); }

void Session::join_room(uint16_t room, std::string_view password, bool observe) {
    proto::JoinRoom m;
    m.room = room;
    // A password over the field's cap is shortened at a whole character rather than refused.
    m.password = cut(password, proto::JoinRoom::kPassword);
    m.observe = observe;
    send_message(m);
}

void Session::quick_join() { send_message(proto::QuickJoin{}); }
void Session::leave_room() { send_message(proto::LeaveRoom{}); }
void Session::change_room(const RoomSettings& settings) { send_message(proto::ChangeRoom{settings}); }
void Session::set_team(uint8_t side) { send_message(proto::SetTeam{side}); }
void Session::set_ready(bool ready) { send_message(proto::SetReady{ready}); }
void Session::kick_player(uint32_t user) { send_message(proto::KickPlayer{user}); }
void Session::start_match() { send_message(proto::StartMatch{}); }
// This message and LeaveMatch have no body, so their bare ids are encoded and handed to send.
void Session::load_done() { send(proto::encode(proto::Msg::LoadDone)); }
void Session::send_leave_match() { send(proto::encode(proto::Msg::LeaveMatch)); }

// Goes to the connection directly because the caller picks the reliability. It must therefore call
// the observer itself, which sees the bytes even while the transport is closed.
void Session::send_cannon_use(const proto::CannonUse& use, bool reliable) {
    const std::vector<uint8_t> bytes = proto::encode(use);
    if (send_observer) send_observer(bytes);
    if (transport_open()) connection.send(bytes, reliable);
}

void Session::send_chat(uint8_t scope, std::string_view to, std::string_view text) {
    proto::Chat m;
    m.scope = scope;
    m.to = cut(to, proto::Chat::kTo);
    // With a cap of 120 bytes, one ASCII letter followed by three-byte syllables keeps 39 of them,
    // 118 bytes in all, since a fortieth would end at 121.
    m.text = cut(text, proto::Chat::kText);
    send_message(m);
}

void Session::report_player(uint32_t id, std::string_view name, uint8_t reason, std::string_view text) {
    proto::ReportPlayer m;
    m.target = id;
    m.target_name = cut(name, proto::ReportPlayer::kTargetName);
    // Reasons run from 0 to 5; a larger number is sent as 5.
    m.reason = std::min<uint8_t>(reason, 5);
    m.note = cut(text, proto::ReportPlayer::kNote);
    send_message(m);
    expect_staff_answer(StaffAsk::result);
}

void Session::call_vote(uint32_t id) { send_message(proto::CallVote{id}); }

void Session::cast_vote(bool yes) {
    send_message(proto::CastVote{static_cast<uint8_t>(yes ? 1 : 0)});
    // Closes the vote locally at once, so a second one is not offered while the server's next
    // state is on its way.
    if (vote.shown) vote.state.may_vote = false;
}

void Session::staff_list_reports(bool open_only) {
    // No ask is queued for a list, unlike for the actions below, so its arrival must not go
    // through take_staff_answer, which would use up another ask's place.
    send_message(proto::StaffListReports{static_cast<uint8_t>(open_only ? 1 : 0)});
}

void Session::staff_resolve_report(uint32_t report, uint8_t action) {
    send_message(proto::StaffResolveReport{report, action});
    expect_staff_answer(StaffAsk::result);
}

void Session::staff_action(std::string_view target, uint8_t op, int32_t seconds, uint8_t role,
                           std::string_view reason) {
    proto::StaffAction m;
    m.target = cut(target, proto::StaffAction::kTarget);
    m.action = op;
    m.value = seconds;
    m.role = role;
    m.reason = cut(reason, proto::StaffAction::kReason);
    send_message(m);
    expect_staff_answer(StaffAsk::result);
}

void Session::staff_find_account(std::string_view text) {
    send_message(proto::StaffFindAccount{cut(text, proto::StaffFindAccount::kQuery)});
    // A find is the one kind of ask that an account card settles; the other staff sends here wait
    // for a result.
    expect_staff_answer(StaffAsk::find);
}

void Session::staff_edit_account(std::string_view target, uint8_t field, int32_t value,
                                  std::string_view text) {
    proto::StaffEditAccount m;
    m.target = cut(target, proto::StaffEditAccount::kTarget);
    m.field = field;
    m.value = value;
    m.text = cut(text, proto::StaffEditAccount::kText);
    send_message(m);
    expect_staff_answer(StaffAsk::result);
}

void Session::staff_list_recordings() { send_message(proto::StaffListRecordings{}); }

void Session::staff_request_replay(uint32_t match) {
    // There is one download record, shared with request_recording, so a new request discards
    // whatever the previous one had gathered. It is set up before the send so that it already
    // names the match when data arrives.
    replay_download.reset();
    replay_download.active = true;
    replay_download.match_id = match;
    send_message(proto::StaffRequestReplay{match});
}

void Session::send_chat_prefs(bool global, bool invites) {
    // The choice is remembered even away from a server, but is sent only while on one.
    global_chat = global ? 1 : 0;
    if (state == OnServer) send_message(proto::ChatPrefs{global, invites});
}

void Session::answer_room_invite(uint16_t room, bool accept) {
    send_message(proto::RoomInviteAnswer{room, accept});
    // Either answer removes every invitation to that room, so repeated ones go together.
    std::erase_if(room_invitations, [&](const proto::RoomInvited& i) { return i.room == room; });
}

void Session::request_shop() {
    proto::Request m;
    m.op = proto::RequestShop;
    send_message(m);
}

void Session::request_recording_list() {
    proto::Request m;
    m.op = proto::RequestListRecordings;
    send_message(m);
}

void Session::request_recording(uint32_t match) {
    replay_download.reset();
    replay_download.active = true;
    replay_download.match_id = match;
    proto::Request m;
    m.op = proto::RequestRecording;
    // The general request message carries the match id in its field c.
    m.c = match;
    send_message(m);
}

void Session::staff_save_shop(const ShopConfig& shop) {
    send_message(proto::StaffShopSave{shop});
    expect_staff_answer(StaffAsk::result);
    // Must directly follow expect_staff_answer, which has just put this save's ask at the back.
    // The increment comes first, so if one save was sent before, this ask gets number 2; 0 marks
    // an ask that is no shop save.
    staff_asks_.back().shop_save = ++shop_save.sent;
}

void Session::staff_edit_channel(uint8_t op, const proto::ChannelInfo& info) {
    proto::ChannelEdit m;
    m.op = op;
    m.channel = info;
    // Tells the server which channel list the edit was based on; 0 when none has arrived.
    m.revision = channel_list ? channel_list->revision : 0;
    send_message(m);
    expect_staff_answer(StaffAsk::result);
}

void Session::staff_edit_motd(std::string_view text) {
    send_message(proto::MotdEdit{cut(text, proto::MotdEdit::kMotd)});
    // The cleaned text waits in the ask and becomes the shown message of the day only if the
    // server accepts it.
    expect_staff_answer(StaffAsk::message_of_day, eng::clean_line(text, proto::MotdEdit::kMotd));
}

void Session::staff_edit_games(const GamesConfig& games) {
    send_message(proto::GamesEdit{games});
    expect_staff_answer(StaffAsk::result);
}

// Answers carry no reference to their ask, so they are paired by order: call this once for each
// send that will be answered, in the order of sending. The oldest ask is at the front, so testing
// the front alone is enough to clear the expired ones and make room.
void Session::expect_staff_answer(StaffAsk::Kind kind, std::string motd_text) {
    // An answer that never came must not pair the next ones with the wrong asks for long.
    while (!staff_asks_.empty() &&
           (staff_asks_.size() >= kStaffAsksMax || now - staff_asks_.front().at > kStaffAskLife)) {
        // Comes before the pop, because the ask is passed by reference and a lost shop save must
        // still be reported as failed.
        drop_staff_ask(staff_asks_.front());
        staff_asks_.pop_front();
    }
    staff_asks_.push_back(StaffAsk{kind, std::move(motd_text), now});
}

// Settles the oldest ask. For an account edit, the card arrives first and is passed over here,
// then the result removes the ask. For a find, the card removes it, and so does a plain result,
// such as a refusal.
void Session::take_staff_answer(bool card, bool ok, const std::string& text) {
    if (staff_asks_.empty()) return;
    StaffAsk& front = staff_asks_.front();
    // A card answers a find; the card an edit sends comes before its result, which answers it.
    if (card && front.kind != StaffAsk::find) return;
    if (!card && ok && front.kind == StaffAsk::message_of_day) motd = std::move(front.text);
    // The save's number is copied along with the outcome, so a page can tell whether the answer
    // belongs to the save it is waiting for.
    if (!card && front.shop_save != 0) {
        shop_save.answered = front.shop_save;
        shop_save.ok = ok;
        shop_save.text = text;
    }
    staff_asks_.pop_front();
}

void Session::drop_staff_ask(const StaffAsk& ask) {
    // Only shop saves have someone waiting on a recorded outcome; other asks vanish silently.
    if (ask.shop_save == 0) return;
    shop_save.answered = ask.shop_save;
    shop_save.ok = false;
    shop_save.text = "The server did not answer the save.";
}

// --- reach queries ---

void Session::ensure_reach_socket() {
    // Opened on first use and kept. The library is started once, even if opening the socket fails
    // and is tried again; callers check is_open afterwards, since nothing is returned.
    if (reach_socket_.is_open()) return;
    if (!reach_library_) {
        if (!eng::net::startup()) return;
        reach_library_ = true;
    }
    reach_socket_.open(0, 0, false);
}

void Session::query_servers(const ServerEntry& entry, double now_s) {
    // An empty host would read as this machine: nothing to ask.
    if (entry.this_pc || eng::trim(entry.address).empty()) return;
    // A port of 0 means the standard game port. The entry's own value is still passed on
    // unchanged, because pump_reach compares it with the list.
    const std::string text = entry.address + ":" + std::to_string(entry.port ? entry.port : kGamePort);
    // Only digits and dots count as numeric. Such an address needs no name lookup, so resolving it
    // here does not hold up the caller.
    const bool numeric = std::all_of(entry.address.begin(), entry.address.end(),
                                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (!numeric) {
        // A host name is looked up on a worker; the query goes out when it answers (pump).
        reach_lookups_.push_back(ReachLookup{start_lookup(text, kGamePort), entry.id, entry.address, entry.port});
        return;
    }
    const std::optional<eng::net::Address> to = eng::net::resolve(text, kGamePort);
    if (to) send_reach_query(*to, entry.id, entry.address, entry.port, now_s);
}

void Session::send_reach_query(const eng::net::Address& to, uint64_t id, const std::string& host, uint16_t port,
                               double now_s) {
    ensure_reach_socket();
    if (!reach_socket_.is_open()) return;
    ReachQuery q;
    // The random token ties an answer to this one query; pump_reach also requires the sender's
    // address to match.
    eng::crypto::random_bytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&q.token), sizeof q.token));
    q.address = to;
    q.sent_at = now_s;
    q.id = id;
    q.host = host;
    q.port = port;
    // Bytes 0 to 3 are the mark, the token follows at offset 4, and the initialiser zeroes
    // everything after.
    uint8_t datagram[kReachDatagram] = {'Q', 'K', 'V', 'Q'};
    std::memcpy(datagram + 4, &q.token, sizeof q.token);  // little-endian hosts only, as the wire
    reach_socket_.send_to(q.address, datagram, sizeof datagram);
    reach_queries_.push_back(std::move(q));
}

void Session::query_all_servers(double now_s) {
    // Forgets the earlier round, so its late answers find no query and are dropped.
    reach_queries_.clear();
    for (const ServerEntry& entry : servers)
        if (!entry.this_pc) query_servers(entry, now_s);
}

void Session::pump_reach(double now_s) {
    // Expiry runs first, so an answer later than the limit no longer finds its query. now_s must
    // come from the same clock as the one given when the query was sent.
    std::erase_if(reach_queries_, [&](const ReachQuery& q) { return now_s - q.sent_at > kReachQueryLife; });
    if (!reach_socket_.is_open()) return;
    uint8_t buffer[1500];
    eng::net::Address from;
    // At most 256 datagrams are handled in one call, so a flood cannot hold up the frame.
    for (int n = 0; n < 256; ++n) {
        const int size = reach_socket_.receive(from, buffer, sizeof buffer);
        if (size < 0) break;
        // 30 is the 4-byte mark plus 26 bytes of fixed fields: 8 + 4 + 4 + 2 + 2 + 1 + 4 + 1. The
        // strings after them are checked as they are read.
        if (size < 30 || std::memcmp(buffer, "QKVA", 4) != 0) continue;
        eng::net::Reader r(buffer + 4, size_t(size) - 4);
        const uint64_t token = r.read<uint64_t>();
        auto q = std::find_if(reach_queries_.begin(), reach_queries_.end(), [&](const ReachQuery& p) {
            return p.token == token && p.address == from;
        });
        if (q == reach_queries_.end()) continue;
        (void)r.read<uint32_t>();  // protocol version
        const uint32_t build = r.read<uint32_t>();
        const uint16_t players = r.read<uint16_t>();
        const uint16_t slots = r.read<uint16_t>();
        const uint8_t min_rank = r.read<uint8_t>();
        const uint32_t pack_bytes = r.read<uint32_t>();
        const uint8_t locked = r.read<uint8_t>();
        std::string hosting, name, manifest_id;
        // A cut-off answer is skipped before its query is erased, so a whole one can still be
        // accepted.
        if (r.failed || !read_reach_string(r, 32, hosting) || !read_reach_string(r, 48, name) ||
            !read_reach_string(r, 64, manifest_id))
            continue;
        // Copied because erasing invalidates the iterator, while the details are needed below.
        const ReachQuery query = *q;
        reach_queries_.erase(q);
        for (ServerEntry& e : servers) {
            // Entries with an id are matched by it; those without, by address and port exactly as
            // listed. The loop does not stop at the first match, so duplicates are all updated.
            const bool same = query.id != 0 ? e.id == query.id
                                            : (e.id == 0 && e.address == query.host && e.port == query.port);
            if (!same) continue;
            e.answered = true;
            // Measured up to this call, so the wait for the next pump is included. Sent at 10.0
            // and read at 10.0625 gives 62 ms.
            e.ping_ms = static_cast<int32_t>(std::max(0.0, (now_s - query.sent_at) * 1000.0));
            e.players = players;
            e.slots = slots;
            e.min_rank = min_rank;
            e.locked = locked != 0;
            e.pack_bytes = pack_bytes;
            e.build = build;
            e.manifest = eng::clean_text(manifest_id, 64);
            e.hosting = eng::clean_text(hosting, 32);
            // The announced name changes no entry: a listed server keeps the service's name, and
            // one the player added keeps the name he gave it (a server must not rename it).
        }
    }
}

// --- queries ---

uint16_t Session::allowed_modes() const {
    uint16_t modes = kAllModes;
    if (channel_list && channel != 0) {
        for (const proto::ChannelInfo& c : channel_list->channels) {
            // A channel mask of 0 means no restriction, not that every mode is forbidden. A
            // channel mask of 0x000F with 0x0001 switched off by the games state leaves 0x000E.
            if (c.id == channel && c.modes != 0) modes &= c.modes;
        }
    }
    if (games_state) modes &= static_cast<uint16_t>(~games_state->modes_off);
    return modes & kAllModes;
}

const proto::RoomState::Seat* Session::my_seat() const {
    // Without an id of our own, a seat whose peer is 0 would be taken for ours. The returned
    // pointer looks into room_state and lasts only as long as that state.
    if (!room_state || own_id == 0) return nullptr;
    for (const proto::RoomState::Seat& s : room_state->seats)
        if (s.peer == own_id) return &s;
    return nullptr;
}

const ShopConfig& Session::shop_config() const {
    // The server's shop wins once it is known. Until then prices come from the default, built and
    // normalised once on first need.
    if (server_shop) return *server_shop;
    static const ShopConfig fallback = [] {
        ShopConfig c = default_shop_config();
        c.normalize();
        return c;
    }();
    return fallback;
}

bool Session::owns_weapon(uint16_t number) const {
    return std::find(owned_weapons.begin(), owned_weapons.end(), number) != owned_weapons.end();
}

bool Session::owns_force(uint16_t number) const {
    return std::find(owned_forces.begin(), owned_forces.end(), number) != owned_forces.end();
}

const OwnedItem* Session::owned_part(uint16_t number) const {
    for (const OwnedItem& p : owned_parts)
        if (p.number == number) return &p;
    return nullptr;
}

bool Session::is_worn(uint16_t number) const {
    return std::find(worn.begin(), worn.end(), number) != worn.end();
}

// Returns the condition, not the damage: 100 is as new. Weapons that are not owned, cannot be
// traded or have no term entry all count as 100, so mend_price asks nothing for them.
uint8_t Session::weapon_wear(uint16_t number) const {
    if (!owns_weapon(number)) return 100;
    const WeaponDef* def = weapon_by_number(static_cast<int16_t>(number));
    if (!def || !def->is_tradable()) return 100;
    for (const proto::Inventory::WeaponTerm& t : weapon_terms)
        if (t.weapon == number) return std::min<uint8_t>(t.condition, 100);
    return 100;
}

uint32_t Session::mend_price(uint16_t number) const {
    const uint8_t condition = weapon_wear(number);
    if (condition >= 100) return 0;
    const float price = static_cast<float>(for_good_price(shop_config(), ShopWeapon, number));
    // Full mending costs 30 percent of the for-good price, scaled by the missing condition and
    // rounded down. At condition 60 and a price of 1000 that is 40 * 1000 * 0.3 / 100 = 120.
    return static_cast<uint32_t>(std::floor(float(100 - condition) * price * 0.3f / 100.0f));
}

uint32_t Session::sell_back_price(uint8_t kind, uint16_t number) const {
    // Only weapons wear; forces and parts are sold back as if at full condition. Anything not
    // owned, or of another kind, is worth 0.
    uint32_t condition = 100;
    switch (kind) {
    case ShopWeapon:
        if (!owns_weapon(number)) return 0;
        condition = weapon_wear(number);
        break;
    case ShopForce:
        if (!owns_force(number)) return 0;
        break;
    case ShopPart:
        if (!owned_part(number)) return 0;
        break;
    default:
        return 0;
    }
    // The qualifier is needed: inside this method the plain name finds the member, not the free
    // function.
    return lkv::sell_back_price(for_good_price(shop_config(), kind, number), condition);
}

std::vector<uint16_t> Session::worn_parts(uint8_t force) const {
    std::vector<uint16_t> out;
    for (uint16_t n : worn) {
        // What is worn is checked against what is owned, so a part no longer held is left out even
        // if still listed as worn.
        if (worn_part(n, force) && owned_part(n)) out.push_back(n);
    }
    return out;
}

bool Session::has_item_effect(uint8_t effect, double now_s) const {
    for (const OwnedItem& p : owned_parts) {
        const PartDef* def = part_by_number(p.number);
        if (!def || def->kind != PartItem || !part_fits_force(def->effect, effect)) continue;
        if (p.seconds == proto::kForGood) return true;
        // Needs at least one whole second left: 10 seconds received at 100 still count at 109 but
        // not at 109.5. A failed test moves on, as another item may give the same effect.
        if (double(p.seconds) - (now_s - inventory_at) >= 1.0) return true;
    }
    return false;
}

namespace {

// Seconds left at wall_s of a term the server counted `seconds` at arrival.
uint32_t left_of(uint32_t seconds, int64_t arrived_wall, int64_t wall_s) {
    // The for-good value is a marker, not a length of time, so it must never be counted down.
    if (seconds == proto::kForGood) return proto::kForGood;
    // A wall clock set back counts as no time gone instead of lengthening the term.
    const int64_t gone = std::max<int64_t>(0, wall_s - arrived_wall);
    // Compared before subtracting, so the unsigned result cannot wrap. A term of 3600 that arrived
    // at 1000 has 3000 left at 1600 and 0 from 4600 on.
    return gone >= int64_t(seconds) ? 0u : static_cast<uint32_t>(seconds - gone);
}

}  // namespace

uint32_t Session::weapon_time_left(uint16_t number, int64_t wall_s) const {
    if (!owns_weapon(number)) return 0;
    for (const proto::Inventory::WeaponTerm& t : weapon_terms)
        if (t.weapon == number) return left_of(t.seconds, inventory_wall_at, wall_s);
    // Owned without a term entry means owned for good; force_time_left follows the same rule.
    return proto::kForGood;
}

uint32_t Session::force_time_left(uint16_t number, int64_t wall_s) const {
    if (!owns_force(number)) return 0;
    for (const OwnedItem& t : force_terms)
        if (t.number == number) return left_of(t.seconds, inventory_wall_at, wall_s);
    return proto::kForGood;
}

uint32_t Session::part_time_left(uint16_t number, int64_t wall_s) const {
    const OwnedItem* p = owned_part(number);
    // A part carries its term in its own record, so no separate list is searched and a missing
    // part gives 0.
    return p ? left_of(p->seconds, inventory_wall_at, wall_s) : 0;
}

uint32_t Session::item_time_left(uint16_t number, int64_t wall_s) const {
    for (const OwnedItem& s : owned_sprays)
        if (s.number == number) return left_of(s.seconds, inventory_wall_at, wall_s);
    // Here a missing entry means not owned, so the answer is 0 and not for good as with weapons.
    return 0;
}

}  // namespace lkv
