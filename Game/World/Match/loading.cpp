// The match loader: map, collision, bodies, weapons, clips, the undead and the sounds, read on
// the world's own worker into local containers and handed over at the end under load_mutex.
#include <algorithm>
#include <future>
#include <set>
#include <system_error>

#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Client/App/app.h"
#include "Game/Data/Maps/map.h"
#include "Game/Data/Maps/map_loader.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/cartridge.h"
#include "Game/Data/Models/folder_bodies.h"
#include "Game/Data/Models/motions.h"
#include "Game/Data/Models/props.h"
#include "Game/Data/Models/view_model.h"
#include "Game/Data/Models/weapon_models.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/horror.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/parts.h"
#include "Game/Rules/soldier_clips.h"
#include "Game/Rules/weapons.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

// Maps a clip name asked for in a match to the file name the undead motion sets use, and returns
// an empty string where there is none. Names starting with "a_" pass unchanged. Four "l_" names
// lose their second underscore, so "l_uwf_01" gives "l_uwf01", and other "l_" names stay as they
// are. load() skips a clip whose result is empty.
std::string undead_clip_file(std::string_view clip) {
    if (clip.starts_with("l_")) {
        for (const char* x : {"uwf", "urf", "urb", "dwf"}) {
            if (clip == std::string("l_") + x + "_01") return std::string("l_") + x + "01";
        }
        return std::string(clip);
    }
    if (clip.starts_with("a_")) return std::string(clip);
    if (clip.starts_with("u_") && clip.size() >= 6) {
        // Drops "u_" and the next three characters without looking at them, so "u_07_wait" and
        // "u_01_take" both end up as "u_01_wait". The size check before it keeps substr within the
        // string.
        const std::string_view rest = clip.substr(5);
        if (rest == "shoot00" || rest == "shoot_r" || rest == "shoot") return "u_01_shoot";
        if (rest == "shoot01") return "u_01_shoot01";
        if (rest == "wait" || rest == "take") return "u_01_wait";
    }
    return {};
}

// Builds the soldier model for a force and its worn parts, or returns null when no candidate can
// be built. Candidates are the listed character models whose name equals the force's code, tried
// in list order until one succeeds.
std::shared_ptr<kv::Model> GameWorld::build_body(uint8_t force, std::span<const uint16_t> parts) {
    App& app = *this->app;
    const ForceDef* row = force_by_number(force);
    // An unknown force number falls back to the first row. From here on row->number is used
    // instead of force, so the part names match the row whose body is built.
    if (!row) row = &forces().front();
    const std::vector<std::string> names = worn_model_names(row->number, parts);
    std::vector<kv::CharacterModelEntry> candidates;
    {
        CharacterModels& cache = character_models;
        std::lock_guard lock(cache.mutex);
        // The generation is read before the listing. If the content changes while the folder is
        // being listed, the older number is stored and the next call lists again.
        const uint32_t generation = app.content_generation.load();
        if (cache.list.empty() || cache.generation != generation) {
            cache.list = kv::list_character_models(app.client_folder);
            cache.generation = generation;
        }
        // Matches are copied out so that the slow building below runs without holding the cache
        // lock.
        for (const kv::CharacterModelEntry& e : cache.list)
            if (e.name == row->code) candidates.push_back(e);
    }
    for (const kv::CharacterModelEntry& entry : candidates) {
        std::string error;
        if (auto model = kv::build_character(app.client_folder, entry, "", names, &error))
            return std::make_shared<kv::Model>(std::move(*model));
        eng::log::print(eng::log::warn, "Force %s: %s", row->name.c_str(), error.c_str());
    }
    return nullptr;
}

// Runs the load steps in order, raising the progress from 0.02 to 1. Models, clips and collision
// collect in locals, so a stop halfway leaves the members assigned at the end untouched. Each
// return sets load_done, with load_failed set first when the load did not finish.
void GameWorld::load(const LoadJob& job) {
    const kv1::data::ClientFolder& folder = app->client_folder;
    // A world that is going away stops at the next step: its owner waits for one step only.
    auto stopped = [this] {
        if (!stop_requested.load()) return false;
        // Failure is stored before done, so whoever sees load_done set can already read the right
        // load_failed.
        load_failed.store(1);
        load_done.store(1);
        return true;
    };
    set_load_step(0.02f, "Reading " + job.map_title);
    std::string error;
    std::optional<kv1::data::Map> loaded = kv1::data::load_map(folder, room.map, 7, &error);
    if (!loaded) {
        eng::log::print(eng::log::error, "Map %s: %s", room.map.c_str(), error.c_str());
        set_load_step(1.0f, "The map could not be read: " + error);
        load_failed.store(1);
        load_done.store(1);
        return;
    }
    // Declared ahead of the floorplan future, so on an early return the future is destroyed first
    // and its task never reads a freed map.
    auto map_record = std::make_unique<kv1::data::Map>(std::move(*loaded));

    // The floorplan reads the collision lists alone: it is drawn beside the rest of the load. A
    // return before it is taken waits for it (the future's end) while the map still stands.
    std::future<Floorplan> plan;
    try {
        plan = std::async(std::launch::async, [&record = *map_record] {
            return make_floorplan(record.collision_vertices, record.collision_indices);
        });
    } catch (const std::system_error&) {
        // Draws the floorplan on this thread instead. The future then stays invalid, which is what
        // the valid() check near the end looks for.
        build_floorplan(*map_record);  // no thread to be had
    }

    set_load_step(0.35f, "Building the collision");
    if (stopped()) return;
    auto tree = std::make_unique<eng::Bvh>();
    const std::vector<uint8_t> kinds = map_record->triangle_surfaces;
    tree->build(map_record->collision_vertices, map_record->collision_indices, kinds);

    lighting.sun_dir = map_record->sun_direction;
    lighting.sun_colour = map_record->sun_colour;
    lighting.ambient = map_record->ambient_colour;
    lighting.exposure = job.brightness;

    // True when the room's hour differs from the map's own: night asked for on a day map, or day
    // on a night map. Only then is the mean texture level measured; otherwise hour_level keeps its
    // value.
    if ((room.night == 1) != is_night_map(room.map)) {
        set_load_step(0.4f, "Setting the hour");
        hour_level = map_record->mean_texture_level(folder);
    }

    // One body per look.
    set_load_step(0.5f, "Dressing the soldiers");
    if (stopped()) return;
    struct Look {
        uint8_t force;
        std::vector<uint16_t> parts;
    };
    // Soldiers who share a look key share one model, so ten soldiers in two looks cost two builds.
    // An empty key is replaced by the key of the bare force, and the first soldier met with a key
    // supplies its force and parts.
    std::map<std::string, Look> looks;
    for (const auto& [id, s] : soldiers) {
        const std::string key = s.look_key.empty() ? make_look_key(s.force, {}) : s.look_key;
        looks.try_emplace(key, Look{s.force, s.parts});
    }
    std::map<std::string, std::shared_ptr<kv::Model>> bodies;
    for (const auto& [key, look] : looks) {
        // Failed builds get no entry, so the clip loop further down can use body->bones without a
        // null check.
        if (auto body = build_body(look.force, look.parts)) bodies[key] = std::move(body);
    }

    // First-person weapons: the local slots, then every player's primary and secondary.
    std::vector<uint16_t> weapon_list(slot_weapons.begin(), slot_weapons.end());
    for (const proto::MatchLoad::Player& p : job.load.players) {
        // Only the first two loadout weapons get a first-person model here. The search keeps a
        // weapon already in the list from being added again.
        for (int i = 0; i < 2; ++i) {
            const uint16_t w = p.loadout.weapons[size_t(i)];
            if (std::find(weapon_list.begin(), weapon_list.end(), w) == weapon_list.end()) weapon_list.push_back(w);
        }
    }
    set_load_step(0.65f, "Checking the weapons");
    if (stopped()) return;
    const std::vector<kv::WeaponModelEntry> entries = kv::list_weapon_models(folder);
    std::map<uint16_t, std::shared_ptr<kv::Model>> views;
    const size_t n = weapon_list.size();
    for (size_t i = 0; i < n; ++i) {
        const WeaponDef* def = weapon_by_number(weapon_list[i]);
        // The weapons share the range from 0.65 up to 0.85. With four of them the bar shows 0.65,
        // 0.70, 0.75 and 0.80, which stays below the next step's 0.86.
        set_load_step(0.65f + 0.2f * float(i) / float(std::max<size_t>(n, 1)),
                      def ? "Checking the " + def->title : std::string("Checking the weapons"));
        if (!def) continue;
        std::optional<kv::Model> model;
        // Several entries may carry the same model name. The first that builds wins, and each
        // failure before it is logged.
        for (const kv::WeaponModelEntry& e : entries) {
            if (e.name != def->model) continue;
            std::string why;
            model = kv::build_view_model(folder, e, 0.0f, &why);
            if (model) break;
            eng::log::print(eng::log::warn, "Weapon %s: %s", def->code.c_str(), why.c_str());
        }
        if (!model) continue;
        if (!def->skin.empty()) {
            const std::string picture = "bhw/kv_a_texture/" + def->skin + ".jpg";
            if (auto handle = folder.find_loose(kv1::data::Kind::weapon, picture)) {
                for (kv::ModelPiece& piece : model->pieces) {
                    if (!piece.name.starts_with("gun:") || piece.texture < 0 ||
                        size_t(piece.texture) >= model->textures.size())
                        continue;
                    // The texture is copied rather than changed, since other pieces may point at
                    // the same one. In a model with three textures, a gun piece using index 1 gets
                    // a reskinned copy at index 3, and index 1 stays as it was.
                    kv::ModelTexture copy = model->textures[size_t(piece.texture)];
                    copy.entry = handle;
                    copy.kind = kv1::data::Kind::weapon;
                    copy.key = folder.entry_name(kv1::data::Kind::weapon, *handle);
                    model->textures.push_back(std::move(copy));
                    piece.texture = int32_t(model->textures.size() - 1);
                }
            }
        }
        views[weapon_list[i]] = std::make_shared<kv::Model>(std::move(*model));
    }

    set_load_step(0.86f, "Arming the soldiers");
    if (stopped()) return;
    std::map<std::string, std::shared_ptr<kv::CarriedModel>> carried;
    for (const proto::MatchLoad::Player& p : job.load.players) {
        for (uint16_t w : p.loadout.weapons) {
            const WeaponDef* def = weapon_by_number(w);
            // Weapons that name the same carried model share one entry, and a name already present
            // is not tried again.
            if (!def || def->carried.empty() || carried.contains(def->carried)) continue;
            std::string why;
            auto model = kv::build_carried_model(folder, def->carried, &why);
            if (!model) eng::log::print(eng::log::warn, "Carried %s: %s", def->carried.c_str(), why.c_str());
            // A failed build is stored as null, which stops further attempts and repeated warnings
            // for that name. Readers of carried_models must therefore expect null values as well
            // as missing keys.
            carried[def->carried] = model ? std::make_shared<kv::CarriedModel>(std::move(*model)) : nullptr;
        }
    }

    std::shared_ptr<kv::Model> case_model, shell_model, cannon, ball;
    // Each name is paired with the address of the local it fills. A cartridge that fails to load
    // leaves its pointer null, and the load goes on.
    for (auto [name, out] : {std::pair{"cartridge", &case_model}, std::pair{"cartridge_sg", &shell_model}}) {
        std::string why;
        if (auto m = kv::load_cartridge(folder, name, &why)) *out = std::make_shared<kv::Model>(std::move(*m));
        else eng::log::print(eng::log::warn, "Cartridge: %s", why.c_str());
    }
    // The cannon and its ball are read only in the pirate mode on a map that has ship points.
    // Otherwise both pointers stay null.
    if (room.mode == ModePirate && !pirate_ship_points(room.map).empty()) {
        std::string why;
        if (auto m = kv::build_prop_model(folder, "weapon/kv_c_cannon_body", "weapon/kv_c_cannon_bone", &why))
            cannon = std::make_shared<kv::Model>(std::move(*m));
        else eng::log::print(eng::log::warn, "Cannon: %s", why.c_str());
        why.clear();
        if (auto m = kv::build_prop_model(folder, "weapon/kv_a_cannon_bullet", "", &why))
            ball = std::make_shared<kv::Model>(std::move(*m));
        else eng::log::print(eng::log::warn, "Cannon ball: %s", why.c_str());
    }

    set_load_step(0.9f, "Teaching the soldiers to move");
    if (stopped()) return;
    const std::vector<std::string>& clips = match_clip_list();
    std::map<std::string, std::shared_ptr<kv::ModelAnimation>> clip_map;
    for (const auto& [key, body] : bodies) {
        for (const std::string& clip : clips) {
            // Clips are loaded against each body's own bones, so the key joins the clip name and
            // the look key with "|". A clip that does not load is left out without a log line.
            if (auto a = kv::load_motion(folder, body->bones, clip))
                clip_map[clip + "|" + key] = std::make_shared<kv::ModelAnimation>(std::move(*a));
        }
    }

    // Comes after the soldiers' clip loop on purpose: the undead are added to bodies below, and
    // that loop would otherwise load soldier motions for them too.
    if (room.mode == ModeHorror || room.mode == ModeHorror2) {
        set_load_step(0.92f, "Raising the dead");
        const std::vector<uint8_t> kinds_of_mode =
            room.mode == ModeHorror ? std::vector<uint8_t>{1, 2} : std::vector<uint8_t>{3, 4, 5, 6};
        for (uint8_t k : kinds_of_mode) {
            const UndeadKind& kind = undead_kind(k);
            if (!kind.model) continue;
            std::string why;
            auto model = kv::build_model_from_folder(folder, kind.model, &why);
            if (!model) {
                eng::log::print(eng::log::warn, "Undead %s: %s", kind.model, why.c_str());
                continue;
            }
            const std::string key = std::string("undead:") + kind.model;
            for (const std::string& clip : clips) {
                const std::string file = undead_clip_file(clip);
                if (file.empty() || !kind.motion_set) continue;
                // Stored under the clip name asked for, not the file name, so undead and soldier
                // motions are looked up the same way.
                if (auto a = kv::load_set_motion(folder, model->bones, kind.motion_set, file))
                    clip_map[clip + "|" + key] = std::make_shared<kv::ModelAnimation>(std::move(*a));
            }
            // The model is moved last because the clip loop above still reads its bones.
            bodies[key] = std::make_shared<kv::Model>(std::move(*model));
        }
    }

    set_load_step(0.95f, "Tuning the sounds");
    if (stopped()) return;
    std::vector<uint16_t> sound_weapons(slot_weapons.begin(), slot_weapons.end());
    for (const proto::MatchLoad::Player& p : job.load.players)
        sound_weapons.insert(sound_weapons.end(), p.loadout.weapons.begin(), p.loadout.weapons.end());
    // std::unique removes only neighbouring duplicates, so the list is sorted first: 5, 2, 5
    // becomes 2, 5, 5 and then 2, 5.
    std::sort(sound_weapons.begin(), sound_weapons.end());
    sound_weapons.erase(std::unique(sound_weapons.begin(), sound_weapons.end()), sound_weapons.end());
    sounds->preload(*map_record, sound_weapons);
    // get() waits for the drawing task to finish. It has to come before map_record is moved away
    // below.
    if (plan.valid()) set_floorplan(plan.get());

    {
        // The lock covers only moves and one short assignment, so other threads that take
        // load_mutex wait briefly.
        std::lock_guard lock(load_mutex);
        map = std::move(map_record);
        collision = std::move(tree);
        body_models = std::move(bodies);
        view_models = std::move(views);
        carried_models = std::move(carried);
        motions = std::move(clip_map);
        cartridge = std::move(case_model);
        cartridge_sg = std::move(shell_model);
        cannon_model = std::move(cannon);
        cannon_ball_model = std::move(ball);
        load_step = "Putting the textures on the card";
    }
    load_fraction.store(1.0f);
    // Set last, after the members are filled, so a thread that sees it set finds the results in
    // place.
    load_done.store(1);
}

}  // namespace lkv
