// Mounting a server's packs over the synthetic client folder: the check, the lay-out folder of
// each mount, the registry, the map list, the generation and the way back to the base game.
#include <gtest/gtest.h>

#include <thread>

#include "Engine/Core/files.h"
#include "Game/Client/App/pack_mount.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Maps/map_list.h"
#include "Game/Packs/pack_set.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/packs_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

namespace fs = std::filesystem;
namespace fx = kv1::data::fixtures;

// Runs a real PackMount against generated client and pack folders. Those are written once for the
// whole suite; the client folder object, registry, cache, counters and mount are new for each
// test. The callbacks only count calls, flip a flag or list the maps again, so a test can see
// which of them ran.
class PackMounting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new fx::TempFolder("pack_mount");
        std::string error;
        ASSERT_TRUE(fx::standard_client_folder().write(*dir_ / "client", &error)) << error;
        ASSERT_TRUE(fx::write_packs_folder(*dir_ / "packs", &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(folder.set_folder(*dir_ / "client"));
        // The cache callback below names "content" inside this folder, so lay-outs appear in
        // "mounted" inside it too and no test sees another's.
        cache = eng::fs::make_private_temp_folder("lkv-mount-test-");
        ASSERT_FALSE(cache.empty());
        pack_file = *dir_ / "packs" / (std::string(fx::demo_pack_id()) + ".lkvpack");
        pack::LoadedPack loaded;
        std::string error;
        ASSERT_TRUE(pack::load_pack_file(pack_file, loaded, &error)) << error;
        // Made from the loaded pack itself, so it describes the file exactly until a test alters a
        // copy.
        manifest = pack::manifest_of(std::span<const pack::LoadedPack>(&loaded, 1));
        // Not the manifest's real digest. mount() never compares the id with the manifest; it logs
        // the start of it and stores it as the registry's text.
        manifest_id = std::string(64, 'a');

        PackMountHost host;
        host.folder = &folder;
        host.registry = &registry;
        host.generation = &generation;
        host.cache_folder = [this] { return cache / "content"; };
        // Reads the member at each call, so a test can flip it after the mount has been made.
        host.loader_done = [this] { return loader_done; };
        host.stop_readers = [this] {
            ++stops;
            readers_running = false;
        };
        // The map list is refreshed only here, so pack_map_listed() also proves that the callback
        // ran, and that it ran after the pack folder had changed.
        host.content_changed = [this] { maps = kv1::data::list_maps(folder); };
        host.start_readers = [this] {
            ++starts;
            readers_running = true;
        };
        mount = std::make_unique<PackMount>(std::move(host));
    }
    void TearDown() override {
        // The mount goes first because its destructor still uses the client folder and deletes its
        // lay-out, which lies inside the cache removed below.
        mount.reset();
        folder.set_pack_folder({});
        fs::remove_all(cache);
    }

    bool mount_demo(std::string* error, const eng::json::Value* other = nullptr) {
        return mount->mount({pack_file}, other ? *other : manifest, manifest_id, error);
    }
    size_t laid_out_folders() const {
        std::error_code ec;
        size_t n = 0;
        // If "mounted" was never made, opening it sets the error code and the count stays 0
        // without throwing.
        for (fs::directory_iterator it(cache / "mounted", ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }
    bool pack_map_listed() const {
        for (const kv1::data::MapEntry& m : maps)
            if (m.id == "x-demo-dock") return true;
        return false;
    }

    static fx::TempFolder* dir_;
    kv1::data::ClientFolder folder;
    pack::Registry registry;
    std::atomic<uint32_t> generation{0};
    fs::path cache;
    fs::path pack_file;
    eng::json::Value manifest;
    std::string manifest_id;
    bool loader_done = true;
    int stops = 0, starts = 0;
    bool readers_running = true;
    std::vector<kv1::data::MapEntry> maps;
    std::unique_ptr<PackMount> mount;
};

fx::TempFolder* PackMounting::dir_ = nullptr;

TEST_F(PackMounting, NoPacksWithNothingMountedChangesNothing) {
    std::string error;
    // With nothing mounted there is nothing to go back from, so the call succeeds without asking
    // for a remount, and unmount() returns before it stops the readers.
    EXPECT_TRUE(mount->mount({}, eng::json::Value(), "", &error));
    EXPECT_FALSE(mount->remount_requested());
    mount->unmount();
    EXPECT_EQ(generation.load(), 0u);
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(error.empty());
}

TEST_F(PackMounting, MountsRemountsAndGoesBackToTheBaseGame) {
    std::string error;
    ASSERT_TRUE(mount_demo(&error)) << error;
    // Only the install counts, since there was nothing to take out.
    EXPECT_EQ(generation.load(), 1u);
    EXPECT_TRUE(readers_running);
    EXPECT_EQ(registry.text(), manifest_id);
    ASSERT_EQ(registry.content()->weapons.size(), 1u);
    EXPECT_NE(registry.weapon(registry.content()->weapons[0].number), nullptr);
    EXPECT_TRUE(pack_map_listed());
    const fs::path first = mount->mounted_folder();
    EXPECT_EQ(first.parent_path(), cache / "mounted");
    // The mask covers owner, group and others, so a single permission for anyone but the owner
    // fails the test.
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);

    // Another thread that bound no registry sees none of it (a This PC server keeps its own).
    bool other_empty = false;
    std::thread([&] { other_empty = pack::registry().empty(); }).join();
    EXPECT_TRUE(other_empty);

    // A second mount: one unmount, one mount, a fresh folder and the old one gone.
    ASSERT_TRUE(mount_demo(&error)) << error;
    // From 1, taking out the old packs makes it 2 and installing the new ones makes it 3.
    EXPECT_EQ(generation.load(), 3u);
    EXPECT_NE(mount->mounted_folder(), first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(laid_out_folders(), 1u);

    // A server without packs: nothing changes now, the next frame unmounts.
    ASSERT_TRUE(mount->mount({}, eng::json::Value(), "", &error));
    // Only the flag has changed so far: the packs stay until unmount() below, which clears the
    // flag and raises the generation to 4.
    EXPECT_TRUE(mount->remount_requested());
    EXPECT_EQ(generation.load(), 3u);
    mount->unmount();
    EXPECT_FALSE(mount->remount_requested());
    EXPECT_FALSE(mount->mounted());
    EXPECT_TRUE(registry.empty());
    EXPECT_EQ(laid_out_folders(), 0u);
    EXPECT_FALSE(pack_map_listed());
    EXPECT_EQ(generation.load(), 4u);
    EXPECT_TRUE(readers_running);
}

TEST_F(PackMounting, RefusedWhileStartingWithNothingUnmounted) {
    std::string error;
    ASSERT_TRUE(mount_demo(&error)) << error;
    // Set after a good mount, to show that the refusal comes before take_out(): the packs stay and
    // the generation is still 1.
    loader_done = false;
    EXPECT_FALSE(mount_demo(&error));
    EXPECT_EQ(error, "The game is still starting: join again in a moment.");
    EXPECT_TRUE(mount->mounted());
    EXPECT_EQ(generation.load(), 1u);
}

// Each failure after a good mount leaves nothing mounted and no lay-out behind.
TEST_F(PackMounting, AFailedMountLeavesTheBaseGame) {
    eng::json::Value damaged = manifest;
    // One number differs while the pack file is intact, so only the comparison of manifest and
    // packs can refuse it.
    damaged["weapons"].elements.at(0)["damage"] = 499;
    const fs::path broken = cache / "broken.lkvpack";
    std::vector<uint8_t> bytes = *eng::fs::read_file(pack_file);
    // Flipping all eight bits changes the byte whatever its value was, so the copy is sure to
    // differ from the good file.
    bytes[bytes.size() / 2] ^= 0xFF;
    ASSERT_TRUE(eng::fs::write_atomic(broken, std::span<const uint8_t>(bytes)));
    struct Case {
        const char* name;
        fs::path file;
        const eng::json::Value* manifest;
        std::string error_start;
    };
    const Case cases[] = {
        {"one weapon's damage", pack_file, &damaged, "This server's manifest does not describe its packs."},
        {"a damaged file", broken, &manifest, "One of this server's packs is broken: "},
        {"a missing file", cache / "none.lkvpack", &manifest, "One of this server's packs is broken: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Every case starts from a good mount, so the failure has something to take out. After the
        // first case this also shows that mounting works again after a failure.
        ASSERT_TRUE(mount_demo(&error)) << error;
        const uint32_t before = generation.load();
        EXPECT_FALSE(mount->mount({c.file}, *c.manifest, manifest_id, &error));
        // Only the beginning is compared, because the broken-pack messages go on with a detail of
        // their own.
        EXPECT_TRUE(error.starts_with(c.error_start)) << error;
        EXPECT_FALSE(mount->mounted());
        EXPECT_TRUE(registry.empty());
        EXPECT_TRUE(folder.pack_folder().empty());
        EXPECT_EQ(laid_out_folders(), 0u);
        EXPECT_FALSE(pack_map_listed());
        // The failed mount took the old packs out, which counts once, and installed nothing, which
        // would have counted again.
        EXPECT_EQ(generation.load(), before + 1);
        EXPECT_TRUE(readers_running);
    }
}

}  // namespace
}  // namespace lkv
