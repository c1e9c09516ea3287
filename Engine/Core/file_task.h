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
    // Runs the job on the task's thread, in order with the writes and removals: for a writer of
    // one's own, or one that reports its result back.
    void call(std::function<void()> job);
    // Waits until everything handed over so far is done.
    void wait();

private:
    struct Job {
        std::filesystem::path path;
        std::string text;
        bool remove = false;
        std::function<void()> call;
    };

    void run();
    void push(Job job);

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace eng::fs
