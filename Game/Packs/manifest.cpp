/*
 * Merges the definitions of an ordered list of packs into one JSON manifest, and reads such a
 * manifest back into typed weapons, forces, parts and maps. Writing gives out numbers from
 * counters that run on across packs, so the order of the packs decides every number. Reading
 * checks the format and the section sizes first, then each entry: some values out of range refuse
 * the manifest, others are clamped. Forces are read before parts, because a part may name a force
 * of the same manifest by its code. The first refused entry ends the reading.
 */
#include "Game/Packs/manifest.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "Engine/Core/error.h"
#include "Engine/Core/strings.h"
#include "Game/Packs/definitions.h"
#include "Game/Packs/pack.h"

namespace lkv::pack {

namespace {

using eng::json::Value;

// write_manifest starts its counters at the first number of each range, and the readers refuse an
// id outside it, so both sides must change together.
constexpr uint64_t kFirstWeapon = 0x8000;
constexpr uint64_t kLastWeapon = 0xFFFE;
constexpr uint64_t kFirstForce = 128;
constexpr uint64_t kLastForce = 254;
constexpr uint64_t kFirstPart = 0xC000;
constexpr uint64_t kLastPart = 0xFFFE;
// Entries a manifest may carry, one short of the number ranges for weapons and parts.
constexpr size_t kMostWeapons = 32766;
// Forces may fill their range, since 128 to 254 is 127 numbers. The weapon range holds 32767 and
// the part range 16383, each one more than its limit here.
constexpr size_t kMostForces = 127;
constexpr size_t kMostParts = 16382;

// A JSON element that is no object still takes the numbering members, so it becomes one.
Value entry_copy(const Value& element) {
    return element.is_object() ? element.copy() : Value::object();
}

// The counter belongs to the caller and runs on from pack to pack: if the first pack has two
// weapons they get 32768 and 32769, and the next pack starts at 32770. No upper limit is applied
// here; read_manifest compares the section sizes with the limits.
void add_numbered(const Value& section, std::string_view pack_id, uint64_t& counter, Value& out) {
    if (!section.is_array()) return;
    for (const Value& element : section.elements) {
        Value entry = entry_copy(element);
        const std::string name = element.get("name").as_string();
        entry["id"] = Value(static_cast<unsigned long long>(counter));
        entry["code"] = Value("x:" + std::string(pack_id) + ":" + name);
        entry["pack"] = Value(pack_id);
        out.push(std::move(entry));
        ++counter;
    }
}

// Maps are known by text, not by number: map "dock" of pack "alpha" becomes "x-alpha-dock".
// read_map takes at most 32 characters, and the fixed ones use three, which leaves 29 for pack id
// and name together.
void add_maps(const Value& section, std::string_view pack_id, Value& out) {
    if (!section.is_array()) return;
    for (const Value& element : section.elements) {
        Value entry = entry_copy(element);
        const std::string name = element.get("name").as_string();
        entry["id"] = Value("x-" + std::string(pack_id) + "-" + name);
        entry["pack"] = Value(pack_id);
        out.push(std::move(entry));
    }
}

using eng::fail;

// Decimal members as the definitions rules read them.
float decimal(const Value& object, std::string_view key, float def) { return float_member(object, key, def); }

float decimal_clamped(const Value& object, std::string_view key, float def, float lo, float hi) {
    return std::clamp(decimal(object, key, def), lo, hi);
}

int64_t count_clamped(const Value& object, std::string_view key, int64_t def, int64_t lo, int64_t hi) {
    return std::clamp(object.get(key).as_int(def), lo, hi);
}

// Values below 2 become 1; a price past 32 bits is held at the largest one rather than wrapped.
uint32_t price_of(const Value& entry) {
    const int64_t p = entry.get("price").as_int(1);
    if (p < 2) return 1;
    return static_cast<uint32_t>(std::min<int64_t>(p, std::numeric_limits<uint32_t>::max()));
}

std::string text(const Value& entry, std::string_view key) { return entry.get(key).as_string(); }

// The display title: "title", else the entry's fallback, cut to `max` printable bytes.
std::string title_of(const Value& entry, std::string_view fallback, size_t max) {
    return eng::clean_text(entry.get("title").as_string(fallback), max);
}

size_t section_size(const Value& manifest, std::string_view key) {
    const Value& v = manifest.get(key);
    return v.is_array() ? v.elements.size() : 0;
}

// Returns a reference, so a section that is missing or no array needs a list that outlives the
// call; hence the static empty one. Otherwise the list belongs to the manifest, which must stay
// alive while it is walked.
const eng::json::List<Value>& section(const Value& manifest, std::string_view key) {
    static const eng::json::List<Value> none;
    const Value& v = manifest.get(key);
    return v.is_array() ? v.elements : none;
}

// Members of a block of decimals, each keeping the block's default when missing.
template <class Block>
void read_floats(const Value& object, Block& block,
                 std::initializer_list<std::pair<std::string_view, float Block::*>> members) {
    for (const auto& [key, field] : members) block.*field = decimal(object, key, block.*field);
}

// Grip 8 is the gap: 1 to 7, 9 and 10 pass.
bool grip_allowed(int64_t grip) { return (grip >= 1 && grip <= 7) || grip == 9 || grip == 10; }

// Two policies meet here. Pellets, rpm, damage, blast radius, move speed and grip refuse the
// weapon when out of range, while magazine, reserve, reload, draw and grenade are pulled to the
// nearest limit: rpm 1201 fails the manifest, but a magazine of 500 becomes 300. On failure w may
// be partly filled, and the caller drops it.
bool read_weapon(const Value& e, WeaponDef& w, std::string* error) {
    const uint64_t id = e.get("id").as_uint(0);
    if (id < kFirstWeapon || id > kLastWeapon)
        return fail(error, "a pack weapon with a base weapon's number (NM-4)");
    // A missing class reads as -1 and is refused, so class 0 has to be stated.
    const int64_t weapon_class = e.get("class").as_int(-1);
    if (weapon_class < 0 || weapon_class > 7) return fail(error, "a pack weapon of no class");

    const std::string code = text(e, "code");
    const int64_t pellets = e.get("pellets").as_int(1);
    const float rpm = decimal(e, "rpm", 600);
    const float damage = decimal(e, "damage", 30);
    const float blast_radius = decimal(e, "blast_radius", 0);
    const float move_speed = decimal(e, "move_speed", 0.95f);
    // Written as conditions that must hold, not as limits exceeded: a NaN makes its comparison
    // false and the weapon is refused.
    const bool in_bounds = pellets >= 1 && pellets <= 16 && rpm >= 1 && rpm <= 1200 && damage >= 0 &&
                           damage <= 500 && blast_radius >= 0 && blast_radius <= 2000 &&
                           move_speed > 0 && move_speed <= 1.5f;
    const int64_t grip = e.get("grip").as_int(2);
    if (!in_bounds || !grip_allowed(grip)) return fail(error, "a pack weapon out of bounds (§11.5): " + code);

    w = WeaponDef{};
    // The range check above makes the narrowing exact. As a signed 16-bit value 0x8000 is -32768
    // and 0xFFFE is -2, so pack weapons have negative numbers here.
    w.number = static_cast<int16_t>(static_cast<uint16_t>(id));
    w.weapon_class = static_cast<uint8_t>(weapon_class);
    w.slot = slot_of_class(w.weapon_class);
    w.pellets = static_cast<uint8_t>(pellets);
    w.rpm = rpm;
    w.damage = damage;
    w.blast_radius = blast_radius;
    w.move_speed = move_speed;
    w.grip = static_cast<uint8_t>(grip);
    w.code = code;
    w.model = text(e, "model");
    // The size test makes sure there are five characters to compare. "base:rifle" is stored as
    // "rifle"; a model without the prefix stays as written.
    if (w.model.size() > 4 && w.model.compare(0, 5, "base:") == 0) w.model.erase(0, 5);
    // The base weapon is looked up once and used twice: its own model name is stored as "like",
    // and its "carried" is the fallback further down.
    const WeaponDef* like = weapon_by_model(text(e, "like"));
    if (!like) return fail(error, "a pack weapon like no base weapon: " + code);
    w.like = like->model;
    w.title = title_of(e, text(e, "name"), 32);
    w.price = price_of(e);
    w.sale = true;
    w.head = decimal(e, "head", 4);
    w.leg = decimal(e, "leg", 0.75f);
    w.range = decimal(e, "range", 9000);
    w.falloff_start = decimal(e, "falloff_start", 3000);
    w.falloff_min = decimal(e, "falloff_min", 0.7f);
    w.automatic = e.get("automatic").as_bool(true);
    w.magazine = static_cast<uint16_t>(count_clamped(e, "magazine", 30, 0, 300));
    w.reserve = static_cast<uint16_t>(count_clamped(e, "reserve", 90, 0, 999));
    w.reload = decimal_clamped(e, "reload", 2.4f, 0.1f, 10);
    w.draw = decimal_clamped(e, "draw", 0.55f, 0.05f, 5);

    // w was reset above, so a member missing from "spread" or "recoil" keeps the starting value
    // its struct gives it.
    read_floats(e.get("spread"), w.spread,
                {{"stand", &WeaponSpread::stand}, {"crouch", &WeaponSpread::crouch}, {"move", &WeaponSpread::move},
                 {"move_rate", &WeaponSpread::move_rate}, {"per_shot", &WeaponSpread::per_shot},
                 {"max", &WeaponSpread::max}, {"recover", &WeaponSpread::recover}, {"run", &WeaponSpread::run},
                 {"air", &WeaponSpread::air}, {"walk", &WeaponSpread::walk}});
    read_floats(e.get("recoil"), w.recoil,
                {{"up", &WeaponRecoil::up}, {"up_max", &WeaponRecoil::up_max}, {"side", &WeaponRecoil::side},
                 {"recover", &WeaponRecoil::recover}, {"side_max", &WeaponRecoil::side_max}});

    // Asks whether the member is present, not whether it is empty: a weapon can state an empty
    // "carried" and keep it, and only one that leaves it out takes the base weapon's.
    w.carried = e.has("carried") ? text(e, "carried") : like->carried;
    const Value& scope = e.get("scope");
    w.scope.zoom = decimal(scope, "zoom", 0);
    w.scope.picture = text(scope, "image");
    w.scope.move = decimal(scope, "move", 1.5f);
    w.grenade = static_cast<uint8_t>(count_clamped(e, "grenade", 0, 0, 4));
    w.fuse = decimal(e, "fuse", 0);
    w.melee_range = decimal(e, "melee_range", 0);
    return true;
}

// Ids from 128 to 254 fit the 8-bit number unchanged. "art" must name a known force, whose own
// code is stored; the bonuses are clamped instead of refused, so a speed of 2 becomes 1.04.
bool read_force(const Value& e, ForceDef& f, std::string* error) {
    const uint64_t id = e.get("id").as_uint(0);
    if (id < kFirstForce || id > kLastForce)
        return fail(error, "a pack character with a base force's number (NM-5)");
    f = ForceDef{};
    f.number = static_cast<uint8_t>(id);
    f.pack = text(e, "pack");
    f.code = text(e, "code");
    f.model = text(e, "model");
    f.title = title_of(e, text(e, "name"), 32);
    f.nation = eng::clean_text(text(e, "nation"), 24);
    const ForceDef* art = force_by_code(text(e, "art"));
    if (!art) return fail(error, "a pack character with no base force's art: " + f.code);
    f.art = art->code;
    f.price = price_of(e);
    f.speed = decimal_clamped(e, "speed", 1, 0.8f, 1.04f);
    f.upper_defense = decimal_clamped(e, "upper_defense", 0, 0, 0.05f);
    f.lower_defense = decimal_clamped(e, "lower_defense", 0, 0, 0.05f);
    f.avoid_headshot = decimal_clamped(e, "avoid_headshot", 0, 0, 0.05f);
    return true;
}

// A number is a force number; a text is the code of a force of this manifest (the last match).
uint8_t part_force(const Value& v, const std::vector<ForceDef>& forces) {
    if (v.is_null()) return 0;
    // Numbers are held to 0..127, below the first pack force, so a pack's force can be reached
    // only by its code: 200 gives 127, not force 200. Null, or a code that matches nothing, gives
    // 0.
    if (v.is_number()) return static_cast<uint8_t>(std::clamp<int64_t>(v.as_int(0), 0, 127));
    const std::string code = v.as_string();
    uint8_t number = 0;
    for (const ForceDef& f : forces)
        if (f.code == code) number = f.number;
    return number;
}

// Needs the list of forces already complete, since "force" may be a code such as "x:alpha:guard"
// that is searched for there.
bool read_part(const Value& e, const std::vector<ForceDef>& forces, PartDef& p, std::string* error) {
    const uint64_t id = e.get("id").as_uint(0);
    if (id < kFirstPart || id > kLastPart)
        return fail(error, "a pack part with a base item's number (NM-6)");
    p = PartDef{};
    p.number = static_cast<uint16_t>(id);
    p.pack = text(e, "pack");
    p.code = text(e, "code");
    p.title = title_of(e, text(e, "name"), 32);
    p.info = eng::clean_text(text(e, "info"), 120);
    p.tab = eng::clean_text(e.get("tab").as_string("Accessory"), 16);
    p.model = text(e, "model");
    p.picture = text(e, "picture");
    p.force = part_force(e.get("force"), forces);
    p.slot = static_cast<uint8_t>(count_clamped(e, "slot", 0, 0, 64));
    p.speed = decimal_clamped(e, "speed", 0, 0, 1);
    p.price = price_of(e);
    return true;
}

bool read_map(const Value& e, MapDef& m, std::string* error) {
    const std::string id = text(e, "id");
    if (id.size() < 2 || id.size() > 32 || id.compare(0, 2, "x-") != 0)
        return fail(error, "a pack map id that breaks NM-8: " + id);
    m = MapDef{};
    m.id = id;
    m.pack = text(e, "pack");
    // The fallback title is the full id, unlike the other kinds of entry, which fall back to their
    // "name".
    m.title = title_of(e, id, 40);
    m.folder = text(e, "folder");
    m.night = e.get("night").as_bool(false);
    return true;
}

}  // namespace

// Sizes are matched to packs by index, and a pack beyond the end of that list is written with size
// 0. An entry with no pack is skipped without shifting the sizes of those after it.
Value write_manifest(std::span<const ManifestPack> packs, std::span<const uint32_t> sizes) {
    Value packs_out = Value::array();
    Value weapons = Value::array();
    Value forces = Value::array();
    Value parts = Value::array();
    Value maps = Value::array();
    uint64_t weapon_counter = kFirstWeapon;
    uint64_t force_counter = kFirstForce;
    uint64_t part_counter = kFirstPart;

    for (size_t i = 0; i < packs.size(); ++i) {
        if (!packs[i].pack) continue;
        const Pack& pack = *packs[i].pack;
        Value entry = Value::object();
        entry["id"] = Value(pack.id);
        entry["version"] = Value(static_cast<unsigned long long>(pack.version));
        entry["sha256"] = Value(packs[i].sha256);
        entry["size"] = Value(static_cast<unsigned long long>(i < sizes.size() ? sizes[i] : 0u));
        packs_out.push(std::move(entry));

        Value definitions;
        // A pack whose definitions do not parse is already listed under "packs" by now; it adds no
        // entries and uses up no numbers, so the next pack carries on from the same counters.
        if (!eng::json::parse(pack.definitions, definitions, nullptr, 64)) continue;
        add_numbered(definitions.get("weapons"), pack.id, weapon_counter, weapons);
        add_numbered(definitions.get("forces"), pack.id, force_counter, forces);
        add_numbered(definitions.get("parts"), pack.id, part_counter, parts);
        add_maps(definitions.get("maps"), pack.id, maps);
    }

    Value manifest = Value::object();
    manifest["format"] = Value(1);
    manifest["packs"] = std::move(packs_out);
    manifest["weapons"] = std::move(weapons);
    manifest["forces"] = std::move(forces);
    manifest["parts"] = std::move(parts);
    manifest["maps"] = std::move(maps);
    return manifest;
}

// Whatever out held is dropped at once, even when the manifest is then refused. After a failure it
// holds the entries read up to that point, so it is of use only when true is returned.
bool read_manifest(const Value& manifest, Registry::Set& out, std::string* error) {
    out = Registry::Set{};
    // A missing "format" reads as 0 and is refused like a wrong one; write_manifest writes 1.
    if (!manifest.is_object() || manifest.get("format").as_uint(0) != 1)
        return fail(error, "a manifest of another format");
    // Counted before any entry is looked at, so nothing is reserved from an unchecked size.
    if (section_size(manifest, "weapons") > kMostWeapons || section_size(manifest, "forces") > kMostForces ||
        section_size(manifest, "parts") > kMostParts)
        return fail(error, "a manifest adding more than the numbers allow (NM-4..NM-6)");

    for (const Value& e : section(manifest, "weapons")) {
        WeaponDef w;
        if (!read_weapon(e, w, error)) return false;
        out.weapons.push_back(std::move(w));
    }
    // Pack numbers are all negative as signed values, so this order is the same as that of the
    // ids: 0x8000 first, 0xFFFE last. Equal numbers keep the manifest's order. Forces, parts and
    // maps are left in the order they came.
    std::stable_sort(out.weapons.begin(), out.weapons.end(),
                     [](const WeaponDef& a, const WeaponDef& b) { return a.number < b.number; });
    for (const Value& e : section(manifest, "forces")) {
        ForceDef f;
        if (!read_force(e, f, error)) return false;
        out.forces.push_back(std::move(f));
    }
    // out.forces is complete here; moving this loop above the one for forces would turn every
    // force given by code into 0.
    for (const Value& e : section(manifest, "parts")) {
        PartDef p;
        if (!read_part(e, out.forces, p, error)) return false;
        out.parts.push_back(std::move(p));
    }
    for (const Value& e : section(manifest, "maps")) {
        MapDef m;
        if (!read_map(e, m, error)) return false;
        out.maps.push_back(std::move(m));
    }
    return true;
}

}  // namespace lkv::pack
