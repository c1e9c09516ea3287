// A soldier drawn: his body turned along his aim and tinted by his side, the carried model of
// his weapon in his right hand, and where its muzzle and case port were found this frame.
#include <cmath>

#include "Game/Rules/angles.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

void GameWorld::draw_soldier(Soldier& soldier, uint32_t id, double now, bool shadow_pass) {
    auto found = body_meshes.find(soldier.look_key);
    if (found == body_meshes.end() || !found->second || soldier.skin.empty() || soldier.hidden || soldier.mode_mark)
        return;
    if (!soldier.alive && now - soldier.last_snapshot_time > 5.0 && id != local_id) return;
    const ModelMesh& body = *found->second;

    // The body model faces its +X axis: turned so that it points along the aim yaw.
    const float a = radians(soldier.yaw - 90);
    kv::Mat4 world;
    world.m[0] = std::cos(a), world.m[2] = -std::sin(a);
    world.m[8] = std::sin(a), world.m[10] = std::cos(a);
    world.m[12] = soldier.position.x, world.m[13] = soldier.position.y, world.m[14] = soldier.position.z;
    static constexpr float kBlueTint[4] = {0.92f, 0.95f, 1.05f, 1.0f}, kPlain[4] = {1, 1, 1, 1};
    const float* tint = mode_info(room.mode).team && soldier.team == TeamBlue ? kBlueTint : kPlain;
    renderer.draw_model(body, world, soldier.skin, tint, 0, 0);

    // A gunner's hands are on his cannon, which is drawn where it stands.
    if (!soldier.alive || soldier.look_key.starts_with("undead:") || !body.model || mans_cannon(id)) return;
    const CarriedEntry* weapon = carried_model(soldier.held_weapon);
    const uint32_t hand = body.model->bone_index("Bip01 R Hand");
    if (!weapon || !weapon->model || hand == kv::no_bone || hand >= soldier.model_pose.size()) return;
    const kv::Mat4 place = chain(chain(weapon->model->hand_offset, soldier.model_pose[hand]), world);
    if (shadow_pass) {
        shadow_weapons.emplace_back(weapon->model, place);
        return;
    }
    renderer.draw_model(*weapon->mesh, place, {}, tint, 0, 0);

    if (weapon->flame_bone >= 0) {
        soldier.muzzle_point = transform_point(weapon->flame.translation(), place);
        const eng::Vec3 along = soldier.muzzle_point - place.translation();
        const float length = eng::length(along);
        soldier.muzzle_dir = length > 1e-8f ? along * (1.0f / length) : eng::Vec3{};
        soldier.drawn_time = now;
    }
    soldier.case_point_valid = weapon->cartridge_bone >= 0 ? 1 : 0;
    if (soldier.case_point_valid) soldier.case_point = transform_point(weapon->cartridge.translation(), place);
}

void GameWorld::cast_weapon_shadows() {
    static constexpr float kPlain[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < shadow_weapons.size(); ++i) {
        const std::shared_ptr<kv::CarriedModel> model = shadow_weapons[i].first;
        if (!model) continue;
        ModelMeshHandle& copies = shadow_copies[model];
        if (!copies) copies = renderer.build_mesh(model->model, kShadowCopies);
        shadow_places.clear();
        for (size_t j = i; j < shadow_weapons.size(); ++j) {
            if (shadow_weapons[j].first != model) continue;
            shadow_places.push_back(shadow_weapons[j].second);
            shadow_weapons[j].first = nullptr;
        }
        renderer.draw_model(*copies, kv::Mat4{}, shadow_places, kPlain, 0, 0);
    }
    shadow_weapons.clear();
}

}  // namespace lkv
