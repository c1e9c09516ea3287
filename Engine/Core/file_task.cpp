/*
 * Does file jobs one after another on a single worker thread. push() queues a job under mutex_ and
 * wakes run(), which takes it off, carries it out with the mutex released, and leaves any callback
 * in finished_ for deliver(). The destructor only asks for a stop, and run() still empties the
 * queue before it returns.
 */
#include "Engine/Core/file_task.h"

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"

namespace eng::fs {

// thread_ is the last member declared, so everything run() touches already exists when it starts.
FileTask::FileTask() : thread_([this] { run(); }) {}

FileTask::~FileTask() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FileTask::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void FileTask::write(std::filesystem::path path, std::string text) {
    push({std::move(path), std::move(text), false, {}, {}});
}

void FileTask::remove(std::filesystem::path path) { push({std::move(path), {}, true, {}, {}}); }

void FileTask::call(std::function<bool()> job, std::function<void(bool)> done) {
    push({{}, {}, false, std::move(job), std::move(done)});
}

void FileTask::deliver() {
    std::vector<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so the callbacks run without the mutex and may hand over new jobs.
        finished.swap(finished_);
    }
    for (Finished& f : finished) f.done(f.ok);
}

void FileTask::wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void FileTask::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and everything is done
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Keeps wait() asleep while the queue is empty but its last job still runs.
        busy_ = true;
        lock.unlock();
        bool ok = true;
        if (job.call) {
            ok = job.call();
        } else if (job.remove) {
            std::error_code ignored;  // a file already gone is what was asked for
            std::filesystem::remove(job.path, ignored);
        } else if (!write_atomic(job.path, job.text.data(), job.text.size())) {
            log::print(log::warn, "Files: cannot write %s", job.path.string().c_str());
        }
        lock.lock();
        if (job.done) finished_.push_back({std::move(job.done), ok});
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

}  // namespace eng::fs
