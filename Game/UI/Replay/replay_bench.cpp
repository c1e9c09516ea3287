// Main-thread cost of a recordings-page frame with 2,000 rows (the cache built) beside the same
// page empty; the cache's rebuild over 2,000 files; and watching a 30-minute recording up to a
// ready world and seeking to its end, beside reading the same bytes alone.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Proto/match_to_server.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Lobby/lobby.h"
#include "Game/UI/Replay/replay_test_support.h"
#include "Tools/fixtures/lobby_pages.h"

namespace lkv {
namespace {

struct PageBench {
    Tessel::test::HeadlessFrames frames;
    kv1::data::fixtures::TempFolder pages{"replaybench"};
    test::ReplayApp t;
    App& app = t.app;

    explicit PageBench(int rows) {
        std::string error;
        if (!kv1::data::fixtures::write_lobby_folder(pages.path(), &error) ||
            !app.client_folder.set_folder(pages.path()))
            std::abort();
        ui::fit_canvas(1600, 900, {});
        app.loader_done = true;
        install_lobby_screens(app);
        for (int i = 0; i < rows; ++i) {
            test::RecordingRecipe recipe;
            recipe.match_id = uint32_t(i + 1);
            recipe.start = 1734567890 + uint64_t(i) * 600;
            recipe.messages = 2;
            t.keep(recipe);
        }
        app.ui_state->selected_recording = 1;
        app.go(Screen::recordings);
    }
    void frame() { testing::draw_frame(frames, app); }
};

void page_frame(benchmark::State& state) {
    PageBench b(int(state.range(0)));
    for (int i = 0; i < 5; ++i) b.frame();
    for (auto _ : state) b.frame();
}
BENCHMARK(page_frame)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

void cache_rebuild(benchmark::State& state) {
    PageBench b(2000);
    for (auto _ : state) {
        RecordingCache cache;
        rebuild_recording_cache(cache, b.t.replays());
        benchmark::DoNotOptimize(cache.rows.data());
    }
}
BENCHMARK(cache_rebuild)->Unit(benchmark::kMillisecond);

// A 30-minute match as the server records it: 20 snapshots a second of 24 soldiers' worth of
// bytes, in blocks.
const test::Bytes& long_recording() {
    static const test::Bytes bytes = [] {
        RecordingHeader header;
        header.match_id = 7;
        header.start_time = 1734567890;
        header.server_name = "Bench server";
        test::RecordingRecipe recipe;
        recipe.players = 24;
        header.match_load = proto::encode(test::match_load_of(recipe));
        test::Bytes out;
        RecordingWriter w;
        w.open(open_recording_memory(out), header, "bench");
        test::Bytes snapshot(24 * 18 + 8);
        for (uint32_t ms = 0; ms < 30 * 60 * 1000; ms += 50) {
            snapshot[0] = uint8_t(proto::Msg::Snapshot);
            for (size_t i = 1; i < snapshot.size(); ++i) snapshot[i] = uint8_t((ms / 50 + i * 7) & 0xff);
            w.append(ms, snapshot);
        }
        w.close();
        return out;
    }();
    return bytes;
}

void read_alone(benchmark::State& state) {
    const test::Bytes& file = long_recording();
    for (auto _ : state) {
        RecordingHeader header;
        std::vector<TimedMessage> messages;
        bool ended = false;
        read_recording(file, header, messages, ended);
        benchmark::DoNotOptimize(messages.data());
    }
    state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(read_alone)->Unit(benchmark::kMillisecond);

// Takes the messages as a world would, keeping nothing: the App's own share of the cost.
class QuietWorld : public test::CountingWorld {
public:
    void feed_recorded(std::span<const uint8_t> message, uint8_t) override { seen += message.size(); }
    size_t seen = 0;
};
std::unique_ptr<MatchWorldBase> make_quiet_world(App&, const proto::MatchLoad&, uint8_t) {
    return std::make_unique<QuietWorld>();
}

void watch_and_seek_to_end(benchmark::State& state) {
    const test::Bytes& file = long_recording();
    test::ReplayApp t;
    t.app.screens.make_world = &make_quiet_world;
    for (auto _ : state) {
        t.app.screen = Screen::recordings;
        if (!t.app.watch_recording(file)) std::abort();
        t.app.seek_replay(1e12);
        t.app.stop_replay();
    }
}
BENCHMARK(watch_and_seek_to_end)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lkv
