/*
 * Checks the rewards configuration from four sides: the JSON round trip, the refusal of malformed
 * JSON, the limits that normalize() enforces, and the words shown for quests and prizes. Most JSON
 * tests start from text, parse it and compare whole records with ==. busy_rewards() supplies a
 * configuration that differs from the defaults, so a reader that resets or loses something is
 * noticed.
 */
#include "Game/Rules/rewards.h"

#include <gtest/gtest.h>

#include "Game/Rules/sprays.h"

namespace lkv {
namespace {

using Prize = RewardsConfig::Prize;
using Quest = RewardsConfig::Quest;

// Adds to the defaults in boxes, quests and events, then normalises, so that comparisons start
// from a clean record. Indexing boxes 2 and 3 needs the default table to hold at least four.
RewardsConfig busy_rewards() {
    RewardsConfig c = default_rewards_config();
    c.boxes[2].prizes.push_back({RewardsConfig::PrizeBox, 3, 2, 2, "duffle_c"});
    c.boxes[3].prizes.push_back({RewardsConfig::PrizePart, 7, 30, 30, "Delta Helmet"});
    c.quests.push_back({77, 14, 12, 900, 100, 3, "Twelve with the big guns"});
    c.quests_a_day = 4;
    c.day_starts = 6;
    RewardsConfig::Event e = builtin_event(1, 1704067200);
    e.id = 12;
    // The quotes must be escaped on writing and restored on reading for the round trip to hold.
    e.banner = "Snow \"falls\" # on every map";
    c.events.push_back(e);
    c.events.push_back(builtin_event(8, 1704067200));
    c.normalize();
    return c;
}

TEST(Rewards, JsonRoundTripsExactly) {
    for (const RewardsConfig& c : {default_rewards_config(), busy_rewards()}) {
        const std::string text = rewards_to_json(c).dump();
        eng::json::Value v;
        ASSERT_TRUE(eng::json::parse(text, v));
        RewardsConfig back;
        // A value the reader has to replace: busy_rewards() carries 4 here.
        back.quests_a_day = 1;
        std::string error;
        ASSERT_TRUE(rewards_from_json(v, back, &error)) << error;
        RewardsConfig normal = c;
        normal.normalize();
        EXPECT_EQ(back, normal);
        // Comparing the texts as well catches a difference in what is written that == might not
        // show.
        EXPECT_EQ(rewards_to_json(back).dump(), rewards_to_json(normal).dump());
    }
    const std::string text = rewards_to_json(busy_rewards()).dump();
    // The first text is the quest's own; the second is worded from goal 0 and target 20, as that
    // quest has no text.
    EXPECT_NE(text.find("\"shown\":\"Twelve with the big guns\""), std::string::npos);
    EXPECT_NE(text.find("\"shown\":\"Get 20 kills\""), std::string::npos);
}

TEST(Rewards, ReaderRefusesWrongKindsAndKeepsTheRecord) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // Each row breaks one thing, from the whole value down to a field three levels deep. The
    // reason names the innermost key, and nothing is converted: "3" is not a number and 1 is not
    // true.
    const Case cases[] = {
        {"[1]", "The rewards are not a JSON object."},
        {"{\"boxes\":5}", "\"boxes\" is not a list."},
        {"{\"boxes\":[{\"prizes\":[{\"match\":3}]}]}", "\"match\" is not a text."},
        {"{\"play\":[{\"minutes\":\"ten\"}]}", "\"minutes\" is not a number."},
        {"{\"week\":[true]}", "\"week\" holds something other than objects."},
        {"{\"quests_a_day\":\"3\"}", "\"quests_a_day\" is not a number."},
        {"{\"events\":[{\"enabled\":1}]}", "\"enabled\" is not true or false."},
        {"{\"events\":[{\"quests\":[{\"text\":[]}]}]}", "\"text\" is not a text."},
    };
    for (const Case& c : cases) {
        eng::json::Value v;
        ASSERT_TRUE(eng::json::parse(c.json, v)) << c.json;
        RewardsConfig config = busy_rewards();
        // The copy shows that a refused read changes nothing, even where the fault sits deep
        // inside a list.
        const RewardsConfig before = config;
        std::string error;
        EXPECT_FALSE(rewards_from_json(v, config, &error)) << c.json;
        EXPECT_EQ(error, c.reason) << c.json;
        EXPECT_EQ(config, before) << c.json;
    }
}

TEST(Rewards, MissingKeysTakeDefaults) {
    eng::json::Value v;
    ASSERT_TRUE(eng::json::parse("{\"quests_a_day\":2}", v));
    // Starts from a bare RewardsConfig, so the values expected below must come from
    // default_rewards_config() and not from the target.
    RewardsConfig c;
    ASSERT_TRUE(rewards_from_json(v, c));
    RewardsConfig want = default_rewards_config();
    want.quests_a_day = 2;
    want.normalize();
    EXPECT_EQ(c, want);
}

// Breaks many limits in one configuration, normalises once and then checks each result.
TEST(Rewards, NormalisingHoldsEveryLimit) {
    RewardsConfig c;
    // Box 12 is out of range and must go. Box 2 comes twice: the first table wins although it is
    // empty, and is then given a single 500 SP prize.
    c.boxes = {{12, {{0, 1, 1, 1, ""}}}, {2, {}}, {2, {{1, 1, 9, 9, ""}}}};
    RewardsConfig::Box big;
    big.box = 5;
    // Twenty prizes are cut to 16. Kind 9 becomes SP, weight 0 becomes 1, 5000000 is held to
    // 1000000 and the 100 letters to 80.
    for (int i = 0; i < 20; ++i) big.prizes.push_back({9, 0, 5000000, 5000000, std::string(100, 'w')});
    // These three show that the limit on lo depends on the kind: 400 boost days become 365 and 30
    // boxes become 10. An unknown box code turns into "gift", a known one stays.
    big.prizes[1] = {RewardsConfig::PrizeBoost, 5000, 400, 1000, ""};
    big.prizes[2] = {RewardsConfig::PrizeBox, 1, 30, 30, "nope"};
    big.prizes[3] = {RewardsConfig::PrizeBox, 1, 1, 1, "duffle_b"};
    c.boxes.push_back(big);
    // Minutes run 2000, 1900 and so on down to 1300, the last then set to 1. The list is cut to
    // six before it is sorted: otherwise the 1-minute step would come first. The kept ones, 2000
    // to 1500, all end at 1440.
    for (int i = 0; i < 8; ++i) c.play.push_back({static_cast<uint16_t>(2000 - 100 * i), 200000, 12});
    c.play[7].minutes = 1;
    // Only the first day is given; the other six are filled from the default week.
    c.week = {{50, 3}};
    for (int i = 0; i < 50; ++i) c.quests.push_back({static_cast<uint16_t>(i), 20, 0, 500000, 500000, 0, ""});
    // Out-of-range values are not all treated alike: 9 quests are held to 5, while box 10 becomes
    // kNone and hour 24 becomes 0.
    c.quests_a_day = 9;
    c.all_quests_box = 10;
    c.day_starts = 24;
    c.normalize();

    ASSERT_EQ(c.boxes.size(), 10u);
    for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(c.boxes[i].box, i);
    ASSERT_EQ(c.boxes[2].prizes.size(), 1u);  // the first table of box 2; it was empty
    EXPECT_EQ(c.boxes[2].prizes[0], (Prize{RewardsConfig::PrizeSp, 1, 500, 500, ""}));
    const auto& p = c.boxes[5].prizes;
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(p[0].kind, RewardsConfig::PrizeSp);  // kind 9
    EXPECT_EQ(p[0].weight, 1);
    EXPECT_EQ(p[0].lo, 1000000u);
    EXPECT_EQ(p[0].match.size(), 80u);
    EXPECT_EQ(p[1].weight, 1000);
    EXPECT_EQ(p[1].lo, 365u);  // boost days
    EXPECT_EQ(p[2].lo, 10u);   // boxes
    EXPECT_EQ(p[2].match, "gift");
    EXPECT_EQ(p[3].match, "duffle_b");
    ASSERT_EQ(c.play.size(), 6u);
    EXPECT_EQ(c.play[0].minutes, 1440u - 0);  // 1500 held to 1440 sorts first of the kept six
    for (size_t i = 1; i < c.play.size(); ++i) EXPECT_LE(c.play[i - 1].minutes, c.play[i].minutes);
    EXPECT_EQ(c.play[0].sp, 100000u);
    EXPECT_EQ(c.play[0].box, RewardsConfig::kNone);
    ASSERT_EQ(c.week.size(), 7u);
    EXPECT_EQ(c.week[0].sp, 50u);
    EXPECT_EQ(c.week[0].box, 3);
    EXPECT_EQ(c.week[6], default_rewards_config().week[6]);
    EXPECT_EQ(c.quests.size(), 48u);
    EXPECT_EQ(c.quests[0].goal, 0);
    EXPECT_EQ(c.quests[0].target, 1);
    EXPECT_EQ(c.quests[0].sp, 100000u);
    EXPECT_EQ(c.quests[0].weight, 1);
    EXPECT_EQ(c.quests_a_day, 5);
    EXPECT_EQ(c.all_quests_box, RewardsConfig::kNone);
    EXPECT_EQ(c.day_starts, 0);

    // A second pass must change nothing, so already cleaned records can be normalised again
    // freely.
    RewardsConfig again = c;
    again.normalize();
    EXPECT_EQ(again, c);
}

TEST(Rewards, LenientBoxAndQuestReaders) {
    struct Case {
        const char* json;
        Quest want;
    };
    // An empty object and a value that is no object both give the default quest. In the last row
    // 70000 is held to 65535, 12.7 loses its fraction and the goal of the wrong kind stays 0.
    const Case cases[] = {
        {"{}", {0, 0, 1, 0, 0, 10, ""}},
        {"5", {0, 0, 1, 0, 0, 10, ""}},
        {"{\"id\":70000,\"goal\":\"x\",\"target\":-4,\"sp\":12.7,\"weight\":3,\"text\":\"Go\"}", {65535, 0, 1, 12, 0, 3, "Go"}},
    };
    for (const Case& c : cases) {
        eng::json::Value v;
        ASSERT_TRUE(eng::json::parse(c.json, v));
        EXPECT_EQ(quest_from_json(v), c.want) << c.json;
    }
    eng::json::Value v;
    // The 7 between the prizes is skipped, so two remain; the text given as weight leaves the
    // default of 1.
    ASSERT_TRUE(eng::json::parse("{\"box\":3,\"prizes\":[{\"kind\":2},7,{\"weight\":\"x\",\"match\":\"m\"}]}", v));
    const RewardsConfig::Box b = box_from_json(v);
    EXPECT_EQ(b.box, 3);
    ASSERT_EQ(b.prizes.size(), 2u);
    EXPECT_EQ(b.prizes[0], (Prize{2, 1, 0, 0, ""}));
    EXPECT_EQ(b.prizes[1], (Prize{0, 1, 0, 0, "m"}));
}

TEST(Rewards, Words) {
    struct QuestCase {
        Quest q;
        const char* want;
    };
    // The values are id, goal, target, sp, xp, weight and text. A target of 1 takes the singular,
    // and a quest's own text replaces the built wording.
    const QuestCase quests[] = {
        {{1, 0, 20, 0, 0, 10, ""}, "Get 20 kills"},
        {{1, 0, 1, 0, 0, 10, ""}, "Get 1 kill"},
        {{1, 1, 1, 0, 0, 10, ""}, "Win 1 match"},
        {{1, 1, 3, 0, 0, 10, ""}, "Win 3 matches"},
        {{1, 14, 5, 0, 0, 10, ""}, "Get 5 machine gun kills"},
        {{1, 3, 5, 0, 0, 10, "Own words"}, "Own words"},
    };
    for (const QuestCase& c : quests) EXPECT_EQ(quest_text(c.q), c.want);
    EXPECT_STREQ(quest_goal_name(0), "Kills");
    EXPECT_STREQ(quest_goal_name(14), "Machine gun kills");
    // 14 is the last goal with a name; one past it must give "?" and not read beyond the names.
    EXPECT_STREQ(quest_goal_name(15), "?");

    struct PrizeCase {
        Prize p;
        std::string want;
    };
    // The values are kind, weight, lo, hi and match. What lo and hi mean depends on the kind: a
    // range for XP, days for a boost, and for kind 4 the highest weapon price and the SP paid
    // instead when all are owned.
    const PrizeCase prizes[] = {
        {{0, 1, 500, 500, ""}, "500 SP"},
        {{1, 1, 100, 300, ""}, "100 - 300 XP"},
        {{2, 1, 7, 7, ""}, "A boost, 7 days"},
        {{2, 1, 1, 1, "SP Booster"}, "SP Booster, 1 day"},
        {{3, 1, 0, 0, "Delta Helmet"}, "Delta Helmet, for good"},
        {{4, 1, 30000, 2000, ""}, "A weapon worth up to 30000 SP (2000 SP if you own them all)"},
        {{4, 1, 0, 0, ""}, "A weapon"},
        {{5, 1, 1, 1, "duffle_a"}, box_info(0).name},
        {{5, 1, 3, 3, "gift"}, std::string("3 x ") + box_info(4).name},
    };
    for (const PrizeCase& c : prizes) EXPECT_EQ(describe_prize(c.p), c.want);
}

}  // namespace
}  // namespace lkv
