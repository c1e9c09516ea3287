// Building soldier bodies from the synthetic client folder's files, against only reading the
// same bytes from the archives in the same run. Each benchmark reports, besides its own time,
// "read_ns" (reading every file it uses) and "x_read" (its time over that read time).
//   cmake --build build --target bench_game_models && build/Game/Data/Models/bench_game_models --benchmark_filter=Body
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Models/body.h"
#include "Game/Data/Models/body_list.h"
#include "Game/Data/Models/folder_bodies.h"
#include "Game/Data/Models/model_file.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/folder_models.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;
using Clock = std::chrono::steady_clock;

// The folder's models, written once for every benchmark of the run.
struct Folder {
    fx::TempFolder dir{"body_bench"};
    kv1::data::ClientFolder client;
    std::vector<kv::CharacterModelEntry> entries;

    Folder() {
        fx::FolderBuilder b;
        b.add_entry(Kind::area, "a.kvf", "area.txt", {1});
        b.add_entry(Kind::lobby, "l.kvf", "lobby.txt", {1});
        fx::add_folder_models(b);
        std::string error;
        if (!b.write(dir.path(), &error) || !client.set_folder(dir.path())) std::abort();
        entries = kv::list_character_models(client);
    }
    const kv::CharacterModelEntry& entry(const std::string& name) const {
        for (const auto& e : entries)
            if (e.name == name) return e;
        std::abort();
    }
};

const Folder& folder() {
    static const Folder f;
    return f;
}

// Every file a build of the entry reads, in order.
std::vector<std::string> files_of(const kv::CharacterModelEntry& e) {
    std::vector<std::string> keys;
    if (!e.bone_file.empty()) keys.push_back(e.bone_file);
    for (const auto& [key, part] : e.parts) keys.push_back(key);
    return keys;
}

double ns_per(Clock::duration d, int64_t n) { return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / double(n); }

// Reading the same files the same number of times, for the ratio.
double read_ns(const std::vector<std::string>& keys, int64_t iterations) {
    const auto t0 = Clock::now();
    for (int64_t i = 0; i < iterations; ++i) {
        for (const std::string& key : keys) benchmark::DoNotOptimize(folder().client.read(Kind::force, key));
    }
    return ns_per(Clock::now() - t0, iterations);
}

template <class Build>
void against_read(benchmark::State& state, const std::vector<std::string>& keys, Build build) {
    const auto t0 = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(build());
    const double own = ns_per(Clock::now() - t0, int64_t(state.iterations()));
    const double read = read_ns(keys, int64_t(state.iterations()));
    state.counters["read_ns"] = read;
    state.counters["x_read"] = own / read;
}

// A soldier dressed with his second head and helmet: every file read, parsed and built.
void BM_BodyBuild(benchmark::State& state) {
    const kv::CharacterModelEntry& e = folder().entry("delta");
    const std::vector<std::string> wanted = {"kv_c_delta_head_02", "kv_o_delta_helmet"};
    std::vector<std::string> keys = files_of(e);
    keys.push_back(e.objects.front().second);
    against_read(state, keys, [&] { return kv::build_character(folder().client, e, "", wanted); });
}
BENCHMARK(BM_BodyBuild)->Unit(benchmark::kMicrosecond);

// Parsing alone, from bytes already read.
void BM_BodyParse(benchmark::State& state) {
    const kv::CharacterModelEntry& e = folder().entry("delta");
    const std::vector<std::string> keys = files_of(e);
    std::vector<std::vector<uint8_t>> bytes;
    for (const std::string& key : keys) bytes.push_back(*folder().client.read(Kind::force, key));
    against_read(state, keys, [&] {
        size_t nodes = 0;
        for (const auto& b : bytes) nodes += kv::read_model_file(b)->nodes.size();
        return nodes;
    });
}
BENCHMARK(BM_BodyParse)->Unit(benchmark::kMicrosecond);

// An undead shown whole: every part file, listing the folder's bodies first as the call does.
void BM_BodyWholeFolder(benchmark::State& state) {
    const kv::CharacterModelEntry& e = folder().entry("zombie_m");
    std::vector<std::string> keys = files_of(e);
    against_read(state, keys, [&] { return kv::build_model_from_folder(folder().client, "zombie_m"); });
}
BENCHMARK(BM_BodyWholeFolder)->Unit(benchmark::kMicrosecond);

}  // namespace
