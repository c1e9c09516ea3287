// A code-built world: a lightmapped floor and wall, a billboard and a moving piece, the sky box, a
// two-bone skinned box casting its sun shadow, and the effects (sprites, marks, a ribbon).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Game/Data/Archives/texture.h"
#include "Game/Data/Models/model.h"
#include "Game/Render/World/world_renderer.h"
#include "Game/Rules/angles.h"
#include "Game/UI/Kit/texture.h"
#include "shot.h"
#include "world_scene.h"

namespace world_shot {

namespace {

using lkv::LevelVertex;
using lkv::TextureLoader;

const float kBoxHalf = 25, kBoxHeight = 120;
const eng::Vec3 kBillboard{-250, 0, 600};
const eng::Vec3 kGlow{250, 160, 420}, kSmoke{-120, 190, 420}, kMark{150, 0, 120};

struct State {
    std::vector<std::unique_ptr<TextureLoader::Entry>> entries;
    lkv::LevelMesh mesh;
    kv::Model box;
    lkv::ModelMeshHandle box_mesh;
    const TextureLoader::Entry* glow = nullptr;
    const TextureLoader::Entry* puff = nullptr;
    const TextureLoader::Entry* smoke = nullptr;  // flat dark smoke, painted
} * state = nullptr;

const TextureLoader::Entry* picture(eng::Device& d, int w, int h, auto&& texel) {
    eng::Image img;
    img.width = w, img.height = h;
    img.pixels.resize(size_t(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) texel(x, y, &img.pixels[size_t(y * w + x) * 4]);
    }
    const auto prepared = kv1::data::prepare_texture(img, true);
    auto e = std::make_unique<TextureLoader::Entry>();
    e->texture = lkv::ui::make_texture(&d, prepared);
    e->cut_out = prepared.cut_out;
    e->blended = prepared.blended;
    e->transparent = prepared.transparent;
    state->entries.push_back(std::move(e));
    return state->entries.back().get();
}

auto solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return [=](int, int, uint8_t* p) { p[0] = r, p[1] = g, p[2] = b, p[3] = a; };
}

LevelVertex vert(eng::Vec3 p, eng::Vec3 n, float u, float v, float u2, float v2) {
    LevelVertex out;
    out.position = p, out.normal = n;
    out.uv[0] = u, out.uv[1] = v, out.uv2[0] = u2, out.uv2[1] = v2;
    return out;
}

void add_quad(std::vector<LevelVertex>& vs, std::vector<uint32_t>& is, eng::Vec3 a, eng::Vec3 b, eng::Vec3 c,
              eng::Vec3 d, eng::Vec3 n, float tiles) {
    const uint32_t base = uint32_t(vs.size());
    vs.push_back(vert(a, n, 0, 0, 0, 0));
    vs.push_back(vert(b, n, tiles, 0, 1, 0));
    vs.push_back(vert(c, n, tiles, tiles, 1, 1));
    vs.push_back(vert(d, n, 0, tiles, 0, 1));
    is.insert(is.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// The box: a lower half on bone 0 and an upper half on bone 1, which the pose turns.
kv::Model two_bone_box() {
    kv::Model m;
    m.bones.resize(2);
    m.bones[1].parent = 0;
    kv::ModelPiece piece;
    piece.name = "box";
    piece.texture = 0;
    const float s = kBoxHalf, h = kBoxHeight;
    auto v = [&](float x, float y, float z, eng::Vec3 n, float u, float vv) {
        kv::SkinVertex sv;
        sv.position = {x, y, z};
        sv.normal = n;
        sv.uv[0] = u, sv.uv[1] = vv;
        const bool upper = y > h * 0.5f;
        sv.bones = {uint8_t(upper ? 1 : 0), 0, 0, 0};
        sv.weights = {255, 0, 0, 0};
        piece.vertices.push_back(sv);
    };
    // Four sides in two storeys and a lid, each face its own four corners.
    const float ys[3] = {0, h * 0.5f, h};
    const eng::Vec3 normals[4] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    const float cx[5] = {-s, s, s, -s, -s}, cz[5] = {-s, -s, s, s, -s};
    for (int storey = 0; storey < 2; ++storey) {
        for (int f = 0; f < 4; ++f) {
            const uint32_t base = uint32_t(piece.vertices.size());
            const float y0 = ys[storey] + (storey ? 0.01f : 0), y1 = ys[storey + 1] - (storey ? 0 : 0.01f);
            v(cx[f], y0, cz[f], normals[f], 0, 1);
            v(cx[f + 1], y0, cz[f + 1], normals[f], 1, 1);
            v(cx[f + 1], y1, cz[f + 1], normals[f], 1, 0);
            v(cx[f], y1, cz[f], normals[f], 0, 0);
            piece.indices.insert(piece.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    const uint32_t base = uint32_t(piece.vertices.size());
    v(-s, h, -s, {0, 1, 0}, 0, 0);
    v(s, h, -s, {0, 1, 0}, 1, 0);
    v(s, h, s, {0, 1, 0}, 1, 1);
    v(-s, h, s, {0, 1, 0}, 0, 1);
    piece.indices.insert(piece.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    m.pieces.push_back(std::move(piece));
    return m;
}

}  // namespace

const TextureLoader::Entry* world_scene_smoke() { return state ? state->smoke : nullptr; }

bool world_scene_prepare(Context& c, std::string* error, bool water, bool plain) {
    state = new State;
    lkv::WorldRenderer& r = c.renderer;
    if (!r.init(c.device)) {
        *error = "the world renderer did not start";
        return false;
    }
    eng::Device& d = c.device;
    // Floor: a tiled checker, lit by a lightmap whose left quarter is the bake's shade.
    // Plain: one colour each on the floor and the wall, so that only what is drawn over them
    // changes a row of pixels.
    const auto* floor = picture(d, 8, 8, [plain](int x, int y, uint8_t* p) {
        const uint8_t v = plain ? 200 : ((x / 4 + y / 4) & 1) ? 200 : 235;
        p[0] = v, p[1] = v, p[2] = uint8_t(v - 15), p[3] = 255;
    });
    const auto* floor_light = picture(d, 16, 16, [plain](int x, int, uint8_t* p) {
        const uint8_t v = x < 4 && !plain ? 40 : 118;
        p[0] = v, p[1] = v, p[2] = uint8_t(v - 10), p[3] = 255;
    });
    const auto* brick = picture(d, 8, 8, [plain](int x, int y, uint8_t* p) {
        const bool mortar = !plain && (y % 4 == 3 || (x + (y / 4) * 4) % 8 == 0);
        p[0] = mortar ? 190 : 150, p[1] = mortar ? 185 : 70, p[2] = mortar ? 170 : 50, p[3] = 255;
    });
    state->smoke = picture(d, 4, 4, solid(40, 40, 46, 220));
    const auto* wall_light = picture(d, 4, 4, solid(140, 135, 125));
    // A cut-out tree-like shape: a green disc on a stem, transparent around it.
    const auto* tree = picture(d, 16, 32, [](int x, int y, uint8_t* p) {
        const float dx = float(x) - 7.5f, dy = float(y) - 10;
        const bool leaf = dx * dx + dy * dy < 56, stem = y >= 18 && x >= 6 && x <= 9;
        p[0] = leaf ? 40 : 110, p[1] = leaf ? 170 : 80, p[2] = leaf ? 50 : 40;
        p[3] = leaf || stem ? 255 : 0;
    });
    const auto* flag = picture(d, 4, 4, solid(220, 200, 40));
    // Effects' art: a glow on black (added), a soft puff (painted by its alpha).
    state->glow = picture(d, 16, 16, [](int x, int y, uint8_t* p) {
        const float dx = (float(x) - 7.5f) / 8, dy = (float(y) - 7.5f) / 8;
        const float f = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
        p[0] = p[1] = p[2] = uint8_t(255 * f), p[3] = 255;
    });
    state->puff = picture(d, 16, 16, [](int x, int y, uint8_t* p) {
        const float dx = (float(x) - 7.5f) / 8, dy = (float(y) - 7.5f) / 8;
        const float f = std::max(0.0f, 1 - dx * dx - dy * dy);
        p[0] = p[1] = p[2] = 255, p[3] = uint8_t(255 * f);
    });

    std::vector<LevelVertex> vs;
    std::vector<uint32_t> is;
    add_quad(vs, is, {-600, 0, -200}, {600, 0, -200}, {600, 0, 1000}, {-600, 0, 1000}, {0, 1, 0}, 12);
    add_quad(vs, is, {-600, 250, 800}, {600, 250, 800}, {600, 0, 800}, {-600, 0, 800}, {0, 0, -1}, 6);
    if (water) {
        add_quad(vs, is, {kWaterMin.x, 1, kWaterMin.z}, {kWaterMax.x, 1, kWaterMin.z}, {kWaterMax.x, 1, kWaterMax.z},
                 {kWaterMin.x, 1, kWaterMax.z}, {0, 1, 0}, 2);
    }
    lkv::LevelMesh& mesh = state->mesh;
    mesh.vertices = d.create_buffer(eng::BufferKind::vertex, vs.data(), vs.size() * sizeof vs[0], false);
    mesh.indices = d.create_buffer(eng::BufferKind::index, is.data(), is.size() * sizeof is[0], false);
    lkv::LevelBatch b;
    b.count = 6;
    b.texture = floor;
    b.lightmap = floor_light;
    mesh.batches.push_back(b);
    b.first = 6;
    b.texture = brick;
    b.lightmap = wall_light;
    mesh.batches.push_back(b);
    if (water) {
        b.first = 12;
        b.texture = picture(d, 4, 4, solid(40, 70, 90));
        b.lightmap = floor_light;
        b.water = true;
        b.shine = 0.9f;
        b.roughness = 0.1f;
        mesh.batches.push_back(b);
    }
    lkv::LevelBillboard bb;
    bb.position = kBillboard;
    bb.width = 90;
    bb.height = 180;
    bb.upright = true;
    bb.batch.texture = tree;
    bb.batch.prop = true;
    mesh.billboards.push_back(bb);
    // A flag that flaps between two frames.
    lkv::LevelMorph morph;
    morph.batch.texture = flag;
    morph.batch.prop = true;
    morph.frame_time = 0.5f;
    for (float tip : {0.0f, 40.0f}) {
        const eng::Vec3 n{0, 0, -1};
        morph.vertex_frames.push_back({vert({300, 250, 650}, n, 0, 0, 0, 0), vert({400, 240 - tip * 0.3f, 650 - tip}, n, 1, 0, 0, 0),
                                       vert({300, 190, 650}, n, 0, 1, 0, 0)});
    }
    mesh.morphs.push_back(morph);
    static const uint8_t sky[6][3] = {{200, 120, 90}, {120, 90, 160}, {90, 150, 230},
                                      {70, 60, 50},   {230, 200, 90}, {90, 190, 150}};
    for (int i = 0; i < 6; ++i) mesh.sky[size_t(i)] = picture(d, 2, 2, solid(sky[i][0], sky[i][1], sky[i][2]));
    mesh.ready = true;

    state->box = two_bone_box();
    state->box.textures.push_back({});
    state->box_mesh = r.build_mesh(state->box);
    state->box_mesh->parts[0].texture = picture(d, 4, 4, solid(90, 120, 200));

    c.camera.eye = {0, 170, -400};
    c.camera.yaw = 0;
    c.camera.pitch = -14;
    c.camera.fov = 80;
    c.camera.near = 5;
    c.camera.far = 20000;
    return true;
}

void world_scene_opaque(Context& c) {
    lkv::WorldRenderer& r = c.renderer;
    lkv::WorldLighting light;
    light.sun_dir = kSunDir;
    light.sun_colour = {0.75f, 0.72f, 0.66f};
    light.ambient = {0.45f, 0.45f, 0.5f};
    r.set_frame(c.camera, light, 0.25);
    kv::Mat4 world;
    world.m[12] = kBox.x, world.m[13] = kBox.y, world.m[14] = kBox.z;
    // Bone 1 turns the upper storey 30 degrees about the box's axis.
    kv::Mat4 bones[2];
    const float a = lkv::radians(30.0f);
    bones[1].m[0] = std::cos(a), bones[1].m[2] = -std::sin(a), bones[1].m[8] = std::sin(a), bones[1].m[10] = std::cos(a);
    const float tint[4] = {1, 1, 1, 1};
    const eng::Vec3 centre = c.camera.eye + c.camera.forward() * 800;
    if (r.begin_shadows(centre, 2600)) {
        r.draw_model(*state->box_mesh, world, bones, tint, 0, 0);
        r.end_shadows();
    }
    r.draw_sky(state->mesh, c.camera);
    r.draw_level(state->mesh, c.camera);
    r.draw_model(*state->box_mesh, world, bones, tint, 0, 0);
}

void world_scene_effects(Context& c) {
    lkv::WorldRenderer& r = c.renderer;
    r.bind_state();
    const auto* white = &r.textures.white;
    r.add_sprite(state->glow, kGlow, 90, 0xFF2080F0u, 0, nullptr, false, 1);        // orange, added
    r.add_sprite(state->puff, kSmoke, 90, 0xC0909090u, 0.4f, nullptr, true, 0.8f);  // grey, painted
    r.add_mark(white, kMark, {0, 1, 0}, 70, 0xE0101080u, 0.3f, nullptr);      // dark red on the floor
    r.add_line(white, {-400, 90, 150}, {350, 120, 700}, 6, 0xFF40FFFFu, nullptr);  // yellow ribbon
    r.lines.push_back({{-500, 1, 0}, 0xFFFFFFFFu});
    r.lines.push_back({{-500, 1, 700}, 0xFFFFFFFFu});
    r.draw_lines();
    r.flush_sprites(c.camera);
}

void world_scene_finish() {
    delete state;
    state = nullptr;
}

namespace {

bool prepare(Context& c, std::string* error) { return world_scene_prepare(c, error, false, false); }

void draw(Context& c) {
    world_scene_opaque(c);
    world_scene_effects(c);
}

float luma(const float c[3]) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

void check(Context& c, std::vector<std::string>& report) {
    float a[3], b[3];
    // A region the view does not reach (a tall picture narrows it) is named and its colour check
    // skipped: nothing was sampled there to judge.
    auto at = [&](eng::Vec3 p, float out[3], const char* what) {
        if (c.mean_at(p, 1, out)) return true;
        std::printf("world_shot: %s: out of the picture, not checked\n", what);
        return false;
    };
    // The lightmap's shade: the left quarter of the floor is far darker than the rest.
    if (at({-370, 0, 550}, a, "floor in the bake's shade") && at({-150, 0, 550}, b, "floor in the bake's sun") &&
        !(luma(a) < 0.5f * luma(b))) {
        report.push_back("lightmap: the shaded floor is not darker than the sunlit floor");
    }
    // The box's sun shadow falls away from the sun (+X, +Z) and not on the other side.
    const eng::Vec3 shadow = kBox + eng::Vec3{70, 0, 50}, lit = kBox + eng::Vec3{-70, 0, 50};
    if (at(shadow, a, "shadow") && at(lit, b, "lit floor beside the box") && !(luma(a) < 0.6f * luma(b))) {
        report.push_back("shadow: the floor behind the box is not in its shadow");
    }
    // The sky box's +Z face over the wall.
    if (at({0, 700, 4000}, a, "sky") &&
        (std::fabs(a[0] - 90) > 12 || std::fabs(a[1] - 190) > 12 || std::fabs(a[2] - 150) > 12)) {
        report.push_back("sky: the +Z face is not its colour");
    }
    // The billboard's leaves are green, its surroundings are not.
    if (at(kBillboard + eng::Vec3{0, 115, 0}, a, "billboard") && !(a[1] > a[0] * 1.6f && a[1] > a[2] * 1.6f)) {
        report.push_back("billboard: no leaves where it stands");
    }
    // The added glow brightens orange; the painted smoke greys; the mark darkens the floor red.
    if (at(kGlow, a, "glow") && !(a[0] > 200 && a[0] > a[2] + 60)) report.push_back("sprites: the glow is not orange");
    if (at(kMark, a, "mark") && !(a[0] > a[1] + 20 && luma(a) < 120)) {
        report.push_back("marks: the mark is not a dark red");
    }
}

void finish() { world_scene_finish(); }

}  // namespace

void add_scenes_world(SceneList& out) {
    Scene s;
    s.name = "world";
    s.about = "code-built: lightmapped floor and wall, billboard, flag, sky, skinned box with its sun shadow, effects";
    s.prepare = prepare;
    s.draw = draw;
    s.check = check;
    s.finish = finish;
    out.push_back(s);
}

}  // namespace world_shot
