#pragma once
// The soldier body folders of the force archives ("kv_c_<body>/", also inside content packs
// under "x/<pack>/"): which file of each is the skeleton, which are parts under which part
// names, and which are optional objects.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Game/Data/Archives/client_folder.h"

namespace kv {

struct CharacterModelEntry {
    std::string name;          // base data: the body's name; pack: the whole folder key
    std::string folder;        // "kv_c_<body>", with "x/<pack>/" in front for a pack
    std::string piece_prefix;  // the stem prefix the part files share, e.g. "kv_c_a_"
    std::string bone_file;     // entry key of the skeleton file; empty without one
    std::vector<std::pair<std::string, std::string>> parts;    // (entry key, part name), stem order
    std::vector<std::pair<std::string, std::string>> objects;  // (object name, entry key), stem order
};

// The last path component of a key, lower-cased, without its last extension.
std::string model_file_stem(std::string_view key);

// Every body folder with at least one part, in byte order of its folder key. Reads only keys.
std::vector<CharacterModelEntry> list_character_models(const kv1::data::ClientFolder& folder);

}  // namespace kv
