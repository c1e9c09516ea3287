/*
 * Answers asset lookups in a client folder with an optional pack folder layered over it. The
 * lookups go through library, which opens a kind's archives on first use, base before packs, and
 * remembers the outcome until a folder changes. They then search through a shared_ptr without
 * holding the mutex, so a folder change cannot destroy a library in use. Searches by partial name
 * also respect a per-thread pack scope, set by push_pack_scope and put back by pop_pack_scope.
 */
#include "Game/Data/Archives/client_folder.h"

#include <algorithm>
#include <system_error>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"

namespace kv1::data {

namespace {

// Each thread has its own scope. Empty is the start state, and since every key starts with an
// empty text, it shows all pack entries.
thread_local std::string t_scope;

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool starts_with(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// Base entries are always visible; a pack entry when it lies under the thread's scope (every
// pack entry for a thread without one).
bool visible(const AssetLibrary& library, EntryHandle handle) {
    return !library.is_pack_archive(handle_archive(handle)) ||
           starts_with(library.entry_key(handle), t_scope);
}

}  // namespace

// The returned scope must go back through pop_pack_scope on the same thread, with nested scopes
// restored in reverse order.
std::string push_pack_scope(std::string_view key) {
    std::string previous = std::move(t_scope);
    t_scope = pack_prefix(eng::to_lower(key));
    return previous;
}

void pop_pack_scope(std::string saved) { t_scope = std::move(saved); }

const std::string& current_pack_scope() { return t_scope; }

std::filesystem::path find_sub_folder(const std::filesystem::path& parent, std::string_view name) {
    std::error_code ec;
    // Names match in any case, so "Area" serves for "area" on a case-sensitive file system. An
    // unreadable parent gives an empty path.
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (eng::iequals(it->path().filename().string(), name) && it->is_directory(ec)) return it->path();
    }
    return {};
}

std::vector<std::filesystem::path> archive_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Requiring more than 4 characters keeps the subtraction in range and leaves out a file
        // named just ".kvf".
        if (name.size() > 4 && eng::iequals(std::string_view(name).substr(name.size() - 4), ".kvf") &&
            it->is_regular_file(ec))
            out.push_back(it->path());
    }
    // Directory order is unspecified, yet a later archive overrides an earlier one, so sorting
    // makes the winner predictable. The order is by byte: "Z.kvf" comes before "a.kvf", and the
    // latter wins.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return out;
}

bool ClientFolder::set_folder(const std::filesystem::path& path) {
    if (path.empty()) return false;
    // All checks come before any member changes, so a refused path leaves the previous folder and
    // its libraries in use.
    for (const char* needed : {"area", "lobby"}) {
        std::filesystem::path sub = find_sub_folder(path, needed);
        if (sub.empty() || archive_files(sub).empty()) return false;
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return false;
    std::lock_guard lock(mutex_);
    folder_ = absolute;
    // Handles are positions within one library, so those obtained before this point must not be
    // used with libraries built after it.
    drop_libraries();
    derived_.clear();
    return true;
}

void ClientFolder::set_pack_folder(const std::filesystem::path& path) {
    std::error_code ec;
    // An empty path skips the conversion and leaves `ec` clear, so it is stored as empty and turns
    // packs off.
    std::filesystem::path absolute = path.empty() ? path : std::filesystem::absolute(path, ec);
    std::lock_guard lock(mutex_);
    pack_folder_ = ec ? path : absolute;
    drop_libraries();
}

std::filesystem::path ClientFolder::folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

std::filesystem::path ClientFolder::pack_folder() const {
    std::lock_guard lock(mutex_);
    return pack_folder_;
}

// The caller must hold mutex_. Both arrays are reset together; a flag left set would make library
// return null instead of rebuilding.
void ClientFolder::drop_libraries() {
    for (auto& l : libraries_) l.reset();
    built_.fill(false);
}

std::shared_ptr<const AssetLibrary> ClientFolder::library(Kind kind) const {
    size_t k = size_t(kind);
    if (k >= kind_count) return nullptr;
    std::lock_guard lock(mutex_);
    if (built_[k]) return libraries_[k];
    // Set before the work, so a kind without a folder or usable archives is remembered as null and
    // not scanned again on each call. The lock is held throughout, so a second thread waits rather
    // than building its own copy.
    built_[k] = true;
    if (folder_.empty()) return nullptr;

    std::vector<std::shared_ptr<Archive>> archives;
    auto open_all = [&](const std::filesystem::path& root) {
        std::filesystem::path sub = find_sub_folder(root, kind_name(kind));
        if (sub.empty()) return;
        for (const auto& file : archive_files(sub)) {
            Result code = Result::ok;
            auto archive = Archive::open(file, &code);
            if (archive) {
                archives.push_back(std::move(archive));
            } else {
                // One bad archive costs only its own entries; the rest of the library is still
                // built.
                eng::log::print(eng::log::warn, "Data: archive %s skipped: %s", file.string().c_str(),
                                result_text(code));
            }
        }
    };
    open_all(folder_);
    // Taken between the two calls, this counts only base archives that opened: three files with
    // one skipped give 2, and packs start at index 2.
    size_t base = archives.size();
    if (!pack_folder_.empty()) open_all(pack_folder_);
    if (archives.empty()) return nullptr;
    libraries_[k] = std::make_shared<const AssetLibrary>(std::move(archives), base);
    return libraries_[k];
}

std::vector<std::pair<std::string, EntryHandle>> ClientFolder::list(Kind kind, std::string_view prefix,
                                                                     std::string_view suffix) const {
    auto lib = library(kind);
    if (!lib) return {};
    return lib->list(prefix, suffix);
}

std::optional<EntryHandle> ClientFolder::find(Kind kind, std::string_view key) const {
    auto lib = library(kind);
    if (!lib) return std::nullopt;
    std::string k = eng::normalize_key(key);
    // A full key is answered whatever the scope; the visibility test applies only to the partial
    // match below.
    if (auto exact = AssetLibrary::winner(lib->holders(k))) return exact;
    // Without pack archives the search below could find nothing.
    if (lib->base_archive_count() == lib->archives().size() || k.empty()) return std::nullopt;
    // The leading slash makes the match start at a folder boundary: "one/wall.dds" matches
    // "pack/one/wall.dds" but not "pack/zone/wall.dds".
    std::string tail = "/" + k;
    std::optional<EntryHandle> found;
    for (EntryHandle h : lib->with_file_name(entry_file_name(k))) {
        if (!lib->is_pack_archive(handle_archive(h)) || !visible(*lib, h) || !ends_with(lib->entry_key(h), tail))
            continue;
        if (found && lib->entry_key(*found) != lib->entry_key(h)) return std::nullopt;  // two keys answer
        // Only holders of the same key get here, so this is the usual choice of the last archive.
        if (!found || AssetLibrary::takes_over(*found, h)) found = h;
    }
    return found;
}

std::optional<EntryHandle> ClientFolder::find_by_name(Kind kind, std::string_view name,
                                                      std::string_view prefix) const {
    auto lib = library(kind);
    if (!lib) return std::nullopt;
    std::string n = eng::normalize_key(name);
    std::string p = eng::normalize_key(prefix);
    if (n.empty()) return std::nullopt;
    std::string tail = "/" + n;
    // The first key in key order (under the prefix, else any), then that key's answer among its
    // visible holders, which follow one another.
    std::optional<EntryHandle> preferred, first;
    // A chosen key is never exchanged for another; only a later archive's holder of that same key
    // replaces it.
    auto keep = [&](std::optional<EntryHandle>& chosen, EntryHandle h) {
        if (!chosen) chosen = h;
        else if (lib->entry_key(*chosen) == lib->entry_key(h) && AssetLibrary::takes_over(*chosen, h)) chosen = h;
    };
    for (EntryHandle h : lib->with_file_name(entry_file_name(n))) {
        const std::string& key = lib->entry_key(h);
        // Candidates come sorted by key, so once the preferred key has passed, none of its holders
        // can follow.
        if (preferred && lib->entry_key(*preferred) != key) break;
        if (!visible(*lib, h) || !ends_with(key, tail)) continue;
        // Unlike find, several matching keys are no ambiguity here: the first in key order wins,
        // and one under the prefix beats an earlier one outside it.
        if (starts_with(key, p)) keep(preferred, h);
        keep(first, h);
    }
    if (preferred) return preferred;
    if (first) return first;
    // A key equal to the whole name has no slash before it and fails the tail test, so it is
    // looked up here.
    return AssetLibrary::winner(lib->holders(n));
}

std::optional<EntryHandle> ClientFolder::find_loose(Kind kind, std::string_view key) const {
    auto lib = library(kind);
    if (!lib) return std::nullopt;
    std::string k = eng::normalize_key(key);
    if (auto exact = AssetLibrary::winner(lib->holders(k))) return exact;
    std::optional<EntryHandle> found;
    for (EntryHandle h : lib->with_loose_key(entry_without_extension(k))) {
        // Hidden entries are skipped before the ambiguity test, so a pack outside the scope cannot
        // make a name ambiguous.
        if (!visible(*lib, h)) continue;
        if (found && lib->entry_key(*found) != lib->entry_key(h)) return std::nullopt;  // two keys answer
        if (!found || AssetLibrary::takes_over(*found, h)) found = h;
    }
    return found;
}

std::string ClientFolder::entry_name(Kind kind, EntryHandle handle) const {
    auto lib = library(kind);
    // Returns a copy, because `lib` may be the last owner of the library and a reference could
    // outlive it.
    return lib ? lib->entry_key(handle) : std::string();
}

std::optional<std::vector<uint8_t>> ClientFolder::read(Kind kind, EntryHandle handle) const {
    auto lib = library(kind);
    if (!lib) return std::nullopt;
    auto r = lib->read(handle);
    if (!r) return std::nullopt;
    // A member of a local is not moved implicitly, so std::move avoids copying the bytes.
    return std::move(r.value);
}

std::optional<std::vector<uint8_t>> ClientFolder::read(Kind kind, std::string_view key) const {
    auto handle = find(kind, key);
    if (!handle) return std::nullopt;
    return read(kind, *handle);
}

bool ClientFolder::is_pack_archive(Kind kind, uint32_t archive) const {
    auto lib = library(kind);
    return lib && lib->is_pack_archive(archive);
}

}  // namespace kv1::data
