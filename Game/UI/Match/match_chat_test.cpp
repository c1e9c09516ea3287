// The match chat's entry in headless frames: the world's chat keys open it, typed text and Enter
// go through the chat commands (to the game server, or to the web service for the clan), and
// Escape closes it with nothing sent.
#include <gtest/gtest.h>

#include <imgui.h>

#include "Engine/Core/json.h"
#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Match/hud_elements.h"
#include "Game/World/Match/local_test_support.h"

namespace lkv {
namespace {

using testing::WorldRig;

constexpr uint32_t kF3 = 0x72, kF5 = 0x74;

class MatchChat : public ::testing::Test {
protected:
    MatchChat() : world(testing::standing_world(rig)) {
        ui::fit_canvas(800, 600, {});
        App& app = rig.app;
        app.session.send_observer = [this](std::span<const uint8_t> m) { sent.emplace_back(m.begin(), m.end()); };
        app.session.state = Session::Connected;
        app.session.join_step = JoinReadySent;
        app.session.dispatch(proto::encode(proto::Welcome{7, "Test server", ""}));
        EXPECT_TRUE(app.session.client.set_base("http://127.0.0.1:9/"));
        service.install(app.session.client);
        app.session.web.signed_in = true;
        app.session.client.set_token("0123456789abcdef0123456789abcdef");
        sent.clear();
    }
    ~MatchChat() override { ui::forget_timers(""); }

    // One UI frame with the chat drawn, the given keys held through it.
    void frame(std::initializer_list<ImGuiKey> keys = {}) {
        for (ImGuiKey k : keys) frames.press(k);
        frames.begin();
        rig.now += 1.0 / 60;
        rig.app.now = rig.now;
        ui::set_time(rig.now);
        draw_match_chat(world, rig.now);
        frames.end();
        frames.release_keys();
    }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }
    std::vector<proto::Chat> chats() const {
        std::vector<proto::Chat> out;
        for (const auto& m : sent) {
            proto::Chat c;
            if (!m.empty() && m[0] == uint8_t(proto::Msg::Chat) && proto::decode(m, c)) out.push_back(c);
        }
        return out;
    }
    size_t clan_posts() const {
        size_t n = 0;
        for (const auto& s : service.sent) n += s.request.url.ends_with("/v1/clan");
        return n;
    }

    Tessel::test::HeadlessFrames frames;
    // The transport in the App's client points into this: it outlives the App.
    lkv::testing::FakeService service;
    std::vector<std::vector<uint8_t>> sent;
    WorldRig rig;
    GameWorld& world;
};

TEST_F(MatchChat, F3ALineAndEnterSendChatToTheRoom) {
    testing::tap(rig, world, kF3);
    ASSERT_EQ(world.chat_open, 1);
    EXPECT_EQ(world.chat_scope, 0u);
    frame();
    frame();
    type("hello all");
    EXPECT_EQ(world.chat_text, "hello all");
    frame({ImGuiKey_Enter});
    const auto out = chats();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].scope, proto::ChatMatch);
    EXPECT_EQ(out[0].text, "hello all");
    EXPECT_EQ(world.chat_open, 0);
    EXPECT_TRUE(world.chat_text.empty());
    EXPECT_EQ(clan_posts(), 0u);
}

TEST_F(MatchChat, F5SendsAPlainLineToTheClan) {
    testing::tap(rig, world, kF5);
    ASSERT_EQ(world.chat_scope, 2u);
    frame();
    frame();
    type("hello");
    frame({ImGuiKey_Enter});
    EXPECT_TRUE(chats().empty());  // clan lines go to the web service, not the game server
    ASSERT_EQ(clan_posts(), 1u);
    eng::json::Value body;
    ASSERT_TRUE(eng::json::parse(service.sent.back().request.body, body));
    EXPECT_EQ(body.get("op").as_string(""), "chat");
    EXPECT_EQ(body.get("text").as_string(""), "hello");
    EXPECT_EQ(world.chat_open, 0);
}

TEST_F(MatchChat, EscapeClosesTheEntryAndSendsNothing) {
    testing::tap(rig, world, kF3);
    frame();
    frame();
    type("never sent");
    frame({ImGuiKey_Escape});
    EXPECT_EQ(world.chat_open, 0);
    EXPECT_TRUE(world.chat_text.empty());
    for (int i = 0; i < 3; ++i) frame({ImGuiKey_Enter});
    EXPECT_TRUE(chats().empty());
    EXPECT_EQ(clan_posts(), 0u);
    // Enter on an empty line closes the entry too, and sends nothing.
    testing::tap(rig, world, kF3);
    frame();
    frame();
    frame({ImGuiKey_Enter});
    EXPECT_EQ(world.chat_open, 0);
    EXPECT_TRUE(chats().empty());
}

}  // namespace
}  // namespace lkv
