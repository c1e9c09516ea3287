#pragma once
// Content added by packs. Each owner (the App, each game server) has its own registry and binds it
// to the threads that work for it; every lookup uses the registry bound to the calling thread, so
// a local server never sees the client's packs or another server's.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Rules/forces.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/weapons.h"

namespace lkv::pack {

struct MapDef {
    std::string id;  // "x-<pack>-<name>"
    std::string pack;
    std::string title;
    std::string folder;
    bool night = false;
};

class Registry {
public:
    struct Set {
        std::vector<WeaponDef> weapons;  // sorted by number
        std::vector<ForceDef> forces;
        std::vector<PartDef> parts;
        std::vector<MapDef> maps;
        std::string text;  // the manifest id
    };

    Registry();
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Makes the set this registry's content. Records of earlier content stay valid for the
    // registry's lifetime, since lookups hand out plain pointers.
    void install(Set&& set);
    void reset();
    bool empty() const;  // no weapons, forces, parts or maps
    // The current content, whole; never null. Stays valid while held.
    std::shared_ptr<const Set> content() const;
    std::string text() const;  // the mounted manifest id, "" when none

    const WeaponDef* weapon(int16_t number) const;
    const ForceDef* force(uint8_t number) const;
    const PartDef* part(uint16_t number) const;
    const MapDef* map(std::string_view id) const;
    const WeaponDef* weapon_named(std::string_view key) const;
    const ForceDef* force_named(std::string_view key) const;
    const PartDef* part_named(std::string_view key) const;

private:
    struct Installed;
    std::shared_ptr<const Installed> current() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const Installed> current_;
    std::vector<std::shared_ptr<const Installed>> retired_;
};

// The registry bound to the calling thread; a thread that bound none gets an empty one of its own.
Registry& registry();
// Binds a registry to the calling thread (null unbinds) and returns the one bound before.
Registry* bind_registry(Registry* registry);

// Binds for a scope, restoring the earlier binding at its end.
class ThreadBinding {
public:
    explicit ThreadBinding(Registry& registry) : previous_(bind_registry(&registry)) {}
    ~ThreadBinding() { bind_registry(previous_); }
    ThreadBinding(const ThreadBinding&) = delete;
    ThreadBinding& operator=(const ThreadBinding&) = delete;

private:
    Registry* previous_;
};

// Lookups in the calling thread's registry.
const WeaponDef* weapon_by_number(int16_t number);
const ForceDef* force_by_number(uint8_t number);
const PartDef* part_by_number(uint16_t number);
const MapDef* map_by_id(std::string_view id);
// Keys "x:<pack>:<name>", compared byte for byte.
const WeaponDef* weapon_by_name(std::string_view key);
const ForceDef* force_by_name(std::string_view key);
const PartDef* part_by_name(std::string_view key);

}  // namespace lkv::pack
