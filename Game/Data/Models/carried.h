#pragma once
// The weapon a soldier visibly carries: the third-person weapon model of the force archives, its
// muzzle-flash and shell-ejection places, and where it sits in the right hand, read from the
// weapon's point file.
#include <optional>
#include <string>
#include <string_view>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"
#include "Game/Data/Models/model_file.h"

namespace kv {

// The force archives' model file of `key` (lower-cased, without extension): ".lma" when that
// loads, else ".fxa"; empty when neither does.
std::optional<ModelFile> load_lma_or_fxa(const kv1::data::ClientFolder& folder, std::string_view key);

struct CarriedModel {
    Model model;      // bones, pieces, textures and the points "flame" and "cartridge" it has
    Mat4 hand_offset;  // relative to the carrier's "Bip01 R Hand" bone
};

// The weapon "weapon/<name>" with its point file "point/<name>_point". Empty on failure, with
// the reason in `error` when given; the reason names the weapon lower-cased.
std::optional<CarriedModel> build_carried_model(const kv1::data::ClientFolder& folder, std::string_view name,
                                                std::string* error = nullptr);
// The same from the weapon's two files once read; `name` is already lower-cased. Textures are
// still looked up in `folder`.
std::optional<CarriedModel> build_carried_from_files(const kv1::data::ClientFolder& folder, const std::string& name,
                                                     ModelFile weapon, const ModelFile& points,
                                                     std::string* error = nullptr);

}  // namespace kv
