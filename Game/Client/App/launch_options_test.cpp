/*
 * Checks the launch line parser and the helpers that work from its result: choosing a renderer,
 * ordering the kinds to try, building the command line for a restarted copy and wording the
 * message when none starts. Most checks parse a short argument list and compare single fields with
 * what is expected. The restart test closes the loop by feeding built arguments back through the
 * parser. No state is shared between the tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Client/App/launch_options.h"

namespace lkv {
namespace {

// The vector parameter lets a test write its switches as a braced list, {} being a launch without
// any. The program name is not part of the list, which is why the restart test drops argv[0]
// before calling this.
LaunchOptions parse(std::vector<std::string> args) { return parse_launch_options(args); }

TEST(LaunchOptions, CommandLines) {
    // A value switch at the end reads as empty; a value that looks like a switch is still the value.
    EXPECT_EQ(parse({"--kesl"}).kesl, "");
    EXPECT_EQ(parse({"--shot", "--autotest"}).shot, "--autotest");
    EXPECT_EQ(parse({"--shot", "--autotest"}).autotest, "");
    EXPECT_EQ(parse({"--data"}).data, "");
    // A settings switch with no path after it does not count as given.
    EXPECT_FALSE(parse({"--settings"}).settings_given);

    // Numbers: defaults, clamps, and values that do not parse.
    EXPECT_EQ(parse({}).shot_frames, 90);
    EXPECT_EQ(parse({"--shot-frames", "30"}).shot_frames, 30);
    // Numbers below 1, here 0 and -5, are raised to 1, whereas text that is no number leaves the
    // default of 90.
    EXPECT_EQ(parse({"--shot-frames", "0"}).shot_frames, 1);
    EXPECT_EQ(parse({"--shot-frames", "-5"}).shot_frames, 1);
    EXPECT_EQ(parse({"--shot-frames", "many"}).shot_frames, 90);
    EXPECT_EQ(parse({"--shot-frames"}).shot_frames, 90);
    EXPECT_EQ(parse({"--expect", "0"}).expect, 1);
    EXPECT_EQ(parse({"--expect", "-3"}).expect, 1);
    EXPECT_EQ(parse({"--expect", "4"}).expect, 4);
    EXPECT_EQ(parse({"--spot", "3"}).spot, 3);
    EXPECT_EQ(parse({}).spot, -1);
    EXPECT_FLOAT_EQ(parse({"--spot-wall", "250.5"}).spot_wall, 250.5f);
    // The C library's float parsing accepts "nan", so a successful parse is not enough: a value
    // that is not finite must leave the field at 0.
    EXPECT_FLOAT_EQ(parse({"--spot-yaw", "nan"}).spot_yaw, 0.0f);

    // Sizes: "WxH", each part on its own; anything else keeps 0 x 0.
    {
        // The separator may be a small or a capital X. "--bars" at the end shows that each size
        // switch took exactly one argument.
        LaunchOptions o = parse({"--size", "1280x720", "--picture", "1920X1080", "--bars"});
        EXPECT_EQ(o.size_width, 1280);
        EXPECT_EQ(o.size_height, 720);
        EXPECT_EQ(o.picture_width, 1920);
        EXPECT_EQ(o.picture_height, 1080);
        EXPECT_TRUE(o.bars);
    }
    // A width of 0 does not spoil the height, but the negative width two lines on makes the whole
    // text no size, so there the height stays 0 as well.
    EXPECT_EQ(parse({"--size", "0x600"}).size_height, 600);
    EXPECT_EQ(parse({"--size", "big"}).size_width, 0);
    EXPECT_EQ(parse({"--size", "-1x600"}).size_height, 0);

    // --stand counts as given from three numbers on.
    EXPECT_FALSE(parse({"--stand", "1,2"}).stand_given);
    {
        // Three numbers fill stand[0] to stand[2]; stand[3], the facing, keeps its 0.
        LaunchOptions o = parse({"--stand", "1,2,3"});
        EXPECT_TRUE(o.stand_given);
        EXPECT_FLOAT_EQ(o.stand[2], 3.0f);
        EXPECT_FLOAT_EQ(o.stand[3], 0.0f);
    }

    // Switches without values, the tour's hyphenated ones included.
    {
        LaunchOptions o = parse({"--view-glow", "--pad-test", "--spot-sun", "--spot-shadow",
                                 "--spot-water", "--restarted", "--console", "--warp", "--d3ddebug"});
        EXPECT_TRUE(o.view_glow && o.pad_test && o.spot_sun && o.spot_shadow && o.spot_water);
        EXPECT_TRUE(o.restarted && o.console && o.warp && o.d3ddebug);
        EXPECT_FALSE(o.join);
    }

    // Test runs.
    EXPECT_FALSE(parse({}).test_run());
    EXPECT_TRUE(parse({"--shot", "a.png"}).test_run());
    EXPECT_TRUE(parse({"--autotest", "out"}).test_run());

    // What is not taken is said once, and the rest of the line still counts.
    {
        // Three things are refused here: the unknown switch, the stray word and the "x" that is no
        // number. The address after them must still be read.
        LaunchOptions o = parse({"--frobnicate", "stray", "--shot-frames", "x", "--kesl", "http://h/"});
        EXPECT_EQ(o.warnings.size(), 3u);
        EXPECT_EQ(o.kesl, "http://h/");
    }
}

// The tour's switches against their table: one row per command line.
TEST(LaunchOptions, TourSwitchTable) {
    // The fields after args are what the parse must give. A row that does not touch a field
    // repeats its default: yaw 0, spot -1, expect 1. The yaw is compared with stand[3], so
    // "1,2,3,90,-10" expects 90.
    struct Row {
        std::vector<std::string> args;
        bool stand_given;
        float stand_yaw;
        int32_t spot;
        int32_t expect;
        bool warned;
    };
    const Row rows[] = {
        {{"--stand", "1,2,3,90,-10"}, true, 90, -1, 1, false},
        {{"--stand", "1,2,3"}, true, 0, -1, 1, false},
        {{"--stand", "1,nan,3"}, false, 0, -1, 1, true},    // not a place
        {{"--stand", "1,2,3,inf"}, false, 0, -1, 1, true},  // nor a facing
        {{"--spot", "-4"}, false, 0, -1, 1, false},         // negative is off
        {{"--spot", "2"}, false, 0, 2, 1, false},
        {{"--spot", "x"}, false, 0, -1, 1, true},
        {{"--expect", "1"}, false, 0, -1, 1, false},
        {{"--expect", "6"}, false, 0, -1, 6, false},
        {{"--spot-wall", "inf"}, false, 0, -1, 1, true},
    };
    for (const Row& r : rows) {
        const LaunchOptions o = parse(r.args);
        // Names the row when a check fails. It reads args[1], so each row needs a switch and a
        // value.
        SCOPED_TRACE(r.args[0] + " " + r.args[1]);
        EXPECT_EQ(bool(o.stand_given), r.stand_given);
        EXPECT_FLOAT_EQ(o.stand[3], r.stand_yaw);
        EXPECT_EQ(o.spot, r.spot);
        EXPECT_EQ(o.expect, r.expect);
        // Rows tell quiet corrections from refusals: "--spot -4" becomes -1 without a warning,
        // while "--spot x" gives the same -1 with one.
        EXPECT_EQ(!o.warnings.empty(), r.warned);
    }
    // The tour and the drive each name their folder; either makes a test run.
    const LaunchOptions tour = parse({"--autotest", "out/t"});
    EXPECT_EQ(tour.run_folder(), "out/t");
    EXPECT_TRUE(tour.test_run());
    // The drive leaves autotest empty, so code that wants the output folder has to ask
    // run_folder() rather than read that field.
    const LaunchOptions drive = parse({"--drive", "out/d", "--join"});
    EXPECT_EQ(drive.run_folder(), "out/d");
    EXPECT_TRUE(drive.autotest.empty());
    EXPECT_TRUE(drive.test_run());
    EXPECT_TRUE(drive.join);
    // The switch alone does not make a test run; an empty folder name counts as none.
    EXPECT_FALSE(parse({"--autotest", ""}).test_run());
}

TEST(LaunchOptions, RendererSwitchAgainstEachSetting) {
    using K = eng::DeviceKind;
    struct Case {
        std::vector<std::string> args;
        int32_t setting;
        K want;
    };
    // Without a switch the setting decides: 1, 2 and 3 pick a renderer, and numbers outside that
    // range, such as 7 or -1, fall back to automatic. With a switch the setting has no say.
    const Case cases[] = {
        {{}, 0, K::automatic},          {{}, 1, K::d3d12},
        {{}, 2, K::d3d11},              {{}, 3, K::gles},
        {{}, 7, K::automatic},          {{}, -1, K::automatic},
        {{"--d3d12"}, 0, K::d3d12},     {{"--d3d12"}, 2, K::d3d12},
        {{"--d3d11"}, 0, K::d3d11},     {{"--d3d11"}, 1, K::d3d11},
        {{"--d3d11"}, 2, K::d3d11},     {{"--d3d11"}, 3, K::d3d11},
        {{"--opengl"}, 1, K::gles},     {{"--gles"}, 2, K::gles},
        {{"--gles", "--d3d11"}, 3, K::d3d11},  // the last switch wins
    };
    for (const Case& c : cases) {
        // The first rows have no arguments, so args[0] may be read only after the empty check.
        EXPECT_EQ(requested_renderer(parse(c.args), c.setting), c.want)
            << (c.args.empty() ? std::string("(none)") : c.args[0]) << " with setting " << c.setting;
    }
}

TEST(LaunchOptions, RendererListTriesEachKindOnce) {
    using K = eng::DeviceKind;
    // The second argument is the platform's order of preference. A choice moves to the front and
    // the others keep their order, so d3d11 gives d3d11, d3d12, gles.
    const K windows[] = {K::d3d12, K::d3d11, K::gles};
    const K linux_only[] = {K::gles};
    using L = std::vector<K>;
    EXPECT_EQ(renderer_list(K::automatic, windows), (L{K::d3d12, K::d3d11, K::gles}));
    EXPECT_EQ(renderer_list(K::d3d12, windows), (L{K::d3d12, K::d3d11, K::gles}));
    EXPECT_EQ(renderer_list(K::d3d11, windows), (L{K::d3d11, K::d3d12, K::gles}));
    EXPECT_EQ(renderer_list(K::gles, windows), (L{K::gles, K::d3d12, K::d3d11}));
    // Here only OpenGL ES draws: a Direct3D choice from a copied settings file is not tried.
    EXPECT_EQ(renderer_list(K::d3d12, linux_only), (L{K::gles}));
    EXPECT_EQ(renderer_list(K::automatic, linux_only), (L{K::gles}));
    EXPECT_EQ(renderer_list(K::automatic, eng::renderer_order()), (L{K::gles}));
}

TEST(LaunchOptions, RestartArgumentsCarryTheFolderAsItStands) {
    LaunchOptions o;
    // Spaces, quotes, a variable and a semicolon are things a shell would act on. The folder must
    // come out as one unchanged element, neither split nor quoted.
    o.data = "/home/pat/Games/Stone watch \"gold\" $HOME; rm -rf ~";
    const std::vector<std::string> argv = restart_arguments("/opt/q/lkv", o, 2);
    // Stops the test on an empty list, since argv[0] and argv.begin() + 1 below need one element.
    ASSERT_GE(argv.size(), 1u);
    EXPECT_EQ(argv[0], "/opt/q/lkv");
    EXPECT_EQ(argv, (std::vector<std::string>{"/opt/q/lkv", "--data", o.data.string(), "--restarted",
                                              "--d3d11"}));
    // What the new copy reads back is the same folder.
    const LaunchOptions back = parse(std::vector<std::string>(argv.begin() + 1, argv.end()));
    EXPECT_EQ(back.data, o.data);
    EXPECT_TRUE(back.restarted);
    EXPECT_TRUE(back.warnings.empty());

    // Each renderer setting, and a settings file and web address given on this line.
    EXPECT_EQ(restart_arguments("p", o, 0).back(), "--restarted");
    EXPECT_EQ(restart_arguments("p", o, 1).back(), "--d3d12");
    EXPECT_EQ(restart_arguments("p", o, 3).back(), "--opengl");
    o.settings_path = "/tmp/my settings.cfg";
    o.settings_given = 1;
    o.kesl = "http://127.0.0.1:8787/";
    const std::vector<std::string> more = restart_arguments("p", o, 3);
    const LaunchOptions again = parse(std::vector<std::string>(more.begin() + 1, more.end()));
    EXPECT_EQ(again.settings_path, o.settings_path);
    EXPECT_EQ(again.kesl, o.kesl);
    // Setting 0 alone would give automatic, so gles can only come from the "--opengl" written for
    // setting 3.
    EXPECT_EQ(requested_renderer(again, 0), eng::DeviceKind::gles);
}

TEST(LaunchOptions, RendererFailureNamesWhatWasTried) {
    using K = eng::DeviceKind;
    // The wording depends on the list: three names take a comma and "nor", two take just "nor".
    // OpenGL ES is called by its full name when it stands alone and "OpenGL" beside DirectX.
    const std::vector<K> windows = {K::d3d12, K::d3d11, K::gles};
    EXPECT_EQ(renderers_failed_text(windows),
              "Neither DirectX 12, DirectX 11 nor OpenGL could start on this graphics card.\n"
              "See game.log for details.");
    const std::vector<K> linux_order = {K::gles};
    EXPECT_EQ(renderers_failed_text(linux_order),
              "OpenGL ES could not start on this graphics card.\nSee game.log for details.");
    const std::vector<K> two = {K::d3d11, K::gles};
    EXPECT_EQ(renderers_failed_text(two),
              "Neither DirectX 11 nor OpenGL could start on this graphics card.\nSee game.log for details.");
}

}  // namespace
}  // namespace lkv
