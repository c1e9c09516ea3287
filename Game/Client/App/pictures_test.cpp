#include "Game/Client/App/pictures.h"

#include <gtest/gtest.h>

namespace lkv {
namespace {

TEST(Texts, WeaponPictureNameOrder) {
    WeaponDef w;
    w.model = "mine";
    std::vector<std::string> names = weapon_picture_names(w);
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], "kv_a_rifle_mine_lb.tga");
    EXPECT_EQ(names[1], "kv_a_rifle_mine_lb.bmp");
    EXPECT_EQ(names[15], "kv_a_smg_mine_lb.bmp");  // found after fifteen failed names
    w.like = "ak74";  // a pack weapon made like a built-in one shows its picture
    EXPECT_EQ(weapon_picture_names(w)[0], "kv_a_rifle_ak74_lb.tga");
}

}  // namespace
}  // namespace lkv
