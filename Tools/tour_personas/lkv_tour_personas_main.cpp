// lkv_tour_personas KESL SERVER SERVER_ID [--tour NAME] [--tour-user USER] [--clan NAME]
//                   [--channel N] [--folder DIR] [--for SECONDS]
// Bob, Carol and Dave for the tour's social run, against a stand-in web service on this
// machine (its admin token in LKV_STUB_ADMIN_TOKEN): makes their accounts with fresh random
// passwords, holds one system mail for the tour's user name, signs them in, joins the game server
// at SERVER (host:port, listed as SERVER_ID) and plays their scripts until the time is up. Prints a
// line for every step; exits 0 when all three were on the server, 1 otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Game/Client/Session/session.h"
#include "Game/Trust/web_trust.h"
#include "Tools/tour_personas/personas.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: lkv_tour_personas KESL SERVER SERVER_ID [--tour NAME] [--tour-user USER] "
                         "[--clan NAME] [--channel N] [--folder DIR] [--for SECONDS]\n");
    return 2;
}

void say(const char* who, const std::string& text) {
    std::printf("persona %s: %s\n", who, text.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> plain;
    lkv::personas::Setup setup;
    std::string tour_user = "autotest";
    std::filesystem::path folder = "personas";
    double lasting = 900;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--tour" && more) setup.tour = argv[++i];
        else if (a == "--tour-user" && more) tour_user = argv[++i];
        else if (a == "--clan" && more) setup.clan = argv[++i];
        else if (a == "--channel" && more) setup.channel = uint8_t(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--folder" && more) folder = argv[++i];
        else if (a == "--for" && more) lasting = std::strtod(argv[++i], nullptr);
        else if (a.rfind("--", 0) == 0) return usage();
        else plain.push_back(a);
    }
    if (plain.size() != 3 || !(lasting > 0)) return usage();
    const std::string kesl = plain[0], server = plain[1];
    const unsigned long long server_id = std::strtoull(plain[2].c_str(), nullptr, 10);
    // The admin routes exist on the stand-in only; its token never goes anywhere else.
    if (!lkv::is_loopback_url(kesl)) return say("all", "the web service is not on this machine"), 1;
    const char* token = std::getenv("LKV_STUB_ADMIN_TOKEN");
    if (!token || !*token) return say("all", "LKV_STUB_ADMIN_TOKEN is not set"), 1;

    std::string error;
    std::vector<lkv::personas::Account> accounts;
    if (!lkv::personas::make_accounts(kesl, token, accounts, &error)) return say("all", "no accounts: " + error), 1;
    if (!lkv::personas::hold_system_mail(kesl, token, tour_user,
                                         "Welcome to the front, soldier: your first week's rewards wait in the lobby.",
                                         &error))
        return say("all", error), 1;
    say("all", "a system mail waits for " + tour_user);
    if (!lkv::personas::hold_clan(kesl, token, tour_user, setup.clan, &error)) return say("all", error), 1;
    say("all", tour_user + " leads " + setup.clan);

    struct Runner {
        lkv::personas::Persona persona;
        std::unique_ptr<lkv::Session> session;
        bool connected = false;
        size_t told = 0;
    };
    std::vector<Runner> runners;
    for (const lkv::personas::Account& a : accounts) {
        Runner r{lkv::personas::Persona(a.who, setup), std::make_unique<lkv::Session>()};
        lkv::Session& s = *r.session;
        s.cache_folder = folder / (a.username + "-content");
        s.poll_mode = lkv::Session::PollChat;
        s.poll_intervals[lkv::Session::PollChat] = 0.5;
        if (!s.set_ks_address(kesl, folder / (a.username + ".dat"))) return say("all", "the web address was refused"), 1;
        s.ks_status();
        s.ks_sign_in(a.username, a.password, false, false);
        runners.push_back(std::move(r));
    }
    const double end = eng::clock_seconds() + lasting;
    while (eng::clock_seconds() < end) {
        const double now = eng::clock_seconds();
        for (Runner& r : runners) {
            lkv::Session& s = *r.session;
            const char* name = lkv::personas::name_of(r.persona.who());
            s.pump(now);
            if (!r.connected && s.web.signed_in) {
                r.connected = true;
                say(name, "signed in, joining " + server);
                if (!s.connect(server, now, server_id, "")) say(name, "no join: " + s.join_error);
            }
            if (r.connected && s.join_step == lkv::JoinAsking) s.accept_packs();
            r.persona.step(s, now);
            for (; r.told < r.persona.done().size(); ++r.told) say(name, r.persona.done()[r.told]);
            s.flush(now);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool all = true;
    for (const Runner& r : runners) all = all && r.persona.did("entered channel");
    say("all", all ? "done" : "not every persona came onto the server");
    return all ? 0 : 1;
}
