// The inventory's mending price against the table the stand-in web service charges by
// (Tools/webstub/mend_prices.json): one rule on both sides.
#include <gtest/gtest.h>

#include <filesystem>

#include "Engine/Core/files.h"
#include "Engine/Core/json.h"
#include "Game/Client/Session/session.h"
#include "Game/Rules/sale.h"
#include "Game/Rules/weapons.h"

namespace lkv {
namespace {

// For each row of the table a new Session owns one weapon for good, in the row's condition. The
// full price is compared first and the mending cost second, so a wrong base price shows up as
// itself.
TEST(MendPrice, TheShopShowsWhatTheServiceCharges) {
    // Found from this source file's own path, so the folder the test is started from does not
    // matter.
    const auto table = std::filesystem::path(__FILE__).parent_path() / "../../../Tools/webstub/mend_prices.json";
    const std::optional<std::string> text = eng::fs::read_text(table);
    ASSERT_TRUE(text) << table;
    eng::json::Value doc;
    ASSERT_TRUE(eng::json::parse(*text, doc));
    const eng::json::Value& cases = doc.get("cases");
    // An empty list would let the loop pass without checking anything.
    ASSERT_GT(cases.size(), 0u);
    for (size_t i = 0; i < cases.size(); ++i) {
        const eng::json::Value& c = cases.at(i);
        const std::string code = c.get("weapon").as_string();
        SCOPED_TRACE(code + " at " + std::to_string(c.get("condition").as_uint()) + "%");
        const WeaponDef* w = weapon_by_code(code);
        ASSERT_NE(w, nullptr);
        Session s;
        EXPECT_EQ(for_good_price(s.shop_config(), ShopWeapon, w->wire_number()), c.get("price").as_uint());
        s.owned_weapons = {w->wire_number()};
        // The condition is narrowed to a byte, so the table's percentages have to stay within 255.
        s.weapon_terms = {{w->wire_number(), proto::kForGood, static_cast<uint8_t>(c.get("condition").as_uint())}};
        EXPECT_EQ(s.mend_price(w->wire_number()), c.get("cost").as_uint());
    }
}

}  // namespace
}  // namespace lkv
