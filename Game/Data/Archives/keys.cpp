/*
 * Splits archive entry keys into folder, file name, stem and extension, and turns map keys,
 * material numbers and raw text bytes into readable text. The splitting helpers look only for "/"
 * and ".", so a key that may hold "\" has to go through normalize_entry_key first;
 * map_display_name does that itself. No state is shared, and the string results are copies that
 * outlive the key passed in.
 */
#include "Game/Data/Archives/keys.h"

#include "Engine/Core/codepage.h"
#include "Engine/Core/strings.h"

namespace kv1::data {

std::string normalize_entry_key(std::string_view text) {
    return eng::normalize_key(text, eng::KeySlashes::keep);
}

size_t extension_start(std::string_view key, LeadingDot leading_dot) {
    size_t dot = key.rfind('.');
    // In "maps.old/town" the last "." is at 4 with a "/" after it, so the result is 13, the whole
    // length, and callers cut nothing.
    if (dot == std::string_view::npos || key.find('/', dot) != std::string_view::npos) return key.size();
    if (leading_dot == LeadingDot::part_of_name && (dot == 0 || key[dot - 1] == '/')) return key.size();
    return dot;
}

std::string entry_file_name(std::string_view key) {
    size_t slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

std::string entry_stem(std::string_view key) {
    // The extension never contains a "/", so cutting it first leaves the folder part intact for
    // entry_file_name.
    return entry_file_name(key.substr(0, extension_start(key, LeadingDot::part_of_name)));
}

std::string entry_folder(std::string_view key) {
    size_t slash = key.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(key.substr(0, slash));
}

std::string entry_without_extension(std::string_view key) {
    return std::string(key.substr(0, extension_start(key, LeadingDot::part_of_name)));
}

std::string pack_prefix(std::string_view key) {
    if (key.size() < 3 || key.substr(0, 2) != "x/") return {};
    size_t slash = key.find('/', 2);
    // slash == 2 means an empty pack name, as in "x//a"; without any second "/" the key names no
    // folder content.
    if (slash == std::string_view::npos || slash == 2) return {};
    return std::string(key.substr(0, slash + 1));
}

std::string map_display_name(std::string_view key) {
    std::string name = entry_stem(normalize_entry_key(key));
    // The key is already lowered here, so "KV_M_" is removed as well.
    if (name.size() >= 5 && name.compare(0, 5, "kv_m_") == 0) name.erase(0, 5);
    bool after_letter = false;
    for (char& c : name) {
        if (c == '_') c = ' ';
        bool lower = c >= 'a' && c <= 'z';
        if (lower && !after_letter) c = char(c - 'a' + 'A');
        // Taken from the changed character. Digits, spaces and apostrophes reset it, so "2fort"
        // gives "2Fort" and "o'neil" gives "O'Neil".
        after_letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return name;
}

const char* material_name(int material) {
    static const char* const names[13] = {"Soil", "Metal", "Grass", "Water", "Rock",
                                          "Wood", "Snow", "Mud", "Concret", "Glass",
                                          "Default", "Fabric", "Sand"};
    return material >= 0 && material <= 12 ? names[material] : "Default";
}

std::string decode_text(std::string_view bytes) {
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return std::string(bytes);
    std::u16string wide;
    // The conversion covers the text as a whole: one bad sequence sends all of it to the
    // replacement loop below.
    if (eng::cp949_to_utf16(bytes, wide)) return eng::to_utf8(wide);
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out += bytes[i];
        } else {
            // A lone non-ASCII byte at the end also gives one "?"; the extra step then just ends
            // the loop.
            out += '?';
            ++i;  // the pair's second byte goes with it
        }
    }
    return out;
}

std::string decode_text(std::span<const uint8_t> bytes) {
    return decode_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kv1::data
