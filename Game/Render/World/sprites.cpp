// The effects' quads (sprites, marks, ribbons) and the debug lines, batched per texture and blend.
#include <algorithm>
#include <cmath>

#include "Game/Render/World/world_renderer.h"
#include "Game/Rules/angles.h"

namespace lkv {

namespace {

// Corners as u0, v0, u1, v1: the whole picture, used when the caller passes no uv.
const float kFullUv[4] = {0, 0, 1, 1};

}  // namespace

// Only queues; nothing is drawn until flush_sprites. The entry is kept as a pointer, not copied,
// so it must stay alive until that flush.
void WorldRenderer::add_sprite(const TextureLoader::Entry* entry, const eng::Vec3& centre, float size,
                               uint32_t colour, float rotation, const float* uv, bool alpha, float aspect,
                               float soft) {
    // Written as !(size > 0) so that a NaN size is dropped too. The texture check matters because
    // the flush dereferences it unchecked.
    if (!(size > 0) || !entry || !entry->texture) return;
    Sprite s;
    s.texture = entry;
    s.alpha = alpha;
    s.position = centre;
    s.size = size;
    s.rotation = rotation;
    s.aspect = aspect;
    s.colour = colour;
    std::copy_n(uv ? uv : kFullUv, 4, s.uv);
    // An additive sprite's fade is forced to 0, so a fade above 0 implies alpha blending. The
    // flush relies on this when it picks the program and the blend.
    s.soft = alpha && soft > 0 ? soft : 0;
    sprites.push_back(s);
}

// Queues a quad lying flat on a surface, always alpha blended; `second` holds the unit normal
// here. Normals shorter than about 0.001 are dropped, as they give no usable direction to
// normalise.
void WorldRenderer::add_mark(const TextureLoader::Entry* entry, const eng::Vec3& point, const eng::Vec3& normal,
                             float size, uint32_t colour, float rotation, const float* uv) {
    if (!(size > 0) || !entry || !entry->texture || eng::dot(normal, normal) < 1e-6f) return;
    Sprite s;
    s.texture = entry;
    s.mark = true;
    s.alpha = true;
    s.second = eng::normalize(normal);
    s.position = point + s.second * 0.4f;  // off the surface against depth fighting
    s.size = size;
    s.rotation = rotation;
    s.colour = colour;
    std::copy_n(uv ? uv : kFullUv, 4, s.uv);
    sprites.push_back(s);
}

// Queues a strip from start to end that turns about its own axis to face the eye. Here `second`
// holds the end point, not a normal. Ends closer than 0.01 are dropped, because the flush
// normalises the difference between them.
void WorldRenderer::add_line(const TextureLoader::Entry* entry, const eng::Vec3& start, const eng::Vec3& end,
                             float width, uint32_t colour, const float* uv) {
    const eng::Vec3 d = end - start;
    if (!(width > 0) || !entry || !entry->texture || eng::dot(d, d) < 1e-4f) return;
    Sprite s;
    s.texture = entry;
    s.ribbon = true;
    s.position = start;
    s.second = end;
    s.size = width;
    s.colour = colour;
    std::copy_n(uv ? uv : kFullUv, 4, s.uv);
    sprites.push_back(s);
}

// Ask after queueing and before flush_sprites, which empties the queue this looks at.
bool WorldRenderer::wants_scene_depth() const {
    return sprite_soft_program && std::any_of(sprites.begin(), sprites.end(), [](const Sprite& s) { return s.soft > 0; });
}

// Sorts the queue into groups, turns each entry into six world-space vertices, uploads them in one
// go and draws them in runs. Every way out leaves the queue empty, so nothing is carried into the
// next flush.
void WorldRenderer::flush_sprites(const Camera& camera) {
    if (sprites.empty()) return;
    if (!device) {
        sprites.clear();
        return;
    }
    // Painted ones first; quads of one texture together, the textures in the order they were
    // first queued, each one's quads in queued order: groups numbered as they first come, then
    // laid out by count. Grouping by address would make what blends over what follow the heap's
    // history.
    sprite_group_.resize(sprites.size());
    sprite_groups_.clear();
    size_t last = 0;
    for (size_t i = 0; i < sprites.size(); ++i) {
        const Sprite& s = sprites[i];
        const auto same = [&s](const SpriteGroup& g) { return g.texture == s.texture && g.alpha == s.alpha; };
        // Neighbours in the queue often share a group, so the last one is tried before the search.
        // A failed search gives the list's size, which is the index the new group then gets.
        if (sprite_groups_.empty() || !same(sprite_groups_[last])) {
            last = size_t(std::find_if(sprite_groups_.begin(), sprite_groups_.end(), same) - sprite_groups_.begin());
            if (last == sprite_groups_.size()) sprite_groups_.push_back({s.texture, s.alpha, 0, 0});
        }
        sprite_group_[i] = uint32_t(last);
        ++sprite_groups_[last].count;
    }
    // Running totals give each group its first place. With alpha A of 2 quads, additive B of 3 and
    // alpha C of 1, A starts at 0, C at 2 and B at 3.
    uint32_t place = 0;
    for (const bool painted : {true, false}) {
        for (SpriteGroup& g : sprite_groups_) {
            if (g.alpha != painted) continue;
            g.next = place;
            place += g.count;
        }
    }
    sprite_order_.resize(sprites.size());
    // Each quad takes its group's next free place, so queued order survives inside a group.
    // Afterwards sprite_order_ maps draw place to queue index.
    for (uint32_t i = 0; i < sprite_order_.size(); ++i) sprite_order_[sprite_groups_[sprite_group_[i]].next++] = i;
    const eng::Vec3 f = camera.forward();
    // Level and at right angles to the view: looking along +Z it gives +X. It shrinks to zero when
    // looking straight up or down, where the yaw alone still tells which way is right.
    eng::Vec3 right{f.z, 0, -f.x};
    if (eng::dot(right, right) > 0) {
        right = eng::normalize(right);
    } else {
        const float y = radians(camera.yaw);
        right = {std::cos(y), 0, -std::sin(y)};
    }
    const eng::Vec3 up = eng::cross(f, right);
    sprite_vertices_.clear();
    for (uint32_t index : sprite_order_) {
        const Sprite& s = sprites[index];
        eng::Vec3 c[4];
        if (s.ribbon) {
            const eng::Vec3 a = s.position, b = s.second;
            const eng::Vec3 axis = eng::normalize(b - a);
            const eng::Vec3 v = camera.eye - (a + b) * 0.5f;
            // The width runs across both the strip and the line from its middle to the eye, which
            // turns its flat side to the viewer.
            eng::Vec3 w = eng::cross(axis, v);
            w = eng::dot(w, w) < 1e-6f ? up : eng::normalize(w);  // seen end-on
            const eng::Vec3 side = w * (s.size * 0.5f);
            c[0] = a + side, c[1] = b + side, c[2] = b - side, c[3] = a - side;
        } else {
            const float h = s.size * 0.5f, cs = std::cos(s.rotation), sn = std::sin(s.rotation);
            eng::Vec3 A, B;
            if (s.mark) {
                const eng::Vec3 n = s.second;
                // The reference axis must not be near the normal, or the cross product would
                // vanish. Floors and ceilings therefore use X, other surfaces Y.
                const eng::Vec3 ref = std::fabs(n.y) > 0.9f ? eng::Vec3{1, 0, 0} : eng::Vec3{0, 1, 0};
                const eng::Vec3 side = eng::normalize(eng::cross(ref, n));
                const eng::Vec3 other = eng::cross(n, side);
                A = (side * cs + other * sn) * h;
                B = (other * cs - side * sn) * h;
            } else {
                A = (right * cs + up * sn) * h;
                // The aspect stretches the height only: size 10 with aspect 2 is 10 wide and 20
                // high.
                B = (up * cs - right * sn) * (h * s.aspect);
            }
            c[0] = s.position - A + B, c[1] = s.position + A + B;
            c[2] = s.position + A - B, c[3] = s.position - A - B;
        }
        // Pairs with the corner order above: top left, top right, bottom right, bottom left before
        // rotation. On a ribbon u therefore runs from start to end and v across the width.
        const float uv[4][2] = {{s.uv[0], s.uv[1]}, {s.uv[2], s.uv[1]}, {s.uv[2], s.uv[3]}, {s.uv[0], s.uv[3]}};
        for (int i : {0, 1, 2, 0, 2, 3}) sprite_vertices_.push_back({c[i], {uv[i][0], uv[i][1]}, s.colour});
    }
    ensure_dynamic(sprite_buffer, sprite_capacity, sprite_vertices_.size(), 1536, sizeof(SpriteVertex));
    if (!sprite_buffer) {
        sprites.clear();
        return;
    }
    device->update_buffer(*sprite_buffer, sprite_vertices_.data(), sprite_vertices_.size() * sizeof(SpriteVertex));
    // 24 bytes a vertex: position 12, uv 8, colour 4. It must follow any change to SpriteVertex.
    device->set_vertex_buffer(sprite_buffer.get(), 24);
    device->set_depth_state(depth_test);
    device->set_raster_state(no_cull);
    device->set_sampler(0, clamp_sampler);
    // Soft only with the scene's depth to fade against; a run shares the texture, the blend and
    // the fade.
    const bool soft_ok = scene_depth && sprite_soft_program;
    // Without scene depth every fade counts as 0, so soft sprites fall back to the plain alpha
    // program and differing fades no longer split a run.
    auto fade = [&](const Sprite& s) { return soft_ok ? s.soft : 0.0f; };
    eng::Program* bound = nullptr;
    float bound_fade = 0;
    bool depth_bound = false;
    const size_t n = sprite_order_.size();
    for (size_t start = 0; start < n;) {
        const Sprite& first = sprites[sprite_order_[start]];
        size_t end = start + 1;
        // Only neighbours in draw order are joined, so batching never changes what blends over
        // what.
        while (end < n && sprites[sprite_order_[end]].texture == first.texture &&
               sprites[sprite_order_[end]].alpha == first.alpha && fade(sprites[sprite_order_[end]]) == fade(first)) {
            ++end;
        }
        const float soft = fade(first);
        eng::Program* program = soft > 0      ? sprite_soft_program.get()
                                : first.alpha ? sprite_alpha_program.get()
                                              : sprite_program.get();
        // Setting the blend only on a program change is enough, since each program goes with one
        // blend: additive for sprite_program, alpha for the other two.
        if (program != bound) {
            device->set_program(program);
            device->set_blend_state(first.alpha ? alpha_blend : additive_blend);
            bound = program;
        }
        // Hard-edged runs in between upload no object constants, so the last fade still holds when
        // a soft run follows.
        if (soft > 0 && soft != bound_fade) {
            ObjectConstants o{};
            o.extra[0] = soft;
            upload_object(o);
            bound_fade = soft;
        }
        if (soft > 0 && !depth_bound) {
            device->set_texture(kSceneDepthSlot, scene_depth);
            depth_bound = true;
        }
        device->set_texture(0, first.texture->texture.get());
        // Six vertices a quad: quads 2 to 4 draw 18 vertices starting at 12.
        device->draw(eng::Topology::triangle_list, uint32_t(6 * (end - start)), uint32_t(6 * start));
        start = end;
    }
    // Empties the slot again so that the depth is not left bound for sampling after the flush.
    if (depth_bound) device->set_texture(kSceneDepthSlot, nullptr);
    sprites.clear();
}

// Draws the queued vertices in pairs, one line per pair, so they must be added two at a time. The
// queue is emptied even when no buffer could be made.
void WorldRenderer::draw_lines() {
    if (lines.empty()) return;
    if (!device) {
        lines.clear();
        return;
    }
    ensure_dynamic(line_buffer, line_capacity, lines.size(), 1024, sizeof(LineVertex));
    if (line_buffer) {
        device->update_buffer(*line_buffer, lines.data(), lines.size() * sizeof(LineVertex));
        device->set_program(lines_program.get());
        device->set_vertex_buffer(line_buffer.get(), 16);
        device->set_blend_state(alpha_blend);
        device->set_depth_state(depth_test);
        device->draw(eng::Topology::line_list, uint32_t(lines.size()), 0);
    }
    lines.clear();
}

}  // namespace lkv
