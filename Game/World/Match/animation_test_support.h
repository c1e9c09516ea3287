#pragma once
// A synthetic soldier skeleton with the bone names posing reads ("Bip01", the pelvis, the three
// spine bones, neck, head, arms with "Bip01 R Hand", legs) and clips made to measure, put into a
// world's clip table under one look.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Data/Models/model.h"
#include "Game/World/Match/game_world.h"
#include "Game/World/Match/world_test_access.h"

namespace lkv::testing {

// `fingers` more bones hang in a chain off each hand (a real body has some 50 bones in all).
inline std::shared_ptr<kv::Model> bip01_skeleton(int fingers = 0) {
    auto model = std::make_shared<kv::Model>();
    auto add = [&](const std::string& name, int parent, eng::Vec3 offset) {
        kv::Bone bone;
        bone.name = name;
        bone.parent = parent;
        bone.local = kv::Mat4::trs(offset, {}, {1, 1, 1});
        model->bones.push_back(bone);
        return int(model->bones.size()) - 1;
    };
    const int root = add("Bip01", -1, {0, 0, 0});
    const int pelvis = add("Bip01 Pelvis", root, {0, 95, 0});
    const int spine = add("Bip01 Spine", pelvis, {0, 10, 0});
    const int spine1 = add("Bip01 Spine1", spine, {0, 15, 0});
    const int spine2 = add("Bip01 Spine2", spine1, {0, 15, 0});
    const int neck = add("Bip01 Neck", spine2, {0, 20, 0});
    add("Bip01 Head", neck, {0, 8, 0});
    for (const char* side : {"L", "R"}) {
        const float z = side[0] == 'L' ? -1.0f : 1.0f;
        const int clavicle = add(std::string("Bip01 ") + side + " Clavicle", neck, {0, 0, 8 * z});
        const int upper = add(std::string("Bip01 ") + side + " UpperArm", clavicle, {0, 0, 12 * z});
        const int fore = add(std::string("Bip01 ") + side + " Forearm", upper, {0, -28, 0});
        int at = add(std::string("Bip01 ") + side + " Hand", fore, {0, -25, 0});
        for (int i = 0; i < fingers; ++i) at = add(std::string("Bip01 ") + side + " Finger" + std::to_string(i), at, {0, -2, 0});
    }
    for (const char* side : {"L", "R"}) {
        const float z = side[0] == 'L' ? -1.0f : 1.0f;
        const int thigh = add(std::string("Bip01 ") + side + " Thigh", pelvis, {0, 0, 10 * z});
        const int calf = add(std::string("Bip01 ") + side + " Calf", thigh, {0, -45, 0});
        const int foot = add(std::string("Bip01 ") + side + " Foot", calf, {0, -45, 0});
        add(std::string("Bip01 ") + side + " Toe0", foot, {6, -5, 0});
    }
    std::vector<kv::Mat4> world;
    model->world_pose({}, world);
    for (size_t i = 0; i < model->bones.size(); ++i) model->bones[i].inverse_bind = world[i].inverse();
    model->prepare_posing();
    return model;
}

// A clip of the length. With `swing`, every bone of the model turns a little between keys
// `keys_per_second` apart, as recorded motion does; without, the clip has no tracks and poses
// nothing (the rest pose shows through).
inline std::shared_ptr<kv::ModelAnimation> made_clip(const kv::Model& model, const std::string& name, float length,
                                                     float swing = 0, int keys_per_second = 2) {
    auto clip = std::make_shared<kv::ModelAnimation>();
    clip->name = name;
    const int keys = std::max(2, int(length * float(keys_per_second)) + 1);
    for (int k = 0; k < keys; ++k) clip->times.push_back(length * float(k) / float(keys - 1));
    clip->length = length;
    if (swing == 0) return clip;
    for (uint32_t b = 0; b < uint32_t(model.bones.size()); ++b) {
        kv::BoneTrack track{b, {}};
        const eng::Vec3 rest = model.bones[b].local.translation();
        for (int k = 0; k < keys; ++k) {
            const float phase = float(k) / float(keys - 1) * 6.2831853f + float(b);
            const float half = swing * std::sin(phase) / 2;
            const kv::Quat q = kv::normalize({0.3f * std::sin(half), 0.9f * std::sin(half), 0.3f * std::sin(half), std::cos(half)});
            track.keys.insert(track.keys.end(), {rest.x, rest.y, rest.z, q.x, q.y, q.z, q.w});
        }
        clip->tracks.push_back(std::move(track));
    }
    kv::prepare_posing(*clip);
    return clip;
}

inline void add_clip(GameWorld& w, const kv::Model& model, std::string_view look, const std::string& name,
                     float length, float swing = 0, int keys_per_second = 2) {
    w.motions[name + "|" + std::string(look)] = made_clip(model, name, length, swing, keys_per_second);
}

}  // namespace lkv::testing
