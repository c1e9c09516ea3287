#pragma once
// A made-up server for matches under test: its clock and options are set by the test, its
// soldiers are records the test owns, and whatever the match sends, notices, reports and records
// is kept for the test to read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Proto/join.h"
#include "Game/Server/Match/match_host.h"
#include "Game/Server/Match/soldiers.h"
#include "Game/Server/World/map_cache.h"

namespace lkvs::testing {

class MatchTestHost final : public MatchHost {
public:
    struct Sent {
        uint32_t peer = 0;
        std::vector<uint8_t> bytes;
        bool reliable = false;
    };
    struct Notice {
        uint32_t peer = 0;
        uint8_t kind = 0;
        std::string text;
    };
    struct Report {
        uint64_t account = 0;
        std::string note;
        uint32_t match = 0;
        uint64_t time = 0;
    };
    struct PostedReport {
        uint64_t key = 0;
        eng::json::Value body;
        uint32_t match = 0;
        std::map<uint64_t, uint32_t> roster;
    };
    using SendObserver = std::function<void(uint32_t peer, std::span<const uint8_t>, bool reliable)>;

    // Each host draws its match seeds from its own generator; by default a different one per host,
    // the same in every run of the tests.
    explicit MatchTestHost(uint32_t seed = next_seed()) : random_(seed) { options_.name = "Quorvane"; }
    // The next matches' seeds start over from `seed`, whichever tests ran before.
    void reseed(uint32_t seed) { random_.seed(seed); }

    // --- Set by the test
    double clock = 0;
    int64_t wall = 1'700'000'000;
    MatchOptions& options() { return options_; }
    std::filesystem::path recordings_dir;  // empty: no recordings
    bool background_recordings = false;     // as a server on its own thread writes them
    std::string manifest;
    std::vector<std::string> packs;
    uint16_t event_xp_pct = 100, event_sp_pct = 100;
    // The soldiers of joined peers, by peer id (owned by the test), and accounts by id.
    std::map<uint32_t, Soldier*> soldiers;
    std::map<uint64_t, Soldier*> accounts;
    SendObserver observer;  // when set, sends go here instead of into `sent`

    // A joined peer's soldier, owned by the host; `global_role` 3 and above is staff.
    Soldier& join(uint32_t peer, uint64_t account, const std::string& name, uint8_t global_role = 0) {
        auto& owned = owned_[peer];
        owned = std::make_unique<Soldier>();
        owned->id = account;
        owned->code_name = name;
        owned->global_role = global_role;
        soldiers[peer] = owned.get();
        return *owned;
    }

    // --- Kept for the test
    std::vector<Sent> sent;
    std::vector<Notice> notices;
    std::vector<std::string> staff_notices;
    std::vector<Report> reports;
    std::vector<PostedReport> posted;
    std::map<uint32_t, RecordingInfo> recordings;
    std::map<uint32_t, uint32_t> latest_match;

    // --- MatchHost
    double now() const override { return clock; }
    int64_t wall_now() const override { return wall; }
    int64_t service_time() const override { return wall; }
    const MatchOptions& options() const override { return options_; }
    uint32_t next_match_id() override { return next_match_id_++; }
    uint32_t draw_seed() override { return uint32_t(random_()); }
    void send_to(uint32_t peer, std::vector<uint8_t> message, bool reliable) override {
        if (observer) {
            observer(peer, message, reliable);
            return;
        }
        sent.push_back({peer, std::move(message), reliable});
    }
    // Kept, and sent to the peer as the server sends it.
    void notify(uint32_t peer, lkv::ui::Toast kind, std::string_view text) override {
        notices.push_back({peer, uint8_t(kind), std::string(text)});
        send_to(peer, lkv::proto::encode_notice(uint8_t(kind), text), true);
    }
    void notify_staff(std::string_view text) override { staff_notices.emplace_back(text); }
    Soldier* soldier_of(uint32_t peer) override {
        const auto it = soldiers.find(peer);
        return it == soldiers.end() ? nullptr : it->second;
    }
    const Soldier* find_account(uint64_t account) override {
        const auto it = accounts.find(account);
        if (it != accounts.end()) return it->second;
        for (const auto& [peer, s] : soldiers) {
            if (s && s->id == account) return s;
        }
        return nullptr;
    }
    void set_latest_match(uint32_t peer, uint32_t match) override {
        if (soldiers.count(peer)) latest_match[peer] = match;
    }
    void add_report(const Soldier& target, std::string note, uint32_t match, uint64_t time) override {
        reports.push_back({target.id, std::move(note), match, time});
    }
    MapCache& maps() override { return maps_; }
    const std::string& manifest_id() const override { return manifest; }
    std::vector<std::string> pack_ids() const override { return packs; }
    std::filesystem::path recording_path(uint32_t match) const override {
        if (recordings_dir.empty()) return {};
        return recordings_dir / (std::to_string(match) + ".replay");
    }
    void write_recording_info(const RecordingInfo& info, lkv::RecordingWriter*) override { recordings[info.match] = info; }
    void post_match_report(uint64_t key, const eng::json::Value& report, uint32_t match,
                           std::map<uint64_t, uint32_t> roster) override {
        posted.push_back({key, report.copy(), match, std::move(roster)});
    }
    uint16_t xp_pct() const override { return event_xp_pct; }
    uint16_t sp_pct() const override { return event_sp_pct; }
    bool recordings_in_background() const override { return background_recordings; }

private:
    std::map<uint32_t, std::unique_ptr<Soldier>> owned_;
    MatchOptions options_;
    MapCache maps_;
    static uint32_t next_seed() {
        static uint32_t hosts = 0;
        return ++hosts;
    }

    std::mt19937 random_;
    uint32_t next_match_id_ = 1;
};

}  // namespace lkvs::testing
