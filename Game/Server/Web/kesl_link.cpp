/*
 * Carries the game server's requests to the web service and brings the replies back to the thread
 * that polls. Both post and get end in send, which refuses at once when the link is unregistered,
 * queues the request for the responder when one is set, or else signs it and hands it to the HTTP
 * queue. Match reports are also kept as files: the status of a reply decides whether the file goes
 * or waits for retry_reports. The set of names in flight is shared by report and retry_reports, so
 * that a report still waiting for its answer is not resent.
 */
#include "Game/Server/Web/kesl_link.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"

namespace lkvs {
namespace {

constexpr const char* kReportPath = "/v1/server/report";
constexpr const char* kNotRegistered = "this server is not registered with Quorvane";
// A waiting report larger than this is not ours to send (the service takes far less); it stays.
constexpr uintmax_t kReportFileMax = 8u << 20;

std::string report_name(uint64_t key) { return std::to_string(key) + ".json"; }

// The decimal key of "<digits>.json"; false for any other name.
bool report_key(const std::string& name, uint64_t& key) {
    // Five characters is the bare ".json", which has no digits to read.
    if (name.size() <= 5 || !name.ends_with(".json")) return false;
    const std::string_view digits(name.data(), name.size() - 5);
    // The largest 64-bit number has 20 digits, so a longer name is refused before the loop.
    if (digits.size() > 20) return false;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        const uint64_t d = uint64_t(c - '0');
        // Tests for overflow before multiplying. For 18446744073709551615 the last step has d = 5
        // and a limit of 1844674407370955161, which value just meets; a last digit of 6 lowers the
        // limit by one and the name is refused.
        if (value > (UINT64_MAX - d) / 10) return false;
        value = value * 10 + d;
    }
    // Written on success alone, so a refused name leaves the caller's key as it was.
    key = value;
    return true;
}

// The status stays 0, which reply_answered counts as no answer, so a report made while
// unregistered keeps its file.
KeslReply not_registered() {
    KeslReply reply;
    reply.error = kNotRegistered;
    return reply;
}

}  // namespace

KeslLink::KeslLink() = default;

KeslLink::~KeslLink() {
    // The queue joins its workers before the rest of the link goes.
    queue_.reset();
}

// A second call replaces the address, id, key and folder but keeps the running queue. An empty
// report_dir turns off the keeping and the retrying of reports. A folder that cannot be created is
// not reported here.
void KeslLink::setup(std::string base, uint64_t server_id, lkv::ServerKey key,
                     std::filesystem::path report_dir) {
    base_ = std::move(base);
    server_id_ = server_id;
    key_ = key;
    report_dir_ = std::move(report_dir);
    if (!queue_) queue_ = std::make_unique<eng::net::HttpQueue>(2);
    if (!report_dir_.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(report_dir_, ec);
    }
}

bool KeslLink::registered() const { return queue_ && server_id_ != 0 && key_.present; }

void KeslLink::set_report_settled(std::function<void(uint64_t key)> settled) {
    settled_ = std::move(settled);
}

void KeslLink::set_responder(Responder responder) { responder_ = std::move(responder); }

void KeslLink::set_wall_clock(std::function<int64_t()> clock) { wall_clock_ = std::move(clock); }

eng::net::HttpRequest KeslLink::make_request(std::string_view method, const std::string& path,
                                             std::string body, double timeout) const {
    eng::net::HttpRequest request;
    request.method.assign(method);
    request.url = lkv::join_url(base_, path);
    request.timeout = timeout;
    int64_t now = wall_clock_ ? wall_clock_()
                              : int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
    // The time is signed as an unsigned number, where a negative clock would turn into a huge one.
    if (now < 0) now = 0;
    // The signature covers the path of the joined URL, so a prefix in the base address is signed
    // too. This must come before the body is moved into the request, because the signature reads
    // it.
    request.headers = lkv::sign_request(server_id_, key_, method, lkv::url_path(request.url), body,
                                        uint64_t(now));
    request.body = std::move(body);
    return request;
}

KeslReply KeslLink::read_reply(const eng::net::HttpResponse& response) {
    KeslReply reply;
    // A transport error wins over whatever status and body came with it; the status stays 0, so
    // the request counts as not dealt with.
    if (!response.error.empty()) {
        reply.error = response.error;
        return reply;
    }
    reply.status = response.status;
    if (!response.body.empty() && !eng::json::parse(response.body, reply.json, nullptr, 64)) {
        // Clears whatever the failed parse left behind, so callers see null and not half a
        // document.
        reply.json = eng::json::Value();
        reply.error = "Kesl answered something that is not JSON";
        // Turning the status into 502 makes an unreadable answer count as unanswered. A 404 with a
        // plain text page therefore does not delete a waiting report.
        if (reply.status != 0) reply.status = 502;
        return reply;
    }
    if (!reply_ok(reply.status)) {
        const eng::json::Value& error = reply.json.get("error");
        reply.error = error.is_string()
                          ? error.text
                          : "Kesl refused (HTTP " + std::to_string(reply.status) + ")";
    }
    return reply;
}

void KeslLink::send(std::string_view method, const std::string& path, const eng::json::Value* body,
                    double timeout, Callback done) {
    if (!registered()) {
        // Here the callback runs inside the call itself, before send returns, and not in poll.
        if (done) done(not_registered());
        return;
    }
    if (responder_) {
        Answer answer;
        answer.method.assign(method);
        answer.path = path;
        if (body) answer.body = *body;
        answer.done = std::move(done);
        answers_.push_back(std::move(answer));
        return;
    }
    std::string text;
    // Without a body the text stays empty, and the empty text is what gets signed.
    if (body) body->write(text);
    // The reply is parsed on the queue's worker; only the callback runs on the tick's thread.
    queue_->enqueue_prepared(make_request(method, path, std::move(text), timeout),
                             [done = std::move(done)](eng::net::HttpResponse response) mutable -> std::function<void()> {
                                 // With no callback there is nobody to read the reply, so the
                                 // parsing is skipped too.
                                 if (!done) return {};
                                 auto reply = std::make_shared<KeslReply>(read_reply(response));
                                 return [done = std::move(done), reply] { done(*reply); };
                             });
}

void KeslLink::post(const std::string& path, const eng::json::Value& body, Callback callback,
                    double timeout) {
    send("POST", path, &body, timeout, std::move(callback));
}

void KeslLink::get(const std::string& path, Callback callback, double timeout) {
    send("GET", path, nullptr, timeout, std::move(callback));
}

void KeslLink::poll() {
    if (responder_ && !answers_.empty()) {
        // Requests made by these callbacks are answered at the next poll.
        std::deque<Answer> now;
        now.swap(answers_);
        for (Answer& a : now) {
            KeslReply reply = responder_(a.method, a.path, a.body);
            if (a.done) a.done(reply);
        }
    }
    // Runs with a responder as well, since requests queued before it was set may still be
    // finishing.
    if (queue_) queue_->poll();
}

void KeslLink::drain(double seconds) {
    if (queue_) queue_->drain(seconds);
    poll();
}

// The file is put down before the request goes out, so a report that gets no answer is still there
// for the retry pass. `kept` stays empty when there is no folder or the direct write failed, and
// then the reply has nothing to delete.
void KeslLink::report(uint64_t key, const eng::json::Value& body, Callback callback) {
    const std::string name = report_name(key);
    std::filesystem::path kept;
    if (!report_dir_.empty()) {
        std::string text = body.dump();
        if (files_) {
            // The task logs a write that fails; the deletion below waits behind the write.
            files_->write(report_dir_ / name, std::move(text));
            kept = report_dir_ / name;
        } else if (eng::fs::write_atomic(report_dir_ / name, text.data(), text.size())) {
            kept = report_dir_ / name;
        }
    }
    // Must come before the post: on an unregistered link the callback runs inside post and erases
    // the name. Inserted afterwards, the name would stay in the set and retry_reports would skip
    // the file for good.
    reports_out_.insert(name);
    post(kReportPath, body,
         [this, name, kept, callback = std::move(callback)](const KeslReply& reply) {
             reports_out_.erase(name);
             if (reply_answered(reply.status) && !kept.empty()) drop_report_file(kept);
             if (callback) callback(reply);
         },
         kReportTimeout);
}

void KeslLink::drop_report_file(const std::filesystem::path& path) {
    if (files_) {
        // Goes through the same task as the write; a direct delete could run ahead of a write
        // still queued, and the file would then reappear.
        files_->remove(path);
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void KeslLink::keep_reports_in_background() {
    if (!files_) files_ = std::make_unique<eng::fs::FileTask>();
}

void KeslLink::retry_reports(double now) {
    // last_retry_ starts at 0, so the first pass comes when the clock reaches 60. It is not moved
    // on while the link is unregistered, so the first pass after registering is not held back.
    if (report_dir_.empty() || now - last_retry_ < kRetryInterval || !registered()) return;
    last_retry_ = now;

    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(report_dir_, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        if (p.extension() != ".json") continue;
        names.push_back(p.filename().string());
    }
    // Sorted as text: "10.json" comes before "9.json", while keys of equal length go lowest first.
    std::sort(names.begin(), names.end());

    size_t sent = 0;
    for (const std::string& name : names) {
        if (sent >= kRetryPerPass) break;
        // A report whose request is still out would be sent twice.
        if (reports_out_.count(name)) continue;
        const std::filesystem::path path = report_dir_ / name;
        std::error_code size_ec;
        const uintmax_t size = std::filesystem::file_size(path, size_ec);
        if (size_ec || size > kReportFileMax) continue;
        const std::optional<std::string> text = eng::fs::read_text(path);
        eng::json::Value body;
        // An unreadable or half-written file stays in the folder and does not use up one of the
        // places in this pass.
        if (!text || !eng::json::parse(*text, body, nullptr, 64)) continue;
        ++sent;
        reports_out_.insert(name);
        post(kReportPath, body,
             [this, name, path](const KeslReply& reply) {
                 reports_out_.erase(name);
                 // The name has already left the set, so a later pass can pick the file up again.
                 if (!reply_answered(reply.status)) return;
                 drop_report_file(path);
                 const std::string how = reply_ok(reply.status) ? "taken" : "refused: " + reply.error;
                 eng::log::print(eng::log::info, "Kesl: a waiting match report was %s", how.c_str());
                 uint64_t key = 0;
                 // A name that is not a plain number, such as "a.json", is sent and deleted like
                 // the others but has no key to settle.
                 if (settled_ && report_key(name, key)) settled_(key);
             },
             kReportTimeout);
    }
}

uint32_t match_id_floor(const std::filesystem::path& report_dir) {
    uint32_t floor = 0;
    if (report_dir.empty()) return floor;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(report_dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        uint64_t key = 0;
        if (!report_key(it->path().filename().string(), key)) continue;
        const uint32_t id = uint32_t(key & 0xFFFFF);
        // A key of 1700000000 << 20 | 41 gives id 41 and a floor of 42. Names that report_key
        // refuses do not count, and an empty or missing folder gives 0.
        floor = std::max(floor, id + 1);
    }
    return floor;
}

bool take_local_service_keys(const std::string& base, double timeout, std::string* error) {
    // Checked before anything is sent, so another machine is not even asked.
    if (!lkv::is_loopback_url(base)) {
        if (error) *error = "the service is not on this machine";
        return false;
    }
    eng::net::HttpRequest request;
    request.url = lkv::join_url(base, "/v1/status");
    request.timeout = timeout;
    // Asks on the calling thread and waits for the answer, without the queue. read_reply gives the
    // same error texts as for signed requests.
    const KeslReply reply = KeslLink::read_reply(eng::net::http_request(request));
    if (!reply_ok(reply.status)) {
        if (error) *error = reply.error;
        return false;
    }
    return lkv::take_service_keys(base, reply.json.get("keys"));
}

}  // namespace lkvs
