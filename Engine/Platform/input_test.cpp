#include "Engine/Platform/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace eng {
namespace {

TEST(KeyNames, NamesAndCodesRoundTrip) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {{65, "A"},        {48, "0"},     {256, "MOUSE1"}, {260, "MOUSE5"},
                          {300, "KEY300"},  {226, "KEY226"}, {162, "LCTRL"}, {17, "CTRL"},
                          {222, "APOSTROPHE"}, {110, "NUMDOT"}, {0, "KEY0"}};
    for (const Case& c : cases) EXPECT_EQ(key_name(c.code), c.name) << c.code;

    // Every name of the table maps back to its own code, and no two names share one.
    std::set<uint32_t> named;
    for (uint32_t code = 1; code <= 260; ++code) {
        std::string name = key_name(code);
        if (name.rfind("KEY", 0) == 0) continue;
        EXPECT_EQ(key_code(name), code) << name;
        named.insert(code);
    }
    EXPECT_EQ(named.size(), 68u + 36u);  // the table plus A-Z and 0-9
}

TEST(KeyNames, ParsingNames) {
    struct Case {
        const char* name;
        uint32_t code;
    };
    const Case cases[] = {{"lctrl", 162}, {"a", 65},    {"key226", 226}, {"KEY", 0},
                          {"F13", 0},     {"", 0},      {"KEY 42", 42},  {"KEY+7x", 7},
                          {"KEYz", 0},    {"mouse3", 258}, {"?", 0},     {"ab", 0}};
    for (const Case& c : cases) EXPECT_EQ(key_code(c.name), c.code) << c.name;
}

TEST(Input, EdgesWithinAndAcrossFrames) {
    Input in;
    // Down and up inside one frame still counts as pressed, though not held.
    in.set_key(65, true);
    in.set_key(65, false);
    EXPECT_TRUE(in.pressed(65));
    EXPECT_FALSE(in.held(65));
    in.end_frame();
    EXPECT_FALSE(in.pressed(65));

    // Held through frames with key repeat: pressed only in the first.
    in.set_key(66, true);
    EXPECT_TRUE(in.pressed(66));
    in.end_frame();
    in.set_key(66, true);  // repeat
    EXPECT_FALSE(in.pressed(66));
    EXPECT_TRUE(in.held(66));

    // release_all keeps what was pressed this frame until the frame ends.
    in.set_key(67, true);
    in.set_mouse_button(0, true);
    in.release_all();
    EXPECT_FALSE(in.held(67));
    EXPECT_FALSE(in.held(66));
    EXPECT_TRUE(in.pressed(67));
    EXPECT_TRUE(in.pressed(256));
    in.end_frame();
    EXPECT_FALSE(in.pressed(67));
}

TEST(Input, FirstPressedPrefersKeysAndLowCodes) {
    Input in;
    EXPECT_EQ(in.first_pressed(), 0u);
    in.set_mouse_button(0, true);
    in.set_key(90, true);
    in.set_key(70, true);
    EXPECT_EQ(in.first_pressed(), 70u);
    in.end_frame();
    in.set_mouse_button(4, false);
    in.set_mouse_button(3, true);
    EXPECT_EQ(in.first_pressed(), 259u);
}

TEST(Input, OutOfRangeCodesChangeNothing) {
    Input in;
    in.set_key(256, true);
    in.set_key(1000, true);
    in.set_mouse_button(5, true);
    Input blank;
    EXPECT_EQ(0, std::memcmp(&in, &blank, sizeof(Input)));
    EXPECT_FALSE(in.held(261));
    EXPECT_FALSE(in.pressed(261));
}

TEST(Input, EndFrameClearsMotion) {
    Input in;
    in.wheel = 2;
    in.mouse_dx = 5;
    in.mouse_dy = -3;
    in.end_frame();
    EXPECT_EQ(in.wheel, 0);
    EXPECT_EQ(in.mouse_dx, 0);
    EXPECT_EQ(in.mouse_dy, 0);
}

}  // namespace
}  // namespace eng
