#pragma once
// Motions of soldier bodies and the undead: one motion file of the force archives made into an
// animation for an already built skeleton, and the upper-body mask that lets legs and upper body
// play different animations.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"
#include "Game/Data/Models/skeleton.h"

namespace kv {

// "motion/" + name + ".lma", its times divided by the rate the motion-set files give the name.
// Empty when the file is missing, does not parse or has no motion parts. The first call for a
// folder reads its rate table; later calls with that folder reuse it.
std::optional<ModelAnimation> load_motion(const kv1::data::ClientFolder& folder, std::span<const Bone> bones,
                                          std::string_view name);

// "motion/<set>/<set>_<clip>" as ".fxm", else ".lma"; no rate applies. Named by the lowered clip.
std::optional<ModelAnimation> load_set_motion(const kv1::data::ClientFolder& folder, std::span<const Bone> bones,
                                              std::string_view set, std::string_view clip);

// One bit per bone: every bone whose name holds "spine" in any case, and all its descendants.
std::vector<bool> upper_body_mask(std::span<const Bone> bones);
// The same into `mask`, whose memory is reused: no allocation once it has held as many bones.
void upper_body_mask(std::span<const Bone> bones, std::vector<bool>& mask);

// The animation of a parsed motion file: keys sampled at the file's own times, times divided by
// `divisor`. Tracks only for parts named byte for byte like a bone.
ModelAnimation build_motion(const ModelFile& file, std::span<const Bone> bones, std::string_view name,
                            float divisor);

// The folder's rate table as read so far (empty before its first load_motion).
MotionRates motion_rates(const kv1::data::ClientFolder& folder);

}  // namespace kv
