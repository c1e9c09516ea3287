// kv_models: builds every model a client folder holds and prints one line per model:
//   kind key bones pieces points animations muzzle
// Kinds: "body" (each body folder dressed with its plain parts; animations counts the soldier
// motions under "motion/" that move it), "folder" (the same folder with every part at once;
// animations counts the clips of the motion sets under "motion/<set>/" that move it), "carried"
// (weapons under "weapon/" with a point file), "prop" (the other models under "weapon/"; a
// "<x>_body" takes its bones from "<x>_bone"), "view" (first-person weapons, base folders and
// packs' folders, each name once; animations counts its clips) and "cartridge". Exits 1 after printing every
// failure's text when any model does not build, 2 on bad arguments.
//   kv_models FOLDER
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Core/strings.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Data/Models/carried.h"
#include "Game/Data/Models/cartridge.h"
#include "Game/Data/Models/folder_bodies.h"
#include "Game/Data/Models/motions.h"
#include "Game/Data/Models/props.h"
#include "Game/Data/Models/view_model.h"
#include "Game/Data/Models/weapon_models.h"

namespace {

using kv1::data::Kind;

void print(const char* kind, const std::string& key, const kv::Model& m, size_t animations) {
    std::string muzzle = "-";
    if (m.muzzle) muzzle = eng::format("%.3f,%.3f,%.3f", double(m.muzzle->x) + 0.0, double(m.muzzle->y) + 0.0,
                             double(m.muzzle->z) + 0.0);  // + 0.0: no "-0.000"
    std::printf("%s %s bones %zu pieces %zu points %zu animations %zu muzzle %s\n", kind, key.c_str(), m.bones.size(),
                m.pieces.size(), m.points.size(), animations, muzzle.c_str());
}

// Stems of the force archives' model files directly under `prefix`, each once.
std::set<std::string> stems_under(const kv1::data::ClientFolder& folder, const std::string& prefix,
                                  std::initializer_list<const char*> extensions) {
    std::set<std::string> out;
    for (const char* ext : extensions) {
        for (const auto& [key, handle] : folder.list(Kind::force, prefix, ext)) {
            if (key.find('/', prefix.size()) == std::string::npos) out.insert(kv::model_file_stem(key));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_models FOLDER\n");
        return 2;
    }
    kv1::data::ClientFolder folder;
    if (!folder.set_folder(argv[1])) {
        std::fprintf(stderr, "kv_models: %s is not a client folder (it needs area and lobby folders)\n", argv[1]);
        return 1;
    }
    int failures = 0;
    auto failed = [&](const std::string& error) {
        std::fprintf(stderr, "kv_models: %s\n", error.c_str());
        ++failures;
    };

    // Motions: soldier clips directly under "motion/", and sets in folders of their own.
    const std::set<std::string> clips = stems_under(folder, "motion/", {".lma"});
    std::map<std::string, std::set<std::string>> sets;  // set -> clips
    for (const char* ext : {".fxm", ".lma"}) {
        for (const auto& [key, handle] : folder.list(Kind::force, "motion/", ext)) {
            std::string rest = key.substr(7);
            size_t slash = rest.find('/');
            if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos) continue;
            std::string set = rest.substr(0, slash), stem = kv::model_file_stem(rest);
            if (stem.starts_with(set + "_")) sets[set].insert(stem.substr(set.size() + 1));
        }
    }

    std::string error;
    for (const kv::CharacterModelEntry& entry : kv::list_character_models(folder)) {
        if (auto model = kv::build_character(folder, entry, "", &error)) {
            size_t moving = 0;
            for (const std::string& clip : clips) {
                auto animation = kv::load_motion(folder, model->bones, clip);
                moving += animation && !animation->tracks.empty();
            }
            print("body", entry.name, *model, moving);
        } else {
            failed(error.empty() ? entry.name + ": no part has a place on the body" : error);
        }
        error.clear();
        if (auto model = kv::build_model_from_folder(folder, entry.name, &error)) {
            size_t moving = 0;
            for (const auto& [set, set_clips] : sets) {
                for (const std::string& clip : set_clips) {
                    auto animation = kv::load_set_motion(folder, model->bones, set, clip);
                    moving += animation && !animation->tracks.empty();
                }
            }
            print("folder", entry.name, *model, moving);
        } else {
            failed(error.empty() ? entry.name + ": no part has a place on the body" : error);
        }
        error.clear();
    }

    const std::set<std::string> weapons = stems_under(folder, "weapon/", {".lma", ".fxa"});
    const std::set<std::string> points = stems_under(folder, "point/", {".lma", ".fxa"});
    for (const std::string& stem : weapons) {
        if (points.count(stem + "_point")) {
            if (auto carried = kv::build_carried_model(folder, stem, &error)) print("carried", stem, carried->model, 0);
            else failed(error);
        } else if (stem.ends_with("_bone") && weapons.count(stem.substr(0, stem.size() - 5) + "_body")) {
            continue;  // the bones of a prop
        } else {
            std::string bones;
            if (stem.ends_with("_body") && weapons.count(stem.substr(0, stem.size() - 5) + "_bone"))
                bones = "weapon/" + stem.substr(0, stem.size() - 5) + "_bone";
            if (auto prop = kv::build_prop_model(folder, "weapon/" + stem, bones, &error)) print("prop", "weapon/" + stem, *prop, 0);
            else failed(error);
        }
        error.clear();
    }

    // First-person weapons, each folder name once: the first listed folder of a name that
    // builds, as the game picks them.
    const std::vector<kv::WeaponModelEntry> entries = kv::list_weapon_models(folder);
    std::set<std::string> view_names;
    for (const kv::WeaponModelEntry& entry : entries) {
        if (!view_names.insert(eng::to_lower(entry.name)).second) continue;
        if (auto model = kv::build_weapon_view_model(folder, entries, entry.name, &error))
            print("view", entry.name, *model, model->animations.size());
        else failed(error);
        error.clear();
    }

    for (const auto& [key, handle] : folder.list(Kind::weapon, "cartridge/", ".fpd")) {
        std::string name = kv1::data::entry_stem(key);
        if (key.find('/', 10) != std::string::npos) continue;
        if (auto cartridge = kv::load_cartridge(folder, name, &error)) print("cartridge", name, *cartridge, 0);
        else failed(error);
        error.clear();
    }
    return failures ? 1 : 0;
}
