// lkv_second_soldier KESL USER PASSWORD LOG FOLDER REPORTED
// Waits for the line "This PC: server N runs on UDP P" in LOG, signs USER in at KESL, joins
// 127.0.0.1:P as server N, enters channel 1, reports the soldier named REPORTED and stays until
// the server puts him off. Prints one line per step; exits 0 when he was put off, 1 otherwise.
// With REPORTED given as "buy:DAYS" he reports nobody: he waits until the server's shop rents a
// weapon for DAYS days at another price than the catalog's, buys that offer through the web
// service's approval and exits 0 when the server says it is his.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Engine/Core/clock.h"
#include "Game/Client/Session/session.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"

namespace {

bool find_server(const std::string& log, unsigned long long& id, unsigned& port) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("This PC: server ");
        if (at == std::string::npos) continue;
        if (std::sscanf(line.c_str() + at, "This PC: server %llu runs on UDP %u", &id, &port) == 2) return true;
    }
    return false;
}

void say(const char* text, const std::string& more = {}) {
    std::printf("second soldier: %s%s\n", text, more.c_str());
    std::fflush(stdout);
}

// A weapon the server's shop rents for that many days at another price than the catalog's, and
// the offer's place; none while there is no such one.
bool changed_offer(const lkv::Session& s, unsigned days, uint16_t& weapon, uint8_t& option, uint32_t& price) {
    const lkv::ShopConfig& shop = s.shop_config();
    for (const lkv::WeaponDef* w : lkv::all_weapons()) {
        if (!shop.find_entry(lkv::ShopWeapon, w->wire_number())) continue;
        const lkv::SaleEntry sale = lkv::sale_of(shop, lkv::ShopWeapon, w->wire_number());
        uint32_t catalog = 0;
        for (const lkv::ShopConfig::Offer& o : lkv::catalog_offers(lkv::ShopWeapon, w->wire_number())) {
            if (o.days == days) catalog = o.price;
        }
        for (size_t i = 0; sale.listed && i < sale.offers.size(); ++i) {
            if (sale.offers[i].days == days && sale.offers[i].price != catalog) {
                weapon = w->wire_number();
                option = uint8_t(i);
                price = sale.offers[i].price;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: lkv_second_soldier KESL USER PASSWORD LOG FOLDER REPORTED\n");
        return 2;
    }
    const std::string kesl = argv[1], user = argv[2], password = argv[3], log = argv[4], reported = argv[6];
    const std::filesystem::path folder = argv[5];
    unsigned buy_days = 0;
    const bool buyer = std::sscanf(reported.c_str(), "buy:%u", &buy_days) == 1;
    bool buying = false;
    const double give_up = eng::clock_seconds() + 240;
    unsigned long long id = 0;
    unsigned port = 0;
    while (!find_server(log, id, port)) {
        if (eng::clock_seconds() > give_up) return say("no server on This PC"), 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    lkv::Session s;
    s.cache_folder = folder / "content";
    if (!s.set_ks_address(kesl, folder / "second.dat")) return say("the web address was refused"), 1;
    s.ks_status();
    s.ks_sign_in(user, password, false, false);
    bool connected = false, entered = false, reported_done = false;
    double entered_at = 0;
    while (eng::clock_seconds() < give_up) {
        const double now = eng::clock_seconds();
        s.pump(now);
        if (!connected && s.web.signed_in) {
            connected = true;
            say("joining");
            if (!s.connect("127.0.0.1:" + std::to_string(port), now, id, "")) return say("no join: ", s.join_error), 1;
        }
        if (connected && s.join_step == lkv::JoinAsking) s.accept_packs();
        if (s.state == lkv::Session::OnServer && !entered && s.channel_list && !s.channel_list->channels.empty()) {
            s.join_channel(s.channel_list->channels.front().id);
            entered = true;
            entered_at = now;
        }
        if (buyer && entered && !buying && now - entered_at > 1) {
            uint16_t weapon = 0;
            uint8_t option = 0;
            uint32_t buy_price = 0;
            if (changed_offer(s, buy_days, weapon, option, buy_price)) {
                s.shop_results.clear();
                s.buy(lkv::ShopWeapon, weapon, option);
                buying = true;
                say("buying ", lkv::ware_code(lkv::ShopWeapon, weapon) + " for " + std::to_string(buy_days) +
                                   " days at " + std::to_string(buy_price));
            }
        }
        if (buying && !s.shop_results.empty()) {
            const lkv::ServiceResult r = s.shop_results.front();
            if (!r.ok) return say("the purchase was refused: ", r.text), 1;
            say("bought it: ", r.text);
            return 0;
        }
        if (!buyer && entered && !reported_done && s.entered_channel_event && now - entered_at > 1) {
            s.report_player(0, reported, 1, "Spamming the lobby");
            reported_done = true;
            say("reported ", reported);
        }
        if (reported_done && (s.disconnected_event || s.state != lkv::Session::OnServer)) {
            say("put off: ", s.disconnect_text);
            return 0;
        }
        if (connected && s.state == lkv::Session::Failed && !reported_done) return say("the join failed: ", s.join_error), 1;
        s.flush(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    say("timed out");
    return 1;
}
