/*
 * Validates a pack's parsed definitions against fixed bounds and against the files the pack
 * carries, stopping at the first broken rule. check_definitions runs the file-name rules first,
 * then the section sizes, then the weapons, characters, parts and maps in that order. Characters
 * must come before parts, because a part may name a character whose code is collected in between.
 * One set of names is shared by the section checks and cleared between them, while the caller's
 * seen set outlives the call and links the packs of one set. Fail carries the error target through
 * all the checks.
 */
#include "Game/Packs/definitions.h"

#include <cmath>
#include <limits>
#include <string>

#include "Game/Packs/key_rules.h"
#include "Game/Packs/pack.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/weapons.h"

namespace lkv::pack {

namespace {

using eng::json::Value;

// Inclusive upper bound on the price of weapons, characters and parts alike.
constexpr int64_t kMaxPrice = 10000000;

// check_character wants every one of these in a character's clips and reports the first one
// missing, in this order.
constexpr const char* kAllClips[] = {"l_us", "l_ud", "l_ds", "l_urf_01", "l_urb_01", "l_uwf_01", "l_dwf_01", "l_uj_00", "l_uj_01"};

// Writes the message and gives false, so each rule reads as one return.
struct Fail {
    // May be null; the rule still fails, just without a message.
    std::string* error;
    bool operator()(std::string text) const {
        if (error) *error = std::move(text);
        return false;
    }
};

// Objects are counted as well, although check_definitions walks only arrays, so an oversized
// object is still refused. Other kinds count as 0.
size_t section_count(const Value& section) {
    return section.is_array() || section.is_object() ? section.size() : 0;
}

// Both ends are inclusive. Infinity, which float_member gives for a huge number, fails against
// finite bounds, and so would NaN.
bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Compares each file with the base game through lookup, and with earlier files through seen. A
// base count of exactly 1 is refused, a count of 0 makes the name subject to the duplicate rule,
// and a higher count passes both. Names recorded before a failure stay in seen.
bool check_file_names(const Pack& pack, const BaseNameLookup& lookup, std::set<std::string>& seen,
                      const Fail& fail) {
    for (const PackFile& f : pack.files) {
        const std::string_view base = base_name(f.key);
        // Area light maps directly under a level1 folder skip both rules and are not recorded in
        // seen, so their names may repeat.
        if (f.library == Library::Area && base.starts_with("sector_") && base.find("lightingmap.") != std::string_view::npos &&
            f.key.ends_with("/level1/" + std::string(base)))
            continue;
        const bool picture = is_picture_extension(extension_of(base));
        const BaseNames names = lookup(f.library, base);
        if (names.files == 1 || (picture && names.pictures == 1))
            return fail("a file named like one of Stonewatch's own (NM-2): " + std::string(base));
        // The library number goes into the key, so the same file name may appear once in each
        // library.
        const std::string library = std::to_string(static_cast<int>(f.library));
        if (names.files == 0 && !seen.insert("file " + library + ":" + std::string(base)).second)
            return fail("two files with the same name in one library (NM-2): " + std::string(base));
        if (picture && names.pictures == 0) {
            // Pictures also clash by stem: p.dds and p.png are different files but both record the
            // picture name "p".
            const std::string_view stem = base.substr(0, base.rfind('.'));
            if (!seen.insert("picture " + library + ":" + std::string(stem)).second)
                return fail("two pictures with the same name in one library (NM-2): " + std::string(base));
        }
    }
    return true;
}

// Fields that may be left out have a default inside their bounds; class and price default to a
// value outside them, which makes them required.
bool check_weapon(const Value& w, std::string_view id, const Pack& pack, std::set<std::string>& names,
                  const Fail& fail) {
    const std::string name = w.get("name").as_string();
    if (!valid_name(name)) return fail("a weapon's name breaks the rules: " + name);
    if (!names.insert(name).second) return fail("two weapons called " + name);
    const int64_t weapon_class = w.get("class").as_int(-1);
    if (weapon_class < 0 || weapon_class > 7) return fail(name + ": no such weapon class");
    // A slot is compared only when present. The cast is lossless because the class is already
    // known to be 0 to 7.
    if (w.has("slot") && w.get("slot").as_int(0) != slot_of_class(static_cast<uint8_t>(weapon_class)))
        return fail(name + ": its slot does not match its class (a pistol is a sidearm)");
    const int64_t pellets = w.get("pellets").as_int(1);
    if (pellets < 1 || pellets > 16) return fail(name + ": pellets 1 to 16 (Shoot carries 16 hits at most)");
    if (!within(float_member(w, "rpm", 600), 1, 1200)) return fail(name + ": rpm 1 to 1,200");
    const int64_t magazine = w.get("magazine").as_int(30), reserve = w.get("reserve").as_int(90);
    if (magazine < 0 || magazine > 300 || reserve < 0 || reserve > 999)
        return fail(name + ": magazine 0 to 300, reserve 0 to 999");
    if (!within(float_member(w, "damage", 30), 0, 500) || !within(float_member(w, "blast_radius", 0), 0, 2000))
        return fail(name + ": damage 0 to 500, blast radius 0 to 2,000 cm");
    const int64_t grip = w.get("grip").as_int(2);
    // Grip 8 lies inside the span but is refused; a missing grip counts as 2.
    if (!((grip >= 1 && grip <= 7) || grip == 9 || grip == 10))
        return fail(name + ": no arm clips exist for grip " + std::to_string(grip));
    // The server refuses movement faster than this; single precision, multiplied in this order.
    const float move_speed = float_member(w, "move_speed", 0.95f);
    // The factors multiply to about 1100.8, so 1.45 gives about 1596 and passes, while 1.46 gives
    // about 1607 and fails. The negated comparisons would also refuse NaN.
    if (!(move_speed > 0) || !(move_speed * 708.0f * 1.04f * 1.15f * 1.3f < 1600.0f))
        return fail(name + ": move speed too high (the server would refuse such movement)");
    const int64_t price = w.get("price").as_int(0);
    if (price < 1 || price > kMaxPrice) return fail(name + ": a price of 1 to 10,000,000 SP (SH-8)");
    const std::string model = w.get("model").as_string();
    // A model is either "base:" plus the name of a base weapon, or a folder inside this pack; the
    // 5 below is the length of that prefix.
    if (model.starts_with("base:")) {
        const std::string_view base = std::string_view(model).substr(5);
        if (!weapon_by_model(base)) return fail(name + ": no base weapon is called " + std::string(base) + " (PK-8)");
    } else {
        const std::string prefix = "x/" + std::string(id) + "/bhw/";
        // Exactly one non-empty folder name must follow the prefix: for the id mypack,
        // x/mypack/bhw/gun1 fits and x/mypack/bhw/gun1/sub does not.
        const bool shaped = model.size() > prefix.size() && model.starts_with(prefix) &&
                            model.find('/', prefix.size()) == std::string::npos;
        if (!shaped || !has_folder(pack, Library::Weapon, model))
            return fail(name + ": its model is not in the pack (a gun's folder is x/" + std::string(id) +
                        "/bhw/<folder>): " + model);
    }
    // Required even when the model already names a base weapon.
    const std::string like = w.get("like").as_string();
    if (!weapon_by_model(like)) return fail(name + ": `like` names no base weapon: " + like);
    return true;
}

// Bones, height, width and price default to 0, below their lower bounds, so leaving one out is
// refused. Speed and the three defences have defaults that pass.
bool check_character(const Value& c, std::string_view id, const Pack& pack,
                     std::set<std::string>& names, const Fail& fail) {
    const std::string name = c.get("name").as_string();
    if (!valid_name(name)) return fail("a character's name breaks the rules: " + name);
    if (!names.insert(name).second) return fail("two characters called " + name);
    if (!within(float_member(c, "speed", 1), 0.8f, 1.04f))
        return fail(name + ": run speed 0.8 to 1.04 (the fastest base force's)");
    for (const char* defence : {"upper_defense", "lower_defense", "avoid_headshot"})
        if (!within(float_member(c, defence, 0), 0, 0.05f)) return fail(name + ": " + defence + " 0 to 0.05");
    const int64_t bones = c.get("bones").as_int(0);
    if (bones < 1 || bones > 128) return fail(name + ": its skeleton has more than 128 bones, or none");
    if (!within(float_member(c, "height", 0), 150, 200) || !within(float_member(c, "width", 0), 30, 220))
        return fail(name + ": much bigger or smaller than every soldier's hitboxes (PK-6)");
    const Value& clips = c.get("clips");
    for (const char* clip : kAllClips) {
        bool found = false;
        // When clips is not an array the loop finds nothing, so the first clip of the list is
        // reported missing.
        for (size_t i = 0; i < clips.elements.size() && !found && clips.is_array(); ++i)
            found = clips.elements[i].is_string() && clips.elements[i].text == clip;
        if (!found)
            return fail(name + ": it cannot play the " + clip + " clip (every clip the animation code plays: §11.5)");
    }
    const std::string model = c.get("model").as_string();
    const std::string own = "x/" + std::string(id) + "/";
    // The 5 is the length of "kv_c_", so at least one character must follow it, and no further
    // slash may.
    const bool shaped = model.size() > own.size() + 5 && model.starts_with(own + "kv_c_") &&
                        model.find('/', own.size()) == std::string::npos;
    if (!shaped || !has_folder(pack, Library::Force, model))
        return fail(name + ": its model is not in the pack (a character's folder is x/" + std::string(id) +
                    "/kv_c_<name>): " + model);
    const std::string art = c.get("art").as_string();
    if (!force_by_code(art)) return fail(name + ": `art` names no base force: " + art);
    const int64_t price = c.get("price").as_int(0);
    if (price < 1 || price > kMaxPrice) return fail(name + ": a price of 1 to 10,000,000 SP (SH-8)");
    return true;
}

// codes holds the characters of this same pack, in the form x:<id>:<name>, so a part cannot name a
// character of another pack.
bool check_part(const Value& p, const Pack& pack, const std::set<std::string>& codes,
                std::set<std::string>& names, const Fail& fail) {
    const std::string name = p.get("name").as_string();
    if (!valid_name(name)) return fail("a part's name breaks the rules: " + name);
    if (!names.insert(name).second) return fail("two parts called " + name);
    const Value& force = p.get("force");
    bool fits = false;
    if (force.is_number()) {
        const int64_t n = force.as_int(-1);
        // The range is tested before the cast, since 256 would otherwise wrap round to 0 and match
        // the wrong number.
        fits = n >= 0 && n < 128 && force_by_number(static_cast<uint8_t>(n)) != nullptr;
    } else if (force.is_string()) {
        fits = codes.count(force.text) != 0;
    }
    if (!fits) return fail(name + ": a part fits one of this pack's characters, or a base character");
    const int64_t price = p.get("price").as_int(0);
    if (price < 1 || price > kMaxPrice) return fail(name + ": a price of 1 to 10,000,000 SP (SH-8)");
    const float speed = float_member(p, "speed", 0);
    if (speed > 1 || speed < 0) return fail(name + ": speed 0 to 1, as base parts");
    const std::string model = p.get("model").as_string();
    // valid_name admits neither a slash nor a dot, which is what keeps folders and extensions out.
    if (!valid_name(model)) return fail(name + ": its model is a file's name with no folder and no extension");
    if (!has_part_model(pack, model)) return fail(name + ": its model is not in the pack: " + model);
    return true;
}

bool check_map(const Value& m, std::string_view id, const Pack& pack, std::set<std::string>& names,
               const Fail& fail) {
    const std::string name = m.get("name").as_string();
    // valid_name allows a hyphen, but a map's id joins its pieces with hyphens, so the name itself
    // may not hold one.
    if (!valid_name(name) || name.find('-') != std::string::npos) return fail("a map's name breaks the rules: " + name);
    if (!names.insert(name).second) return fail("two maps called " + name);
    const std::string map_id = "x-" + std::string(id) + "-" + name;
    // With the id mypack the fixed pieces take 2 + 6 + 1 = 9 characters, which leaves 23 for the
    // name.
    if (map_id.size() > 32) return fail(map_id + ": a map's id is at most 32 characters (NM-8)");
    // The folder follows entirely from the pack's id and the map's name, and the definition must
    // repeat it exactly; even a trailing slash fails.
    const std::string folder = "x/" + std::string(id) + "/ground/kv_m_" + name;
    if (m.get("folder").as_string() != folder || !has_area_file(pack, folder + "/kv_m_" + name + ".map"))
        return fail(name + ": its files are not in the pack (a map is x/" + std::string(id) + "/ground/kv_m_" + name +
                    "/kv_m_" + name + ".map)");
    return true;
}

}  // namespace

bool valid_name(std::string_view text) {
    if (text.empty() || text.size() > 40) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

// An infinite or NaN number gives def, but a finite one too large for a float becomes infinity
// instead. That way an rpm of 1e300 fails its bound rather than passing as the default of 600.
float float_member(const Value& object, std::string_view key, float def) {
    const double v = object.get(key).as_double(def);
    if (!std::isfinite(v)) return def;
    // Beyond float's range the conversion itself is undefined; such a value is out of every bound.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// The slash test keeps a folder gun1 from matching a key under gun10, and the length test makes
// that index valid.
bool has_folder(const Pack& pack, Library library, std::string_view folder) {
    for (const PackFile& f : pack.files)
        if (f.library == library && f.key.size() > folder.size() && f.key.starts_with(folder) &&
            f.key[folder.size()] == '/')
            return true;
    return false;
}

// Folders are ignored: the file may lie anywhere in the library, as check_part passes a bare name.
bool has_part_model(const Pack& pack, std::string_view model) {
    const std::string lma = std::string(model) + ".lma", fxa = std::string(model) + ".fxa";
    for (const PackFile& f : pack.files)
        if (f.library == Library::Force && (base_name(f.key) == lma || base_name(f.key) == fxa)) return true;
    return false;
}

bool has_area_file(const Pack& pack, std::string_view key) {
    for (const PackFile& f : pack.files)
        if (f.library == Library::Area && f.key == key) return true;
    return false;
}

bool check_definitions(const Pack& pack, const Value& definitions,
                       const BaseNameLookup& base_names, std::set<std::string>& seen, std::string* error) {
    const Fail fail{error};
    if (!definitions.is_object()) return fail("the pack's definitions are not readable");
    // An empty lookup skips the file-name rules and leaves seen untouched.
    if (base_names && !check_file_names(pack, base_names, seen, fail)) return false;

    const Value& weapons = definitions.get("weapons");
    const Value& forces = definitions.get("forces");
    const Value& parts = definitions.get("parts");
    const Value& maps = definitions.get("maps");
    // Sizes are tested before any entry is read, which bounds the work of the loops below. A
    // missing section counts as 0 and passes.
    if (section_count(weapons) > 256 || section_count(forces) > 64 || section_count(parts) > 512 ||
        section_count(maps) > 64)
        return fail("more weapons, characters, parts or maps than one pack may add");

    // Names must be unique only within a section, so a weapon and a part may share one.
    std::set<std::string> names;
    if (weapons.is_array())
        for (const Value& w : weapons.elements)
            if (!check_weapon(w, pack.id, pack, names, fail)) return false;
    names.clear();
    std::set<std::string> codes;
    if (forces.is_array()) {
        for (const Value& c : forces.elements)
            if (!check_character(c, pack.id, pack, names, fail)) return false;
        // Filled only after every character has passed, so a part can refer only to characters
        // already checked.
        for (const Value& c : forces.elements) codes.insert("x:" + pack.id + ":" + c.get("name").as_string());
    }
    names.clear();
    if (parts.is_array())
        for (const Value& p : parts.elements)
            if (!check_part(p, pack, codes, names, fail)) return false;
    names.clear();
    if (maps.is_array())
        for (const Value& m : maps.elements)
            if (!check_map(m, pack.id, pack, names, fail)) return false;
    return true;
}

}  // namespace lkv::pack
