// bench_data: reading every entry of a ~200 MB archive set through ClientFolder from 1 and 4
// threads against `cat` of the same files, and decoding a 2048 x 2048 BC3 DDS against
// stb_image's decode of the same picture as PNG. The files are made once per run and sit in
// the page cache for every contender.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stb_image.h>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/texture.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/pictures.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using namespace kv1::data;

struct ArchiveSet {
    fixtures::TempFolder dir{"bench-data"};
    ClientFolder folder;
    std::vector<std::pair<Kind, EntryHandle>> entries;
    std::vector<std::string> files;
    size_t bytes = 0;

    ArchiveSet() {
        fixtures::FolderBuilder builder;
        uint32_t state = 12345;
        const Kind kinds[] = {Kind::area, Kind::weapon, Kind::force, Kind::lobby};
        size_t total = 0;
        int n = 0;
        while (total < (size_t(200) << 20)) {
            state = state * 1664525u + 1013904223u;
            size_t size = 4096 + (state >> 8) % (size_t(1) << 20);  // 4 KiB .. 1 MiB
            Kind kind = kinds[n % 4];
            std::string archive = "part" + std::to_string((n / 4) % 6) + ".kvf";
            builder.add_entry(kind, archive, "data/entry" + std::to_string(n) + ".bin",
                              std::vector<uint8_t>(size, uint8_t(n)));
            total += size;
            ++n;
        }
        std::string error;
        if (!builder.write(dir.path(), &error) || !folder.set_folder(dir.path())) std::abort();
        for (Kind kind : kinds) {
            for (const auto& [key, handle] : folder.list(kind, "", "")) entries.emplace_back(kind, handle);
            for (const auto& a : folder.library(kind)->archives()) files.push_back(a->path().string());
        }
        bytes = total;
    }
};

ArchiveSet& archive_set() {
    static ArchiveSet set;
    return set;
}

void read_range(const ArchiveSet& set, size_t begin, size_t end, size_t step) {
    for (size_t i = begin; i < end; i += step) {
        auto bytes = set.folder.read(set.entries[i].first, set.entries[i].second);
        if (!bytes) std::abort();
        benchmark::DoNotOptimize(bytes->data());
    }
}

void BM_ReadAllEntries(benchmark::State& state) {
    ArchiveSet& set = archive_set();
    int threads = int(state.range(0));
    for (auto _ : state) {
        if (threads == 1) {
            read_range(set, 0, set.entries.size(), 1);
        } else {
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t)
                pool.emplace_back(read_range, std::cref(set), size_t(t), set.entries.size(), size_t(threads));
            for (auto& t : pool) t.join();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.bytes));
}
BENCHMARK(BM_ReadAllEntries)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatArchives(benchmark::State& state) {
    ArchiveSet& set = archive_set();
    std::string command = "cat";
    for (const auto& f : set.files) command += " '" + f + "'";
    command += " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) std::abort();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.bytes));
}
BENCHMARK(BM_CatArchives)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Picture {
    std::vector<uint8_t> dds, png;
    Picture() {
        eng::Image image = fixtures::gradient(2048, 2048, 7, true);
        dds = fixtures::dds(image, 3, false);
        png = fixtures::png(image);
    }
};

Picture& picture() {
    static Picture p;
    return p;
}

void BM_DecodeDdsBc3(benchmark::State& state) {
    const auto& file = picture().dds;
    for (auto _ : state) {
        eng::Image image;
        if (!decode_image(file, image, nullptr)) std::abort();
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetLabel("2048x2048 BC3, " + std::to_string(file.size() >> 10) + " KiB");
}
BENCHMARK(BM_DecodeDdsBc3)->Unit(benchmark::kMillisecond);

void BM_DecodePngStb(benchmark::State& state) {
    const auto& file = picture().png;
    for (auto _ : state) {
        int w, h, c;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
        if (!pixels) std::abort();
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetLabel("2048x2048 PNG, " + std::to_string(file.size() >> 10) + " KiB");
}
BENCHMARK(BM_DecodePngStb)->Unit(benchmark::kMillisecond);

}  // namespace

