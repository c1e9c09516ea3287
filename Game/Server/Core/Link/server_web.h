#pragma once
// What the server keeps for its web link and its economy: the heartbeat's bookkeeping, the service
// commands already run, presence and reach-check state, the shop copies and the sales journal.
// Members of lkvs::Server (as `web_`), used on the server thread only.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Core/json.h"
#include "Game/Rules/shop_config.h"

namespace lkvs {

// A sale, gift, capsule turn or sell-back posted to the web service and not yet settled: written
// to the journal before it is posted, and resent with the same request id until the service
// answers, so the service charges or pays it once and the server records it once.
struct PendingSale {
    enum Op : uint8_t { Buy = 0, Gift = 1, Capsule = 2, Sell = 3 };
    std::string request;     // 32 random lower-case hex digits, the body's last member
    std::string path;        // "/v1/server/sale" or "/v1/server/sellback"
    eng::json::Value body;
    Op op = Buy;
    uint32_t peer = 0;       // the requester's connection when it was made (not kept on disk)
    uint64_t account = 0;
    uint8_t kind = 0;
    uint16_t ware = 0;
    std::string key;         // the ware's key text; empty for a built-in ware
    uint16_t days = 0;
    std::string name;        // the ware's name
    std::string to;          // a gift's receiver, cleaned
    uint8_t request_op = 0;  // a sell-back's Request operation
    lkv::ShopConfig::Capsule capsule;  // a turn draws from the capsule as it was asked for
    lkv::ShopConfig::Prize prize;      // a turn's prize, drawn when it was asked for
    bool drawn = false;
};

struct ServerWeb {
    // Service commands whose results are remembered, so a resent id is answered, not run again.
    static constexpr size_t kRememberedCommands = 1024;
    // Sales resent by one pass of the journal; the rest wait for the next pass.
    static constexpr size_t kSalesPerPass = 4;

    // Heartbeat and listing.
    bool heartbeat_pending = false;
    bool listed = false;
    std::string not_listed_why;
    // Command results for the heartbeats; entries before `done_base` were confirmed.
    eng::json::Value done = eng::json::Value::array();
    uint64_t done_base = 0;
    std::map<int64_t, std::string> command_results;
    std::deque<int64_t> command_order;
    std::vector<std::string> dropped_items;

    // Presence.
    double last_presence = -1000;
    // Accounts whose peers left this tick: one signed report for all of them, so a crowd that
    // leaves together costs one signature, not one each.
    std::vector<uint64_t> gone;

    // Reach checks: the server id each probe of the server's list stands for.
    std::vector<uint64_t> probe_servers;

    // Shops.
    lkv::ShopConfig shop;
    lkv::ShopConfig ks_shop;
    uint32_t ks_shop_rev = 0;
    std::filesystem::path shop_path;
    std::string shop_unsaved_why;  // why staff saves cannot be written (an unreadable shop file)
    bool shop_held = false;        // the file names prizes this start could not read: staff saves only

    // Sales journal: one file per sale posted and not yet settled, named by its request id.
    std::filesystem::path journal_dir;
    std::map<std::string, PendingSale> sales;  // by request id
    std::set<std::string> sales_out;           // request ids whose post is in flight
    double last_sales_pass = -1000;

};

}  // namespace lkvs
