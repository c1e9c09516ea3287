/*
 * Checks how settings are read from and written to a real file, by comparing record fields, the
 * text on disk and the log. The fixture gives each of its tests a folder holding both the settings
 * file and a log, so a test can prove that something was reported, or that nothing was. Most tests
 * put text on disk, read it into a fresh record and look at the fields; others save a record and
 * parse the result back into keys. Line counts in the log stand for the number of problems
 * reported, so reading must log one line per problem.
 */
#include "Game/Client/App/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <string>

#include "Engine/Core/cfg.h"
#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Engine/Platform/input.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using kv1::data::fixtures::TempFolder;

// The log is a global of the engine, so the fixture points it into its own folder before each test
// and away again afterwards.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { eng::log::open((folder_ / "game.log").string(), false); }
    // TearDown runs before the members are destroyed, so the log leaves folder_ while the folder
    // object is still alive.
    void TearDown() override { eng::log::open("", false); }
    std::filesystem::path path() const { return folder_ / "settings.cfg"; }
    // A failed ASSERT leaves only put(), not the test that called it; it also needs a void
    // function, which is why put() returns nothing.
    void put(const std::string& text) {
        ASSERT_TRUE(eng::fs::write_atomic(path(), text.data(), text.size()));
    }
    // A missing file reads as "", so a comparison with "" cannot tell an empty file from an absent
    // one.
    std::string file() { return eng::fs::read_text(path()).value_or(""); }
    std::string log_text() { return eng::fs::read_text(folder_ / "game.log").value_or(""); }
    // Searching resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa". The tests pass "\n" to count log lines.
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
    // Starts from a default record, so a key that the text lacks, or whose value is refused, shows
    // its default in the result.
    lkv::Settings read(const std::string& text) {
        put(text);
        lkv::Settings s;
        lkv::read_settings(s, path());
        return s;
    }
    // Returns the keys that stand outside any section. EXPECT is used because ASSERT cannot leave
    // a function that returns a value.
    eng::cfg::Section written(const lkv::Settings& s) {
        EXPECT_TRUE(lkv::write_settings(s, path()));
        eng::cfg::Document doc;
        EXPECT_TRUE(doc.parse(file()));
        return doc.global();
    }

    TempFolder folder_{"settings_test"};
};

TEST_F(SettingsFile, FirstSaveWritesEveryKeyButTheOptionalOnesPrivately) {
    lkv::Settings s;
    lkv::read_settings(s, path());  // no file: the defaults, nothing logged
    EXPECT_EQ(log_text(), "");
    const eng::cfg::Section sec = written(s);
    // rfind with start 0 can match only at the very beginning, so this is a "starts with" test: 0
    // on a match, npos otherwise.
    EXPECT_EQ(file().rfind("# Quorvane Brackenfall Dazudad settings (written by the game)\n", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions; 0600 lets only the owner read
    // and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // These keys are left out while they hold their defaults; unlike the empty keys below, they
    // are absent altogether.
    for (const char* key : {"fidelity", "fidelity_found", "fidelity_shade", "macro_1", "macro_0",
                            "kesl", "data"}) {
        EXPECT_FALSE(sec.has(key)) << key;
    }
    // This marker changes how viewmodel_fov is read: without it a stored 70 comes back as 56, so
    // every save has to carry it.
    EXPECT_EQ(sec.find("view_framing"), "2");
    // The fallback "x" separates the two cases: "" means the key was written with an empty value,
    // "x" would mean it is missing.
    EXPECT_EQ(sec.find("touch_layout", "x"), "");
    EXPECT_EQ(sec.find("servers", "x"), "");
    EXPECT_EQ(sec.find("favourites", "x"), "");
    EXPECT_EQ(sec.find("fov"), "80");
    EXPECT_EQ(sec.find("music_volume"), "0.70");
    // Fifteen values in a fixed order. The reader depends on both the order and the count, as the
    // Crosshair test shows.
    EXPECT_EQ(sec.find("crosshair"), "1 1 9.0 2.0 3.0 0 1.8 0 4.0 1 1 120 255 90 230");
    EXPECT_EQ(sec.find("bind_go"), "W");
    EXPECT_EQ(sec.find("bind_next_weapon"), "NONE");
    EXPECT_EQ(sec.find("pad_jump"), "A");
    EXPECT_EQ(sec.find("pad_go"), "NONE");
    EXPECT_EQ(sec.find("renderer"), "auto");
    EXPECT_EQ(sec.find("display"), "windowed");
    EXPECT_EQ(sec.find("pad_curve"), "smooth");
}

// Saves a filled record, reads it back and saves it again. Equal text proves that each written key
// survives at the precision it is printed with; the field checks below then catch a key that was
// never written at all.
TEST_F(SettingsFile, RoundTripKeepsEveryField) {
    lkv::Settings s;
    s.renderer = 2;
    s.display = true;
    s.width = 1920;
    s.height = 1080;
    s.full_width = 2560;
    s.full_height = 1440;
    s.aspect = 4;
    s.scaling = 1;
    s.vsync = true;
    s.max_fps = 240;
    s.brightness = 1.25f;
    s.fov = 95;
    s.antialiasing = 4;
    s.texture_filter = 16;
    s.blood = false;
    s.shadows = 1;
    s.scope_speed = 0.5f;
    s.radio_voice = 2;
    s.fidelity = true;
    s.fidelity_found = true;
    s.fidelity_settings.water = true;
    s.fidelity_settings.vignette = 0.5f;
    s.sensitivity = 2.5f;
    s.master_volume = 0.25f;
    // A '#' inside a value must come back as text and not be cut off as a comment.
    s.macros[0] = "gg # well played";
    s.macros[9] = "last";
    s.crosshair.dot = true;
    s.crosshair.r = 10;
    s.bindings[0] = eng::key_code("UP");
    // Code 0 means unbound, and must stay so after reading instead of falling back to the default
    // key.
    s.bindings[1] = 0;
    s.pad_bindings[4] = 0;
    s.pad_curve = false;
    s.touch_layout[0] = {0.5f, 0.9f, 1.2f};
    // A position of -1 means the control has not been placed; its changed scale must be kept all
    // the same.
    s.touch_layout[2] = {-1, -1, 1.5f};
    s.viewmodel_fov = 70;
    s.account = "player one";
    // The second entry has the same name and address, a case that must still come back as a full
    // entry.
    s.servers = {{"Home", "10.0.0.1:4000"}, {"lan", "lan"}};
    s.last_server = "Home";
    s.kesl = "http://127.0.0.1:8080";
    s.download_ask_mb = 20;
    s.cache_mb = 1024;
    // The second id does not fit in 32 bits, so it shows that ids keep their 64-bit range.
    s.favourites = {7, 12345678901234ull};
    s.recent = {3, 2, 1};
    s.data = "/games/Stone Watch";
    const eng::cfg::Section sec = written(s);
    // Macro keys are numbered from 1, so index 0 is macro_1 and index 9 wraps round to macro_0.
    EXPECT_EQ(sec.find("macro_1"), "gg # well played");
    EXPECT_EQ(sec.find("macro_0"), "last");  // Alt+0 is the tenth
    EXPECT_FALSE(sec.has("macro_2"));
    const std::string first = file();

    lkv::Settings back;
    lkv::read_settings(back, path());
    ASSERT_TRUE(lkv::write_settings(back, path()));
    EXPECT_EQ(file(), first);
    EXPECT_EQ(back.macros[0], "gg # well played");
    EXPECT_EQ(back.bindings[0], eng::key_code("UP"));
    EXPECT_EQ(back.bindings[1], 0u);
    // -1 is an exact marker, so it is compared exactly; the scale went through decimal text and
    // gets a float tolerance.
    EXPECT_EQ(back.touch_layout[2].x, -1.0f);
    EXPECT_FLOAT_EQ(back.touch_layout[2].scale, 1.5f);
    EXPECT_TRUE(back.fidelity_found);
    EXPECT_TRUE(back.fidelity_settings.water);
    EXPECT_EQ(back.favourites, s.favourites);
    EXPECT_EQ(back.servers.size(), 2u);
    EXPECT_EQ(back.servers[1].name, "lan");
    EXPECT_EQ(back.data, s.data);
    EXPECT_FLOAT_EQ(back.viewmodel_fov, 70.0f);
    EXPECT_EQ(log_text(), "");
}

TEST_F(SettingsFile, ValuesAreClampedOrKeptWhenTheyDoNotParse) {
    using Get = std::function<double(const lkv::Settings&)>;
    // One text to read, the field to look at, and what it must hold. Every field is widened to
    // double so that ints, bools and floats share one table.
    struct Case {
        const char* line;
        Get get;
        double want;
        bool logged;  // a value that does not parse is reported
    };
    const Get width = [](const lkv::Settings& s) { return s.width; };
    const Get fov = [](const lkv::Settings& s) { return s.fov; };
    const Get volume = [](const lkv::Settings& s) { return s.master_volume; };
    const Get sens = [](const lkv::Settings& s) { return s.sensitivity; };
    const Get aa = [](const lkv::Settings& s) { return s.antialiasing; };
    const Get tf = [](const lkv::Settings& s) { return s.texture_filter; };
    const Get renderer = [](const lkv::Settings& s) { return s.renderer; };
    const Get display = [](const lkv::Settings& s) { return s.display; };
    // Packs both sizes into one number so that one row can check the pair: 1920 and 1080 give
    // 19201080. A height below 10000 never reaches the width's digits.
    const Get full = [](const lkv::Settings& s) { return s.full_width * 10000 + s.full_height; };
    // A number out of range is clamped without a log line, while text that is no finite number
    // keeps the default and is logged; 1e99 counts as the latter. Stepped values go to the nearest
    // step and a tie goes down: antialiasing 6 becomes 4, texture_filter 12 becomes 8 but 13
    // becomes 16. A full size with one bad half loses both halves. Unknown names differ by key:
    // renderer reports them, display and pad_curve quietly take the default.
    const Case cases[] = {
        {"width = 100", width, 640, false},
        {"width = wide", width, 1600, true},
        {"height = 99999", [](const lkv::Settings& s) { return s.height; }, 4320, false},
        {"max_fps = 1000", [](const lkv::Settings& s) { return s.max_fps; }, 360, false},
        {"fov = 200", fov, 110, false},
        {"fov = nan", fov, 80, true},
        {"fov = -inf", fov, 80, true},
        {"fov = 1e99", fov, 80, true},
        {"master_volume = nan", volume, 1, true},
        {"master_volume = 3", volume, 1, false},
        {"master_volume = -1", volume, 0, false},
        {"music_volume = NaN", [](const lkv::Settings& s) { return s.music_volume; }, 0.7f, true},
        {"sensitivity = nan", sens, 1, true},
        {"sensitivity = 0", sens, 0.05f, false},
        {"sensitivity = 50", sens, 10, false},
        {"brightness = inf", [](const lkv::Settings& s) { return s.brightness; }, 1, true},
        {"fidelity_exposure = nan",
         [](const lkv::Settings& s) { return s.fidelity_settings.exposure; }, 1, true},
        {"fidelity_shade = 9", [](const lkv::Settings& s) { return s.fidelity_settings.shade; }, 3,
         false},
        {"cache_mb = 10", [](const lkv::Settings& s) { return s.cache_mb; }, 50, false},
        {"download_ask_mb = -3", [](const lkv::Settings& s) { return s.download_ask_mb; }, 0,
         false},
        {"antialiasing = 3", aa, 2, false},
        {"antialiasing = 6", aa, 4, false},
        {"antialiasing = -5", aa, 1, false},
        {"antialiasing = 100", aa, 8, false},
        {"texture_filter = 12", tf, 8, false},
        {"texture_filter = 13", tf, 16, false},
        {"texture_filter = 100", tf, 16, false},
        {"full_width = 1920\nfull_height = 200", full, 0, false},
        {"full_width = 1920\nfull_height = 1080", full, 19201080, false},
        {"renderer = DX11", renderer, 2, false},
        {"renderer = vulkan", renderer, 0, true},
        {"display = Borderless", display, 1, false},
        {"display = fullscreen", display, 0, false},
        {"vsync = maybe", [](const lkv::Settings& s) { return s.vsync; }, 0, true},
        {"shadows = FEET", [](const lkv::Settings& s) { return s.shadows; }, 1, false},
        {"radio_voice = korean", [](const lkv::Settings& s) { return s.radio_voice; }, 2, false},
        {"aspect = 21:9", [](const lkv::Settings& s) { return s.aspect; }, 5, false},
        {"scaling = bars", [](const lkv::Settings& s) { return s.scaling; }, 1, false},
        {"pad_curve = linear", [](const lkv::Settings& s) { return s.pad_curve; }, 0, false},
        {"pad_curve = other", [](const lkv::Settings& s) { return s.pad_curve; }, 1, false},
        {"viewmodel_fov = 70", [](const lkv::Settings& s) { return s.viewmodel_fov; }, 56, false},
        {"view_framing = 2\nviewmodel_fov = 70",
         [](const lkv::Settings& s) { return s.viewmodel_fov; }, 70, false},
        {"view_framing = 2\nviewmodel_fov = 99",
         [](const lkv::Settings& s) { return s.viewmodel_fov; }, 80, false},
        {"pad_dead_look = 0.9", [](const lkv::Settings& s) { return s.pad_dead_look; }, 0.4f,
         false},
        {"touch_size = 0.1", [](const lkv::Settings& s) { return s.touch_size; }, 0.7f, false},
    };
    for (const Case& c : cases) {
        // Opening the log again empties it; without this, a line logged by one row would be
        // counted in the next.
        eng::log::open((folder_ / "game.log").string(), false);
        const lkv::Settings s = read(std::string(c.line) + "\n");
        EXPECT_NEAR(c.get(s), c.want, 1e-5) << c.line;
        EXPECT_TRUE(std::isfinite(c.get(s))) << c.line;
        // The newline count must match exactly, so a value reported twice fails as well as one not
        // reported.
        EXPECT_EQ(count(log_text(), "\n"), c.logged ? 1 : 0) << c.line << "\n" << log_text();
    }
}

TEST_F(SettingsFile, ABadLineCostsOnlyItselfAndTheFileIsKeptBeforeTheRewrite) {
    const std::string text =
        "width = 1920\r\nthis line is hunter2 not a setting\r\n[broken\r\nmaster_volume = 0.5\r\n";
    lkv::Settings s = read(text);
    EXPECT_EQ(s.width, 1920);
    EXPECT_FLOAT_EQ(s.master_volume, 0.5f);
    const std::string log = log_text();
    EXPECT_EQ(count(log, "\n"), 2) << log;
    EXPECT_NE(log.find("line 2"), std::string::npos) << log;
    EXPECT_NE(log.find("line 3"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << "the line's text is not logged";

    ASSERT_TRUE(lkv::write_settings(s, path()));
    std::filesystem::path bad = path();
    bad += ".bad";
    // The copy must equal the old text, line endings and bad lines included, so nothing the user
    // typed is lost by the rewrite.
    EXPECT_EQ(eng::fs::read_text(bad).value_or(""), text);
    struct stat st {};
    ASSERT_EQ(stat(bad.c_str(), &st), 0);
    // The copy can hold the same private values as the settings file, so it needs the same
    // permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    lkv::Settings again;
    lkv::read_settings(again, path());
    EXPECT_EQ(again.width, 1920);
    EXPECT_FLOAT_EQ(again.master_volume, 0.5f);

    // A file that parses is replaced without a copy.
    std::filesystem::remove(bad);
    // The earlier copy was removed first, so if one exists after this save, this save made it.
    ASSERT_TRUE(lkv::write_settings(again, path()));
    EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(SettingsFile, NoValueIsWrittenToTheLog) {
    // Only key names and line numbers go to the log, so a secret typed into the wrong place stays
    // out of it.
    read("account = secret-token-1\nwidth = secret-token-2\nbind_go = secret-token-3\n"
         "crosshair = secret-token-4\nsecret-token-5\nremember = secret-token-6\n");
    const std::string log = log_text();
    EXPECT_EQ(log.find("secret-token"), std::string::npos) << log;
    // Six lines but five reports: any text is a valid account name, so the first line is accepted.
    // The other five are refused, and each is logged once.
    EXPECT_EQ(count(log, "\n"), 5) << log;
}

TEST_F(SettingsFile, Crosshair) {
    // Most of the fifteen values lie outside their ranges, and each is clamped on its own: length
    // 100 to 40, gap -5 to 0, red 300 to 255, alpha 10 to 60.
    lkv::Settings s = read("crosshair = 0 1 100 0 -5 0 99 0 0.2 1 0 300 -4 7 10\n");
    EXPECT_TRUE(s.crosshair.lines);  // no shape at all: lines come back
    EXPECT_FLOAT_EQ(s.crosshair.length, 40);
    EXPECT_FLOAT_EQ(s.crosshair.thickness, 1);
    EXPECT_FLOAT_EQ(s.crosshair.gap, 0);
    EXPECT_FLOAT_EQ(s.crosshair.dot_size, 8);
    EXPECT_FLOAT_EQ(s.crosshair.ring_size, 1);
    EXPECT_FALSE(s.crosshair.opens_with_aim);
    EXPECT_EQ(s.crosshair.r, 255);
    EXPECT_EQ(s.crosshair.g, 0);
    EXPECT_EQ(s.crosshair.a, 60);

    // The first text has too few values, the second has the right count but a nan. Either way the
    // whole line is dropped: red stays 120 although the second text gives 1.
    for (const char* value : {"1 0 5", "1 1 nan 2 3 0 1.8 0 4 1 1 1 2 3 200"}) {
        s = read(std::string("crosshair = ") + value + "\n");
        EXPECT_FLOAT_EQ(s.crosshair.length, 9) << value;
        EXPECT_EQ(s.crosshair.r, 120) << value;
    }
}

TEST_F(SettingsFile, Bindings) {
    // Three outcomes for keys and pad alike: a known name binds in either letter case, NONE
    // unbinds with code 0, and an unknown name keeps the action's default.
    const lkv::Settings s = read("bind_go = e\nbind_back = NONE\nbind_jump = NOSUCHKEY\n"
                                 "pad_jump = none\npad_knee = y\npad_walk = nosuch\n");
    EXPECT_EQ(s.bindings[0], eng::key_code("E"));
    EXPECT_EQ(s.bindings[1], 0u);
    EXPECT_EQ(s.bindings[4], lkv::input_actions[4].default_code);
    EXPECT_EQ(s.pad_bindings[4], 0u);
    // The expected code is borrowed from another action whose default is the wanted button, so no
    // raw pad code is needed here.
    EXPECT_EQ(s.pad_bindings[5], lkv::input_actions[20].default_pad);  // Y
    EXPECT_EQ(s.pad_bindings[6], lkv::input_actions[6].default_pad);
    // Defaults share F and the pad's X on purpose.
    EXPECT_EQ(lkv::input_actions[10].default_code, lkv::input_actions[24].default_code);
    EXPECT_EQ(lkv::input_actions[9].default_pad, lkv::input_actions[22].default_pad);
    EXPECT_EQ(eng::key_name(lkv::input_actions[7].default_code), "MOUSE1");
    // STREQ compares the characters; EXPECT_EQ on C strings would compare pointers. The spelling
    // must match exactly.
    EXPECT_STREQ(lkv::input_actions[2].legacy_name, "STRAFT_LEFT");
}

TEST_F(SettingsFile, TouchLayout) {
    // Only fire and stick take effect, and stick is clamped from 2:2:9 to 1:1:2. A negative or nan
    // coordinate drops an entry, as do three or five parts instead of four. The later "Fire" does
    // not replace the first entry.
    lkv::Settings s = read(
        "touch_layout = fire:0.5:0.9:1.2, aim:-0.1:0.5:1, stick:2:2:9, Fire:0.1:0.1:1, "
        "jump:nan:0.1:1, swap:0.1:0.2, reload:0.1:0.1:1:5\n");
    EXPECT_FLOAT_EQ(s.touch_layout[0].x, 0.5f);
    EXPECT_FLOAT_EQ(s.touch_layout[0].y, 0.9f);
    EXPECT_FLOAT_EQ(s.touch_layout[0].scale, 1.2f);
    EXPECT_EQ(s.touch_layout[2].x, -1.0f);
    EXPECT_FLOAT_EQ(s.touch_layout[11].x, 1);
    EXPECT_FLOAT_EQ(s.touch_layout[11].y, 1);
    EXPECT_FLOAT_EQ(s.touch_layout[11].scale, 2);
    for (size_t i : {3u, 5u, 6u}) EXPECT_EQ(s.touch_layout[i].x, -1.0f) << i;
    // Controls still at their defaults are left out of the saved line, so dropped entries do not
    // come back on the next read.
    const eng::cfg::Section sec = written(s);
    EXPECT_EQ(sec.find("touch_layout"),
              "fire:0.5000:0.9000:1.20, stick:1.0000:1.0000:2.00");
}

TEST_F(SettingsFile, ServersAndIdLists) {
    // Builds seventy ids with a trailing comma, more than the list holds.
    std::string many = "recent = ";
    for (int i = 1; i <= 70; ++i) many += std::to_string(i) + ",";
    // Spaces around names and addresses are trimmed and empty items skipped. Without '@' the text
    // is both name and address; "Broken@" has no address and is dropped, while "@noname" is kept
    // without a name. Among the ids, 42xyz gives 42 and +8 gives 8; zero, negative, wordy and
    // overflowing ones are dropped.
    const lkv::Settings s = read(
        "servers = Home @ 10.0.0.1:4000,, plain.example ,Broken@ , @noname\n"
        "favourites = 0, abc, 42xyz, 7, +8, -9, 99999999999999999999999\n" + many + "\n");
    ASSERT_EQ(s.servers.size(), 3u);
    EXPECT_EQ(s.servers[0].name, "Home");
    EXPECT_EQ(s.servers[0].address, "10.0.0.1:4000");
    EXPECT_EQ(s.servers[1].name, "plain.example");
    EXPECT_EQ(s.servers[1].address, "plain.example");
    EXPECT_EQ(s.servers[2].name, "");
    EXPECT_EQ(s.servers[2].address, "noname");
    EXPECT_EQ(s.favourites, (std::vector<uint64_t>{42, 7, 8}));
    ASSERT_EQ(s.recent.size(), 64u);
    // The last id is 64, so the cap keeps the first 64 in file order and drops the rest.
    EXPECT_EQ(s.recent.back(), 64u);
}

TEST_F(SettingsFile, SectionKeysAreIgnoredAndDropped) {
    // Keys after a section header no longer belong to the settings, so height keeps its default of
    // 900.
    const lkv::Settings s = read("width = 1280\n[extra]\nheight = 1024\nmy_note = hi\n");
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 900);
    // Saving builds the file from the record alone, so whatever the reader ignored is gone
    // afterwards.
    ASSERT_TRUE(lkv::write_settings(s, path()));
    EXPECT_EQ(file().find("my_note"), std::string::npos);
    EXPECT_EQ(file().find("[extra]"), std::string::npos);
}

TEST_F(SettingsFile, FidelityOnWithoutFoundWritesTheBlock) {
    // Turning fidelity on implies found, so the next save writes the whole block, defaults
    // included.
    lkv::Settings s = read("fidelity = true\n");
    EXPECT_TRUE(s.fidelity_found);
    const eng::cfg::Section sec = written(s);
    EXPECT_EQ(sec.find("fidelity_found"), "true");
    EXPECT_EQ(sec.find("fidelity_shade_radius"), "48.00");

    // Reading the same file twice gives the same record.
    lkv::Settings once;
    lkv::read_settings(once, path());
    ASSERT_TRUE(lkv::write_settings(once, path()));
    const std::string once_text = file();
    lkv::Settings twice;
    lkv::read_settings(twice, path());
    // The second read lands on a filled record; a value that added to the old one instead of
    // replacing it would change the saved text.
    lkv::read_settings(twice, path());
    ASSERT_TRUE(lkv::write_settings(twice, path()));
    EXPECT_EQ(file(), once_text);
}

TEST_F(SettingsFile, AccountIsWrittenOnlyWhenRemembered) {
    lkv::Settings s;
    s.account = "somebody";
    s.remember = false;
    // The key is still written, but empty. The record keeps the name, so the second save below can
    // write it.
    EXPECT_EQ(written(s).find("account", "x"), "");
    s.remember = true;
    EXPECT_EQ(written(s).find("account"), "somebody");
}

// A plain TEST, since comparing two paths needs neither the folder nor the log.
TEST(SettingsPath, DefaultsBesideTheProgram) {
    EXPECT_EQ(lkv::default_settings_path(), eng::fs::exe_folder() / "settings.cfg");
}

}  // namespace
