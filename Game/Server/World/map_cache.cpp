// The map cache: builds on tasks of their own, once per name between resets; game types read on
// a task started with the folder; the pick for a starting room.
#include "Game/Server/World/map_cache.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "Engine/Core/clock.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Server/World/server_map.h"

namespace lkvs {

namespace {

// Used for "hotrandom" and as the last resort when no game types are known. pick_map compares
// these names exactly with the map keys, so the spelling and case must match.
const std::string kHotMaps[] = {"shanghai", "missile", "desertcamp", "satellite", "canyon"};

bool is_random(const std::string& name) { return name == "allrandom" || name == "hotrandom"; }

bool holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// xorshift64*, one step per draw; a zero state would stay zero, so it never is one.
const std::string& draw(const std::vector<std::string>& names, uint64_t& state) {
    // The caller keeps the state, so the same state and list give the same name, and each draw
    // moves the state on. The list must not be empty, because the modulo below would divide by
    // zero.
    uint64_t x = state != 0 ? state : 0x9E3779B97F4A7C15ull;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    // The upper 32 bits of the product choose the name: with 5 names, r = 13 gives index 3.
    const uint64_t r = (x * 0x2545F4914F6CDD1Dull) >> 32;
    return names[r % names.size()];
}

std::string path_text(const std::filesystem::path& p) { return eng::to_utf8(p.u16string()); }

template <class F>
bool ready(const F& future) {
    // A zero wait only asks for the status. It works because the tasks start with
    // std::launch::async; a deferred task would never report ready.
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

MapCache::MapCache() = default;

// The tasks use this object through their captured this, so they must have ended before its
// members go away.
MapCache::~MapCache() { drop_everything(); }

bool MapCache::set_data_folder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    // Running tasks read folder_ without the lock, so they are waited for before it changes. The
    // cached maps are dropped even if the new folder is then refused.
    drop_everything();
    if (!folder_.set_folder(folder)) {
        eng::log::print(eng::log::warn,
                        "Server: %s is not a Stonewatch data folder: no bots, everyone sent to everyone",
                        path_text(folder).c_str());
        if (has_folder_) start_types_task();  // the folder set before stays in use
        return false;
    }
    has_folder_ = true;
    eng::log::print(eng::log::info, "Server: maps from %s", path_text(folder).c_str());
    start_types_task();
    return true;
}

void MapCache::reset(const std::filesystem::path& pack_folder) {
    if (!has_folder_) return;
    drop_everything();
    folder_.set_pack_folder(pack_folder);
    start_types_task();
}

bool MapCache::has_data_folder() const { return has_folder_; }

void MapCache::drop_everything() {
    std::lock_guard lock(mutex_);
    // The flag makes the types task give up at its next map instead of reading the whole list. Map
    // builds have no such flag and are waited for to their end.
    stop_types_ = true;
    if (types_task_.valid()) types_task_.wait();
    types_task_ = {};
    for (auto& [name, future] : maps_) {
        // Waiting with the mutex held cannot deadlock, because build_map never takes it.
        if (future.valid()) future.wait();
    }
    maps_.clear();  // a match holding a map keeps it through its own pointer
    game_types_.clear();
    game_types_read_ = false;
    // Cleared only after the task has ended; left set, it would make the next types task return an
    // empty list at once.
    stop_types_ = false;
}

void MapCache::start_types_task() {
    std::lock_guard lock(mutex_);
    types_task_ = std::async(std::launch::async, [this] { return read_types_task(); });
}

std::vector<lkv::MapTraits> MapCache::read_types_task() {
    std::vector<lkv::MapTraits> types;
    for (const kv1::data::MapEntry& entry : kv1::data::list_maps(folder_)) {
        // The partial list is thrown away: whoever sets the flag also discards this task's result.
        if (stop_types_) return {};
        if (!entry.has_script) continue;
        if (auto map = kv1::data::load_map(folder_, entry.id, kv1::data::map_part_script, nullptr)) {
            types.push_back(lkv::MapTraits::of(*map));
        }
    }
    eng::log::print(eng::log::info, "Server: %zu maps' game types read", types.size());
    ++game_type_reads_;
    return types;
}

const std::vector<lkv::MapTraits>& MapCache::read_game_types() {
    std::lock_guard lock(mutex_);
    if (!game_types_read_ && types_task_.valid()) {
        // The task never takes the lock, so waiting under it is safe.
        game_types_ = types_task_.get();
        game_types_read_ = true;
    }
    return game_types_;
}

void MapCache::set_game_types(std::vector<lkv::MapTraits> types) {
    std::lock_guard lock(mutex_);
    if (types_task_.valid()) {
        // A task still running is stopped and its future dropped, so read_game_types cannot
        // replace the given list with the task's result later.
        stop_types_ = true;
        types_task_.wait();
        types_task_ = {};
        stop_types_ = false;
    }
    game_types_ = std::move(types);
    game_types_read_ = true;
}

size_t MapCache::map_count() const {
    std::lock_guard lock(mutex_);
    // Stays 0 until read_game_types has collected the task's result or set_game_types has stored a
    // list; this call does not wait for either.
    return game_types_.size();
}

// Never waits for a build: the first call for a name starts it and later calls look at the same
// entry. Null can mean still building, failed or no data folder; building() and refusal() tell
// these apart.
std::shared_ptr<const ServerMap> MapCache::get(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = maps_.find(name);
    if (it == maps_.end()) {
        if (!has_folder_) return nullptr;
        ++builds_started_;
        // A shared future can be read many times and copied, which wait() needs. The name is
        // captured by value because the task outlives this call.
        Future task = std::async(std::launch::async, [this, name] { return build_map(name); }).share();
        it = maps_.emplace(name, std::move(task)).first;
    }
    if (!ready(it->second)) return nullptr;
    return it->second.get().map;
}

bool MapCache::building(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto it = maps_.find(name);
    return it != maps_.end() && !ready(it->second);
}

std::string MapCache::refusal(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto it = maps_.find(name);
    // Empty for a name never asked for, one still building and one that was built; only a finished
    // failure has text.
    if (it == maps_.end() || !ready(it->second)) return {};
    return it->second.get().error;
}

// Takes no lock itself; pick_map calls it with mutex_ already held.
bool MapCache::failed(const std::string& name) const {
    const auto it = maps_.find(name);
    return it != maps_.end() && ready(it->second) && !it->second.get().map;
}

void MapCache::insert(std::string name, std::shared_ptr<const ServerMap> map) {
    std::promise<Built> done;
    Built built;
    // The test must come before the move below, which leaves map null and would mark every
    // inserted map as failed.
    built.error = map ? "" : "cannot be built";
    built.map = std::move(map);
    done.set_value(std::move(built));
    std::lock_guard lock(mutex_);
    auto it = maps_.find(name);
    // A build already running under this name is finished first, then its result is replaced.
    if (it != maps_.end() && it->second.valid()) it->second.wait();
    maps_[std::move(name)] = done.get_future().share();
}

std::shared_ptr<const ServerMap> MapCache::wait(const std::string& name, double seconds) {
    // get() also starts the build if nobody has asked for the map yet.
    if (auto map = get(name)) return map;
    Future future;
    {
        std::lock_guard lock(mutex_);
        const auto it = maps_.find(name);
        if (it == maps_.end()) return nullptr;
        // The future is copied out so that the long wait below runs without the lock and other
        // callers are not held up. A timeout returns null, but the build goes on and a later call
        // can pick it up.
        future = it->second;
    }
    const auto span = std::chrono::duration<double>(std::max(0.0, seconds));
    if (future.wait_for(span) != std::future_status::ready) return nullptr;
    return future.get().map;
}

MapCache::Built MapCache::build_map(const std::string& name) {
    Built out;
    const double t0 = eng::clock_seconds();
    auto refuse = [&](std::string why) {
        eng::log::print(eng::log::warn, "Server map %s: %s", name.c_str(), why.c_str());
        out.error = std::move(why);
        // out is captured by reference, so without the move the return would copy it.
        return std::move(out);
    };
    std::string error;
    std::optional<kv1::data::Map> map =
        kv1::data::load_map(folder_, name, kv1::data::map_part_collision | kv1::data::map_part_script, &error);
    if (!map) return refuse(error.empty() ? "the map does not load" : error);

    std::shared_ptr<ServerMap> built = make_server_map(*map);
    // Releases the loaded map before the grid build, so the two do not take up memory together.
    map.reset();
    built->name = name;
    // Without a floor a match would drop everyone forever: played as a map without a server map.
    if (built->collision.empty()) return refuse("no usable collision triangles");
    const double t1 = eng::clock_seconds();
    built->nav.build(built->collision, lkv::MoveParams{}, built->bounds_min, built->bounds_max, 250000);

    eng::log::print(eng::log::info,
                    "Server map %s: %zu triangles (%zu seen through), %zu spawns, nav %zu cells of %.0f cm (%zu in "
                    "the largest region) in %.0f + %.0f ms",
                    name.c_str(), built->collision.triangles().size(),
                    built->collision.triangles().size() - built->sight.triangles().size(), built->spawns.size(),
                    built->nav.nodes.size(), double(built->nav.cell), size_t(built->nav.stats.largest_region),
                    (t1 - t0) * 1000, built->nav.stats.build_ms);
    out.map = std::move(built);
    return out;
}

bool MapCache::known_map(const std::string& name) {
    const std::vector<lkv::MapTraits>& types = read_game_types();
    // An empty list means the game types are unknown, not that no map exists, so every name
    // passes.
    if (types.empty() || is_random(eng::to_lower(name))) return true;
    return std::any_of(types.begin(), types.end(), [&](const lkv::MapTraits& t) { return eng::iequals(t.key, name); });
}

std::string MapCache::pick_map(uint8_t mode, const std::string& requested, uint64_t& state,
                               const lkv::GamesConfig& games, const std::vector<std::string>& channel_maps) {
    // read_game_types locks mutex_ itself, so it has to be called before the lock below.
    const std::vector<lkv::MapTraits>& types = read_game_types();
    std::lock_guard lock(mutex_);
    // A map whose build failed is as good as switched off until the next reset.
    auto usable = [&](const std::string& name) { return games.map_on(name) && !failed(name); };

    // Without game types the mode cannot be checked, so only the switches, failed builds and the
    // channel's list decide.
    if (types.empty()) {
        if (!is_random(requested) && usable(requested) && (channel_maps.empty() || holds(channel_maps, requested))) {
            return requested;
        }
        std::vector<std::string> candidates;
        for (const std::string& name : channel_maps) {
            if (usable(name) && !is_random(name)) candidates.push_back(name);
        }
        // The channel's list left nothing usable, so the hot maps stand in, even though the
        // channel does not list them.
        if (candidates.empty()) {
            for (const std::string& name : kHotMaps) {
                if (usable(name)) candidates.push_back(name);
            }
        }
        if (candidates.empty()) return {};
        return draw(candidates, state);
    }

    std::vector<std::string> fitting, allowed;
    for (const lkv::MapTraits& t : types) {
        if (!lkv::mode_fits_map(mode, t) || !usable(t.key)) continue;
        fitting.push_back(t.key);
        if (channel_maps.empty() || holds(channel_maps, t.key)) allowed.push_back(t.key);
    }
    // A channel whose maps all fail the mode or are switched off gives way to every fitting map.
    // If it lists only canyon, and just missile and satellite fit, the choice is between those
    // two.
    if (allowed.empty()) allowed = fitting;
    if (allowed.empty()) return {};

    if (requested == "hotrandom") {
        std::vector<std::string> hot;
        for (const std::string& name : kHotMaps) {
            if (holds(allowed, name)) hot.push_back(name);
        }
        // The return value is a copy, so it outlives the local list that draw refers into.
        if (!hot.empty()) return draw(hot, state);
        return draw(allowed, state);
    }
    if (requested == "allrandom") return draw(allowed, state);
    if (holds(allowed, requested)) return requested;
    // Switched on but not playable here: the same settings give the same map.
    if (games.map_on(requested)) return allowed.front();
    // Reached when the requested map is switched off: a random allowed map takes its place.
    return draw(allowed, state);
}

}  // namespace lkvs
