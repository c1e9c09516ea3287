#include "Engine/Net/http_queue.h"

#include <algorithm>

#include "Engine/Core/clock.h"

namespace eng::net {

HttpQueue::HttpQueue(int workers) {
    const int count = std::max(workers, 1);
    workers_.reserve(size_t(count));
    try {
        for (int i = 0; i < count; ++i) workers_.emplace_back([this] { worker(); });
    } catch (...) {
        // Threads already running must not outlive the half-made queue.
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
        throw;
    }
}

HttpQueue::~HttpQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        pending_.clear();
    }
    abort_.store(true);
    wake_.notify_all();
    for (auto& t : workers_) t.join();
    finished_.clear();
}

namespace {

bool is_write(const HttpRequest& request) { return request.method != "GET" && request.method != "HEAD"; }

}  // namespace

std::deque<HttpQueue::Item>::iterator HttpQueue::next_runnable() {
    // Reads go as soon as a worker is free; a write waits for the write before it, so the
    // service sees the writes in the order they were made. The first write in the list is the
    // oldest one waiting.
    return std::find_if(pending_.begin(), pending_.end(),
                        [&](const Item& item) { return !is_write(item.request) || !write_in_flight_; });
}

void HttpQueue::worker() {
    for (;;) {
        Item item;
        bool write = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || next_runnable() != pending_.end(); });
            if (stop_) return;
            const auto next = next_runnable();
            item = std::move(*next);
            pending_.erase(next);
            write = is_write(item.request);
            if (write) write_in_flight_ = true;
            ++in_flight_;
        }
        item.response = http_request(item.request, &abort_);
        if (item.prepare && !abort_.load()) item.finish = item.prepare(std::move(item.response));
        {
            std::lock_guard lock(mutex_);
            --in_flight_;
            if (write) write_in_flight_ = false;
            // After a stop the destructor drops it on the owner's thread, callback unrun.
            finished_.push_back(std::move(item));
        }
        // The next write may wait on a worker that went to sleep while this one ran.
        if (write) wake_.notify_all();
    }
}

void HttpQueue::enqueue(HttpRequest request, Callback callback) {
    {
        std::lock_guard lock(mutex_);
        Item item;
        item.request = std::move(request);
        item.callback = std::move(callback);
        pending_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void HttpQueue::enqueue_prepared(HttpRequest request, Prepare prepare) {
    {
        std::lock_guard lock(mutex_);
        Item item;
        item.request = std::move(request);
        item.prepare = std::move(prepare);
        pending_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void HttpQueue::poll() {
    std::deque<Item> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(finished_);
    }
    for (Item& item : done) {
        if (item.finish)
            item.finish();
        else if (item.callback)
            item.callback(std::move(item.response));
    }
}

size_t HttpQueue::finished_count() {
    std::lock_guard lock(mutex_);
    return finished_.size();
}

void HttpQueue::drain(double seconds) {
    const double start = eng::clock_seconds();
    while (eng::clock_seconds() - start < seconds) {
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty() && in_flight_ == 0) break;
        }
        eng::sleep_precise(0.005);
    }
    poll();
}

}  // namespace eng::net
