// The web exchange over libcurl. One easy handle per call, driven by its own multi handle so that
// the call can watch each phase's time-out and an abort flag while the transfer runs.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Engine/Core/strings.h"
#include "Engine/Net/http.h"

namespace eng::net {
namespace {

// Several threads may enter http_request at once, as the HttpQueue workers do. The flag lets one
// of them set up curl while the others wait for it to finish.
std::once_flag g_curl_once;

double seconds_now() {
    using namespace std::chrono;
    // A steady clock, so setting the system time can neither trigger nor postpone a time-out.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// What the curl callbacks tell the loop in http_request. They run inside curl_multi_perform on the
// calling thread, so no lock is needed.
struct Exchange {
    HttpResponse* response = nullptr;
    bool too_large = false;
    bool answer_started = false;  // the final header block is complete
    // Header and body bytes together, interim answers included. It never goes down, which the
    // progress marker relies on.
    uint64_t bytes_seen = 0;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    x->bytes_seen += n;
    // Tested before appending, so a body of exactly kAnswerMax is accepted and one byte more is
    // not. The refused chunk is dropped whole, and the body keeps the chunks before it.
    if (x->response->body.size() + n > kAnswerMax) {
        x->too_large = true;
        return 0;  // anything short of n stops the transfer
    }
    x->response->body.append(data, n);
    return n;
}

// curl calls this once for each header line, including the status line and the blank line that
// ends the block. The data has no terminating zero, hence the explicit length. Every path returns
// n, because a smaller number would end the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    x->bytes_seen += n;
    const std::string_view line = eng::trim(std::string_view(data, n));
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim answer (100 Continue) came before, so start over.
        x->response->headers.clear();
        x->answer_started = false;
        return n;
    }
    if (line.empty()) {
        // The blank line after an interim answer sets this too; the next status line clears it
        // again.
        x->answer_started = true;
        return n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    x->response->headers.emplace_back(eng::to_lower(eng::trim(line.substr(0, colon))),
                                      std::string(eng::trim(line.substr(colon + 1))));
    return n;
}

// What fail puts after the failed step, from curl's result.
std::string clause(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return ": timed out";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return ": the name was not found";
        case CURLE_COULDNT_CONNECT: return ": could not connect";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return ": the connection was dropped";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE: return ": the server's certificate did not check out";
        // Codes without a clause keep their number. A failed curl_multi_perform is reported as
        // CURLE_FAILED_INIT and ends up here as " (error 2)".
        default: return eng::format(" (error %d)", int(code));
    }
}

bool has_header(const HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        // Request headers keep the caller's spelling, so "Content-Type" has to match
        // "content-type".
        if (eng::iequals(key, name)) return true;
    }
    return false;
}

curl_off_t info_time(CURL* easy, CURLINFO what) {
    // curl reports these times in microseconds and leaves them at 0 until the phase is done, so a
    // value above 0 means the phase has finished.
    curl_off_t value = 0;
    curl_easy_getinfo(easy, what, &value);
    return value;
}

// Owns the curl objects of one call and frees them on every return path, also when just one of the
// two handles could be made. It must not be copied, or both copies would free the same handles.
class Handles {
public:
    ~Handles() {
        // The easy handle leaves the multi handle before either is destroyed. The header list goes
        // last because curl keeps a pointer to it, not a copy.
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headers) curl_slist_free_all(headers);
    }
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
};

}  // namespace

HttpResponse http_request(const HttpRequest& request, const std::atomic<bool>* abort) {
    HttpResponse response;
    std::string error;
    if (!check_web_address(request.url, &error)) {
        response.error = error;
        return response;
    }
    Url url;
    // The result needs no test: check_web_address has just parsed the same text successfully.
    parse_url(request.url, url);
    const std::string agent = user_agent();

    std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Handles h;
    h.easy = curl_easy_init();
    h.multi = curl_multi_init();
    if (!h.easy || !h.multi) {
        response.error = "the system's web client could not start";
        return response;
    }
    CURL* easy = h.easy;

    const long timeout_ms = long(phase_timeout_ms(request.timeout));
    // The same clamped limit in seconds for the loop below. The default of 15 gives 15000 ms here
    // and a 45000 ms connect backstop.
    const double timeout = double(timeout_ms) / 1000;

    Exchange x;
    x.response = &response;
    const std::string address = rebuild_url(url);
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could lead to an address that check_web_address never saw. A 3xx answer therefore
    // goes back to the caller like any other.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its time-outs, which would not work with transfers on
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    // The two checks belong together: the first wants a chain to a trusted authority, the second a
    // certificate issued for the host contacted.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.ca_file.c_str());
        // Clears the default certificate directory, so that the given file alone decides which
        // authorities count.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    // Name look-up, connect and handshake each get the time-out; the phase timer below watches
    // them one by one, this is only the backstop.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms * 3);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x);

    if (request.method == "HEAD") {
        // Tells curl not to wait for a body, which an answer to HEAD does not carry even when it
        // states a length.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && request.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
               request.method == "PATCH") {
        // The explicit size lets the body contain zero bytes. curl does not copy the data, so
        // request.body must stay unchanged until the transfer ends, which the blocking call
        // ensures.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        // POSTFIELDS turns the request into a POST, so other methods put their own name back. A
        // GET with a body takes this path as well.
        if (request.method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    for (const auto& [name, value] : request.headers) {
        // "Name;" is curl's way of sending a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        h.headers = curl_slist_append(h.headers, line.c_str());
    }
    // The caller's own content type wins. Otherwise a body is announced as JSON, and without a
    // body the bare "Content-Type:" makes curl leave the header out.
    const bool typed = has_header(request, "content-type");
    if (!request.body.empty() && !typed) {
        h.headers = curl_slist_append(h.headers, "Content-Type: application/json");
    } else if (!typed) {
        // curl would announce a form body on an empty POST.
        h.headers = curl_slist_append(h.headers, "Content-Type:");
    }
    // No "Expect: 100-continue" round trip before large bodies.
    if (!has_header(request, "expect")) h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, h.headers);

    curl_multi_add_handle(h.multi, easy);
    CURLcode result = CURLE_OK;
    bool timed_out = false;
    bool aborted = false;
    double last_activity = seconds_now();
    uint64_t last_marker = 0;
    // Each round moves data, then tests for completion, abort and time-out in that order, then
    // waits. An exchange that has just completed is thus returned even if the abort flag is
    // already set.
    for (;;) {
        int running = 0;
        if (curl_multi_perform(h.multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
                // The multi handle holds a single transfer, so there is one final result to pick
                // up.
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            }
            break;
        }
        if (abort && abort->load()) {
            aborted = true;
            break;
        }
        // Every finished phase and every byte moved starts the time-out again.
        curl_off_t sent = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        // Each finished phase adds 1 to the bytes moved. An https request ready to send stands at
        // 4, and 500 uploaded bytes make it 504. The value itself means nothing; a change means
        // progress.
        const uint64_t marker = x.bytes_seen + uint64_t(sent) +
                                (info_time(easy, CURLINFO_NAMELOOKUP_TIME_T) > 0) +
                                (info_time(easy, CURLINFO_CONNECT_TIME_T) > 0) +
                                (info_time(easy, CURLINFO_APPCONNECT_TIME_T) > 0) +
                                (info_time(easy, CURLINFO_PRETRANSFER_TIME_T) > 0);
        const double now = seconds_now();
        if (marker != last_marker) {
            last_marker = marker;
            last_activity = now;
        } else if (now - last_activity > timeout) {
            timed_out = true;
            break;
        }
        // The abort flag cannot wake curl's poll, so the wait is capped at 50 ms to notice it
        // soon. With 10 s left it waits 50 ms, with 20.5 ms left 21 ms. Socket activity ends the
        // wait earlier.
        const int wait_ms =
            std::clamp(int((timeout - (now - last_activity)) * 1000) + 1, 1, 50);
        curl_multi_poll(h.multi, nullptr, 0, wait_ms, nullptr);
    }

    if (x.answer_started) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = int32_t(status);
    } else {
        // A header block that was cut short is dropped, and status stays 0 to show that no answer
        // arrived.
        response.headers.clear();
    }
    if (aborted) {
        response.error = "cancelled";
        return response;
    }
    // Tested before the curl result, because the short count from on_body also makes curl report a
    // write error, which would hide the real reason.
    if (x.too_large) {
        response.error = "the answer was too large";
        return response;
    }
    // A 404 or 500 returns here too, with an empty error: the exchange completed, and judging the
    // status is left to the caller.
    if (!timed_out && result == CURLE_OK) return response;

    curl_off_t sent = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    // With a 2000-byte body of which 800 bytes went out, the failure reads "the request could not
    // be sent". Once all 2000 are out it reads "no answer".
    const bool request_sent = info_time(easy, CURLINFO_PRETRANSFER_TIME_T) > 0 &&
                              uint64_t(sent) >= request.body.size();
    const char* what = x.answer_started ? "the answer was cut off"
                       : request_sent       ? "no answer"
                                            : "the request could not be sent";
    response.fail(what, timed_out ? std::string(": timed out") : clause(result));
    return response;
}

}  // namespace eng::net
