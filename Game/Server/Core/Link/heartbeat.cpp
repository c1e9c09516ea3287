// The heartbeat: the server's description posted to the web service, and its reply's tier,
// listing, owner, events, commands and shop revision. Staff log entries and command results stay
// until a good reply to a heartbeat that carried them, so a lost heartbeat loses nothing.
#include <algorithm>

#include "Engine/Core/log.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Rules/shop_io.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

constexpr int kBuild = 1;

// Any value other than 1 or 2 reads as unverified, including the 0 used when a reply has no tier.
const char* tier_name(int32_t tier) { return tier == 2 ? "Official" : tier == 1 ? "Verified" : "Unverified"; }

// Copies element by element, stopping at the limit or the end, whichever comes first. Both uses
// below pass the full size, so nothing is cut off.
eng::json::Value copy_array(const eng::json::Value& from, size_t limit) {
    eng::json::Value out = eng::json::Value::array();
    for (size_t i = 0; i < from.size() && i < limit; ++i) out.push(from.at(i).copy());
    return out;
}

}  // namespace

// Without now, a heartbeat is skipped while an earlier one still waits for its reply. With now it
// goes out regardless, so two may be under way carrying the same entries; the end positions taken
// below keep their replies from confirming an entry twice.
void Server::heartbeat(bool now) {
    if (!link_ready_) return;
    if (web_.heartbeat_pending && !now) return;
    last_heartbeat_ = now_;
    web_.heartbeat_pending = true;

    eng::json::Value body = eng::json::Value::object();
    body["build"] = kBuild;
    body["protocol"] = int(lkv::proto::kProtocolVersion);
    body["name"] = options_.name;
    body["motd"] = options_.motd;
    body["region"] = options_.region;
    body["port"] = unsigned(port_);
    // Address and port are sent only when they are set; otherwise the field is left out
    // altogether.
    if (!options_.public_address.empty()) body["public_address"] = options_.public_address;
    if (options_.public_port != 0) body["public_port"] = unsigned(options_.public_port);
    body["players"] = joined_players();
    body["slots"] = options_.slots;
    body["channels"] = (unsigned long long)channels_.size();
    body["min_rank"] = options_.min_rank;
    // Tells only whether a password is set, not what it is.
    body["locked"] = !options_.password.empty();
    // A server without progress is reported as unlisted whatever its listing option says.
    body["listed"] = options_.listed && !options_.no_progress;
    body["manifest"] = packs_.manifest_id();
    body["pack_bytes"] = (unsigned long long)packs_.total_bytes();
    body["packs"] = eng::json::Value::array();
    for (const std::string& id : packs_.pack_ids()) body["packs"].push(id);
    body["uptime"] = (long long)std::max(0.0, now_ - started_at_);
    body["staff_log"] = copy_array(staff_log_, staff_log_.size());
    body["done"] = copy_array(web_.done, web_.done.size());
    eng::json::Value items = eng::json::Value::array();
    {
        const auto content = lkv::pack::registry().content();
        for (const auto& w : content->weapons) items.push(w.code);
        for (const auto& f : content->forces) items.push(f.code);
        for (const auto& p : content->parts) items.push(p.code);
    }
    body["items"] = std::move(items);
    body["dropped_items"] = eng::json::Value::array();
    for (const std::string& name : web_.dropped_items) body["dropped_items"].push(name);
    web_.dropped_items.clear();

    // What this heartbeat carries leaves the lists only when a good reply says it arrived.
    const uint64_t log_end = staff_log_end();
    // Positions count every result ever queued, not places in the present list: with 10 confirmed
    // and 3 waiting, the end is 13.
    const uint64_t done_end = web_.done_base + web_.done.size();
    link_.post("/v1/server/heartbeat", body,
               [this, log_end, done_end](const KeslReply& reply) { on_heartbeat(reply, log_end, done_end); }, 15);
}

// Drops the results before position through and moves the base up by as many. With base 10, five
// waiting and through 13, three go, two stay and the base becomes 13. A second reply with the same
// end then finds nothing left to drop.
void Server::confirm_done(uint64_t through) {
    if (through <= web_.done_base) return;
    const size_t taken = size_t(std::min<uint64_t>(through - web_.done_base, web_.done.size()));
    eng::json::Value kept = eng::json::Value::array();
    for (size_t i = taken; i < web_.done.size(); ++i) kept.push(web_.done.at(i).copy());
    web_.done = std::move(kept);
    web_.done_base += taken;
}

void Server::on_heartbeat(const KeslReply& reply, uint64_t log_end, uint64_t done_end) {
    // Cleared before the status is looked at, since a failed heartbeat that left it set would hold
    // back the regular ones that follow.
    web_.heartbeat_pending = false;
    if (!reply_ok(reply.status)) {
        eng::log::print(eng::log::error, "Kesl: heartbeat: %s", reply.error.c_str());
        return;
    }
    if (stopping_) return;
    // Confirmed before the commands below run, and only up to what this heartbeat carried, so
    // entries added since then wait for the next one.
    confirm_staff_log(log_end);
    confirm_done(done_end);
    const eng::json::Value& j = reply.json;

    if (j.get("time").is_number()) {
        const int64_t service_now = j.get("time").as_int();
        // The offset is service time minus local time: 1000 against 990 gives 10. A reply without
        // a usable time keeps the previous offset.
        if (service_now > 0) service_offset_ = service_now - wall_now();
    }

    const int32_t tier = int32_t(j.get("tier").as_int(0));
    if (tier != tier_) eng::log::print(eng::log::info, "Kesl: this server is %s", tier_name(tier));
    tier_ = tier;

    const bool listed = j.get("listed").as_bool(false);
    const std::string why = j.get("not_listed_why").as_string();
    // Logs only when the listing or its reason changes, not at every reply.
    if (listed != web_.listed || why != web_.not_listed_why) {
        if (listed) {
            eng::log::print(eng::log::info, "Kesl: listed at %s:%u", j.get("address").as_string().c_str(),
                            unsigned(j.get("port").as_uint(0) & 0xFFFF));
        } else if (!why.empty()) {
            eng::log::print(eng::log::info, "Kesl: not listed: %s", why.c_str());
        }
        web_.listed = listed;
        web_.not_listed_why = why;
    }

    const uint64_t owner = j.get("owner").as_uint(0);
    // An owner of 0 leaves the present one in place. Each soldier holds a copy of its role, so a
    // new owner means refreshing the copies of everyone connected.
    if (owner != 0 && owner != accounts_.owner()) {
        accounts_.set_owner(owner);
        for (auto& [id, p] : peers_) {
            if (p.soldier) p.soldier->server_role = accounts_.role_of(p.soldier->id);
        }
    }

    const eng::json::Value& events = j.get("events");
    // Set from every good reply, with 100 as the fallback, so a bonus ends once the service stops
    // sending it.
    sp_pct_ = uint16_t(events.get("sp_pct").as_uint(100));
    xp_pct_ = uint16_t(events.get("xp_pct").as_uint(100));

    const eng::json::Value& commands = j.get("commands");
    // Each command yields one entry with its id and result, queued for a later heartbeat. The
    // service may repeat a command until that result has reached it, so a known id is answered
    // from memory. Id 0 is neither looked up nor remembered and runs each time.
    for (size_t i = 0; i < commands.size(); ++i) {
        const eng::json::Value& command = commands.at(i);
        eng::json::Value entry = eng::json::Value::object();
        const int64_t id = command.get("id").as_int(0);
        entry["id"] = (long long)id;
        const auto seen = web_.command_results.find(id);
        if (id != 0 && seen != web_.command_results.end()) {
            entry["result"] = seen->second;  // sent again: answered, not run again
        } else {
            run_service_command(command, entry);
            if (id != 0) remember_command(id, entry.get("result").as_string());
        }
        web_.done.push(std::move(entry));
    }

    const uint32_t rev = uint32_t(j.get("ks_shop_rev").as_uint(0));
    // The stored revision changes only when a shop has been read successfully, so a failed fetch
    // is tried again after the next good heartbeat.
    if (rev != web_.ks_shop_rev || web_.ks_shop.entries.empty()) {
        link_.get("/v1/server/ksshop", [this, rev](const KeslReply& shop_reply) { take_ks_shop(shop_reply, rev); }, 15);
    }
}

// An id joins the queue only if it is new to the map, which keeps both holding the same ids. The
// oldest leave first once there are more than kRememberedCommands.
void Server::remember_command(int64_t id, std::string result) {
    if (web_.command_results.emplace(id, std::move(result)).second) web_.command_order.push_back(id);
    while (web_.command_order.size() > ServerWeb::kRememberedCommands) {
        web_.command_results.erase(web_.command_order.front());
        web_.command_order.pop_front();
    }
}

// Reads into a local shop, so a bad reply leaves the current shop and its revision untouched. Both
// are stored before the shop is applied.
void Server::take_ks_shop(const KeslReply& reply, uint32_t rev) {
    if (!reply_ok(reply.status) || stopping_) return;
    lkv::ShopConfig shop;
    if (!lkv::shop_from_json(reply.json.get("config"), shop)) return;
    web_.ks_shop = std::move(shop);
    web_.ks_shop_rev = rev;
    apply_service_shop();
}

// Carries out one command and writes the outcome under "result" on every path, since on_heartbeat
// reads it back to remember it.
void Server::run_service_command(const eng::json::Value& command, eng::json::Value& result) {
    const std::string op = command.get("op").as_string();
    const uint64_t account = command.get("account").as_uint(0);
    const std::string why = command.get("why").as_string();
    // Falls back to the reason when the command has no text of its own.
    const std::string text = command.get("text").as_string(why);
    eng::log::print(eng::log::info, "Kesl: Quorvane GM command: %s %llu %s", op.c_str(), (unsigned long long)account,
                    text.c_str());
    const uint16_t room_id = uint16_t(command.get("room").as_int(0));

    if (op == "kick") {
        // In the peers' table order, which for this server is by connection id.
        Peer* found = nullptr;
        // Picks the lowest connection id of the account and passes over peers already being
        // dropped. The peer is dropped after the loop, so the table does not change while it is
        // being walked.
        for (auto& [id, p] : peers_) {
            if (p.soldier && p.soldier->id == account && !dropping_.count(id) && (!found || id < found->id)) found = &p;
        }
        if (!found) {
            result["result"] = "not here";
            return;
        }
        drop_peer(found->id, text.empty() ? std::string("Removed by Quorvane GM.") : "Removed by Quorvane GM: " + text);
        result["result"] = "kicked";
    } else if (op == "unlist") {
        options_.listed = false;
        result["result"] = "unlisted";
        // Reports the change at once. This command's own entry is queued only after the return, so
        // its result travels with a later heartbeat.
        heartbeat(true);
    } else if (op == "broadcast") {
        for (auto& [id, p] : peers_) {
            if (p.soldier && p.state == Peer::joined) notify(id, Toast::warning, "Quorvane GM: " + text);
        }
        result["result"] = "said";
    } else if (op == "close_room") {
        Room* room = find_room(room_id);
        if (!room) {
            result["result"] = "no such room";
            return;
        }
        // The ids are copied first because leaving changes the room, which may even vanish with
        // its last player. From the loop on, room must not be used; the room is looked up again by
        // id.
        std::vector<uint32_t> seated;
        for (const auto& seat : room->seats) seated.push_back(seat.peer);
        for (uint32_t id : seated) {
            if (Peer* p = find_peer(id)) leave_room(*p, "The room was closed by Quorvane GM.");
        }
        if (find_room(room_id)) destroy_room(room_id);
        result["result"] = "closed";
    } else if (op == "end_match") {
        Room* room = find_room(room_id);
        if (!room) {
            result["result"] = "no such room";
            return;
        }
        // The match goes first, so after_match finds the room without one.
        room->match.reset();
        after_match(*room);
        result["result"] = "ended";
    } else {
        // An unknown op is answered as well, so the service gets a result for it.
        result["result"] = "unknown command";
    }
}

}  // namespace lkvs
