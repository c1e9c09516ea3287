#pragma once
// First-person weapons as the weapon archives hold them: one folder per weapon under "bhw/"
// (packs under "x/<pack>/bhw/"), whose files are told apart only by their names. Lists the
// folders as weapon records, names the kind a model name implies, and measures the reference
// rifle once per process for the factor from weapon model units to centimetres.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Data/Archives/client_folder.h"

namespace kv {

// File fields hold archive keys of the weapon kind, empty when the folder has no such file.
struct WeaponModelEntry {
    std::string name;    // folder name without "kv_a_"; a pack folder's whole key
    std::string folder;  // the key up to its last "/"
    std::string b_file;
    std::string gun_file;
    std::string hands_file;
    std::string plain_hands_file;  // "kv_a_hand.lma": the hands when no other file gives them
    std::string motion_set_file;
    std::string sound_file;
    std::string sound_name;     // the sound-set file's stem without "kv_a_"
    std::string borrowed_from;  // the weapon whose gun, b file and clips this one took
    std::map<std::string, std::string> clips;  // clip name -> motion file key
};

// Clip names in matching order: a longer name that ends in a shorter one comes first, so that
// "reload_01" is found before "reload" and "wdraw" before "draw".
inline constexpr std::array<std::string_view, 23> WeaponClipNames = {
    "shoot_bayonet_01", "shoot_bayonet_02", "shoot_bayonet", "move_start", "move_end", "reload_01",
    "reload_02",        "reload_03",        "reload_04",     "shoot_01",   "shoot_l",  "shoot_r",
    "gesture",          "reload",           "shoot1",        "shoot",      "throw",    "wdraw",
    "draw",             "idle",             "move",          "hold",       "wait"};

// Every weapon folder with a gun file, by folder key: base folders, then the packs' folders.
// Keeps no state; each call lists afresh.
std::vector<WeaponModelEntry> list_weapon_models(const kv1::data::ClientFolder& folder);

// "grenade", "knife", "sniper", "machinegun", "shotgun", "smg", "pistol" or "rifle", from the
// first keyword found as a whole word in the lower-cased name (the last folder component, e.g.
// "kv_a_m9").
std::string weapon_kind_of(std::string_view name);

// Centimetres per weapon model unit, measured on the folder's reference rifle at the first call
// for that folder (0.233 when it cannot be measured) and then kept with the folder; callers on
// other threads wait for that first measurement.
float weapon_model_scale(const kv1::data::ClientFolder& folder);

}  // namespace kv
