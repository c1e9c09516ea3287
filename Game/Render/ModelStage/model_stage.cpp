/*
 * Turns a force and its worn parts into a picture the menus can show, with the slow model building
 * kept off the calling thread. A picture call queues a key, the loader thread leaves the built
 * model in results_, and a later call for the same key uploads it as an Instance and draws it into
 * that key's texture. Nothing signals completion, so callers must keep asking. mutex_ guards the
 * queue and the maps both threads use; the renderer, textures and pose buffers belong to the
 * calling thread and are used without it.
 */
#include "Game/Render/ModelStage/model_stage.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/log.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/motions.h"
#include "Game/Rules/angles.h"
#include "Game/Rules/pack_registry.h"
#include "Game/Render/World/camera.h"

namespace lkv {

namespace {

// Seconds into the animation. The still portrait shows this moment, and the bounding box is
// measured at it, so the framing stays put while the soldier moves.
constexpr double kPortraitTime = 0.6;

}  // namespace

ModelStage::ModelStage(ModelStageHost host, ModelStageBuilder builder)
    : host_(std::move(host)), builder_(std::move(builder)) {
    // The default functions below capture this pointer, not the stage, so the folder must outlive
    // the loader thread. With no folder the body list is empty and each build ends as a failure.
    const kv1::data::ClientFolder* folder = host_.folder;
    if (!builder_.list_bodies) {
        builder_.list_bodies = [folder] {
            return folder ? kv::list_character_models(*folder) : std::vector<kv::CharacterModelEntry>{};
        };
    }
    if (!builder_.build) {
        builder_.build = [folder](const kv::CharacterModelEntry& body, const std::vector<std::string>& parts,
                                  std::string* error) -> std::optional<kv::Model> {
            if (!folder) return std::nullopt;
            return kv::build_character(*folder, body, "", parts, error);
        };
    }
    if (!builder_.load_motion) {
        builder_.load_motion = [folder](const kv::Model& model,
                                        const std::string& name) -> std::optional<kv::ModelAnimation> {
            if (!folder) return std::nullopt;
            return kv::load_motion(*folder, model.bones, name);
        };
    }
    // Started last, because the thread reads host_ and builder_ without a lock; they must be
    // filled in by now and stay unchanged afterwards.
    thread_ = std::thread(&ModelStage::load_thread, this);
}

// Waits for the build in hand, if there is one, before anything the loader uses is taken away.
// Keys still queued are dropped.
ModelStage::~ModelStage() {
    {
        // Set under the lock, so the loader cannot check stop_, miss the change and then sleep
        // through the notify.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    requested_.clear();
    results_.clear();
    pending_.clear();
    queue_.clear();
    images_.clear();
    portraits_.clear();
    scratch_.clear();
    // Meshes go back to renderer_, which is still alive here because members are destroyed after
    // this body.
    for (auto& [key, inst] : instances_) free_instance(*inst);
    instances_.clear();
}

// Sorts a copy, so the order of wearing does not matter: force 3 with parts 9 and 5 gives "3,5,9".
// Duplicates stay in the key. A bare force has no comma, which evict() relies on.
std::string ModelStage::key(uint8_t force, std::span<const uint16_t> parts) {
    std::vector<uint16_t> sorted(parts.begin(), parts.end());
    std::sort(sorted.begin(), sorted.end());
    std::string out = std::to_string(force);
    for (uint16_t p : sorted) out += "," + std::to_string(p);
    return out;
}

// Runs its work once, on the first picture call. A failure is remembered and not tried again.
bool ModelStage::start() {
    if (started_) return renderer_ok;
    started_ = true;
    renderer_ok = host_.device && renderer_.init(*host_.device, host_.folder);
    if (host_.device) {
        // Colour and depth are drawn together and need one sample count, so the lower limit wins:
        // 4 for depth and 2 for colour gives 2.
        samples = std::max(1, std::min(host_.device->max_samples(eng::TextureFormat::d32f, 4),
                                       host_.device->max_samples(eng::TextureFormat::rgba8, 4)));
    }
    if (!renderer_ok) {
        eng::log::print(eng::log::warn, "Model stage: the renderer could not start; the menus show no soldiers");
    }
    return renderer_ok;
}

void ModelStage::request(const std::string& k, uint8_t force, std::span<const uint16_t> parts) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The mark outlives the build, so asking every frame queues a key once and a failed
        // soldier is not built over and over. Only evict() removes it.
        if (requested_.count(k)) return;
        requested_[k] = true;
        // The parts are copied because the caller's span may be gone when the loader gets to them.
        pending_[k] = Request{force, {parts.begin(), parts.end()}};
        queue_.push_back(k);
    }
    cv_.notify_one();
}

// Runs on the loader thread without the lock. Every failure returns a Built with no model, which
// instance() turns into a failed entry, so the waiting ends.
ModelStage::Built ModelStage::build(const Request& r, std::vector<kv::CharacterModelEntry>& bodies) {
    Built out;
    // Listed once and kept by the loader thread; an empty list is asked for again at the next
    // build.
    if (bodies.empty()) bodies = builder_.list_bodies();
    const std::vector<std::string> names = worn_model_names(r.force, r.parts);
    const ForceDef* force = force_by_number(r.force);
    if (!force) return out;
    const kv::CharacterModelEntry* body = nullptr;
    for (const kv::CharacterModelEntry& e : bodies) {
        if (e.name == force->body_model()) {  // a pack force's body is its folder key
            body = &e;
            break;
        }
    }
    if (!body) {
        eng::log::print(eng::log::warn, "Model stage: no model for %s", force->name.c_str());
        return out;
    }
    std::string error;
    std::optional<kv::Model> model = builder_.build(*body, names, &error);
    if (!model) {
        eng::log::print(eng::log::warn, "Model stage: %s: %s", force->name.c_str(), error.c_str());
        return out;
    }
    out.model = std::make_shared<kv::Model>(std::move(*model));
    // The first motion that loads wins, with the host's names ahead of the two fallbacks. If none
    // loads, the model is kept without an animation.
    std::vector<std::string> poses = host_.pose_names;
    poses.push_back("a_interface_01");
    poses.push_back("u_01_wait");
    for (const std::string& name : poses) {
        if (auto a = builder_.load_motion(*out.model, name)) {
            out.animation = std::make_shared<kv::ModelAnimation>(std::move(*a));
            break;
        }
    }
    return out;
}

void ModelStage::load_thread() {
    std::optional<pack::ThreadBinding> binding;
    if (host_.registry) binding.emplace(*host_.registry);
    std::vector<kv::CharacterModelEntry> bodies;
    for (;;) {
        std::string k;
        Request r;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition is checked before sleeping and after each wake, so a request or stop
            // made while a build was running is not lost.
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // Stopping comes before the queue, so remaining keys are not built.
            if (stop_) return;
            k = queue_.front();
            queue_.pop_front();
            // Copied out so that the build can run unlocked while the main thread goes on queuing
            // and drawing.
            auto it = pending_.find(k);
            if (it != pending_.end()) r = it->second;
        }
        Built built = build(r, bodies);
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored even when the build failed; without an entry the key would count as loading for
        // ever.
        results_[k] = std::move(built);
    }
}

void ModelStage::free_instance(Instance& inst) {
    renderer_.free_mesh(inst.mesh);
    inst.animation.reset();
    inst.model.reset();
}

// Fills the shared world_ and skin_ buffers, so the caller must use skin_ before the next soldier
// is posed. locals_ is cleared first, or a soldier without an animation would take over the
// previous one's pose. The instance must have a model.
void ModelStage::pose(const Instance& inst, double time) {
    locals_.clear();
    if (inst.animation) inst.model->sample_pose(*inst.animation, float(time), true, locals_);
    inst.model->pose_and_skin(locals_, world_, skin_);
}

// Gives a soldier ready to draw, or null while it is unbuilt or when it failed. The first call
// after the loader finishes does the upload and measures the box, on the calling thread.
ModelStage::Instance* ModelStage::instance(const std::string& k) {
    Built built;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = instances_.find(k);
        if (it != instances_.end()) {
            it->second->last_used = now();
            return it->second->mesh && !it->second->failed ? it->second.get() : nullptr;
        }
        auto r = results_.find(k);
        if (r == results_.end()) return nullptr;
        // Moved out and erased, so the upload below happens once and without holding up the
        // loader.
        built = std::move(r->second);
        results_.erase(r);
    }
    auto inst = std::make_unique<Instance>();
    inst->model = std::move(built.model);
    inst->animation = std::move(built.animation);
    if (inst->model) {
        inst->mesh = renderer_.build_mesh(*inst->model);
        pose(*inst, kPortraitTime);
        for (size_t p = 0; p < inst->model->pieces.size(); ++p) {
            // Pieces and mesh parts match by index. Hidden or empty parts are left out, so the box
            // fits what is seen.
            const MeshPart* part = p < inst->mesh->parts.size() ? &inst->mesh->parts[p] : nullptr;
            if (!part || part->hidden || part->count == 0) continue;
            for (const kv::SkinVertex& v : inst->model->pieces[p].vertices) {
                eng::Vec3 at = v.position;
                uint32_t total = 0;
                // Weights are shares of their own total: 128 and 64 count as two thirds and one
                // third. A vertex with no weight keeps its unposed position.
                for (uint8_t w : v.weights) total += w;
                if (total > 0) {
                    eng::Vec3 sum{};
                    for (size_t b = 0; b < 4; ++b) {
                        if (!v.weights[b] || v.bones[b] >= skin_.size()) continue;
                        sum = sum + transform_point(v.position, skin_[v.bones[b]]) * (float(v.weights[b]) / float(total));
                    }
                    at = sum;
                }
                inst->box_min = {std::min(inst->box_min.x, at.x), std::min(inst->box_min.y, at.y),
                                 std::min(inst->box_min.z, at.z)};
                inst->box_max = {std::max(inst->box_max.x, at.x), std::max(inst->box_max.y, at.y),
                                 std::max(inst->box_max.z, at.z)};
            }
        }
    }
    // The box starts inside out (min 1e30, max -1e30), so it is still inverted if no vertex was
    // counted, and that is a failure too. The order matters: the upload needs a model and a mesh.
    inst->failed = !inst->model || !inst->mesh || !renderer_.upload_mesh(*inst->mesh) || inst->box_max.x < inst->box_min.x ||
                   inst->box_max.y < inst->box_min.y || inst->box_max.z < inst->box_min.z;
    std::lock_guard<std::mutex> lock(mutex_);
    inst->last_used = now();
    Instance* out = inst.get();
    // Failed soldiers are stored as well, which ends loading() and busy() for them. The pointer
    // taken above stays valid, since moving the unique_ptr does not move the Instance.
    instances_[k] = std::move(inst);
    evict(k);
    return out->failed ? nullptr : out;
}

// Call with mutex_ held. Drops the least recently used dressed soldiers until the limit is met.
// Bare forces and the key to keep are passed over, so the count can stay above the limit when
// nothing else is left.
void ModelStage::evict(const std::string& keep) {
    while (instances_.size() > kMostSoldiers) {
        auto victim = instances_.end();
        for (auto it = instances_.begin(); it != instances_.end(); ++it) {
            if (it->first == keep || it->first.find(',') == std::string::npos) continue;
            if (victim == instances_.end() || it->second->last_used < victim->second->last_used) victim = it;
        }
        if (victim == instances_.end()) return;
        // Forgetting the request lets the soldier be queued again later. The map entry goes last
        // because its key is used by the erases before it.
        requested_.erase(victim->first);
        pending_.erase(victim->first);
        images_.erase(victim->first);
        free_instance(*victim->second);
        instances_.erase(victim);
    }
}

// Finds or makes the key's picture and the scratch targets for its width. Pictures of one width
// share the scratch, since they are drawn one after another. A texture that is null is tried again
// on the next call.
ModelStage::Target& ModelStage::target(std::map<std::string, Target>& map, const std::string& k, int32_t w,
                                       int32_t h) {
    Target& t = map[k];
    if (!t.colour || t.width != w || t.height != h) {
        eng::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.render_target = 1;
        t.colour = host_.device->create_texture(desc, {});
        t.width = w;
        t.height = h;
        t.drawn = false;
    }
    Scratch& s = scratch_[w];
    if (!s.depth || s.width != w || s.height != h) {
        eng::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.render_target = 1;
        desc.samples = samples;
        // With one sample the soldier is drawn straight into the picture, so no extra colour
        // texture is needed.
        s.multisampled = samples >= 2 ? host_.device->create_texture(desc, {}) : nullptr;
        desc.format = eng::TextureFormat::d32f;
        desc.samples = std::max(1, samples);
        s.depth = host_.device->create_texture(desc, {});
        s.width = w;
        s.height = h;
    }
    return t;
}

// Draws one soldier and puts back the targets and viewport the device had, as it runs in the
// middle of the UI frame. target() must have made the scratch for this width first.
void ModelStage::render(Instance& inst, Target& t, float angle, double time) {
    eng::Device& d = *host_.device;
    Scratch& s = scratch_[t.width];
    if (!t.colour || !s.depth || (samples >= 2 && !s.multisampled)) return;
    eng::TargetRef saved[4];
    const int32_t saved_count = d.colour_target_count;
    std::copy(std::begin(d.colour_targets), std::end(d.colour_targets), saved);
    const eng::TargetRef saved_depth = d.depth_target;
    const eng::Viewport saved_viewport = d.viewport;

    const eng::TargetRef colour{samples >= 2 ? s.multisampled.get() : t.colour.get(), 0};
    d.set_targets(std::span<const eng::TargetRef>(&colour, 1), {s.depth.get(), 0});
    d.set_viewport({0, 0, float(t.width), float(t.height)});
    // Zero alpha leaves the picture without a background of its own.
    const float clear[4] = {0, 0, 0, 0};
    d.clear_colour(colour, clear);
    d.clear_depth({s.depth.get(), 0}, 1.0f);
    // Posed on every draw, because skin_ may hold another soldier's pose.
    pose(inst, time);

    const eng::Vec3 c = (inst.box_min + inst.box_max) * 0.5f;
    const eng::Vec3 size = inst.box_max - inst.box_min;
    const float half_h = size.y * 1.08f / 2, half_w = std::max(size.x, size.z) * 1.08f / 2;
    const float tan_v = 0.15072142f, aspect = float(t.width) / float(t.height);
    // The farther of the distances that fit the height and the width, counted from the front of
    // the box. A box 40 wide, 180 high and 30 deep in a 512 by 768 picture needs about 645 for its
    // height and 215 for its width, so the camera stands about 660 from the centre.
    const float dist = std::max(half_h / tan_v, half_w / (aspect * tan_v)) + size.z / 2;
    Camera camera;
    camera.eye = {c.x, c.y, c.z + dist};
    camera.yaw = 180;
    camera.pitch = 0;
    camera.fov = 30;
    // Near and far follow the distance, so models of any size stay in range: at 660 they are about
    // 33 and 2640.
    camera.near = std::max(0.05f * dist, 1.0f);
    camera.far = 4 * dist;
    camera.setup(aspect);
    WorldLighting light;
    light.sun_dir = {0.45f, -0.5f, -0.75f};
    light.sun_colour = {0.85f, 0.83f, 0.80f};
    light.ambient = {0.62f, 0.62f, 0.64f};
    light.exposure = 1;
    light.fog_colour = {0.60f, 0.62f, 0.66f};
    light.fog_density = 0;
    renderer_.set_frame(camera, light, time);
    // Turned about the vertical line through the box's centre.
    const float th = radians(angle + 208), co = std::cos(th), si = std::sin(th);
    kv::Mat4 world;
    world.m[0] = co, world.m[2] = -si, world.m[8] = si, world.m[10] = co;
    // The shift is the centre minus the turned centre, so the centre maps onto itself and the
    // soldier turns on the spot. At angle 152 the turn is a full 360 degrees and the shift is
    // zero.
    world.m[12] = c.x - co * c.x - si * c.z;
    world.m[14] = c.z + si * c.x - co * c.z;
    const float tint[4] = {1, 1, 1, 1};
    renderer_.draw_model(*inst.mesh, world, skin_, tint, 0, 0);

    // Unbound first, since the picture is next resolved into and sampled, not drawn to.
    d.set_targets({}, {});
    if (samples >= 2) d.resolve(*t.colour, *s.multisampled);
    d.prepare_for_sampling(*t.colour);
    d.set_targets(std::span<const eng::TargetRef>(saved, size_t(std::clamp(saved_count, 0, 4))), saved_depth);
    d.set_viewport(saved_viewport);
}

// Returns an empty image until the soldier is ready, then draws it once at the fixed time and
// reuses the texture.
ModelStage::Image ModelStage::portrait(uint8_t force) {
    if (!start()) return {};
    const std::string k = key(force, {});
    request(k, force, {});
    Instance* inst = instance(k);
    if (!inst) return {};
    Target& t = target(portraits_, k, 256, 384);
    if (!t.colour) return {};
    if (!t.drawn) {
        render(*inst, t, 0, kPortraitTime);
        t.drawn = true;
    }
    return {t.colour->ui_texture_id(), {float(t.width), float(t.height)}};
}

// Draws anew on each call, at the host's clock. Calls with the same key share one texture, so a
// later angle replaces the earlier one.
ModelStage::Image ModelStage::soldier_image(uint8_t force, float angle, std::span<const uint16_t> parts) {
    if (!start()) return {};
    const std::string k = key(force, parts);
    request(k, force, parts);
    Instance* inst = instance(k);
    // Shows the bare force while the dressed one loads or if it failed, and asks for it too. The
    // inner call has no parts, so it goes no deeper.
    if (!inst) return parts.empty() ? Image{} : soldier_image(force, angle, {});
    Target& t = target(images_, k, 512, 768);
    if (!t.colour) return {};
    render(*inst, t, angle, now());
    t.drawn = true;
    return {t.colour->ui_texture_id(), {float(t.width), float(t.height)}};
}

// True also for a soldier nobody asked for. It turns false when a picture call takes in the
// result, so polling this alone does not finish the loading. A failed soldier counts as loaded.
bool ModelStage::loading(uint8_t force, std::span<const uint16_t> parts) {
    const std::string k = key(force, parts);
    std::lock_guard<std::mutex> lock(mutex_);
    return !instances_.count(k);
}

bool ModelStage::busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Evicted soldiers are gone from both maps and do not count as busy.
    for (const auto& [k, asked] : requested_)
        if (!instances_.count(k)) return true;
    return false;
}

size_t ModelStage::instance_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return instances_.size();
}

bool ModelStage::has_instance(const std::string& k) {
    std::lock_guard<std::mutex> lock(mutex_);
    return instances_.count(k) != 0;
}

// Searches the pictures but not the scratch targets. The stage keeps ownership, and eviction of
// the soldier releases its picture.
eng::Texture* ModelStage::picture_texture(uint64_t ui_id) const {
    for (const auto* map : {&portraits_, &images_}) {
        for (const auto& [k, t] : *map) {
            if (t.colour && t.colour->ui_texture_id() == ui_id) return t.colour.get();
        }
    }
    return nullptr;
}

uint64_t ModelStage::target_bytes() const {
    uint64_t sum = 0;
    auto add = [&](const std::shared_ptr<eng::Texture>& t) {
        // The multisampled texture is null when one sample is used.
        if (t) sum += eng::texture_bytes(t->desc);
    };
    for (const auto& [k, t] : portraits_) add(t.colour);
    for (const auto& [k, t] : images_) add(t.colour);
    for (const auto& [w, s] : scratch_) add(s.multisampled), add(s.depth);
    return sum;
}

}  // namespace lkv
