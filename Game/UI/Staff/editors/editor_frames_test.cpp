// The staff editors in headless frames: an App without a window, the fake web service, the
// Session put in state by Profile, ShopState and StaffResult messages and by rewards replies,
// and clicks and keys played into the UI library; what goes out is what the send observer and
// the fake service see.
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>

#include "Engine/UI/Widgets/widget_test_frames.h"
#include "Game/Client/App/app.h"
#include "Game/Client/App/app_events.h"
#include "Game/Client/App/app_test_frames.h"
#include "Game/Client/Web/kesl_test_transport.h"
#include "Game/Proto/proto.h"
#include "Game/Rules/sale.h"
#include "Game/UI/Kit/canvas.h"
#include "Game/UI/Kit/draw.h"
#include "Game/UI/Kit/page_space.h"
#include "Game/UI/Staff/editors/editor_logic.h"
#include "Game/UI/Staff/staff.h"
#include "Game/UI/Staff/staff_logic.h"
#include "Game/UI/Staff/staff_test_fixture.h"

namespace lkv {
namespace {

constexpr int64_t kEditorsNow = 1'700'000'000;
// The tab body and the places of the save bar's buttons in it.
constexpr float kX0 = 108, kY0 = 158, kX1 = 916, kY1 = 674;
constexpr float kBarY = kY1 - 28;

class EditorFrames : public testing::StaffFixture {
public:
    EditorFrames() : StaffFixture(kEditorsNow, "", 2) {}

    void be_staff(uint8_t level, uint8_t global_role) { StaffFixture::be_staff(level, level, global_role); }
    // Double-clicks a text box (its word selected) and types over it.
    void type_into(float l, float t, float r, float b, const std::string& text) {
        click_rect(l, t, r, b);
        ImGui::GetIO().MouseDown[0] = true;
        frame();
        ImGui::GetIO().MouseDown[0] = false;
        frame();
        for (char c : text) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(static_cast<unsigned char>(c)));
            frame();
        }
        frame();
    }
    void open_tab(int32_t tab) {
        app.ui_state->staff_open = true;
        frame();
        change_tab(tab);
        frames_for(2);
    }
    void change_tab(int32_t tab) { pick_tab(tab); }
    // The web calls made, "METHOD /path" and the body.
    std::vector<std::pair<std::string, std::string>> calls() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& s : web.sent) {
            const size_t at = s.request.url.find("/v1/");
            out.emplace_back(s.request.method + " " + s.request.url.substr(at == std::string::npos ? 0 : at),
                             s.request.body);
        }
        return out;
    }
    size_t count_calls(const std::string& what) const {
        size_t n = 0;
        for (const auto& c : calls()) n += c.first == what ? 1 : 0;
        return n;
    }
    void answer_web(int32_t status, std::string body) {
        web.answer(status, std::move(body));
        app.session.client.pump();
    }
    // The service's staff configuration: the built-in one with `events` events.
    void give_rewards(size_t events) {
        RewardsConfig c = default_rewards_config();
        c.events.clear();
        for (size_t i = 0; i < events; ++i) {
            RewardsConfig::Event e = builtin_event(1, uint64_t(kEditorsNow));
            e.id = uint32_t(i + 1);
            c.events.push_back(e);
        }
        eng::json::Value body = eng::json::Value::object();
        body["config"] = rewards_to_json(c);
        body["now"] = static_cast<unsigned long long>(kEditorsNow);
        answer_web(200, body.dump());
    }
    size_t count_of(proto::Msg code) const {
        size_t n = 0;
        for (const auto& m : sent) n += proto::Msg(m.at(0)) == code ? 1 : 0;
        return n;
    }
    std::optional<proto::StaffShopSave> last_shop_save() const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            proto::StaffShopSave out;
            if (proto::Msg(it->at(0)) == proto::Msg::StaffShopSave && proto::decode(*it, out)) return out;
        }
        return std::nullopt;
    }
    RewardsEditState& rewards() { return app.ui_state->rewards_edit; }
    ShopEditState& shop() { return app.ui_state->shop_edit; }

    // Places on the tabs.
    static constexpr float kNewEventL = kX0 + 196, kNewEventT = kY1 - 99, kNewEventR = kX0 + 300, kNewEventB = kY1 - 75;
    void click_save() { click_rect(kX1 - 170, kBarY, kX1, kBarY + 26); }
    void click_undo() { click_rect(kX1 - 300, kBarY, kX1 - 176, kBarY + 26); }
    void click_new_event() { click_rect(kNewEventL, kNewEventT, kNewEventR, kNewEventB); }
    // The first ware of the Weapons list and its On sale box.
    void click_first_ware() { click_rect(kX0, kY0 + 32 + 54, kX0 + 330, kY0 + 32 + 88); }
    void click_on_sale() { click_rect(kX0 + 348, kY0 + 32 + 42, kX0 + 348 + 13, kY0 + 32 + 60); }
};

TEST_F(EditorFrames, TheCalendarSavesWholeKeepsARefusedEditAndUndoAsksAgain) {
    open_tab(TabEvents);
    ASSERT_EQ(count_calls("GET /v1/staff/rewards"), 1u);
    EXPECT_FALSE(rewards().present);
    give_rewards(2);
    frame();
    ASSERT_TRUE(rewards().present);
    EXPECT_FALSE(rewards().dirty);
    click_new_event();
    ASSERT_TRUE(rewards().dirty);
    ASSERT_EQ(rewards().copy.events.size(), 3u);
    EXPECT_EQ(rewards().copy.events[2].id, 3u);
    EXPECT_EQ(rewards().selected_event, 2);

    // Typing into the event's SP % field stores the number while typed.
    const float I = kX0 + 410, row = kY0 + 24 * 6;
    type_into(I, row, I + 70, row + 19, "250");
    EXPECT_EQ(rewards().copy.events[2].sp_pct, 250);

    web.sent.clear();
    click_save();
    ASSERT_EQ(count_calls("POST /v1/staff/rewards"), 1u);
    eng::json::Value body;
    ASSERT_TRUE(eng::json::parse(calls().back().second, body));
    RewardsConfig posted;
    ASSERT_TRUE(rewards_from_json(body.get("config"), posted));
    ASSERT_EQ(posted.events.size(), 3u);
    EXPECT_EQ(posted.events[2].sp_pct, 250);
    EXPECT_EQ(posted.quests, default_rewards_config().quests);  // the whole configuration goes
    // Saving: still the edits, Save off, Undo there.
    frame();
    EXPECT_TRUE(rewards().dirty);
    EXPECT_NE(rewards().saving, 0u);
    click_save();
    EXPECT_EQ(count_calls("POST /v1/staff/rewards"), 1u);

    // Refused: the edits stay, marked not saved.
    answer_web(403, R"({"error":"Only Quorvane Game Masters change the rewards."})");
    frames_for(2);
    EXPECT_TRUE(rewards().dirty);
    EXPECT_EQ(rewards().saving, 0u);
    ASSERT_EQ(rewards().copy.events.size(), 3u);
    EXPECT_EQ(rewards().copy.events[2].sp_pct, 250);
    EXPECT_EQ(rewards().refusal, "Only Quorvane Game Masters change the rewards.");

    // Undo: the Session's copy at once, and the service asked again.
    web.sent.clear();
    click_undo();
    EXPECT_FALSE(rewards().dirty);
    EXPECT_EQ(rewards().copy.events.size(), 2u);
    EXPECT_EQ(count_calls("GET /v1/staff/rewards"), 1u);
}

TEST_F(EditorFrames, AnAcceptedRewardsSaveLeavesTheCopyCleanAndFollowing) {
    open_tab(TabRewards);
    give_rewards(0);
    frame();
    // The Play time page: Add a step.
    click_rect(kX0 + 112, kY0 - 4, kX0 + 218, kY0 + 20);
    ASSERT_EQ(rewards().rewards_page, 1);
    const size_t steps = rewards().copy.play.size();
    ASSERT_LT(steps, 6u);
    const float r = kY0 + 32 + 24 + 22 + 24 * float(steps);
    click_rect(kX0, r, kX0 + 130, r + 24);
    ASSERT_EQ(rewards().copy.play.size(), steps + 1);
    ASSERT_TRUE(rewards().dirty);
    web.sent.clear();
    click_save();
    ASSERT_EQ(count_calls("POST /v1/staff/rewards"), 1u);
    eng::json::Value body;
    ASSERT_TRUE(eng::json::parse(calls().back().second, body));
    RewardsConfig posted;
    ASSERT_TRUE(rewards_from_json(body.get("config"), posted));
    eng::json::Value answer = eng::json::Value::object();
    answer["config"] = rewards_to_json(posted);
    answer["now"] = static_cast<unsigned long long>(kEditorsNow);
    answer_web(200, answer.dump());
    frames_for(2);
    EXPECT_FALSE(rewards().dirty);
    EXPECT_EQ(rewards().copy.play.size(), steps + 1);
    // Following: whatever the Session holds next shows at once.
    app.session.staff_rewards->config.day_starts = 9;
    frame();
    EXPECT_EQ(rewards().copy.day_starts, 9);
}

TEST_F(EditorFrames, AShopSaveIsCleanOnlyWhenTheServerTakesIt) {
    open_tab(TabShop);
    ASSERT_TRUE(shop().present);
    click_first_ware();
    ASSERT_GE(shop().selected_ware, 0);
    const uint16_t ware = uint16_t(shop().selected_ware);
    click_on_sale();
    ASSERT_TRUE(shop().dirty);
    ASSERT_NE(shop().copy.find_entry(ShopWeapon, ware), nullptr);
    click_save();
    ASSERT_EQ(count_of(proto::Msg::StaffShopSave), 1u);
    const auto saved = last_shop_save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->shop, shop().copy);
    // Refused: the copy stays dirty with its entry.
    app.session.dispatch(proto::encode(proto::StaffResult{0, "Only the Owner, Server Admins and Game Masters change the shop."}));
    frames_for(2);
    EXPECT_TRUE(shop().dirty);
    EXPECT_EQ(shop().saving, 0u);
    EXPECT_NE(shop().copy.find_entry(ShopWeapon, ware), nullptr);
    // Saved again and taken: the ShopState that follows is what the clean copy shows.
    click_save();
    ASSERT_EQ(count_of(proto::Msg::StaffShopSave), 2u);
    app.session.dispatch(proto::encode(proto::StaffResult{1, "The shop is saved."}));
    proto::ShopState state;
    state.shop = last_shop_save()->shop;
    app.session.dispatch(proto::encode(state));
    frames_for(2);
    EXPECT_FALSE(shop().dirty);
    EXPECT_EQ(shop().copy, app.session.shop_config());
    EXPECT_FALSE(sale_of(shop().copy, ShopWeapon, ware).listed);
    state.shop.marquee = "A new line";
    app.session.dispatch(proto::encode(state));
    frame();
    EXPECT_EQ(shop().copy.marquee, "A new line");
    // A disconnection ends a save still waiting as not taken.
    click_on_sale();
    click_save();
    ASSERT_NE(shop().saving, 0u);
    app.session.disconnect("gone");
    frame();
    EXPECT_EQ(app.session.shop_save.answered, app.session.shop_save.sent);
    EXPECT_FALSE(app.session.shop_save.ok);
}

TEST_F(EditorFrames, StaffLevelOneSendsNothingWhateverIsClicked) {
    be_staff(1, 2);
    ASSERT_EQ(app.session.staff_level, 1);
    open_tab(TabEvents);
    give_rewards(1);
    frame();
    web.sent.clear();
    sent.clear();
    click_new_event();
    click_rect(kX0, kY1 - 72, kX0 + 145, kY1 - 48);        // Copy
    click_rect(kX0 + 155, kY1 - 72, kX0 + 300, kY1 - 48);  // Delete, twice
    click_rect(kX0 + 155, kY1 - 72, kX0 + 300, kY1 - 48);
    click_save();
    click_undo();
    change_tab(TabRewards);
    click_rect(kX0, kY0 + 32, kX0 + 190, kY0 + 60);
    click_save();
    EXPECT_FALSE(rewards().dirty);
    EXPECT_EQ(rewards().copy.events.size(), 1u);
    EXPECT_EQ(count_calls("POST /v1/staff/rewards"), 0u);
    EXPECT_EQ(count_of(proto::Msg::StaffShopSave), 0u);
}

TEST_F(EditorFrames, OutOfRangeValuesAndShrunkListsAreClampedNeverIndexed) {
    RewardsConfig c = default_rewards_config();
    c.events.clear();
    for (uint32_t i = 0; i < 4; ++i) {
        RewardsConfig::Event e = builtin_event(2, uint64_t(kEditorsNow));
        e.id = i + 1;
        e.theme = 200;
        e.repeat = 9;
        e.drop_box = 77;
        e.quests.resize(1);
        e.quests[0].goal = 99;
        c.events.push_back(e);
    }
    c.quests.resize(30);
    app.session.staff_rewards = StaffRewards{c, uint64_t(kEditorsNow)};
    rewards().requested = true;
    rewards().selected_event = 3;
    open_tab(TabEvents);
    ASSERT_EQ(rewards().selected_event, 3);
    // The service's next configuration holds one event: the clean copy follows and the selection with it.
    c.events.resize(1);
    app.session.staff_rewards->config = c;
    frames_for(2);
    EXPECT_EQ(rewards().selected_event, 0);
    rewards().selected_event = 99;
    rewards().template_theme = -5;
    frame();
    EXPECT_EQ(rewards().selected_event, 0);
    change_tab(TabRewards);
    struct Page {
        int page, box, pool;
    };
    for (const Page& p : {Page{0, 42, 0}, Page{3, 0, 7}, Page{9, -3, -1}, Page{-2, 0, 0}}) {
        rewards().rewards_page = p.page;
        rewards().selected_box = p.box;
        rewards().pool_page = p.pool;
        frames_for(2);
    }
    rewards().rewards_page = 3;
    rewards().pool_page = 7;
    frame();
    EXPECT_EQ(rewards().pool_page, 2);  // 30 quests: three pages
    change_tab(TabShop);
    shop().category = 9;
    shop().selected_ware = 40000;
    shop().search = "AK";
    frames_for(2);
    EXPECT_EQ(shop().category, 3);
    for (int page : {4, 9, 2}) {
        shop().shop_page = page;
        shop().selected_capsule = 99;
        shop().selected_bag = 99;
        frames_for(2);
    }
    EXPECT_LT(shop().selected_capsule, int(shop().copy.capsules.size()));
    EXPECT_FALSE(shop().dirty);
    EXPECT_FALSE(rewards().dirty);
}

}  // namespace
}  // namespace lkv
