/*
 * Keeps one row per ZIP file, made of the archive's reader and the entry numbers of its pictures,
 * and decodes a picture only when asked. load finds the folder and load_folder rebuilds the rows;
 * picture and count then turn a row and position into an answer. One mutex covers all of this, so
 * no caller sees a half-built row, but callers wait while a reload or a decode runs.
 */
#include "Game/Data/Archives/clan_marks.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/texture.h"

namespace kv1::data {

namespace {

bool is_picture_name(const std::string& name) {
    std::string lower = eng::to_lower(name);
    for (const char* ext : {".bmp", ".tga", ".dds", ".png", ".jpg"}) {
        size_t n = std::strlen(ext);
        // The strict comparison means a name that is nothing but ".png" does not count as a
        // picture.
        if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) return true;
    }
    return false;
}

// The file named so in any case.
std::filesystem::path find_file(const std::filesystem::path& folder, std::string_view name) {
    std::error_code ec;
    // The error_code overloads end the loop instead of throwing, so an unreadable folder gives an
    // empty path, like a missing file.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (eng::iequals(it->path().filename().string(), name) && it->is_regular_file(ec)) return it->path();
    }
    return {};
}

std::optional<std::vector<uint8_t>> read_capped(const std::filesystem::path& path, size_t cap) {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    // Checked before the buffer is allocated, so the cap also bounds the memory used.
    if (ec || size > cap) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file passes with no bytes; a file that yields fewer bytes than its reported size
    // fails.
    if (!file || (size && !file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))) return std::nullopt;
    return bytes;
}

}  // namespace

bool ClanMarks::load(const ClientFolder& folder) {
    std::filesystem::path root = folder.folder();
    // An empty root is passed on as it is, so load_folder reports every row as missing.
    std::filesystem::path clan = root.empty() ? root : find_sub_folder(root, "clan");
    return load_folder(clan);
}

bool ClanMarks::load_folder(const std::filesystem::path& clan_folder) {
    std::lock_guard lock(mutex_);
    bool all = true;
    for (size_t row = 0; row < rows_.size(); ++row) {
        Row& r = rows_[row];
        // Cleared first, so a failed reload cannot leave pictures from the previous folder.
        r = Row{};
        std::filesystem::path path = clan_folder.empty() ? clan_folder : find_file(clan_folder, clan_mark_files[row]);
        if (path.empty()) {
            eng::log::print(eng::log::warn, "Clan marks: %s is missing", clan_mark_files[row]);
            all = false;
            continue;
        }
        auto bytes = read_capped(path, max_file_bytes);
        std::string error;
        if (!bytes) {
            eng::log::print(eng::log::warn, "Clan marks: %s cannot be read", clan_mark_files[row]);
            all = false;
            continue;
        }
        if (!r.zip.open(std::move(*bytes), &error)) {
            eng::log::print(eng::log::warn, "Clan marks: %s: %s", clan_mark_files[row], error.c_str());
            r = Row{};
            all = false;
            continue;
        }
        const auto& entries = r.zip.entries();
        // Directory order fixes the picture numbers. Entries "a/", "a/1.png", "notes.txt",
        // "a/2.png" give {1, 3}, so picture 2 is entry 3.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].is_directory() && is_picture_name(entries[i].name)) r.pictures.push_back(i);
        }
    }
    return all;
}

std::optional<eng::Image> ClanMarks::picture(int layer, int index) const {
    std::lock_guard lock(mutex_);
    if (layer < 0 || layer >= int(rows_.size())) return std::nullopt;
    const Row& r = rows_[size_t(layer)];
    // Testing for less than 1 first keeps a negative index from becoming a huge size_t.
    if (index < 1 || size_t(index) > r.pictures.size()) {
        eng::log::print(eng::log::warn, "Clan marks: %s has no picture %d", clan_mark_files[layer], index);
        return std::nullopt;
    }
    size_t entry = r.pictures[size_t(index - 1)];
    std::string error;
    auto bytes = r.zip.extract(entry, &error);
    eng::Image image;
    // decode_image runs only if extraction succeeded, so `error` holds the text of the step that
    // failed.
    if (!bytes || !decode_image(*bytes, image, &error)) {
        eng::log::print(eng::log::warn, "Clan marks: %s of %s: %s", r.zip.entries()[entry].name.c_str(),
                        clan_mark_files[layer], error.c_str());
        return std::nullopt;
    }
    return image;
}

int ClanMarks::count(int row) const {
    std::lock_guard lock(mutex_);
    if (row < 0 || row >= int(rows_.size())) return 0;
    return int(rows_[size_t(row)].pictures.size());
}

}  // namespace kv1::data
