#include "Game/Client/Web/server_list.h"

#include <algorithm>
#include <limits>

#include "Engine/Core/strings.h"
#include "Game/Trust/web_trust.h"

namespace lkv {
namespace {

template <typename T>
T read_capped(const eng::json::Value& v, std::string_view key, T fallback) {
    const uint64_t n = v.get(key).as_uint(fallback);
    return T(std::min<uint64_t>(n, std::numeric_limits<T>::max()));
}

std::string read_text(const eng::json::Value& v, std::string_view key, size_t cap) {
    return eng::clean_text(v.get(key).as_string(), cap);
}

bool is_control(char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

std::string clean_motd(std::string_view text) {
    // Broken sequences come back as U+FFFD and go with the control characters.
    std::u16string wide = eng::to_utf16(text);
    std::erase_if(wide, [](char16_t c) { return is_control(c) || c == u'\uFFFD'; });
    std::string out = eng::to_utf8(wide);
    if (out.size() > kMotdBytes) {
        size_t n = kMotdBytes;
        while (n > 0 && (uint8_t(out[n]) & 0xC0) == 0x80) --n;
        out.resize(n);
    }
    return std::string(eng::trim(out));
}

ServerEntry read_server_entry(const eng::json::Value& v) {
    ServerEntry e;
    e.id = v.get("id").as_uint(0);
    e.name = read_text(v, "name", 48);
    e.region = read_text(v, "region", 24);
    e.description = read_text(v, "description", 200);
    e.owner = read_text(v, "owner", 16);
    e.motd = clean_motd(v.get("motd").as_string());
    e.address = v.get("address").as_string();
    e.port = read_capped<uint16_t>(v, "port", lkv::proto::kGamePort);
    e.tier = read_capped<uint8_t>(v, "tier", 0);
    e.official = v.get("official").as_bool(false);
    e.locked = v.get("locked").as_bool(false);
    e.players = read_capped<uint16_t>(v, "players", 0);
    e.slots = read_capped<uint16_t>(v, "slots", 0);
    e.min_rank = read_capped<uint8_t>(v, "min_rank", 0);
    e.manifest = v.get("manifest").as_string();
    e.pack_bytes = read_capped<uint32_t>(v, "pack_bytes", 0);
    e.build = read_capped<uint32_t>(v, "build", 0);
    return e;
}

bool take_server_list(std::string_view body, std::string_view signature,
                      const eng::json::Value& json, std::vector<ServerEntry>& servers,
                      uint64_t& service_time, std::string& error) {
    if (!verify_signed_body(body, signature)) {
        error = kServerListForged;
        return false;
    }
    std::vector<ServerEntry> fresh;
    const eng::json::Value& list = json.get("servers");
    for (size_t i = 0; i < list.size() && list.is_array(); ++i) {
        ServerEntry e = read_server_entry(list.at(i));
        if (e.id == 0 || e.address.empty()) continue;
        for (const ServerEntry& old : servers) {
            if (old.id != e.id) continue;
            e.ping_ms = old.ping_ms;
            e.answered = old.answered;
            e.hosting = old.hosting;
        }
        fresh.push_back(std::move(e));
    }
    std::stable_partition(fresh.begin(), fresh.end(), [](const ServerEntry& e) { return e.official; });
    for (ServerEntry& old : servers) {
        if (old.user_added) fresh.push_back(std::move(old));
    }
    servers = std::move(fresh);
    service_time = json.get("time").as_uint(0);
    error.clear();
    return true;
}

void ServerList::request_servers(double now) {
    if (servers_loading) return;
    servers_loading = true;
    servers_error.clear();
    servers_asked_at = now;
    if (session_.web.status_received && !session_.web.service_down) {
        ask_list();
        return;
    }
    session_.client.get("/v1/status", [this](const KsReply& reply) { on_status(reply); });
}

void ServerList::ask_list() {
    session_.client.get("/v1/servers", [this](const KsReply& reply) { on_list(reply); });
}

void ServerList::on_status(const KsReply& reply) {
    session_.web.status_received = true;
    session_.web.service_down = !reply.ok();
    if (!reply.ok()) {
        servers_loading = false;
        servers_error = reply.failure_text();
        return;
    }
    session_.take_status(reply.json);
    ask_list();
}

void ServerList::on_list(const KsReply& reply) {
    servers_loading = false;
    if (!reply.ok()) {
        servers_error = reply.failure_text();
        return;
    }
    uint64_t service_time = 0;
    if (!take_server_list(reply.body, reply.sig, reply.json, servers, service_time, servers_error))
        return;
    if (service_time != 0)
        session_.web.clock_offset =
            int64_t(std::min<uint64_t>(service_time, std::numeric_limits<int64_t>::max())) -
            session_.local_clock();
    if (query_all_servers) query_all_servers();
}

std::string typed_join_refusal(const std::vector<ServerEntry>& servers, std::string_view host,
                               uint16_t port, uint64_t claimed_id) {
    const ServerEntry* listed = nullptr;
    for (const ServerEntry& e : servers) {
        if (claimed_id == 0 || e.id != claimed_id || e.user_added || e.this_pc) continue;
        if (eng::iequals(eng::trim(host), eng::trim(e.address)) && e.port == port) return {};
        listed = &e;
    }
    if (!listed) {
        return "That server is not on the Quorvane server list, so it cannot be joined by its "
               "address; refresh the list and join it from there.";
    }
    return eng::format(
        "That server calls itself \"%s\" from the server list, but that server is at another "
        "address; join it from the list.",
        listed->name.c_str());
}

}  // namespace lkv
