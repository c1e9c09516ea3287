// Draws scenes off-screen and checks a few pixels of the PNGs written.
#include "shot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Engine/Core/files.h"
#include "Engine/Core/image_codec.h"
#include "Engine/Render/device.h"
#include "Engine/Render/test_drivers.h"
#include "Tools/fixtures/page_art.h"

namespace ui_shot {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb at(const eng::Image& image, int32_t x, int32_t y) {
    const uint8_t* q = image.pixels.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return {q[0], q[1], q[2]};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 2) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b
                                         << "), want (" << want.r << ", " << want.g << ", "
                                         << want.b << ")";
}

bool have_gles() {
    auto device = eng::create_device(eng::DeviceKind::gles);
    if (!device->init(nullptr, 64, 64, eng::DeviceOptions{})) return false;
    // The drivers the scenes' devices load stay loaded (see keep_drivers_loaded).
    eng::test::keep_drivers_loaded();
    return true;
}

std::filesystem::path temp_png(const std::string& scene) {
    return std::filesystem::temp_directory_path() /
           ("ui_shot_" + scene + "_" + std::to_string(::getpid()) + ".png");
}

// One stage for the program, as ui_shot's main keeps one: the match scenes write their folder once.
Stage& stage() {
    static Stage shared;
    return shared;
}

// Draws the scene, reads the PNG back and checks it is the picture drawn.
eng::Image shoot(const std::string& scene, int32_t width = 0, int32_t height = 0) {
    Options options;
    options.scene = scene;
    options.out = temp_png(scene);
    options.width = width;
    options.height = height;
    eng::Image drawn;
    std::string error;
    EXPECT_TRUE(run(options, stage(), drawn, &error)) << error;
    auto png = eng::fs::read_file(options.out);
    std::filesystem::remove(options.out);
    eng::Image image;
    if (!png) {
        ADD_FAILURE() << "no PNG written";
        return image;
    }
    EXPECT_TRUE(eng::image::decode(*png, image, &error)) << error;
    EXPECT_EQ(image.pixels, drawn.pixels);
    return image;
}

TEST(UiShot, SceneNamesAreUnique) {
    const SceneList& list = all_scenes();
    ASSERT_FALSE(list.empty());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_NE(list[i].draw, nullptr) << list[i].name;
        for (size_t j = i + 1; j < list.size(); ++j) {
            EXPECT_STRNE(list[i].name, list[j].name);
        }
    }
}

TEST(UiShot, UnknownSceneIsRefused) {
    Options options;
    options.scene = "no-such-scene";
    eng::Image picture;
    std::string error;
    EXPECT_FALSE(run(options, stage(), picture, &error));
    EXPECT_EQ(error, "no scene named \"no-such-scene\"");
}

TEST(UiShot, BasicScene) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    eng::Image image = shoot("basic", 640, 400);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_TRUE(near(at(image, 100, 100), {200, 60, 40}));  // the block
    EXPECT_TRUE(near(at(image, 100, 300), {24, 28, 36}));   // the clear colour below it
    // The window's focused title bar in the dark style: (0.16, 0.29, 0.48).
    EXPECT_TRUE(near(at(image, 400, 20), {41, 74, 122}));
}

// Left the first sheet's window background, right the second's once the transition has ended.
TEST(UiShot, StylesScene) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    eng::Image image = shoot("styles");
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 480);
    EXPECT_TRUE(near(at(image, 200, 430), {0x1b, 0x24, 0x30}));
    EXPECT_TRUE(near(at(image, 600, 430), {0xf4, 0xef, 0xe6}));
    EXPECT_TRUE(near(at(image, 400, 240), {24, 28, 36}));  // the gap between them
}

// Caps: the butt end stops at its end point, the square end reaches half the width beyond it.
TEST(UiShot, StrokesScene) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    eng::Image image = shoot("strokes");
    ASSERT_EQ(image.width, 800);
    EXPECT_TRUE(near(at(image, 130, 60), {230, 200, 120}));
    EXPECT_TRUE(near(at(image, 52, 60), {24, 28, 36}));
    EXPECT_TRUE(near(at(image, 292, 60), {230, 200, 120}));
    EXPECT_TRUE(near(at(image, 532, 60), {230, 200, 120}));
}

// Nested squares: filled whole under non-zero, with a hole under even-odd and when opposite.
TEST(UiShot, FillsScene) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    eng::Image image = shoot("fills");
    ASSERT_EQ(image.width, 800);
    EXPECT_TRUE(near(at(image, 110, 130), {90, 170, 230}));
    EXPECT_TRUE(near(at(image, 300, 130), {24, 28, 36}));
    EXPECT_TRUE(near(at(image, 240, 130), {90, 170, 230}));
    EXPECT_TRUE(near(at(image, 490, 130), {24, 28, 36}));
    EXPECT_TRUE(near(at(image, 110, 350), {90, 170, 230}));  // the star's middle
}

// The interface kit with art from the synthetic client folder: sprite frames, keyed pictures and
// a crosshair at known places of the 1600 x 900 canvas.
TEST(UiShot, KitScene) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    eng::Image image = shoot("kit");
    ASSERT_EQ(image.width, 1600);
    ASSERT_EQ(image.height, 900);
    EXPECT_TRUE(near(at(image, 140, 670), {92, 86, 62}));    // the button sprite's frames: normal
    EXPECT_TRUE(near(at(image, 300, 670), {206, 164, 72}));  // hover
    EXPECT_TRUE(near(at(image, 620, 670), {72, 150, 64}));   // chosen
    EXPECT_TRUE(near(at(image, 1076, 722), {0, 0, 255}, 12));     // the blue island stays
    EXPECT_TRUE(near(at(image, 990, 660), {176, 176, 176}, 4));   // the blue border is gone
    EXPECT_TRUE(near(at(image, 1028, 692), {220, 190, 140}, 12)); // the card
    EXPECT_TRUE(near(at(image, 702, 652), {176, 176, 176}, 4));   // the weapon icon's backing is gone
    EXPECT_TRUE(near(at(image, 820, 698), {150, 150, 160}, 4));   // the rifle stays
    EXPECT_TRUE(near(at(image, 155, 540), {117, 239, 90}, 4));    // the plain crosshair's right line
}

TEST(UiShot, HudScenes) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    const eng::Image hud = shoot("hud-pieces");
    ASSERT_EQ(hud.width, 1600);
    ASSERT_EQ(hud.height, 900);
    EXPECT_TRUE(near(at(hud, 800, 207), {170, 40, 40}));    // the head shot's first frame, from the file's table
    EXPECT_TRUE(near(at(hud, 800, 162), {220, 200, 60}));   // its caption
    EXPECT_TRUE(near(at(hud, 37, 840), {70, 90, 70}));      // the standing figure of the force
    EXPECT_TRUE(near(at(hud, 1450, 840), {100, 120, 90}));  // the rifle's block picture
    EXPECT_TRUE(near(at(hud, 1522, 380), {56, 72, 125}, 6)); // the head zone fading in over the clear colour
    const Rgb bar = at(hud, 100, 890);
    EXPECT_GT(bar.r, bar.g + 60) << "health below 30 draws a red bar";
    const eng::Image mission = shoot("hud-mission");
    EXPECT_TRUE(near(at(mission, 682, 30), {200, 40, 40}));  // the red side mark beside the clock
    EXPECT_TRUE(near(at(mission, 700, 330), {34, 39, 42}, 6)); // inside the mission panel
    const eng::Image scope = shoot("scope");
    EXPECT_TRUE(near(at(scope, 650, 300), {90, 140, 200}));  // through the hole
    EXPECT_TRUE(near(at(scope, 20, 20), {0, 0, 0}));          // the frame, filled to the side
    EXPECT_TRUE(near(at(scope, 1590, 450), {0, 0, 0}));
    EXPECT_TRUE(near(at(scope, 700, 450), {7, 11, 16}, 4));   // the cross hair
}

// Pixels of the rectangle (x1, y1 excluded) that hold.
template <class Pred>
int count_in(const eng::Image& image, int x0, int y0, int x1, int y1, Pred pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pred(at(image, x, y)) ? 1 : 0;
    return n;
}
bool bright(Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 150; }
bool dark(Rgb c) { return c.r < 70 && c.g < 70 && c.b < 80; }

TEST(UiShot, MatchHudScenes) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    const eng::Image hud = shoot("hud");
    ASSERT_EQ(hud.width, 1600);
    EXPECT_GT(count_in(hud, 20, 214, 220, 232, bright), 40);  // the notice at y 214
    EXPECT_GT(count_in(hud, 560, 370, 1040, 490, dark), 20000);  // the round panel
    const auto red = [](Rgb c) { return c.r > c.g + 60 && c.r > 120; };
    EXPECT_GT(count_in(hud, 750, 392, 790, 420, red), 30);       // its red score
    // The net graph's box over the sky, bottom left above the status panel, and its line; none of
    // it among the carried weapons' list on the right.
    const auto graph_box = [](Rgb c) { return near(c, {48, 74, 106}, 8); };
    EXPECT_TRUE(graph_box(at(hud, 100, 690)));
    const auto grey = [](Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 120; };
    EXPECT_GT(count_in(hud, 30, 630, 200, 646, grey), 20);
    EXPECT_EQ(count_in(hud, 1300, 560, 1565, 700, graph_box), 0);
    const eng::Image death = shoot("death");
    EXPECT_GT(count_in(death, 540, 540, 1060, 640, dark), 30000);  // the death panel at 0.58 H
    const auto blue = [](Rgb c) { return c.b > c.r + 60 && c.b > 120; };
    EXPECT_GT(count_in(death, 536, 548, 700, 576, blue), 60);  // the killer's name on the blue side
    // Down and spectating in a bomb round: the bomb timer shows below the spectating panel.
    const eng::Image bomb = shoot("spectating-bomb");
    EXPECT_GT(count_in(bomb, 560, 100, 1040, 144, dark), 15000);  // the spectating panel
    EXPECT_GT(count_in(bomb, 770, 150, 850, 200, red), 40);       // the timer's red digits
    const eng::Image scores = shoot("scores");
    EXPECT_GT(count_in(scores, 490, 200, 1110, 640, dark), 150000);  // the tab picture
    EXPECT_GT(count_in(scores, 640, 115, 700, 135, bright), 20);     // the first row's name
    // A sixteen-letter name (the blue list's first row) stops short of its kills column.
    EXPECT_EQ(count_in(scores, 772, 392, 794, 416, bright), 0);
    EXPECT_GT(count_in(scores, 797, 392, 810, 416, bright), 10);     // its 8 kills
}

TEST(UiShot, MatchPageAndDialogScenes) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    const eng::Image spectator = shoot("spectator");
    EXPECT_GT(count_in(spectator, 30, 705, 380, 760, dark), 10000);  // the followed soldier's bar
    EXPECT_EQ(count_in(spectator, 20, 214, 220, 232, bright), 0);     // nothing of the live HUD
    const eng::Image result = shoot("result");
    EXPECT_TRUE(near(at(result, 562, 702), {60, 200, 80}, 12));        // the win icon
    EXPECT_GT(count_in(result, 640, 710, 900, 740, bright), 100);      // +XP and +SP
    const eng::Image horror = shoot("result-horror");
    EXPECT_TRUE(near(at(horror, 562, 702), {60, 200, 80}, 12));  // the win icon, without a reward line
    const eng::Image loading = shoot("loading");
    EXPECT_GT(count_in(loading, 62, 848, 600, 856, bright), 500);  // the bar half filled
    EXPECT_EQ(count_in(loading, 1000, 848, 1530, 856, bright), 0);
    const eng::Image report = shoot("report");
    EXPECT_GT(count_in(report, 900, 500, 1150, 600, dark), 20000);  // the dialog's body
    const eng::Image vote = shoot("vote");
    EXPECT_GT(count_in(vote, 545, 96, 1055, 160, dark), 20000);  // the banner
    EXPECT_GT(count_in(vote, 554, 98, 800, 116, bright), 60);    // its question
}

TEST(UiShot, TouchScenes) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    const eng::Image touch = shoot("touch");
    ASSERT_EQ(touch.width, 1280);
    ASSERT_EQ(touch.height, 720);
    auto greenish = [](Rgb c) { return c.g > c.r + 10 && c.g > c.b + 40; };
    const Rgb fire = at(touch, 1136, 565), reload = at(touch, 1000, 515), knob = at(touch, 213, 510);
    EXPECT_TRUE(greenish(fire)) << fire.r << ", " << fire.g << ", " << fire.b;  // held: the accent
    EXPECT_TRUE(greenish(knob)) << knob.r << ", " << knob.g << ", " << knob.b;  // running
    EXPECT_FALSE(greenish(reload)) << reload.r << ", " << reload.g << ", " << reload.b;
    EXPECT_LT(reload.g, fire.g);

    const eng::Image editor = shoot("touch_editor");
    ASSERT_EQ(editor.width, 1280);
    const Rgb sky = at(touch, 5, 5), veiled = at(editor, 5, 5);
    EXPECT_LT(veiled.b + 40, sky.b);  // the veil
    const Rgb dragged = at(editor, 789, 235), left_behind = at(editor, 1216, 430);
    EXPECT_TRUE(greenish(dragged)) << dragged.r << ", " << dragged.g << ", " << dragged.b;
    EXPECT_FALSE(greenish(left_behind)) << left_behind.g;  // JUMP no longer at its default place
}

// Page units to pixels at 1600 x 900: 1.5625 across, 1.171875 down.
int32_t px(float x) { return int32_t(x * 1600 / 1024); }
int32_t py(float y) { return int32_t(y * 900 / 768); }

TEST(UiShot, PageScenes) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    eng::Image atlas = shoot("page");
    eng::Image sharp = shoot("page-sharp");
    ASSERT_EQ(atlas.width, 1600);
    ASSERT_EQ(atlas.height, 900);
    ASSERT_EQ(sharp.width, 1600);
    // The page's backdrop, an IMAGE filled with its BACKCOLOR, under both.
    EXPECT_TRUE(near(at(atlas, px(5), py(760)), {22, 28, 30}));
    EXPECT_TRUE(near(at(sharp, px(5), py(760)), {22, 28, 30}));
    // The chosen four-frame button: its pressed frame from the sheet, or the sharp panel.
    uint8_t pressed[3];
    kv1::data::fixtures::page_sprite_fill("start_1", 2, pressed);
    EXPECT_TRUE(near(at(atlas, px(375), py(72)), {pressed[0], pressed[1], pressed[2]}, 4));
    EXPECT_TRUE(near(at(sharp, px(375), py(72)), {52, 50, 34}, 6));
    // The one-frame button has no vector face: the same bitmap in both.
    uint8_t plain[3];
    kv1::data::fixtures::page_sprite_fill("btn_one", 0, plain);
    EXPECT_TRUE(near(at(atlas, px(50), py(72)), {plain[0], plain[1], plain[2]}, 4));
    EXPECT_TRUE(near(at(sharp, px(50), py(72)), {plain[0], plain[1], plain[2]}, 4));
}

// ---- The match world's mode HUD ----

// Any pixel of the rectangle within the tolerance of the colour.
bool any_near(const eng::Image& image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb want, int tolerance) {
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (near(at(image, x, y), want, tolerance)) return true;
    return false;
}

bool dark(Rgb c, int limit) { return c.r < limit && c.g < limit && c.b < limit; }

// 1280 x 720 pictures: the canvas of 1600 x 900 at 0.8.
TEST(UiShot, ModeHudScenesShowTheirPieces) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    const Rgb lemon{224, 221, 94}, sand{243, 211, 142}, rose{226, 108, 108};
    for (const char* scene : {"mode-hud-0", "mode-hud-10", "mode-hud-11"}) {
        SCOPED_TRACE(scene);
        const eng::Image image = shoot(scene);
        ASSERT_EQ(image.width, 1280);
        // The objective line at the top centre, and the radar's dark disc beside its arrow.
        EXPECT_TRUE(any_near(image, 500, 44, 780, 60, lemon, 30));
        EXPECT_TRUE(dark(at(image, 85 + 30, 85 + 30), 120));
        EXPECT_FALSE(dark(at(image, 250, 300), 60)) << "the picture under the HUD shows";
    }
    // Pirate Mode: the prompt of the free cannon within reach.
    const eng::Image pirate = shoot("mode-hud-11");
    EXPECT_TRUE(any_near(pirate, 560, 486, 720, 506, sand, 30));
    // Horror Mode 2: the selection panel over the middle and the undead title at the bottom right.
    const eng::Image horror = shoot("mode-hud-10");
    EXPECT_TRUE(dark(at(horror, 608, 512), 40));
    EXPECT_TRUE(any_near(horror, 1140, 612, 1260, 632, rose, 30));
}

// ---- The clan windows ----

// 1600 x 900: page points through px and py; the emblem maker's square canvas is 225 page units
// wide there, from x 177.5.
TEST(UiShot, ClanScenesShowTheirEmblemsAndPictures) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    const Rgb navy{26, 44, 96}, red{220, 40, 36};
    const eng::Image maker = shoot("clans-maker");
    ASSERT_EQ(maker.width, 1600);
    // The shield's body left of the ring, and the star low in the middle of the canvas.
    EXPECT_TRUE(near(at(maker, px(177.5f + 30 * 1.125f), py(148 + 100 * 1.5f)), navy, 6));
    EXPECT_TRUE(any_near(maker, px(280), py(362), px(300), py(378), red, 8));
    // The worn previews show the same emblem: navy inside the 64-unit one.
    EXPECT_TRUE(any_near(maker, px(234), py(490), px(250), py(554), navy, 8));
    // The ID card (the record tab and the clan page show the same pieces, not shot here for time).
    const eng::Image weapons = shoot("clans-card-weapons");
    EXPECT_TRUE(any_near(weapons, px(742), py(202), px(766), py(226), navy, 10));  // the card's emblem
    // The primary weapon's picture, and the two throwing pictures side by side.
    EXPECT_FALSE(dark(at(weapons, px(383), py(332)), 40));
    EXPECT_FALSE(dark(at(weapons, px(524 + 58), py(444)), 40));
    EXPECT_FALSE(dark(at(weapons, px(524 + 175), py(444)), 40));
    EXPECT_TRUE(dark(at(weapons, px(524 + 117), py(444)), 30));  // the gap between them
}

}  // namespace
}  // namespace ui_shot

namespace ui_shot {
namespace {

// 1280 x 720 pictures of the staff panel: the page of 1024 x 768 over the whole picture.
TEST(UiShot, StaffScenesShowTheirTabs) {
    if (!have_gles()) GTEST_SKIP() << "no OpenGL ES 3 here";
    // Thin text of size 11 and 12 comes out at about 80 % of its colour: a wider tolerance there.
    const Rgb green{170, 220, 70}, amber{240, 190, 70}, red{235, 90, 70};
    const eng::Image reports = shoot("staff-reports");
    ASSERT_EQ(reports.width, 1280);
    EXPECT_TRUE(any_near(reports, 135, 131, 250, 137, green, 40)) << "the current tab's line";
    EXPECT_TRUE(any_near(reports, 145, 223, 250, 235, amber, 60)) << "a report the server filed";
    EXPECT_TRUE(dark(at(reports, 400, 500), 30)) << "the list's empty rows";
    const eng::Image accounts = shoot("staff-accounts");
    EXPECT_TRUE(any_near(accounts, 262, 131, 380, 137, green, 40));
    EXPECT_TRUE(any_near(accounts, 255, 371, 310, 384, amber, 60)) << "the mute's time left";
    const eng::Image channels = shoot("staff-channels");
    EXPECT_TRUE(any_near(channels, 515, 131, 630, 137, green, 40));
    EXPECT_TRUE(dark(at(channels, 300, 450), 30)) << "the channel list";
    const eng::Image servers = shoot("staff-servers");
    EXPECT_TRUE(any_near(servers, 900, 131, 1018, 137, green, 40));
    EXPECT_TRUE(any_near(servers, 630, 243, 676, 256, red, 60)) << "a revoked server";
    EXPECT_TRUE(any_near(servers, 722, 194, 940, 222, amber, 60)) << "the reach note";
}

}  // namespace
}  // namespace ui_shot
