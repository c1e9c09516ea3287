#pragma once
// Prop definitions: the ".osf" key/value text of a prop under "object/" and its mesh blocks.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Game/Data/Archives/basics.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/object_mesh_block.h"

namespace kv1::data {

struct ObjectDef {
    ObjectDef() = default;
    ObjectDef(const ObjectDef&) = delete;
    ObjectDef& operator=(const ObjectDef&) = delete;
    ObjectDef(ObjectDef&&) = default;
    ObjectDef& operator=(ObjectDef&&) = default;

    std::string name;  // lower-cased
    std::optional<MeshBlock> render;
    std::optional<MeshBlock> collision;
    bool collidable = true;
    bool emitter = false;  // a particle or light emitter without geometry of its own
    SurfaceClass surface = SurfaceClass::concrete;
    TextureSlot texture;
    bool no_depth_write = false;
    bool unlit = false;
    std::string status = "no files";
    std::vector<TextureSlot> slots;  // for props cycling through several textures
    uint32_t billboard = 0;          // 0 none, 1 billboard, 2 turning about the vertical only
    int32_t material = -1;
};

// The value of "[key]:" on the first line whose bracketed key matches (ASCII case ignored), as
// (begin, end) offsets into the text; none when absent or when that line has no colon.
std::optional<std::pair<size_t, size_t>> osf_find(std::string_view text, std::string_view key);
std::optional<std::string> osf_value(std::string_view text, std::string_view key);
// The bytes as text when they hold an "Object Data Name" key, else malformed_record.
ResultOf<std::string> osf_text(std::span<const uint8_t> bytes);
struct CrashData {
    bool present = false;  // the key exists with a non-empty value
    bool value = true;     // false only for a value starting with "0"
};
CrashData osf_crash_data(std::string_view text);
std::vector<std::string> osf_mapping_sources(std::string_view text);
bool is_ladder_name(std::string_view text);

}  // namespace kv1::data
