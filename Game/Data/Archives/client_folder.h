#pragma once
// The Stonewatch client folder: one merged archive library per asset kind, opened on first use,
// with an optional folder of content packs laid out as archives after each kind's own.
#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Game/Data/Archives/asset_library.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

class ClientFolder {
public:
    // False, with nothing changed, for a folder without "area" and "lobby" sub-folders that
    // each hold at least one archive; otherwise keeps its absolute form and drops the libraries.
    bool set_folder(const std::filesystem::path& path);
    // Mounts the folder where packs are laid out as archives; an empty path unmounts.
    void set_pack_folder(const std::filesystem::path& path);
    std::filesystem::path folder() const;
    std::filesystem::path pack_folder() const;

    // Built once per kind under the folder's mutex; null when the kind has no archives.
    std::shared_ptr<const AssetLibrary> library(Kind kind) const;

    // Base and pack entries alike, whatever the thread's pack scope; sorted by key.
    std::vector<std::pair<std::string, EntryHandle>> list(Kind kind, std::string_view prefix,
                                                          std::string_view suffix) const;
    // Lookups answer for a key held in several archives as the library does (the last archive
    // holding it wins); only two different keys matching one search are ambiguous.

    // The entry with the key; else, with packs mounted, the one key among pack entries visible
    // to this thread that ends in "/" + key.
    std::optional<EntryHandle> find(Kind kind, std::string_view key) const;
    // Among visible entries whose key ends in "/" + name, in key order, the first under the
    // prefix, else the first; with none, the entry whose whole key is the name.
    std::optional<EntryHandle> find_by_name(Kind kind, std::string_view name,
                                            std::string_view prefix) const;
    // The exact key, else the one visible key equal to it once extensions are dropped.
    std::optional<EntryHandle> find_loose(Kind kind, std::string_view key) const;
    std::string entry_name(Kind kind, EntryHandle handle) const;  // "" for a bad handle
    std::optional<std::vector<uint8_t>> read(Kind kind, EntryHandle handle) const;
    std::optional<std::vector<uint8_t>> read(Kind kind, std::string_view key) const;
    // A pack folder is mounted and the archive comes after the kind's base archives.
    bool is_pack_archive(Kind kind, uint32_t archive) const;

    // What other layers work out from this folder's files (a rate table, a measured scale):
    // one default-made T per type, made on first use and kept until set_folder takes a folder;
    // a pack change keeps it. T guards its own contents.
    template <class T>
    std::shared_ptr<T> derived() const {
        std::lock_guard lock(mutex_);
        for (const auto& [type, value] : derived_) {
            if (type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(value);
        }
        std::shared_ptr<T> made = std::make_shared<T>();
        derived_.emplace_back(std::type_index(typeid(T)), made);
        return made;
    }

private:
    mutable std::mutex mutex_;
    std::filesystem::path folder_;
    std::filesystem::path pack_folder_;
    mutable std::array<std::shared_ptr<const AssetLibrary>, kind_count> libraries_;
    mutable std::array<bool, kind_count> built_{};
    mutable std::vector<std::pair<std::type_index, std::shared_ptr<void>>> derived_;

    void drop_libraries();
};

// The calling thread's pack scope: set to the "x/<pack>/" prefix of the lowered key (empty for
// a base key); returns the scope it replaces. While set, lookups by key see that pack's entries.
std::string push_pack_scope(std::string_view key);
void pop_pack_scope(std::string saved);
const std::string& current_pack_scope();

// Restores the scope when it leaves its block, on every way out.
class PackScope {
public:
    explicit PackScope(std::string_view key) : saved_(push_pack_scope(key)) {}
    ~PackScope() { pop_pack_scope(std::move(saved_)); }
    PackScope(const PackScope&) = delete;
    PackScope& operator=(const PackScope&) = delete;

private:
    std::string saved_;
};

// Sub-folder of `parent` named `name` in any case; empty when there is none.
std::filesystem::path find_sub_folder(const std::filesystem::path& parent, std::string_view name);
// The ".kvf" archives of a folder (extension in any case), by file name in byte order.
std::vector<std::filesystem::path> archive_files(const std::filesystem::path& folder);

}  // namespace kv1::data
