#pragma once
// Draws a world through eng::Device with the "world" shader bundle: the level with its props,
// billboards, moving pieces and sky; skinned models; sprites, marks, ribbons and lines; and the
// soldiers' shadows from the sun. One frame runs set_anisotropy, set_frame, the shadow pass
// (begin_shadows, the soldiers, end_shadows), draw_sky, draw_level, the models, then
// bind_state, draw_lines and flush_sprites. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Engine/Core/vec3.h"
#include "Engine/Render/device.h"
#include "Game/Render/World/camera.h"
#include "Game/Render/World/texture_loader.h"

namespace kv1::data {
struct Map;
class ClientFolder;
}  // namespace kv1::data

namespace kv {
struct Model;
}

namespace lkv {

// The light of a frame.
struct WorldLighting {
    eng::Vec3 sun_dir{0, -1, 0};  // the way sunlight travels (any length)
    eng::Vec3 sun_colour{1, 1, 1};
    eng::Vec3 ambient{0.5f, 0.5f, 0.5f};
    float exposure = 1;
    eng::Vec3 fog_colour{0.5f, 0.5f, 0.5f};
    float fog_density = 0;  // per cm; 0 none
};

// The world shaders' constant buffers, as uploaded (b0, b1, b2).
struct FrameConstants {
    float view_proj[16];
    float camera_pos[4];  // w the time
    float sun_dir[4];
    float sun_colour[4];
    float ambient[4];  // w the exposure
    float fog_colour[4];  // w the density
    float params[4];
    float grade_sun[4];
    float grade_shade[4];
    float grade_fill[4];
    float grade_misc[4];
    float sky_zenith[4];
    float sky_horizon[4];
    float sky_extra[4];
    float moon_dir[4];
    float fid_sky[4];
    float sun_view_proj[16];
    float shadow_p[4];
};
static_assert(sizeof(FrameConstants) == 384);

struct ObjectConstants {
    float world[16];
    float tint[4];
    float flags[4];  // x lightmapped, y alpha test (<0 none), z unlit, w skinned / water
    float extra[4];  // x rim, y flash, z shine, w roughness
};
static_assert(sizeof(ObjectConstants) == 112);

constexpr int kMaxBones = 128;

// The hour's grade of the light a map was baked with.
struct HourGrade {
    eng::Vec3 sun_ink{1, 1, 1};
    float low_knee = 0.55f;
    eng::Vec3 shade_ink{1, 1, 1};
    float high_knee = 1.15f;
    eng::Vec3 fill{0, 0, 0};
    float unlit = 1, saturation = 1, bake_exposure = 1;
    eng::Vec3 sun_colour{1, 1, 1};  // the day grade's replacements
    eng::Vec3 ambient{1, 1, 1};
    eng::Vec3 zenith{0, 0, 0};
    float box_gradient = 0;
    eng::Vec3 horizon{0, 0, 0};
    float box_gain = 1;
    float gradient = 0, stars = 0, moon = 0;
    float moon_elevation = 48;  // degrees
    eng::Vec3 fog_colour{0.5f, 0.5f, 0.5f};
    float fog_density = 0;  // per cm, when the map has none
};

struct LevelBatch {
    uint32_t first = 0, count = 0;
    const TextureLoader::Entry* texture = nullptr;  // never null once built
    const TextureLoader::Entry* lightmap = nullptr;
    bool prop = false;
    bool additive = false;
    bool unlit = false;
    float shine = 0, roughness = 1;
    bool water = false;
    uint32_t colour = 0xFFFFFFFFu;  // bytes blue, green, red, alpha in memory
    eng::Vec3 min{1e30f, 1e30f, 1e30f}, max{-1e30f, -1e30f, -1e30f};
    std::vector<const TextureLoader::Entry*> frames;  // two or more, or none
    float frame_time = 0;
};

struct LevelBillboard {
    eng::Vec3 position;
    float width = 0, height = 0;
    bool upright = false;  // turns about the vertical axis only
    float uv[4] = {0, 0, 1, 1};  // left u, top v, right u, bottom v
    LevelBatch batch;
};

struct LevelVertex {
    eng::Vec3 position, normal;
    float uv[2] = {0, 0};
    float uv2[2] = {0, 0};
};
static_assert(sizeof(LevelVertex) == 40);

struct LevelMorph {
    LevelBatch batch;
    float frame_time = 0;
    std::vector<std::vector<LevelVertex>> vertex_frames;
    uint32_t first = 0, count = 0;  // this frame's, in the moving vertices
};

// The level's device data, filled by the upload.
struct LevelMesh {
    std::shared_ptr<eng::Buffer> vertices, indices;
    std::vector<LevelBatch> batches;
    std::vector<LevelBillboard> billboards;
    std::vector<LevelMorph> morphs;
    std::array<const TextureLoader::Entry*, 6> sky{};  // +X, -X, +Y (top), -Y, -Z, +Z
    bool ready = false;

    void clear();
};

struct MeshPart {
    uint32_t first = 0, count = 0;
    const TextureLoader::Entry* texture = nullptr;
    std::string name;
    bool hidden = false;
};

// Model meshes share vertex and index buffers, a block of them at a time, so that one model
// drawn after another binds no new buffer. A block takes meshes until it would grow past its
// size; its buffers are made again, with every mesh it holds, when it is drawn after taking one.
struct ModelBlock {
    static constexpr size_t kVertices = 1u << 18;  // a mesh bigger than this has a block of its own
    std::shared_ptr<eng::Buffer> vertices, indices;
    std::vector<kv::SkinVertex> vertex_data;  // kept while the block takes meshes
    std::vector<uint32_t> index_data;
    bool stale = false;  // the buffers lack meshes the data has

    // Once its buffers hold every mesh and no mesh will join, the data is no longer needed.
    void drop_data() {
        vertex_data = {};
        index_data = {};
    }
};

struct ModelMesh {
    const kv::Model* model = nullptr;  // not owned; outlives the mesh
    std::shared_ptr<ModelBlock> block;  // none for a model without vertices
    std::vector<MeshPart> parts;        // their first indices count in the block's index buffer
    bool skinned = false;
    // Copies of the model one after another in each part (a part's count is one copy's), copy i
    // wholly on bone i: one draw places as many as it is given bones.
    uint32_t copies = 1;
};
using ModelMeshHandle = std::unique_ptr<ModelMesh>;

// Shine and roughness of a map surface class, for Fidelity's lights.
void surface_light(uint8_t surface_class, float& shine, float& roughness);

class WorldRenderer {
public:
    struct Sprite {
        const TextureLoader::Entry* texture = nullptr;
        bool ribbon = false;
        bool mark = false;
        bool alpha = false;  // painted over by alpha; else added
        eng::Vec3 position;
        eng::Vec3 second;  // a mark's normal or a ribbon's end
        float size = 0;
        float rotation = 0;  // radians
        float aspect = 1;
        uint32_t colour = 0xFFFFFFFFu;  // bytes red, green, blue, alpha in memory
        float uv[4] = {0, 0, 1, 1};
        // A painted sprite facing the eye fades out over this many cm before what lies behind
        // it (when the scene's depth is given); 0 keeps its edges hard.
        float soft = 0;
    };
    struct LineVertex {
        eng::Vec3 position;
        uint32_t colour = 0xFFFFFFFFu;
    };

    WorldRenderer() = default;
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;
    ~WorldRenderer();

    // Makes the programs, states and buffers; true when the six base programs were made. The
    // texture loader is bound to the device and the folder (which may be null: nothing loads).
    bool init(eng::Device& device, const kv1::data::ClientFolder* folder = nullptr);
    void set_anisotropy(int level);
    // The room's hour (1 night, else day), whether the map is a night map and its brightness
    // (twice the mean texture level; read only for a night room on a day map).
    void set_time_of_day(int hour, bool night_map, float map_brightness);
    void set_frame(const Camera& camera, const WorldLighting& lighting, double seconds);
    void bind_state();
    void set_first_person(const Camera& camera, float fov);

    // Level and sky.
    void begin_upload(const kv1::data::Map& map, LevelMesh& mesh);
    bool upload_step(double budget_ms);
    float upload_progress() const;
    void draw_sky(const LevelMesh& mesh, const Camera& camera);
    void draw_level(LevelMesh& mesh, const Camera& camera);

    // Models.
    // With copies above 1 (at most kMaxBones), a mesh of that many copies of the model: drawn
    // with the identity and a bone for each copy's place, it draws what draws of the model at
    // those places would, in their order, when the model has one piece; draw_model takes any
    // number of places for it.
    ModelMeshHandle build_mesh(const kv::Model& model, uint32_t copies = 1);
    void free_mesh(ModelMeshHandle& mesh);
    // Makes the buffers of the mesh's block where a mesh joined it since; false when it has none.
    bool upload_mesh(const ModelMesh& mesh);
    void draw_model(const ModelMesh& mesh, const kv::Mat4& world, std::span<const kv::Mat4> bones,
                    const float tint[4], float rim, float flash);

    // Sprites, marks, ribbons and lines.
    void add_sprite(const TextureLoader::Entry* entry, const eng::Vec3& centre, float size,
                    uint32_t colour, float rotation, const float* uv, bool alpha, float aspect,
                    float soft = 0);
    void add_mark(const TextureLoader::Entry* entry, const eng::Vec3& point, const eng::Vec3& normal,
                  float size, uint32_t colour, float rotation, const float* uv);
    void add_line(const TextureLoader::Entry* entry, const eng::Vec3& start, const eng::Vec3& end,
                  float width, uint32_t colour, const float* uv);
    void draw_lines();
    void flush_sprites(const Camera& camera);
    // Whether a queued sprite would fade against the scene's depth.
    bool wants_scene_depth() const;

    // Soldiers' shadows.
    bool begin_shadows(const eng::Vec3& centre, float reach);
    void end_shadows();

    eng::Device* device = nullptr;
    TextureLoader textures;

    std::shared_ptr<eng::Program> level_program, sky_program, model_program, lines_program,
        sprite_program, sprite_alpha_program;
    std::shared_ptr<eng::Program> sprite_soft_program;  // none: soft sprites are drawn hard
    // The scene's depth in cm from the eye, one texel per pixel of the target (from the frame
    // pipe), bound in slot 4 while soft sprites draw; none: they are drawn hard.
    eng::Texture* scene_depth = nullptr;
    static constexpr uint32_t kSceneDepthSlot = 4;
    std::shared_ptr<eng::Program> level_g_program, model_g_program;
    std::shared_ptr<eng::Program> shadow_program;

    std::shared_ptr<eng::Texture> shadow_map, shadow_blank;
    eng::Sampler* shadow_sampler = nullptr;
    eng::RasterState* shadow_raster = nullptr;
    bool in_shadow_pass = false;
    bool no_sun_shadows = false;
    bool night_on_night = false;
    float shadow_strength = 0, shadow_bias = 0, logged_strength = -1;
    kv::Mat4 sun_view_proj;
    eng::TargetRef saved_colours[4];
    int32_t saved_colour_count = 0;
    eng::TargetRef saved_depth;
    eng::Viewport saved_viewport;
    static constexpr int32_t kShadowSize = 2048;

    bool surface_targets = false;
    bool world_moon = true;
    bool clouds = false;
    bool water = false;

    eng::BlendState* opaque_blend = nullptr;
    eng::BlendState* all_targets_blend = nullptr;  // no blending, all four targets written
    eng::BlendState* alpha_blend = nullptr;
    eng::BlendState* additive_blend = nullptr;
    eng::BlendState* alpha_add_blend = nullptr;
    eng::RasterState* no_cull = nullptr;
    eng::DepthState* depth_off = nullptr;
    eng::DepthState* depth_test = nullptr;        // test on, write off
    eng::DepthState* depth_test_write = nullptr;  // test and write on

    std::shared_ptr<eng::Buffer> frame_buffer, object_buffer;
    std::shared_ptr<eng::Texture> bones_texture;
    std::shared_ptr<eng::Buffer> sky_box;
    std::shared_ptr<eng::Buffer> line_buffer, sprite_buffer, moving_buffer;
    uint32_t line_capacity = 0, sprite_capacity = 0, moving_capacity = 0;  // vertices
    std::vector<LineVertex> lines;
    std::vector<Sprite> sprites;

    double time = 0;
    eng::Sampler* surface_sampler = nullptr;
    eng::Sampler* clamp_sampler = nullptr;
    FrameConstants frame{};

    bool grade_on = false;
    bool day_grade = false;
    HourGrade grade;

private:
    struct SpriteVertex {
        eng::Vec3 position;
        float uv[2];
        uint32_t colour;
    };
    static_assert(sizeof(SpriteVertex) == 24);

    // The upload in progress.
    const kv1::data::Map* upload_map_ = nullptr;
    LevelMesh* upload_mesh_ = nullptr;
    uint32_t upload_next_ = 0, upload_steps_ = 0;

    std::vector<SpriteVertex> sprite_vertices_;
    std::vector<uint32_t> sprite_order_;
    // flush_sprites' scratch: each queued sprite's group, and the groups (a texture, painted or
    // not) in the order they first come, with their sprite counts and places in the draw order.
    std::vector<uint32_t> sprite_group_;
    struct SpriteGroup {
        const TextureLoader::Entry* texture = nullptr;
        bool alpha = false;
        uint32_t count = 0, next = 0;
    };
    std::vector<SpriteGroup> sprite_groups_;
    std::vector<LevelVertex> moving_;
    std::vector<uint32_t> billboard_order_;
    std::vector<float> billboard_distance_;
    std::array<kv::Mat4, kMaxBones> bone_scratch_;
    std::weak_ptr<ModelBlock> open_block_;  // the block the next mesh joins while it lives

    void upload_frame();
    void upload_object(const ObjectConstants& object);
    void finish_upload();
    void material_frames(uint32_t material, LevelBatch& batch);
    void build_moving(LevelMesh& mesh, const Camera& camera);
    void draw_batch_pass(const LevelBatch& batch, int pass, ObjectConstants& object, bool indexed,
                         uint32_t first, uint32_t count);
    const TextureLoader::Entry* frame_entry(const LevelBatch& batch) const;
    eng::Texture* texture_or_white(const TextureLoader::Entry* entry) const;
    void ensure_dynamic(std::shared_ptr<eng::Buffer>& buffer, uint32_t& capacity, size_t needed,
                        uint32_t minimum, uint32_t stride);
};

}  // namespace lkv
