#pragma once
// The server's maps: built from the Stonewatch client folder (and the packs' lay-out) on tasks of
// their own, once per name, and handed to matches read-only. The server thread never waits for a
// build; the list of every map's mode traits is read on a task started with the folder.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Rules/channels.h"
#include "Game/Rules/modes.h"

namespace lkvs {

struct ServerMap;

class MapCache {
public:
    MapCache();
    // Waits for builds under way: each holds the cache.
    ~MapCache();
    MapCache(const MapCache&) = delete;
    MapCache& operator=(const MapCache&) = delete;

    // False for an empty path (silently) or a folder that is not a Stonewatch data folder. On
    // success the game types start being read on a task. Not while the server thread runs.
    bool set_data_folder(const std::filesystem::path& folder);
    // The packs' lay-out changed (empty: unmounted): waits for builds, forgets every map and the
    // game types, remounts, and starts reading the game types again. Nothing without a folder.
    void reset(const std::filesystem::path& pack_folder);
    bool has_data_folder() const;
    const kv1::data::ClientFolder& client_folder() const { return folder_; }

    // The prepared map of that name; null while it builds, when it cannot be built, or without a
    // data folder. The first call for a name starts its build; never waits for one.
    std::shared_ptr<const ServerMap> get(const std::string& name);
    // A build of that name is under way: worth waiting for (a failed one is not).
    bool building(const std::string& name) const;
    // Why a name's build failed; empty while it has not (or has not yet) failed.
    std::string refusal(const std::string& name);
    // Every map's traits with a world script, in map-list order. Waits only for the reading
    // task when it has not finished.
    const std::vector<lkv::MapTraits>& read_game_types();
    // The map to play for a starting room; empty when none can host the mode. `state` is the
    // caller's draw state, advanced by every draw (never 0).
    std::string pick_map(uint8_t mode, const std::string& requested, uint64_t& state,
                         const lkv::GamesConfig& games, const std::vector<std::string>& channel_maps);
    // A name a room may ask for: a random pick or a map of the game types, in any case. Every name
    // passes while no game type is known (no data folder: the caller's maps are served as named).
    bool known_map(const std::string& name);
    // The game types held so far (read or set), without waiting.
    size_t map_count() const;

    // Tests and the simulator. A map built by the caller (null: a name that cannot be built);
    // replaces a build of that name, waiting for it.
    void insert(std::string name, std::shared_ptr<const ServerMap> map);
    // Game types as if read; the reading task, if any, is dropped.
    void set_game_types(std::vector<lkv::MapTraits> types);
    // Starts the build when needed and waits for it up to `seconds`; null when it failed or is
    // not done by then.
    std::shared_ptr<const ServerMap> wait(const std::string& name, double seconds);
    // Builds started since construction and game-type reads finished (inserts count for neither).
    uint32_t builds_started() const { return builds_started_.load(); }
    uint32_t game_type_reads() const { return game_type_reads_.load(); }

    // A build task's body: loads the map (collision and world script) and prepares it; null and
    // the reason when it cannot be built.
    struct Built {
        std::shared_ptr<const ServerMap> map;
        std::string error;
    };
    Built build_map(const std::string& name);

private:
    using Future = std::shared_future<Built>;

    // Every map with a world script, loaded for its traits; stops early when told to.
    std::vector<lkv::MapTraits> read_types_task();
    // Waits for every build and for the game-types task (told to stop), then forgets them.
    // Takes `mutex_` itself.
    void drop_everything();
    void start_types_task();
    // Ready and failed (a null map): later picks skip it.
    bool failed(const std::string& name) const;

    kv1::data::ClientFolder folder_;
    bool has_folder_ = false;  // written only while the server thread is not running
    mutable std::mutex mutex_;
    std::vector<lkv::MapTraits> game_types_;
    bool game_types_read_ = false;
    std::map<std::string, Future> maps_;
    std::future<std::vector<lkv::MapTraits>> types_task_;
    std::atomic<bool> stop_types_{false};
    std::atomic<uint32_t> builds_started_{0};
    std::atomic<uint32_t> game_type_reads_{0};
};

}  // namespace lkvs
