#include "Game/Packs/layout.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "Engine/Core/error.h"
#include "Engine/Core/files.h"
#include "Game/Data/Archives/archive.h"

namespace lkv::pack {
namespace {

using eng::fail;

// Clears an existing folder but keeps it, with its owner and mode; anything else standing at the
// path (a file, a link) is removed, never followed. Then the folder is made when missing.
bool prepare_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(folder, ec);
    if (ec && status.type() != std::filesystem::file_type::not_found) return false;
    if (status.type() == std::filesystem::file_type::directory) {
        std::filesystem::directory_iterator it(folder, ec), end;
        if (ec) return false;
        for (; it != end; it.increment(ec)) {
            std::error_code removed;
            std::filesystem::remove_all(it->path(), removed);
            if (removed) return false;
        }
        return !ec;
    }
    if (status.type() != std::filesystem::file_type::not_found) {
        std::filesystem::remove(folder, ec);
        if (ec) return false;
    }
    std::filesystem::create_directories(folder, ec);
    return !ec && std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec));
}

std::string archive_name(size_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "x%03zu.kvf", number);
    return name;
}

}  // namespace

std::filesystem::path make_layout_folder(std::string* error) {
    std::filesystem::path folder = eng::fs::make_private_temp_folder("lkv-packs-");
    if (folder.empty()) fail(error, "the packs' folder cannot be made");
    return folder;
}

bool lay_out(const std::filesystem::path& folder, std::span<const LoadedPack> packs,
             std::string* error) {
    if (folder.empty()) {
        fail(error, "there is nowhere to lay the packs out");
        return false;
    }
    if (!prepare_folder(folder)) {
        fail(error, "the packs' folder cannot be made");
        return false;
    }
    std::vector<std::string> names;
    std::vector<kv1::data::ArchiveSource> sources;
    std::vector<std::span<const uint8_t>> pieces;
    for (size_t index = 0; index < packs.size(); ++index) {
        const LoadedPack& loaded = packs[index];
        const size_t number = index + 1;
        for (uint32_t lib = 0; lib < kLibraryCount; ++lib) {
            const Library library = static_cast<Library>(lib);
            names.clear();
            sources.clear();
            for (const PackFile& file : loaded.pack.files) {
                if (file.library != library) continue;
                const std::span<const uint8_t> bytes = file_bytes(loaded.bytes, file);
                if (file.offset > loaded.bytes.size() || bytes.size() != file.size) {
                    fail(error, loaded.pack.id + ": a file that runs past the pack's end");
                    return false;
                }
                std::string name = file.key;
                for (char& c : name) {
                    if (c == '/') c = '\\';
                }
                names.push_back(std::move(name));
                sources.push_back({{}, bytes});
            }
            if (sources.empty()) continue;
            // Names are pointed at only once the list stops growing.
            for (size_t i = 0; i < sources.size(); ++i) sources[i].name = names[i];

            // The table, then each file's bytes straight from the pack: the set is not copied again.
            // The folder is a scratch copy made afresh for every set, so nothing waits for the disk.
            const auto head = kv1::data::write_archive_head(sources);
            if (!head) {
                fail(error, loaded.pack.id + ": its files cannot be laid out: " + head.text());
                return false;
            }
            pieces.clear();
            pieces.push_back(head.value);
            for (const kv1::data::ArchiveSource& source : sources) pieces.push_back(source.bytes);
            const std::filesystem::path sub = folder / library_name(library);
            std::error_code ec;
            std::filesystem::create_directory(sub, ec);
            if (ec || !eng::fs::write_scratch_file(sub / archive_name(number), pieces)) {
                fail(error, loaded.pack.id + ": its files cannot be written: is the disk full?");
                return false;
            }
        }
    }
    return true;
}

void remove_tree(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::error_code ec;
    // remove_all removes links themselves and never walks through them.
    std::filesystem::remove_all(path, ec);
}

}  // namespace lkv::pack
