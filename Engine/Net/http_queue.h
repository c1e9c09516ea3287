#pragma once
// Web requests on a few worker threads; their callbacks run on the owner's thread, inside poll.
// Writes (any method but GET and HEAD) go out one at a time in the order they were enqueued;
// reads run beside them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/Net/http.h"

namespace eng::net {

class HttpQueue {
public:
    using Callback = std::function<void(HttpResponse)>;
    // Runs on the worker as soon as the exchange is over (not after an abort), and gives what
    // poll then runs on the owner's thread: the reading of a large answer stays off that thread.
    using Prepare = std::function<std::function<void()>(HttpResponse)>;

    // Starts max(workers, 1) threads; a thread that cannot start throws std::system_error.
    explicit HttpQueue(int workers);
    // Aborts the exchanges in flight and joins the workers; no callback runs.
    ~HttpQueue();
    HttpQueue(const HttpQueue&) = delete;
    HttpQueue& operator=(const HttpQueue&) = delete;

    void enqueue(HttpRequest request, Callback callback);
    void enqueue_prepared(HttpRequest request, Prepare prepare);
    // Runs the callbacks of the finished requests, in the order they finished.
    void poll();
    // Waits up to that long for every request to finish, then polls.
    void drain(double seconds);

    size_t worker_count() const { return workers_.size(); }
    // Requests that finished and whose callbacks wait for the next poll.
    size_t finished_count();

private:
    struct Item {
        HttpRequest request;
        Callback callback;
        Prepare prepare;
        HttpResponse response;
        std::function<void()> finish;  // what prepare gave
    };

    void worker();
    // The first pending request a free worker may take, or end.
    std::deque<Item>::iterator next_runnable();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> pending_;
    std::deque<Item> finished_;
    uint64_t in_flight_ = 0;
    bool write_in_flight_ = false;
    bool stop_ = false;
    // Read by the exchanges in flight, which give up as soon as it is set.
    std::atomic<bool> abort_{false};
    std::vector<std::thread> workers_;
};

}  // namespace eng::net
