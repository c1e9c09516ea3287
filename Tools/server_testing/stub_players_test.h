#pragma once
// The cross tests' fixture of players against the stand-in web service and a real game server:
// both started per test, sessions signed in as new accounts with their packs going into the
// test's registry, and everything pumped on the wall clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Core/clock.h"
#include "Game/Client/Session/session.h"
#include "Game/Packs/manifest.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/stub_server_test_helpers.h"

namespace lkvs::testing {

class StubPlayersTest : public ::testing::Test {
protected:
    explicit StubPlayersTest(const char* folder_tag) : dir(folder_tag) {}

    void SetUp() override {
        const std::string why = WebStub::unavailable();
        if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
        std::string error;
        ASSERT_TRUE(stub.start({}, &error)) << error;
        ASSERT_TRUE(host.start(stub, dir / "server", &error)) << error;
    }

    // A session signed in to the stand-in as a new account; `prepare` sees it before it signs in.
    std::unique_ptr<lkv::Session> new_player(const StubAccount& account,
                                             const std::function<void(lkv::Session&)>& prepare = {}) {
        const std::string& name = account.name;
        ids[name] = add_stub_account(stub, account);
        auto s = std::make_unique<lkv::Session>();
        if (prepare) prepare(*s);
        EXPECT_TRUE(s->set_ks_address(stub.url(), dir / (name + ".dat")));
        s->cache_folder = dir / (name + "-cache");
        s->packs_callback = [this](const std::vector<std::filesystem::path>& files, const eng::json::Value& manifest,
                                   const std::string& id, std::string* error) {
            lkv::pack::Registry::Set set;
            if (files.empty() || !lkv::pack::read_manifest(manifest, set, error)) return false;
            set.text = id;
            client_packs.install(std::move(set));
            return true;
        };
        sessions.push_back(s.get());
        s->ks_sign_in(name + "_user", "password1", false, false);
        EXPECT_TRUE(run([&] { return !s->web.signing_in; }));
        EXPECT_TRUE(s->web.signed_in) << s->account_text;
        return s;
    }

    // Pumps the sessions and the server on the wall clock until the condition holds; the limit
    // guards a hang.
    bool run(const std::function<bool()>& done) {
        const double give_up = eng::clock_seconds() + 30;
        while (!done()) {
            const double now = eng::clock_seconds();
            if (now > give_up) return false;
            for (lkv::Session* s : sessions) {
                s->client.drain(0.001);
                s->pump(now);
                s->flush(now);
            }
            host.server->tick(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Onto the server.
    void join(lkv::Session& s) {
        const std::string address = "127.0.0.1:" + std::to_string(host.server->port());
        ASSERT_TRUE(s.connect(address, eng::clock_seconds(), host.id, ""));
        ASSERT_TRUE(run([&] { return s.state == lkv::Session::OnServer || s.state == lkv::Session::Failed; }));
        ASSERT_EQ(s.state, lkv::Session::OnServer) << s.join_error;
    }

    WebStub stub;
    kv1::data::fixtures::TempFolder dir;
    StubServer host;
    lkv::pack::Registry client_packs;
    lkv::pack::ThreadBinding client_bound{client_packs};  // the test thread is the players' side
    std::vector<lkv::Session*> sessions;
    std::map<std::string, uint64_t> ids;
};

}  // namespace lkvs::testing
