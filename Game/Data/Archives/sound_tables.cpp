/*
 * Fills two lookup tables from the sound library: named sounds from an XML list and weapon sound
 * sets from a workbook. Both readers work the same way: empty the table, parse into a local map,
 * and move that map into the member only once everything has been accepted. A failed read
 * therefore leaves an empty table, never a partial or an old one. Keys are lowered when stored and
 * again when looked up, which is what makes the finders ignore case. Pointers from the finders
 * lead into the tables and end with the next read.
 */
#include "Game/Data/Archives/sound_tables.h"

#include <cmath>
#include <pugixml.hpp>

#include "Engine/Core/error.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/workbook.h"

namespace kv1::data {

namespace {

float number(const char* text, float fallback) {
    float v;
    // The order matters: v has no value until parse_float succeeds. Text such as "nan" or "inf"
    // gives the fallback even if it parses, so no such value reaches a distance or volume.
    if (!text || !*text || !eng::parse_float(text, v) || !std::isfinite(v)) return fallback;
    return v;
}

}  // namespace

bool SoundTables::read_sounds(std::span<const uint8_t> xml, std::string* error) {
    sounds_.clear();
    // Checked before parsing, so an oversized list costs no parse.
    if (xml.size() > max_xml_bytes) {
        eng::assign_error(error, "the sound list is too large");
        return false;
    }
    pugi::xml_document doc;
    // No entity or DOCTYPE expansion happens in pugixml; parse_default is enough.
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        eng::assign_error(error, eng::format("the sound list is not XML: %s at byte %lld",
                                             parsed.description(), (long long)parsed.offset).c_str());
        return false;
    }
    pugi::xml_node root = doc.child("sounds");
    if (!root) {
        eng::assign_error(error, "the sound list has no <sounds> element");
        return false;
    }
    std::unordered_map<std::string, NamedSound> out;
    for (pugi::xml_node node : root.children("sound")) {
        std::string name(eng::trim(node.attribute("name").value()));
        if (name.empty()) continue;
        // Counts the distinct names kept so far. With max_sounds held, one more named sound
        // refuses the whole list, even if it repeats a name.
        if (out.size() >= max_sounds) {
            eng::assign_error(error, "the sound list has too many sounds");
            return false;
        }
        NamedSound sound;
        sound.name = name;
        sound.volume = number(node.attribute("volume").value(), 1.0f);
        sound.positional = node.attribute("positional").as_int(1) != 0;
        sound.min_distance = number(node.attribute("min").value(), 1.0f);
        sound.max_distance = number(node.attribute("max").value(), 50.0f);
        for (pugi::xml_node ev : node.children("event")) {
            std::string event = eng::to_lower(eng::trim(ev.attribute("name").value()));
            if (event.empty()) continue;
            // An event that is already known may appear again at the limit, because it adds no new
            // entry; its files are appended to the earlier ones.
            if (sound.events.size() >= max_events && !sound.events.count(event)) {
                eng::assign_error(error, "a sound has too many events");
                return false;
            }
            std::vector<std::string>& files = sound.events[event];
            for (pugi::xml_node f : ev.children("file")) {
                std::string file(eng::trim(f.text().get()));
                if (file.empty()) continue;
                // The count runs over all elements of the same event name, not over one element.
                if (files.size() >= max_files) {
                    eng::assign_error(error, "a sound event has too many files");
                    return false;
                }
                files.push_back(std::move(file));
            }
            // The lookup above created the entry. Left empty, it would be found by find_sound and
            // hide the "default" files.
            if (files.empty()) sound.events.erase(event);
        }
        // The first sound of a name wins.
        out.emplace(eng::to_lower(name), std::move(sound));
    }
    sounds_ = std::move(out);
    return true;
}

bool SoundTables::read_weapons(std::span<const uint8_t> bytes, std::string* error) {
    weapons_.clear();
    auto book = Workbook::parse(bytes, error);
    if (!book) return false;
    int model = book->column("MODEL");
    if (model < 0) {
        eng::assign_error(error, "the weapon sound table has no MODEL column");
        return false;
    }
    // Builds the set for one column name: "ATTACK" also reads "ATTACK_MIN", "ATTACK_MAX" and
    // "ATTACK_VOLUME". A missing side column has index -1, for which cell gives an empty text, so
    // number returns its fallback. Without the file column itself the result is a WeaponSound with
    // no file.
    auto read_sound = [&](size_t row, const char* column) {
        WeaponSound s;
        std::string c = column;
        int file = book->column(c);
        if (file < 0) return s;
        s.file = book->cell(row, file);
        s.min_distance = number(book->cell(row, book->column(c + "_MIN")).c_str(), 0.0f);
        s.max_distance = number(book->cell(row, book->column(c + "_MAX")).c_str(), 0.0f);
        s.volume = number(book->cell(row, book->column(c + "_VOLUME")).c_str(), 1.0f);
        return s;
    };
    std::unordered_map<std::string, WeaponSounds> out;
    for (size_t row = 0; row < book->row_count(); ++row) {
        std::string key = eng::to_lower(book->cell(row, model));
        // Rows without a model are skipped, and the first row of a model wins over later ones.
        if (key.empty() || out.count(key)) continue;
        WeaponSounds w;
        w.attack = read_sound(row, "ATTACK");
        w.apear = read_sound(row, "APEAR");
        w.rolling = read_sound(row, "ROLLING");
        for (const char* step : {"RELOAD", "RELOAD2", "RELOAD3", "RELOAD4", "RELOAD5"}) {
            WeaponSound s = read_sound(row, step);
            // Filled steps move up: with RELOAD and RELOAD3 set, reload[1] is RELOAD3. An index
            // here is thus not a column number.
            if (!s.file.empty()) w.reload.push_back(std::move(s));
        }
        out.emplace(std::move(key), std::move(w));
    }
    weapons_ = std::move(out);
    return true;
}

bool SoundTables::load(const ClientFolder& folder) {
    bool ok = true;
    std::string error;
    auto xml = folder.read(Kind::sound, "kvsound.xml");
    if (!xml) {
        // read_sounds does not run in this branch, so the sounds of an earlier load have to be
        // dropped here. The weapon table is still read afterwards; neither file's failure stops
        // the other.
        sounds_.clear();
        eng::log::print(eng::log::warn, "Data: the sound library has no KVSound.xml");
        ok = false;
    } else if (!read_sounds(*xml, &error)) {
        eng::log::print(eng::log::warn, "Data: KVSound.xml: %s", error.c_str());
        ok = false;
    }
    auto kst = folder.read(Kind::sound, "weapon.kst");
    if (!kst) {
        weapons_.clear();
        eng::log::print(eng::log::warn, "Data: the sound library has no Weapon.kst");
        ok = false;
    } else if (!read_weapons(*kst, &error)) {
        eng::log::print(eng::log::warn, "Data: Weapon.kst: %s", error.c_str());
        ok = false;
    }
    return ok;
}

const NamedSound* SoundTables::find_weapon(std::string_view name) const {
    auto it = sounds_.find(eng::to_lower(name));
    return it == sounds_.end() ? nullptr : &it->second;
}

const std::vector<std::string>* SoundTables::find_sound(const NamedSound* sound, std::string_view event) {
    if (!sound) return nullptr;
    auto it = sound->events.find(eng::to_lower(event));
    // Event keys were lowered on reading, so an event written "Default" is found here too.
    if (it == sound->events.end()) it = sound->events.find("default");
    return it == sound->events.end() ? nullptr : &it->second;
}

const WeaponSounds* SoundTables::weapon_sounds(std::string_view model) const {
    auto it = weapons_.find(eng::to_lower(model));
    return it == weapons_.end() ? nullptr : &it->second;
}

}  // namespace kv1::data
