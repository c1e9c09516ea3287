// lkvs: runs a game server from a ".cfg" file and flags named after its options, keeping its
// files in the folder it runs in (or --folder), until SIGINT or SIGTERM; then it stops and saves.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <system_error>
#include <thread>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_config.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_signal(int) { g_stop = 1; }

constexpr const char* kUsage =
    "usage: lkvs [--config FILE] [--folder DIR] [--port N] [--name TEXT] [--password TEXT]\n"
    "            [--slots N] [--kesl URL] [--identity FILE] [--packs DIR] [--data DIR]\n"
    "Without an identity the server runs without the web service: it answers queries but\n"
    "cannot admit players.\n";

int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "lkvs: %s\n", problem);
    std::fputs(kUsage, problem ? stderr : stdout);
    return problem ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string config, folder_text, identity_text;
    std::vector<std::pair<std::string, std::string>> flags;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage(nullptr);
        static const char* const kTaking[] = {"--config", "--folder", "--port", "--name", "--password",
                                              "--slots", "--kesl", "--identity", "--packs", "--data"};
        bool known = false;
        for (const char* f : kTaking) known = known || arg == f;
        if (!known) return usage(("unknown argument " + arg).c_str());
        if (i + 1 >= argc) return usage((arg + " needs a value").c_str());
        const std::string value = argv[++i];
        if (arg == "--config") config = value;
        else if (arg == "--folder") folder_text = value;
        else flags.emplace_back(arg, value);
    }

    std::error_code ec;
    const std::filesystem::path folder =
        folder_text.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(folder_text, ec);
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "lkvs: the folder %s cannot be made\n", folder.string().c_str());
        return 1;
    }

    lkvs::ServerOptions options;
    // Without an identity the server is for the local network only, unless the file asks for one
    // ("identity_required = true"): then the start refuses.
    options.identity_required = false;
    std::filesystem::path identity;
    std::string error;
    std::string unknown_warning;
    if (!config.empty()) {
        const auto text = eng::fs::read_text(config);
        if (!text) {
            std::fprintf(stderr, "lkvs: %s cannot be read\n", config.c_str());
            return 1;
        }
        eng::cfg::Document doc;
        std::vector<std::string> unknown;
        if (!doc.parse(*text, &error) ||
            !lkvs::apply_server_config(doc, options, &identity, &error, &unknown)) {
            std::fprintf(stderr, "lkvs: %s: %s\n", config.c_str(), error.c_str());
            return 1;
        }
        // A misspelt key would otherwise leave its option at the default without a word.
        if (!unknown.empty()) {
            unknown_warning = config + ": unknown keys ignored (misspelt?): ";
            for (size_t i = 0; i < unknown.size(); ++i) unknown_warning += (i ? ", " : "") + unknown[i];
            std::fprintf(stderr, "lkvs: %s\n", unknown_warning.c_str());
        }
    }
    // Flags after the file: they win.
    eng::cfg::Section from_flags;
    for (const auto& [flag, value] : flags) {
        const std::string key = flag == "--packs" ? "packs_dir" : flag == "--data" ? "client_data" : flag.substr(2);
        from_flags.entries.push_back({key, value});
    }
    if (!lkvs::apply_server_config(from_flags, options, &identity, &error)) {
        std::fprintf(stderr, "lkvs: %s\n", error.c_str());
        return 2;
    }
    if (!identity.empty()) {
        if (identity.is_relative()) identity = folder / identity;
        if (!lkvs::read_identity_file(identity, options, &error)) {
            std::fprintf(stderr, "lkvs: %s\n", error.c_str());
            return 1;
        }
    } else {
        // No identity: a server for the local network only, unknown to the web service.
        options.listed = false;
    }
    lkvs::anchor_paths(options, folder);

    // A server runs for months and hostile peers make lines at will: the log keeps at most
    // four files of 32 MiB, and writes at most 20 lines of one kind a minute, then counts them.
    eng::log::Limits limits;
    limits.rotate_bytes = uint64_t(32) << 20;
    limits.kept_files = 3;
    limits.lines_per_kind = 20;
    eng::log::set_limits(limits);
    eng::log::open((folder / "lkvs.log").string(), true);
    if (!unknown_warning.empty()) eng::log::print(eng::log::warn, "%s", unknown_warning.c_str());
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    auto server = std::make_unique<lkvs::Server>();
    if (!server->run(options, &error)) {
        std::fprintf(stderr, "lkvs: %s\n", error.c_str());
        eng::log::close();
        return 1;
    }
    std::printf("lkvs: running on UDP port %u\n", unsigned(server->port()));
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server->stop();
    const bool saved = server->saved_at_stop();
    server.reset();
    // The stop is the last line, in the file and on the console: the counts of lines the limits
    // left out are written first (setting limits writes them), and none are kept after it.
    eng::log::set_limits({});
    eng::log::print(saved ? eng::log::info : eng::log::error, "lkvs: stopped, %s",
                    saved ? "files saved" : "some files could not be saved");
    eng::log::close();
    return saved ? 0 : 1;
}
