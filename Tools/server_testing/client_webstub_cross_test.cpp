// The client's web session against the stand-in service: account, sign-in, remembered sign-in
// and sign-out over real HTTP on this machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "Engine/Core/encoding.h"
#include "Game/Client/Web/sign_in_file.h"
#include "Game/Client/Web/web_session.h"
#include "Game/Trust/web_trust.h"
#include "Tools/fixtures/temp_folder.h"
#include "Tools/server_testing/web_stub.h"

namespace {

namespace fs = std::filesystem;
using lkvs::testing::WebStub;

// Pumps until the condition holds; the limit only guards against a hang.
bool pump_until(lkv::WebSession& s, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        s.client.drain(0.05);
    }
    return true;
}

class ClientStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = WebStub::unavailable();
        if (!why.empty()) GTEST_SKIP() << "the stand-in web service cannot run here: " << why;
        std::string error;
        ASSERT_TRUE(stub.start({}, &error)) << error;
    }
    void point(lkv::WebSession& s) { ASSERT_TRUE(s.set_ks_address(stub.url(), dir / "session.dat")); }

    WebStub stub;
    kv1::data::fixtures::TempFolder dir{"client_stub"};
};

TEST_F(ClientStubTest, CreateSignInResumeAndSignOut) {
    const fs::path file = dir / "session.dat";
    std::string token;
    {
        lkv::WebSession s;
        point(s);
        s.ks_status();
        ASSERT_TRUE(pump_until(s, [&] { return s.web.status_received; }));
        EXPECT_FALSE(s.web.service_down);
        EXPECT_TRUE(s.web.registration_open);
        // A service on this machine publishes its ticket key in the status.
        EXPECT_EQ(eng::hex_encode(lkv::ticket_keys().slots[0].key), stub.slot0());

        s.ks_sign_in("  crossplayer ", "secret123", true, true);
        ASSERT_TRUE(pump_until(s, [&] { return !s.web.signing_in; }));
        ASSERT_TRUE(s.web.signed_in) << s.account_text;
        EXPECT_TRUE(s.signed_in_event);
        EXPECT_EQ(s.web.username, "crossplayer");
        EXPECT_GT(s.web.account_id, 0u);
        token = s.client.bearer();

        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(lkv::load_sign_in(file), token);

        // The same name again is refused with the service's sentence.
        lkv::WebSession again;
        point(again);
        again.ks_sign_in("crossplayer", "secret123", true, false);
        ASSERT_TRUE(pump_until(again, [&] { return !again.web.signing_in; }));
        EXPECT_FALSE(again.web.signed_in);
        EXPECT_EQ(again.account_text, "That user name is taken.");

        again.ks_sign_in("crossplayer", "wrong password", false, false);
        ASSERT_TRUE(pump_until(again, [&] { return !again.web.signing_in; }));
        EXPECT_EQ(again.account_text, "Wrong user name or password.");
        EXPECT_TRUE(fs::exists(file)) << "a failed sign-in elsewhere leaves the saved one";
    }
    {
        // The next start resumes from the saved file and picks a code name.
        lkv::WebSession s;
        point(s);
        ASSERT_TRUE(s.ks_resume("crossplayer"));
        ASSERT_TRUE(pump_until(s, [&] { return !s.web.signing_in; }));
        ASSERT_TRUE(s.web.signed_in);
        EXPECT_EQ(s.client.bearer(), token);
        EXPECT_EQ(s.web.username, "crossplayer");

        s.set_code_name("Crossbow", 0);  // a new soldier starts in the free force
        ASSERT_TRUE(pump_until(s, [&] { return s.code_name_event || !s.notices.empty(); }));
        EXPECT_EQ(s.web.code_name, "Crossbow");

        s.ks_sign_out();
        EXPECT_FALSE(s.web.signed_in);
        EXPECT_FALSE(fs::exists(file));
        s.client.drain(5);  // the sign-out request reaches the service
    }
    {
        // The token died with the sign-out: resuming with it is refused and forgets the file.
        ASSERT_TRUE(lkv::save_sign_in(file, token));
        lkv::WebSession s;
        point(s);
        ASSERT_TRUE(s.ks_resume("crossplayer"));
        ASSERT_TRUE(pump_until(s, [&] { return !s.web.signing_in; }));
        EXPECT_FALSE(s.web.signed_in);
        EXPECT_FALSE(s.web.service_down);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(s.client.bearer(), "");
    }
}

TEST_F(ClientStubTest, ResumeKeepsTheFileWhenTheServiceIsGone) {
    const fs::path file = dir / "session.dat";
    ASSERT_TRUE(lkv::save_sign_in(file, "0123456789abcdef0123456789abcdef"));
    const std::string url = stub.url();
    stub.stop();
    lkv::WebSession s;
    ASSERT_TRUE(s.set_ks_address(url, file));
    ASSERT_TRUE(s.ks_resume("crossplayer"));
    ASSERT_TRUE(pump_until(s, [&] { return !s.web.signing_in; }));
    EXPECT_FALSE(s.web.signed_in);
    EXPECT_TRUE(s.web.service_down);
    EXPECT_TRUE(fs::exists(file));
}

}  // namespace
