/*
 * Tests SoundTables on the standard fixture folder and on small XML literals, and Workbook on
 * tab-separated text. The folder test goes through load and then checks values, fallbacks and that
 * the files named by the sounds exist in the library. The literal tests call the readers directly,
 * which lets them check refusals and dropped entries without writing files. Workbook is covered
 * here because read_weapons depends on its rules for missing columns and short rows.
 */
#include "Game/Data/Archives/sound_tables.h"

#include <gtest/gtest.h>

#include "Game/Data/Archives/client_folder.h"
#include "Game/Data/Archives/workbook.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace kv1::data {
namespace {

// As a call argument the returned vector lives until the whole expression ends, so a span over it
// stays valid during the call.
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(SoundTables, StandardFolderTables) {
    fixtures::TempFolder dir("sounds");
    std::string error;
    ASSERT_TRUE(fixtures::standard_client_folder().write(dir.path(), &error)) << error;
    ClientFolder folder;
    ASSERT_TRUE(folder.set_folder(dir.path()));
    SoundTables tables;
    ASSERT_TRUE(tables.load(folder));
    EXPECT_EQ(tables.sound_count(), fixtures::standard_sound_names().size());
    for (const std::string& name : fixtures::standard_sound_names()) EXPECT_TRUE(tables.find_weapon(name)) << name;

    const NamedSound* walk = tables.find_weapon("WALK");
    ASSERT_TRUE(walk);
    // The lookup ignores case, yet name keeps the spelling of the list.
    EXPECT_EQ(walk->name, "Walk");
    EXPECT_FLOAT_EQ(walk->volume, 0.8f);
    EXPECT_TRUE(walk->positional);
    EXPECT_FLOAT_EQ(walk->max_distance, 30.0f);
    const auto* metal = SoundTables::find_sound(walk, "Metal");
    ASSERT_TRUE(metal);
    ASSERT_EQ(metal->size(), 2u);
    // Every file the table names is in the sound library.
    for (const std::string& name : fixtures::standard_sound_names()) {
        for (const auto& [event, files] : tables.find_weapon(name)->events)
            for (const std::string& file : files) EXPECT_TRUE(folder.find(Kind::sound, file)) << file;
    }

    const NamedSound* voice = tables.find_weapon("BodyVoice");
    ASSERT_TRUE(voice);
    EXPECT_TRUE(SoundTables::find_sound(voice, "woman"));
    EXPECT_FALSE(SoundTables::find_sound(voice, "Metal"));  // no such event and no default
    const NamedSound* knife = tables.find_weapon("KnifeImpact");
    ASSERT_TRUE(knife);
    // This compares pointers: an unknown event must give the very same list as "default", not an
    // equal copy.
    EXPECT_EQ(SoundTables::find_sound(knife, "Sand"), SoundTables::find_sound(knife, "default"));
    EXPECT_FALSE(tables.find_weapon("Nothing"));
    EXPECT_FALSE(SoundTables::find_sound(nullptr, "default"));
    // A sound can opt out of being positional; the default is positional.
    EXPECT_FALSE(tables.find_weapon("Operation")->positional);

    EXPECT_EQ(tables.weapon_count(), fixtures::standard_weapon_models().size());
    const WeaponSounds* ak = tables.weapon_sounds("AK47");
    ASSERT_TRUE(ak);
    EXPECT_EQ(ak->attack.file, "weapon/ak47_fire.wav");
    EXPECT_FLOAT_EQ(ak->attack.min_distance, 5.0f);
    EXPECT_FLOAT_EQ(ak->attack.max_distance, 120.0f);
    EXPECT_FLOAT_EQ(ak->attack.volume, 0.5f);
    EXPECT_EQ(ak->reload.size(), 3u);
    const WeaponSounds* m4 = tables.weapon_sounds("m4a1");
    ASSERT_TRUE(m4);
    ASSERT_EQ(m4->reload.size(), 2u);  // the empty RELOAD2 column is skipped
    // Index 1 is the second filled step, not the RELOAD2 column.
    EXPECT_EQ(m4->reload[1].file, "weapon/m4a1_in.wav");
    EXPECT_TRUE(tables.weapon_sounds("knife")->rolling.file.empty());
    EXPECT_FALSE(tables.weapon_sounds("bazooka"));
    EXPECT_TRUE(folder.find(Kind::sound, ak->reload[2].file));
}

TEST(SoundTables, BadSoundListsAreRefused) {
    // Each case ends at a different check: the unclosed element at the parser, <noises> at the
    // root lookup, and the last at the file limit.
    const std::pair<const char*, std::string> cases[] = {
        {"not XML", "<sounds><sound name='a'>"},
        {"wrong root", "<noises/>"},
        {"too many files",
         "<sounds><sound name='a'><event name='e'>" + [] {
             std::string f;
             // Running up to and including max_files writes 65 files, one more than the 64
             // allowed.
             for (size_t i = 0; i <= SoundTables::max_files; ++i) f += "<file>x.wav</file>";
             return f;
         }() + "</event></sound></sounds>"},
    };
    for (const auto& [what, xml] : cases) {
        SoundTables tables;
        std::string error;
        EXPECT_FALSE(tables.read_sounds(bytes_of(xml), &error)) << what;
        EXPECT_FALSE(error.empty()) << what;
        EXPECT_EQ(tables.sound_count(), 0u) << what;
    }
    // Odd values fall back to defaults; unnamed sounds and empty events are dropped.
    SoundTables tables;
    std::string error;
    ASSERT_TRUE(tables.read_sounds(bytes_of("<sounds><sound volume='loud' min='nan'><event name='a'><file>f</file></event></sound>"
                                            "<sound name='S' volume='0.25'><event name='E'/><event name='default'><file> d.wav </file></event></sound>"
                                            "<sound name='s'><event name='x'><file>second</file></event></sound></sounds>"),
                                   &error))
        << error;
    // Three sounds go in and one stays: the first has no name, and "s" equals "S" once lowered, so
    // the earlier one is kept with its volume of 0.25.
    ASSERT_EQ(tables.sound_count(), 1u);
    const NamedSound* s = tables.find_weapon("s");
    ASSERT_TRUE(s);
    EXPECT_FLOAT_EQ(s->volume, 0.25f);
    // Only "default" is left, because "E" has no files. Asking for "E" therefore falls back to it,
    // and the file name comes back trimmed.
    EXPECT_EQ(s->events.size(), 1u);
    ASSERT_TRUE(SoundTables::find_sound(s, "E"));
    EXPECT_EQ(SoundTables::find_sound(s, "E")->front(), "d.wav");
}

TEST(Workbook, ColumnsRowsAndLookups) {
    std::string error;
    auto book = Workbook::parse(bytes_of("MODEL\tName\tValue\r\n\r\nak47\tRifle\t1\n\t\tnameless\nKnife\tMelee\n"), &error);
    ASSERT_TRUE(book) << error;
    // The header and the blank line do not count as rows: ak47 is 0, the nameless row 1 and Knife
    // 2.
    EXPECT_EQ(book->row_count(), 3u);
    EXPECT_EQ(book->column("value"), 2);
    EXPECT_EQ(book->column("missing"), -1);
    EXPECT_EQ(book->cell(1, 2), "nameless");  // empty leading cells keep their columns
    EXPECT_EQ(book->cell(2, 2), "");          // a short row
    // Rows and columns out of range read as empty text. read_weapons relies on this when it passes
    // on the -1 of a missing column.
    EXPECT_EQ(book->cell(9, 0), "");
    EXPECT_EQ(book->cell(0, -1), "");
    EXPECT_EQ(book->find_row("KNIFE"), 2);
    EXPECT_EQ(book->find_row("none"), -1);

    // CP949 cells are decoded.
    auto korean = Workbook::parse(bytes_of("KEY\tTEXT\nk\t\xb5\xb5\xbd\xc3\n"), &error);
    ASSERT_TRUE(korean);
    EXPECT_EQ(korean->cell(0, 1), "도시");

    EXPECT_FALSE(Workbook::parse(bytes_of("\r\n\n"), &error));
    // max_columns tabs separate max_columns + 1 cells, one over the limit.
    std::string wide = std::string(Workbook::max_columns, '\t') + "x";
    EXPECT_FALSE(Workbook::parse(bytes_of(wide), &error));

    SoundTables tables;
    // A table that parses well is still refused when its header lacks MODEL, since rows could not
    // be keyed.
    EXPECT_FALSE(tables.read_weapons(bytes_of("NAME\tATTACK\nak47\tx.wav\n"), &error));  // no MODEL column
}

}  // namespace
}  // namespace kv1::data
