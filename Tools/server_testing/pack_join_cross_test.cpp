// The whole road of a server's packs: a real game server serving the demo pack, the stand-in web
// service issuing the ticket, and the client's session with the mount over the synthetic client
// folder. The first join asks, downloads, keeps, checks and mounts; the second asks for nothing.
// Each of the server's faults and a taken-down pack end the join with their sentence and leave
// the base game. Both sides run on one made-up clock over UDP on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Engine/Core/clock.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Client/App/pack_mount.h"
#include "Game/Client/Session/session.h"
#include "Game/Data/Archives/client_folder.h"
#include "Game/Proto/proto.h"
#include "Game/Server/Core/server.h"
#include "Game/Server/Core/server_packs.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/packs_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/web_stub.h"

namespace {

using eng::json::Value;
using lkvs::testing::WebStub;
namespace fs = std::filesystem;
namespace fx = kv1::data::fixtures;
namespace pr = lkv::proto;

// Each test has its own service, client folder object, registry, mount and `work` folder; only the
// two folders written on disk are shared by the suite. start_server() has to come before join(),
// which reads the server's port and `sid`. From then on step() moves both sides by the same `now`,
// while waits on the web service are limited by the real clock.
class PackJoin : public ::testing::Test {
protected:
    // The client folder and the packs folder are written once for the suite. What a test produces
    // goes under `work`, so the cache of one test is never found by the next.
    static void SetUpTestSuite() {
        dir_ = new fx::TempFolder("pack_join");
        std::string error;
        ASSERT_TRUE(fx::standard_client_folder().write(*dir_ / "client", &error)) << error;
        ASSERT_TRUE(fx::write_packs_folder(*dir_ / "packs", &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        const std::string why = WebStub::unavailable();
        if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
        std::string error;
        ASSERT_TRUE(stub.start({}, &error)) << error;
        ASSERT_TRUE(folder.set_folder(*dir_ / "client"));
        work = eng::fs::make_private_temp_folder("lkv-pack-join-");
        ASSERT_FALSE(work.empty());
        // The made-up clock starts at the real time and is then moved only by step().
        now = eng::clock_seconds();

        // The account join() signs in with: the name and password here and there have to stay the
        // same.
        Value a = Value::object();
        a["username"] = "Rook";
        a["password"] = "password1";
        a["code_name"] = "Rook";
        ASSERT_NE(stub.admin_json("POST", "/_stub/account", a).get("id").as_uint(), 0u);

        lkv::PackMountHost host;
        host.folder = &folder;
        host.registry = &registry;
        host.generation = &generation;
        // The same folder join() gives the session as its cache_folder, so what the session keeps
        // is where the mount looks.
        host.cache_folder = [this] { return work / "content"; };
        mount = std::make_unique<lkv::PackMount>(std::move(host));
    }
    // This runs also after SetUp has skipped or failed part way, so `server` may be null and
    // `work` empty. The server and the mount go first, then the pack folder is unset, and only
    // then are the files deleted.
    void TearDown() override {
        if (server) server->stop();
        server.reset();
        mount.reset();
        folder.set_pack_folder({});
        if (!work.empty()) fs::remove_all(work);
    }

    // `faults` goes to the server as its pack flags; 0 gives a server without faults. The public
    // key is registered with the service first, because the id that comes back is part of the
    // server's options.
    void start_server(uint32_t faults) {
        const std::array<uint8_t, 32> seed{9, 8, 7};
        const lkv::ServerKey key = lkv::ServerKey::from_seed(seed);
        Value s = Value::object();
        s["pubkey"] = eng::hex_encode(key.public_key);
        s["name"] = "Packs";
        s["listed"] = true;
        sid = stub.admin_json("POST", "/_stub/server", s).get("id").as_uint();
        ASSERT_NE(sid, 0u);
        lkvs::ServerOptions o;
        o.service_address = stub.url();
        o.server_id = sid;
        o.identity = key;
        o.bind_address = "127.0.0.1";
        // Port 0 lets the system pick a free port; join() asks the server which one it got.
        o.port = 0;
        o.accounts_dir = work / "accounts";
        o.staff_file = work / "staff.cfg";
        o.channels_file = work / "channels.cfg";
        o.recordings_dir = work / "recordings";
        o.packs_dir = *dir_ / "packs";
        o.pack_flags = faults;
        server = std::make_unique<lkvs::Server>();
        std::string error;
        ASSERT_TRUE(server->start(o, &error)) << error;
    }

    // One step of the made-up clock for both sides; the sleep lets datagrams cross.
    void step(lkv::Session& s, double dt) {
        // Made-up time depends on the number of steps, not on how long they take: 100 steps of
        // 0.01 are one second, 100 steps of 0.25 are 25. The server ticks after the client has
        // flushed, and its answers are read by the pump of a later step.
        now += dt;
        s.pump(now);
        s.flush(now);
        server->tick(now);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // `now` stands still here, so the limit has to come from the real clock. The condition is
    // asked once more at the end, so one met during the last drain still counts.
    bool web_until(lkv::Session& s, const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < give_up) {
            s.pump(now);
            s.client.drain(0.02);
        }
        return done();
    }

    struct Join {
        std::vector<std::string> steps;  // what the session sent, by message code
        // Counted from the messages the session sends, so 0 means that it requested no pack
        // content at all.
        int content_requests = 0;
        bool asked = false;
    };
    // Signs in, joins and says yes when asked; ends on Welcome or a failure. `dt` is the clock's
    // step while the join runs.
    Join join(lkv::Session& s, double dt = 0.01) {
        Join out;
        // The first byte of a message is its code, which is enough to recognise a content request;
        // an empty message has no such byte.
        s.send_observer = [&out](std::span<const uint8_t> m) {
            if (!m.empty() && m[0] == uint8_t(pr::Msg::ContentRequest)) ++out.content_requests;
        };
        EXPECT_TRUE(s.set_ks_address(stub.url(), work / "session.dat"));
        s.ks_status();
        EXPECT_TRUE(web_until(s, [&] { return s.web.status_received; }));
        s.ks_sign_in("Rook", "password1", false, false);
        EXPECT_TRUE(web_until(s, [&] { return !s.web.signing_in; }));
        EXPECT_TRUE(s.web.signed_in);
        s.cache_folder = work / "content";
        s.ask_threshold = 1000;  // below the demo pack's size
        // The session reaches the fixture's mount through this callback. Sessions are locals of
        // the test bodies, so they are gone before TearDown resets the mount.
        s.packs_callback = [this](const std::vector<fs::path>& paths, const Value& manifest, const std::string& id,
                                  std::string* error) { return mount->mount(paths, manifest, id, error); };
        EXPECT_TRUE(s.connect("127.0.0.1:" + std::to_string(server->port()), now, sid, ""));
        // When this limit runs out the loop just ends, with the state neither OnServer nor Failed;
        // the caller's check of the state then reports it.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (s.state != lkv::Session::OnServer && s.state != lkv::Session::Failed &&
               std::chrono::steady_clock::now() < give_up) {
            if (s.join_step == lkv::JoinAsking) {
                out.asked = true;
                s.accept_packs();
            }
            step(s, dt);
        }
        return out;
    }

    // Static because gtest makes a new fixture object for each test, while this folder lasts for
    // the whole suite.
    static fx::TempFolder* dir_;
    WebStub stub;
    kv1::data::ClientFolder folder;
    lkv::pack::Registry registry;
    std::atomic<uint32_t> generation{0};
    // The mount holds pointers to `folder`, `registry` and `generation`. They are declared before
    // it and so are destroyed after it.
    std::unique_ptr<lkv::PackMount> mount;
    std::unique_ptr<lkvs::Server> server;
    fs::path work;
    uint64_t sid = 0;
    double now = 0;
};

fx::TempFolder* PackJoin::dir_ = nullptr;

// The second session is a new object, so what carries over from the first join is the content
// folder, the mount and the registry.
TEST_F(PackJoin, TheFirstJoinDownloadsAndMountsTheSecondFindsTheCache) {
    start_server(0);
    ASSERT_EQ(server->packs().count(), 1u);
    const std::string sha = server->packs().packs()[0].sha256;
    const std::string manifest_id = server->packs().manifest_id();
    {
        lkv::Session s;
        const Join j = join(s);
        ASSERT_EQ(s.state, lkv::Session::OnServer) << s.join_error;
        EXPECT_TRUE(j.asked);
        EXPECT_GE(j.content_requests, 1);
        s.disconnect("done");
    }
    EXPECT_TRUE(fs::exists(work / "content" / (sha + ".lkvpack")));
    EXPECT_EQ(registry.text(), manifest_id);
    EXPECT_FALSE(registry.empty());
    EXPECT_TRUE(fs::is_directory(mount->mounted_folder()));
    EXPECT_EQ(generation.load(), 1u);
    // The server's own registry is its own.
    EXPECT_EQ(server->pack_registry().text(), manifest_id);
    // Client and server live in one process, so a registry shared by both would pass the text
    // check above too; comparing addresses rules that out.
    EXPECT_NE(&server->pack_registry(), &registry);

    lkv::Session again;
    const Join j = join(again);
    ASSERT_EQ(again.state, lkv::Session::OnServer) << again.join_error;
    // The threshold is still 1000, but with the pack already in the cache there is no download to
    // ask about.
    EXPECT_FALSE(j.asked);
    EXPECT_EQ(j.content_requests, 0);
    EXPECT_EQ(registry.text(), manifest_id);
    // The first join took the counter from 0 to 1; the second moves it on by two.
    EXPECT_EQ(generation.load(), 3u);
}

TEST_F(PackJoin, EachFaultEndsTheJoinWithItsSentenceAndNothingMounted) {
    struct Case {
        uint32_t faults;
        bool blocked;
        // The step of the made-up clock. The case without chunks ends by waiting, so it takes
        // larger steps: ten seconds pass in 40 steps of 0.25 instead of 1000 of 0.01.
        double dt;
        std::string text;
    };
    const Case cases[] = {
        {lkvs::PackFaultCount, false, 0.01, "The server sent a manifest that cannot be read."},
        {lkvs::PackFaultManifestByte, false, 0.01, "The server's manifest is not the one it announced."},
        {lkvs::PackFaultChunkByte, false, 0.01,
         "The pack \"demo\" did not arrive as the server's manifest describes it."},
        {lkvs::PackFaultNoChunks, false, 0.25, "The server stopped sending its packs."},
        {lkvs::PackFaultHugeSize, false, 0.01, "This server's packs are over the 50 MB limit: it cannot be joined."},
        {lkvs::PackFaultDamage, false, 0.01, "This server's manifest does not describe its packs."},
        {0, true, 0.01,
         "This server's pack \"demo\" has been taken down by Quorvane: the server cannot be joined with it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        start_server(c.faults);
        // The block names the pack by its digest, which is read from the running server, so it can
        // be set only after start_server() and must be in place before the join.
        if (c.blocked) {
            Value b = Value::object();
            b["packs"] = Value::array();
            b["packs"].elements.push_back(Value(server->packs().packs().at(0).sha256));
            stub.admin("POST", "/_stub/blocked-packs", b);
        }
        lkv::Session s;
        join(s, c.dt);
        EXPECT_EQ(s.state, lkv::Session::Failed);
        EXPECT_EQ(s.join_error, c.text);
        EXPECT_FALSE(mount->mounted());
        EXPECT_TRUE(folder.pack_folder().empty());
        std::error_code ec;
        // A missing folder and an empty one both count as nothing mounted. The error code keeps
        // the file system calls from throwing.
        EXPECT_TRUE(!fs::exists(work / "mounted", ec) || fs::is_empty(work / "mounted", ec));
        server->stop();
        server.reset();
        if (c.blocked) {
            Value none = Value::object();
            none["packs"] = Value::array();
            stub.admin("POST", "/_stub/blocked-packs", none);
        }
        // A pack left here would be found by the next case, and the faults in the chunks show only
        // when the pack is really downloaded.
        fs::remove_all(work / "content");
    }
}

}  // namespace
