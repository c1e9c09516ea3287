#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "Engine/Net/http_queue.h"
#include "Engine/Net/http_test_server.h"

namespace eng::net {
namespace {

using testing::http_answer;
using testing::ReceivedRequest;
using testing::TestHttpServer;
using Clock = std::chrono::steady_clock;

// Every real-time bound below is a hang guard, far beyond what a loaded machine needs.
constexpr double kHangGuard = 30;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits until done() holds; false when the hang guard ran out first.
bool wait_until(const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done()) {
        if (seconds_since(start) > kHangGuard) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Holds each request until `count` requests are held at once; after that every request passes.
// Each leaves the count before it answers, so one worker is never counted twice.
class Gate {
public:
    explicit Gate(int count) : count_(count) {}
    void pass() {
        std::unique_lock lock(mutex_);
        most_held_ = std::max(most_held_, ++held_);
        if (held_ >= count_) open_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::duration<double>(kHangGuard), [&] { return open_; });
        --held_;
    }
    int most_held() {
        std::lock_guard lock(mutex_);
        return most_held_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const int count_;
    int held_ = 0;
    int most_held_ = 0;
    bool open_ = false;
};

// Answers "/slow" after 150 ms, "/hang" never, anything else at once with the path.
TestHttpServer::Handler paced() {
    return [](const ReceivedRequest& request, TestHttpServer::Conn& c) {
        if (request.path == "/hang") {
            c.hold();
            return;
        }
        if (request.path == "/slow") std::this_thread::sleep_for(std::chrono::milliseconds(150));
        c.write(http_answer(200, request.path));
    };
}

HttpRequest get(const TestHttpServer& server, std::string_view path, double timeout = 15) {
    HttpRequest r;
    r.url = server.url(path);
    r.timeout = timeout;
    return r;
}

// Polls until n callbacks ran or the hang guard ran out.
void poll_until(HttpQueue& queue, const std::vector<std::string>& got, size_t n) {
    wait_until([&] {
        queue.poll();
        return got.size() >= n;
    });
}

TEST(HttpQueue, WorkersAndConcurrency) {
    EXPECT_EQ(HttpQueue(0).worker_count(), 1u);
    Gate gate(3);
    TestHttpServer server([&](const ReceivedRequest& request, TestHttpServer::Conn& c) {
        gate.pass();
        c.write(http_answer(200, request.path));
    });
    HttpQueue queue(3);
    EXPECT_EQ(queue.worker_count(), 3u);
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) {
        queue.enqueue(get(server, "/together", 60), [&](HttpResponse r) { got.push_back(r.body); });
    }
    poll_until(queue, got, 5);
    EXPECT_EQ(got, std::vector<std::string>(5, "/together"));
    // Three requests were at the server at once, and never more than the three workers.
    EXPECT_EQ(gate.most_held(), 3);
}

TEST(HttpQueue, CallbacksRunOnlyInPoll) {
    TestHttpServer server(paced());
    HttpQueue queue(2);
    std::vector<std::string> got;
    const auto owner = std::this_thread::get_id();
    for (const char* path : {"/a", "/b"}) {
        queue.enqueue(get(server, path), [&](HttpResponse r) {
            EXPECT_EQ(std::this_thread::get_id(), owner);
            got.push_back(r.body);
        });
    }
    ASSERT_TRUE(wait_until([&] { return queue.finished_count() == 2; }));
    EXPECT_TRUE(got.empty());  // finished, but nobody polled
    queue.poll();
    std::sort(got.begin(), got.end());  // two workers finish in either order
    EXPECT_EQ(got, (std::vector<std::string>{"/a", "/b"}));

    queue.enqueue(get(server, "/silent"), nullptr);  // an empty callback is dropped quietly
    ASSERT_TRUE(wait_until([&] { return queue.finished_count() == 1; }));
    queue.poll();
    EXPECT_EQ(queue.finished_count(), 0u);

    // A callback that enqueues sees its own answer at a later poll, never in the same one, even
    // when the answer is already back before that poll ends.
    got.clear();
    queue.enqueue(get(server, "/first"), [&](HttpResponse r) {
        got.push_back(r.body);
        queue.enqueue(get(server, "/second"), [&](HttpResponse r2) { got.push_back(r2.body); });
        EXPECT_TRUE(wait_until([&] { return queue.finished_count() == 1; }));
    });
    poll_until(queue, got, 1);
    EXPECT_EQ(got, std::vector<std::string>{"/first"});
    EXPECT_EQ(queue.finished_count(), 1u);
    queue.poll();
    EXPECT_EQ(got, (std::vector<std::string>{"/first", "/second"}));
}

// The preparing step runs on a worker, what it gives runs in poll on the owner's thread, in the
// order the exchanges finished; a step that gives nothing leaves nothing to run.
TEST(HttpQueue, PreparedAnswersAreReadOnTheWorker) {
    TestHttpServer server(paced());
    HttpQueue queue(1);
    const auto owner = std::this_thread::get_id();
    std::vector<std::string> got;
    std::mutex mutex;
    std::vector<std::thread::id> prepared_on;
    auto prepare = [&](HttpResponse r) -> std::function<void()> {
        {
            std::lock_guard lock(mutex);
            prepared_on.push_back(std::this_thread::get_id());
        }
        if (r.body == "/nothing") return {};
        return [&got, owner, body = r.body + " read"] {
            EXPECT_EQ(std::this_thread::get_id(), owner);
            got.push_back(body);
        };
    };
    for (const char* path : {"/a", "/nothing", "/b"}) queue.enqueue_prepared(get(server, path), prepare);
    queue.enqueue(get(server, "/plain"), [&](HttpResponse r) { got.push_back(r.body); });
    ASSERT_TRUE(wait_until([&] { return queue.finished_count() == 4; }));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(prepared_on.size(), 3u);
        for (const auto& id : prepared_on) EXPECT_NE(id, owner);
    }
    EXPECT_TRUE(got.empty());
    queue.poll();
    EXPECT_EQ(got, (std::vector<std::string>{"/a read", "/b read", "/plain"}));
}

// A slow write holds the writes made after it, not the reads: the service sees one session's
// writes in the order they were made, whichever worker is free first.
TEST(HttpQueue, WritesReachTheServerInTheOrderTheyWereMade) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    TestHttpServer server([&](const ReceivedRequest& request, TestHttpServer::Conn& c) {
        if (request.path == "/grant") {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::duration<double>(kHangGuard), [&] { return release; });
        }
        c.write(http_answer(200, request.path));
    });
    auto write = [&](std::string_view path, const char* method = "POST") {
        HttpRequest r = get(server, path, 60);
        r.method = method;
        r.body = "{}";
        return r;
    };
    HttpQueue queue(3);
    std::vector<std::string> got;
    auto note = [&](HttpResponse r) { got.push_back(r.body); };
    queue.enqueue(write("/grant"), note);
    ASSERT_TRUE(wait_until([&] { return server.busy_now() == 1; }));
    queue.enqueue(write("/wear"), note);
    queue.enqueue(write("/forget", "DELETE"), note);
    queue.enqueue(get(server, "/profile"), note);
    // The read, made after both writes, is answered while the first write is still held.
    poll_until(queue, got, 1);
    EXPECT_EQ(got, std::vector<std::string>{"/profile"});
    std::vector<std::string> seen;
    for (const ReceivedRequest& r : server.requests()) seen.push_back(r.path);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "/wear"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "/forget"), 0);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    poll_until(queue, got, 4);
    EXPECT_EQ(got, (std::vector<std::string>{"/profile", "/grant", "/wear", "/forget"}));
    seen.clear();
    for (const ReceivedRequest& r : server.requests())
        if (r.method != "GET") seen.push_back(r.path);
    EXPECT_EQ(seen, (std::vector<std::string>{"/grant", "/wear", "/forget"}));
}

TEST(HttpQueue, Drain) {
    TestHttpServer server(paced());
    HttpQueue queue(1);
    std::vector<std::string> got;
    // Drain returns once the queue is empty (a drain that waited out its limit would outlast
    // the test's own time-out).
    queue.drain(2 * kHangGuard);
    EXPECT_TRUE(got.empty());
    queue.enqueue(get(server, "/slow"), [&](HttpResponse r) { got.push_back(r.body); });
    queue.drain(2 * kHangGuard);
    EXPECT_EQ(got, std::vector<std::string>{"/slow"});

    // And gives up at its limit when a request hangs: it returns (the test's time-out is the
    // hang guard) with the hanging request still unanswered.
    queue.enqueue(get(server, "/hang", 300), [&](HttpResponse r) { got.push_back(r.body); });
    queue.drain(0.3);
    EXPECT_EQ(got.size(), 1u);
}

// Closing the queue neither waits out the time-outs of exchanges in flight nor runs callbacks.
TEST(HttpQueue, DestroyAbortsWithoutCallbacks) {
    TestHttpServer server(paced());
    bool called = false;
    std::optional<HttpQueue> queue(std::in_place, 2);
    queue->enqueue(get(server, "/hang", 300), [&](HttpResponse) { called = true; });
    queue->enqueue(get(server, "/hang", 300), [&](HttpResponse) { called = true; });
    queue->enqueue(get(server, "/waiting", 300), [&](HttpResponse) { called = true; });
    ASSERT_TRUE(wait_until([&] { return server.busy_now() == 2; }));
    queue.reset();  // waiting out the exchanges' 300 s time-outs would outlast the test's own
    EXPECT_FALSE(called);
    EXPECT_EQ(server.requests().size(), 2u);  // the third never left
}

}  // namespace
}  // namespace eng::net
