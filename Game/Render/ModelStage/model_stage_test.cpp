// The model stage with a fake builder on the recording device: keys, the parts a soldier wears,
// the loader's order, eviction, failures, the bare force while the dressed one loads, samples,
// and stopping with work queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Render/test_device.h"
#include "Engine/Render/test_log.h"
#include "Game/Render/ModelStage/model_stage.h"

namespace lkv {
namespace {

using eng::test::Op;
using eng::test::RecordingDevice;

struct StageDevice : RecordingDevice {
    int32_t most_samples = 4;
    int resolves = 0;
    int32_t max_samples(eng::TextureFormat, int32_t requested) override { return std::min(requested, most_samples); }
    void resolve(eng::Texture&, eng::Texture&) override { ++resolves; }
};

// A soldier-sized box on one bone.
kv::Model box_model() {
    kv::Model m;
    m.bones.resize(1);
    kv::ModelPiece piece;
    piece.name = "body";
    for (int i = 0; i < 8; ++i) {
        kv::SkinVertex v;
        v.position = {i & 1 ? 20.0f : -20.0f, i & 2 ? 180.0f : 0.0f, i & 4 ? 15.0f : -15.0f};
        v.weights = {255, 0, 0, 0};
        piece.vertices.push_back(v);
    }
    piece.indices = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6};
    m.pieces.push_back(std::move(piece));
    return m;
}

// The loader's work, recorded; a gate holds it while a test looks.
struct FakeBuilder {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = true;
    std::vector<std::vector<std::string>> builds;  // the part names of each build, in order
    std::vector<std::string> motions_tried;
    std::atomic<int> listings{0};

    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    size_t build_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return builds.size();
    }

    ModelStageBuilder seam() {
        ModelStageBuilder b;
        b.list_bodies = [this] {
            ++listings;
            std::vector<kv::CharacterModelEntry> list(2);
            list[0].name = "delta";
            list[1].name = "mulan";
            return list;
        };
        b.build = [this](const kv::CharacterModelEntry&, const std::vector<std::string>& parts,
                         std::string*) -> std::optional<kv::Model> {
            std::unique_lock<std::mutex> lock(mutex);
            builds.push_back(parts);
            cv.wait(lock, [&] { return open; });
            return box_model();
        };
        b.load_motion = [this](const kv::Model&, const std::string& name) -> std::optional<kv::ModelAnimation> {
            std::lock_guard<std::mutex> lock(mutex);
            motions_tried.push_back(name);
            if (name != "u_01_wait") return std::nullopt;
            kv::ModelAnimation a;
            a.name = name;
            return a;
        };
        return b;
    }
};

struct StageTest : ::testing::Test {
    StageDevice device;
    FakeBuilder builder;
    double clock = 100;
    std::unique_ptr<ModelStage> stage;

    void make() {
        ModelStageHost host;
        host.device = &device;
        host.pose_names = {"pose_a"};
        host.clock = [this] { return clock; };
        stage = std::make_unique<ModelStage>(std::move(host), builder.seam());
    }
    // Asks until the soldier is there (the loader runs on its own thread).
    ModelStage::Image wait_image(uint8_t force, std::vector<uint16_t> parts, float angle = 0) {
        const double until = eng::clock_seconds() + 20;
        for (;;) {
            stage->soldier_image(force, angle, parts);
            if (!stage->loading(force, parts) || eng::clock_seconds() > until) return stage->soldier_image(force, angle, parts);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void wait_builds(size_t n) {
        const double until = eng::clock_seconds() + 20;
        while (builder.build_count() < n && eng::clock_seconds() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST(ModelStageKey, PartsInAscendingOrder) {
    struct Case {
        uint8_t force;
        std::vector<uint16_t> parts;
        const char* key;
    } cases[] = {
        {3, {}, "3"},
        {3, {9, 5}, "3,5,9"},
        {3, {22797, 10119}, "3,10119,22797"},
        {255, {65535, 0, 65535}, "255,0,65535,65535"},
    };
    for (const Case& c : cases) EXPECT_EQ(ModelStage::key(c.force, c.parts), c.key);
}

TEST_F(StageTest, OnlyTheForcesOwnWornPartsDressIt) {
    make();
    // Another force's part, an item and an unknown number are left off; the key keeps them.
    const std::vector<uint16_t> parts = {2008, 2003, 1001, 9999, 2001};
    const ModelStage::Image image = wait_image(0, parts);
    EXPECT_NE(image.texture, 0u);
    EXPECT_FLOAT_EQ(image.size[0], 512);
    EXPECT_FLOAT_EQ(image.size[1], 768);
    ASSERT_GE(builder.build_count(), 1u);  // the bare force may follow, asked for while it loaded
    EXPECT_EQ(builder.builds[0], (std::vector<std::string>{"part_e2003", "part_e2001"}));
    EXPECT_TRUE(stage->has_instance("0,1001,2001,2003,2008,9999"));
    // The launch options' poses first, then the interface pose, then the wait.
    ASSERT_GE(builder.motions_tried.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(builder.motions_tried.begin(), builder.motions_tried.begin() + 3),
              (std::vector<std::string>{"pose_a", "a_interface_01", "u_01_wait"}));
    EXPECT_EQ(builder.listings.load(), 1);
}

TEST_F(StageTest, LoaderTakesKeysFirstInFirstOut) {
    builder.hold();
    make();
    stage->soldier_image(0, 0, std::vector<uint16_t>{2001});
    wait_builds(1);  // the first is being built; the rest queue behind it
    stage->soldier_image(0, 0, std::vector<uint16_t>{2002});
    stage->soldier_image(0, 0, std::vector<uint16_t>{2003});
    stage->soldier_image(0, 0, std::vector<uint16_t>{2002});  // asked again: queued once
    builder.release();
    wait_image(0, {2003});
    wait_image(0, {2002});
    // Each dressed soldier's bare force is asked for too while it loads.
    ASSERT_EQ(builder.build_count(), 4u);
    EXPECT_EQ(builder.builds[0], std::vector<std::string>{"part_e2001"});
    EXPECT_TRUE(builder.builds[1].empty());  // the bare force, asked while 2001 loaded
    EXPECT_EQ(builder.builds[2], std::vector<std::string>{"part_e2002"});
    EXPECT_EQ(builder.builds[3], std::vector<std::string>{"part_e2003"});
}

TEST_F(StageTest, BareForceWhileTheDressedOneLoads) {
    make();
    const ModelStage::Image bare = wait_image(0, {});
    ASSERT_NE(bare.texture, 0u);
    builder.hold();
    const ModelStage::Image while_loading = stage->soldier_image(0, 30, std::vector<uint16_t>{2001});
    EXPECT_EQ(while_loading.texture, bare.texture);
    EXPECT_TRUE(stage->loading(0, std::vector<uint16_t>{2001}));
    builder.release();
    const ModelStage::Image dressed = wait_image(0, {2001}, 30);
    EXPECT_NE(dressed.texture, 0u);
    EXPECT_NE(dressed.texture, bare.texture);
    // Two soldiers of one force in one frame keep two pictures.
    const ModelStage::Image other = wait_image(0, {2003}, 30);
    EXPECT_NE(other.texture, dressed.texture);
    EXPECT_EQ(stage->soldier_image(0, 30, std::vector<uint16_t>{2001}).texture, dressed.texture);
}

TEST_F(StageTest, FailuresEndTheLoading) {
    eng::test::LogCapture log;
    make();
    // Force 1 has no body model; 77 has no record at all.
    for (uint8_t force : {uint8_t(1), uint8_t(77)}) {
        SCOPED_TRACE(int(force));
        const ModelStage::Image image = wait_image(force, {});
        EXPECT_EQ(image.texture, 0u);
        EXPECT_FALSE(stage->loading(force, {}));
        EXPECT_EQ(stage->portrait(force).texture, 0u);
    }
    EXPECT_TRUE(log.has("Model stage: no model for ROK Marines"));
    // A dressed soldier that fails shows its bare force, here none either.
    EXPECT_EQ(wait_image(1, {2001}).texture, 0u);
    EXPECT_FALSE(stage->loading(1, std::vector<uint16_t>{2001}));
}

TEST_F(StageTest, PortraitsAreDrawnOnce) {
    make();
    ModelStage::Image p;
    const double until = eng::clock_seconds() + 20;
    while (!(p = stage->portrait(0)).texture && eng::clock_seconds() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(p.texture, 0u);
    EXPECT_FLOAT_EQ(p.size[0], 256);
    EXPECT_FLOAT_EQ(p.size[1], 384);
    device.clear_log();
    EXPECT_EQ(stage->portrait(0).texture, p.texture);
    EXPECT_TRUE(device.draws.empty());
    // The animated soldier draws every call, and puts the App's targets back.
    const eng::TargetRef before = device.colour_targets[0];
    wait_image(0, {});
    EXPECT_FALSE(device.draws.empty());
    EXPECT_EQ(device.colour_targets[0].texture, before.texture);
}

TEST_F(StageTest, EvictionAtThirtyThreeKeepsBareForcesAndTheNewest) {
    make();
    wait_image(0, {});
    wait_image(2, {});
    // 31 dressed soldiers: 33 in all. The clock runs backwards, so the newest is the least
    // recently used: it stays all the same.
    for (uint16_t i = 1; i <= 31; ++i) {
        clock -= 1;
        wait_image(0, {i});
    }
    EXPECT_EQ(stage->instance_count(), 32u);
    EXPECT_TRUE(stage->has_instance("0,31"));
    EXPECT_FALSE(stage->has_instance("0,30"));  // the least recently used of the others
    EXPECT_TRUE(stage->has_instance("0,1"));
    EXPECT_TRUE(stage->has_instance("0"));
    EXPECT_TRUE(stage->has_instance("2"));
    // An evicted soldier asked for again is built again.
    const size_t builds = builder.build_count();
    EXPECT_NE(wait_image(0, {30}).texture, 0u);
    EXPECT_EQ(builder.build_count(), builds + 1);
    EXPECT_EQ(stage->instance_count(), 32u);
}

TEST_F(StageTest, SamplesTheCardGives) {
    struct Case {
        int32_t most;
        int32_t samples;
        bool resolves;
    } cases[] = {{1, 1, false}, {2, 2, true}, {8, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.most);
        stage.reset();
        device.most_samples = c.most;
        device.resolves = 0;
        make();
        const ModelStage::Image image = wait_image(0, {});
        ASSERT_NE(image.texture, 0u);
        EXPECT_EQ(stage->samples, c.samples);
        EXPECT_EQ(device.resolves > 0, c.resolves);
        // Without multisampling the soldier is drawn straight into the texture the UI shows.
        bool drew_into_shown = false;
        for (const auto& call : device.calls) {
            if (call.op == Op::clear_colour &&
                static_cast<const eng::test::RecTexture*>(call.object)->ui_texture_id() == image.texture) {
                drew_into_shown = true;
            }
        }
        EXPECT_EQ(drew_into_shown, c.samples == 1);
        device.clear_log();
    }
}

TEST_F(StageTest, StopsWithKeysQueuedAndTheBuilderHeld) {
    builder.hold();
    make();
    for (uint16_t i = 1; i <= 10; ++i) stage->soldier_image(0, 0, std::vector<uint16_t>{i});
    wait_builds(1);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        builder.release();
    });
    stage.reset();  // waits for the build in hand; the queued keys are dropped
    opener.join();
    EXPECT_EQ(builder.build_count(), 1u);
}

TEST(ModelStageStart, ARendererThatDoesNotStartShowsNothing) {
    eng::test::LogCapture log;
    StageDevice device;
    device.refuse_program = [](const char*, const char*) { return true; };
    FakeBuilder builder;
    ModelStageHost host;
    host.device = &device;
    ModelStage stage(std::move(host), builder.seam());
    EXPECT_EQ(stage.portrait(0).texture, 0u);
    EXPECT_EQ(stage.soldier_image(0, 0, std::vector<uint16_t>{2001}).texture, 0u);
    EXPECT_TRUE(stage.loading(0, {}));
    EXPECT_EQ(builder.build_count(), 0u);
    EXPECT_TRUE(log.has("Model stage: the renderer could not start; the menus show no soldiers"));
}

}  // namespace
}  // namespace lkv
