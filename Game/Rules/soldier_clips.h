#pragma once
// The soldier clips a match reads for every body: legs, deaths, the upper body of each grip and
// the melee weapons' own.
#include <span>
#include <string>
#include <vector>

namespace lkv {

struct MeleeClips {
    const char* model;
    const char* take;
    const char* swing;
};
std::span<const MeleeClips> melee_clip_table();

// Clip names of the load (leg, death, upper-body and melee clips, each once).
const std::vector<std::string>& match_clip_list();

}  // namespace lkv
