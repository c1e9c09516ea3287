// The persistent forms of the shop and the rewards, member by member: every member's name and
// form pinned in a written text, and every member of the JSON texts turned wrong, negative or
// missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Game/Rules/rewards.h"
#include "Game/Rules/shop_io.h"

namespace lkv {
namespace {

using eng::json::Value;

// The values lie within the limits that normalize() sets, so reading them back changes no member
// given here. The lists stay short on purpose: one box and two days, which the reader's
// normalising fills up.
RewardsConfig every_field_rewards() {
    RewardsConfig c;
    c.boxes = {{4, {{RewardsConfig::PrizePart, 7, 30, 40, "Delta Helmet"}, {RewardsConfig::PrizeXp, 2, 5, 9, ""}}}};
    c.play = {{45, 300, 2}};
    c.week = {{150, 1}, {0, RewardsConfig::kNone}};
    // The second quest has no text of its own, so its written "shown" must come from the goal and
    // target: goal 0 with target 20 gives "Get 20 kills".
    c.quests = {{77, 14, 12, 900, 100, 3, "Twelve with the big guns"}, {5, 0, 20, 1, 2, 4, ""}};
    c.quests_a_day = 4;
    c.all_quests_sp = 2500;
    c.all_quests_box = 6;
    c.day_starts = 7;
    // The end, 5000000000, is above 4294967295, so a reader or writer that cut times to 32 bits
    // would fail the comparison. The flag is false because a missing one reads as true.
    c.events = {{12, "Snow", "Snow \"falls\"", 1, RewardsConfig::EveryYear, 1704067200, 5000000000, 150, 200, 3, 25,
                 500, {{9, 2, 3, 10, 20, 5, "Win three"}}, false}};
    return c;
}

// Sample shop used for both the JSON and the cfg form. It holds a capsule priced 0 and a bag
// priced 8000, and both states of the flags, so a member left at its default or swapped with a
// neighbour shows up.
ShopConfig every_field_shop() {
    ShopConfig c;
    c.marquee = "Tonight";
    c.coin_price = 2500;
    c.gift_discount = 15;
    // Item 0xFFFB pins how each form writes a high 16-bit number: the JSON text has -5 (65531 -
    // 65536), the cfg text has 65531, and both must read back as the same item.
    c.entries = {{0, 0xFFFB, false, false, {{7, 1800}, {0, 19000}}}, {2, 2001, true, true, {{30, 3500}}}};
    c.capsules = {{1000, "Server Capsule", "capsule_b_lb.bmp", 3, false, {{0, 0xFFFB, 7, 0, 0, 10}, {3, 0, 0, 1000, 3000, 30}}, 0}};
    c.bags = {{7, "Duffle", "dufflebag_a_lb.bmp", 1, true, {{2, 7, 1, 0, 0, 20}}, 8000}};
    return c;
}

// Parses and reads a JSON text, as the configuration readers take it.
template <class T>
auto from_text(bool (*from_json)(const Value&, T&, std::string*)) {
    // The lambda has the same call shape as read_shop_cfg, so expect_written_as can take either. A
    // text that does not parse returns false before from_json sees the value, with the parser's
    // reason in error.
    return [from_json](std::string_view text, T& record, std::string* error) {
        Value v;
        return eng::json::parse(text, v, error) && from_json(v, record, error);
    };
}

// The record is written as the golden text, which reads back as the record normalised.
template <class T, class Read>
void expect_written_as(const T& record, const std::string& text, std::string_view golden, Read read) {
    // A mismatch here does not end the check, so the reading below is still tried. That reading
    // starts from the golden text and not from the written one, which keeps the two directions
    // independent.
    EXPECT_EQ(text, golden);
    T back;
    std::string error;
    // This has to stop the function: after a refusal, back holds no record worth comparing.
    ASSERT_TRUE(read(text, back, &error)) << error;
    // The readers normalise what they read, while the record was written as it stood. The expected
    // side therefore needs the same treatment, on a copy because the record is const.
    T normal = record;
    normal.normalize();
    EXPECT_EQ(back, normal);
}

// A member of an object or an element of a list, as the indices that lead to it.
using Path = std::vector<size_t>;

// Follows the first depth indices of the path: depth 0 gives v itself, path.size() - 1 the parent,
// path.size() the place itself. In the rewards document {0, 0, 1, 0, 4} leads through "boxes", its
// first box, "prizes" and the first prize to "match". The reference points into v, so adding or
// erasing members there can invalidate it.
Value& at(Value& v, const Path& path, size_t depth) {
    Value* p = &v;
    for (size_t i = 0; i < depth; ++i) p = p->is_object() ? &p->members[path[i]].value : &p->elements[path[i]];
    return *p;
}

// Walks depth first and records a place before the places inside it. The one path in here is
// extended before the descent and shortened after it, so each recorded copy holds exactly the
// indices from the root. Numbers, texts and flags have n = 0, which ends the recursion.
void collect(const Value& v, Path& here, std::vector<Path>& out) {
    const size_t n = v.is_object() ? v.members.size() : v.is_array() ? v.elements.size() : 0;
    for (size_t i = 0; i < n; ++i) {
        here.push_back(i);
        out.push_back(here);
        collect(v.is_object() ? v.members[i].value : v.elements[i], here, out);
        here.pop_back();
    }
}

// The root itself is not listed, so each path has at least one index and callers may take
// path.size() - 1 as the parent's depth.
std::vector<Path> every_place(const Value& v) {
    std::vector<Path> out;
    Path here;
    collect(v, here, out);
    return out;
}

// The key of the member at the path, or of the list the element at the path stands in.
std::string key_of(Value& doc, const Path& path) {
    // Climbs from the innermost parent until one is an object. For path {0, 0}, the first box, the
    // parent is a list, so the next step up finds the root object and gives "boxes".
    for (size_t depth = path.size(); depth > 0; --depth) {
        Value& parent = at(doc, path, depth - 1);
        if (parent.is_object()) return parent.members[path[depth - 1]].key;
    }
    return {};
}

// Gives a value of another kind than v, so that a strict reader has to refuse it. A flag becomes
// the number 1, which also pins that numbers are not taken for true or false.
Value wrong_kind(const Value& v) {
    switch (v.kind) {
        case Value::Number: return Value("x");
        case Value::String: return Value(5);
        case Value::Bool: return Value(1);
        case Value::Array: return Value::object();
        default: return Value(5);  // an element of a list of objects
    }
}

// The reason expected once v has been replaced by wrong_kind(v). It depends on the kind that
// belongs in the place, not on the replacement, so the cases here must stay in step with those of
// wrong_kind.
std::string refusal(const Value& v, const std::string& key) {
    switch (v.kind) {
        case Value::Number: return "\"" + key + "\" is not a number.";
        case Value::String: return "\"" + key + "\" is not a text.";
        case Value::Bool: return "\"" + key + "\" is not true or false.";
        case Value::Array: return "\"" + key + "\" is not a list.";
        default: return "\"" + key + "\" holds something other than objects.";
    }
}

// Works on a copy and leaves doc as it was. The path must not be empty, since the root has no
// parent to be erased from. Elements after an erased one move down by one index, so other paths
// into doc need not fit the result.
Value without(const Value& doc, const Path& path) {
    Value out = doc;
    Value& parent = at(out, path, path.size() - 1);
    const auto i = static_cast<std::ptrdiff_t>(path.back());
    if (parent.is_object()) {
        parent.members.erase(parent.members.begin() + i);
    } else {
        parent.elements.erase(parent.elements.begin() + i);
    }
    return out;
}

// A reader under test: the text it reads the document as, or "refused: " and its reason.
using Read = std::function<std::string(const Value&)>;

bool among(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// What a strict reader makes of a document: the record written again, or its refusal.
template <class T>
Read strict(bool (*from_json)(const Value&, T&, std::string*), Value (*to_json)(const T&)) {
    // Returning text lets one comparison cover both outcomes, and the "refused: " prefix keeps a
    // reason from being mistaken for a written record. Two documents count as read alike when
    // their records are written alike.
    return [from_json, to_json](const Value& v) {
        T record;
        std::string error;
        return from_json(v, record, &error) ? to_json(record).dump() : "refused: " + error;
    };
}

// Every member of the strict form refused by name when of the wrong kind (written-only members
// ignored), and every unsigned number read as missing when negative.
void check_every_member(const Value& doc, const Read& read, const std::vector<std::string>& written_only,
                        const std::vector<std::string>& signed_numbers) {
    // One copy is changed in a single place at a time and put back at the end of each round. Its
    // shape thus matches doc whenever a new path is used, and each reading meets exactly one wrong
    // value.
    Value probe = doc;
    for (const Path& path : every_place(doc)) {
        const std::string key = key_of(probe, path);
        // An element of a list borrows the list's key, so the key alone does not tell the two
        // apart. The exceptions by name and the negative check apply to members of objects only.
        const bool member = at(probe, path, path.size() - 1).is_object();
        // This has to be a copy: the next assignment overwrites the place, and the original is
        // needed for the expected reason and for the restoring.
        const Value was = at(probe, path, path.size());
        const bool ignored = member && among(written_only, key);
        at(probe, path, path.size()) = wrong_kind(was);
        // A written-only member must make no difference, so its document reads like the untouched
        // one. Anything else must be refused with the reason that fits the original kind and names
        // the key.
        EXPECT_EQ(read(probe), ignored ? read(doc) : "refused: " + refusal(was, key)) << key;
        if (member && was.is_number() && !among(signed_numbers, key)) {
            // A negative number is of the right kind and so is not refused. It must give the same
            // record as a document without the member, which is the default and not a wrapped huge
            // value.
            at(probe, path, path.size()) = Value(-1);
            EXPECT_EQ(read(probe), read(without(doc, path))) << key;
        }
        at(probe, path, path.size()) = was;
    }
}

// Lenient forms: any member of the wrong kind, or element of a list that is not an object, reads
// as if it were missing.
void check_lenient(const Value& doc, const Read& read) {
    // No refusal is expected here, so each damaged document is compared with one that lacks the
    // place altogether. A quest's "target" of "x", for example, must read like a quest without
    // "target", and a prize replaced by 5 like a shorter list.
    Value probe = doc;
    for (const Path& path : every_place(doc)) {
        const Value was = at(probe, path, path.size());
        at(probe, path, path.size()) = wrong_kind(was);
        EXPECT_EQ(read(probe), read(without(doc, path))) << key_of(probe, path);
        at(probe, path, path.size()) = was;
    }
}

TEST(ShopRewardsJson, RewardsMembersAreNamedAndWrittenSo) {
    const auto c = every_field_rewards();
    // The record is written without normalising, so the golden text has one box and two days,
    // although reading it back yields the full set and a whole week.
    expect_written_as(c, rewards_to_json(c).dump(),
                      "{\"boxes\":[{\"box\":4,\"prizes\":[{\"kind\":3,\"weight\":7,\"lo\":30,\"hi\":40,\"match\":\"Delta Helmet\"},"
                      "{\"kind\":1,\"weight\":2,\"lo\":5,\"hi\":9,\"match\":\"\"}]}],"
                      "\"play\":[{\"minutes\":45,\"sp\":300,\"box\":2}],"
                      "\"week\":[{\"sp\":150,\"box\":1},{\"sp\":0,\"box\":255}],"
                      "\"quests\":[{\"id\":77,\"goal\":14,\"target\":12,\"sp\":900,\"xp\":100,\"weight\":3,"
                      "\"text\":\"Twelve with the big guns\",\"shown\":\"Twelve with the big guns\"},"
                      "{\"id\":5,\"goal\":0,\"target\":20,\"sp\":1,\"xp\":2,\"weight\":4,\"text\":\"\",\"shown\":\"Get 20 kills\"}],"
                      "\"quests_a_day\":4,\"all_quests_sp\":2500,\"all_quests_box\":6,\"day_starts\":7,"
                      "\"events\":[{\"id\":12,\"name\":\"Snow\",\"banner\":\"Snow \\\"falls\\\"\",\"theme\":1,\"repeat\":2,"
                      "\"start\":1704067200,\"end\":5000000000,\"sp_pct\":150,\"xp_pct\":200,\"drop_box\":3,"
                      "\"drop_permille\":25,\"sign_in_sp\":500,\"quests\":[{\"id\":9,\"goal\":2,\"target\":3,\"sp\":10,"
                      "\"xp\":20,\"weight\":5,\"text\":\"Win three\",\"shown\":\"Win three\"}],\"enabled\":false}]}",
                      from_text(rewards_from_json));
}

TEST(ShopRewardsJson, ShopMembersAreNamedAndWrittenSo) {
    const auto c = every_field_shop();
    // Kinds are pinned as numbers and a bag's or capsule's "price" comes before "listed", unlike
    // the order of the initialiser above. Changing a name, the order or a number's form here
    // changes what is already stored.
    expect_written_as(c, shop_to_json(c).dump(),
                      "{\"entries\":[{\"kind\":0,\"item\":-5,\"listed\":false,\"giftable\":false,"
                      "\"offers\":[{\"days\":7,\"price\":1800},{\"days\":0,\"price\":19000}]},"
                      "{\"kind\":2,\"item\":2001,\"listed\":true,\"giftable\":true,\"offers\":[{\"days\":30,\"price\":3500}]}],"
                      "\"marquee\":\"Tonight\",\"coin_price\":2500,\"gift_discount\":15,"
                      "\"capsules\":[{\"id\":1000,\"name\":\"Server Capsule\",\"picture\":\"capsule_b_lb.bmp\",\"coins\":3,"
                      "\"price\":0,\"listed\":false,\"prizes\":[{\"kind\":0,\"item\":-5,\"days\":7,\"lo\":0,\"hi\":0,\"weight\":10},"
                      "{\"kind\":3,\"item\":0,\"days\":0,\"lo\":1000,\"hi\":3000,\"weight\":30}]}],"
                      "\"bags\":[{\"id\":7,\"name\":\"Duffle\",\"picture\":\"dufflebag_a_lb.bmp\",\"coins\":1,\"price\":8000,"
                      "\"listed\":true,\"prizes\":[{\"kind\":2,\"item\":7,\"days\":1,\"lo\":0,\"hi\":0,\"weight\":20}]}]}",
                      from_text(shop_from_json));
}

TEST(ShopRewardsJson, EveryRewardsMemberIsReadByItsName) {
    Value doc;
    // Going through text gives the kinds of value that the parser makes, not those the writer
    // happened to build.
    ASSERT_TRUE(eng::json::parse(rewards_to_json(every_field_rewards()).dump(), doc));
    // "shown" is worked out from the quest when it is written and is not read back, so a wrong one
    // must be ignored. No number in the rewards may be negative, hence the empty second list.
    check_every_member(doc, strict(rewards_from_json, rewards_to_json), {"shown"}, {});
    // The one quest is put into an otherwise default configuration just to get it written as text.
    // Nothing normalises it on the way, so a difference comes from quest_from_json itself.
    check_lenient(doc.get("quests").at(0), [](const Value& v) {
        RewardsConfig c;
        c.quests = {quest_from_json(v)};
        return rewards_to_json(c).dump();
    });
    // The same for a box table, whose prizes are reached too, because the walk goes down into the
    // list inside the box.
    check_lenient(doc.get("boxes").at(0), [](const Value& v) {
        RewardsConfig c;
        c.boxes = {box_from_json(v)};
        return rewards_to_json(c).dump();
    });
}

TEST(ShopRewardsJson, EveryShopMemberIsReadByItsName) {
    Value doc;
    ASSERT_TRUE(eng::json::parse(shop_to_json(every_field_shop()).dump(), doc));
    // "item" is left out of the negative check because the JSON form uses negative items, such as
    // the -5 for 0xFFFB. It is still checked for the wrong kind.
    check_every_member(doc, strict(shop_from_json, shop_to_json), {}, {"item"});
}

TEST(ShopCfg, EveryKeyIsNamedAndWrittenSo) {
    const auto c = every_field_shop();
    // In this form a [prize] belongs to the [capsule] or [bag] before it, and the counts at the
    // top cover entries, capsules and bags but not prizes. Offers share one line as days:price
    // pairs, and lines end in CRLF.
    expect_written_as(c, write_shop_cfg(c),
                      "# The game server's shop: what it sells beyond the catalog, its capsules and bags.\r\n"
                      "# Rewritten whole by the server; staff change it in the game.\r\n"
                      "marquee = Tonight\r\ncoin_price = 2500\r\ngift_discount = 15\r\nentries = 2\r\ncapsules = 1\r\nbags = 1\r\n\r\n"
                      "[entry]\r\nkind = 0\r\nitem = 65531\r\nlisted = false\r\ngiftable = false\r\noffers = 7:1800, 0:19000\r\n\r\n"
                      "[entry]\r\nkind = 2\r\nitem = 2001\r\nlisted = true\r\ngiftable = true\r\noffers = 30:3500\r\n\r\n"
                      "[capsule]\r\nid = 1000\r\nname = Server Capsule\r\npicture = capsule_b_lb.bmp\r\ncoins = 3\r\nprice = 0\r\nlisted = false\r\n\r\n"
                      "[prize]\r\nkind = 0\r\nitem = 65531\r\ndays = 7\r\nlo = 0\r\nhi = 0\r\nweight = 10\r\n\r\n"
                      "[prize]\r\nkind = 3\r\nitem = 0\r\ndays = 0\r\nlo = 1000\r\nhi = 3000\r\nweight = 30\r\n\r\n"
                      "[bag]\r\nid = 7\r\nname = Duffle\r\npicture = dufflebag_a_lb.bmp\r\ncoins = 1\r\nprice = 8000\r\nlisted = true\r\n\r\n"
                      "[prize]\r\nkind = 2\r\nitem = 7\r\ndays = 1\r\nlo = 0\r\nhi = 0\r\nweight = 20\r\n",
                      read_shop_cfg);
}

// A refusal inside one object of a list ends the reading; later objects do not overwrite the reason.
TEST(ShopRewardsJson, TheFirstRefusalIsTheReason) {
    Value doc;
    // Three members are wrong: "match" in the first prize, "kind" in the second and "day_starts"
    // after the list. Only the first may be named, so the stop has to pass from the prize through
    // the box to the whole document.
    ASSERT_TRUE(eng::json::parse("{\"boxes\":[{\"prizes\":[{\"match\":3},{\"kind\":\"x\"}]}],\"day_starts\":\"x\"}", doc));
    RewardsConfig r;
    std::string error;
    EXPECT_FALSE(rewards_from_json(doc, r, &error));
    EXPECT_EQ(error, "\"match\" is not a text.");
    // Here the refusal lies two lists deep, in a quest of the first event, and a wrong "name"
    // follows in the second event. The error string still holds the earlier reason, so it must be
    // replaced.
    ASSERT_TRUE(eng::json::parse("{\"events\":[{\"quests\":[{\"id\":[]}]},{\"name\":7}]}", doc));
    EXPECT_FALSE(rewards_from_json(doc, r, &error));
    EXPECT_EQ(error, "\"id\" is not a number.");
}

TEST(ShopRewardsJson, EmptyObjectsReadAsTheDefaults) {
    Value doc;
    ASSERT_TRUE(eng::json::parse(
        "{\"play\":[{}],\"week\":[{}],\"quests\":[{}],\"events\":[{\"quests\":[{}]}]}", doc));
    RewardsConfig r;
    ASSERT_TRUE(rewards_from_json(doc, r));
    EXPECT_EQ(r.play, (std::vector<RewardsConfig::PlayStep>{{30, 0, RewardsConfig::kNone}}));
    // Only the first day comes from the document. The reader's normalising adds the other six from
    // the built-in week, so the whole list is not compared.
    EXPECT_EQ(r.week[0], (RewardsConfig::Day{0, RewardsConfig::kNone}));
    // The defaults that are not zero are the target of 1 and the weight of 10. The same quest is
    // expected in the list of quests and inside the event.
    const RewardsConfig::Quest quest{0, 0, 1, 0, 0, 10, ""};
    EXPECT_EQ(r.quests, std::vector<RewardsConfig::Quest>{quest});
    ASSERT_EQ(r.events.size(), 1u);
    const RewardsConfig::Event& e = r.events[0];
    EXPECT_EQ(std::tie(e.id, e.name, e.banner, e.theme, e.repeat, e.start, e.end),
              std::make_tuple(0u, std::string(), std::string(), uint8_t{0}, uint8_t{0}, uint64_t{0}, uint64_t{0}));
    // Percentages default to 100, which leaves amounts as they are, and an event without the flag
    // is enabled.
    EXPECT_EQ(std::tie(e.sp_pct, e.xp_pct, e.drop_box, e.drop_permille, e.sign_in_sp, e.enabled),
              std::make_tuple(uint16_t{100}, uint16_t{100}, RewardsConfig::kNone, uint16_t{0}, 0u, true));
    EXPECT_EQ(e.quests, std::vector<RewardsConfig::Quest>{quest});

    ASSERT_TRUE(eng::json::parse("{\"entries\":[{\"offers\":[{}]}],\"bags\":[{\"prizes\":[{}]}]}", doc));
    ShopConfig s;
    ASSERT_TRUE(shop_from_json(doc, s));
    EXPECT_EQ(s.marquee, "");
    // The document has no "coin_price", and the default is 3000 and not zero. The entry, offer,
    // bag and prize below are empty objects, so their values too are the defaults after reading.
    EXPECT_EQ(s.coin_price, 3000u);
    EXPECT_EQ(s.gift_discount, 0);
    EXPECT_TRUE(s.capsules.empty());
    EXPECT_EQ(s.entries, (std::vector<ShopConfig::Entry>{{0, 0, true, true, {{0, 0}}}}));
    ASSERT_EQ(s.bags.size(), 1u);
    const ShopConfig::Capsule& b = s.bags[0];
    EXPECT_EQ(std::tie(b.coins, b.listed), std::make_tuple(uint8_t{1}, true));
    EXPECT_EQ(b.prizes, (std::vector<ShopConfig::Prize>{{0, 0, 0, 0, 0, 1}}));
}

}  // namespace
}  // namespace lkv
