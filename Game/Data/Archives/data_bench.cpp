// bench_data: reading every entry of a ~200 MB archive set through ClientFolder from 1 and 4
// threads against a plain pread loop over the same files (open once, as the folder keeps them),
// and decoding a 2048 x 2048 BC3 DDS against stb_image's decode of the same picture as PNG. The
// files are made once per run and sit in the page cache for every contender. Ours report their
// time over the peer's in the same run ("vs_pread", "vs_stb_png").
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <stb_image.h>

#include "Engine/Core/bench_peer.h"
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
    std::vector<int> descriptors;  // of files, for the pread peer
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
        for (const auto& f : files) {
            const int fd = ::open(f.c_str(), O_RDONLY);
            if (fd < 0) std::abort();
            descriptors.push_back(fd);
        }
    }
    ~ArchiveSet() {
        for (int fd : descriptors) ::close(fd);
    }
};

ArchiveSet& archive_set() {
    static ArchiveSet set;
    return set;
}

// Every `step`th entry from `begin`, through the client folder.
void read_range(const ArchiveSet& set, size_t begin, size_t step) {
    for (size_t i = begin; i < set.entries.size(); i += step) {
        auto bytes = set.folder.read(set.entries[i].first, set.entries[i].second);
        if (!bytes) std::abort();
        benchmark::DoNotOptimize(bytes->data());
    }
}

// Every `step`th archive file from `begin`, whole, in 1 MiB preads into one buffer.
void pread_range(const ArchiveSet& set, size_t begin, size_t step) {
    std::vector<char> buffer(size_t(1) << 20);
    for (size_t i = begin; i < set.descriptors.size(); i += step) {
        off_t offset = 0;
        for (;;) {
            const ssize_t n = ::pread(set.descriptors[i], buffer.data(), buffer.size(), offset);
            if (n < 0) std::abort();
            if (n == 0) break;
            offset += n;
            benchmark::DoNotOptimize(buffer.data());
        }
    }
}

// Runs the range reader on `threads` threads, each taking every threads-th item.
void on_threads(const ArchiveSet& set, int threads, void (*range)(const ArchiveSet&, size_t, size_t)) {
    if (threads == 1) return range(set, 0, 1);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(range, std::cref(set), size_t(t), size_t(threads));
    for (auto& t : pool) t.join();
}

void BM_ReadAllEntries(benchmark::State& state) {
    ArchiveSet& set = archive_set();
    const int threads = int(state.range(0));
    eng::bench::race(
        state, "pread", [&] { on_threads(set, threads, read_range); },
        [&] { on_threads(set, threads, pread_range); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.bytes));
}
BENCHMARK(BM_ReadAllEntries)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreadArchives(benchmark::State& state) {
    ArchiveSet& set = archive_set();
    const int threads = int(state.range(0));
    for (auto _ : state) on_threads(set, threads, pread_range);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.bytes));
}
BENCHMARK(BM_PreadArchives)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void decode_png_stb(const std::vector<uint8_t>& file) {
    int w, h, c;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4);
    if (!pixels) std::abort();
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
}

void BM_DecodeDdsBc3(benchmark::State& state) {
    const auto& file = picture().dds;
    eng::bench::race(
        state, "stb_png",
        [&] {
            eng::Image image;
            if (!decode_image(file, image, nullptr)) std::abort();
            benchmark::DoNotOptimize(image.pixels.data());
        },
        [&] { decode_png_stb(picture().png); });
    state.SetLabel("2048x2048 BC3, " + std::to_string(file.size() >> 10) + " KiB");
}
BENCHMARK(BM_DecodeDdsBc3)->Unit(benchmark::kMillisecond);

void BM_DecodePngStb(benchmark::State& state) {
    const auto& file = picture().png;
    for (auto _ : state) decode_png_stb(file);
    state.SetLabel("2048x2048 PNG, " + std::to_string(file.size() >> 10) + " KiB");
}
BENCHMARK(BM_DecodePngStb)->Unit(benchmark::kMillisecond);

}  // namespace

