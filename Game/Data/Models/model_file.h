#pragma once
// The chunked model and motion files of the client ("LMA ", "FXA ", "FXM "): node hierarchy,
// meshes with submeshes and skins, materials with texture names, and motion parts with their
// keys. Values are kept exactly as stored: no axis change, no scale, no archive access.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/vec3.h"

namespace kv {

struct ModelFile {
    // x, y, z, then w the scalar part; (0, 0, 0, 1) is no rotation.
    struct Quat {
        float x = 0, y = 0, z = 0, w = 1;
        bool operator==(const Quat&) const = default;
    };
    struct Uv {
        float u = 0, v = 0;
        bool operator==(const Uv&) const = default;
    };

    struct Node {
        std::string name;
        std::string parent;  // empty for a root
        eng::Vec3 position;
        Quat rotation;
        eng::Vec3 scale{1, 1, 1};

        bool operator==(const Node&) const = default;
    };

    struct Vertex {
        eng::Vec3 position;
        eng::Vec3 normal;
        Uv uv;                    // the first coordinate set; 0, 0 without one
        uint32_t skin_entry = 0;  // into the mesh's skin, unchecked

        bool operator==(const Vertex&) const = default;
    };

    struct Submesh {
        uint32_t material = 0;  // into materials, unchecked
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;  // three per triangle, local to the submesh

        bool operator==(const Submesh&) const = default;
    };

    struct Influence {
        uint32_t node = 0;  // into nodes, below the count read before the skin
        float weight = 0;

        bool operator==(const Influence&) const = default;
    };

    struct Mesh {
        uint32_t node = 0;  // into nodes, unchecked
        uint32_t vertex_count = 0;
        std::vector<Submesh> submeshes;
        std::vector<std::vector<Influence>> skin;  // one list per vertex; empty without a skin

        bool operator==(const Mesh&) const = default;
    };

    struct Material {
        std::string name;
        std::vector<std::string> textures;  // file names, in chunk order

        bool operator==(const Material&) const = default;
    };

    struct MotionPart {
        std::string name;
        eng::Vec3 position;
        Quat rotation;
        eng::Vec3 scale{1, 1, 1};
        std::vector<float> position_times;  // in the file's own units
        std::vector<eng::Vec3> positions;
        std::vector<float> rotation_times;
        std::vector<Quat> rotations;

        bool operator==(const MotionPart&) const = default;
    };

    std::vector<Node> nodes;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<MotionPart> motion_parts;

    bool operator==(const ModelFile&) const = default;
};

// Parses a whole file held in memory. On the first fault the result is empty and, when error is
// given, it receives the fault's text; otherwise error is untouched. Keeps no state.
std::optional<ModelFile> read_model_file(std::span<const uint8_t> bytes, std::string* error = nullptr);

}  // namespace kv
