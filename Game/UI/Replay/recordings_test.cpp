// Watching, the replay clock, the merged list, the memos and keeping, without frames.
#include <gtest/gtest.h>

#include <fstream>

#include "Engine/Core/files.h"
#include "Game/Packs/pack_set.h"
#include "Game/UI/Replay/replay_test_support.h"
#include "Tools/fixtures/pack_writer.h"

namespace lkv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Notice;
using test::RecordingRecipe;
using Toast = ui::Toast;

// Parent folders are made first, so callers can name a file in a folder that does not exist yet.
// Binary mode keeps bytes such as \r\n as given, and the temporary stream closes at the end of the
// statement, so the next read sees the whole file.
void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be read gives "<missing>", so a comparison fails with a readable text instead
// of the test stopping on an empty optional.
std::string read_file(const fs::path& path) { return eng::fs::read_text(path).value_or("<missing>"); }

// Each bad input is made from one valid encoding by a single change, so a wrong result points at
// that change. The trailing byte case matters because a decoder that stops after the last field
// would accept it.
TEST(RecordedMatchLoad, RefusesWhatTheGameMessageRefuses) {
    const Bytes whole = proto::encode(test::match_load_of({}));
    Bytes trailing = whole;
    trailing.push_back(0);
    Bytes cut(whole.begin(), whole.end() - 1);
    Bytes wrong_code = whole;
    // The first byte is the message code. The rest stays a valid MatchLoad, so the code alone has
    // to cause the refusal.
    wrong_code[0] = uint8_t(proto::Msg::MatchBegin);
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    };
    const Case cases[] = {
        {"whole", whole, true}, {"one trailing byte", trailing, false}, {"cut short", cut, false},
        {"another code", wrong_code, false}, {"empty", {}, false},
    };
    for (const Case& c : cases) {
        proto::MatchLoad load;
        EXPECT_EQ(decode_recorded_match_load(c.bytes, load), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(load.settings.map, "town") << c.name;
        }
    }
}

// The cases walk the steps 0.25, 0.5, 1, 2, 4 and 8. Stepping past either end stays there, and a
// speed that is no step, negative or NaN is first taken as 1: from 3, up gives 2 and down gives
// 0.5.
TEST(ReplaySpeed, StepsStayInTheTable) {
    struct Case {
        float speed;
        int step;
        float out;
    };
    const Case cases[] = {
        {8, 1, 8}, {8, -1, 4}, {0.25f, -1, 0.25f}, {0.25f, 1, 0.5f}, {1, 1, 2}, {1, -1, 0.5f},
        {3, 1, 2}, {3, -1, 0.5f},  // not a step: counts as x1
        {2.005f, 1, 4},            // within 0.01 of a step
        {-5, 1, 2}, {std::nanf(""), -1, 0.5f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(replay_speed_step(c.speed, c.step), c.out) << c.speed << " " << c.step;
}

// From a screen other than the replay screen, that screen itself is the way back and the third
// argument is ignored. From the replay screen the third argument counts if the flag is true;
// otherwise the lobby is the fallback, since returning to the replay screen would lead nowhere.
TEST(ReplayReturn, TheReplayScreenKeepsTheWayBack) {
    EXPECT_EQ(replay_return_screen(Screen::recordings, false, Screen::room), Screen::recordings);
    EXPECT_EQ(replay_return_screen(Screen::lobby, true, Screen::room), Screen::lobby);
    EXPECT_EQ(replay_return_screen(Screen::replay, true, Screen::recordings), Screen::recordings);
    EXPECT_EQ(replay_return_screen(Screen::replay, false, Screen::recordings), Screen::lobby);
}

TEST(ReplayTexts, TimeAndDate) {
    EXPECT_EQ(replay_time_text(0), "0:00");
    // Milliseconds are cut, not rounded: 61999 ms is 61.999 s and shows as 1:01.
    EXPECT_EQ(replay_time_text(61999), "1:01");
    EXPECT_EQ(replay_time_text(-5), "0:00");
    EXPECT_EQ(replay_time_text(std::nan("")), "0:00");
    EXPECT_EQ(recording_date_text(0), "-");
    // The length alone is compared, so the test does not depend on the exact date text.
    EXPECT_EQ(recording_date_text(1734567890).size(), 16u);
}

// ---- Watching ----

class Watching : public ::testing::Test {
protected:
    test::ReplayApp t;
    // A reference into t, so t has to be declared before it: members are initialised in the order
    // they are declared.
    App& app = t.app;
};

// Runs the whole table on one app. Besides the result, each case checks the exact notices and that
// a refusal leaves no trace: not watching, still on the recordings page and no world.
TEST_F(Watching, RefusalsAndWarnings) {
    const std::string bad_packs = "That recording names packs that cannot be packs.";
    const std::string id(64, 'a');
    struct Case {
        const char* name;
        RecordingRecipe recipe;
        bool watched;
        std::vector<Notice> notices;
    };
    RecordingRecipe v24;
    v24.game_version = 24;
    RecordingRecipe trailing;
    trailing.trailing_byte = true;
    RecordingRecipe upper;
    upper.manifest_id = id;
    // The digest has the right length of 64 and differs from a valid one by its last digit alone,
    // an upper-case C.
    upper.packs = {"good:" + std::string(64, 'b'), "mine:" + std::string(63, 'c') + "C"};
    RecordingRecipe no_colon = upper;
    no_colon.packs = {"good:" + std::string(64, 'b'), "mine"};
    // Copies upper for its manifest id, then replaces the entries by well-formed ones, so the
    // check of their form passes and the search for the packs is what fails.
    RecordingRecipe missing = upper;
    missing.packs = {"alpha:" + std::string(64, '1'), "beta:" + std::string(64, '2')};
    RecordingRecipe none = upper;
    // A manifest id without any pack entries cannot be satisfied. The notice then says "none
    // named" where the pack names would stand.
    none.packs.clear();
    RecordingRecipe first_damaged;
    first_damaged.damage_first = true;
    RecordingRecipe last_damaged;
    last_damaged.damage_last = true;
    const Case cases[] = {
        {"version 24 warns and plays", v24, true,
         {{Toast::warning, "Recorded by game version 24 (this is 25): it may not play back as it was."}}},
        {"a MatchLoad with one trailing byte", trailing, false, {{Toast::error, "That recording cannot be read"}}},
        {"an upper-case hex digit", upper, false, {{Toast::error, bad_packs}}},
        {"an entry without ':'", no_colon, false, {{Toast::error, bad_packs}}},
        {"two missing packs in one notice", missing, false,
         {{Toast::error, "This recording needs packs this PC does not have (alpha, beta): join the server it was "
                         "made on once to get them."}}},
        {"no packs named", none, false,
         {{Toast::error, "This recording needs packs this PC does not have (none named): join the server it was "
                         "made on once to get them."}}},
        {"the first block damaged: nothing to play", first_damaged, false,
         {{Toast::error, "That recording cannot be read: A block of the recording is damaged."}}},
        // Its first block holds the messages of 0 to 4.75 s.
        {"the last block damaged: the rest plays", last_damaged, true,
         {{Toast::warning, "That recording plays only up to 0:04: A block of the recording is damaged."}}},
    };
    for (const Case& c : cases) {
        t.clear_notices();
        // Set again for each case, because a watched recording moves the app to the replay screen
        // and stopping it changes the screen once more. Without this the screen check of a refused
        // case would compare against what the case before left.
        app.screen = Screen::recordings;
        EXPECT_EQ(app.watch_recording(test::make_recording(c.recipe)), c.watched) << c.name;
        EXPECT_EQ(t.notices(), c.notices) << c.name;
        EXPECT_EQ(app.watching, c.watched) << c.name;
        EXPECT_EQ(app.screen, c.watched ? Screen::replay : Screen::recordings) << c.name;
        EXPECT_EQ(app.world != nullptr, c.watched) << c.name;
        // Also runs after a refusal, when nothing is being watched. After a watched case it ends
        // the replay, so that the next case starts with no world.
        app.stop_replay();
    }
    t.clear_notices();
    EXPECT_FALSE(app.watch_recording(Bytes{1, 2, 3}));
    EXPECT_EQ(t.notices(), (std::vector<Notice>{{Toast::error, "That recording cannot be read: Not a match recording."}}));
}

// The pack's digest is made up, yet the notice is about the server and not about a missing pack:
// the session state decides first. A session that is still connecting counts like one that is on a
// server.
TEST_F(Watching, OtherPacksWhileOnAServer) {
    RecordingRecipe recipe;
    recipe.manifest_id = std::string(64, 'a');
    recipe.packs = {"mine:" + std::string(64, 'b')};
    for (uint32_t state : {Session::Connecting, Session::Connected, Session::OnServer}) {
        app.session.state = state;
        t.clear_notices();
        EXPECT_FALSE(app.watch_recording(test::make_recording(recipe)));
        EXPECT_EQ(t.notices(), (std::vector<Notice>{{Toast::error, "This recording was made with other packs than this "
                                                                 "server's: leave the server to watch it."}}));
    }
}

// Builds a content cache with two packs, derives the manifest id from them, and then changes one
// input of the plan at a time.
TEST(RecordingPacks, FromTheContentCache) {
    kv1::data::fixtures::TempFolder cache("packs");
    kv1::data::fixtures::PackContents one = kv1::data::fixtures::sample_pack_contents();
    kv1::data::fixtures::PackContents two = one;
    two.id = "second";
    // The keys are built from the pack's contents, so they are made again once the id has changed.
    // The part after the last '/' is kept as the file's own name.
    for (auto& f : two.files) f.key = kv1::data::fixtures::pack_key(two, f.key.substr(f.key.rfind('/') + 1));
    std::vector<pack::LoadedPack> loaded;
    std::vector<std::string> entries;
    for (const auto& contents : {one, two}) {
        Bytes bytes = kv1::data::fixtures::write_pack(contents);
        // Taken before the bytes are moved into load_and_check below. The same hash names the file
        // in the cache and stands after the ':' in the recording's entry.
        const std::string hash = pack::sha256_hex(bytes);
        write_file(cache.path() / (hash + ".lkvpack"), std::string(bytes.begin(), bytes.end()));
        pack::LoadedPack p;
        std::string error;
        ASSERT_TRUE(pack::load_and_check(std::move(bytes), p, &error)) << error;
        loaded.push_back(std::move(p));
        entries.push_back(contents.id + ":" + hash);
    }
    const std::string text = pack::manifest_of(loaded).dump();
    // The manifest id is the SHA-256 of the manifest's dumped text, so it depends on all the
    // loaded packs together. The span only views text, which has to outlive the call.
    const std::string id = pack::sha256_hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));

    RecordingHeader header;
    header.manifest_id = id;
    header.pack_ids = entries;
    // The empty third argument stands for nothing mounted. Both packs are found and their manifest
    // gives the wanted id, so the plan asks for a mount and lists two paths.
    RecordingPackPlan plan = plan_recording_packs(header, cache.path(), "", Session::Idle);
    EXPECT_TRUE(plan.ok) << plan.refusal;
    EXPECT_TRUE(plan.mount);
    EXPECT_EQ(plan.manifest_id, id);
    EXPECT_EQ(plan.paths.size(), 2u);

    // Mounted already, or no manifest at all: nothing to do, even on a server.
    plan = plan_recording_packs(header, cache.path(), id, Session::OnServer);
    EXPECT_TRUE(plan.ok && !plan.mount);
    header.manifest_id.clear();
    // An empty manifest id asks for no packs at all, so the different id that is mounted does not
    // matter.
    plan = plan_recording_packs(header, cache.path(), "other", Session::OnServer);
    EXPECT_TRUE(plan.ok && !plan.mount);

    // A digest that differs, and a pack whose id is not the entry's name.
    header.manifest_id = std::string(64, 'e');
    // Both pack files are still present and load. The refusal comes from the manifest made of
    // them, whose digest is not the one the header asks for.
    plan = plan_recording_packs(header, cache.path(), "", Session::Idle);
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.refusal, "This recording's packs cannot be used");
    header.manifest_id = id;
    // Keeps the first entry's ':' and hash, so the file is found by its hash, but the pack inside
    // carries another id than the entry claims.
    header.pack_ids = {"renamed" + entries[0].substr(entries[0].find(':')), entries[1]};
    plan = plan_recording_packs(header, cache.path(), "", Session::Idle);
    EXPECT_FALSE(plan.ok);
    EXPECT_NE(plan.refusal.find("(renamed)"), std::string::npos) << plan.refusal;
    // A name that tries to leave the cache never names a file.
    header.pack_ids = {"../x:" + std::string(64, 'a')};
    plan = plan_recording_packs(header, cache.path(), "", Session::Idle);
    EXPECT_EQ(plan.refusal, "That recording names packs that cannot be packs.");
}

// Starts a second recording from within the first. The current screen is then the replay screen,
// so the return screen has to come from the first playback, or leaving would lead back to the
// replay.
TEST_F(Watching, ReturnScreensAndASecondRecording) {
    app.screen = Screen::recordings;
    ASSERT_TRUE(app.watch_recording(test::make_recording({})));
    EXPECT_EQ(app.playback.return_screen, Screen::recordings);
    app.playback.packs_mounted = true;  // the first had mounted its packs
    RecordingRecipe second;
    second.match_id = 43;
    ASSERT_TRUE(app.watch_recording(test::make_recording(second)));
    EXPECT_EQ(app.playback.match_id, 43u);
    EXPECT_EQ(app.playback.return_screen, Screen::recordings);  // kept from the first
    EXPECT_TRUE(app.playback.packs_mounted);                     // the owed remount carries over
    // Being on a server is what lets stop_replay use the stored return screen; the last part of
    // the test shows the other outcome.
    app.session.state = Session::OnServer;
    app.stop_replay();
    EXPECT_FALSE(app.watching);
    EXPECT_EQ(app.world, nullptr);
    EXPECT_EQ(app.screen, Screen::recordings);
    EXPECT_TRUE(app.playback.messages.empty());
    // Off a server, leaving goes to the server list.
    app.session.state = Session::Idle;
    // The return screen would be the recordings page again, but with the session idle stop_replay
    // goes to the server list instead.
    ASSERT_TRUE(app.watch_recording(test::make_recording({})));
    app.stop_replay();
    EXPECT_EQ(app.screen, Screen::servers);
}

TEST_F(Watching, DamagedLastBlockPlaysUpToTheDamage) {
    RecordingRecipe recipe;
    recipe.damage_last = true;
    app.screen = Screen::recordings;
    ASSERT_TRUE(app.watch_recording(test::make_recording(recipe)));
    EXPECT_FALSE(app.playback.complete);
    // The intact first block holds half of the messages: 20 of the default 40, the last of them at
    // 4750 ms. Opening succeeds, and complete being false tells that the end is lacking.
    EXPECT_EQ(app.playback.messages.size(), recipe.messages / 2);
}

// Messages come every 250 ms, so a world made up to a clock value holds clock / 250 + 1 of them,
// rounded down. The counts below follow from that.
TEST_F(Watching, ClockFeedAndSeek) {
    app.screen = Screen::recordings;
    ASSERT_TRUE(app.watch_recording(test::make_recording({})));  // 40 messages, 0 .. 9750 ms
    test::CountingWorld& w = *test::counting_world(app);
    Playback& p = app.playback;
    EXPECT_EQ(p.last_time(), 9750u);
    app.play_replay(0.1);  // 100 ms: messages at 0
    EXPECT_NEAR(p.clock, 100, 1e-3);
    EXPECT_EQ(w.fed.size(), 1u);
    p.speed = 8;
    app.play_replay(0.1);  // 900 ms
    // 100 ms plus 0.1 s at speed 8 is 900 ms, which takes in the messages at 0, 250, 500 and 750.
    EXPECT_EQ(w.fed.size(), 4u);
    p.paused = true;
    app.play_replay(0.1);
    EXPECT_NEAR(p.clock, 900, 1e-3);
    p.paused = false;

    app.seek_replay(1e9);  // clamped to the end; fed up to 600 ms before it, skipping
    EXPECT_DOUBLE_EQ(p.clock, 9150);
    EXPECT_EQ(w.resets, 0);
    // 9750 less the lead of 600 is 9150, and 9150 / 250 is 36.6, so messages 0 to 36 are in. The
    // second member of a fed entry is 1 when it was fed while skipping.
    EXPECT_EQ(w.fed.size(), 37u);
    EXPECT_EQ(w.fed.back().second, 1);
    app.seek_replay(2000);  // backwards: the world from the start
    EXPECT_EQ(w.resets, 1);
    EXPECT_DOUBLE_EQ(p.clock, 1400);
    // 2000 less 600 is 1400, so the messages from 0 to 1250 are fed again. The reset also empties
    // the count, otherwise it would keep growing from 37.
    EXPECT_EQ(w.fed.size(), 6u);
    // 1500 less 600 is 900, which lies behind the clock at 1400. The target itself lies ahead, so
    // this must not count as a seek backwards and start the world over.
    app.seek_replay(1500);  // forward by less than the lead: nothing moves
    EXPECT_DOUBLE_EQ(p.clock, 1400);
    EXPECT_EQ(w.resets, 1);
    p.speed = 1;
    // 20 seconds at speed 1, far more than the 8350 ms left from 1400.
    for (int i = 0; i < 200; ++i) app.play_replay(0.1);
    EXPECT_DOUBLE_EQ(p.clock, 9750);  // capped at the last message
    EXPECT_EQ(w.fed.size(), 40u);

    // Paused, nothing would play a lead: the world is made up to the target itself.
    p.paused = true;
    struct PausedSeek {
        double to;
        int resets;
        size_t fed;
    };
    // The cases run in order on one world. 3000 and 0 lie behind the clock and each add a reset;
    // 400 lies ahead of 0, so the count of resets stays at 3 and just the message at 250 is added.
    for (const PausedSeek& c : {PausedSeek{3000, 2, 13}, PausedSeek{0, 3, 1}, PausedSeek{400, 3, 2}}) {
        app.seek_replay(c.to);
        EXPECT_DOUBLE_EQ(p.clock, c.to);
        EXPECT_EQ(w.resets, c.resets) << c.to;
        EXPECT_EQ(w.fed.size(), c.fed) << c.to;
        EXPECT_EQ(w.fed.back().second, 1) << c.to;
    }
    // Before the first message: the match's first recorded moment, not an empty world.
    for (uint32_t& t : p.times) t += 300;
    app.seek_replay(0);
    EXPECT_DOUBLE_EQ(p.clock, 300);
    EXPECT_EQ(w.resets, 4);
    EXPECT_EQ(w.fed.size(), 1u);

    // Not ready: neither the clock nor a seek moves.
    w.ready = false;
    app.seek_replay(0);
    EXPECT_EQ(w.resets, 4);
}

// Frames on a set clock, after one of a sixtieth of a second: however slowly they come, a
// second of it plays the speed's seconds of the recording, fed to the world as far as the clock
// reached. A stall (over a second, and four times the frame before) plays as one second; frames
// that stay that slow play whole.
TEST_F(Watching, TheSpeedHoldsOnSlowFrames) {
    struct Case {
        float speed;
        double frame_seconds;
        int frames;
        double clock_ms;
    };
    const Case cases[] = {
        {8, 1.0 / 64, 64, 8000}, {8, 0.25, 4, 8000}, {8, 0.5, 2, 8000}, {4, 0.125, 8, 4000},
        {1, 0.25, 4, 1000},      {8, 3.0, 1, 8000},  // the stall
        {8, 2.0, 4, 8000 + 3 * 16000},               // two-second frames: only the first is held
        {2, 1.5, 3, 2000 + 2 * 3000},
    };
    for (const Case& c : cases) {
        RecordingRecipe recipe;
        // The longest case reaches 56000 ms, well before the end, so the cap at the last message
        // cannot hide a wrong speed.
        recipe.messages = 400;  // 0 .. 99750 ms
        app.screen = Screen::recordings;
        ASSERT_TRUE(app.watch_recording(test::make_recording(recipe)));
        test::CountingWorld& w = *test::counting_world(app);
        Playback& p = app.playback;
        p.speed = c.speed;
        double clock = 100;
        // The first call sets the starting time. The second gives a frame of a sixtieth of a
        // second, which the first measured frame is compared with to tell a stall: 2 s is over
        // four times that, while a second frame of 2 s is not over four times the first.
        app.begin_frame_clock(clock);
        clock += 1.0 / 60;
        app.begin_frame_clock(clock);
        for (int i = 0; i < c.frames; ++i) {
            clock += c.frame_seconds;
            // The replay gets the returned frame time and not app.dt, which is capped at 0.1. A
            // half-second frame at speed 8 has to move the clock by 4000 ms; with the capped value
            // it would move 800.
            app.play_replay(app.begin_frame_clock(clock));
        }
        EXPECT_NEAR(p.clock, c.clock_ms, 0.5) << c.speed << " x, frames of " << c.frame_seconds << " s";
        // Checks that the messages keep up with the clock as well: 8000 ms needs 8000 / 250 + 1 =
        // 33. The added 0.5 guards the cut to a whole number.
        EXPECT_EQ(w.fed.size(), size_t(c.clock_ms + 0.5) / 250 + 1) << c.speed << " x, " << c.frame_seconds;
        EXPECT_LE(app.dt, 0.1f);  // the world still steps at most a tenth of a second
        app.stop_replay();
    }
}

// A recording without messages still opens. There is no last message to take a time from, so the
// end is 0, and both playing and seeking are held there.
TEST_F(Watching, AnEmptyRecordingHasAZeroRange) {
    RecordingRecipe recipe;
    recipe.messages = 0;
    app.screen = Screen::recordings;
    ASSERT_TRUE(app.watch_recording(test::make_recording(recipe)));
    EXPECT_EQ(app.playback.last_time(), 0u);
    app.play_replay(0.1);
    app.seek_replay(5000);
    EXPECT_DOUBLE_EQ(app.playback.clock, 0);
}

// ---- The list and the memos ----

proto::ReplayEntry entry(uint32_t match, uint64_t started) {
    // The length, player count and size are values that the local rows in the tests do not set, so
    // a merged row shows whether it took the server's data. Mode, team and outcome are plain
    // values that a test can override with odd ones.
    proto::ReplayEntry e;
    e.match = match;
    e.started = started;
    e.map = "town";
    e.mode = 1;
    e.seconds = 125;
    e.players = 6;
    e.bytes = 5000;
    e.team = 1;
    e.outcome = 1;
    return e;
}

TEST(RecordingList, MergedByKeyNewestFirst) {
    kv1::data::fixtures::TempFolder folder("merge");
    RecordingCache cache;
    RecordingRow local;
    local.match_id = 7;
    local.server = "Test server";
    local.started = 500;
    local.path = folder / "500_7.replay";
    // Same match number and start time as local, so the server name is all that tells the two
    // apart in the merge.
    RecordingRow elsewhere = local;
    elsewhere.server = "Another server";
    elsewhere.path = folder / "500_7b.replay";
    RecordingRow alone = local;
    alone.match_id = 9;
    alone.started = 300;
    alone.path = folder / "300_9.replay";
    cache.rows = {local, elsewhere, alone};
    cache.valid = true;
    // Values a server could send that fit no known choice. They must come out of the merge usable:
    // team 9 becomes 2, outcome 77 becomes 3 and a size of -1 becomes the largest 32-bit number.
    proto::ReplayEntry odd = entry(8, 500);
    odd.mode = 200;
    odd.team = 9;
    odd.outcome = 77;
    odd.bytes = -1;
    const std::vector<proto::ReplayEntry> server = {entry(7, 500), odd, entry(6, 900)};

    // Three server entries and three local rows give five, because local and the server's match 7
    // share match, start time and server and become one row.
    const std::vector<RecordingRow> rows = merge_recordings(cache, server, true, "Test server");
    ASSERT_EQ(rows.size(), 5u);
    // Newest first; equal start times keep the server's order, then the local rows'.
    EXPECT_EQ(rows[0].match_id, 6u);
    EXPECT_EQ(rows[1].match_id, 7u);
    EXPECT_EQ(rows[1].path, local.path);  // the server's data with this PC's copy
    EXPECT_TRUE(rows[1].on_server);
    EXPECT_EQ(rows[1].seconds, 125);
    EXPECT_EQ(rows[2].match_id, 8u);
    EXPECT_EQ(rows[2].team, 2);
    EXPECT_EQ(rows[2].outcome, 3);
    EXPECT_EQ(rows[2].bytes, 0xffffffffu);
    EXPECT_EQ(rows[3].server, "Another server");  // another server's copy stays apart
    EXPECT_FALSE(rows[3].on_server);
    EXPECT_EQ(rows[4].match_id, 9u);

    // Before the server's list: this PC's copies alone.
    EXPECT_EQ(merge_recordings(cache, server, false, "Test server").size(), 3u);
}

// Of the five files two are listed. bad.replay fails on its MatchLoad, junk.replay is no
// recording, and other.txt holds a valid recording but has the wrong extension.
TEST(RecordingList, FolderRowsAndUnreadableFiles) {
    kv1::data::fixtures::TempFolder folder("listing");
    RecordingRecipe recipe;
    const Bytes good = test::make_recording(recipe);
    write_file(folder / recording_file_name(recipe.start, recipe.match_id), std::string(good.begin(), good.end()));
    RecordingRecipe trailing;
    trailing.trailing_byte = true;
    const Bytes bad = test::make_recording(trailing);
    write_file(folder / "bad.replay", std::string(bad.begin(), bad.end()));
    write_file(folder / "junk.replay", "not a recording");
    write_file(folder / "other.txt", std::string(good.begin(), good.end()));
    write_file(folder / "\xff\xfe.replay", std::string(good.begin(), good.end()));  // not UTF-8: listed
    RecordingCache cache;
    rebuild_recording_cache(cache, folder.path());
    EXPECT_TRUE(cache.valid);
    ASSERT_EQ(cache.rows.size(), 2u);
    // Both rows come from the same bytes, so the loop needs no order of the folder's files.
    // Everything but the size is read from the recording itself.
    for (const RecordingRow& row : cache.rows) {
        EXPECT_EQ(row.match_id, 42u);
        EXPECT_EQ(row.server, "Test server");
        EXPECT_EQ(row.players, 3);
        EXPECT_EQ(row.outcome, 3);
        EXPECT_EQ(row.bytes, good.size());
    }
    // A missing folder gives nothing.
    rebuild_recording_cache(cache, folder / "none");
    // The rows of the earlier folder have to go; keeping them would list files that are not there.
    EXPECT_TRUE(cache.rows.empty());
}

// Writes and reads the memo file by way of the cache: rebuild_recording_cache loads the memos
// along with the rows, and save_memos writes the cache's map back.
TEST(Memos, ReadWriteAndKeepWhatDoesNotParse) {
    kv1::data::fixtures::TempFolder folder("memos");
    const fs::path memos = folder / "memos.cfg";
    write_file(memos, "# notes\r\n[memo]\r\nmatch = S#1\r\ntext = first\r\n\r\n[memo]\r\nmatch = S#1\r\ntext = later\r\n"
                      "[other]\r\nmatch = S#2\r\ntext = not a memo\r\n");
    RecordingCache cache;
    rebuild_recording_cache(cache, folder.path());
    EXPECT_EQ(cache.memos, (std::map<std::string, std::string>{{"S#1", "later"}}));  // the later section wins

    // A cleared memo is dropped; a key whose server name breaks a line finds its memo again.
    cache.memos["S#1"] = "";
    // The name holds a line break, quotes and a '#', which could each upset a line-based file.
    // memo_key gives a form that survives being written and read, as the comparison after the
    // rebuild shows.
    const std::string odd_key = memo_key("Line\nbreak \"server\" # one#5");
    // The two bytes of the accented letter are dropped, which leaves "caf note".
    cache.memos[odd_key] = clean_memo("caf\xc3\xa9 note");
    ASSERT_TRUE(save_memos(cache, folder.path()));
    const std::string text = read_file(memos);
    // rfind with position 0 looks at the start of the text alone, so this means "begins with".
    EXPECT_EQ(text.rfind("# Quorvane Brackenfall Dazudad: your notes on your recordings.\n", 0), 0u) << text;
    EXPECT_EQ(text.find("S#1"), std::string::npos) << text;
    rebuild_recording_cache(cache, folder.path());
    EXPECT_EQ(cache.memos, (std::map<std::string, std::string>{{odd_key, "caf note"}}));

    // A file that does not parse is set aside before the first write replaces it.
    write_file(memos, "[memo\r\nmatch = S#1\r\n");
    // The section header lacks its ']', so nothing is loaded. The empty map must not be taken for
    // an empty file, or the next save would wipe out the notes.
    rebuild_recording_cache(cache, folder.path());
    EXPECT_TRUE(cache.memos.empty());
    cache.memos["S#3"] = "new";
    ASSERT_TRUE(save_memos(cache, folder.path()));
    // The set-aside copy keeps the old bytes exactly, so its notes can still be recovered by hand.
    EXPECT_EQ(read_file(folder / "memos.cfg.bad"), "[memo\r\nmatch = S#1\r\n");
    rebuild_recording_cache(cache, folder.path());
    EXPECT_EQ(cache.memos.at("S#3"), "new");

    // A write that fails says so.
    write_file(folder / "blocked", "x");
    // A plain file stands where the folder should be, so memos.cfg cannot be made inside it.
    EXPECT_FALSE(save_memos(cache, folder / "blocked"));
}

// ---- Keeping ----

class Keeping : public ::testing::Test {
protected:
    Keeping() {
        app.session.state = Session::OnServer;
        app.session.server_name = "Test server";
        // Copies every message that the session sends, since the span views bytes that belong to
        // the caller. recording_requests counts from these copies.
        app.session.send_observer = [this](std::span<const uint8_t> m) { sent.emplace_back(m.begin(), m.end()); };
    }
    // The server's answer: the whole recording in chunks, in order.
    void deliver(const Bytes& file, uint32_t match, size_t pieces = 3) {
        // The added 1 makes sure that the given number of chunks covers the file: 100 bytes in 3
        // pieces gives steps of 34, at 0, 34 and 68, with 32 bytes in the last. It also keeps the
        // step above 0 for tiny files.
        const size_t step = file.size() / pieces + 1;
        for (size_t at = 0; at < file.size(); at += step) {
            proto::ReplayChunk c;
            c.match = match;
            c.total = uint32_t(file.size());
            c.offset = uint32_t(at);
            c.bytes.assign(file.begin() + long(at), file.begin() + long(std::min(file.size(), at + step)));
            // Goes through encoding and dispatch as a message from the network would, so the
            // session puts the file together itself.
            app.session.dispatch(proto::encode(c));
        }
    }
    int recording_requests() const {
        int n = 0;
        for (const Bytes& m : sent) {
            proto::Request r;
            // Other messages in sent either do not decode as a Request or carry another op, and
            // are passed over.
            if (proto::decode(m, r) && r.op == proto::RequestRecording) n += 1;
        }
        return n;
    }
    // The waiting times are measured on app.now, so a test sets the time instead of sleeping. The
    // times in a test have to go up.
    void poll_at(double now) {
        app.now = now;
        poll_recording_download(app);
    }

    test::ReplayApp t;
    App& app = t.app;
    std::vector<Bytes> sent;
};

TEST_F(Keeping, AFinishedMatchIsAskedForOnce) {
    app.ui_state->keep_recordings = true;
    proto::MatchOver over;
    over.match_id = 42;
    app.session.match_over = over;
    poll_at(100);
    // The first poll at 100 sees the finished match and the request goes out two seconds later:
    // not yet at 101.9, but at 102.1.
    poll_at(101.9);
    EXPECT_EQ(recording_requests(), 0);
    poll_at(102.1);
    EXPECT_EQ(recording_requests(), 1);
    EXPECT_TRUE(recording_request(app).pending);
    poll_at(103);
    EXPECT_EQ(recording_requests(), 1);

    deliver(test::make_recording({}), 42);
    poll_at(104);
    EXPECT_FALSE(recording_request(app).pending);
    EXPECT_FALSE(app.session.replay_download.active);
    // The name is made of the recording's own start time and match number.
    EXPECT_TRUE(fs::exists(t.replays() / "1734567890_42.replay"));
    EXPECT_EQ(t.notices(), (std::vector<Notice>{{Toast::success, "The recording of match 42 is kept under Replay."}}));
    size_t local = 0;
    EXPECT_EQ(count_recordings(app, &local), 1u);
    EXPECT_EQ(local, 1u);
    // match_over is still set and time has gone on, so the match has to be remembered as done or
    // it would be fetched again.
    poll_at(120);
    EXPECT_EQ(recording_requests(), 1);  // once
}

TEST_F(Keeping, ARefusalFreesTheNextRequest) {
    app.session.replay_list_received = true;
    app.session.replay_list = {entry(42, 500), entry(43, 400)};
    EXPECT_TRUE(open_recording(app, 42));
    EXPECT_FALSE(open_recording(app, 43));  // one request at a time
    proto::ReplayChunk refusal;
    refusal.match = 42;
    refusal.error = "That recording is gone.";
    app.session.dispatch(proto::encode(refusal));
    // The poll is where a refusal is turned into a notice and the pending request ends.
    poll_at(101);
    EXPECT_EQ(t.notices(), (std::vector<Notice>{{Toast::warning, "That recording is gone."}}));
    EXPECT_TRUE(open_recording(app, 43));
    // One request for match 42 and one for 43 after the refusal; the attempt made while 42 was
    // pending sent nothing.
    EXPECT_EQ(recording_requests(), 2);
    EXPECT_FALSE(open_recording(app, 99));  // no such row
}

TEST_F(Keeping, AReplacedOrStalledDownloadEndsTheRequest) {
    app.session.replay_list_received = true;
    app.session.replay_list = {entry(42, 500), entry(43, 400)};
    ASSERT_TRUE(open_recording(app, 42));
    // The session has a single replay_download, so this takes the place of match 42's. The poll
    // sees that the download no longer belongs to its request and gives up the request without
    // ending match 77's download.
    app.session.staff_request_replay(77);  // the staff tab's Watch of another match
    poll_at(101);
    EXPECT_FALSE(recording_request(app).pending);
    EXPECT_EQ(t.notices(), (std::vector<Notice>{{Toast::warning, "The recording of match 42 did not come."}}));
    EXPECT_EQ(app.session.replay_download.match_id, 77u);  // left alone

    t.clear_notices();
    ASSERT_TRUE(open_recording(app, 43));
    const Bytes file = test::make_recording({});
    proto::ReplayChunk first;
    first.match = 43;
    first.total = uint32_t(file.size());
    first.bytes.assign(file.begin(), file.begin() + 10);
    poll_at(130);
    app.session.dispatch(proto::encode(first));
    // The waiting time starts again here and not at the request. From 131, 190 is 59 s and still
    // pending, while 191.5 is 60.5 s and too late.
    poll_at(131);  // the chunk is seen
    poll_at(190);  // 59 s later
    EXPECT_TRUE(recording_request(app).pending);
    poll_at(191.5);
    EXPECT_FALSE(recording_request(app).pending);
    // Here the download is the request's own, so it is ended with it and a later one can start.
    EXPECT_FALSE(app.session.replay_download.active);
    EXPECT_EQ(t.notices(), (std::vector<Notice>{{Toast::warning, "The recording of match 43 did not come."}}));
}

TEST_F(Keeping, AskedForWatchingOnTheRecordingsPage) {
    app.session.replay_list_received = true;
    app.session.replay_list = {entry(42, 500)};
    app.screen = Screen::recordings;
    ASSERT_TRUE(open_recording(app, 42));
    deliver(test::make_recording({}), 42);
    poll_at(101);
    EXPECT_TRUE(t.notices().empty());  // kept without the success notice
    // The list said that the match started at 500, but the file name carries the start time from
    // the recording's header.
    EXPECT_TRUE(fs::exists(t.replays() / "1734567890_42.replay"));
    EXPECT_TRUE(app.watching);
    EXPECT_EQ(app.screen, Screen::replay);

    // From another screen the file is kept and nothing is watched; bytes that are no recording
    // are not kept.
    app.stop_replay();
    app.screen = Screen::lobby;
    app.session.replay_list = {entry(50, 500)};
    ASSERT_TRUE(open_recording(app, 50));
    RecordingRecipe recipe;
    recipe.match_id = 50;
    deliver(test::make_recording(recipe), 50);
    poll_at(102);
    EXPECT_FALSE(app.watching);
    EXPECT_TRUE(fs::exists(t.replays() / "1734567890_50.replay"));
    app.session.replay_list = {entry(51, 500)};
    ASSERT_TRUE(open_recording(app, 51));
    // Every byte arrives, so the download itself succeeds. The refusal comes from checking the
    // content before it is written.
    deliver(Bytes(100, 7), 51);
    poll_at(103);
    // Looks at the newest notice alone, because those of the downloads before have not been
    // cleared.
    EXPECT_EQ(t.notices().back(), (Notice{Toast::error, "The recording of match 51 could not be kept on this PC."}));
}

TEST_F(Keeping, ThisPcsCopyInAMatchAndUnreadable) {
    const fs::path path = t.keep({});
    app.screen = Screen::match;
    // True although nothing is watched: the row was found and the click was dealt with by a
    // notice. No server list has come, so the row is this PC's copy.
    EXPECT_TRUE(open_recording(app, 42));
    EXPECT_EQ(t.notices(), (std::vector<Notice>{{Toast::warning, "Leave the match first."}}));
    EXPECT_FALSE(app.watching);
    app.screen = Screen::recordings;
    // Removed behind the cache's back, so the row is still listed and the failure shows when the
    // file is read.
    fs::remove(path);
    t.clear_notices();
    EXPECT_TRUE(open_recording(app, 42));
    EXPECT_EQ(t.notices(), (std::vector<Notice>{{Toast::error, "That recording could not be read from this PC."}}));
    // Counting rebuilds the stale cache from the folder. Had it stayed valid, the removed file
    // would still count as 1.
    EXPECT_EQ(count_recordings(app), 0u);  // the cache was marked stale
}

}  // namespace
}  // namespace lkv
