// make_fuzz_seeds: writes seed inputs for the fuzz targets, one sub-folder per target (named as the
// target without "fuzz_"), each file made by the project's own writers so that fuzzing starts
// from inputs the readers take.
//   make_fuzz_seeds <output folder> [<source folder>]
// The source folder (default: the one this was built from) gives the example ".cfg" and JSON
// files and the MP3 test files, which have no writer here.
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/bytes.h"
#include "Engine/Core/cfg.h"
#include "Engine/Core/json.h"
#include "Engine/Net/transport.h"
#include "Game/Data/Models/weapon_models.h"
#include "Game/Packs/manifest.h"
#include "Game/Packs/pack.h"
#include "Game/Proto/proto.h"
#include "Game/Proto/recording.h"
#include "Game/Rules/forces.h"
#include "Game/Rules/weapons.h"
#include "Game/Server/Core/test_tickets.h"
#include "Game/Server/Match/match_fuzz_script.h"
#include "Tools/fixtures/cartridge_writer.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/hud_art.h"
#include "Tools/fixtures/map_writer.h"
#include "Tools/fixtures/model_writer.h"
#include "Tools/fixtures/pack_writer.h"
#include "Tools/fixtures/packs_folder_writer.h"
#include "Tools/fixtures/pictures.h"
#include "Tools/fixtures/pirate_ship.h"
#include "Tools/fixtures/arena.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/fixtures/zip_writer.h"

#ifndef LKV_SOURCE_DIR
#define LKV_SOURCE_DIR "."
#endif

namespace fs = std::filesystem;
namespace fx = kv1::data::fixtures;
using Bytes = std::vector<uint8_t>;

namespace {

class Seeds {
public:
    explicit Seeds(fs::path root) : root_(std::move(root)) {}

    void add(const std::string& target, const std::string& name, const Bytes& bytes) {
        write(target, name, bytes.data(), bytes.size());
    }
    void add(const std::string& target, const std::string& name, const std::string& text) {
        write(target, name, text.data(), text.size());
    }
    bool failed() const { return failed_; }
    const std::map<std::string, int>& counts() const { return counts_; }

private:
    void write(const std::string& target, const std::string& name, const void* data, size_t size) {
        const fs::path dir = root_ / target;
        std::error_code ec;
        fs::create_directories(dir, ec);
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), std::streamsize(size));
        if (!out) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).string().c_str());
            failed_ = true;
        }
        ++counts_[target];
    }

    fs::path root_;
    std::map<std::string, int> counts_;
    bool failed_ = false;
};

Bytes read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string file_name(const std::string& entry_name) {
    std::string out = entry_name;
    for (char& c : out) {
        if (c == '/') c = '_';
    }
    return out;
}

bool ends_with(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The HUD's kill-effect table and scope pictures of both kinds.
void hud_art(Seeds& seeds) {
    fx::FolderBuilder builder;
    fx::add_hud_art(builder);
    for (const auto& e : builder.entries()) {
        if (ends_with(e.name, "killimage.txt")) seeds.add("kill_image", "killimage.txt", e.bytes);
        else if (e.name.starts_with("scope/")) seeds.add("scope_mask", file_name(e.name), e.bytes);
    }
}

// Map files, pictures, sounds and ZIP files of the standard client folder, by the reader that
// takes them; the small archives as they are written.
void client_folder(Seeds& seeds) {
    const fx::FolderBuilder builder = fx::standard_client_folder();
    for (const auto& e : builder.entries()) {
        const std::string& n = e.name;
        const char* target = nullptr;
        if (ends_with(n, ".map")) target = "map_main";
        else if (ends_with(n, ".wld")) target = "world_file";
        else if (ends_with(n, "_c.cft")) target = "collision_file";
        else if (ends_with(n, "_obj.env")) target = "placement_file";
        else if (ends_with(n, ".val")) target = "object_mesh_block";
        else if (ends_with(n, ".msf")) target = "map_texture_list";
        else if (ends_with(n, ".xml") && n.find("kv_m_") != std::string::npos) target = "world_script";
        else if (ends_with(n, ".tga")) target = "image_tga";
        else if (ends_with(n, ".dds")) target = "image_dds";
        else if (n == "pagekit.txt" || n == "pagetest.txt") target = "page";
        else if (ends_with(n, ".txt") && (n.starts_with("source") || n.find("/source") != std::string::npos ||
                                          n == "nopicture.txt"))
            target = "atlas_list";
        if (target) seeds.add(target, file_name(n), e.bytes);
    }
    // The sounds are all alike: one is enough.
    for (const auto& e : builder.entries()) {
        if (ends_with(e.name, ".wav")) {
            seeds.add("sound_wav", file_name(e.name), e.bytes);
            break;
        }
    }
    for (const auto& f : builder.files()) {
        if (ends_with(f.path, ".zip")) seeds.add("zip", file_name(f.path), f.bytes);
    }

    fx::TempFolder dir("fuzz-seeds");
    std::string error;
    if (!builder.write(dir.path(), &error)) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.c_str());
        return;
    }
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
        // Large archives would slow every run; the small ones cover the same table.
        if (item.path().extension() == ".kvf" && item.file_size() <= 4096)
            seeds.add("archive", item.path().filename().string(), read_whole(item.path()));
    }

    // An archive of one entry and one of several, each with a loose file beside it.
    fx::FolderBuilder small;
    small.add_entry(kv1::data::Kind::area, "one.kvf", "a.txt", Bytes{'a', 'b', 'c'});
    small.add_entry(kv1::data::Kind::lobby, "few.kvf", "Dir/Name.bin", Bytes(40, 7));
    small.add_entry(kv1::data::Kind::lobby, "few.kvf", "dir/other.x", Bytes{});
    small.add_entry(kv1::data::Kind::lobby, "few.kvf", "z", Bytes(300, 1));
    fx::TempFolder small_dir("fuzz-seeds");
    if (small.write(small_dir.path(), &error)) {
        for (const auto& item : fs::recursive_directory_iterator(small_dir.path())) {
            if (item.path().extension() == ".kvf")
                seeds.add("archive", "small_" + item.path().filename().string(), read_whole(item.path()));
        }
    }
}

void maps(Seeds& seeds) {
    seeds.add("map_texture_list", "written.msf",
              fx::write_texture_list({{"level1/a.tga", 1, true}, {"level1/b.dds", 0, false}, {"c.png", 3, true}}));
    seeds.add("object_mesh_block", "box.val", fx::write_mesh_block(fx::box_mesh({0, 0, 0}, {10, 20, 30})));
    seeds.add("object_mesh_block", "cone.val", fx::write_mesh_block(fx::cone_mesh({0, 50, 0}, 50, 20, 6)));
    fx::MeshBlockSpec animated = fx::quad_mesh(40, 20);
    animated.open = true;
    fx::MeshBlockSpec second = fx::quad_mesh(30, 25);
    animated.frames.push_back({second.vertices, second.indices});
    animated.frames.push_back({animated.vertices, animated.indices});
    seeds.add("object_mesh_block", "animated.val", fx::write_mesh_block(animated));
    fx::MeshBlockSpec frames = fx::box_mesh({-5, 0, -5}, {5, 10, 5});
    frames.texture_frames = 4;
    frames.texture_frame_ms = 100;
    seeds.add("object_mesh_block", "texture_frames.val", fx::write_mesh_block(frames));
}

// Model files in every layout and magic, and a few single-chunk files of each kind.
void models(Seeds& seeds) {
    const kv::ModelFile sample = fx::sample_model_file();
    const struct {
        fx::ModelLayout layout;
        const char* name;
    } layouts[] = {
        {{fx::ModelMagic::lma, false, 1}, "lma_fixed.lma"},
        {{fx::ModelMagic::lma, true, 1}, "lma_counted.lma"},
        {{fx::ModelMagic::fxa, true, 2}, "fxa_counted.fxa"},
        {{fx::ModelMagic::fxa, false, 0}, "fxa_fixed_motion.fxa"},
        {{fx::ModelMagic::fxm, true, 1}, "fxm_counted.fxm"},
    };
    for (const auto& l : layouts) seeds.add("model_file", l.name, fx::write_model_file(sample, l.layout));
    kv::ModelFile motion;
    motion.motion_parts = sample.motion_parts;
    seeds.add("model_file", "motion.fxa", fx::write_model_file(motion, {fx::ModelMagic::fxa, true, 1}));
    kv::ModelFile geometry = sample;
    geometry.motion_parts.clear();
    seeds.add("model_file", "geometry.lma", fx::write_model_file(geometry, {fx::ModelMagic::lma, true, 1}));
}

// Carried weapons: a u16 length, the point file, then the weapon file.
Bytes carried_input(const Bytes& points, const Bytes& weapon) {
    Bytes out = {uint8_t(points.size()), uint8_t(points.size() >> 8)};
    out.insert(out.end(), points.begin(), points.end());
    out.insert(out.end(), weapon.begin(), weapon.end());
    return out;
}

void point_files(Seeds& seeds) {
    using Node = kv::ModelFile::Node;
    kv::ModelFile points;
    points.nodes = {{"Bip01 R Hand", "", {}, {}, {1, 1, 1}},
                    {"M4_Point", "Bip01 R Hand", {2, 4, 6}, {0, 0, 0.7071068f, 0.7071068f}, {1, 2, 3}},
                    {"fuzz_point", "", {1, 0, 0}, {}, {1, 1, 1}}};
    kv::ModelFile weapon = fx::sample_model_file();
    weapon.motion_parts.clear();
    weapon.nodes.push_back(Node{"Flame_Point", "Root", {30, 0, 0}, {}, {1, 1, 1}});
    weapon.nodes.push_back(Node{"Cartridge_Point", "Bip01 Spine", {5, 2, 0}, {}, {1, 1, 1}});
    seeds.add("point_file", "named.bin", carried_input(fx::write_model_file(points), fx::write_model_file(weapon)));
    points.nodes.pop_back();  // only the right-hand fallback is left
    seeds.add("point_file", "in_hand.bin",
              carried_input(fx::write_model_file(points, {fx::ModelMagic::lma, false, 1}),
                            fx::write_model_file(weapon, {fx::ModelMagic::lma, true, 2})));
}

// First-person weapons of the standard folder, one of each shape, as fuzz_view_model takes them:
// a flag byte (bit 0: a knife), then b, hands, gun, ".kvc", ".kvm" and "idle" files each after a
// u16 length, then the "shoot" (or "throw") clip.
void view_models(Seeds& seeds) {
    const fx::FolderBuilder builder = fx::standard_client_folder();
    for (const char* model : {"ak74", "m9", "m67", "deserteagle", "spas12"}) {
        const std::string dir = std::string("bhw\\kv_a_") + model + "\\";
        auto file = [&](const std::string& name) -> Bytes {
            for (const auto& e : builder.entries())
                if (e.name == dir + name) return e.bytes;
            return {};
        };
        const std::string kind = kv::weapon_kind_of(std::string("kv_a_") + model);
        Bytes hands = file(std::string("kv_a_hand_") + kind + ".lma");
        if (hands.empty()) hands = file("kv_a_hand.lma");
        Bytes last = file(std::string("kv_a_m_") + model + "_shoot.lma");
        if (last.empty()) last = file(std::string("kv_a_m_") + model + "_throw.lma");
        Bytes out = {uint8_t(kind == "knife" ? 1 : 0)};
        for (const Bytes& part : {file(std::string("kv_b_") + model + ".lma"), hands,
                                  file(std::string("kv_a_g_") + model + ".lma"), file(std::string("kv_a_") + model + ".kvc"),
                                  file(std::string("kv_a_") + model + ".kvm"),
                                  file(std::string("kv_a_m_") + model + "_idle.lma")}) {
            out.push_back(uint8_t(part.size()));
            out.push_back(uint8_t(part.size() >> 8));
            out.insert(out.end(), part.begin(), part.end());
        }
        out.insert(out.end(), last.begin(), last.end());
        seeds.add("view_model", std::string(model) + ".bin", out);
    }
}

// Motion-set files: records with folders, case and extensions, and one cut short.
void motion_rates(Seeds& seeds) {
    const std::vector<std::pair<std::string, float>> records = {
        {"Motion\\KV_A_M_AK74_Idle.LMA", 30}, {"motion/u_01_wait.lma", 15}, {"a_ud_00", 0.5f}};
    seeds.add("motion_rates", "three.kvm", fx::motion_rates_file(3, records));
    Bytes cut = fx::motion_rates_file(5, records);
    cut.resize(cut.size() - 2);
    seeds.add("motion_rates", "cut.kvm", cut);
}

// Cartridge files: the sample cylinder, one triangle, and one with trailing bytes.
void cartridges(Seeds& seeds) {
    seeds.add("cartridge", "cylinder.fpd", fx::write_cartridge(fx::sample_cartridge_corners()));
    seeds.add("cartridge", "triangle.fpd", fx::write_cartridge({{{3, 4, 0}, 0, 0}, {{0, 0, 0}, 1, 0}, {{0, 0, 2}, 0, 1}}));
    Bytes trailing = fx::write_cartridge(fx::sample_cartridge_corners(3));
    trailing.insert(trailing.end(), 7, 0x5A);
    seeds.add("cartridge", "trailing.fpd", trailing);
}

void pictures(Seeds& seeds) {
    const eng::Image opaque = fx::gradient(13, 7, 3, false);
    const eng::Image clear = fx::gradient(8, 8, 5, true);
    seeds.add("image_tga", "type2_24.tga", fx::tga(opaque, 2));
    seeds.add("image_tga", "type2_32_top_down.tga", fx::tga(clear, 2, true));
    seeds.add("image_tga", "type3.tga", fx::tga(opaque, 3));
    seeds.add("image_tga", "type10.tga", fx::tga(clear, 10));
    seeds.add("image_tga", "type11.tga", fx::tga(opaque, 11, true));
    const eng::Image blocks = fx::block_exact(16, 8, 9, true);
    for (int kind = 1; kind <= 3; ++kind) {
        seeds.add("image_dds", "bc" + std::to_string(kind) + ".dds", fx::dds(blocks, kind, false));
        seeds.add("image_dds", "bc" + std::to_string(kind) + "_mips.dds", fx::dds(blocks, kind, true));
    }
    seeds.add("image_dds", "bgr24.dds", fx::dds(opaque, 0, false, 24));
    seeds.add("image_dds", "bgra32_mips.dds", fx::dds(clear, 0, true, 32));
}

void archives_and_sounds(Seeds& seeds) {
    seeds.add("zip", "mixed.zip",
              fx::zip({{"a.txt", Bytes{'h', 'i'}, false},
                       {"dir/b.bin", Bytes(200, 9), true},
                       {"empty", Bytes{}, true}}));
    seeds.add("sound_wav", "tone_40ms.wav", fx::wav(1, 40));
    seeds.add("sound_wav", "tone_5ms.wav", fx::wav(2, 5));
}

// A pack as the program carries one: "QWNPACK1", the entry count, each entry's name, sizes and
// digest, then the bodies in table order. Written here because the pack maker is not part of the
// build; the reader defines the layout.
Bytes pack(const std::vector<std::pair<std::string, Bytes>>& files, bool compress) {
    Bytes out = {'Q', 'W', 'N', 'P', 'A', 'C', 'K', '1'};
    eng::net::put(out, uint32_t(files.size()));
    std::vector<Bytes> bodies;
    uint64_t digest = 0x1234;
    for (const auto& [name, contents] : files) {
        Bytes body = contents;
        if (compress) {
            uLongf size = compressBound(uLong(contents.size()));
            body.resize(size);
            if (compress2(body.data(), &size, contents.data(), uLong(contents.size()), 9) != Z_OK)
                size = 0;
            body.resize(size);
        }
        eng::net::put(out, uint32_t(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        eng::net::put(out, uint64_t(contents.size()));
        eng::net::put(out, uint64_t(body.size()));
        eng::net::put(out, digest++);
        bodies.push_back(std::move(body));
    }
    for (const Bytes& b : bodies) out.insert(out.end(), b.begin(), b.end());
    return out;
}

void packs(Seeds& seeds) {
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"libEGL.so", Bytes(64, 'e')}, {"libGLESv2.so", Bytes{'g', 'l', 'e', 's'}}, {"empty", Bytes{}}};
    seeds.add("packed_resource", "stored.pack", pack(files, false));
    seeds.add("packed_resource", "zlib.pack", pack(files, true));
    seeds.add("packed_resource", "none.pack", pack({}, false));
}

// Manifests as the writer makes them from two packs, one that adds nothing, and the empty one;
// the target also takes each as a pack's definitions.
void manifests(Seeds& seeds) {
    lkv::pack::Pack full;
    full.id = "seed_pack";
    full.version = 3;
    full.definitions = std::string(R"({"weapons":[{"name":"gun","class":5,"like":")") +
                       lkv::weapons().front().model +
                       R"(","rpm":450.5,"magazine":400,"spread":{"max":4},"scope":{"zoom":2}}],)"
                       R"("forces":[{"name":"guy","art":")" + lkv::forces().front().code +
                       R"(","speed":1.02}],"parts":[{"name":"hat","force":"x:seed_pack:guy","slot":3},)"
                       R"({"name":"cap","force":3}],"maps":[{"name":"yard","folder":"x/seed_pack/ground/kv_m_yard"}]})";
    lkv::pack::Pack bare;
    bare.id = "bare";
    bare.definitions = "{}";
    const lkv::pack::ManifestPack two[2] = {{&full, std::string(64, 'a')}, {&bare, std::string(64, 'b')}};
    const uint32_t sizes[2] = {4096, 64};
    seeds.add("manifest", "two_packs.json", lkv::pack::write_manifest(two, sizes).dump());
    seeds.add("manifest", "empty.json", lkv::pack::write_manifest({}, {}).dump());
    seeds.add("manifest", "definitions.json", full.definitions);
}

void texts(Seeds& seeds, const fs::path& source) {
    for (const char* name : {"settings.cfg", "profile.json"}) {
        const fs::path path = source / "examples" / name;
        if (!fs::exists(path)) continue;
        seeds.add(ends_with(name, ".cfg") ? "cfg" : "json", name, read_whole(path));
    }
    eng::cfg::Document doc;
    doc.section("").set("version", "3");
    eng::cfg::Section& video = doc.section("video");
    video.set("width", "1280");
    video.set("fullscreen", "true");
    video.set("gamma", "1.25");
    doc.section("player").set("name", " quoted # name ");
    std::string written;
    if (doc.write(written)) seeds.add("cfg", "written.cfg", written);

    eng::json::Value v = eng::json::Value::object();
    v["name"] = "seed \"one\"\n\xC3\xA9";
    v["count"] = 42;
    v["big"] = 18446744073709551615ull;
    v["ratio"] = -0.125;
    v["flag"] = true;
    v["nothing"] = eng::json::Value();
    eng::json::Value list = eng::json::Value::array();
    list.push(1);
    list.push(eng::json::Value::object());
    list.push(eng::json::Value::array());
    list.push("x");
    v["list"] = list;
    seeds.add("json", "written.json", v.dump());

    const fs::path mp3 = source / "Engine/Platform/testdata";
    if (fs::is_directory(mp3)) {
        for (const auto& item : fs::directory_iterator(mp3)) {
            if (item.path().extension() == ".mp3")
                seeds.add("sound_mp3", item.path().filename().string(), read_whole(item.path()));
        }
    }
}

// The byte reader's target: a count of operations, one byte each, then the bytes they read,
// here written by the matching writers.
void byte_reader(Seeds& seeds) {
    const uint8_t ops[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 7, 9};
    Bytes data;
    eng::net::put(data, uint8_t(200));
    eng::net::put(data, int16_t(-2));
    eng::net::put(data, uint32_t(0xDEADBEEF));
    eng::net::put(data, int64_t(-1234567890123));
    eng::net::put(data, 1.5f);
    eng::net::put(data, -2.25);
    eng::net::put(data, true);
    eng::net::put_varint(data, 300);
    eng::net::put_string(data, "hello");
    eng::net::put_vec3(data, {1, -2, 3.5f});
    eng::net::put_varint(data, uint64_t(1) << 62);
    eng::net::put_string(data, "");
    Bytes seed = {uint8_t(sizeof ops)};
    seed.insert(seed.end(), ops, ops + sizeof ops);
    seed.insert(seed.end(), data.begin(), data.end());
    seeds.add("bytes", "every_read", seed);
    // Cut short: the flag is set half way.
    seed.resize(seed.size() - 12);
    seeds.add("bytes", "cut_short", seed);
}

// Messages of each family: every message as its defaults, and some with their fields filled.
template <class T>
void message(Seeds& seeds, const T& m, const std::string& tag = "default") {
    const Bytes bytes = lkv::proto::encode(m);
    // fuzz_proto puts each message's code in front of the input itself.
    const Bytes body(bytes.begin() + 1, bytes.end());
    seeds.add("proto", std::to_string(int(T::kCode)) + "_" + tag, body);
}

template <class... T>
void defaults(Seeds& seeds, lkv::proto::MessageList<T...>) {
    (message(seeds, T{}), ...);
}

lkv::proto::MatchLoad match_load() {
    lkv::proto::MatchLoad m;
    m.seed = 77;
    m.settings.title = "seed room";
    for (uint32_t i = 1; i <= 3; ++i) {
        lkv::proto::MatchLoad::Player p;
        p.id = i;
        p.name = "player" + std::to_string(i);
        p.team = uint8_t(i % 2);
        p.parts = {uint16_t(i), uint16_t(i + 10)};
        p.spray = int16_t(i);
        m.players.push_back(p);
    }
    return m;
}

lkv::proto::Snapshot snapshot(uint32_t tick) {
    lkv::proto::Snapshot s;
    s.tick = tick;
    s.seconds_left = 120.5f;
    for (uint32_t i = 1; i <= 3; ++i) {
        lkv::proto::SnapshotItem item;
        item.id = i;
        item.position = {float(i) * 100, 50, -float(i) * 30};
        item.velocity = {10, 0, -5};
        item.yaw = 90;
        item.pitch = -10;
        item.flags = lkv::proto::SnapshotItem::kAlive;
        item.health = 40000;
        item.weapon = 3;
        s.items.push_back(item);
    }
    return s;
}

void messages(Seeds& seeds) {
    using namespace lkv::proto;
    defaults(seeds, AllMessages{});

    ServerInfo info;
    info.server_id = 0x0102030405060708ull;
    info.name = "Seed server";
    info.motd = "Welcome";
    info.manifest_id = "manifest-1";
    info.players = 5;
    info.slots = 16;
    message(seeds, info, "filled");
    Join join;
    join.ticket = std::string(300, 't');
    join.password = "secret";
    message(seeds, join, "filled");
    Notice notice;
    notice.kind = 2;
    notice.text = "Refused.";
    message(seeds, notice, "filled");
    Chat chat;
    chat.to = "friend";
    chat.text = "hello there";
    message(seeds, chat, "filled");
    CreateRoom room;
    room.settings.title = "seed room";
    room.settings.password = "pw";
    message(seeds, room, "filled");
    Input input;
    input.counter = 9;
    input.position = {100, 20, -300};
    input.velocity = {50, 0, 0};
    input.yaw = 45;
    input.flags = Input::kAlive | Input::kOnGround;
    input.slot = 2;
    message(seeds, input, "filled");
    message(seeds, match_load(), "filled");
    message(seeds, snapshot(100), "filled");
}

Bytes recording(int blocks, bool ended) {
    lkv::RecordingHeader header;
    header.match_id = 42;
    header.start_time = 1700000000;
    header.server_name = "Seed server";
    header.match_load = lkv::proto::encode(match_load());
    header.manifest_id = "manifest-1";
    header.pack_ids = {"pack-a", "pack-b"};
    Bytes out;
    {
        lkv::RecordingWriter writer;
        if (!writer.open(lkv::open_recording_memory(out), header, "seed")) return {};
        uint32_t ms = 0;
        for (int b = 0; b < blocks; ++b) {
            for (uint32_t tick = 0; tick < 4; ++tick) {
                ms += 50;
                writer.append(ms, lkv::proto::encode(snapshot(tick)));
            }
            lkv::proto::Chat chat;
            chat.text = "block " + std::to_string(b);
            writer.append(ms, lkv::proto::encode(chat));
            writer.flush_block();
        }
        if (ended) writer.close();
    }
    if (!ended) {
        // The writer ends every file it closes: drop the end mark for a recording cut short.
        out.resize(out.size() >= 8 ? out.size() - 8 : 0);
    }
    return out;
}

void recordings(Seeds& seeds) {
    seeds.add("recording", "empty.replay", recording(0, true));
    seeds.add("recording", "three_blocks.replay", recording(3, true));
    seeds.add("recording", "cut_short.replay", recording(1, false));
}

// The transport targets read a script of operations. Datagram bodies (everything after the
// magic, kind and connection id) come from a connection that sends real messages.
constexpr size_t kHeader = 9;

std::vector<Bytes> data_bodies(const std::vector<std::pair<size_t, bool>>& sends) {
    eng::net::Connection sender(0x1234567, 0);
    for (const auto& [size, reliable] : sends) sender.send(Bytes(size, uint8_t(size)), reliable);
    std::vector<Bytes> datagrams;
    sender.build_datagrams(0.01, datagrams);
    std::vector<Bytes> out;
    for (const Bytes& d : datagrams) {
        if (d.size() >= kHeader) out.emplace_back(d.begin() + kHeader, d.end());
    }
    return out;
}

void put_body(Bytes& script, const Bytes& body) {
    eng::net::put(script, uint16_t(body.size()));
    script.insert(script.end(), body.begin(), body.end());
}

// Content packs: good ones of a few shapes and the small broken forms, so that the fuzzer starts
// past the header checks. The 50 MiB and 512 KiB forms would only slow it down.
void content_packs(Seeds& seeds) {
    fx::PackContents sample = fx::sample_pack_contents();
    seeds.add("pack", "sample.lkvpack", fx::write_pack(sample));
    fx::PackContents empty;
    seeds.add("pack", "no_files.lkvpack", fx::write_pack(empty));
    fx::PackContents spread = sample;
    spread.spare_after_table = 5;
    for (uint8_t library = 2; library < 7; ++library)
        spread.files.push_back({library, fx::pack_key(spread, "f/" + std::to_string(library) + ".dds"),
                                Bytes(library * 3, library), {}, {}, false});
    seeds.add("pack", "all_libraries.lkvpack", fx::write_pack(spread));
    using F = fx::PackFault;
    const std::pair<F, const char*> broken[] = {
        {F::Format, "format"}, {F::TableEndLow, "table_end_low"}, {F::IdPastEnd, "id_past_end"},
        {F::DefinitionsPastEnd, "definitions_past_end"}, {F::NoFileCount, "no_file_count"},
        {F::RowCut, "row_cut"}, {F::Library, "library"}, {F::KeyTooLong, "key_too_long"},
        {F::KeyOutside, "key_outside"}, {F::DuplicateKey, "duplicate_key"},
        {F::OffsetInTable, "offset_in_table"}, {F::SizePastEnd, "size_past_end"},
        {F::OffsetWraps, "offset_wraps"}, {F::FlippedHash, "flipped_hash"},
        {F::TableLonger, "table_longer"}};
    for (const auto& [fault, name] : broken)
        seeds.add("pack", std::string("broken_") + name + ".lkvpack", fx::write_broken_pack(fault));

    // The whole gate: a pack with definitions, models and a map, and one with a picture of each
    // kind and a sound, so the content rules are reached at once.
    seeds.add("pack_set", "demo.lkvpack", fx::write_pack(fx::demo_pack_contents()));
    fx::PackContents pictures;
    const eng::Image small = fx::gradient(6, 4, 5, true);
    const std::pair<const char*, Bytes> kinds[] = {{"a.dds", fx::dds(small, 1, false)}, {"b.tga", fx::tga(small, 2)},
                                                   {"c.png", fx::png(small)},           {"d.jpg", fx::jpg(small)},
                                                   {"e.bmp", fx::bmp(small)}};
    for (const auto& [name, bytes] : kinds)
        pictures.files.push_back({6, fx::pack_key(pictures, name), bytes, {}, {}, false});
    pictures.files.push_back({3, fx::pack_key(pictures, "s.wav"), fx::wav(3), {}, {}, false});
    seeds.add("pack_set", "pictures.lkvpack", fx::write_pack(pictures));
    seeds.add("pack_set", "sample.lkvpack", fx::write_pack(sample));
}

void transports(Seeds& seeds) {
    // fuzz_connection: op % 6 is 0 datagram, 1 send, 2 clock step, 3 and 4 exchange, 5 take.
    {
        Bytes script;
        for (const Bytes& body : data_bodies({{20, true}, {5, false}, {1500, true}})) {
            script.push_back(0);
            put_body(script, body);
        }
        script.insert(script.end(), {5, 2, 50, 3, 0, 4, 0, 5});
        seeds.add("connection", "received_datagrams", script);
    }
    {
        // Sends both ways (the high bits choose side, size and reliability), lossy exchanges and
        // time passing so that resends happen.
        Bytes script = {1 | 0x40 | 0x20, 10, 1 | 0x20, 4, 1 | 0x80 | 0x40 | 0x20, 255,
                        3, 0x0F, 2, 200, 3, 0, 4, 0x01, 2, 250, 4, 0, 5, 1, 30, 3, 0, 5};
        seeds.add("connection", "exchanges", script);
    }

    // fuzz_host: a set-up byte, then op & 7 is 0 raw bytes, 1 connect, 2 data, 3 goodbye, 4 clock
    // step, 5 poll, 6 send, 7 kick; bits 4-5 choose the sending address.
    const std::vector<Bytes> bodies = data_bodies({{12, true}, {3, false}});
    for (int who = 0; who < 2; ++who) {
        Bytes script = {0};
        const uint8_t from = uint8_t(who << 4);
        script.insert(script.end(), {uint8_t(from | 1), 7, 1, 5});  // connect (version 25), poll
        for (const Bytes& body : bodies) {
            script.push_back(from | 2);
            put_body(script, body);
        }
        script.insert(script.end(), {5, 6, 0, 20, 0, 4, 10, 5});  // poll, send 20 bytes, step, poll
        if (who == 0) {
            Bytes reason;
            eng::net::put_string(reason, "bye");
            script.push_back(from | 3);
            put_body(script, reason);
        } else {
            script.insert(script.end(), {7, 0});  // kick
        }
        script.push_back(5);
        seeds.add("host", who == 0 ? "connect_send_leave" : "connect_send_kicked", script);
    }
    {
        // Two addresses connect, one with a version the host refuses, and raw bytes arrive.
        Bytes script = {2 | 4, 0x01, 1, 1, 0x11, 2, 0, 0x21, 3, 1, 0x30};
        Bytes raw(eng::net::kMagic, eng::net::kMagic + 4);
        raw.push_back(eng::net::kConnect);
        put_body(script, raw);
        script.insert(script.end(), {5, 4, 255, 5});
        seeds.add("host", "two_peers", script);
    }
}

// The match driver's scripted games of every mode, named by what they play.
void match_games(Seeds& seeds) {
    for (const lkvs::fuzzing::NamedScript& script : lkvs::fuzzing::fuzz_scripts()) {
        std::string name;
        for (const char* c = script.name; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
            else if (!name.empty() && name.back() != '_') name += '_';
        }
        seeds.add("match", name, script.bytes);
    }
}

// fuzz_server reads steps: a head byte (peer 1 + head % 4, operation (head >> 2) % 8) and the
// operation's bytes: 0 a message (length byte, bytes), 3 Hello (version byte), 4 Join (ticket
// pick), 5 Ready (manifest byte), 6 tick (step byte). Each seed joins peer 1 (and peer 2 in the
// first) and then sends the client's messages as the protocol's writers make them.
uint8_t server_step(uint8_t peer, uint8_t operation) { return uint8_t((operation << 2) | (peer - 1)); }

void server_join(Bytes& script, uint8_t peer) {
    const uint8_t p = peer;
    script.insert(script.end(), {server_step(p, 3), 200, server_step(p, 4), uint8_t(p - 1), server_step(p, 6), 1,
                                 server_step(p, 5), 200});
}

bool server_message(Bytes& script, uint8_t peer, const Bytes& message) {
    if (message.size() > 255) return false;
    script.push_back(server_step(peer, 0));
    script.push_back(uint8_t(message.size()));
    script.insert(script.end(), message.begin(), message.end());
    return true;
}

template <class... T>
void server_defaults(Seeds& seeds, lkv::proto::MessageList<T...>) {
    auto one = [&seeds](auto m) {
        using M = decltype(m);
        if (!lkv::proto::from_client(uint8_t(M::kCode))) return;
        Bytes script;
        server_join(script, 1);
        if (!server_message(script, 1, lkv::proto::encode(m))) return;
        script.insert(script.end(), {server_step(1, 6), 1});
        seeds.add("server", "joined_then_" + std::to_string(int(M::kCode)), script);
    };
    (one(T{}), ...);
}

void server_sessions(Seeds& seeds) {
    using namespace lkv::proto;
    Bytes two;
    server_join(two, 1);
    server_join(two, 2);
    CreateRoom room;
    room.settings.title = "seed room";
    server_message(two, 1, encode(room));
    Chat chat;
    chat.text = "hello there";
    server_message(two, 2, encode(chat));
    two.insert(two.end(), {server_step(1, 6), 1, server_step(2, 7)});
    seeds.add("server", "two_join_one_leaves", two);
    server_defaults(seeds, AllMessages{});
}

// fuzz_session reads a state byte (odd: on the join road, even: joined), then messages, each a
// length byte and its bytes: the server's messages as the protocol's writers make them.
bool session_message(Bytes& script, const Bytes& message) {
    if (message.size() > 255) return false;
    script.push_back(uint8_t(message.size()));
    script.insert(script.end(), message.begin(), message.end());
    return true;
}

template <class... T>
void session_defaults(Seeds& seeds, lkv::proto::MessageList<T...>) {
    Bytes all = {0};
    auto one = [&](auto m) {
        using M = decltype(m);
        if (lkv::proto::from_client(uint8_t(M::kCode))) return;
        const Bytes bytes = lkv::proto::encode(m);
        for (uint8_t state : {0, 1}) {
            Bytes script = {state};
            if (session_message(script, bytes))
                seeds.add("session", (state ? "join_road_" : "joined_") + std::to_string(int(M::kCode)), script);
        }
        session_message(all, bytes);
    };
    (one(T{}), ...);
    seeds.add("session", "joined_every_message", all);
}

void session_messages(Seeds& seeds) {
    session_defaults(seeds, lkv::proto::AllMessages{});
    Bytes match = {0};
    session_message(match, lkv::proto::encode(match_load()));
    for (uint32_t tick = 1; tick <= 3; ++tick) session_message(match, lkv::proto::encode(snapshot(tick)));
    seeds.add("session", "joined_match", match);
}

// fuzz_world reads messages to a client's world, each after a length byte: each message the
// match sends a client alone, all of them in one input, and a short stretch of play.
void world_message(Bytes& script, const Bytes& message) {
    if (message.size() > 255) return;
    script.push_back(uint8_t(message.size()));
    script.insert(script.end(), message.begin(), message.end());
}

template <class... T>
void world_defaults(Seeds& seeds, lkv::proto::MessageList<T...>) {
    Bytes all;
    const auto one = [&](const auto& m) {
        const Bytes bytes = lkv::proto::encode(m);
        Bytes alone;
        world_message(alone, bytes);
        if (alone.empty()) return;
        seeds.add("world", "message_" + std::to_string(int(bytes[0])), alone);
        seeds.add("hud_pass", "message_" + std::to_string(int(bytes[0])), alone);
        world_message(all, bytes);
    };
    (one(T{}), ...);
    seeds.add("world", "every_message", all);
    seeds.add("hud_pass", "every_message", all);
}

// The radar's floorplan builder: the arena's and the ship's collision lists as fuzz_floorplan
// reads them (a u16 vertex count, the vertices, then u32 indices).
void floorplans(Seeds& seeds) {
    auto add = [&](const char* name, const kv1::data::Map& map) {
        Bytes out;
        const size_t count = std::min<size_t>(map.collision_vertices.size(), 65535);
        out.push_back(uint8_t(count & 0xff));
        out.push_back(uint8_t(count >> 8));
        auto put = [&](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            out.insert(out.end(), b, b + n);
        };
        for (size_t i = 0; i < count; ++i) put(&map.collision_vertices[i], 12);
        for (uint32_t index : map.collision_indices)
            if (index < count) put(&index, 4);
        seeds.add("floorplan", name, out);
    };
    add("arena", fx::arena_map());
    add("pirate_ship", fx::pirate_ship_map());
}

void world_play(Seeds& seeds) {
    namespace pr = lkv::proto;
    world_defaults(seeds, pr::MessageList<pr::MatchBegin, pr::Snapshot, pr::Spawn, pr::Damage, pr::Kill, pr::ShotFx,
                                          pr::GrenadeFx, pr::RoundStart, pr::RoundEnd, pr::Score, pr::MatchOver,
                                          pr::RadioFx, pr::ModeState, pr::ModeEvent, pr::SprayFx, pr::Rearm,
                                          pr::SpecialPoint, pr::HorrorItemUsed, pr::CannonFx, pr::Chat,
                                          pr::Notice>{});
    // The world's own roster has players 1 to 4: they spawn, move, hit and kill.
    Bytes play;
    world_message(play, pr::encode(pr::MatchBegin{}));
    for (uint32_t id = 1; id <= 4; ++id) {
        pr::Spawn spawn;
        spawn.id = id;
        spawn.team = uint8_t(id % 2);
        world_message(play, pr::encode(spawn));
    }
    for (uint32_t tick = 1; tick <= 3; ++tick) world_message(play, pr::encode(snapshot(tick)));
    pr::Damage damage;
    damage.attacker = 1;
    damage.victim = 2;
    damage.damage = 30;
    damage.health = 70;
    damage.zone = 1;
    world_message(play, pr::encode(damage));
    pr::Kill kill;
    kill.killer = 1;
    kill.victim = 2;
    kill.flags = pr::Kill::HeadShot;
    world_message(play, pr::encode(kill));
    seeds.add("world", "played", play);
    // fuzz_hud_pass takes the same scripts and draws the HUD after each message.
    seeds.add("hud_pass", "played", play);
}

// fuzz_web_input takes the same bytes as a ticket, a signed body and a service reply: tickets
// signed as the service signs them, and reply bodies.
void web_inputs(Seeds& seeds) {
    const lkv::ServerKey key = lkvs::testing::key_from_salt(3);
    seeds.add("web_input", "ticket",
              lkvs::testing::sign_ticket(key, {.account = 42, .code_name = "Rook", .server = 1,
                                               .issued = 1'700'000'000, .expiry = 1'700'000'120,
                                               .nonce = "seed-ticket-1"}));
    seeds.add("web_input", "ticket_staff_to_a_friend",
              lkvs::testing::sign_ticket(key, {.account = 7, .code_name = "Wren", .grole = 2, .server = 1,
                                               .issued = 1'700'000'000, .expiry = 1'700'000'120,
                                               .nonce = "seed-ticket-2", .intent_friend = 42}));
    seeds.add("web_input", "reply", std::string(R"({"ok":true,"me":{"id":7,"sp":10,"coins":2},"tier":2})"));
    seeds.add("web_input", "refusal", std::string(R"({"error":"No.","code":"signed_out"})"));
    seeds.add("web_input", "loopback_address", std::string("http://127.0.0.1:8787/v1/status"));
}

// fuzz_hid_descriptor reads the same bytes as a report descriptor and as a pad's input report:
// descriptors built item by item, and Sony reports in each layout the decoder knows.
void hid_item(Bytes& out, uint8_t tag, uint32_t value, int size) {
    out.push_back(uint8_t(tag | (size == 4 ? 3 : size)));
    for (int i = 0; i < size; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

Bytes hid_game_pad(uint8_t usage, uint32_t input, uint32_t output, uint32_t feature, bool pushed) {
    Bytes d;
    hid_item(d, 0x04, 1, 1);  // usage page: generic desktop
    hid_item(d, 0x08, usage, 1);
    hid_item(d, 0xA0, 1, 1);  // collection: application
    if (pushed) hid_item(d, 0xA4, 0, 0);  // push
    hid_item(d, 0x74, 8, 1);   // report size: 8 bits
    const struct {
        uint8_t id;
        uint32_t count;
        uint8_t main;
    } reports[] = {{1, input, 0x80}, {5, output, 0x90}, {2, feature, 0xB0}};
    for (const auto& r : reports) {
        if (r.count == 0) continue;
        hid_item(d, 0x84, r.id, 1);
        hid_item(d, 0x94, r.count, r.count > 255 ? 2 : 1);
        hid_item(d, r.main, 2, 1);
    }
    if (pushed) hid_item(d, 0xB4, 0, 0);  // pop
    hid_item(d, 0xC0, 0, 0);  // end collection
    return d;
}

Bytes sony_report(uint8_t id, size_t offset, size_t length) {
    Bytes r(length, 0);
    r[0] = id;
    for (size_t i = 0; i < 4 && offset + i < length; ++i) r[offset + i] = 128;  // sticks centred
    if (offset + 4 < length) r[offset + 4] = 0x28;  // cross, d-pad released
    return r;
}

void hid_descriptors(Seeds& seeds) {
    seeds.add("hid_descriptor", "game_pad.bin", hid_game_pad(5, 63, 31, 36, false));
    seeds.add("hid_descriptor", "joystick_pushed.bin", hid_game_pad(4, 300, 0, 0, true));
    seeds.add("hid_descriptor", "mouse.bin", hid_game_pad(2, 0, 0, 0, false));
    seeds.add("hid_descriptor", "usb_report.bin", sony_report(0x01, 1, 64));
    seeds.add("hid_descriptor", "bluetooth_report_11.bin", sony_report(0x11, 3, 78));
    seeds.add("hid_descriptor", "bluetooth_report_31.bin", sony_report(0x31, 2, 78));
}

}  // namespace

// fuzz_web_replies reads a byte picking the web call (the top bit: on a server), a byte picking
// the status, then the reply body: one seed per call with a reply that fills every reader.
void web_replies(Seeds& seeds) {
    const std::string mark = R"({"background":3,"frame":1,"symbol":2,"emblem":"0a6464646400000000ffffff"})";
    const std::string body = std::string(R"({"ok":true,"text":"Done.","me":{"id":7,"sp":10,"coins":2},)") +
        R"("entries":[{"name":"Bee","state":1,"online":true,"server":9,"room":4}],)" +
        R"("items":[{"id":1,"from":"Bee","text":"hi","read":false}],"now":1700000000,)" +
        R"("member":true,"name":"Owls","mark":)" + mark + R"(,"members":[{"name":"Ann","xp":5}],)" +
        R"("applicants":[{"name":"Cy"}],"log":[{"time":1,"text":"made"}],"invite":{"clan":"Cats","mark":)" + mark + "}," +
        R"("state":{"member":false,"invite":{"clan":"Cats","from":"Cy"}},)" +
        R"("clans":[{"name":"Owls","mark":)" + mark + R"(}],"found":true,"code_name":"Bee","loadout":["A011",""],)" +
        R"("stats":{"kills":3,"shots":9},"parts":[1,2],"play":[{"minutes":30}],"week":[{"sp":5}],)" +
        R"("quests":[{"def":{"id":1,"target":3},"progress":1}],"events":[{"name":"Fair"}],"boxes":[1,2],)" +
        R"("tables":[{"box":0,"prizes":[{"kind":0,"lo":5}]}],"kind":4,"item":"A011","amount":5,)" +
        R"("prize":{"kind":0,"item":"A011","days":7},"weapon":"A011","approval":"ap-1",)" +
        R"("config":{},"results":[{"id":5,"username":"ann","code_name":"Ann"},{"id":6}],)" +
        R"("card":{"id":5},"temporary_password":"x","servers":[{"id":1,"tier":2}],)" +
        R"("server":{"id":9,"address":"127.0.0.1","port":27240},"friend":"Bee","channel":2,"room":3,)" +
        R"("events_":0,"cursor":4})";
    const std::string poll = R"({"cursor":2,"events":[{"kind":"whisper","data":{"from":"Bee","text":"hi"}},)"
                             R"({"kind":"clan_chat","data":{"from":"Bee","text":"hoot"}},{"kind":"friends"},)"
                             R"({"kind":"mail","data":{"from":"Bee"}},{"kind":"clan"},)"
                             R"({"kind":"clan_invite","data":{"clan":"Owls","from":"Ann"}}]})";
    for (uint8_t call = 0; call < 31; ++call) {
        for (const uint8_t state : {uint8_t(0), uint8_t(0x80)}) {
            std::string seed = {char(call | state), char(0)};
            seed += call == 30 ? poll : body;
            seeds.add("web_replies", "call_" + std::to_string(call) + (state ? "_on_server" : ""), seed);
        }
    }
    seeds.add("web_replies", "not_json", std::string{char(3), char(0)} + "<html>");
    seeds.add("web_replies", "refused", std::string{char(3), char(4)} + R"({"error":"No.","code":"signed_out"})");
}

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_fuzz_seeds <output folder> [<source folder>]\n");
        return 2;
    }
    const fs::path source = argc == 3 ? fs::path(argv[2]) : fs::path(LKV_SOURCE_DIR);
    Seeds seeds{fs::path(argv[1])};
    client_folder(seeds);
    hud_art(seeds);
    maps(seeds);
    models(seeds);
    cartridges(seeds);
    point_files(seeds);
    view_models(seeds);
    motion_rates(seeds);
    pictures(seeds);
    archives_and_sounds(seeds);
    packs(seeds);
    manifests(seeds);
    texts(seeds, source);
    byte_reader(seeds);
    messages(seeds);
    recordings(seeds);
    transports(seeds);
    content_packs(seeds);
    match_games(seeds);
    server_sessions(seeds);
    session_messages(seeds);
    web_replies(seeds);
    world_play(seeds);
    floorplans(seeds);
    web_inputs(seeds);
    hid_descriptors(seeds);
    for (const auto& [target, count] : seeds.counts())
        std::printf("make_fuzz_seeds: %-18s %3d seeds\n", target.c_str(), count);
    return seeds.failed() ? 1 : 0;
}
