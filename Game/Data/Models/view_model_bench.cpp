// Reading, parsing and building a first-person view model, against only reading the same files'
// bytes from the archives in the same run ("vs_archive_read": build time over read time). Two
// weapons: the standard synthetic folder's reference rifle (three boxes, four short clips) and a
// dense one of the size a shipped weapon has (about 7,000 vertices, 43 bones, 10 clips of 61
// keys on every bone).
//   cmake --build build --target bench_game_models && build/Game/Data/Models/bench_game_models
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Core/bench_peer.h"
#include "Game/Data/Models/view_model.h"
#include "Game/Data/Models/weapon_models.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/model_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace fx = kv1::data::fixtures;
using kv::ModelFile;
using kv1::data::Kind;

constexpr const char* dense_folder = "bhw/kv_a_dense";
// The number of bones in each arm, and the length of the chain each hand sheet is skinned to.
constexpr int arm_bones = 20;

// A rows x columns sheet of vertices in the file's x-z plane; skinned along its rows to the
// chain `first_node`.. when `chain` is above 0.
ModelFile::Mesh sheet(uint32_t node, int rows, int columns, float length, uint32_t first_node, int chain) {
    ModelFile::Submesh sub;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float x = length * float(c) / float(columns - 1), z = 4.0f * float(r) / float(rows - 1);
            sub.vertices.push_back({{x, std::sin(x * 0.1f), z}, {0, 1, 0}, {x / length, z / 4}, uint32_t(r * columns + c)});
            if (r + 1 < rows && c + 1 < columns) {
                const uint32_t i = uint32_t(r * columns + c);
                // Two triangles fill each cell. With 48 columns the first cell gives 0, 48, 1 and
                // 1, 48, 49.
                sub.indices.insert(sub.indices.end(), {i, i + uint32_t(columns), i + 1, i + 1, i + uint32_t(columns),
                                                       i + uint32_t(columns) + 1});
            }
        }
    }
    ModelFile::Mesh mesh;
    mesh.node = node;
    mesh.vertex_count = uint32_t(sub.vertices.size());
    mesh.submeshes = {sub};
    // With a chain of 0 no skin is written and the sheet just follows its node. Otherwise there is
    // one entry per vertex, in vertex order.
    for (int r = 0; r < rows && chain > 0; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The column's place along the chain: the whole part picks the bone and the fraction
            // is the weight of the next one. For 48 columns and 20 bones, column 1 lies at 19 /
            // 47, about 0.40, so the first bone gets 0.60 and the second 0.40.
            const float along = float(c) / float(columns - 1) * float(chain - 1);
            const uint32_t a = first_node + uint32_t(along);
            // The last column falls exactly on the last bone, and without this limit its second
            // bone would be past the end of the chain.
            const uint32_t b = std::min(a + 1, first_node + uint32_t(chain - 1));
            const float w = along - std::floor(along);
            mesh.skin.push_back({{a, 1 - w}, {b, w}});
        }
    }
    return mesh;
}

ModelFile::Node node(std::string name, std::string parent, eng::Vec3 at) {
    return {std::move(name), std::move(parent), at, {}, {1, 1, 1}};
}

// Root, camera and two arm chains; the hands file carries the skinned sheets.
std::vector<ModelFile::Node> dense_nodes() {
    // The order is relied on by the skins: the right arm takes nodes 2 to 21 and the left arm 22
    // to 41, 42 nodes in all.
    std::vector<ModelFile::Node> nodes = {node("Bip01", "", {}), node("Camera01", "Bip01", {0, 10, -30})};
    for (const char* side : {"right", "left"}) {
        std::string parent = "Bip01";
        for (int i = 0; i < arm_bones; ++i) {
            std::string name = std::string("KV_B_") + side + "_" + std::to_string(i);
            // The last bone of each arm is the hand, and the right one bears the very name the
            // knife rule looks up.
            if (i == arm_bones - 1) name = std::string("KV_B_hand_") + side + "_17";
            nodes.push_back(node(name, parent, {0, 0, 1.5f}));
            // Each bone becomes the parent of the next, so an arm is a single chain 20 deep and
            // not a fan.
            parent = name;
        }
    }
    return nodes;
}

void add_dense_weapon(fx::FolderBuilder& b) {
    const std::string dir = std::string(dense_folder) + "/";
    const fx::ModelLayout layout{fx::ModelMagic::lma, true, 2};
    ModelFile bfile;
    bfile.nodes = dense_nodes();
    b.add_entry(Kind::weapon, "dense.kvf", dir + "kv_b_dense.lma", fx::write_model_file(bfile, layout));

    ModelFile hands;
    hands.nodes = dense_nodes();
    hands.materials = {{"hands", {"woodland"}}};
    // The first number is the node the sheet belongs to and the fifth the start of its chain, both
    // 2 for the right arm and 2 + 20 = 22 for the left. The sheets have 2 * 32 * 48 = 3,072
    // vertices, and the gun's adds 32 * 128 = 4,096.
    hands.meshes = {sheet(2, 32, 48, 30, 2, arm_bones), sheet(2 + arm_bones, 32, 48, 30, 2 + arm_bones, arm_bones)};
    b.add_entry(Kind::weapon, "dense.kvf", dir + "kv_a_hand_rifle.lma", fx::write_model_file(hands, layout));

    ModelFile gun;
    gun.nodes = {node("Gun", "", {0, -4, 24}), node("Flame", "Gun", {300, 2, 0}), node("Cartridge", "Gun", {80, 3, 2})};
    gun.materials = {{"gun", {"desert"}}};
    // The gun is not skinned, so its sheet moves rigidly with node 0.
    gun.meshes = {sheet(0, 32, 128, 400, 0, 0)};
    b.add_entry(Kind::weapon, "dense.kvf", dir + "kv_a_g_dense.lma", fx::write_model_file(gun, layout));

    const char* clips[] = {"idle", "draw", "shoot", "reload", "move", "wait", "hold", "reload_01", "reload_02", "gesture"};
    std::vector<std::pair<std::string, float>> rates;
    const std::vector<ModelFile::Node> nodes = dense_nodes();
    for (const char* clip : clips) {
        ModelFile f;
        for (const ModelFile::Node& n : nodes) {
            ModelFile::MotionPart part;
            part.name = n.name;
            part.position = n.position;
            for (int k = 0; k <= 60; ++k) {
                // The phase grows by 0.1 a key and starts at the name's length, so bones with
                // names of different lengths do not move in step. The steady motion also keeps
                // every track from being reduced to a single key, which would make the build
                // cheaper than intended.
                const float phase = float(k) * 0.1f + float(part.name.size());
                part.position_times.push_back(float(k));
                part.positions.push_back({n.position.x, n.position.y + std::sin(phase), n.position.z});
                part.rotation_times.push_back(float(k));
                const float h = 0.2f * std::sin(phase);
                // The sine and cosine of one angle make a unit quaternion, here a turn about x of
                // up to 0.4 radians either way.
                part.rotations.push_back({std::sin(h), 0, 0, std::cos(h)});
            }
            f.motion_parts.push_back(std::move(part));
        }
        const std::string name = std::string("kv_a_m_dense_") + clip + ".lma";
        b.add_entry(Kind::weapon, "dense.kvf", dir + name, fx::write_model_file(f, layout));
        // Keys 0 to 60 at a rate of 30 make each clip 2 long once built.
        rates.push_back({name, 30});
    }
    b.add_entry(Kind::weapon, "dense.kvf", dir + "kv_a_dense.kvm", fx::motion_rates_file(int32_t(rates.size()), rates));
    // Longer than the 293 bytes the muzzle reader asks for, with the three floats at the offset it
    // reads from.
    std::vector<uint8_t> sound(320, 0);
    const float muzzle[3] = {0, -2, 300};
    std::memcpy(sound.data() + 281, muzzle, sizeof muzzle);
    b.add_entry(Kind::weapon, "dense.kvf", dir + "kv_a_dense.kvc", sound);
}

// The member order matters: the temporary folder is made before the client folder that reads from
// it and is destroyed after it.
struct Weapons {
    fx::TempFolder dir{"bench-view-model"};
    kv1::data::ClientFolder folder;
    std::vector<kv::WeaponModelEntry> entries;

    Weapons() {
        fx::FolderBuilder b = fx::standard_client_folder();
        add_dense_weapon(b);
        std::string error;
        // Without the files there is nothing to measure, so the program stops instead of reporting
        // numbers for an empty folder.
        if (!b.write(dir.path(), &error) || !folder.set_folder(dir.path())) std::abort();
        entries = kv::list_weapon_models(folder);
        kv::weapon_model_scale(folder);  // measured once, outside the loops
    }

    const kv::WeaponModelEntry& entry(const std::string& name) const {
        for (const kv::WeaponModelEntry& e : entries)
            if (e.name == name) return e;
        std::abort();
    }
};

const Weapons& weapons() {
    // Built on first use and then shared by all runs, so writing the archives happens once and
    // outside the timed loops.
    static const Weapons w;
    return w;
}

// Every file the build reads: the three piece files, the clips, the motion set and the sound set.
std::vector<std::string> files_of(const kv::WeaponModelEntry& e) {
    std::vector<std::string> out = {e.b_file, e.hands_file, e.gun_file, e.motion_set_file, e.sound_file};
    for (const auto& [clip, key] : e.clips) out.push_back(key);
    return out;
}

void BM_ViewModel(benchmark::State& state) {
    const Weapons& w = weapons();
    const kv::WeaponModelEntry& entry = w.entry(state.range(0) ? "dense" : "ak74");
    const std::vector<std::string> files = files_of(entry);
    size_t bytes = 0;
    // Adds up the bytes of one pass over the files. Keys that cannot be read add nothing.
    for (const std::string& key : files)
        if (auto data = w.folder.read(Kind::weapon, key)) bytes += data->size();
    // One untimed build shows that the weapon works before the race starts, and supplies the bone
    // and vertex counts to report.
    auto probe = kv::build_view_model(w.folder, entry);
    if (!probe) {
        state.SkipWithError("the weapon does not build");
        return;
    }
    size_t vertices = 0;
    for (const kv::ModelPiece& p : probe->pieces) vertices += p.vertices.size();
    state.counters["bones"] = double(probe->bones.size());
    state.counters["vertices"] = double(vertices);
    state.counters["file_bytes"] = double(bytes);

    // Both sides go through the same list of files in the same run, so their ratio shows what
    // parsing and building cost on top of reading. The results are passed to DoNotOptimize so that
    // the compiler cannot drop the work.
    eng::bench::race(
        state, "archive_read",
        [&] {
            auto model = kv::build_view_model(w.folder, entry);
            benchmark::DoNotOptimize(model);
        },
        [&] {
            for (const std::string& key : files) {
                auto data = w.folder.read(Kind::weapon, key);
                benchmark::DoNotOptimize(data);
            }
        });
    // The bytes of one build times the number of iterations, which gives a throughput in terms of
    // the input files, not of the model built.
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}
// Argument 0 measures the reference rifle and 1 the dense weapon.
BENCHMARK(BM_ViewModel)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
