// The weapon in hand: the local soldier's first-person view model, its clips chosen each frame
// and laid out with its camera point at the eye, with the muzzle and the case point matched to
// the world's projection.
#include <cmath>
#include <memory>

#include "Game/Client/App/app.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/modes.h"
#include "Game/World/Match/game_world.h"

namespace lkv {

namespace {

constexpr float kRunSpeed = 250;  // cm/s: faster than this on foot plays the run clips

bool busy_clip(const std::string& clip) {
    return clip == "draw" || clip == "reload" || clip == "throw" || clip == "hold" || clip.starts_with("shoot");
}

kv::Mat4 translation(const eng::Vec3& t) {
    kv::Mat4 m;
    m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z;
    return m;
}

// The offset that puts a view model's camera point at the eye: the model-space position of the
// bone carrying "Camera01" with "idle" at its first frame. Kept in the view weapon for as long as
// it holds that model.
eng::Vec3 camera_offset(GameWorld::ViewWeapon& view) {
    const std::shared_ptr<kv::Model>& model = view.model;
    if (view.camera_of.lock() == model) return view.camera_offset;
    eng::Vec3 offset;
    if (const kv::AttachPoint* camera = model->find_point("Camera01"); camera && camera->bone >= 0) {
        std::vector<kv::Mat4> locals(model->bones.size());
        for (size_t i = 0; i < model->bones.size(); ++i) locals[i] = model->bones[i].local;
        if (const kv::ModelAnimation* idle = model->find_animation("idle")) model->sample_pose(*idle, 0, false, locals);
        std::vector<kv::Mat4> pose;
        model->world_pose(locals, pose);
        if (size_t(camera->bone) < pose.size()) offset = pose[size_t(camera->bone)].translation();
    }
    view.camera_of = model;
    view.camera_offset = offset;
    return offset;
}

}  // namespace

void GameWorld::set_fp_clip(const std::string& name, bool loop) {
    fp_clip = name;
    fp_time = 0;
    fp_speed = 1;
    fp_loop = loop ? 1 : 0;
}

bool GameWorld::animate_view_model() {
    fp_muzzle_valid = 0;
    case_point_valid = 0;
    if (!alive || third_person || local_is_down() || manning_cannon() || slot >= slot_weapons.size()) return false;
    // An undead fights with claws: as his body carries nothing (draw_soldier), his view shows no gun.
    if (const auto me = soldiers.find(local_id); me != soldiers.end() && me->second.look_key.starts_with("undead:"))
        return false;
    auto found = fp_models.find(slot_weapons[slot]);
    if (found == fp_models.end() || !found->second.model || !found->second.mesh) return false;
    ViewWeapon& view = found->second;
    const kv::Model& model = *view.model;
    if (!std::isfinite(fp_time)) fp_time = 0;

    // The clip: actions play to their end, then the run clips or idle follow the movement.
    const kv::ModelAnimation* clip = model.find_animation(fp_clip);
    const bool finished = !clip || (!fp_loop && fp_time > clip->length);
    const bool stays = (fp_clip == "hold" && holding_grenade) || (busy_clip(fp_clip) && !finished);
    if (fp_clip == "throw" && finished && model.find_animation("draw")) {
        set_fp_clip("draw", false);
        clip = model.find_animation(fp_clip);
    } else if (!stays) {
        const eng::Vec3& v = move_state.velocity;
        const bool running = move_state.on_ground && !walking && !move_state.crouched && !scoped &&
                             std::sqrt(v.x * v.x + v.z * v.z) > kRunSpeed;
        const bool ms = model.find_animation("move_start"), mv = model.find_animation("move"),
                   me = model.find_animation("move_end");
        auto run_or_idle = [&] {
            if (running && mv) set_fp_clip(ms ? "move_start" : "move", !ms);
            else if (fp_clip != "idle") set_fp_clip("idle", true);
        };
        if (fp_clip == "move_start") {
            if (finished) {
                if (mv && running) set_fp_clip("move", true);
                else if (me) set_fp_clip("move_end", false);
                else set_fp_clip("idle", true);
            }
        } else if (fp_clip == "move") {
            if (!running) {
                if (me) set_fp_clip("move_end", false);
                else set_fp_clip("idle", true);
            }
        } else if (fp_clip == "move_end") {
            if (running && mv) run_or_idle();
            else if (finished) set_fp_clip("idle", true);
        } else {
            run_or_idle();
        }
        clip = model.find_animation(fp_clip);
    }

    // The pose over the whole skeleton.
    view.local_pose.resize(model.bones.size());
    for (size_t i = 0; i < model.bones.size(); ++i) view.local_pose[i] = model.bones[i].local;
    if (clip) model.sample_pose(*clip, fp_time, fp_loop != 0, view.local_pose);
    model.pose_and_skin(view.local_pose, view.model_pose, view.skin);

    // Laid out in camera space with the camera point at the eye.
    const kv::Mat4 eye_to_world = camera.view.inverse();
    view_model_matrix = chain(translation(-camera_offset(view)), eye_to_world);

    const float yaw_r = radians(camera.yaw), pitch_r = radians(camera.pitch);
    fp_flame_dir = {std::cos(pitch_r) * std::sin(yaw_r), std::sin(pitch_r), std::cos(pitch_r) * std::cos(yaw_r)};
    const kv::AttachPoint* flame = model.find_point("flame");
    if (flame && flame->bone >= 0 && size_t(flame->bone) < view.model_pose.size())
        fp_flame_pos = transform_point(view.model_pose[size_t(flame->bone)].translation(), view_model_matrix);
    else
        fp_flame_pos = camera.eye + fp_flame_dir * 60.0f - eng::Vec3{0, 8, 0};

    // The view model has its own vertical field of view; the world's is set for a 16:9 picture.
    const float fov = app->settings.viewmodel_fov;
    float s = std::tan(radians(camera.fov) * 0.5f) / 1.7777778f / std::tan(radians(fov) * 0.5f);
    if (!std::isfinite(s) || s <= 0) s = 1;
    eng::Vec3 muzzle = transform_point(fp_flame_pos, camera.view);
    muzzle.x *= s;
    muzzle.y *= s;
    fp_muzzle_world = transform_point(muzzle, eye_to_world);

    // Cases start on the muzzle's screen ray at a fifth of its depth, never nearer than 18 cm.
    const kv::AttachPoint* cartridge = model.find_point("cartridge");
    if (cartridge && cartridge->bone >= 0 && size_t(cartridge->bone) < view.model_pose.size()) {
        const eng::Vec3 at = transform_point(view.model_pose[size_t(cartridge->bone)].translation(), view_model_matrix);
        const eng::Vec3 p = transform_point(at, camera.view);
        const float z = 0.2f * p.z;
        const float k = z > 0.01f && z < 18 ? 18 / z : 1;
        case_point = transform_point({0.2f * s * k * p.x, 0.2f * s * k * p.y, k * z}, eye_to_world);
        case_point_valid = 1;
    }
    fp_muzzle_valid = 1;
    return true;
}

}  // namespace lkv
