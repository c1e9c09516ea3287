#pragma once
// One asset kind's archives merged: base archives first, then the pack folder's. Immutable once
// built and shared by pointer, so any number of threads may look up and read at once.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Game/Data/Archives/archive.h"
#include "Game/Data/Archives/basics.h"

namespace kv1::data {

class AssetLibrary {
public:
    // The first `base_count` archives are the base game's, the rest come from packs.
    AssetLibrary(std::vector<std::shared_ptr<Archive>> archives, size_t base_count);

    const std::vector<std::shared_ptr<Archive>>& archives() const { return archives_; }
    size_t base_archive_count() const { return base_count_; }
    size_t entry_count() const { return by_key_.size(); }

    // A key held by several entries is no ambiguity: every lookup answers with the holder that
    // `takes_over` leaves standing, the one in the last archive holding the key.

    // The normalised key's holder.
    std::optional<EntryHandle> find(std::string_view key) const;
    // The same holder, or entry_not_found.
    ResultOf<EntryHandle> find_checked(std::string_view key) const;
    // The exact key, else the single key that equals it once both lose their extensions; empty
    // when two different keys do.
    std::optional<EntryHandle> find_loose(std::string_view key) const;
    // Entries whose key starts with the prefix and ends with the suffix (both normalised), by
    // key in byte order; an empty suffix matches every key.
    std::vector<std::pair<std::string, EntryHandle>> list(std::string_view prefix,
                                                          std::string_view suffix) const;
    // entry_not_found for a handle naming no entry; otherwise the archive's answer.
    ResultOf<std::vector<uint8_t>> read(EntryHandle handle) const;
    // The normalised key; an empty text for a handle naming no entry.
    const std::string& entry_key(EntryHandle handle) const;
    bool valid(EntryHandle handle) const;
    bool is_pack_archive(uint32_t archive) const { return archive >= base_count_ && archive < archives_.size(); }

    // Among holders of one key met in library order: true when `later` replaces `held` as the
    // answer. A later archive patches earlier ones; inside one archive the first record holding
    // the key stays (as Archive::find).
    static bool takes_over(EntryHandle held, EntryHandle later) {
        return handle_archive(later) != handle_archive(held);
    }
    // The answer among one key's holders in library order; empty for none.
    static std::optional<EntryHandle> winner(std::span<const EntryHandle> holders);

    // For the client folder's visibility rules. Every holder of the normalised key, in library
    // order; the entries whose file name is `name` (normalised), by key then library order;
    // the entries whose extension-less key is `key`, by key then library order.
    std::span<const EntryHandle> holders(const std::string& key) const;
    std::span<const EntryHandle> with_file_name(const std::string& name) const;
    std::span<const EntryHandle> with_loose_key(const std::string& key) const;

private:
    std::vector<std::shared_ptr<Archive>> archives_;
    size_t base_count_ = 0;
    std::vector<EntryHandle> by_key_;     // (key, library order)
    std::vector<EntryHandle> by_name_;    // (file name, key, library order)
    std::vector<EntryHandle> by_loose_;   // (key without extension, key, library order)
    std::vector<std::string> loose_keys_; // parallel to by_loose_
};

}  // namespace kv1::data
