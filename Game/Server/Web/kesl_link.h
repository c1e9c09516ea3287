#pragma once
// The game server's one channel to the web service: signed requests on two worker threads, replies
// on the server thread inside poll, and a folder of match reports kept until the service answers.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "Engine/Core/file_task.h"
#include "Engine/Core/json.h"
#include "Engine/Net/http.h"
#include "Engine/Net/http_queue.h"
#include "Game/Trust/web_trust.h"

namespace lkvs {

// 200..299 success; 1..499 an answer of the service (the rest of it refusals); 0 or 500 and above:
// the service did not deal with the request.
struct KeslReply {
    int32_t status = 0;
    eng::json::Value json;  // null when the body was empty or unreadable
    std::string error;      // empty on success
};

inline bool reply_ok(int32_t status) { return status >= 200 && status <= 299; }
inline bool reply_answered(int32_t status) { return status >= 1 && status <= 499; }

class KeslLink {
public:
    using Callback = std::function<void(const KeslReply&)>;
    using Responder = std::function<KeslReply(std::string_view method, std::string_view path,
                                              const eng::json::Value& body)>;
    // Waiting reports sent by one retry pass at most; the rest wait for the next pass.
    static constexpr size_t kRetryPerPass = 4;
    static constexpr double kRetryInterval = 60;
    static constexpr double kReportTimeout = 15;

    KeslLink();
    ~KeslLink();  // drops requests not started; no callback runs
    KeslLink(const KeslLink&) = delete;
    KeslLink& operator=(const KeslLink&) = delete;

    void setup(std::string base, uint64_t server_id, lkv::ServerKey key,
               std::filesystem::path report_dir);
    bool registered() const;

    void post(const std::string& path, const eng::json::Value& body, Callback callback,
              double timeout = 15);
    void get(const std::string& path, Callback callback, double timeout = 15);
    // Runs the callbacks of finished requests on the calling thread.
    void poll();
    // Waits up to that long for the requests out, then polls.
    void drain(double seconds);

    // Keeps the report as "<key>.json" in the report folder and posts it; a reply of 1..499
    // deletes the file, anything else leaves it for the retry pass.
    void report(uint64_t key, const eng::json::Value& body, Callback callback);
    // From now on report files are written and deleted, in order, on a task of their own: the
    // server's tick does not wait for the disk. The link finishes them when it goes.
    void keep_reports_in_background();
    // At most once a minute of the server clock `now`: resends waiting reports not in flight.
    void retry_reports(double now);
    // Called when the service answers (1..499) a report sent by the retry pass, with its key, so
    // the recording's waiting mark can be cleared.
    void set_report_settled(std::function<void(uint64_t key)> settled);

    // Tests and harnesses: answer every request with this instead of HTTP, at the next poll.
    void set_responder(Responder responder);
    // The Unix time requests are signed with; empty = the system clock.
    void set_wall_clock(std::function<int64_t()> clock);

    eng::net::HttpRequest make_request(std::string_view method, const std::string& path,
                                       std::string body, double timeout) const;
    static KeslReply read_reply(const eng::net::HttpResponse& response);

    const std::string& base() const { return base_; }
    uint64_t server_id() const { return server_id_; }
    const std::filesystem::path& report_dir() const { return report_dir_; }

private:
    struct Answer {
        std::string method;
        std::string path;
        eng::json::Value body;
        Callback done;
    };

    void send(std::string_view method, const std::string& path, const eng::json::Value* body,
              double timeout, Callback done);
    void drop_report_file(const std::filesystem::path& path);

    std::string base_;
    uint64_t server_id_ = 0;
    lkv::ServerKey key_;
    std::filesystem::path report_dir_;
    std::unique_ptr<eng::fs::FileTask> files_;  // with keep_reports_in_background
    std::unique_ptr<eng::net::HttpQueue> queue_;
    double last_retry_ = 0;
    std::set<std::string> reports_out_;  // report file names whose request is in flight
    std::function<void(uint64_t)> settled_;
    Responder responder_;
    std::deque<Answer> answers_;
    std::function<int64_t()> wall_clock_;
};

// Where a fresh match id counter must start so that no new report can overwrite a waiting one:
// one above the highest match id (the low 20 bits of a report key) among the waiting reports.
uint32_t match_id_floor(const std::filesystem::path& report_dir);

// An unsigned GET of "/v1/status" from a service on this machine, whose "keys" are then taken
// (`lkv::take_service_keys`). False with a reason for any other address or a failed answer.
bool take_local_service_keys(const std::string& base, double timeout, std::string* error);

}  // namespace lkvs
