// Reach checks: an Official server probes the servers the web service names with queries only it
// can recognise the answers to, and posts which answered.
#include <algorithm>
#include <charconv>

#include "Engine/Core/crypto.h"
#include "Engine/Core/strings.h"
#include "Game/Server/Core/server.h"

namespace lkvs {

namespace {

// Caps the probes one jobs reply can start. With three queries each, a reply sends at most 192
// datagrams.
constexpr size_t kJobsPerCycle = 64;
constexpr int kQueriesPerProbe = 3;

}  // namespace

// Dotted IPv4 text only, four numbers 0..255: no name is looked up on the server thread.
std::optional<eng::net::Address> ipv4_literal(std::string_view text, int64_t port) {
    // The port is still 64 bits wide here, so the range test comes before the narrowing to
    // uint16_t below; 65537 would otherwise pass as port 1.
    if (port < 1 || port > 65535) return std::nullopt;
    const std::vector<std::string_view> parts = eng::split(text, '.');
    if (parts.size() != 4) return std::nullopt;
    uint32_t ip = 0;
    for (std::string_view part : parts) {
        // Three characters at most keeps the number under 1000, so it cannot overflow before the
        // test against 255.
        if (part.empty() || part.size() > 3 || part != eng::trim(part)) return std::nullopt;
        unsigned v = 0;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
        if (r.ec != std::errc() || r.ptr != part.data() + part.size() || v > 255) return std::nullopt;
        ip = (ip << 8) | v;
    }
    eng::net::Address a;
    a.ip = ip;
    a.port = uint16_t(port);
    return a;
}

// Each run closes the previous cycle before it opens the next: probes sent since the last run are
// posted with whether they were answered, then new jobs are asked for.
void Server::reach_checks() {
    last_reach_check_ = now_;
    if (!reach_probes_.empty()) {
        eng::json::Value results = eng::json::Value::array();
        for (size_t i = 0; i < reach_probes_.size(); ++i) {
            eng::json::Value r = eng::json::Value::object();
            // probe_servers runs parallel to reach_probes_ by index, so the two lists must be
            // filled and cleared together.
            r["server_id"] = i < web_.probe_servers.size() ? web_.probe_servers[i] : 0;
            r["ok"] = reach_probes_[i].answered;
            results.push(std::move(r));
        }
        eng::json::Value body = eng::json::Value::object();
        body["results"] = std::move(results);
        link_.post("/v1/server/reach-results", body, {}, 15);
        reach_probes_.clear();
        web_.probe_servers.clear();
    }
    link_.get("/v1/server/reach-jobs", [this](const KeslReply& reply) { take_reach_jobs(reply); }, 15);
}

void Server::take_reach_jobs(const KeslReply& reply) {
    if (!reply_ok(reply.status) || stopping_) return;
    const eng::json::Value& jobs = reply.json.get("jobs");
    // The cap counts accepted probes, not jobs looked at, so refused entries take no place.
    for (size_t i = 0; i < jobs.size() && reach_probes_.size() < kJobsPerCycle; ++i) {
        const eng::json::Value& job = jobs.at(i);
        const auto address = ipv4_literal(job.get("address").as_string(), job.get("port").as_int(0));
        if (!address || !reach_target_allowed(address->ip)) continue;
        ReachProbe probe;
        std::array<uint8_t, 8> bytes{};
        eng::crypto::random_bytes(bytes);
        for (uint8_t b : bytes) probe.token = (probe.token << 8) | b;
        probe.address = *address;
        std::vector<uint8_t> query(kQueryAnswerSize, 0);
        query[0] = 'Q', query[1] = 'K', query[2] = 'V', query[3] = 'Q';
        const uint64_t value = reach_probe_value(probe.token);
        for (int b = 0; b < 8; ++b) query[4 + b] = uint8_t(value >> (8 * b));
        // The copies are identical, so one lost datagram does not decide the result.
        for (int n = 0; n < kQueriesPerProbe; ++n) host_.send_raw(probe.address, query);
        reach_probes_.push_back(probe);
        web_.probe_servers.push_back(job.get("server_id").as_uint(0));
    }
    if (!reach_probes_.empty()) {
        const double interval = options_.reach_check_period;
        // Back-dates the check so that results go out early instead of a whole period later. With
        // a period of 60 the stamp becomes now - 55, leaving 5 seconds; with a period of 4 it
        // leaves 2.
        last_reach_check_ = now_ - std::max(interval - std::min(interval * 0.5, 5.0), 0.0);
    }
}

}  // namespace lkvs
