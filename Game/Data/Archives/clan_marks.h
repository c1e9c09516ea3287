#pragma once
// The clan-mark pictures: three ZIP files in the client's "clan" folder, one per row
// (background, frame, symbol), their pictures in directory order. See docs/formats/clan-marks.md.
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "Engine/Core/image.h"
#include "Game/Data/Archives/zip.h"

namespace kv1::data {

class ClientFolder;

// File names inside the "clan" folder, by row.
constexpr const char* clan_mark_files[3] = {"background.zip", "frame.zip", "symbol.zip"};

class ClanMarks {
public:
    static constexpr size_t max_file_bytes = size_t(64) << 20;

    // Reads the three files of the folder's "clan" folder; true when all three were read. A
    // file that cannot be read leaves its row empty and logs a warning.
    bool load(const ClientFolder& folder);
    bool load_folder(const std::filesystem::path& clan_folder);

    // layer 0 background, 1 frame, 2 symbol; index from 1. Empty when missing or not decodable
    // (with a warning in the log).
    std::optional<eng::Image> picture(int layer, int index) const;
    // Pictures in the row; 0 for another row or a file that was not read.
    int count(int row) const;

private:
    struct Row {
        ZipReader zip;
        std::vector<size_t> pictures;  // entry numbers, directory order
    };
    mutable std::mutex mutex_;
    std::array<Row, 3> rows_;
};

}  // namespace kv1::data
