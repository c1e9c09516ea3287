/*
 * Keeps the installed weapons, forces, parts and maps as a read-only snapshot with its lookup
 * indexes, and swaps in a whole new snapshot on each install. Lookups take the current snapshot
 * under the mutex, search it without the lock and return a pointer into it, or null when nothing
 * matches. The free functions at the end do the same on whichever registry is bound to the calling
 * thread.
 */
#include "Game/Rules/pack_registry.h"

#include <algorithm>
#include <unordered_map>

namespace lkv::pack {

struct Registry::Installed {
    Set set;
    std::unordered_map<uint16_t, size_t> part_at;
    int16_t force_at[256];
    // These views hold no text of their own, so the records they were built from must stay
    // unchanged while the indexes are in use.
    std::unordered_map<std::string_view, size_t> weapon_named, force_named, part_named, map_at;

    explicit Installed(Set&& s) : set(std::move(s)) {
        // Sorting comes before indexing because the maps store positions. Being stable, it keeps
        // weapons with equal numbers in their given order, so the binary search lands on the
        // first.
        std::stable_sort(set.weapons.begin(), set.weapons.end(),
                         [](const WeaponDef& a, const WeaponDef& b) { return a.number < b.number; });
        std::fill(std::begin(force_at), std::end(force_at), static_cast<int16_t>(-1));
        // The first record of a number or key wins, as a scan in registry order would find it.
        for (size_t i = 0; i < set.forces.size(); ++i) {
            int16_t& slot = force_at[set.forces[i].number];
            // Position 0 is valid, so -1 marks a free slot. The emplace calls likewise leave an
            // existing key alone.
            if (slot < 0) slot = static_cast<int16_t>(i);
            force_named.emplace(set.forces[i].code, i);
        }
        for (size_t i = 0; i < set.parts.size(); ++i) {
            part_at.emplace(set.parts[i].number, i);
            part_named.emplace(set.parts[i].code, i);
        }
        for (size_t i = 0; i < set.weapons.size(); ++i) weapon_named.emplace(set.weapons[i].code, i);
        for (size_t i = 0; i < set.maps.size(); ++i) map_at.emplace(set.maps[i].id, i);
    }
};

// Starting with an empty set means lookups never meet a null snapshot.
Registry::Registry() : current_(std::make_shared<const Installed>(Set{})) {}
Registry::~Registry() = default;

void Registry::install(Set&& set) {
    // Built before locking, so readers wait only for the swap and a throw here leaves the old
    // content in place.
    auto next = std::make_shared<const Installed>(std::move(set));
    std::lock_guard<std::mutex> lock(mutex_);
    // Lookups hand out raw pointers into this snapshot, so it is set aside instead of dropped.
    retired_.push_back(std::move(current_));
    current_ = std::move(next);
}

void Registry::reset() { install(Set{}); }

std::shared_ptr<const Registry::Installed> Registry::current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

bool Registry::empty() const {
    auto c = current();
    return c->set.weapons.empty() && c->set.forces.empty() && c->set.parts.empty() &&
           c->set.maps.empty();
}

std::shared_ptr<const Registry::Set> Registry::content() const {
    auto c = current();
    // The result points at the set but shares ownership of the whole snapshot, so the set outlives
    // later installs while the caller holds it.
    return std::shared_ptr<const Set>(c, &c->set);
}

std::string Registry::text() const { return current()->set.text; }

const WeaponDef* Registry::weapon(int16_t number) const {
    auto c = current();
    const auto& list = c->set.weapons;
    auto it = std::lower_bound(list.begin(), list.end(), number,
                               [](const WeaponDef& w, int16_t n) { return w.number < n; });
    // lower_bound gives the first number not below the wanted one. Among 3, 7 and 12, a search for
    // 8 stops at 12, so equality must still be checked.
    return it != list.end() && it->number == number ? &*it : nullptr;
}

const ForceDef* Registry::force(uint8_t number) const {
    auto c = current();
    const int16_t at = c->force_at[number];
    return at < 0 ? nullptr : &c->set.forces[static_cast<size_t>(at)];
}

const PartDef* Registry::part(uint16_t number) const {
    auto c = current();
    auto it = c->part_at.find(number);
    return it == c->part_at.end() ? nullptr : &c->set.parts[it->second];
}

const MapDef* Registry::map(std::string_view id) const {
    auto c = current();
    auto it = c->map_at.find(id);
    return it == c->map_at.end() ? nullptr : &c->set.maps[it->second];
}

const WeaponDef* Registry::weapon_named(std::string_view key) const {
    auto c = current();
    auto it = c->weapon_named.find(key);
    return it == c->weapon_named.end() ? nullptr : &c->set.weapons[it->second];
}

const ForceDef* Registry::force_named(std::string_view key) const {
    auto c = current();
    auto it = c->force_named.find(key);
    return it == c->force_named.end() ? nullptr : &c->set.forces[it->second];
}

const PartDef* Registry::part_named(std::string_view key) const {
    auto c = current();
    auto it = c->part_named.find(key);
    return it == c->part_named.end() ? nullptr : &c->set.parts[it->second];
}

namespace {

thread_local Registry* t_bound = nullptr;

}  // namespace

Registry& registry() {
    if (t_bound) return *t_bound;
    // Threads that work for no owner see nothing rather than someone else's packs.
    thread_local Registry unbound;
    return unbound;
}

// The binding doesn't own the registry, which must outlive it. Pass the returned pointer back to
// restore the earlier binding, or null to unbind.
Registry* bind_registry(Registry* r) {
    Registry* previous = t_bound;
    t_bound = r;
    return previous;
}

const WeaponDef* weapon_by_number(int16_t number) { return registry().weapon(number); }
const ForceDef* force_by_number(uint8_t number) { return registry().force(number); }
const PartDef* part_by_number(uint16_t number) { return registry().part(number); }
const MapDef* map_by_id(std::string_view id) { return registry().map(id); }
const WeaponDef* weapon_by_name(std::string_view key) { return registry().weapon_named(key); }
const ForceDef* force_by_name(std::string_view key) { return registry().force_named(key); }
const PartDef* part_by_name(std::string_view key) { return registry().part_named(key); }

}  // namespace lkv::pack
