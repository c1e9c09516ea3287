/*
 * Merges opened archives into one searchable set. The constructor sorts handles to every entry by
 * full key, by file name and by key without extension, and the lookups are binary searches over
 * those vectors. Every sort is stable and starts from library order, so among equal keys the later
 * archives come last, which winner relies on. Returned spans point into these vectors and last
 * only as long as the library.
 */
#include "Game/Data/Archives/asset_library.h"

#include <algorithm>

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"

namespace kv1::data {

namespace {

// entry_key returns a reference, so a bad handle needs an empty string that outlives the call.
const std::string& empty_key() {
    static const std::string empty;
    return empty;
}

// The view points into `key`, which must outlive it. "one/wall.dds" gives "wall.dds"; a key
// without a slash comes back whole.
std::string_view file_name_of(const std::string& key) {
    size_t slash = key.rfind('/');
    return slash == std::string::npos ? std::string_view(key) : std::string_view(key).substr(slash + 1);
}

}  // namespace

AssetLibrary::AssetLibrary(std::vector<std::shared_ptr<Archive>> archives, size_t base_count) {
    for (size_t i = 0; i < archives.size(); ++i) {
        if (!archives[i]) continue;
        // base_count counts positions in the incoming list, nulls included, while the member
        // counts only archives kept. For {A, null, B, C} with base_count 2 it ends as 1, so B at
        // index 1 is the first pack archive.
        if (i < base_count) ++base_count_;
        archives_.push_back(std::move(archives[i]));
    }
    for (uint32_t a = 0; a < archives_.size(); ++a) {
        for (uint32_t e = 0; e < archives_[a]->entry_count(); ++e) by_key_.push_back(make_entry_handle(a, e));
    }
    // by_key_ starts in library order, so stable sorts keep library order among equals.
    std::stable_sort(by_key_.begin(), by_key_.end(),
                     [&](EntryHandle a, EntryHandle b) { return entry_key(a) < entry_key(b); });
    // Sorting a copy already ordered by key makes the key the tie-breaker among equal file names.
    by_name_ = by_key_;
    std::stable_sort(by_name_.begin(), by_name_.end(), [&](EntryHandle a, EntryHandle b) {
        return file_name_of(entry_key(a)) < file_name_of(entry_key(b));
    });
    std::vector<std::pair<std::string, EntryHandle>> loose;
    loose.reserve(by_key_.size());
    for (EntryHandle h : by_key_) loose.emplace_back(entry_without_extension(entry_key(h)), h);
    std::stable_sort(loose.begin(), loose.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    by_loose_.reserve(loose.size());
    loose_keys_.reserve(loose.size());
    // Split into two parallel vectors so that with_loose_key can search the texts and return a
    // contiguous span of handles.
    for (auto& [k, h] : loose) {
        loose_keys_.push_back(std::move(k));
        by_loose_.push_back(h);
    }
}

bool AssetLibrary::valid(EntryHandle handle) const {
    uint32_t a = handle_archive(handle);
    // The archive index is tested first because the entry count is read through it.
    return a < archives_.size() && handle_entry(handle) < archives_[a]->entry_count();
}

const std::string& AssetLibrary::entry_key(EntryHandle handle) const {
    if (!valid(handle)) return empty_key();
    return archives_[handle_archive(handle)]->entries()[handle_entry(handle)].key;
}

std::span<const EntryHandle> AssetLibrary::holders(const std::string& key) const {
    // equal_range calls the comparison with the handle on either side, so the branch is picked by
    // argument type.
    auto [lo, hi] = std::equal_range(by_key_.begin(), by_key_.end(), key, [&](const auto& x, const auto& y) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, EntryHandle>) return entry_key(x) < y;
        else return x < entry_key(y);
    });
    return {lo, hi};
}

std::span<const EntryHandle> AssetLibrary::with_file_name(const std::string& name) const {
    std::string_view n = name;
    auto [lo, hi] = std::equal_range(by_name_.begin(), by_name_.end(), n, [&](const auto& x, const auto& y) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, EntryHandle>) return file_name_of(entry_key(x)) < y;
        else return x < file_name_of(entry_key(y));
    });
    return {lo, hi};
}

std::span<const EntryHandle> AssetLibrary::with_loose_key(const std::string& key) const {
    auto lo = std::lower_bound(loose_keys_.begin(), loose_keys_.end(), key);
    auto hi = std::upper_bound(lo, loose_keys_.end(), key);
    // Positions found in loose_keys_ hold for by_loose_ too; an absent key gives lo == hi and an
    // empty span.
    return std::span<const EntryHandle>(by_loose_).subspan(size_t(lo - loose_keys_.begin()), size_t(hi - lo));
}

// Needs library order: for holders in archives 0, 0, 2, 2 the answer moves from the first to the
// third and stays there.
std::optional<EntryHandle> AssetLibrary::winner(std::span<const EntryHandle> holders) {
    std::optional<EntryHandle> found;
    for (EntryHandle h : holders) {
        if (!found || takes_over(*found, h)) found = h;
    }
    return found;
}

std::optional<EntryHandle> AssetLibrary::find(std::string_view key) const {
    return winner(holders(eng::normalize_key(key)));
}

ResultOf<EntryHandle> AssetLibrary::find_checked(std::string_view key) const {
    auto h = find(key);
    if (!h) return Result::entry_not_found;
    return *h;
}

std::optional<EntryHandle> AssetLibrary::find_loose(std::string_view key) const {
    std::string k = eng::normalize_key(key);
    if (auto exact = winner(holders(k))) return exact;
    auto c = with_loose_key(entry_without_extension(k));
    if (c.empty()) return std::nullopt;
    // Candidates are sorted by key: one key (perhaps in several archives) or ambiguity.
    if (entry_key(c.front()) != entry_key(c.back())) return std::nullopt;
    return winner(c);
}

std::vector<std::pair<std::string, EntryHandle>> AssetLibrary::list(std::string_view prefix,
                                                                     std::string_view suffix) const {
    std::string p = eng::normalize_key(prefix);
    std::string s = eng::normalize_key(suffix);
    std::vector<std::pair<std::string, EntryHandle>> out;
    // Keys sharing a prefix form one run starting at the first key not below it, so the first
    // mismatch ends the walk.
    auto it = std::lower_bound(by_key_.begin(), by_key_.end(), p,
                               [&](EntryHandle h, const std::string& x) { return entry_key(h) < x; });
    for (; it != by_key_.end(); ++it) {
        const std::string& key = entry_key(*it);
        if (key.compare(0, p.size(), p) != 0) break;
        // The size test keeps the unsigned subtraction from wrapping.
        if (key.size() >= s.size() && key.compare(key.size() - s.size(), s.size(), s) == 0)
            out.emplace_back(key, *it);
    }
    return out;
}

ResultOf<std::vector<uint8_t>> AssetLibrary::read(EntryHandle handle) const {
    if (!valid(handle)) return Result::entry_not_found;
    return archives_[handle_archive(handle)]->read(handle_entry(handle));
}

}  // namespace kv1::data
