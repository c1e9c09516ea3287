#pragma once
// The client's sound tables: the named sounds of "KVSound.xml" and the weapon sound sets of
// "Weapon.kst", both read from the sound library. Formats: docs/formats/sound-tables.md.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv1::data {

class ClientFolder;

// A named sound: how loud, where heard, and a file list per event (a material, "Woman", "Man",
// an announcer key, or "default").
struct NamedSound {
    std::string name;                 // as written
    float volume = 1.0f;
    bool positional = true;
    float min_distance = 1.0f;        // metres
    float max_distance = 50.0f;       // metres
    std::map<std::string, std::vector<std::string>> events;  // lower-cased event -> files
};

// One sound of a weapon: file, distances in metres, volume.
struct WeaponSound {
    std::string file;                 // empty: none
    float min_distance = 0.0f;
    float max_distance = 0.0f;
    float volume = 1.0f;
};

struct WeaponSounds {
    WeaponSound attack;               // fire
    WeaponSound apear;                // draw
    WeaponSound rolling;
    std::vector<WeaponSound> reload;  // RELOAD, RELOAD2 .. RELOAD5, empty columns skipped
};

class SoundTables {
public:
    static constexpr size_t max_sounds = 10000;
    static constexpr size_t max_events = 64;          // per sound
    static constexpr size_t max_files = 64;           // per event
    static constexpr size_t max_xml_bytes = 16u << 20;

    // "kvsound.xml" and "weapon.kst" from the sound library; a missing or bad file leaves its
    // table empty, logs a warning and makes the result false.
    bool load(const ClientFolder& folder);
    bool read_sounds(std::span<const uint8_t> xml, std::string* error);
    bool read_weapons(std::span<const uint8_t> workbook, std::string* error);

    // The named sound by name (ASCII case ignored), or null. Named for its first callers.
    const NamedSound* find_weapon(std::string_view name) const;
    // The sound's files for the event, else its "default" files, else null.
    static const std::vector<std::string>* find_sound(const NamedSound* sound, std::string_view event);
    // The weapon's row of "Weapon.kst" by model key (ASCII case ignored), or null.
    const WeaponSounds* weapon_sounds(std::string_view model) const;

    size_t sound_count() const { return sounds_.size(); }
    size_t weapon_count() const { return weapons_.size(); }

private:
    std::unordered_map<std::string, NamedSound> sounds_;      // by lower-cased name
    std::unordered_map<std::string, WeaponSounds> weapons_;   // by lower-cased model key
};

}  // namespace kv1::data
