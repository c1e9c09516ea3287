#pragma once
// Whole-file reads, crash-safe whole-file writes, and the program's own folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace eng::fs {

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path);
std::optional<std::string> read_text(const std::filesystem::path& path);
// Writes "<path>.tmp", flushes it to disk, then renames it over the path; the old file is untouched
// until the rename. Parent folders are created.
bool write_atomic(const std::filesystem::path& path, const void* data, size_t size);
bool write_atomic(const std::filesystem::path& path, std::span<const uint8_t> data);
std::filesystem::path exe_folder();

}  // namespace eng::fs
