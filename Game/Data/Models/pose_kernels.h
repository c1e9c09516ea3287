#pragma once
// Posing as model.h does it, with the caller choosing the kernels: the best this processor runs,
// or the portable four-float ones that processors without AVX run. They give the same bits; the
// tests hold them to it on any machine.
#include <span>
#include <vector>

#include "Game/Data/Models/model.h"

namespace kv::posing {

enum class Kernels { best, portable };

// Model::sample_pose and Model::pose_and_skin with the given kernels.
void sample_pose(const Model& model, const ModelAnimation& animation, float time, bool loop,
                 std::vector<Mat4>& locals, const std::vector<bool>* mask, Kernels kernels);
void pose_and_skin(const Model& model, std::span<const Mat4> locals, std::vector<Mat4>& world,
                   std::vector<Mat4>& skin, Kernels kernels);

}  // namespace kv::posing
