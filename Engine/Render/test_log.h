#pragma once
// Test helper: sends the log to a file of its own and reads it back.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"

namespace eng::test {

class LogCapture {
public:
    LogCapture()
        : path_(std::filesystem::temp_directory_path() /
                ("render_test_" + std::to_string(::getpid()) + ".log")) {
        log::open(path_.string(), false);
    }
    ~LogCapture() {
        log::close();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    std::string text() const { return fs::read_text(path_).value_or(""); }
    bool has(const std::string& s) const { return text().find(s) != std::string::npos; }

private:
    std::filesystem::path path_;
};

}  // namespace eng::test
