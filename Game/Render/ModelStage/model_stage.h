#pragma once
// Soldiers for the menus: a force's still portrait and the turnable, animated soldier as dressed.
// A loader thread builds the models from the client data in request order; the public calls run
// on the main thread inside the UI frame, never wait for it, and draw each soldier into an
// offscreen picture the UI shows. Up to 32 dressed soldiers stay (bare forces always do).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Render/device.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Data/Models/model.h"
#include "Game/Render/World/world_renderer.h"

namespace kv1::data {
class ClientFolder;
}
namespace lkv::pack {
class Registry;
}

namespace lkv {

// What the stage needs of its owner.
struct ModelStageHost {
    eng::Device* device = nullptr;
    const kv1::data::ClientFolder* folder = nullptr;
    std::vector<std::string> pose_names;  // tried first for the soldier's animation
    std::function<double()> clock;        // the owner's clock, seconds
    pack::Registry* registry = nullptr;   // bound on the loader thread when given
};

// The loader's work; each member left empty takes the client data's own function.
struct ModelStageBuilder {
    std::function<std::vector<kv::CharacterModelEntry>()> list_bodies;
    std::function<std::optional<kv::Model>(const kv::CharacterModelEntry& body,
                                           const std::vector<std::string>& parts, std::string* error)>
        build;
    std::function<std::optional<kv::ModelAnimation>(const kv::Model& model, const std::string& name)> load_motion;
};

class ModelStage {
public:
    struct Image {
        uint64_t texture = 0;  // the UI's texture id; 0 when nothing is shown
        float size[2] = {0, 0};
    };
    struct Instance {
        std::shared_ptr<kv::Model> model;
        std::shared_ptr<kv::ModelAnimation> animation;
        ModelMeshHandle mesh;
        eng::Vec3 box_min{1e30f, 1e30f, 1e30f}, box_max{-1e30f, -1e30f, -1e30f};
        bool failed = false;
        double last_used = 0;
    };
    // A soldier's own picture (one sample); drawn through the shared scratch targets.
    struct Target {
        std::shared_ptr<eng::Texture> colour;
        int32_t width = 0, height = 0;
        bool drawn = false;
    };
    // The multisampled colour and the depth one size of picture draws through.
    struct Scratch {
        std::shared_ptr<eng::Texture> multisampled, depth;
        int32_t width = 0, height = 0;
    };

    static constexpr size_t kMostSoldiers = 32;

    // Starts the loader thread; throws std::system_error when it cannot.
    explicit ModelStage(ModelStageHost host, ModelStageBuilder builder = {});
    ~ModelStage();
    ModelStage(const ModelStage&) = delete;
    ModelStage& operator=(const ModelStage&) = delete;

    Image portrait(uint8_t force);
    Image soldier_image(uint8_t force, float angle, std::span<const uint16_t> parts);
    bool loading(uint8_t force, std::span<const uint16_t> parts);
    // A soldier asked for is not on the stage yet (still being built, or built and not yet
    // asked for again).
    bool busy();

    // "force[,part...]" with the parts in ascending order.
    static std::string key(uint8_t force, std::span<const uint16_t> parts);

    // --- read by tests and benchmarks ---
    bool start();
    size_t instance_count();
    bool has_instance(const std::string& key);
    uint64_t target_bytes() const;
    // The texture behind an image's UI id; null when it is none of the stage's.
    eng::Texture* picture_texture(uint64_t ui_id) const;
    int32_t samples = 1;
    bool renderer_ok = false;

private:
    struct Request {
        uint8_t force = 0;
        std::vector<uint16_t> parts;
    };
    struct Built {
        std::shared_ptr<kv::Model> model;
        std::shared_ptr<kv::ModelAnimation> animation;
    };

    void request(const std::string& key, uint8_t force, std::span<const uint16_t> parts);
    Instance* instance(const std::string& key);
    Target& target(std::map<std::string, Target>& map, const std::string& key, int32_t w, int32_t h);
    void render(Instance& instance, Target& target, float angle, double time);
    void pose(const Instance& instance, double time);
    void evict(const std::string& keep);
    void free_instance(Instance& instance);
    void load_thread();
    Built build(const Request& request, std::vector<kv::CharacterModelEntry>& bodies);
    double now() const { return host_.clock ? host_.clock() : 0.0; }

    ModelStageHost host_;
    ModelStageBuilder builder_;
    WorldRenderer renderer_;
    bool started_ = false;
    std::map<std::string, std::unique_ptr<Instance>> instances_;
    std::map<std::string, Target> portraits_, images_;
    std::map<int32_t, Scratch> scratch_;  // by width
    std::vector<kv::Mat4> locals_, world_, skin_;

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    std::map<std::string, Request> pending_;
    std::map<std::string, Built> results_;
    std::map<std::string, bool> requested_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace lkv
