#pragma once
// The steps every model build shares: reading one model file from the client folder, gathering
// the nodes of one or more files into one skeleton, building bones and bind-pose matrices from
// them, mapping node, piece and motion names to bones, and reading motion-set rates.
//
// The client's files use other axes than ours: a file position (x, y, z) is (-z, y, x) here, and
// rotations and scales change axes the same way.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/model.h"
#include "Game/Data/Models/model_file.h"

namespace kv {

// A vertex names its bones by one byte, so a skeleton holds at most this many nodes. Every
// builder gets the limit through build_skeleton.
constexpr size_t max_skeleton_nodes = 255;

// File axes to ours. Positions are multiplied by the build's scale; rotations are normalised
// (the identity when of length at most 1e-8); scales only change axes.
eng::Vec3 to_model_position(const eng::Vec3& file_position, float scale);
Quat to_model_rotation(const ModelFile::Quat& file_rotation);
eng::Vec3 to_model_scale(const eng::Vec3& file_scale);

// The node, piece and motion names of one build and the skeleton made from them. Local to one
// build.
struct SkeletonBuilder {
    struct Node {
        std::string name;      // as written
        std::string parent;    // lower-cased
        eng::Vec3 position;    // file axes and units: converted when the skeleton is built
        Quat rotation;         // already in our axes, unit length
        eng::Vec3 scale{1, 1, 1};  // as stored: changes axes when the skeleton is built
    };

    std::vector<Node> nodes;                            // in the order they were added
    std::unordered_map<std::string, int32_t> node_index;  // lower-cased name -> node
    std::vector<int32_t> bone_of_node;                  // after build_skeleton
    std::map<std::string, int32_t> aliases;             // bone_alias -> bone, -1 when ambiguous
    std::vector<Bone> bones;                            // parents first
    std::vector<Mat4> world;                            // bind pose per bone, already scaled

    SkeletonBuilder() = default;

    // The nodes of a file, in file order. Nameless nodes and names already present in any case
    // are skipped: the first file to bring a name defines its node.
    void add_nodes(const ModelFile& file);
    // One node under the same rule; false when it was skipped.
    bool add_node(const ModelFile::Node& node);

    // The bone of a node, piece or track name: the node of that name in any case, else the one
    // bone of its alias; -1 when neither. Valid once the skeleton is built.
    int32_t bone_of(std::string_view name) const;
    // bone_of for every node of a file, in file order.
    std::vector<int32_t> node_bones(const ModelFile& file) const;
};

// Bones, bind-pose matrices and aliases from the nodes, translations times `scale`. False, with
// the bones unchanged and the reason in `error` when given, when the parents form a loop or
// there are more nodes than a vertex can index.
bool build_skeleton(SkeletonBuilder& builder, float scale, std::string* error = nullptr);

// Lower-cased, without a leading "kv_a_" or "kv_", without trailing digits and then trailing
// '_': "KV_B_hand_right_17" -> "b_hand_right".
std::string bone_alias(std::string_view name);

// Reads and parses one model file; empty when it is missing, and logged when it does not parse.
std::optional<ModelFile> load_model_file(const kv1::data::ClientFolder& folder, kv1::data::Kind kind,
                                         std::string_view key);

// Lower-cased motion file stem -> rate; motions it does not list have rate 1.
using MotionRates = std::map<std::string, float>;

// A motion-set file (".kvm"); missing gives an empty map, a damaged one what was read before
// the damage.
MotionRates read_motion_rates(const kv1::data::ClientFolder& folder, kv1::data::Kind kind,
                              std::string_view key);
MotionRates parse_motion_rates(std::span<const uint8_t> bytes);

}  // namespace kv
