// The main thread's half of loading: the renderer, the texture upload a slice a frame, the
// meshes, the carried weapons and the sprite art; then ready, and LoadDone to the server.
#include <algorithm>

#include "Engine/Core/log.h"
#include "Game/Client/App/app.h"
#include "Game/Data/Maps/map.h"
#include "Game/Rules/modes.h"
#include "Game/Rules/weapons.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/ui_art.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

// The position in this list is the slot in sprite_art that render.cpp reads by number, so a new
// picture belongs at the end.
constexpr const char* kSpriteArt[] = {"flare/4.tga", "flare/5.tga", "flare/6.tga", "flare/kv_muzzle.tga",
                                      "flare/kv_point_fire01.tga", "flare/tail.bmp"};
constexpr const char* kCannotDraw = "This graphics card cannot draw the match: leave it and try another renderer.";

void widen_box(eng::Vec3& lo, eng::Vec3& hi, const kv::ModelPiece& piece) {
    // An inverted or NaN box marks a piece without extent; merging it would spoil the union.
    if (!(piece.min.x <= piece.max.x && piece.min.y <= piece.max.y && piece.min.z <= piece.max.z)) return;
    lo = {std::min(lo.x, piece.min.x), std::min(lo.y, piece.min.y), std::min(lo.z, piece.min.z)};
    hi = {std::max(hi.x, piece.max.x), std::max(hi.y, piece.max.y), std::max(hi.z, piece.max.z)};
}

}  // namespace

// Meant to be called again and again until it returns true. It waits for the load thread, starts
// the renderer once, uploads textures in slices and then does all the rest in a single call. False
// means either not finished or failed; load_failed tells which.
bool GameWorld::finish_load() {
    if (!load_done.load() || load_failed.load()) return false;
    if (!finishing) {
        finishing = 1;
        // The join ends the load thread before its results are used here. The id test avoids a
        // thread joining itself, which is an error.
        if (load_thread.joinable() && load_thread.get_id() != std::this_thread::get_id()) load_thread.join();
        renderer_ready = app->device && renderer.init(*app->device, &app->client_folder) ? 1 : 0;
        if (!renderer_ready) {
            // Final: the loading page says why and offers leaving.
            if (!render_failure_logged) {
                render_failure_logged = true;
                eng::log::print(eng::log::error, "Match world: the world renderer did not start");
            }
            set_load_step(1.0f, kCannotDraw);
            // Makes the first test of this method refuse every later call, so the renderer is not
            // tried again while the flag stands.
            load_failed.store(1);
            return false;
        }
        renderer.begin_upload(*map, level);
        renderer.set_time_of_day(room.night, is_night_map(room.map), hour_level);
        if (ui::UiArt* art = ui::art(); art && !floorplan.empty()) floorplan.texture = art->put_image("radar", floorplan.picture);
    }
    // While slices remain, the next call skips the block above, because finishing is set, and
    // carries on here.
    if (!renderer.upload_step(12.0)) return false;

    for (const auto& [key, model] : body_models) {
        // Meshes already built are kept, here and for the view models below.
        if (!body_meshes.contains(key)) body_meshes[key] = renderer.build_mesh(*model);
    }
    for (const auto& [number, model] : view_models) {
        if (fp_models.contains(number)) continue;
        ViewWeapon& view = fp_models[number];
        view.model = model;
        view.mesh = renderer.build_mesh(*model);
        for (const kv::ModelPiece& piece : model->pieces) {
            // Piece names carry their group as a prefix. Hands and gun get separate boxes, and
            // "wr:" pieces count towards the gun.
            if (piece.name.starts_with("hands:")) widen_box(view.hands_min, view.hands_max, piece);
            if (piece.name.starts_with("gun:") || piece.name.starts_with("wr:")) widen_box(view.gun_min, view.gun_max, piece);
        }
    }
    for (const WeaponDef& w : weapons()) {
        // Builds ahead the models the loader has already put in carried_models. Any other is read
        // from the client folder when carried_model is first asked for it.
        if (!w.carried.empty() && carried_models.contains(w.carried)) carried_model(w.number);
    }
    for (size_t i = 0; i < std::size(kSpriteArt); ++i) {
        sprite_art[i] = renderer.textures.load(kv1::data::Kind::weapon,
                                               app->client_folder.find(kv1::data::Kind::weapon, kSpriteArt[i]),
                                               kSpriteArt[i]);
    }
    load_effect_art();
    for (auto& [id, s] : soldiers) {
        // The key has to exist before the lookup below. A soldier whose look has no loaded model
        // keeps the body he had.
        if (s.look_key.empty()) s.look_key = make_look_key(s.force, s.parts);
        if (auto it = body_models.find(s.look_key); it != body_models.end()) s.body = it->second;
    }
    ready = 1;
    presses_before_ready = 1;
    eng::log::print(eng::log::info, "Match world ready: %s, %zu textures, %zu carried models", room.map.c_str(),
                    renderer.textures.size(), carried_cache.size());
    // A replay does not report LoadDone.
    if (!replaying) {
        send(proto::encode(proto::Msg::LoadDone), true);
        load_done_sent = true;
    }
    return true;
}

// Returns the cached entry for a weapon's carried model, or null for an unknown weapon, one
// without such a model, or one without a mesh. The first call for a name fills the cache and later
// calls reuse it, so call this once renderer_ready is set.
const GameWorld::CarriedEntry* GameWorld::carried_model(int weapon) {
    const WeaponDef* def = weapon_by_number(weapon);
    if (!def || def->carried.empty()) return nullptr;
    if (auto it = carried_cache.find(def->carried); it != carried_cache.end())
        return it->second.mesh ? &it->second : nullptr;
    if (!carried_models.contains(def->carried)) {
        std::string error;
        auto model = kv::build_carried_model(app->client_folder, def->carried, &error);
        if (!model) eng::log::print(eng::log::warn, "Carried %s: %s", def->carried.c_str(), error.c_str());
        // A failure is stored as null, so the files are not read again and the warning is not
        // repeated.
        carried_models[def->carried] = model ? std::make_shared<kv::CarriedModel>(std::move(*model)) : nullptr;
    }
    CarriedEntry& entry = carried_cache[def->carried];
    entry.model = carried_models[def->carried];
    if (entry.model && renderer_ready) {
        const kv::Model& model = entry.model->model;
        entry.mesh = renderer.build_mesh(model);
        std::vector<kv::Mat4> pose;
        // The places are taken from the pose with no animation applied, as fixed matrices in the
        // model's own space.
        model.world_pose({}, pose);
        // The builder names the places "flame" and "cartridge"; their bones keep the file's names.
        auto place_bone = [&](const char* name) {
            const kv::AttachPoint* point = model.find_point(name);
            // A named point without a bone falls back to a bone of the same name; the result may
            // still be no_bone, which the callers test.
            return point && point->bone >= 0 ? uint32_t(point->bone) : model.bone_index(name);
        };
        const uint32_t flame = place_bone("flame");
        if (flame != kv::no_bone && flame < pose.size()) {
            entry.flame_bone = int32_t(flame);
            entry.flame = pose[flame];
        }
        const uint32_t case_bone = place_bone("cartridge");
        if (case_bone != kv::no_bone && case_bone < pose.size()) {
            entry.cartridge_bone = int32_t(case_bone);
            entry.cartridge = pose[case_bone];
        }
        const kv::Bounds b = model.bounds();
        eng::Vec3 size{1, 1, 1};
        entry.centre = {};
        // With empty bounds the size stays 1 on each side and the centre stays at the origin.
        if (b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z) {
            entry.centre = (b.min + b.max) * 0.5f;
            size = b.max - b.min;
        }
        // Scales the longest side to 11 units: a model 44 long gets 0.25. The 0.001 floor prevents
        // a division by zero.
        entry.scale = 11.0f / std::max({size.x, size.y, size.z, 0.001f});
    }
    return entry.mesh ? &entry : nullptr;
}

}  // namespace lkv
