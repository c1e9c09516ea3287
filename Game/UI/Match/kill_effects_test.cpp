// The kill-effect table: the file's blocks, comments and keys, the numbers a file may hold, the
// picture lookups, and the fall back to the built-in set.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "Game/Data/Archives/client_folder.h"
#include "Game/UI/Match/hud_logic.h"
#include "Game/UI/Match/kill_effects.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkv {
namespace {

// Checks the kill-effect table from small texts written in place, then the timing of the layers
// drawn from it. The parse helper stands a set of names in for the archive and records each name
// the parser asks for, so lookups can be checked by order as well as by result. Most of the table
// tests go through it, with with_section supplying the surrounding blocks when only a section's
// body matters. The load test instead writes a client folder to disk and reads it back, and the
// last test calls the HUD's timing functions directly.
struct Parsed {
    KillEffectTable table;
    bool ok = false;
    std::vector<std::string> asked;
};

// The lookup matches names exactly as the parser passes them, so library entries must already be
// in normalised form. It refers to locals of this call, which works because the parser uses it
// only while parsing.
Parsed parse(std::string_view text, std::set<std::string> library = {"a.tga", "b.tga", "c.tga"}) {
    Parsed p;
    p.ok = p.table.parse(text, [&](std::string_view name) {
        p.asked.emplace_back(name);
        return library.count(std::string(name)) > 0;
    });
    return p;
}

// One effect and one picture section around the given section body.
std::string with_section(std::string_view body) {
    // The effect block is always good, so whether the parse succeeds depends on the section body
    // alone.
    return "<HEADSHOT>\nIMAGE_INDEX = 0\n<END>\n[PIC]\n" + std::string(body) + "\n[END]\n";
}

TEST(KillEffectTable, SectionsTakeTheirIndexAndTheDefaults) {
    struct Case {
        const char* what;
        std::string text;
        size_t pictures;  // 0: the parse fails
    };
    // The expected size is the highest index plus one, since the list is padded up to it: 511
    // gives 512 pictures. An index outside 0 to 511 must drop the section rather than be pulled
    // into range, and "1e999", which reads as infinity, falls under the same rule.
    const Case cases[] = {
        {"index 3 first", with_section("INDEX = 3\nTEXTURE = a.tga"), 4},
        {"index 511", with_section("INDEX = 511"), 512},
        {"index 512", with_section("INDEX = 512"), 0},
        {"index -1", with_section("INDEX = -1"), 0},
        {"index NaN", with_section("INDEX = nan"), 0},
        {"index huge", with_section("INDEX = 1e300"), 0},
        {"index past a double", with_section("INDEX = 1e999"), 0},
        {"no index", with_section("TEXTURE = a.tga"), 0},
        {"index truncated", with_section("INDEX = 2.9"), 3},
        {"index with text after", with_section("INDEX = 1abc"), 2},
        {"quoted index", with_section("INDEX = \"0\""), 1},
        {"effects and no pictures", "<HEADSHOT>\n<END>\n", 0},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        // Each case has one effect, so success must follow exactly from whether a picture was
        // stored.
        EXPECT_EQ(p.ok, c.pictures > 0) << c.what;
        EXPECT_EQ(p.table.pictures.size(), c.pictures) << c.what;
    }
    EXPECT_FALSE(parse("[PIC]\nINDEX = 0\n[END]\n").ok);  // pictures and no effects
    // The padding pictures are the built-in defaults, without frames.
    const Parsed p = parse(with_section("INDEX = 3\nTEXTURE = a.tga\nWIDTH = 50"));
    // An ASSERT, because the lines below index the list and must not run if it came out shorter.
    ASSERT_EQ(p.table.pictures.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(p.table.pictures[size_t(i)].frames.empty());
        EXPECT_FLOAT_EQ(p.table.pictures[size_t(i)].width, 94);
        EXPECT_FLOAT_EQ(p.table.pictures[size_t(i)].y, 0.28f);
    }
    EXPECT_EQ(p.table.pictures[3].frames, std::vector<std::string>{"a.tga"});
    EXPECT_FLOAT_EQ(p.table.pictures[3].width, 50);
}

// Covers inheritance from [BASIC]: frames add up, as in a.tga then b.tga for the first section,
// while a plain field is replaced. The second section shows that neither b.tga nor a changed width
// leaks from one section to the next.
TEST(KillEffectTable, TheBasicSectionSetsTheStartOfLaterSections) {
    const Parsed p = parse(
        "[BASIC]\nTEXTURE = a.tga\nWIDTH = 120\nFADE_START = 7\n[END]\n"
        "[ONE]\nINDEX = 0\nTEXTURE = b.tga\n[END]\n"
        "[TWO]\nINDEX = 1\nWIDTH = 10\n[END]\n"
        "<E>\nIMAGE_INDEX = 0\nTEXT_INDEX = 1\n<END>\n");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.table.pictures.size(), 2u);
    EXPECT_EQ(p.table.pictures[0].frames, (std::vector<std::string>{"a.tga", "b.tga"}));
    EXPECT_FLOAT_EQ(p.table.pictures[0].width, 120);
    EXPECT_EQ(p.table.pictures[0].fade_start, 7);
    EXPECT_EQ(p.table.pictures[1].frames, std::vector<std::string>{"a.tga"});
    EXPECT_FLOAT_EQ(p.table.pictures[1].width, 10);
    // A later section of the same index replaces the earlier one.
    const Parsed twice = parse(with_section("INDEX = 0\nWIDTH = 1") + "[AGAIN]\nINDEX = 0\nWIDTH = 2\n[END]\n");
    ASSERT_EQ(twice.table.pictures.size(), 1u);
    EXPECT_FLOAT_EQ(twice.table.pictures[0].width, 2);
}

TEST(KillEffectTable, NumbersAreHeldToTheirFields) {
    struct Case {
        const char* value;
        int32_t as_int;
        float as_float;  // X_POS; the default 0.5 when the value is not finite
    };
    // The integer and float columns part where the rules differ: "1e999" reads as infinity, which
    // fills an integer to its maximum but leaves the float at its default, while "1e20" is finite
    // and is held to 1e6. Text that is no number is 0 in both, and "0,75" stops at the comma.
    const Case cases[] = {
        {"7", 7, 7},
        {"-3.9", -3, -3.9f},
        {"+2", 2, 2},
        {"1e20", std::numeric_limits<int32_t>::max(), 1e6f},
        {"-1e20", std::numeric_limits<int32_t>::min(), -1e6f},
        {"1e999", std::numeric_limits<int32_t>::max(), 0.5f},
        {"1e-999", 0, 0},
        {"nan", 0, 0.5f},
        {"inf", std::numeric_limits<int32_t>::max(), 0.5f},
        {"abc", 0, 0},
        {"", 0, 0},
        {"0.25", 0, 0.25f},
        {"0,75", 0, 0},  // no locale's decimal comma
    };
    for (const Case& c : cases) {
        const std::string v = c.value;
        // One value goes to four keys at once, three read as integers and one as a float, so both
        // conversions are tested on the same text.
        const Parsed p = parse("<E>\nIMAGE_INDEX = " + v + "\nKILL_SOUND = " + v +
                               "\n<END>\n[P]\nINDEX = 0\nFADE_START = " + v + "\nX_POS = " + v + "\n[END]\n");
        ASSERT_TRUE(p.ok) << c.value;
        EXPECT_EQ(p.table.effects[0].image_index, c.as_int) << c.value;
        EXPECT_EQ(p.table.effects[0].sound, c.as_int) << c.value;
        EXPECT_EQ(p.table.pictures[0].fade_start, c.as_int) << c.value;
        EXPECT_FLOAT_EQ(p.table.pictures[0].x, c.as_float) << c.value;
    }
    // A count below 1 clears its index; 1 and above leave it.
    const Parsed counts =
        parse("<A>\nIMAGE_INDEX = 4\nTEXT_INDEX = 5\nIMAGE_COUNT = 0\nTEXT_COUNT = 1\n<END>\n[P]\nINDEX = 0\n[END]\n");
    // Each count line stands below its index line, which is the order in which a count can clear
    // it.
    ASSERT_TRUE(counts.ok);
    EXPECT_EQ(counts.table.effects[0].image_index, -1);
    EXPECT_EQ(counts.table.effects[0].text_index, 5);
}

TEST(KillEffectTable, PictureNamesAreNormalisedAndTriedWithUnderscores) {
    // The carriage return and the outer blanks go, while the space inside the name stays for the
    // parser's second try.
    EXPECT_EQ(normalize_picture_name("  Inf\\KillEffect\\Big Shot.TGA \r"), "inf/killeffect/big shot.tga");
    const Parsed spaced =
        parse(with_section("INDEX = 0\nTEXTURE = \"Inf\\KillEffect\\Big Shot.TGA\""), {"inf/killeffect/big_shot.tga"});
    // The order matters: the name as written is asked for first, and the form with underscores
    // only after that fails.
    EXPECT_EQ(spaced.asked, (std::vector<std::string>{"inf/killeffect/big shot.tga", "inf/killeffect/big_shot.tga"}));
    EXPECT_EQ(spaced.table.pictures.at(0).frames, std::vector<std::string>{"inf/killeffect/big_shot.tga"});
    // With the space held by the library, the underscore is never tried; a missing picture is
    // left out and the section still stored.
    const Parsed exact = parse(with_section("INDEX = 0\nTEXTURE = Big Shot.tga\nTEXTURE = gone.tga"), {"big shot.tga"});
    EXPECT_EQ(exact.table.pictures.at(0).frames, std::vector<std::string>{"big shot.tga"});
    // "gone.tga" is asked for once, since a name without a space has no second form to try.
    EXPECT_EQ(exact.asked, (std::vector<std::string>{"big shot.tga", "gone.tga"}));
}

TEST(KillEffectTable, BlocksAndCommentsAsTheFileWritesThem) {
    // Only three blocks survive. [LOST] follows a comment on its line, <HIDDEN> lies inside one,
    // <DROPPED> is closed by the wrong kind of END, <OPEN> is cut off by [P], and <LAST> is never
    // closed. The IMAGE_INDEX = 9 line stands outside any block and must not reach an effect
    // already stored.
    const Parsed p = parse(
        "// a line comment\n"
        "/* one line */ [LOST]\n"
        "<FIRST>\nIMAGE_INDEX = 1\n<END>\n"
        "/* opens\n<HIDDEN>\n<END>\nx\n still inside */\n"
        "<FIRST>\nIMAGE_INDEX = 2\n<END>\n"
        "<DROPPED>\nIMAGE_INDEX = 3\n[END]\n"
        "<OPEN>\n[P]\nINDEX = 0\n[END]\n"
        "IMAGE_INDEX = 9\n"
        "<headshot>\n<END>\n"
        "<LAST>\n");
    ASSERT_TRUE(p.ok);
    std::vector<std::string> names;
    for (const KillEffect& e : p.table.effects) names.push_back(e.name);
    // Both blocks named FIRST are kept in file order; the lookup below must return the earlier,
    // with index 1 rather than 2.
    EXPECT_EQ(names, (std::vector<std::string>{"FIRST", "FIRST", "headshot"}));
    ASSERT_NE(p.table.find("FIRST"), nullptr);
    EXPECT_EQ(p.table.find("FIRST")->image_index, 1);
    // The table holds "headshot", so this shows that lookups respect case.
    EXPECT_EQ(p.table.find("HEADSHOT"), nullptr);
    EXPECT_EQ(p.table.find("HIDDEN"), nullptr);
    EXPECT_EQ(p.table.picture(-1), nullptr);
    EXPECT_EQ(p.table.picture(1), nullptr);
    EXPECT_NE(p.table.picture(0), nullptr);
}

TEST(KillEffectTable, LoadFallsBackToTheBuiltInSet) {
    struct Case {
        const char* what;
        const char* file;  // null: no file
        size_t effects;
    };
    // The middle case parses two effects before failing for want of a picture. Its expected 7
    // therefore also proves that load clears them, since leaving them would give 9.
    const Case cases[] = {
        {"no file", nullptr, 7},
        {"effects without pictures", "<HEADSHOT>\nIMAGE_INDEX = 0\n<END>\n<MULTIKILL>\n<END>\n", 7},
        {"a usable file", "<ONLY>\nIMAGE_INDEX = 0\n<END>\n[P]\nINDEX = 0\nTEXTURE = inf/killeffect/one.tga\n[END]\n",
         1},
    };
    for (const Case& c : cases) {
        kv1::data::fixtures::TempFolder dir("killfx");
        kv1::data::fixtures::FolderBuilder b = kv1::data::fixtures::openable_folder();
        // The usable file names this picture, so it has to be in the folder or the section would
        // have no frames. One byte of content will do, because loading the table only looks the
        // name up and never decodes the picture.
        b.add_entry(kv1::data::Kind::menu, "menu.kvf", "inf/killeffect/one.tga", {'x'});
        if (c.file) {
            const std::string text = c.file;
            b.add_entry(kv1::data::Kind::menu, "menu.kvf", "inf/killeffect/killimage.txt", {text.begin(), text.end()});
        }
        std::string error;
        ASSERT_TRUE(b.write(dir.path(), &error)) << error;
        kv1::data::ClientFolder folder;
        // The folder is opened only after the builder has written it, so load sees the finished
        // archive.
        ASSERT_TRUE(folder.set_folder(dir.path()));
        KillEffectTable table;
        table.load(folder);
        EXPECT_TRUE(table.loaded);
        EXPECT_EQ(table.effects.size(), c.effects) << c.what;
        // Only the case with a usable file expects a single effect; the checks further down are
        // for the built-in set.
        if (c.effects == 1) {
            EXPECT_EQ(table.picture(0)->frames, std::vector<std::string>{"inf/killeffect/one.tga"});
            continue;
        }
        // Effect n: picture 2n, caption 2n + 1; the head shot animates through five frames.
        ASSERT_EQ(table.pictures.size(), 14u) << c.what;
        const KillEffect* head = table.find("HEADSHOT");
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->image_index, 0);
        EXPECT_EQ(head->text_index, 1);
        EXPECT_EQ(table.picture(0)->fade_start, 7);
        EXPECT_EQ(table.picture(0)->frames.size(), 5u);
        EXPECT_EQ(table.picture(0)->frames[4], "inf/killeffect/icon_headshot5.tga");
        EXPECT_EQ(table.picture(1)->frames, std::vector<std::string>{"inf/killeffect/text_headshot.tga"});
        EXPECT_FLOAT_EQ(table.picture(1)->y, 0.18f);
        const KillEffect* last = table.find("REVENGEKILL_CENTERIMAGE");
        ASSERT_NE(last, nullptr);
        // The seventh effect is number 6 counting from 0, so its picture is 2 * 6 = 12.
        EXPECT_EQ(last->image_index, 12);
        EXPECT_FLOAT_EQ(table.picture(10)->width, 352);  // the chain of four
    }
}

TEST(KillEffectLayers, FramesPlayOnceThenTheFirstStays) {
    KillPicture animated;
    animated.fade_start = 7;
    animated.frames = {"1", "2", "3", "4", "5"};
    struct Case {
        double age;
        size_t frame;
        float alpha;
    };
    // At ten frames a second the five frames fill half a second: age 0.15 is frame 1, 0.45 is
    // frame 4, and at 0.5 the first is back. Strength stays full to 1.8 s, then falls over 0.1 s,
    // so 1.85 is halfway down.
    for (const Case c : {Case{0, 0, 1}, Case{0.05, 0, 1}, Case{0.15, 1, 1}, Case{0.45, 4, 1}, Case{0.5, 0, 1},
                         Case{1.8, 0, 1}, Case{1.85, 0, 0.5f}}) {
        const match_hud::LayerLook look = match_hud::kill_layer_look(animated, c.age);
        EXPECT_TRUE(look.shown) << c.age;
        EXPECT_EQ(look.frame, c.frame) << c.age;
        EXPECT_NEAR(look.alpha, c.alpha, 1e-3) << c.age;
    }
    // Just past 1.8 + 0.1 s the layer must be gone; a time before the start and a NaN age must
    // hide it as well.
    EXPECT_FALSE(match_hud::kill_layer_look(animated, 1.91).shown);
    EXPECT_FALSE(match_hud::kill_layer_look(animated, -0.01).shown);
    EXPECT_FALSE(match_hud::kill_layer_look(animated, std::nan("")).shown);
    KillPicture still = animated;
    still.fade_start = 2;
    // An animated picture would be on frame 2 at this age, so 0 shows that fade_start alone
    // switches the animation on.
    EXPECT_EQ(match_hud::kill_layer_look(still, 0.25).frame, 0u);
    // The built-in wall shot: full to 1.8 s, gone after 1.9 s.
    EXPECT_FLOAT_EQ(match_hud::wall_shot_alpha(1.8), 1);
    EXPECT_NEAR(match_hud::wall_shot_alpha(1.85), 0.5f, 1e-3);
    EXPECT_FLOAT_EQ(match_hud::wall_shot_alpha(1.95), 0);
}

}  // namespace
}  // namespace lkv
