/*
 * Runs a Python service script as a child process and talks to it over two pipes and HTTP. start()
 * spawns it, reads one line of JSON from its output and keeps the address, port and tokens found
 * there; admin() and admin_json() build their requests from these, so they need a start() that
 * succeeded. The stdin pipe carries no data: while it is open the child runs on, and closing it is
 * how stop() asks it to end. A new start, a failed one and the destructor all go through stop(),
 * so an object holds at most one child.
 */
#include "Tools/server_testing/web_stub.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Game/Trust/web_trust.h"

extern char** environ;

namespace lkvs::testing {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Setting the descriptor to -1 makes a second call do nothing; closing the old number again could
// hit an unrelated file that has since been given it.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Spawns argv with stdin and stdout on the given descriptors (-1: /dev/null); stderr is shared.
bool spawn(const std::vector<std::string>& args, int in_fd, int out_fd, int& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // There is no PATH search here, so args[0] has to be a path. The result is the error number
    // itself, not errno, and pid is left alone on failure.
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    pid = child;
    return true;
}

// Waits up to `seconds` for the child; true when it ended (and was reaped).
bool wait_child(int pid, double seconds, int* status) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            if (status) *status = st;
            return true;
        }
        if (r < 0 && errno != EINTR) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::string WebStub::script_path() {
    return std::string(LKV_SOURCE_DIR) + "/Tools/webstub/webstub.py";
}

std::string WebStub::unavailable() {
    // The probe, which starts Python, runs on the first call only; later calls in this process
    // return the kept answer, even if the machine has changed since.
    static const std::string why = [] {
        if (::access(kPython, X_OK) != 0) return std::string("no /usr/bin/python3");
        std::error_code ec;
        if (!std::filesystem::is_regular_file(script_path(), ec)) return "no " + script_path();
        int pid = -1;
        if (!spawn({kPython, "-c", "import cryptography.hazmat.primitives.asymmetric.ed25519"}, -1, -1, pid)) {
            return std::string("python3 does not start");
        }
        int status = 0;
        if (!wait_child(pid, 60, &status)) {
            ::kill(pid, SIGKILL);
            // After the kill the child still has to be reaped, or it would stay a zombie until
            // this process ends.
            wait_child(pid, 10, nullptr);
            return std::string("python3 does not answer");
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return std::string("python3 has no cryptography module (python3-cryptography)");
        }
        return std::string();
    }();
    return why;
}

WebStub::~WebStub() { stop(); }

bool WebStub::start(const std::vector<std::string>& extra_args, std::string* error) {
    auto fail = [&](std::string why) {
        stop();
        if (error) *error = std::move(why);
        return false;
    };
    stop();
    int in_pipe[2];
    int out_pipe[2];
    // Close-on-exec keeps the parent's ends out of the child: if it held the write end of its own
    // stdin, closing ours would never give it end of file. The dup2 copies at 0 and 1 do not carry
    // the flag.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return fail("no pipe");
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return fail("no pipe");
    }
    std::vector<std::string> args = {kPython, script_path(), "--watch-stdin", "--port", "0"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    const bool spawned = spawn(args, in_pipe[0], out_pipe[1], pid_);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // Stored before the spawn result is looked at, so that stop() inside fail() closes them too.
    stdin_fd_ = in_pipe[1];
    stdout_fd_ = out_pipe[0];
    if (!spawned) {
        pid_ = -1;
        return fail("the stand-in did not start");
    }

    // Its first line, with a wide hang guard.
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos) {
        if (line.size() > 65536) return fail("the stand-in's first line is too long");
        // One deadline covers the whole line: each poll gets only the time left, so output that
        // trickles in cannot extend it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("the stand-in printed no first line");
        pollfd p{stdout_fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(stdout_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("the stand-in ended before its first line");
        line.append(buf, size_t(n));
    }
    line.resize(line.find('\n'));
    eng::json::Value v;
    if (!eng::json::parse(line, v) || !v.get("url").is_string()) {
        return fail("the stand-in's first line is not its JSON: " + line);
    }
    std::string base_path;
    // The bound i + 1 leaves out a trailing --base-path with no value, and the last one given
    // wins. With {"--base-path", "/api"} the url ends in "/api/".
    for (size_t i = 0; i + 1 < extra_args.size(); ++i) {
        if (extra_args[i] == "--base-path") base_path = extra_args[i + 1];
    }
    url_ = lkv::join_url(v.get("url").text, base_path);
    if (!url_.ends_with('/')) url_ += '/';
    port_ = uint16_t(v.get("port").as_uint());
    admin_token_ = v.get("admin_token").as_string();
    slot0_ = v.get("slot0").as_string();
    return true;
}

void WebStub::stop() {
    // With its stdin closed the stand-in ends by itself; a stuck one is killed by its pid.
    close_fd(stdin_fd_);
    // The guard matters: with -1, waitpid would take any child and kill would signal every process
    // it may reach.
    if (pid_ > 0) {
        if (!wait_child(pid_, 15, nullptr)) {
            ::kill(pid_, SIGKILL);
            wait_child(pid_, 15, nullptr);
        }
    }
    pid_ = -1;
    close_fd(stdout_fd_);
    url_.clear();
    port_ = 0;
}

eng::net::HttpResponse WebStub::admin(std::string_view method, std::string_view route,
                                      const eng::json::Value& body) const {
    eng::net::HttpRequest request;
    request.method.assign(method);
    request.url = lkv::join_url(url_, route);
    request.headers.emplace_back("X-Stub-Token", admin_token_);
    if (!body.is_null()) request.body = body.dump();
    request.timeout = 30;
    return eng::net::http_request(request);
}

eng::json::Value WebStub::admin_json(std::string_view method, std::string_view route,
                                     const eng::json::Value& body) const {
    const eng::net::HttpResponse r = admin(method, route, body);
    eng::json::Value v;
    // A transport error, a status outside 200 to 299 and bad JSON all come back as the same null;
    // a caller who has to tell them apart uses admin().
    if (!r.error.empty() || r.status < 200 || r.status > 299 || !eng::json::parse(r.body, v)) {
        return eng::json::Value();
    }
    return v;
}

}  // namespace lkvs::testing
