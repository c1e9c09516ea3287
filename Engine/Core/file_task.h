#pragma once
// Whole-file writes and removals on a thread of their own, done in the order they were handed
// over, so that a caller on a tick never waits for the disk.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng::fs {

class FileTask {
public:
    FileTask();
    // Finishes everything handed over first: nothing is lost.
    ~FileTask();
    FileTask(const FileTask&) = delete;
    FileTask& operator=(const FileTask&) = delete;

    // write_atomic of the text; a failure is logged.
    void write(std::filesystem::path path, std::string text);
    // Removes the file (after any write of it handed over earlier).
    void remove(std::filesystem::path path);
    // Runs the job on the task's thread, in order with the writes and removals. Its answer goes
    // to done, which runs on the owner's thread at the owner's next deliver().
    void call(std::function<bool()> job, std::function<void(bool)> done = {});
    // Runs the done callbacks of the jobs finished so far, in order, on the caller's thread;
    // never waits for a job.
    void deliver();
    // Waits until everything handed over so far is done.
    void wait();

private:
    struct Job {
        std::filesystem::path path;
        std::string text;
        bool remove = false;
        std::function<bool()> call;
        std::function<void(bool)> done;
    };
    struct Finished {
        std::function<void(bool)> done;
        bool ok = false;
    };

    void run();
    void push(Job job);

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    std::vector<Finished> finished_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace eng::fs
