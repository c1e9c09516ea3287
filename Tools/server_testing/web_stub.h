#pragma once
// The local stand-in web service for tests: a child process on 127.0.0.1 and a free port, which
// ends when this object goes (or when the test process dies and its pipe closes).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/json.h"
#include "Engine/Net/http.h"

namespace lkvs::testing {

class WebStub {
public:
    WebStub() = default;
    ~WebStub();
    WebStub(const WebStub&) = delete;
    WebStub& operator=(const WebStub&) = delete;

    // Why the stand-in cannot run on this machine (no /usr/bin/python3, no cryptography module,
    // no script); empty when it can.
    static std::string unavailable();
    static std::string script_path();

    // Starts it with "--watch-stdin --port 0" and the extra arguments, and reads its first line.
    bool start(const std::vector<std::string>& extra_args, std::string* error);
    void stop();

    // The service's base address, with the base path when one was given.
    const std::string& url() const { return url_; }
    uint16_t port() const { return port_; }
    const std::string& admin_token() const { return admin_token_; }
    const std::string& slot0() const { return slot0_; }

    // A request to one of its admin routes ("/_stub/..."), carrying the admin token.
    eng::net::HttpResponse admin(std::string_view method, std::string_view route,
                                 const eng::json::Value& body = eng::json::Value()) const;
    // The same, its body parsed; null when the answer is not 2xx JSON.
    eng::json::Value admin_json(std::string_view method, std::string_view route,
                                const eng::json::Value& body = eng::json::Value()) const;

private:
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::string url_;
    uint16_t port_ = 0;
    std::string admin_token_;
    std::string slot0_;
};

}  // namespace lkvs::testing
