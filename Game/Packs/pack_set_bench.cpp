// Loading and checking a 50 MiB pack set from disk against hashing the same bytes once with
// OpenSSL's SHA-256 alone, in the same run. Every pack file is hashed twice by the checks (each
// file's digest against its row, and the whole file's digest that names the pack), so the
// figure shows what the second pass, the reading and the rules cost on top of one hash. Also the
// client's whole check and mount of the same set (`check_server_packs`: the load, the manifest
// compared, the lay-out written once), which runs on the main thread between frames.
//   bench_pack_set [rounds]
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Packs/base_names.h"
#include "Game/Packs/layout.h"
#include "Game/Packs/pack_set.h"
#include "Game/Packs/server_check.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/pack_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace fx = kv1::data::fixtures;
using Clock = std::chrono::steady_clock;

constexpr int kPacks = 4;

// Bytes that no compressor or branch predictor finds easy.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(x);
    }
    return out;
}

// A TGA header of 256 x 256 followed by its pixels.
std::vector<uint8_t> picture(uint32_t seed) {
    std::vector<uint8_t> out = noise(18 + 256 * 256 * 4, seed);
    std::fill(out.begin(), out.begin() + 18, 0);
    out[2] = 2, out[13] = 1, out[15] = 1, out[16] = 32;
    return out;
}

// One pack of a set that comes to 50 MiB in all: models, pictures and sounds of mixed sizes.
std::vector<uint8_t> make_pack(int index) {
    fx::PackContents contents;
    contents.id = "bench" + std::to_string(index);
    contents.definitions = R"({"weapons":[],"forces":[],"parts":[],"maps":[]})";
    uint32_t seed = uint32_t(index) * 1000;
    auto add = [&](uint8_t library, const std::string& name, std::vector<uint8_t> bytes) {
        contents.files.push_back({library, fx::pack_key(contents, name), std::move(bytes), {}, {}, false});
    };
    for (int i = 0; i < 8; ++i) add(2, "kv_c_body" + std::to_string(i) + "/part.lma", noise(400'000 + i * 9'000, ++seed));
    for (int i = 0; i < 12; ++i) add(6, "ui/pic" + std::to_string(i) + ".tga", picture(++seed));
    for (int i = 0; i < 3; ++i) add(3, "snd/s" + std::to_string(i) + ".wav", noise(1'200'000, ++seed));
    for (int i = 0; i < 200; ++i) add(0, "ground/kv_m_a/f" + std::to_string(i) + ".val", noise(4'000 + i * 7, ++seed));
    contents.pad_to = lkv::pack::kMaxPackBytes / kPacks;
    return fx::write_pack(contents);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of the whole process, all threads: on a busy machine the wall time of work
// spread over threads depends on how many cores are free, this does not.
double cpu_ms_since(std::clock_t start) {
    return double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    fx::TempFolder dir{"pack_set_bench"};
    std::vector<std::filesystem::path> paths;
    std::vector<std::vector<uint8_t>> files;
    size_t total = 0;
    for (int i = 0; i < kPacks; ++i) {
        files.push_back(make_pack(i));
        total += files.back().size();
        paths.push_back(dir / ("p" + std::to_string(i) + ".lkvpack"));
        if (!eng::fs::write_atomic(paths.back(), files.back())) {
            std::fprintf(stderr, "bench_pack_set: cannot write %s\n", paths.back().c_str());
            return 1;
        }
    }

    // What the server's manifest says of the set, and a client folder to mount it over.
    eng::json::Value manifest;
    {
        std::vector<lkv::pack::LoadedPack> packs(paths.size());
        std::string error;
        for (size_t i = 0; i < paths.size(); ++i)
            if (!lkv::pack::load_pack_file(paths[i], packs[i], &error)) return 1;
        manifest = lkv::pack::manifest_of(packs);
    }
    std::string why;
    if (!fx::standard_client_folder().write(dir / "client", &why)) {
        std::fprintf(stderr, "bench_pack_set: %s\n", why.c_str());
        return 1;
    }
    kv1::data::ClientFolder client;
    if (!client.set_folder(dir / "client")) return 1;
    const lkv::pack::BaseIndex no_index;
    double best_mount = 1e30;

    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!md || !ctx) return 1;

    double best_load = 1e30, best_hash = 1e30, best_read = 1e30, best_check = 1e30;
    double best_load_cpu = 1e30, best_hash_cpu = 1e30;
    for (int round = 0; round < rounds; ++round) {
        // The checks alone, on bytes already in memory.
        {
            std::vector<std::vector<uint8_t>> copies = files;
            std::vector<lkv::pack::LoadedPack> packs(copies.size());
            std::string error;
            const Clock::time_point start = Clock::now();
            for (size_t i = 0; i < copies.size(); ++i)
                if (!lkv::pack::load_and_check(std::move(copies[i]), packs[i], &error)) return 1;
            if (!lkv::pack::check_all(packs, {}, &error)) return 1;
            best_check = std::min(best_check, ms_since(start));
        }

        // The reading alone, every file held as the load holds them, to tell how much of the load
        // is getting the bytes into fresh memory.
        Clock::time_point start = Clock::now();
        size_t read = 0;
        {
            std::vector<std::vector<uint8_t>> held;
            for (const auto& path : paths) {
                held.push_back(eng::fs::read_file(path).value_or(std::vector<uint8_t>{}));
                read += held.back().size();
            }
            best_read = std::min(best_read, ms_since(start));
        }
        if (read != total) return 1;

        start = Clock::now();
        std::clock_t cpu_start = std::clock();
        std::vector<lkv::pack::LoadedPack> packs;
        std::string error;
        if (!lkv::pack::load_pack_files(paths, packs, &error)) {
            std::fprintf(stderr, "bench_pack_set: %s\n", error.c_str());
            return 1;
        }
        if (!lkv::pack::check_all(packs, {}, &error)) {
            std::fprintf(stderr, "bench_pack_set: %s\n", error.c_str());
            return 1;
        }
        best_load = std::min(best_load, ms_since(start));
        best_load_cpu = std::min(best_load_cpu, cpu_ms_since(cpu_start));
        packs.clear();  // freed outside the timing of the next round's hash

        {
            const std::filesystem::path laid = lkv::pack::make_layout_folder(&error);
            lkv::pack::Registry::Set set;
            start = Clock::now();
            if (laid.empty() ||
                !lkv::pack::check_server_packs(paths, manifest, client, no_index, laid, set, &error)) {
                std::fprintf(stderr, "bench_pack_set: %s\n", error.c_str());
                return 1;
            }
            best_mount = std::min(best_mount, ms_since(start));
            client.set_pack_folder({});
            lkv::pack::remove_tree(laid);
        }

        start = Clock::now();
        cpu_start = std::clock();
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        for (const auto& bytes : files) {
            if (!EVP_DigestInit_ex2(ctx, md, nullptr) || !EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) ||
                !EVP_DigestFinal_ex(ctx, digest, &size))
                return 1;
        }
        best_hash = std::min(best_hash, ms_since(start));
        best_hash_cpu = std::min(best_hash_cpu, cpu_ms_since(cpu_start));
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);

    const double mib = double(total) / (1 << 20);
    std::printf("pack set: %d packs, %.2f MiB; best of %d rounds\n", kPacks, mib, rounds);
    std::printf("  read the files alone       %8.2f ms\n", best_read);
    std::printf("  OpenSSL SHA-256 alone     %8.2f ms  (%.0f MiB/s)\n", best_hash, mib / best_hash * 1000);
    std::printf("  checks on bytes in memory %8.2f ms\n", best_check);
    std::printf("  load_pack_files + check_all %6.2f ms  (%.0f MiB/s)\n", best_load, mib / best_load * 1000);
    std::printf("  ratio load / hash          %7.2f (goal: at most 1.30)\n", best_load / best_hash);
    std::printf("  ratio checks / hash        %7.2f (the same without the reading)\n", best_check / best_hash);
    std::printf("  check_server_packs (mount) %7.2f ms, ratio mount / hash %.2f (goal: at most 3)\n", best_mount,
                best_mount / best_hash);
    std::printf("  processor time: load + check %.2f ms, hash %.2f ms, ratio %.2f (all threads)\n", best_load_cpu,
                best_hash_cpu, best_load_cpu / best_hash_cpu);
    return 0;
}
