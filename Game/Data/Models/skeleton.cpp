/*
 * Merges the nodes of model files into one parents-first skeleton, resolves names to its bones,
 * and reads model files and motion rates. The order of calls matters: nodes are gathered first,
 * build_skeleton then derives bones, bind matrices and aliases from them, and only after that can
 * bone_of answer. A node added after a build has no bone until the skeleton is built again.
 */
#include "Game/Data/Models/skeleton.h"

#include <algorithm>
#include <cstring>

#include "Engine/Core/error.h"
#include "Engine/Core/log.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Archives/keys.h"

namespace kv {

eng::Vec3 to_model_position(const eng::Vec3& p, float scale) { return {-p.z * scale, p.y * scale, p.x * scale}; }

// The change of axes is a quarter turn about y with no mirroring, so the vector part moves exactly
// as a position does and w keeps its sign.
Quat to_model_rotation(const ModelFile::Quat& q) { return normalize(Quat{-q.z, q.y, q.x, q.w}); }

// A scale along the file's axes must land on the axes those became, or a non-uniform scale
// stretches the wrong way.
eng::Vec3 to_model_scale(const eng::Vec3& s) { return {s.z, s.y, s.x}; }

bool SkeletonBuilder::add_node(const ModelFile::Node& node) {
    if (node.name.empty()) return false;
    // The index is the current node count, which is the slot the push below fills; the two must
    // stay in step.
    auto [it, added] = node_index.try_emplace(eng::to_lower(node.name), int32_t(nodes.size()));
    if (!added) return false;
    nodes.push_back({node.name, eng::to_lower(node.parent), node.position, to_model_rotation(node.rotation),
                     node.scale});
    return true;
}

void SkeletonBuilder::add_nodes(const ModelFile& file) {
    for (const ModelFile::Node& node : file.nodes) add_node(node);
}

int32_t SkeletonBuilder::bone_of(std::string_view name) const {
    auto it = node_index.find(eng::to_lower(name));
    if (it != node_index.end()) {
        size_t node = size_t(it->second);
        // A node that was added after the last build lies past the end of bone_of_node and gets
        // -1, without trying its alias.
        return node < bone_of_node.size() ? bone_of_node[node] : -1;
    }
    auto alias = aliases.find(bone_alias(name));
    if (alias != aliases.end() && alias->second >= 0) return alias->second;
    return -1;
}

std::vector<int32_t> SkeletonBuilder::node_bones(const ModelFile& file) const {
    std::vector<int32_t> out;
    out.reserve(file.nodes.size());
    for (const ModelFile::Node& node : file.nodes) out.push_back(bone_of(node.name));
    return out;
}

bool build_skeleton(SkeletonBuilder& b, float scale, std::string* error) {
    const size_t n = b.nodes.size();
    // No nodes counts as success with zero bones; clearing drops what an earlier build left.
    if (n == 0) {
        b.bone_of_node.clear();
        b.bones.clear();
        b.world.clear();
        b.aliases.clear();
        return true;
    }
    std::vector<int32_t> parent(n, -1);
    for (size_t j = 0; j < n; ++j) {
        auto it = b.node_index.find(b.nodes[j].parent);
        // A node that names itself or an absent parent stays a root. An empty parent name finds
        // nothing, since add_node never indexes one.
        if (it != b.node_index.end() && size_t(it->second) != j) parent[j] = it->second;
    }

    // Depths with memory so a long chain costs linear time: a walk stops at a node whose depth
    // is known, and meeting a node of the walk in progress is a loop.
    std::vector<uint32_t> depth(n, 0);
    std::vector<uint8_t> on_walk(n, 0);
    std::vector<size_t> walk;
    for (size_t k = 0; k < n; ++k) {
        walk.clear();
        int32_t cur = int32_t(k);
        while (cur >= 0 && depth[size_t(cur)] == 0) {
            if (on_walk[size_t(cur)]) {
                eng::assign_error(error, "the node parents form a loop");
                return false;
            }
            on_walk[size_t(cur)] = 1;
            walk.push_back(size_t(cur));
            cur = parent[size_t(cur)];
        }
        uint32_t d = cur >= 0 ? depth[size_t(cur)] : 0;
        // Unwinds from the top of the chain down. For C under B under root A, a first walk from C
        // collects C, B, A and gives A 1, B 2 and C 3; depth 0 is left to mean "not known yet".
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            depth[*it] = ++d;
            on_walk[*it] = 0;
        }
    }
    // Both failures return before the builder is written to, so an earlier skeleton stays intact.
    if (n > max_skeleton_nodes) {
        eng::assign_error(error, "more bones than a vertex can index");
        return false;
    }

    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // A parent is always one level shallower than its child, so sorting by depth puts it first;
    // stability keeps the added order within a level. A child added before its root gives order
    // {1, 0}.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t c) { return depth[a] < depth[c]; });
    b.bone_of_node.assign(n, -1);
    for (size_t j = 0; j < n; ++j) b.bone_of_node[order[j]] = int32_t(j);

    b.bones.clear();
    b.bones.reserve(n);
    b.world.assign(n, Mat4{});
    for (size_t j = 0; j < n; ++j) {
        const SkeletonBuilder::Node& node = b.nodes[order[j]];
        int32_t p = parent[order[j]] >= 0 ? b.bone_of_node[size_t(parent[order[j]])] : -1;
        Mat4 local = Mat4::trs(to_model_position(node.position, scale), node.rotation, to_model_scale(node.scale));
        // Parents have lower bone numbers, so world[p] is already filled in here.
        b.world[j] = p >= 0 ? b.world[size_t(p)] * local : local;
        b.bones.push_back({node.name, p, local, b.world[j].inverse()});
    }

    b.aliases.clear();
    for (size_t j = 0; j < n; ++j) {
        std::string alias = bone_alias(b.bones[j].name);
        if (alias.empty()) continue;
        auto [it, added] = b.aliases.try_emplace(std::move(alias), int32_t(j));
        // A shared alias is marked, not erased, so a third bone cannot claim it: "kv_hand_1" and
        // "kv_hand_2" both give "hand", which then leads to no bone.
        if (!added) it->second = -1;
    }
    return true;
}

std::string bone_alias(std::string_view name) {
    std::string s = eng::to_lower(name);
    // The longer prefix is tested first because it also starts with "kv_"; otherwise "kv_a_hand"
    // would become "a_hand".
    if (s.size() > 4 && s.compare(0, 5, "kv_a_") == 0)
        s.erase(0, 5);
    else if (s.size() >= 3 && s.compare(0, 3, "kv_") == 0)
        s.erase(0, 3);
    while (!s.empty() && s.back() >= '0' && s.back() <= '9') s.pop_back();
    while (!s.empty() && s.back() == '_') s.pop_back();
    return s;
}

std::optional<ModelFile> load_model_file(const kv1::data::ClientFolder& folder, kv1::data::Kind kind,
                                         std::string_view key) {
    auto bytes = folder.read(kind, key);
    if (!bytes) return std::nullopt;
    std::string error;
    auto file = read_model_file(*bytes, &error);
    if (!file) eng::log::print(eng::log::warn, "KV: %s: %s", std::string(key).c_str(), error.c_str());
    return file;
}

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

MotionRates parse_motion_rates(std::span<const uint8_t> bytes) {
    MotionRates rates;
    if (bytes.size() < 4) return rates;
    int32_t count = int32_t(le32(bytes.data()));
    size_t at = 4;
    // A negative count reads nothing, and one that is too large ends at the size checks inside.
    for (int32_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 4) break;
        uint32_t len = le32(bytes.data() + at);
        at += 4;
        // The name and its four-byte rate are checked together, so a cut-off entry is dropped
        // whole and `at` never passes the end, which keeps the subtractions from wrapping.
        if (len > 256 || bytes.size() - at < size_t(len) + 4) break;
        std::string name(reinterpret_cast<const char*>(bytes.data() + at), len);
        at += len;
        float rate;
        uint32_t raw = le32(bytes.data() + at);
        std::memcpy(&rate, &raw, 4);
        at += 4;
        std::string key = eng::to_lower(kv1::data::entry_file_name(eng::normalize_key(name)));
        if (size_t dot = key.rfind('.'); dot != std::string::npos) key.resize(dot);
        // When two entries reduce to the same stem, the first rate stays.
        rates.try_emplace(std::move(key), rate);
    }
    return rates;
}

MotionRates read_motion_rates(const kv1::data::ClientFolder& folder, kv1::data::Kind kind, std::string_view key) {
    auto bytes = folder.read(kind, key);
    if (!bytes) return {};
    return parse_motion_rates(*bytes);
}

}  // namespace kv
