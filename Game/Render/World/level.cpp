// The level: the texture upload a few textures per frame, the sky box, and the level's three
// passes with its billboards and moving pieces.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Engine/Core/clock.h"
#include "Game/Data/Maps/map.h"
#include "Game/Render/World/layouts.h"
#include "Game/Render/World/world_renderer.h"
#include "Game/Rules/angles.h"

namespace lkv {

namespace {

using kv1::data::Kind;

// Red sits in bits 16 to 23: 0xFF804020 gives red 0.50, green 0.25, blue 0.13 and alpha 1.
void tint_of(uint32_t colour, float out[4]) {  // bytes blue, green, red, alpha
    out[0] = float((colour >> 16) & 255) / 255.0f;
    out[1] = float((colour >> 8) & 255) / 255.0f;
    out[2] = float(colour & 255) / 255.0f;
    out[3] = float(colour >> 24) / 255.0f;
}

void set_identity_object(ObjectConstants& o) {
    static const kv::Mat4 identity;
    std::memcpy(o.world, identity.m, sizeof o.world);
    for (float& v : o.tint) v = 1;
    std::memset(o.flags, 0, sizeof o.flags);
    std::memset(o.extra, 0, sizeof o.extra);
}

// Converts to the 40-byte vertex of the moving buffer, which draw_level reads with the same stride
// as the map's own vertices.
LevelVertex level_vertex(const kv1::data::MapVertex& v) {
    LevelVertex out;
    out.position = v.position;
    out.normal = v.normal;
    out.uv[0] = v.uv[0], out.uv[1] = v.uv[1], out.uv2[0] = v.uv2[0], out.uv2[1] = v.uv2[1];
    return out;
}

enum Pass { opaque = 0, blended = 1, additive = 2 };

}  // namespace

// The face order has to match the sky textures: draw_sky draws face i from vertex 6 * i with
// mesh.sky[i], and draw_level takes mesh.sky[2] as the top.
std::vector<float> sky_box_vertices() {
    struct Face {
        eng::Vec3 centre, up, right;
        bool mirrored;
    };
    static const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, true},   // +X
        {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, true},   // -X
        {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, false},  // +Y, the top
        {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}, false},  // -Y
        {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, true},  // -Z
        {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, true},    // +Z
    };
    std::vector<float> out;
    out.reserve(36 * 5);
    for (const Face& f : faces) {
        const eng::Vec3 corner[4] = {f.centre - f.right + f.up, f.centre + f.right + f.up,
                                     f.centre + f.right - f.up, f.centre - f.right - f.up};
        float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        if (f.mirrored) {
            // Both coordinates flip, which is a half turn of the picture rather than a mirror
            // image: the corner at (0, 0) gets (1, 1).
            for (auto& t : uv) t[0] = 1 - t[0], t[1] = 1 - t[1];
        }
        for (int i : {0, 1, 2, 0, 2, 3}) {
            out.insert(out.end(), {corner[i].x, corner[i].y, corner[i].z, uv[i][0], uv[i][1]});
        }
    }
    return out;
}

void surface_light(uint8_t surface, float& shine, float& roughness) {
    static const float table[11][2] = {{0.12f, 0.7f}, {0.6f, 0.36f}, {0.16f, 0.58f}, {0.03f, 0.9f},
                                       {0.03f, 0.9f}, {0.03f, 0.9f}, {0.9f, 0.1f},   {0.8f, 0.12f},
                                       {0.55f, 0.26f}, {0.2f, 0.6f}, {0.5f, 0.4f}};
    if (surface < 11) {
        shine = table[surface][0];
        roughness = table[surface][1];
    } else {
        shine = 0.03f;
        roughness = 0.9f;
    }
}

// Starts an upload: the vertex and index buffers are created whole here, while the textures wait
// for upload_step, with one step for each material, map texture and sky face. Only pointers to map
// and mesh are kept, so both must stay alive and in place until finish_upload clears them. Without
// a device no buffers are made, but the steps still run.
void WorldRenderer::begin_upload(const kv1::data::Map& map, LevelMesh& mesh) {
    upload_map_ = &map;
    upload_mesh_ = &mesh;
    upload_next_ = 0;
    upload_steps_ = uint32_t(map.materials.size() + map.textures.size() + 6);
    mesh.clear();
    if (!device) return;
    if (!map.vertices.empty()) {
        mesh.vertices = device->create_buffer(eng::BufferKind::vertex, map.vertices.data(),
                                              map.vertices.size() * sizeof(kv1::data::MapVertex), false);
    }
    if (!map.indices.empty()) {
        mesh.indices = device->create_buffer(eng::BufferKind::index, map.indices.data(),
                                             map.indices.size() * sizeof(uint32_t), false);
    }
}

// Gives 1 after finish_upload and also when nothing was begun; 5 of 20 steps give 0.25.
float WorldRenderer::upload_progress() const {
    if (!upload_map_ || upload_steps_ == 0) return 1.0f;
    return float(upload_next_) / float(upload_steps_);
}

// Runs steps until the budget is spent, and returns true once the mesh is finished or when no
// upload is open. The clock is read after a step, so even a budget of 0 moves one step on and
// repeated calls reach the end.
bool WorldRenderer::upload_step(double budget_ms) {
    if (!upload_map_) return true;
    const kv1::data::Map& map = *upload_map_;
    const double start = eng::clock_seconds();
    const uint32_t materials = uint32_t(map.materials.size());
    const uint32_t lightmaps = uint32_t(map.textures.size());
    while (upload_next_ < upload_steps_) {
        // One counter runs through three ranges. With 10 materials and 4 map textures, step 12 is
        // map texture 2 and step 15 is sky face 1.
        const uint32_t i = upload_next_++;
        if (i < materials) {
            const auto& m = map.materials[i];
            textures.load(Kind::area, m.handle, m.name);
        } else if (i < materials + lightmaps) {
            const uint32_t l = i - materials;
            // texture_handles may be shorter than textures; past its end the texture is loaded
            // without a handle.
            textures.load(Kind::area, l < map.texture_handles.size() ? map.texture_handles[l] : std::nullopt,
                          map.textures[l]);
        } else {
            const uint32_t k = i - materials - lightmaps;
            if (!map.sky[k].empty()) upload_mesh_->sky[k] = textures.load(Kind::area, std::nullopt, map.sky[k]);
        }
        // After the step: one large texture may overrun the budget.
        if (upload_next_ < upload_steps_ && (eng::clock_seconds() - start) * 1000.0 > budget_ms) return false;
    }
    finish_upload();
    return true;
}

// Gives a batch its texture animation. With fewer than two slots or no positive slot time the
// batch keeps its single texture. It reads upload_map_, so it must run before finish_upload clears
// that.
void WorldRenderer::material_frames(uint32_t material, LevelBatch& batch) {
    const auto& m = upload_map_->materials[material];
    if (m.slots.size() < 2 || !(m.slot_time > 0)) return;
    for (const auto& slot : m.slots) batch.frames.push_back(textures.load(Kind::area, slot.handle, slot.key));
    batch.frame_time = m.slot_time;
}

// Turns the map's records into drawable batches after the last step. ready is set near the end,
// when the lists are complete, and clearing the pointers makes upload_step and upload_progress
// report the upload as done.
void WorldRenderer::finish_upload() {
    const kv1::data::Map& map = *upload_map_;
    LevelMesh& mesh = *upload_mesh_;
    // Fills in what billboards, morphs and map batches alike take from a material. A number out of
    // range gives plain white and false, and the caller must then not index map.materials with it.
    auto base_batch = [&](uint32_t material, LevelBatch& b) -> bool {
        if (material >= map.materials.size()) {
            b.texture = &textures.white;
            return false;
        }
        const auto& m = map.materials[material];
        b.texture = textures.load(Kind::area, m.handle, m.name);
        b.additive = m.no_depth_write;
        b.unlit = m.unlit;
        b.colour = m.colour;
        return true;
    };
    for (const auto& src : map.billboards) {
        LevelBillboard bb;
        bb.position = src.position;
        bb.width = src.width;
        bb.height = src.height;
        bb.upright = src.fix_y;
        // Stored as left, top, right, bottom: build_moving gives uv[0] and uv[1] to the upper left
        // corner.
        bb.uv[0] = src.u_low_x, bb.uv[1] = src.v_high_y, bb.uv[2] = src.u_high_x, bb.uv[3] = src.v_low_y;
        bb.batch.prop = true;
        bb.batch.shine = 0;
        bb.batch.roughness = 1;
        if (base_batch(src.material, bb.batch)) material_frames(src.material, bb.batch);
        mesh.billboards.push_back(std::move(bb));
    }
    for (const auto& src : map.animated) {
        LevelMorph morph;
        morph.batch.prop = true;
        morph.batch.shine = 0;
        morph.batch.roughness = 1;
        base_batch(src.material, morph.batch);
        morph.batch.min = src.bounds_min;
        morph.batch.max = src.bounds_max;
        morph.frame_time = src.frame_time;
        for (const auto& f : src.frames) {
            std::vector<LevelVertex> vs(f.size());
            std::transform(f.begin(), f.end(), vs.begin(), level_vertex);
            morph.vertex_frames.push_back(std::move(vs));
        }
        mesh.morphs.push_back(std::move(morph));
    }
    for (const auto& src : map.batches) {
        LevelBatch b;
        b.first = src.first;
        b.count = src.count;
        // With no_texture or a number out of range no lightmap is loaded, and draw_batch_pass
        // turns the lightmap flag off.
        if (src.texture != kv1::data::no_texture && src.texture < map.textures.size()) {
            b.lightmap = textures.load(
                Kind::area, src.texture < map.texture_handles.size() ? map.texture_handles[src.texture] : std::nullopt,
                map.textures[src.texture]);
        }
        b.min = src.min;
        b.max = src.max;
        if (base_batch(src.material, b)) {
            const auto& m = map.materials[src.material];
            b.prop = m.for_props;
            b.water = !m.for_props && (m.surface == kv1::data::SurfaceClass::water || m.impact == 3);
            surface_light(uint8_t(m.surface), b.shine, b.roughness);
            material_frames(src.material, b);
        }
        mesh.batches.push_back(std::move(b));
    }
    mesh.ready = true;
    upload_map_ = nullptr;
    upload_mesh_ = nullptr;
}

// Draws the sky cube around the eye, skipping faces without a texture. It runs with the depth
// state off, so it belongs before the level, which then covers it.
void WorldRenderer::draw_sky(const LevelMesh& mesh, const Camera& camera) {
    if (!device || !sky_box) return;
    if (std::none_of(mesh.sky.begin(), mesh.sky.end(), [](auto* e) { return e && e->texture; })) return;
    device->set_program(sky_program.get());
    device->set_blend_state(opaque_blend);
    device->set_depth_state(depth_off);
    device->set_raster_state(no_cull);
    device->set_sampler(0, clamp_sampler);
    device->set_vertex_buffer(sky_box.get(), 20);
    ObjectConstants o;
    set_identity_object(o);
    // Scales the cube to 1000 each way and centres it on the eye, so moving brings no face nearer.
    // The camera's default planes at 10 and 100000 leave it unclipped.
    const float world[16] = {1000, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 1000, 0,
                             camera.eye.x, camera.eye.y, camera.eye.z, 1};
    std::memcpy(o.world, world, sizeof world);
    upload_object(o);
    for (uint32_t i = 0; i < 6; ++i) {
        if (!mesh.sky[i] || !mesh.sky[i]->texture) continue;
        device->set_texture(0, mesh.sky[i]->texture.get());
        device->draw(eng::Topology::triangle_list, 6, 6 * i);
    }
}

// Picks the texture by the clock: 4 frames of 0.1 s at time 0.95 give step 9, and 9 % 4 is frame
// 1. The cast to unsigned needs a time that is not negative.
const TextureLoader::Entry* WorldRenderer::frame_entry(const LevelBatch& b) const {
    if (b.frames.size() >= 2 && b.frame_time > 0) {
        const auto n = uint64_t(std::floor(time / b.frame_time));
        return b.frames[size_t(n % b.frames.size())];
    }
    return b.texture;
}

// Rebuilds the geometry that changes from frame to frame into moving_: first six vertices for each
// billboard, in mesh order, then the vertices of each morph. draw_level finds billboard i at 6 *
// i, so nothing may go in before or between the billboards.
void WorldRenderer::build_moving(LevelMesh& mesh, const Camera& camera) {
    moving_.clear();
    const eng::Vec3 f = camera.forward();
    eng::Vec3 right{f.z, 0, -f.x};
    if (eng::dot(right, right) > 0) {
        right = eng::normalize(right);
    } else {
        // Looking straight up or down leaves no horizontal part to normalize, so right comes from
        // yaw alone: yaw 0 gives +X, yaw 90 gives -Z.
        const float y = radians(camera.yaw);
        right = {std::cos(y), 0, -std::sin(y)};
    }
    const eng::Vec3 up = eng::cross(f, right);
    for (const LevelBillboard& b : mesh.billboards) {
        eng::Vec3 c[4];
        // Upright billboards turn about Y towards the eye and stand on their position; the others
        // lie parallel to the screen, centred on it. With the eye straight above or below an
        // upright one there is no direction to turn to, so the camera's right serves.
        if (b.upright) {
            const float dx = b.position.x - camera.eye.x, dz = b.position.z - camera.eye.z;
            eng::Vec3 side = std::sqrt(dx * dx + dz * dz) < 1e-3f ? right : eng::normalize({dz, 0, -dx});
            side *= b.width * 0.5f;
            const eng::Vec3 top = b.position + eng::Vec3{0, b.height, 0};
            c[0] = top - side, c[1] = top + side, c[2] = b.position + side, c[3] = b.position - side;
        } else {
            const eng::Vec3 r = right * (b.width * 0.5f), u = up * (b.height * 0.5f);
            c[0] = b.position + u - r, c[1] = b.position + u + r;
            c[2] = b.position - u + r, c[3] = b.position - u - r;
        }
        const float uv[4][2] = {{b.uv[0], b.uv[1]}, {b.uv[2], b.uv[1]}, {b.uv[2], b.uv[3]}, {b.uv[0], b.uv[3]}};
        for (int i : {0, 1, 2, 0, 2, 3}) {
            LevelVertex v;
            v.position = c[i];
            v.normal = {0, 1, 0};
            v.uv[0] = uv[i][0], v.uv[1] = uv[i][1];
            moving_.push_back(v);
        }
    }
    // Far to near, in every pass.
    billboard_order_.resize(mesh.billboards.size());
    billboard_distance_.resize(mesh.billboards.size());
    for (size_t i = 0; i < mesh.billboards.size(); ++i) {
        const eng::Vec3 d = mesh.billboards[i].position - camera.eye;
        billboard_distance_[i] = eng::dot(d, d);
    }
    // Only the numbers are sorted, by squared distance; the vertices stay where they are so that 6
    // * i holds.
    std::iota(billboard_order_.begin(), billboard_order_.end(), 0u);
    // Ties keep the map's order (std::sort with the index as the last key: no buffer to allocate).
    std::sort(billboard_order_.begin(), billboard_order_.end(), [&](uint32_t a, uint32_t b) {
        if (billboard_distance_[a] != billboard_distance_[b]) return billboard_distance_[a] > billboard_distance_[b];
        return a < b;
    });
    for (LevelMorph& m : mesh.morphs) {
        // The range is set anew on each call; a count of 0 makes draw_level pass the morph over.
        m.first = uint32_t(moving_.size());
        m.count = 0;
        if (m.vertex_frames.empty()) continue;
        // With 3 frames of 0.2 s at time 0.5, f is 2.5: frame 2 blends halfway into frame 0, as
        // next wraps round. A frame time of 0 or less holds frame 0.
        const double f = m.frame_time > 0 ? time / m.frame_time : 0.0;
        const double whole = std::floor(f);
        const size_t n = m.vertex_frames.size();
        const size_t cur = size_t(uint64_t(whole) % n), next = (cur + 1) % n;
        const float t = float(f - whole);
        const auto& a = m.vertex_frames[cur];
        const auto& b = m.vertex_frames[next];
        if (a.size() == b.size()) {
            for (size_t i = 0; i < a.size(); ++i) {
                LevelVertex v = a[i];
                v.position = a[i].position + (b[i].position - a[i].position) * t;
                v.normal = a[i].normal + (b[i].normal - a[i].normal) * t;
                moving_.push_back(v);
            }
        } else {
            moving_.insert(moving_.end(), a.begin(), a.end());  // snaps from frame to frame
        }
        m.count = uint32_t(moving_.size()) - m.first;
    }
    if (moving_.empty()) return;
    ensure_dynamic(moving_buffer, moving_capacity, moving_.size(), 96, sizeof(LevelVertex));
    if (moving_buffer) device->update_buffer(*moving_buffer, moving_.data(), moving_.size() * sizeof(LevelVertex));
}

// Draws a batch only in the pass it belongs to, so draw_level can offer each batch to all three.
// The texture is looked up first, as an animated batch may change from solid to blended between
// frames; an additive one stays in the additive pass whatever its texture.
void WorldRenderer::draw_batch_pass(const LevelBatch& b, int pass, ObjectConstants& o, bool indexed,
                                    uint32_t first, uint32_t count) {
    const TextureLoader::Entry* entry = frame_entry(b);
    if (!entry || entry->transparent) return;
    float alpha_test = -1;
    switch (pass) {
    case opaque:
        if (b.additive || entry->blended) return;
        alpha_test = entry->cut_out ? 0.5f : -1.0f;
        break;
    case blended:
        if (b.additive || !entry->blended) return;
        alpha_test = entry->cut_out ? 0.5f : 0.02f;
        break;
    default:
        if (!b.additive) return;
        break;
    }
    const bool lightmapped = b.lightmap && b.lightmap->texture;
    // The batches share o, so everything but the world matrix is written again for each. The first
    // two values of extra carry rim and flash for models and stay 0 for the level.
    o.flags[0] = lightmapped ? 1.0f : 0.0f;
    o.flags[1] = alpha_test;
    o.flags[2] = b.unlit ? 1.0f : 0.0f;
    o.flags[3] = b.water ? 1.0f : 0.0f;
    o.extra[0] = 0, o.extra[1] = 0, o.extra[2] = b.shine, o.extra[3] = b.roughness;
    tint_of(b.colour, o.tint);
    upload_object(o);
    device->set_texture(0, texture_or_white(entry));
    device->set_texture(1, texture_or_white(b.lightmap));
    if (indexed) {
        device->draw_indexed(eng::Topology::triangle_list, count, first);
    } else {
        device->draw(eng::Topology::triangle_list, count, first);
    }
}

void WorldRenderer::draw_level(LevelMesh& mesh, const Camera& camera) {
    if (!device || !mesh.ready) return;
    device->set_program(surface_targets && level_g_program ? level_g_program.get() : level_program.get());
    device->set_vertex_buffer(mesh.vertices.get(), 40);
    device->set_index_buffer(mesh.indices.get());
    device->set_sampler(0, surface_sampler);
    device->set_sampler(1, clamp_sampler);
    const bool mirror = surface_targets && water;
    if (mirror) {
        const TextureLoader::Entry* top = mesh.sky[2];
        const bool bound = top && top->texture;
        device->set_texture(2, bound ? top->texture.get() : textures.white.texture.get());
        const float z = bound ? 1.0f : 0.0f;
        // fid_sky[2] says whether slot 2 holds the real sky top or plain white; the frame
        // constants are sent again only when that changes.
        if (frame.fid_sky[2] != z) {
            frame.fid_sky[2] = z;
            upload_frame();
        }
    }
    device->set_raster_state(no_cull);
    ObjectConstants o;
    set_identity_object(o);
    // Must come before the passes: it fills the buffer, the morph ranges and the billboard order
    // they draw from.
    build_moving(mesh, camera);

    static constexpr struct {
        int pass;
        bool depth_write;
    } passes[3] = {{opaque, true}, {blended, false}, {additive, false}};
    // Opaque surfaces go first and write depth. The two later passes only test against it, so
    // walls hide them but they do not hide one another.
    for (const auto& p : passes) {
        device->set_blend_state(p.pass == opaque ? all_targets_blend : p.pass == blended ? alpha_blend : alpha_add_blend);
        device->set_depth_state(p.depth_write ? depth_test_write : depth_test);
        for (const LevelBatch& b : mesh.batches) draw_batch_pass(b, p.pass, o, true, b.first, b.count);
        if (moving_.empty() || !moving_buffer) continue;
        // The moving pieces share the layout but sit in another buffer and use no indices, so the
        // level's buffer has to be bound again for the next pass.
        device->set_vertex_buffer(moving_buffer.get(), 40);
        for (const LevelMorph& m : mesh.morphs) {
            if (m.count) draw_batch_pass(m.batch, p.pass, o, false, m.first, m.count);
        }
        for (uint32_t i : billboard_order_) draw_batch_pass(mesh.billboards[i].batch, p.pass, o, false, 6 * i, 6);
        device->set_vertex_buffer(mesh.vertices.get(), 40);
    }
    if (mirror) device->set_texture(2, nullptr);
}

}  // namespace lkv
