// The UI art's per-frame cost against the plainest alternative: a frame of 500 named-image and
// 500 sprite look-ups against 1000 look-ups in a std::map with keys built beforehand; reading the
// atlases of the synthetic folder against decoding its sheet pictures alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Engine/Core/log.h"
#include "Engine/Render/test_device.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/texture.h"
#include "Game/UI/Kit/ui_art.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/interface_art.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

namespace fx = kv1::data::fixtures;
using kv1::data::Kind;
using lkv::ui::UiArt;

// Writes the standard synthetic folder to a temporary directory and opens it as a client folder.
// The constructor body runs after both members exist, and because temp is declared before client,
// the client is destroyed while the directory's owner still exists.
struct Folder {
    Folder() {
        std::string error;
        fx::standard_client_folder().write(temp.path(), &error);
        client.set_folder(temp.path());
    }
    fx::TempFolder temp{"ui_art_bench"};
    kv1::data::ClientFolder client;
};

// Built at the first call and shared from then on, so the files are written once per run.
Folder& folder() {
    static Folder f;
    return f;
}

// A frame does this many image look-ups and as many sprite look-ups, hence the factor of two in
// the item counts.
constexpr int kLookups = 500;
const char* const kSprites[] = {"BtnKit", "Shared", "PanelBar", "IconStar", "PngOnly", "JpgOnly"};

// Gives inf/bench/Picture_007.png for 7. Numbers up to 999 keep one length, 25 characters, and the
// capital P makes the image look-up meet a name that is not yet in lower case.
std::string picture_name(int i) {
    char name[48];
    std::snprintf(name, sizeof name, "inf/bench/Picture_%03d.png", i);
    return name;
}

void BM_FrameOfArtLookups(benchmark::State& state) {
    eng::test::RecordingDevice device;
    UiArt art;
    art.device = &device;
    art.client_folder = &folder().client;
    art.load_atlases(folder().client);
    // Must follow load_atlases, and without it the sprites would answer the default, with no
    // texture.
    art.upload_sheets(&device);
    std::vector<std::string> names;
    for (int i = 0; i < kLookups; ++i) names.push_back(picture_name(i));
    // Without this pass the first timed frame would also pay for searching the folder.
    for (const std::string& n : names) art.image(Kind::menu, n);  // every key cached (as missing)
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int i = 0; i < kLookups; ++i) {
            sum += art.image(Kind::menu, names[size_t(i)]).texture;
            // The modulus must match the number of names in kSprites; the frame cycles through 0
            // to 3 of 4.
            sum += art.sprite(kSprites[i % 6], i % 4, 4).texture;
        }
        // Uses the sum, so the compiler cannot drop the look-ups as dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups * 2);
}
BENCHMARK(BM_FrameOfArtLookups);

void BM_FrameOfPlainMapLookups(benchmark::State& state) {
    std::map<std::string, lkv::ui::Image> images;
    std::vector<std::string> keys;
    for (int i = 0; i < kLookups * 2; ++i) {
        // The same shape as an image cache key, kind and name joined by a bar, but built outside
        // the timed loop.
        keys.push_back("menu|" + picture_name(i));
        images[keys.back()] = lkv::ui::Image{uint64_t(i), 1, 1};
    }
    for (auto _ : state) {
        uint64_t sum = 0;
        // No check against end() is needed, as each key was inserted above.
        for (const std::string& k : keys) sum += images.find(k)->second.texture;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups * 2);
}
BENCHMARK(BM_FrameOfPlainMapLookups);

void BM_LoadAtlases(benchmark::State& state) {
    eng::log::open("", false);
    // Builds the shared folder before the timing starts, so writing it is not counted as loading.
    folder().client.library(Kind::lobby);
    for (auto _ : state) {
        // A new object each time, so each load starts from empty lists.
        UiArt art;
        benchmark::DoNotOptimize(art.load_atlases(folder().client));
    }
}
BENCHMARK(BM_LoadAtlases)->Unit(benchmark::kMicrosecond);

void BM_DecodeSheetsAlone(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> sheets;
    // The bytes are read ahead of the loop, which leaves only the decoding to be timed.
    for (const auto& atlas : fx::interface_atlases()) sheets.push_back(*folder().client.read(Kind::lobby, atlas.picture));
    for (auto _ : state) {
        for (const auto& bytes : sheets) {
            eng::Image picture;
            benchmark::DoNotOptimize(kv1::data::decode_image(bytes, picture, nullptr));
        }
    }
}
BENCHMARK(BM_DecodeSheetsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// What reading the lists alone costs (listing, picture look-ups, parsing): the fixed part of
// load_atlases beside the decoding.
void BM_ReadAtlasListsAlone(benchmark::State& state) {
    eng::log::open("", false);
    for (auto _ : state) {
        UiArt art;
        benchmark::DoNotOptimize(art.read_atlas_lists(folder().client));
    }
}
BENCHMARK(BM_ReadAtlasListsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
