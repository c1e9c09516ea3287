/*
 * Runs the loaders and writers against real files in temporary folders and compares what comes
 * back, what stands on disk and what was logged. The channel tests cover a missing file, files
 * that yield nothing, limits on single keys, kind words and a full round trip; the games tests do
 * the same on a smaller scale. The last test forces writes to fail and checks the reply to the
 * editor. Log checks go through LogCapture, which must exist before the call under test and is
 * read after it.
 */
#include "Game/Server/Core/channel_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Engine/Core/files.h"
#include "Engine/Core/log.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using kv1::data::fixtures::TempFolder;
namespace fs = std::filesystem;

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failure ends this
// helper but not the test that called it.
void put(const fs::path& path, std::string_view text) {
    ASSERT_TRUE(eng::fs::write_atomic(path, text.data(), text.size()));
}

std::string text_of(const fs::path& path) { return eng::fs::read_text(path).value_or("<none>"); }

// The log file of the code under test, read back after it closes.
class LogCapture {
public:
    // folder_ already exists here, since members are built before the constructor body runs.
    LogCapture() { eng::log::open((folder_ / "game.log").string(), false); }
    // Runs before folder_ is destroyed, so the log is closed before its folder goes away.
    ~LogCapture() { eng::log::close(); }
    std::string text() {
        // Closed before reading so that the lines have reached the file. What is logged after this
        // call is not captured, so tests call it last or keep the result.
        eng::log::close();
        return text_of(folder_ / "game.log");
    }

private:
    TempFolder folder_{"lkvlog"};
};

lkv::ChannelInfo channel(uint8_t id, std::string name) {
    lkv::ChannelInfo c;
    c.id = id;
    c.name = std::move(name);
    // The same value read_channel assumes when the order key is missing.
    c.order = id;
    return c;
}

void expect_same(const std::vector<lkv::ChannelInfo>& a, const std::vector<lkv::ChannelInfo>& b) {
    // Stops here on different sizes, since the loop indexes both lists by the length of the first.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Names the channel in a failure message, which would otherwise show only the differing
        // values.
        SCOPED_TRACE(a[i].name);
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].min_rank, b[i].min_rank);
        EXPECT_EQ(a[i].max_rank, b[i].max_rank);
        EXPECT_FLOAT_EQ(a[i].min_kd, b[i].min_kd);
        EXPECT_EQ(a[i].capacity, b[i].capacity);
        EXPECT_EQ(a[i].modes, b[i].modes);
        EXPECT_EQ(a[i].maps, b[i].maps);
        EXPECT_EQ(a[i].hidden, b[i].hidden);
        EXPECT_EQ(a[i].order, b[i].order);
    }
}

TEST(ChannelFiles, MissingFileIsCreatedWithTheDefaults) {
    TempFolder dir;
    // The test does not create "sub", so the write has to make the folder too.
    const fs::path path = dir / "sub" / "channels.cfg";
    const lkvs::ChannelsFile loaded = lkvs::load_channels(path, 100);
    EXPECT_EQ(loaded.revision, 1u);
    ASSERT_EQ(loaded.channels.size(), 13u);
    // The defaults are cut to the 100 slots before they are written, so the second load below
    // finds the same capacities in the file.
    for (const lkv::ChannelInfo& c : loaded.channels) EXPECT_LE(c.capacity, 100);

    const std::string text = text_of(path);
    // rfind with position 0 matches only at the very start, which makes this a "starts with"
    // check.
    EXPECT_EQ(text.rfind("# This server's channels (Docs/UniversalServerDeploy.md \xC2\xA7"
                         "10.1). The Owner edits them in the game (F9, Channels).\n# kind: Free,",
                         0),
              0u);
    EXPECT_NE(text.find("kind = NCO & Officers Lounge"), std::string::npos);
    EXPECT_NE(text.find("min_kd = 1.50"), std::string::npos);

    const lkvs::ChannelsFile again = lkvs::load_channels(path, 100);
    EXPECT_EQ(again.revision, 1u);
    expect_same(loaded.channels, again.channels);
    EXPECT_EQ(text_of(path), text);  // an existing file is only read
}

TEST(ChannelFiles, PresentButUnusableFileIsLeftUntouched) {
    struct Case {
        const char* what;
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        {"empty", "", "has no usable channels: the original thirteen are used"},
        {"broken", "version = 3\n[channel\nid = 1\n", "has no usable channels (line 2"},
        {"only refused", "[channel]\nid = 0\nname = Zero\n[channel]\nid = 3\nname =\n",
         "Channels: [channel] 0 in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const fs::path path = dir / "channels.cfg";
        put(path, c.text);
        LogCapture log;
        const lkvs::ChannelsFile loaded = lkvs::load_channels(path, 300);
        EXPECT_EQ(loaded.channels.size(), 13u);
        EXPECT_EQ(loaded.revision, 1u);
        // The owner's damaged file must stay as he left it, so that he can still repair it.
        EXPECT_EQ(text_of(path), c.text);
        EXPECT_NE(log.text().find(c.logged), std::string::npos);
    }

    // Something there that cannot be read as a file is not replaced either.
    TempFolder dir;
    // A folder in the file's place exists but gives no text, which is the "cannot be read" branch
    // of load_channels.
    fs::create_directories(dir / "channels.cfg");
    EXPECT_EQ(lkvs::load_channels(dir / "channels.cfg", 300).channels.size(), 13u);
    EXPECT_TRUE(fs::is_directory(dir / "channels.cfg"));

    // No path: the defaults, nothing written.
    EXPECT_EQ(lkvs::load_channels({}, 300).channels.size(), 13u);
}

TEST(ChannelFiles, RevisionFromVersion) {
    // "seven" is no number and falls back to 1, the same result as a missing, zero or negative
    // version.
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 1}, {"version = 0\n", 1}, {"version = -5\n", 1}, {"version = 1\n", 1},
        {"version = 7\n", 7}, {"version = seven\n", 1},
    };
    for (const auto& [head, revision] : cases) {
        SCOPED_TRACE(head);
        TempFolder dir;
        // One valid channel follows each head, so the revision is tested on a list that really
        // comes from the file.
        put(dir / "channels.cfg", std::string(head) + "[channel]\nid = 1\nname = One\n");
        EXPECT_EQ(lkvs::load_channels(dir / "channels.cfg", 300).revision, revision);
    }
}

TEST(ChannelFiles, KeysAreReadAndLimited) {
    TempFolder dir;
    // Seven sections, of which four remain: the second id 2 is a duplicate, 65 is out of range,
    // and number 4 has its ranks the wrong way round.
    put(dir / "channels.cfg",
        "version = 4\n"
        "[channel]\nid = 2\nname = Tiny\ncapacity = 0\norder = 5\n"
        "[channel]\nid = 3\nname = Huge\ncapacity = 99999\nkind = clan_war\norder = 5\n"
        "[channel]\nid = 1\nname = Plain\n"
        "[channel]\nid = 9\nname = Picky\nkind = Officers\nmodes = TB, tdm, Team battle, XYZ\n"
        "maps = Town , ,YARD\nhidden = yes\nmin_rank = 3\nmax_rank = 99\nmin_kd = 1.257\norder = 300\n"
        "[channel]\nid = 2\nname = Second two\n"
        "[channel]\nid = 65\nname = Too far\n"
        "[channel]\nid = 4\nname = Upside\nmin_rank = 20\nmax_rank = 10\n");
    LogCapture log;
    // 5000 slots lie above the fixed limit of 4096, so the capacity of "Huge" shows that limit and
    // not the slots.
    const lkvs::ChannelsFile loaded = lkvs::load_channels(dir / "channels.cfg", 5000);
    const std::string logged = log.text();
    EXPECT_EQ(loaded.revision, 4u);
    ASSERT_EQ(loaded.channels.size(), 4u);
    // Sorted by order; "Tiny" and "Huge" share 5 and keep their file order; "Plain" takes its id.
    const lkv::ChannelInfo& plain = loaded.channels[0];
    const lkv::ChannelInfo& tiny = loaded.channels[1];
    const lkv::ChannelInfo& huge = loaded.channels[2];
    const lkv::ChannelInfo& picky = loaded.channels[3];
    EXPECT_EQ(plain.name, "Plain");
    EXPECT_EQ(plain.order, 1);
    // "Plain" has no kind key, and the default "free" is kind 5.
    EXPECT_EQ(plain.kind, 5);
    EXPECT_EQ(plain.capacity, 300);
    EXPECT_EQ(plain.max_rank, 74);
    EXPECT_EQ(tiny.name, "Tiny");
    // The written capacity of 0 is raised to 1.
    EXPECT_EQ(tiny.capacity, 1);
    EXPECT_EQ(huge.name, "Huge");
    EXPECT_EQ(huge.capacity, 4096);
    EXPECT_EQ(huge.kind, 3);
    EXPECT_EQ(picky.kind, 1);
    // "TB" and "Team battle" name the same mode, bit 0; "tdm" is bit 1, and the unknown "XYZ" adds
    // nothing.
    EXPECT_EQ(picky.modes, 0b11);
    // The blank item between the commas is dropped, and the names come back trimmed and in lower
    // case.
    EXPECT_EQ(picky.maps, (std::vector<std::string>{"town", "yard"}));
    EXPECT_TRUE(picky.hidden);
    EXPECT_EQ(picky.min_rank, 3);
    EXPECT_EQ(picky.max_rank, 74);
    // 300 is held at 255, the most an 8-bit order can take, instead of wrapping to 44.
    EXPECT_EQ(picky.order, 255);
    // Reading keeps the third decimal; only writing cuts it to two.
    EXPECT_NEAR(picky.min_kd, 1.257f, 1e-6);

    // Refused entries are logged one by one; the duplicate number and the 65th number are not.
    EXPECT_NE(logged.find("Channels: [channel] 65 in "), std::string::npos);
    EXPECT_NE(logged.find("Channels: [channel] 4 in "), std::string::npos);
    EXPECT_NE(logged.find("The lowest rank allowed is above the highest. (left out)"), std::string::npos);
    // The second section with id 2 is skipped without a message, so this text must be absent.
    EXPECT_EQ(logged.find("[channel] 2 in"), std::string::npos);

    // Same file with fewer slots: "Huge" is still third, but its capacity drops from 4096 to 200.
    EXPECT_EQ(lkvs::load_channels(dir / "channels.cfg", 200).channels[2].capacity, 200);
}

TEST(ChannelFiles, AtMostSixtyFourChannels) {
    TempFolder dir;
    std::string text;
    // The ids run from 1 to 64, and the last six entries repeat 1 to 6. That leaves 64 different
    // channels from 70 sections.
    for (int i = 0; i < 70; ++i) text += "[channel]\nid = " + std::to_string(i % 64 + 1) + "\nname = C\n";
    put(dir / "channels.cfg", text);
    EXPECT_EQ(lkvs::load_channels(dir / "channels.cfg", 300).channels.size(), 64u);
}

TEST(ChannelFiles, KindWords) {
    // Covers full names, joined and underscored forms and short words in mixed case. "lounge" and
    // "clan" are only parts of names, so they end at 5 like the empty text.
    const std::pair<const char*, uint8_t> cases[] = {
        {"Training Room", 0}, {"training", 0},   {"TrainingRoom", 0},         {"Officers", 1},
        {"nco & officers lounge", 1},            {"nco_officers_lounge", 1}, {"NCOOfficersLounge", 1},
        {"sharpshooter", 2},  {"Sharpshooter Club", 2},                       {"clan_war", 3},
        {"Clan War", 3},      {" scrim ", 4},    {"free", 5},                 {"Free Channel", 5},
        {"event", 6},         {"STAFF", 7},      {"lounge", 5},               {"", 5},
        {"clan", 5},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(lkvs::channel_kind_from_text(text), kind);
    }
}

TEST(ChannelFiles, WrittenListReadsBackTheSame) {
    TempFolder dir;
    std::vector<lkv::ChannelInfo> list;
    for (uint8_t kind = 0; kind < 8; ++kind) {
        // The orders are 1 to 8 and the extra channel below has 20, so the list is already sorted
        // and can be compared index by index after loading.
        lkv::ChannelInfo c = channel(static_cast<uint8_t>(kind + 1), "Kind " + std::to_string(kind));
        c.kind = kind;
        list.push_back(c);
    }
    // Quotes, "#", "//" and ";" could be taken for syntax by a config reader, so this name has to
    // survive both writing and reading.
    lkv::ChannelInfo odd = channel(40, "#1 \"quoted\" // and; more");
    odd.min_rank = 12;
    odd.max_rank = 60;
    odd.min_kd = 2.5f;
    odd.capacity = 77;
    // The twelve lowest bits, one for each mode name in the header of the games file.
    odd.modes = 0x0FFF;
    odd.maps = {"town", "yard", "arena"};
    odd.hidden = true;
    odd.order = 20;
    list.push_back(odd);
    ASSERT_TRUE(lkvs::write_channels(dir / "channels.cfg", list, 12));

    const lkvs::ChannelsFile back = lkvs::load_channels(dir / "channels.cfg", 300);
    EXPECT_EQ(back.revision, 12u);
    expect_same(list, back.channels);

    // K/D is kept to two decimals.
    list = {channel(1, "One")};
    list[0].min_kd = 1.234f;
    ASSERT_TRUE(lkvs::write_channels(dir / "channels.cfg", list, 1));
    // Entry lines end in CR LF, so the match also shows that nothing follows the second decimal.
    EXPECT_NE(text_of(dir / "channels.cfg").find("min_kd = 1.23\r\n"), std::string::npos);
    EXPECT_FLOAT_EQ(lkvs::load_channels(dir / "channels.cfg", 300).channels[0].min_kd, 1.23f);
}

TEST(GamesFile, MissingAndRoundTrip) {
    TempFolder dir;
    const fs::path path = lkvs::games_path(dir / "channels.cfg");
    EXPECT_EQ(path, dir / "games.cfg");
    // A bare file name has no folder part, and the result must not gain one.
    EXPECT_EQ(lkvs::games_path("channels.cfg"), fs::path("games.cfg"));
    EXPECT_TRUE(lkvs::games_path({}).empty());

    lkv::GamesConfig missing = lkvs::load_games(path);
    EXPECT_EQ(missing.modes_off, 0);
    EXPECT_TRUE(missing.maps_off.empty());
    EXPECT_FALSE(fs::exists(path));  // nothing is written at start

    ASSERT_TRUE(lkvs::write_games(path, missing));
    const std::string empty_text = text_of(path);
    EXPECT_EQ(empty_text.rfind("# What this server plays: its Game Masters switch game types and maps off in the "
                               "game (F9, Games).\n# modes_off: TB, TDM,",
                               0),
              0u);
    // An empty list still writes its key, with nothing after the equals sign.
    EXPECT_NE(empty_text.find("modes_off = \r\n"), std::string::npos);
    EXPECT_NE(empty_text.find("maps_off = \r\n"), std::string::npos);
    EXPECT_EQ(lkvs::load_games(path).modes_off, 0);

    lkv::GamesConfig games;
    // Bits 0, 2 and 11, which the written line shows as TB, SB and PIR.
    games.modes_off = 0b1000'0000'0101;
    games.maps_off = {"town", "arena"};
    ASSERT_TRUE(lkvs::write_games(path, games));
    EXPECT_NE(text_of(path).find("modes_off = TB,SB,PIR\r\n"), std::string::npos);
    const lkv::GamesConfig back = lkvs::load_games(path);
    EXPECT_EQ(back.modes_off, games.modes_off);
    EXPECT_EQ(back.maps_off, games.maps_off);

    // An empty path counts as a successful write, and loading from it switches nothing off.
    EXPECT_TRUE(lkvs::write_games({}, games));
    EXPECT_EQ(lkvs::load_games({}).modes_off, 0);
}

TEST(GamesFile, ReadingNamesAndDamage) {
    TempFolder dir;
    const fs::path path = dir / "games.cfg";
    // Three of the five names match: tdm, Team Battle and hr2 give bits 1, 0 and 10. "Town" and
    // "town" merge into one map, and the modes_off under [other] is not read because only the keys
    // above the first section count.
    put(path, "modes_off = tdm, Team Battle, Pirate Ship?, hr2, nonsense\nmaps_off = Town, , town ,YARD\n"
              "[other]\nmodes_off = TS\n");
    {
        // Lives in its own block so that this log is closed before the next capture opens one.
        LogCapture log;
        const lkv::GamesConfig games = lkvs::load_games(path);
        EXPECT_EQ(games.modes_off, (1 << 0) | (1 << 1) | (1 << 10));
        EXPECT_EQ(games.maps_off, (std::vector<std::string>{"town", "yard"}));
        EXPECT_NE(log.text().find("Games: 3 game type(s) and 2 map(s) switched off"), std::string::npos);
    }
    // The TB line above the damage is valid, yet it must not take effect, since a file that does
    // not parse is ignored as a whole.
    put(path, "modes_off = TB\n[broken\n");
    LogCapture log;
    const lkv::GamesConfig games = lkvs::load_games(path);
    EXPECT_EQ(games.modes_off, 0);
    const std::string logged = log.text();
    EXPECT_NE(logged.find("Games: " + path.string() + ": "), std::string::npos);
    EXPECT_NE(logged.find("(every game type and map is played)"), std::string::npos);
}

TEST(ChannelFiles, FailedEditWriteSaysLiveButNotSaved) {
    TempFolder dir;
    put(dir / "plain_file", "x");
    // A path under a regular file: the write fails even for root.
    const fs::path bad = dir / "plain_file" / "channels.cfg";
    const std::vector<lkv::ChannelInfo> list = {channel(1, "One")};

    {
        LogCapture log;
        const lkvs::EditFileResult r = lkvs::save_edited_channels(bad, list, 2, "Channel One saved.");
        EXPECT_EQ(r.saved, lkvs::EditSaved::live_not_saved);
        // The editor sees only the file name, while the log line checked below carries the full
        // path.
        EXPECT_EQ(r.text,
                  "The change is live but not saved: channels.cfg cannot be written, so it lasts only until "
                  "the server restarts.");
        EXPECT_NE(log.text().find("Channels: " + bad.string() + " cannot be written"), std::string::npos);
    }
    {
        LogCapture log;
        lkv::GamesConfig games;
        games.modes_off = 1;
        const lkvs::EditFileResult r =
            lkvs::save_edited_games(dir / "plain_file" / "games.cfg", games, "What this server plays is saved.");
        EXPECT_EQ(r.saved, lkvs::EditSaved::live_not_saved);
        EXPECT_NE(r.text.find("games.cfg cannot be written"), std::string::npos);
        EXPECT_NE(log.text().find("Games: "), std::string::npos);
    }

    const lkvs::EditFileResult ok = lkvs::save_edited_channels(dir / "channels.cfg", list, 2, "Channel One saved.");
    EXPECT_EQ(ok.saved, lkvs::EditSaved::saved);
    EXPECT_EQ(ok.text, "Channel One saved.");
    // The revision handed to the save comes back from the file, so the write really took place.
    EXPECT_EQ(lkvs::load_channels(dir / "channels.cfg", 300).revision, 2u);
    // No channel file configured: nothing to save, nothing lost.
    EXPECT_EQ(lkvs::save_edited_channels({}, list, 2, "Done.").saved, lkvs::EditSaved::saved);

    // At a first start a failed write is logged and the defaults still hold.
    LogCapture log;
    // Nothing can exist below a regular file, so the loader takes the path for a missing file,
    // tries to write the defaults there and fails.
    EXPECT_EQ(lkvs::load_channels(bad, 300).channels.size(), 13u);
    EXPECT_NE(log.text().find("cannot be written"), std::string::npos);
}

}  // namespace
