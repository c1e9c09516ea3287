#pragma once
// The world script of a map: an XML-like text listing spawn points, objectives, sounds and
// sectors. Read by a tolerant tag scanner that takes what it knows and skips the rest, since
// the scripts are often far from well-formed XML.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Data/Archives/basics.h"

namespace kv1::data {

struct ScriptSpawn {
    std::string sector;
    float x = 0, y = 0, z = 0;
    float angle = 0;  // degrees
};

struct ScriptMark {
    std::string sector;
    float x = 0, y = 0, z = 0;
};

struct ScriptEvacuation {
    std::string team;
    float x = 0, y = 0, z = 0;
    float radius = 0;
};

struct ScriptWaterMarkPos {
    std::string location;
    float x = 0, y = 0, z = 0;
    float radius = 0;
};

struct ScriptSpawnTarget {
    float x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
    float angle = 0;
};

struct ScriptMissionObject {
    std::string type, file_name, sector;
    float x = 0, y = 0, z = 0;
    float angle_x = 0, angle_y = 0, angle_z = 0;
};

struct ScriptPplObject {
    int32_t group = 0;
    std::string file_name, sector;
    float x = 0, y = 0, z = 0;
    float angle_x = 0, angle_y = 0, angle_z = 0;
};

struct ScriptSound {
    std::string file_name, sector;
    float x = 0, y = 0, z = 0;
    float volume = 0, effect_volume = 0, min_dist = 0, max_dist = 0;
    int32_t loop_type = 0, delay_time = 0, third = 0;
};

struct ScriptSoundEffect {
    std::string sector;
    float code = 0;
    float volume = 0;
};

struct ScriptSector {
    std::string sector, eng_info, localize_info;
};

struct ScriptCctv {
    float x = 0, y = 0, z = 0;
    float angle_y = 0, angle_z = 0;
    bool top_view = false;
};

struct WorldScript {
    std::string objective_type;
    std::string world_file_name;
    std::string load_image;
    std::vector<ScriptSpawn> spawn_personal;
    std::vector<ScriptSpawn> spawn_red;
    std::vector<ScriptSpawn> spawn_blue;
    std::vector<ScriptSpawn> npc_spawns;
    std::vector<ScriptSpawn> ammobox_spawns;
    std::vector<ScriptSpawn> zombie_spawns;
    std::vector<ScriptSpawn> human_spawns;
    std::vector<ScriptEvacuation> evacuations;
    std::vector<ScriptWaterMarkPos> water_mark_positions;
    std::vector<ScriptSpawnTarget> spawn_targets;
    std::vector<ScriptMissionObject> mission_objects;
    std::vector<ScriptPplObject> ppl_objects;
    std::vector<ScriptSound> sounds;
    std::vector<ScriptSoundEffect> sound_effects;
    std::vector<ScriptSector> sectors;
    std::vector<ScriptMark> clan_marks_red;
    std::vector<ScriptMark> clan_marks_blue;
    std::vector<ScriptMark> water_marks;
    std::vector<ScriptCctv> cctvs;
    uint64_t source_size = 0;  // bytes parsed, without a byte-order mark
};

// Drops a UTF-8 byte-order mark, then parses.
ResultOf<WorldScript> read_world_script(std::span<const uint8_t> bytes);
// bad_magic for a text shorter than 14 bytes or without "<KVWorldScript".
ResultOf<WorldScript> parse_world_script(std::string_view text);

// The attribute scanner and number readers of the script, for the tests.
std::string_view script_attribute(std::string_view attributes, std::string_view name);
float script_float(std::string_view value);
int32_t script_int(std::string_view value);

}  // namespace kv1::data
