// The server's pack set: loading a packs folder, the manifest in pieces, requests for pack bytes
// and the paced sending under one budget, on a made-up clock.
#include <gtest/gtest.h>

#include <fstream>

#include "Game/Proto/pack_transfer.h"
#include "Game/Server/Core/server_test_support.h"
#include "Tools/fixtures/pack_writer.h"
#include "Tools/fixtures/packs_folder_writer.h"

namespace lkvs::testing {
namespace {

namespace fs = std::filesystem;
namespace pr = lkv::proto;
namespace fx = kv1::data::fixtures;

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when a test goes on to load it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> pack_of(const std::string& id, uint64_t size = 0) {
    fx::PackContents c = fx::sample_pack_contents();
    c.id = id;
    // Puts the pack's id into each key so that two packs in one folder do not share keys. The
    // search starts at 2 to pass the slash of "x/": for "one", "x/abc/f.bin" becomes
    // "x/one/f.bin".
    for (fx::PackEntry& e : c.files) e.key = "x/" + id + e.key.substr(e.key.find('/', 2));
    c.pad_to = size;
    return fx::write_pack(c);
}

TEST(ServerPacksLoad, FoldersAndSizes) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> fill;
        bool ok;
        // Compared as the beginning of the message, so a row can give the file name and leave the
        // reason open.
        std::string error;
        size_t packs;
    } table[] = {
        {"no folder", [](const fs::path&) {}, true, "", 0},
        {"upper-case extension", [](const fs::path& d) { write_file(d / "one.LKVPACK", pack_of("one")); }, true, "", 0},
        {"one pack", [](const fs::path& d) { write_file(d / "one.lkvpack", pack_of("one")); }, true, "", 1},
        {"30 and 25 MiB",
         [](const fs::path& d) {
             write_file(d / "a.lkvpack", pack_of("aaa", 30 << 20));
             // 55 MiB together. The first pack fits and loads, and the failure must still leave
             // none of them served.
             write_file(d / "b.lkvpack", pack_of("bbb", 25 << 20));
         },
         false, "the packs come to more than 50 MB together (DL-6)", 0},
        {"exactly 50 MiB",
         [](const fs::path& d) {
             write_file(d / "a.lkvpack", pack_of("aaa", 25 << 20));
             // 52,428,800 bytes, the limit itself, which passes because the total has to be above
             // it to fail.
             write_file(d / "b.lkvpack", pack_of("bbb", 25 << 20));
         },
         true, "", 2},
        {"a broken pack", [](const fs::path& d) { write_file(d / "bad.lkvpack", fx::write_broken_pack(fx::PackFault::Magic)); },
         false, "bad.lkvpack: ", 0},
        // Whichever comes first in name order: a broken pack, or the pack that takes the total
        // past the limit; a broken pack is named by its own file even behind one still being checked.
        {"broken, then past the limit",
         [](const fs::path& d) {
             write_file(d / "a.lkvpack", fx::write_broken_pack(fx::PackFault::Magic));
             write_file(d / "b.lkvpack", pack_of("bbb", 30 << 20));
             // The first two files fit and are loaded, so the broken first one is reported before
             // the total is.
             write_file(d / "c.lkvpack", pack_of("ccc", 25 << 20));
         },
         false, "a.lkvpack: ", 0},
        {"past the limit, then broken",
         [](const fs::path& d) {
             write_file(d / "a.lkvpack", pack_of("aaa", 30 << 20));
             write_file(d / "b.lkvpack", pack_of("bbb", 25 << 20));
             // The total is already past the limit at the second file, so this one is not read and
             // its fault does not show.
             write_file(d / "c.lkvpack", fx::write_broken_pack(fx::PackFault::Magic));
         },
         false, "the packs come to more than 50 MB together (DL-6)", 0},
        {"broken behind a large pack",
         [](const fs::path& d) {
             write_file(d / "a.lkvpack", pack_of("aaa", 3 << 20));
             write_file(d / "b.lkvpack", fx::write_broken_pack(fx::PackFault::FlippedHash));
         },
         false, "b.lkvpack: a file that is not what its table says", 0},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        kv1::data::fixtures::TempFolder folder("packs");
        c.fill(folder / "packs");
        ServerPacks packs;
        MapCache maps;
        lkv::pack::Registry registry;
        // Binds a registry of the row's own to this thread. load() installs into it through
        // pk::registry(), and no row sees another's definitions.
        lkv::pack::ThreadBinding bound(registry);
        std::string error;
        EXPECT_EQ(packs.load(folder / "packs", maps, &error, 0), c.ok);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        // A failed load must leave nothing behind, not even the packs that were good.
        EXPECT_EQ(packs.count(), c.ok ? c.packs : 0);
        // A SHA-256 in hex is 64 digits; without packs the id is empty.
        EXPECT_EQ(packs.manifest_id().size(), packs.count() ? 64u : 0u);
        if (c.ok && c.packs) {
            // Packs are listed in path order, so the first of two is the one from a.lkvpack.
            EXPECT_EQ(packs.pack_ids()[0].substr(0, 4), c.packs == 1 ? "one:" : "aaa:");
            EXPECT_EQ(registry.text(), packs.manifest_id());
        }
        packs.unload(maps);
        // Holds for the failed rows too, where nothing was installed.
        EXPECT_EQ(registry.text(), "");
    }
}

// A server in join state 4 for peers 3..7, with one pack of `size` bytes.
class Serving : public ::testing::Test {
public:
    // The ticket key is shared by the whole suite, while each test gets a fresh Harness.
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }

    Harness h;
    std::string sha;
    uint32_t size = 0;

    // Hash and size are read back from the served pack, so the tests work with its real size and
    // not the padding asked for. A failed ASSERT leaves this helper, not the test that called it.
    void start(uint64_t pad, uint32_t flags = 0) {
        write_file(h.folder / "packs" / "one.lkvpack", pack_of("one", pad));
        ServerOptions o = h.options();
        o.packs_dir = h.folder / "packs";
        o.pack_flags = flags;
        h.start(o);
        ASSERT_EQ(h.server->packs().count(), 1u);
        sha = h.server->packs().packs()[0].sha256;
        size = h.server->packs().packs()[0].size;
    }
    // Takes a peer through Hello and Join up to loading, the state in which the tests ask for
    // packs. Peer 3 becomes account 30, "P3". The profile is put in place before the Join so that
    // the tick can finish it.
    void admit(uint32_t peer) {
        h.profiles.emplace(peer * 10, make_profile(peer * 10, "P" + std::to_string(peer)));
        TestTicket t;
        t.account = peer * 10;
        t.code_name = "P" + std::to_string(peer);
        h.dispatch(peer, hello_bytes());
        h.dispatch(peer, join_bytes(mint_ticket(t)));
        h.tick();
        ASSERT_EQ(h.state(peer), Peer::loading);
    }
    // An empty pack stands for the hash of the served one.
    void request(uint32_t peer, uint32_t offset, std::string pack = "", bool stop = false) {
        pr::ContentRequest r;
        r.pack = pack.empty() ? sha : pack;
        r.offset = offset;
        r.stop = stop;
        h.dispatch(peer, bytes_of(r));
    }
    // Decodes the chunks among the messages recorded for the peer, refusals and queue notices
    // included. Reading does not use them up: a second call returns the earlier ones again until
    // h.sent is cleared.
    std::vector<pr::ContentChunk> chunks(uint32_t peer) {
        std::vector<pr::ContentChunk> out;
        for (const auto& b : h.to(peer)) {
            pr::ContentChunk c;
            if (!b.empty() && b[0] == uint8_t(pr::Msg::ContentChunk) && pr::decode(b, c)) out.push_back(c);
        }
        return out;
    }
    std::vector<pr::ManifestPart> manifest(uint32_t peer) {
        std::vector<pr::ManifestPart> out;
        for (const auto& b : h.to(peer)) {
            pr::ManifestPart m;
            if (!b.empty() && b[0] == uint8_t(pr::Msg::ManifestPart) && pr::decode(b, m)) out.push_back(m);
        }
        return out;
    }
};

TEST_F(Serving, AServerWithoutPacksSendsOneEmptyPieceAndTakesAnEmptyId) {
    h.start();
    admit(3);
    const auto parts = manifest(3);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].index, 0);
    EXPECT_EQ(parts[0].count, 1);
    EXPECT_TRUE(parts[0].bytes.empty());
    EXPECT_EQ(h.server->packs().total_bytes(), 0u);
    // The server's id is empty here, so a peer that reports any other id has mounted something
    // else and is refused.
    h.dispatch(3, ready_bytes("x"));
    EXPECT_EQ(h.refusal(3), "Your game mounted another set of packs than this server's.");
}

TEST_F(Serving, RequestsAndTheirRefusals) {
    start(100'000);
    admit(3);
    const auto parts = manifest(3);
    ASSERT_EQ(parts.size(), 1u);
    // The manifest fits in one piece, so that piece can be compared with the whole text.
    EXPECT_EQ(std::string(parts[0].bytes.begin(), parts[0].bytes.end()), h.server->packs().manifest());

    // As long as a real hash, but no pack has it.
    request(3, 0, std::string(64, 'a'));
    request(3, size + 1);
    request(3, 0, "", true);  // not downloading: nothing
    auto got = chunks(3);
    // Two answers for three requests: the stop is silent, and the refusals come in the order
    // asked.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].error, "This server has no such pack.");
    EXPECT_EQ(got[1].error, "That offset is past the pack's end.");
    // A refused request must not leave a download open.
    EXPECT_FALSE(test_access(*h.server).find_peer(3)->pack_send);

    h.sent.clear();
    request(3, size);  // the end exactly: taken, nothing to send
    EXPECT_TRUE(test_access(*h.server).find_peer(3)->pack_send);
    h.tick();
    EXPECT_TRUE(chunks(3).empty());
    // pace() finds the offset at the end and closes the download without sending a chunk.
    EXPECT_FALSE(test_access(*h.server).find_peer(3)->pack_send);
}

TEST_F(Serving, ChunksCoverThePackInOrderUnderTheBudget) {
    start(100'000);
    admit(3);
    h.sent.clear();
    request(3, 0);
    h.tick();
    auto got = chunks(3);
    ASSERT_EQ(got.size(), 4u);  // four a tick
    uint32_t offset = 0;
    std::vector<uint8_t> all;
    // The bound of ten ticks keeps a stalled transfer from hanging the test.
    for (int i = 0; i < 10 && test_access(*h.server).find_peer(3)->pack_send; ++i) h.tick();
    // This holds the first tick's four chunks as well, which is why the expected offset still
    // starts at 0.
    got = chunks(3);
    for (const auto& c : got) {
        EXPECT_EQ(c.offset, offset);
        EXPECT_EQ(c.total, size);
        EXPECT_LE(c.bytes.size(), pr::ContentChunk::kBytes);
        offset += uint32_t(c.bytes.size());
        all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    }
    // Offsets and sizes could add up over wrong data, so the joined bytes are compared with the
    // pack.
    EXPECT_EQ(all, h.server->packs().packs()[0].bytes);
    EXPECT_FALSE(test_access(*h.server).find_peer(3)->pack_send);
}

TEST_F(Serving, TheBudgetGoesNegativeAndRefillsToOneSecondAtMost) {
    start(100'000);
    // Set on the running server; pace() reads the rate anew at each tick.
    test_access(*h.server).options().pack_upload_kbps = 1;  // 128 bytes a second
    admit(3);
    h.sent.clear();
    request(3, 0);
    h.tick();
    EXPECT_EQ(chunks(3).size(), 1u);  // sent while the budget was above 0
    // One chunk is longer than the credit there was, and the whole of it is charged.
    EXPECT_LT(h.server->packs().budget(), 0);
    h.tick(1);
    // A second pays back 128 bytes, which is less than the debt, so no further chunk goes out.
    EXPECT_EQ(chunks(3).size(), 1u);
    request(3, 0, "", true);
    h.tick(1000);  // nobody downloads: no refill
    request(3, 0);
    h.tick(1000);
    // About 2,000 seconds have passed since the last refill, worth some 256,000 bytes at this
    // rate. The cap keeps it to 128.
    EXPECT_LE(h.server->packs().budget(), 128.0);
}

TEST_F(Serving, TheFifthDownloadWaitsWithItsPlaceInTheQueue) {
    start(400'000);
    test_access(*h.server).options().pack_upload_kbps = 1;  // nobody finishes in these three seconds
    for (uint32_t p = 3; p <= 7; ++p) admit(p);
    h.sent.clear();
    for (uint32_t p = 3; p <= 7; ++p) {
        request(p, 0);
        // Requests a millisecond apart fix the order by time, so peer 7 is the last of the five.
        h.now += 0.001;
    }
    for (int i = 0; i < 60; ++i) h.tick(0.05);  // three seconds
    const auto last = chunks(7);
    // A notice goes out once more than a second has passed since the one before, so three seconds
    // give a few; the range leaves room for how the steps fall.
    ASSERT_GE(last.size(), 2u);
    ASSERT_LE(last.size(), 4u);
    for (const auto& c : last) {
        // Four downloads are served and peer 7 is the fifth: 4 - 4 + 1 = 1.
        EXPECT_EQ(c.queue, 1);
        EXPECT_TRUE(c.bytes.empty());
        // A notice fills in just the pack and the place, so the total stays at 0 and tells it from
        // a chunk with data.
        EXPECT_EQ(c.total, 0u);
    }
    EXPECT_FALSE(chunks(3).empty());
}

TEST_F(Serving, FaultFlagsChangeWhatGoesOut) {
    const struct {
        uint32_t flags;
        // The checks are given the fixture as an argument, since the table's lambdas capture
        // nothing.
        std::function<void(Serving&)> check;
    } table[] = {
        {0x02, [](Serving& s) { EXPECT_EQ(s.manifest(3)[0].count, 65); }},
        {0x04,
         [](Serving& s) {
             const auto part = s.manifest(3)[0];
             const std::string& text = s.h.server->packs().manifest();
             // One piece carries the whole manifest, so the middle of the piece is the middle of
             // the text.
             ASSERT_EQ(part.bytes.size(), text.size());
             EXPECT_EQ(part.bytes[text.size() / 2], uint8_t(text[text.size() / 2]) ^ 0x20);
         }},
        {0x08,
         [](Serving& s) {
             s.request(3, 0);
             s.h.tick();
             // The stored pack stays as it was, so the inverted byte can be checked against it.
             EXPECT_EQ(s.chunks(3)[0].bytes[0], uint8_t(~s.h.server->packs().packs()[0].bytes[0]));
         }},
        {0x10,
         [](Serving& s) {
             s.request(3, 0);
             s.h.tick();
             EXPECT_TRUE(s.chunks(3).empty());
             // The request is kept open without an error: the peer sees a download that does not
             // move.
             EXPECT_TRUE(test_access(*s.h.server).find_peer(3)->pack_send);
         }},
        {0x20,
         [](Serving& s) {
             // 60 MiB in decimal, stated in the manifest for a pack padded to about 1,000 bytes.
             EXPECT_NE(s.h.server->packs().manifest().find("62914560"), std::string::npos);
         }},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.flags);
        // The rows share one fixture, so each starts a new server and clears the record. Otherwise
        // the first manifest or chunk found could be from the row before.
        h.server = std::make_unique<Server>();
        h.sent.clear();
        start(1000, c.flags);
        admit(3);
        c.check(*this);
    }
}

}  // namespace
}  // namespace lkvs::testing
