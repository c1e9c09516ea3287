#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "Engine/Net/http_queue.h"
#include "Engine/Net/http_test_server.h"

namespace eng::net {
namespace {

using testing::http_answer;
using testing::ReceivedRequest;
using testing::TestHttpServer;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// Polls until n callbacks ran or a few seconds passed.
void poll_until(HttpQueue& queue, const std::vector<std::string>& got, size_t n) {
    const auto start = Clock::now();
    while (got.size() < n && seconds_since(start) < 5) {
        queue.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(HttpQueue, WorkersAndConcurrency) {
    EXPECT_EQ(HttpQueue(0).worker_count(), 1u);
    TestHttpServer server(paced());
    HttpQueue queue(3);
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) {
        queue.enqueue(get(server, "/slow"), [&](HttpResponse r) { got.push_back(r.body); });
    }
    poll_until(queue, got, 5);
    EXPECT_EQ(got.size(), 5u);
    EXPECT_EQ(server.most_busy(), 3);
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
    while (server.requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(got.empty());  // finished, but nobody polled
    queue.poll();
    EXPECT_EQ(got.size(), 2u);

    // A callback that enqueues sees its own answer at a later poll, never in the same one.
    got.clear();
    queue.enqueue(get(server, "/first"), [&](HttpResponse r) {
        got.push_back(r.body);
        queue.enqueue(get(server, "/second"), [&](HttpResponse r2) { got.push_back(r2.body); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    queue.enqueue(get(server, "/silent"), nullptr);  // an empty callback is dropped quietly
    poll_until(queue, got, 1);
    EXPECT_EQ(got, std::vector<std::string>{"/first"});
    poll_until(queue, got, 2);
    EXPECT_EQ(got, (std::vector<std::string>{"/first", "/second"}));
}

TEST(HttpQueue, Drain) {
    TestHttpServer server(paced());
    HttpQueue queue(1);
    std::vector<std::string> got;
    auto start = Clock::now();
    queue.drain(3);
    EXPECT_LT(seconds_since(start), 0.1);

    queue.enqueue(get(server, "/slow"), [&](HttpResponse r) { got.push_back(r.body); });
    start = Clock::now();
    queue.drain(3);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_EQ(got, std::vector<std::string>{"/slow"});

    queue.enqueue(get(server, "/hang", 300), [&](HttpResponse r) { got.push_back(r.body); });
    start = Clock::now();
    queue.drain(0.3);
    const double took = seconds_since(start);
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, 0.6);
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
    while (server.busy_now() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto start = Clock::now();
    queue.reset();
    EXPECT_LT(seconds_since(start), 0.5);
    EXPECT_FALSE(called);
    EXPECT_EQ(server.requests().size(), 2u);  // the third never left
}

}  // namespace
}  // namespace eng::net
