#include "Engine/Core/file_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "Engine/Core/files.h"

namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const char* name) {
    fs::path dir = fs::temp_directory_path() / ("file_task_test_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string text_of(const fs::path& path) { return eng::fs::read_text(path).value_or("(none)"); }

// Jobs run in the order they were handed over: the last write of a path wins, a removal after a
// write leaves no file, a write after a removal stands, and a job that fails does not stop the
// ones behind it.
TEST(FileTask, RunsJobsInOrder) {
    const fs::path dir = fresh_dir("order");
    eng::fs::FileTask task;
    task.write(dir / "a.json", "1");
    task.write(dir / "a.json", "2");
    task.write(dir / "b.json", "kept");
    task.remove(dir / "b.json");
    task.remove(dir / "c.json");  // never written: nothing to do
    task.write(dir / "c.json", "back");
    fs::create_directories(dir / "taken");  // a folder where the file would go
    task.write(dir / "taken", "refused");
    task.write(dir / "d" / "deep.json", "made");  // parents are created
    task.wait();
    EXPECT_EQ(text_of(dir / "a.json"), "2");
    EXPECT_FALSE(fs::exists(dir / "b.json"));
    EXPECT_EQ(text_of(dir / "c.json"), "back");
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    EXPECT_EQ(text_of(dir / "d" / "deep.json"), "made");
    fs::remove_all(dir);
}

// A job of the caller's own runs in its place in the line: it sees the writes before it, and the
// writes after it land after its own. Its answer reaches the caller only when he asks, in order.
TEST(FileTask, CallsRunInLineAndAnswerWhenAsked) {
    const fs::path dir = fresh_dir("call");
    std::string seen;
    std::vector<std::pair<int, bool>> answers;
    {
        eng::fs::FileTask task;
        task.write(dir / "a.json", "1");
        task.call(
            [&] {
                seen = text_of(dir / "a.json");
                return eng::fs::write_atomic(dir / "a.json", "2", 1);
            },
            [&](bool ok) { answers.emplace_back(1, ok); });
        task.call([] { return false; }, [&](bool ok) { answers.emplace_back(2, ok); });
        task.call([] { return true; });  // nobody asks for this one's answer
        task.write(dir / "a.json", "3");
        task.wait();
        EXPECT_EQ(seen, "1");
        EXPECT_EQ(text_of(dir / "a.json"), "3");
        EXPECT_TRUE(answers.empty());
        task.deliver();
        EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}}));
        task.deliver();
        EXPECT_EQ(answers.size(), 2u);
    }
    fs::remove_all(dir);
}

// Going away finishes what was handed over.
TEST(FileTask, FinishesEverythingBeforeItGoes) {
    const fs::path dir = fresh_dir("finish");
    {
        eng::fs::FileTask task;
        for (int i = 0; i < 20; ++i) task.write(dir / (std::to_string(i) + ".json"), std::to_string(i));
    }
    for (int i = 0; i < 20; ++i) EXPECT_EQ(text_of(dir / (std::to_string(i) + ".json")), std::to_string(i));
    eng::fs::FileTask idle;
    idle.wait();  // nothing handed over: returns at once
    fs::remove_all(dir);
}

}  // namespace
