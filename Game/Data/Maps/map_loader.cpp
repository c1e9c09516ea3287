/*
 * Turns a map name into a filled Map. load_map resolves the name to an entry key, then
 * read_map_world reads the script, world file, main file with its textures, collision, props, sun
 * and sky, appending to the one Map that MapLoader refers to. Textures come before meshes and
 * props, because meshes index the material table and props draw on the impact numbers gathered
 * with it. A bad main file or texture list ends the load when the drawn part is wanted; a bad
 * script, world, collision or placement file is skipped. Positions and distances are halved on the
 * way in.
 */
#include "Game/Data/Maps/map_loader.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/error.h"
#include "Engine/Core/strings.h"
#include "Game/Data/Maps/collision_file.h"
#include "Game/Data/Archives/keys.h"
#include "Game/Data/Maps/map_keys.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Data/Maps/map_main_file.h"
#include "Game/Data/Maps/map_texture_list.h"
#include "Game/Data/Maps/placement_file.h"
#include "Game/Data/Maps/world_file.h"

namespace kv1::data {

namespace {

eng::Vec3 halved(float x, float y, float z) { return {x * 0.5f, y * 0.5f, z * 0.5f}; }

// False when any axis is inverted, and also for NaN, so such a box never widens the map bounds.
bool box_valid(const eng::Vec3& lo, const eng::Vec3& hi) { return lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z; }

// The class of a map texture from keywords of its name.
SurfaceClass surface_of_texture(std::string_view name) {
    struct Rule {
        std::initializer_list<const char*> words;
        SurfaceClass surface;
    };
    // Rules are tried in this order and words match anywhere in the name, so the order decides
    // mixed names: "metal_box" is metal rather than wood, and "ground_tile" is dirt rather than
    // tile. Short words match inside longer ones too: "device" contains "ice" and becomes snow.
    static const Rule rules[] = {
        {{"metal", "iron", "steel", "container", "pipe"}, SurfaceClass::metal},
        {{"wood", "crate", "box"}, SurfaceClass::wood},
        {{"grass", "leaf", "tree"}, SurfaceClass::grass},
        {{"sand", "desert"}, SurfaceClass::sand},
        {{"dirt", "mud", "soil", "ground"}, SurfaceClass::dirt},
        {{"glass", "window"}, SurfaceClass::glass},
        {{"water"}, SurfaceClass::water},
        {{"tile"}, SurfaceClass::tile},
        {{"snow", "ice"}, SurfaceClass::snow},
    };
    std::string lowered = eng::to_lower(name);
    for (const Rule& rule : rules) {
        for (const char* word : rule.words) {
            if (lowered.find(word) != std::string::npos) return rule.surface;
        }
    }
    return SurfaceClass::concrete;
}

// The extension of a normalised name, from its "."; empty when it has none.
std::string_view name_extension(std::string_view name) {
    // A leading dot counts as part of the name, so ".dds" has no extension while "a/b.dds" gives
    // ".dds".
    return name.substr(extension_start(name, LeadingDot::part_of_name));
}

// Carries the result of load_textures to convert_meshes, where a group's texture number is the
// index into it.
struct TextureStep {
    std::vector<int64_t> materials;  // per texture-list entry
};

// Reads the ".msf" list beside the map, or the one at the top level with the map's file name, and
// makes a material for each entry. Returns false only when the list itself is missing or
// unreadable; single textures that cannot be found are counted in the Map and the load goes on.
// `reason` must not be null.
bool load_textures(MapLoader& loader, std::string_view key, std::string_view without_ext, std::string_view stem,
                   TextureStep& out, std::string* reason) {
    const ClientFolder& folder = loader.folder();
    const AssetLibrary& library = *loader.library();
    Map& map = loader.map();
    auto list = folder.find(Kind::area, std::string(without_ext) + ".msf");
    if (!list) list = folder.find(Kind::area, std::string(stem) + ".msf");
    if (!list) {
        *reason = "no texture table";
        return false;
    }
    auto bytes = folder.read(Kind::area, *list);
    if (!bytes) {
        *reason = "texture table unreadable";
        return false;
    }
    auto entries = read_texture_list(*bytes);
    if (!entries) {
        *reason = "texture table unreadable";
        return false;
    }
    (void)key;
    // The archives that hold the texture list itself: textures are taken from them first.
    const std::string& list_key = library.entry_key(*list);
    std::vector<uint32_t> list_archives;
    for (uint32_t a = 0; a < library.archives().size(); ++a) {
        if (library.archives()[a]->find(list_key)) list_archives.push_back(a);
    }
    auto in_list_archive = [&](EntryHandle h) {
        for (uint32_t a : list_archives) {
            if (handle_archive(h) == a) return true;
        }
        return false;
    };

    out.materials.assign(entries.value.size(), -1);
    for (size_t i = 0; i < entries.value.size(); ++i) {
        const TextureListEntry& entry = entries.value[i];
        const std::string normalised = normalize_entry_key(entry.name);
        std::optional<EntryHandle> handle = folder.find(Kind::area, entry.name);
        // The name was found, but outside the archives that hold the list. A file of the same base
        // name with another extension in a list archive is then preferred: if "wall.tga" came from
        // elsewhere and a list archive has "wall.dds", the latter is used. Without such a file the
        // first find stands.
        if (handle && !in_list_archive(*handle)) {
            std::string_view ext = name_extension(normalised);
            if (!ext.empty()) {
                std::string base = normalised.substr(0, normalised.size() - ext.size());
                bool replaced = false;
                for (uint32_t a : list_archives) {
                    for (const char* other : {".dds", ".jpg", ".tga", ".bmp", ".png"}) {
                        if (ext == other) continue;
                        if (auto e = library.archives()[a]->find(base + other)) {
                            handle = make_entry_handle(a, *e);
                            replaced = true;
                            break;
                        }
                    }
                    if (replaced) break;
                }
            }
        } else if (!handle) {
            handle = folder.find_loose(Kind::area, entry.name);
            if (handle) ++map.loose_textures;
            else ++map.missing_textures;
        }
        // A texture that was not found still gets a material under its normalised name, so
        // position i keeps matching list entry i.
        std::string texture_key = handle ? library.entry_key(*handle) : normalised;
        int impact = -1;
        // The number 10 and numbers above 12 are not taken over; impact then stays -1, which tells
        // material_index to derive one.
        if (entry.has_number && entry.number <= 12 && entry.number != 10) {
            // Keyed by the lower-cased stem without folder or extension: "Tex/Wall01.DDS" with
            // number 5 sets "wall01" to 5. A later entry with the same stem overwrites it.
            loader.impact_table()[entry_stem(normalised)] = uint8_t(entry.number);
            impact = int(entry.number);
        }
        out.materials[i] = loader.material_index(texture_key, handle, surface_of_texture(entry.name), false, impact);
    }
    return true;
}

// Copies the main file's meshes into the Map's shared vertex and index arrays, making one batch
// per material and mesh. Group indices refer to the vertices of their own mesh and are rewritten
// to positions in map.vertices.
void convert_meshes(MapLoader& loader, std::string_view key, const MapMainFile& file, const TextureStep& textures) {
    Map& map = loader.map();
    const AssetLibrary& library = *loader.library();
    // Finds a texture's position by entry key, starting from those already in the Map, so meshes
    // sharing a texture share one slot. The key and handle are pushed together below to keep both
    // arrays in step.
    std::map<std::string, uint32_t> texture_index;
    for (size_t i = 0; i < map.textures.size(); ++i) texture_index.emplace(map.textures[i], uint32_t(i));
    map.mesh_count = file.meshes.size();
    for (const MapMesh& mesh : file.meshes) {
        uint32_t texture = no_texture;
        if (!mesh.texture_names.empty()) {
            if (auto h = resolve_texture(library, key, mesh.texture_names[0])) {
                const std::string& entry = library.entry_key(*h);
                auto [it, added] = texture_index.emplace(entry, uint32_t(map.textures.size()));
                if (added) {
                    map.textures.push_back(entry);
                    map.texture_handles.push_back(h);
                }
                texture = it->second;
            } else {
                // The mesh is still drawn; its batches keep no_texture.
                ++map.unresolved_mesh_textures;
            }
        }
        const size_t n = mesh.vertices.size();
        // Sums the face normals around each vertex as a fallback for unusable stored normals. A
        // triangle counts only if it is complete and has a face normal: 7 indices with 2 normals
        // give two triangles.
        std::vector<eng::Vec3> summed(n);
        for (const MapGroup& g : mesh.groups) {
            if (g.indices.size() < 3) continue;
            for (size_t t = 0; t + 3 <= g.indices.size() && t / 3 < g.face_normals.size(); t += 3) {
                for (int k = 0; k < 3; ++k) summed[g.indices[t + k]] += g.face_normals[t / 3];
            }
        }
        // Holds -1 until a vertex is first used. A vertex shared by several groups is therefore
        // copied once, and one that no kept group uses is not copied at all.
        std::vector<int64_t> new_index(n, -1);
        std::map<uint32_t, std::vector<uint32_t>> lists;
        for (const MapGroup& g : mesh.groups) {
            // A group whose texture number is outside the list is dropped whole, so it adds no
            // vertices, indices or triangles.
            if (g.texture < 0 || size_t(g.texture) >= textures.materials.size()) continue;
            // Groups whose list entries led to the same material gather in one list and so end in
            // one batch.
            std::vector<uint32_t>& list = lists[uint32_t(textures.materials[size_t(g.texture)])];
            for (uint16_t i : g.indices) {
                if (new_index[i] < 0) {
                    const MapVertex& src = mesh.vertices[i];
                    MapVertex v;
                    v.position = src.position * 0.5f;
                    eng::Vec3 n0 = src.normal;
                    float len2 = dot(n0, n0);
                    // Accepts a stored normal whose length is between 0.5 and 1.5, compared as
                    // squares (0.25 and 2.25); it is scaled to length 1 below.
                    bool usable = std::isfinite(n0.x) && std::isfinite(n0.y) && std::isfinite(n0.z) && len2 > 0.25f &&
                                  len2 < 2.25f;
                    eng::Vec3 normal = usable ? n0 : summed[i];
                    float len = length(normal);
                    normal = len > 1e-8f ? normal * (1.0f / len) : eng::Vec3{};
                    // Written as a negation so that NaN, which fails every comparison, also ends
                    // up as straight up, like face normals that cancel to zero.
                    if (!(dot(normal, normal) >= 0.5f)) normal = {0, 1, 0};
                    v.normal = normal;
                    v.uv[0] = src.uv[0], v.uv[1] = src.uv[1];
                    // If either coordinate is beyond 64 or NaN, both are set to 0.
                    bool near = std::fabs(src.uv2[0]) <= 64 && std::fabs(src.uv2[1]) <= 64;
                    v.uv2[0] = near ? src.uv2[0] : 0;
                    v.uv2[1] = near ? src.uv2[1] : 0;
                    new_index[i] = int64_t(map.vertices.size());
                    map.vertices.push_back(v);
                }
                list.push_back(uint32_t(new_index[i]));
            }
            map.triangle_count += g.indices.size() / 3;
        }
        // Runs in ascending material order. The index list is appended as one run, so first and
        // count describe it fully: with 300 indices already present, a list of 12 gets first 300
        // and count 12.
        for (auto& [material, list] : lists) {
            MapBatch batch;
            batch.material = material;
            batch.texture = texture;
            batch.first = uint32_t(map.indices.size());
            batch.count = uint32_t(list.size());
            for (uint32_t i : list) widen(batch.min, batch.max, map.vertices[i].position);
            map.indices.insert(map.indices.end(), list.begin(), list.end());
            if (box_valid(batch.min, batch.max)) {
                widen(map.bounds_min, map.bounds_max, batch.min);
                widen(map.bounds_min, map.bounds_max, batch.max);
            }
            map.batches.push_back(batch);
        }
    }
}

// Appends the script's lists to the Map. Positions, radii and sound distances are halved, while
// volumes, sectors and the three mission object angles are taken over unchanged.
void convert_script(MapLoader& loader, const WorldScript& script) {
    Map& map = loader.map();
    // The second argument is the kind stored in each spawn, the only thing that tells these lists
    // apart once they share map.spawns.
    loader.add_spawns(script.spawn_red, 0);
    loader.add_spawns(script.spawn_blue, 1);
    loader.add_spawns(script.spawn_personal, 2);
    for (const ScriptMissionObject& o : script.mission_objects)
        map.mission_objects.push_back({o.type, o.file_name, halved(o.x, o.y, o.z), {o.angle_x, o.angle_y, o.angle_z}, o.sector});
    // The team is compared in lower case, so "Blue" matches; any other text, an empty one
    // included, counts as not blue.
    for (const ScriptEvacuation& e : script.evacuations)
        map.evacuation_zones.push_back({eng::to_lower(e.team) == "blue", halved(e.x, e.y, e.z), e.radius * 0.5f});
    for (const ScriptWaterMarkPos& w : script.water_mark_positions)
        map.water_mark_positions.push_back({eng::to_lower(w.location), halved(w.x, w.y, w.z), w.radius * 0.5f});
    for (const ScriptSpawnTarget& t : script.spawn_targets)
        map.target_areas.push_back({halved(t.x1, t.y1, t.z1), halved(t.x2, t.y2, t.z2), script_yaw(t.angle)});
    for (const ScriptSpawn& s : script.npc_spawns) map.npc_spawns.push_back(halved(s.x, s.y, s.z));
    for (const ScriptSpawn& s : script.ammobox_spawns) map.ammo_boxes.push_back(halved(s.x, s.y, s.z));
    // The leading 0 here and 1 for the human spawns below mark which list a spawn came from.
    for (const ScriptSpawn& s : script.zombie_spawns)
        map.zombie_spawns.push_back({0, s.x * 0.5f, s.y * 0.5f, s.z * 0.5f, script_yaw(s.angle), s.sector});
    for (const ScriptSpawn& s : script.human_spawns)
        map.human_spawns.push_back({1, s.x * 0.5f, s.y * 0.5f, s.z * 0.5f, script_yaw(s.angle), s.sector});
    for (const ScriptSound& s : script.sounds)
        map.sounds.push_back({s.file_name, halved(s.x, s.y, s.z), s.volume, s.min_dist * 0.5f, s.max_dist * 0.5f, s.loop_type != 0});
    for (const ScriptSector& s : script.sectors) map.sectors.push_back({s.sector, s.eng_info});
}

// Vectors too short to divide by, or with a NaN length, become zero instead of spreading NaN or
// infinity.
eng::Vec3 normalised_or_zero(const eng::Vec3& v) {
    float len = length(v);
    return len > 1e-8f ? v * (1.0f / len) : eng::Vec3{};
}

}  // namespace

// library_ is taken from library_owner_, which works because the owner is declared first in the
// class and so initialised first. It is null without area archives, which read_map_world checks.
MapLoader::MapLoader(const ClientFolder& folder, Map& map, int parts)
    : folder_(folder), library_owner_(folder.library(Kind::area)), library_(library_owner_.get()), map_(map),
      parts_(parts) {
    // Positions are kept as 16-bit numbers, so names from 65535 on are not indexed; of equal names
    // the first position stays.
    for (size_t i = 0; i < map_.object_names.size() && i < 65535; ++i)
        object_indices_.emplace(map_.object_names[i], uint16_t(i));
}

void MapLoader::add_spawns(const std::vector<ScriptSpawn>& spawns, uint8_t kind) {
    for (const ScriptSpawn& s : spawns)
        map_.spawns.push_back({kind, s.x * 0.5f, s.y * 0.5f, s.z * 0.5f, script_yaw(s.angle), s.sector});
}

// The lists already hold positions in map_.vertices, so their indices are appended without an
// offset.
void MapLoader::flush_batches(BatchMap& batches, uint32_t texture) {
    for (auto& [material, list] : batches) {
        MapBatch batch;
        batch.material = material;
        batch.texture = texture;
        batch.first = uint32_t(map_.indices.size());
        batch.count = uint32_t(list.size());
        for (uint32_t i : list) widen(batch.min, batch.max, map_.vertices[i].position);
        map_.indices.insert(map_.indices.end(), list.begin(), list.end());
        if (box_valid(batch.min, batch.max)) {
            widen(map_.bounds_min, map_.bounds_max, batch.min);
            widen(map_.bounds_min, map_.bounds_max, batch.max);
        }
        map_.batches.push_back(batch);
    }
    // Emptied so that another flush cannot append the same props twice.
    batches.clear();
    prop_indices_ = 0;  // now counted in the map's indices
}

// On false the Map may be partly filled, so the caller has to discard it, as load_map does.
bool read_map_world(MapLoader& loader, std::string_view key, std::string* error) {
    // Lives until the function returns and so spans every lookup below.
    PackScope scope(key);
    Map& map = loader.map();
    const ClientFolder& folder = loader.folder();
    const AssetLibrary* library = loader.library();
    auto fail = [&](const std::string& reason) {
        eng::assign_error(error, (std::string(key) + ": " + reason).c_str());
        return false;
    };
    if (!library) return fail("the client has no area archives");
    // For "ground/kv_m_a.map" these are "ground/kv_m_a" and "kv_m_a"; companion files are found by
    // adding a suffix to the first and, for some of them, then to the second.
    const std::string without_ext(path_without_extension(key));
    const std::string stem(base_name(key));

    map.path = normalize_entry_key(key);
    map.id = map_id_of_entry(key);
    map.name = map_display_name(key);

    std::optional<WorldScript> script;
    auto script_entry = folder.find(Kind::area, without_ext + ".xml");
    if (!script_entry) script_entry = folder.find(Kind::area, stem + ".xml");
    if (script_entry) {
        if (auto bytes = folder.read(Kind::area, *script_entry)) {
            auto parsed = read_world_script(*bytes);
            if (parsed) script = std::move(parsed.value);
        }
    }
    // The objective type and load image are set for every load; only the script's lists depend on
    // map_part_script.
    if (script) {
        map.objective_type = script->objective_type;
        map.load_image = script->load_image;
        if (loader.wants(map_part_script)) convert_script(loader, *script);
    }

    // Read whatever parts are wanted, because the props, the sun and the sky below each draw on
    // it. If it is missing or cannot be parsed, the load goes on without it.
    std::optional<WorldFile> world;
    if (auto entry = folder.find(Kind::area, "world/" + stem + ".wld")) {
        if (auto bytes = folder.read(Kind::area, *entry)) {
            auto parsed = read_wld(*bytes);
            if (parsed) world = std::move(parsed.value);
        }
    }

    if (loader.wants(map_part_drawn)) {
        auto entry = library->find_checked(key);
        if (!entry) return fail("cannot read the map");
        auto bytes = library->read(entry.value);
        if (!bytes) return fail("cannot read the map");
        auto file = read_map_main(bytes.value);
        if (!file) return fail(file.text());
        bytes.value = {};
        TextureStep textures;
        std::string reason;
        // Has to run before convert_meshes, which indexes these materials, and before props are
        // placed, so that the impact table is filled by then.
        if (!load_textures(loader, key, without_ext, stem, textures, &reason)) return fail(reason);
        convert_meshes(loader, key, file.value, textures);
    }

    if (loader.wants(map_part_collision)) {
        auto entry = library->find_checked(without_ext + "_c.cft");
        if (entry) {
            auto bytes = library->read(entry.value);
            // A failed read becomes a failed parse result, so both cases leave the map without
            // this collision and neither ends the load.
            auto file = bytes ? read_map_collision(bytes.value) : ResultOf<CollisionFile>(Result::unreadable);
            if (file) {
                for (const CollisionObject& object : file.value.objects) {
                    // Stops at the first object that would pass a cap; the objects before it are
                    // kept whole.
                    if (map.collision_vertices.size() + object.points.size() > MapLoader::max_map_vertices ||
                        map.collision_indices.size() + object.indices.size() > MapLoader::max_map_indices)
                        break;
                    // Object indices start at 0, so they are shifted by the vertices already
                    // present: after 9 vertices, index 1 becomes 10.
                    uint32_t base = uint32_t(map.collision_vertices.size());
                    for (const eng::Vec3& p : object.points) map.collision_vertices.push_back(p * 0.5f);
                    // Drops a trailing partial triangle: 7 indices give 7 / 3 * 3 = 6. The two
                    // per-triangle arrays below then grow by 6 / 3 = 2 and stay in step with the
                    // indices.
                    size_t whole = object.indices.size() / 3 * 3;
                    for (size_t i = 0; i < whole; ++i) map.collision_indices.push_back(base + object.indices[i]);
                    map.triangle_surfaces.insert(map.triangle_surfaces.end(), whole / 3, uint8_t(0));
                    map.triangle_objects.insert(map.triangle_objects.end(), whole / 3, uint16_t(0));
                }
            }
        }
    }

    if (loader.wants(map_part_drawn) || loader.wants(map_part_collision)) {
        BatchMap batches;
        uint64_t placed = 0;
        if (world) {
            for (const WorldSection& section : world->sections) {
                for (const RawRecord& record : section.placements) {
                    auto p = parse_placement(record);
                    // Records that do not parse or point past the name table are skipped without
                    // counting as placed.
                    if (!p || p.value.object >= world->object_names.size()) continue;
                    ObjectDef& def = loader.object_def(world->object_names[p.value.object]);
                    loader.place_object(def, p.value.transform, batches);
                    ++placed;
                }
            }
        }
        // The "_obj.env" placements are used only when the world file placed nothing, whether it
        // was missing, empty or had no usable record; otherwise props could be placed twice.
        if (placed == 0) {
            auto entry = folder.find(Kind::area, without_ext + "_obj.env");
            if (!entry) entry = folder.find(Kind::area, stem + "_obj.env");
            if (entry) {
                if (auto bytes = folder.read(Kind::area, *entry)) {
                    auto records = read_obj_env(*bytes);
                    if (records) {
                        for (const EnvPlacement& r : records.value) {
                            ObjectDef& def = loader.object_def(strip_sector_suffix(r.object));
                            loader.place_object(def, r.transform, batches);
                        }
                    }
                }
            }
        }
        // Comes after convert_meshes, so prop batches follow the map's own in the index array.
        loader.flush_batches(batches, no_texture);
    }

    // These points are already halved. In a collision-only load they extend the bounds where no
    // drawn mesh has.
    for (const eng::Vec3& p : map.collision_vertices) widen(map.bounds_min, map.bounds_max, p);

    if (world) {
        bool found = false;
        for (const WorldSection& section : world->sections) {
            for (const WorldLight& light : section.lights) {
                if (light.type != 3) continue;
                eng::Vec3 d = light.direction();
                // Skips directions that are not finite or are shorter than 0.01 (squared 1e-4),
                // since they cannot be normalised sensibly; the search then moves on to the next
                // light of this type.
                if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) || dot(d, d) < 1e-4f) continue;
                map.sun_direction = normalised_or_zero(d);
                eng::Vec3 c = light.diffuse();
                // Each channel is limited on its own: (2, 0.1, 0.7) becomes (1.2, 0.2, 0.7).
                map.sun_colour = {std::clamp(c.x, 0.2f, 1.2f), std::clamp(c.y, 0.2f, 1.2f), std::clamp(c.z, 0.2f, 1.2f)};
                found = true;
                break;
            }
            // The inner break leaves only this section's lights; this one makes the first usable
            // light final.
            if (found) break;
        }
        // The names are used only as a full set of six. A side that none of the three lookups
        // finds keeps the value it had in the Map.
        if (loader.wants(map_part_drawn) && world->sky.size() == 6) {
            for (size_t i = 0; i < 6; ++i) {
                const std::string& name = world->sky[i];
                auto h = folder.find(Kind::area, "sky/" + name);
                if (!h) h = folder.find_loose(Kind::area, "sky/" + name);
                if (!h) h = folder.find_loose(Kind::area, name);
                if (h) map.sky[i] = library->entry_key(*h);
            }
        }
    }
    // Also covers the case where no light was taken, so the Map's initial direction ends up at
    // unit length or zero.
    map.sun_direction = normalised_or_zero(map.sun_direction);
    return true;
}

// Returns the filled Map, or nothing if the archives are absent, the name is unknown or
// read_map_world fails.
std::optional<Map> load_map(const ClientFolder& folder, std::string_view name, int parts, std::string* error) {
    if (!folder.library(Kind::area)) {
        eng::assign_error(error, "the client has no area archives");
        return std::nullopt;
    }
    std::string lowered = eng::to_lower(name);
    std::string key;
    // A name ending in ".map" is used as the key without consulting list_maps, so a missing entry
    // shows up only in read_map_world.
    if (lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, ".map") == 0) {
        key = lowered;
    } else {
        std::string id = lowered;
        // "KV_M_Desert" and "desert" both look for the id "desert". Ids are unique in the list, so
        // the first match is the only one.
        if (id.size() >= 5 && id.compare(0, 5, "kv_m_") == 0) id.erase(0, 5);
        for (const MapEntry& e : list_maps(folder)) {
            if (e.id == id) {
                key = e.path;
                break;
            }
        }
    }
    if (key.empty()) {
        eng::assign_error(error, ("no map called " + std::string(name)).c_str());
        return std::nullopt;
    }
    Map map;
    // The loader keeps a reference to `map`, which is why the Map is declared first and outlives
    // it.
    MapLoader loader(folder, map, parts);
    if (!read_map_world(loader, key, error)) return std::nullopt;
    return map;
}

}  // namespace kv1::data
