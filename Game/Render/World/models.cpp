// Model meshes: blocks of shared vertex and index buffers, one draw per part.
#include <algorithm>
#include <cstring>

#include "Game/Data/Models/model.h"
#include "Game/Render/World/world_renderer.h"

namespace lkv {

// Appends the model, repeated copies times, to the open shared block and records an index range
// for each piece. No buffer is created here: the block is marked stale, and upload_mesh sends it
// at the next draw. The mesh holds a pointer to the model, not a copy of it.
ModelMeshHandle WorldRenderer::build_mesh(const kv::Model& model, uint32_t copies) {
    copies = std::clamp<uint32_t>(copies, 1, kMaxBones);
    auto mesh = std::make_unique<ModelMesh>();
    mesh->model = &model;
    mesh->copies = copies;
    size_t vertex_count = 0, index_count = 0;
    for (const kv::ModelPiece& piece : model.pieces) {
        vertex_count += piece.vertices.size() * copies;
        index_count += piece.indices.size() * copies;
    }
    // open_block_ is a weak hold, so a block whose meshes are all gone is not found here.
    std::shared_ptr<ModelBlock> block = open_block_.lock();
    // One model larger than kVertices still goes whole into a new block. An old block that is
    // still stale keeps its data, because upload_mesh has yet to send it.
    if (vertex_count > 0 && (!block || block->vertex_data.size() + vertex_count > ModelBlock::kVertices)) {
        // The block before keeps its buffers; its data is no longer needed.
        if (block && !block->stale) block->drop_data();
        block = std::make_shared<ModelBlock>();
        open_block_ = block;
    }
    const uint32_t first_vertex = block ? uint32_t(block->vertex_data.size()) : 0;
    std::vector<kv::SkinVertex> no_vertices;
    std::vector<uint32_t> no_indices;
    std::vector<kv::SkinVertex>& vertices = block ? block->vertex_data : no_vertices;
    std::vector<uint32_t>& indices = block ? block->index_data : no_indices;
    vertices.reserve(vertices.size() + vertex_count);
    indices.reserve(indices.size() + index_count);
    for (const kv::ModelPiece& piece : model.pieces) {
        MeshPart part;
        part.first = uint32_t(indices.size());
        // Counts the indices of one copy. The copies follow one another in the buffer, so
        // draw_model reaches the first n of them with count * n.
        part.count = uint32_t(piece.indices.size());
        part.name = piece.name;
        for (uint32_t copy = 0; copy < copies; ++copy) {
            // Indices count from the start of the block. If it holds 1000 vertices, a piece of 200
            // with two copies gets bases 1000 and 1200, and its index 5 becomes 1005 and 1205.
            const uint32_t base = uint32_t(vertices.size());
            vertices.insert(vertices.end(), piece.vertices.begin(), piece.vertices.end());
            if (copies > 1) {
                // Wholly on its own bone; the other three are past the bones (the identity).
                for (auto v = vertices.begin() + ptrdiff_t(base); v != vertices.end(); ++v) {
                    v->bones = {uint8_t(copy), 255, 255, 255};
                    v->weights = {255, 0, 0, 0};
                }
            }
            for (uint32_t i : piece.indices) indices.push_back(i + base);
        }
        part.texture = &textures.white;
        if (piece.texture >= 0 && size_t(piece.texture) < model.textures.size()) {
            const kv::ModelTexture& t = model.textures[size_t(piece.texture)];
            if (!t.key.empty()) part.texture = textures.load(t.kind, t.entry, t.key);
        }
        mesh->parts.push_back(std::move(part));
    }
    // Only this model's vertices are checked; the block may hold those of others before them.
    const auto own = vertices.begin() + ptrdiff_t(first_vertex);
    mesh->skinned = copies > 1 || model.bones.size() > 1 ||
                    std::any_of(own, vertices.end(), [](const kv::SkinVertex& v) {
                        return v.bones[0] != 0 || v.weights[0] != 255;
                    });
    // Without vertices the mesh gets no block, so upload_mesh returns false and draw_model draws
    // nothing.
    if (vertex_count > 0) {
        block->stale = true;
        mesh->block = std::move(block);
    }
    return mesh;
}

// Sends the whole block, so models built one after another can share a single upload, while one
// added later has the buffers created again. Without a device the block stays stale for a later
// call.
bool WorldRenderer::upload_mesh(const ModelMesh& mesh) {
    ModelBlock* block = mesh.block.get();
    if (!block || !device) return false;
    if (block->stale) {
        block->stale = false;
        block->vertices = device->create_buffer(eng::BufferKind::vertex, block->vertex_data.data(),
                                                block->vertex_data.size() * sizeof(kv::SkinVertex), false);
        block->indices = device->create_buffer(eng::BufferKind::index, block->index_data.data(),
                                               block->index_data.size() * sizeof(uint32_t), false);
        // The open block keeps its data, since appending another model means uploading all of it
        // again.
        if (open_block_.lock().get() != block) block->drop_data();
    }
    return block->vertices && block->indices;
}

// The block and its buffers live on while another mesh shares them.
void WorldRenderer::free_mesh(ModelMeshHandle& mesh) { mesh.reset(); }

void WorldRenderer::draw_model(const ModelMesh& mesh, const kv::Mat4& world, std::span<const kv::Mat4> bones,
                               const float tint[4], float rim, float flash) {
    // A mesh of copies draws one for each bone, each copy placed by its bone alone; more places
    // than it has copies go in draws of as many as it has.
    if (mesh.copies > 1 && bones.size() > mesh.copies) {
        // With 20 copies and 50 places this makes draws of 20, 20 and 10. None of these exceeds
        // the copies, so the calls go one level deep.
        for (size_t first = 0; first < bones.size(); first += mesh.copies)
            draw_model(mesh, world, bones.subspan(first, std::min<size_t>(mesh.copies, bones.size() - first)),
                       tint, rim, flash);
        return;
    }
    if (!upload_mesh(mesh)) return;
    // An ordinary mesh is drawn once however many bones it has; a mesh of copies with no places
    // draws nothing.
    const uint32_t drawn = mesh.copies > 1 ? uint32_t(bones.size()) : 1;
    if (drawn == 0) return;
    device->set_vertex_buffer(mesh.block->vertices.get(), sizeof(kv::SkinVertex));
    device->set_index_buffer(mesh.block->indices.get());
    device->set_sampler(0, surface_sampler);
    ObjectConstants o{};
    std::memcpy(o.world, world.m, sizeof o.world);
    // Here flags[3] says that bones apply; for level batches the same slot marks water.
    o.flags[3] = bones.empty() ? 0.0f : 1.0f;
    if (!bones.empty() && bones_texture) {
        const size_t n = std::min<size_t>(bones.size(), kMaxBones);
        std::copy_n(bones.begin(), n, bone_scratch_.begin());
        // The rest goes back to the identity, so no matrix of the model drawn before remains.
        std::fill(bone_scratch_.begin() + ptrdiff_t(n), bone_scratch_.end(), kv::Mat4{});
        device->update_texture(*bones_texture, bone_scratch_.data(), sizeof(kv::Mat4));
    }
    // Here rather than with the frame's state: the passes after the world take slot 4 too.
    device->set_texture(4, bones_texture.get());
    auto draw_part = [&](const MeshPart& part) {
        upload_object(o);
        device->set_texture(0, texture_or_white(part.texture));
        device->draw_indexed(eng::Topology::triangle_list, part.count * drawn, part.first);
    };
    if (in_shadow_pass) {
        device->set_program(shadow_program.get());
        // A part that cuts nothing out reads no texture, so the parts like it that follow it in
        // the index buffer go in its draw: the same triangles in the same order.
        const MeshPart* run = nullptr;
        uint32_t run_count = 0;
        auto end_run = [&] {
            if (!run) return;
            upload_object(o);
            device->set_texture(0, texture_or_white(run->texture));
            device->draw_indexed(eng::Topology::triangle_list, run_count, run->first);
            run = nullptr;
        };
        for (const MeshPart& part : mesh.parts) {
            // Glass and transparent visors cast no shadow.
            if (part.hidden || !part.texture || part.texture->blended || part.texture->transparent) continue;
            // These cannot join a run: a cut-out part needs its own texture and threshold, and a
            // mesh of copies may draw fewer copies than its range holds, which leaves a gap before
            // the next part. The open run is drawn first to keep the order.
            if (part.texture->cut_out || mesh.copies > 1) {
                end_run();
                o.flags[1] = part.texture->cut_out ? 0.5f : -1.0f;
                draw_part(part);
                continue;
            }
            // A part at 0 with 300 indices and one at 300 with 600 become one draw of 900. Indices
            // of a part skipped above break the run, as the next first no longer matches.
            if (run && run->first + run_count == part.first) {
                run_count += part.count;
                continue;
            }
            end_run();
            o.flags[1] = -1.0f;
            run = &part;
            run_count = part.count;
        }
        end_run();
        return;
    }
    device->set_program(surface_targets && model_g_program ? model_g_program.get() : model_program.get());
    device->set_raster_state(no_cull);
    std::memcpy(o.tint, tint, sizeof o.tint);
    o.extra[0] = rim, o.extra[1] = flash, o.extra[2] = 0.14f, o.extra[3] = 0.55f;
    // Solid parts (a fading soldier blends them, still writing depth), then blended ones.
    device->set_blend_state(tint[3] < 0.999f ? alpha_blend : all_targets_blend);
    device->set_depth_state(depth_test_write);
    for (const MeshPart& part : mesh.parts) {
        if (part.hidden || !part.texture || part.texture->blended) continue;
        o.flags[1] = part.texture->cut_out ? 0.5f : -1.0f;
        draw_part(part);
    }
    bool first = true;
    for (const MeshPart& part : mesh.parts) {
        if (part.hidden || !part.texture || !part.texture->blended) continue;
        // The states switch once, at the first blended part. From there depth is tested but not
        // written, so one blended part does not hide the next.
        if (first) {
            device->set_blend_state(alpha_blend);
            device->set_depth_state(depth_test);
            first = false;
        }
        o.flags[1] = part.texture->cut_out ? 0.5f : 0.02f;
        draw_part(part);
    }
}

}  // namespace lkv
