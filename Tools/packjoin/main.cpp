// lkv_packjoin: joins one game server the way the game does, without a window, and prints each
// step of the join, the bytes downloaded, the mount and the welcome. The password comes from the
// environment (LKV_PASS), never from the command line, and is never printed.
//   LKV_PASS=... lkv_packjoin --kesl URL --user NAME --data CLIENT_DIR --cache DIR (--yes|--no) HOST:PORT
// Exit 0 on Welcome; 1 with the refusal sentence; 2 on a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Core/log.h"
#include "Game/Client/App/pack_mount.h"
#include "Game/Client/Session/session.h"
#include "Game/Data/Archives/client_folder.h"

namespace {

namespace fs = std::filesystem;

// Turns the command line into one complete join attempt and reports it as text. main wires a
// Session to a PackMount through two callbacks, cache_folder and packs_callback, then drives the
// session by pumping it from its own loops. The order matters: web status, sign-in, server list,
// connect, and last a loop that watches join_step until the state becomes OnServer or Failed. The
// Session carries the shared progress, so main learns of every outcome by reading its fields after
// a pump.
struct Options {
    std::string kesl, user, address;
    fs::path data, cache;
    // -1 means neither --yes nor --no was given, which parse refuses; when both are given, the
    // later one wins.
    int consent = -1;  // 1 yes, 0 no
};

// A flag that comes last without its value matches no branch and ends in the final else, so
// "--user" at the end fails the parse. A second bare word fails too, because address is already
// filled.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--kesl" && has_value) o.kesl = argv[++i];
        else if (a == "--user" && has_value) o.user = argv[++i];
        else if (a == "--data" && has_value) o.data = argv[++i];
        else if (a == "--cache" && has_value) o.cache = argv[++i];
        else if (a == "--yes") o.consent = 1;
        else if (a == "--no") o.consent = 0;
        else if (!a.empty() && a[0] != '-' && o.address.empty()) o.address = a;
        else return false;
    }
    return !o.kesl.empty() && !o.user.empty() && !o.data.empty() && !o.cache.empty() && o.consent >= 0 &&
           !o.address.empty();
}

const char* step_name(uint8_t step) {
    switch (step) {
        case lkv::JoinHelloSent: return "hello sent";
        case lkv::JoinTicketAsked: return "ticket asked";
        case lkv::JoinJoinSent: return "join sent";
        case lkv::JoinManifest: return "manifest";
        case lkv::JoinAsking: return "asking before the download";
        case lkv::JoinDownloading: return "downloading";
        case lkv::JoinUsingPacks: return "mounting";
        case lkv::JoinReadySent: return "ready sent";
        default: return "none";
    }
}

// Pumps the session until the condition holds; a hang guard of a minute.
bool pump_until(lkv::Session& s, const std::function<bool()>& done) {
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The condition is tested before the first pump, so one that already holds returns true with
    // no work done. The deadline is only looked at between pumps.
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        s.pump(eng::clock_seconds());
        s.client.drain(0.02);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: LKV_PASS=... lkv_packjoin --kesl URL --user NAME --data CLIENT_DIR --cache DIR "
                     "(--yes|--no) HOST:PORT\n");
        return 2;
    }
    const char* password = std::getenv("LKV_PASS");
    if (!password || !*password) {
        std::fprintf(stderr, "lkv_packjoin: set LKV_PASS to the account's password\n");
        return 2;
    }
    // setvbuf has to come before anything is written to stdout; the usage and password messages
    // above go to stderr.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // in order with the log's lines
    eng::log::open("", true);
    kv1::data::ClientFolder folder;
    if (!folder.set_folder(o.data)) {
        std::printf("The client folder %s cannot be read.\n", o.data.string().c_str());
        return 1;
    }
    // registry and generation are handed on by address, so they are declared before the session
    // and the mount and are destroyed after them.
    lkv::pack::Registry registry;
    lkv::pack::bind_registry(&registry);
    std::atomic<uint32_t> generation{0};
    lkv::Session s;
    lkv::PackMountHost host;
    host.folder = &folder;
    host.registry = &registry;
    host.generation = &generation;
    // Reads the folder at the time of the call, because s.cache_folder is only set from the
    // options after sign-in; a copy taken here would miss it.
    host.cache_folder = [&s] { return s.cache_folder; };
    lkv::PackMount mount(std::move(host));

    if (!s.set_ks_address(o.kesl, {})) {
        std::printf("The web address %s was refused.\n", o.kesl.c_str());
        return 1;
    }
    s.ks_status();
    // A minute without a status does not end the run: sign-in is tried either way, and its outcome
    // decides.
    pump_until(s, [&] { return s.web.status_received; });
    s.ks_sign_in(o.user, password, false, false);
    // signing_in going false only says the attempt is over; signed_in says whether it worked. A
    // timeout takes the same exit.
    if (!pump_until(s, [&] { return !s.web.signing_in; }) || !s.web.signed_in) {
        std::printf("Sign-in failed: %s\n", s.account_text.c_str());
        return 1;
    }
    std::printf("signed in as %s\n", o.user.c_str());
    s.cache_folder = o.cache;
    // Set before connect, so that the mount is in place when the join reaches the packs.
    s.packs_callback = [&mount](const std::vector<fs::path>& paths, const eng::json::Value& manifest,
                                const std::string& id, std::string* error) {
        return mount.mount(paths, manifest, id, error);
    };
    // The server list names the server at that address: joined by its listed id, as the list does.
    s.request_servers(eng::clock_seconds());
    pump_until(s, [&] { return !s.servers_loading; });
    // Stays 0 when no listed server matches or the list did not arrive in time; connect is called
    // all the same.
    uint64_t listed_id = 0;
    for (const lkv::ServerEntry& e : s.servers) {
        if (e.this_pc || e.user_added) continue;
        // A plain text comparison: address "play" with port 7000 matches only "play:7000", and
        // another spelling of the same host does not.
        if (o.address == e.address + ":" + std::to_string(e.port)) listed_id = e.id;
    }
    if (!s.connect(o.address, eng::clock_seconds(), listed_id, "")) {
        std::printf("%s\n", s.join_error.c_str());
        return 1;
    }
    uint8_t shown = 0xFF;
    uint64_t bytes_shown = 0;
    // One deadline covers the whole join, the download included.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (s.state != lkv::Session::OnServer && s.state != lkv::Session::Failed) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::printf("The join did not finish in five minutes.\n");
            return 1;
        }
        const double now = eng::clock_seconds();
        s.pump(now);
        s.flush(now);
        // Prints a step once, when it changes; a step that comes and goes within one pass is not
        // seen.
        if (s.join_step != shown && s.join_step != lkv::JoinNone) {
            shown = s.join_step;
            std::printf("step %u: %s\n", unsigned(shown), step_name(shown));
            if (s.pack_plan && shown == lkv::JoinAsking)
                std::printf("the server's packs need %llu bytes downloaded\n",
                            static_cast<unsigned long long>(s.pack_plan->bytes_to_download));
        }
        // Stands outside the change test above, so the answer is repeated on each pass for as long
        // as the step stays at JoinAsking.
        if (s.join_step == lkv::JoinAsking) {
            if (o.consent) s.accept_packs();
            else s.decline_packs();
        }
        // Prints only when the count moves: from 0 to 4096 gives one line, and a pass still at
        // 4096 gives none.
        if (s.pack_plan && s.pack_plan->bytes_received != bytes_shown) {
            bytes_shown = s.pack_plan->bytes_received;
            std::printf("downloaded %llu of %llu bytes\n", static_cast<unsigned long long>(bytes_shown),
                        static_cast<unsigned long long>(s.pack_plan->bytes_to_download));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (s.state == lkv::Session::Failed) {
        std::printf("%s\n", s.join_error.c_str());
        return 1;
    }
    std::printf("Welcome to %s\n", s.server_name.c_str());
    s.disconnect("done");
    // The loop that flushed on each pass has ended, so anything disconnect leaves queued needs
    // this last flush.
    s.flush(eng::clock_seconds());
    return 0;
}
