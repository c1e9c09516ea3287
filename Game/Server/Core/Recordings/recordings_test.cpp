// The recordings folder: loading its summaries, pruning, the players' list and sending one
// recording in chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "Engine/Core/files.h"
#include "Game/Server/Core/server_test_support.h"

namespace lkvs::testing {
namespace {

namespace fs = std::filesystem;
namespace pr = lkv::proto;

// Writes a new file and puts it under the name rather than changing the old one, so a recording
// already open for sending keeps its contents. Tests of changes in place write through
// std::ofstream instead.
void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(eng::fs::write_atomic(path, text.data(), text.size()));
}

// A summary with values chosen for their edge cases: a space after a comma in accounts, a team of
// 7 that is out of range, and no winner. Extra lines land in the same section because it is the
// last one.
std::string info_text(uint32_t match, std::string extra = "") {
    return "[recording]\r\nmatch = " + std::to_string(match) + "\r\nstarted = 1000\r\nmap = town\r\nmode = 1\r\n" +
           "seconds = 60\r\nbytes = 10\r\naccounts = 42, 43\r\nnames = Rook,Wren\r\nteams = 1,7\r\n" + extra;
}

class Recordings : public ::testing::Test {
protected:
    // Done once for the whole suite, not for each test.
    static void SetUpTestSuite() { install_ticket_key(); }
    static void TearDownTestSuite() { drop_ticket_key(); }
};

// Five summaries or near-summaries are laid out, and only match 41 has all that the index asks
// for: the exact extension, text that parses and a recording beside it.
TEST_F(Recordings, SummariesOnDisk) {
    Harness h;
    const fs::path dir = h.folder / "recordings";
    put(dir / "41.info", info_text(41, "finished = true\r\n"));
    put(dir / "41.replay", "LKVR");
    put(dir / "7.info", info_text(7));  // no recording beside it
    put(dir / "9.INFO", info_text(9));
    put(dir / "9.replay", "LKVR");
    put(dir / "12.info", "not [a document");
    put(dir / "12.replay", "LKVR");
    // The files must be in place before this, as the folder is read when the server starts.
    h.start();
    const auto& index = test_access(*h.server).recordings();
    ASSERT_EQ(index.size(), 1u);
    const RecordingInfo& r = index.at(41);
    // The summary is finished but names no winner, so the default of 2 applies.
    EXPECT_EQ(r.winner, 2);
    // The 7 in the file is clamped to 3.
    EXPECT_EQ(r.teams, (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(r.accounts, (std::vector<uint64_t>{42, 43}));
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.in_progress);
    EXPECT_GE(h.server->next_match_id(), 42u);
    // Being left out of the index does not delete the summary.
    EXPECT_TRUE(fs::exists(dir / "7.info"));
}

// Each recording lasts 100 seconds, so its end, which pruning goes by, is its start plus 100. The
// expected results rest on a keep time of seven days.
TEST_F(Recordings, PruningKeepsTheCutoffSecond) {
    Harness h;
    h.start();
    const auto add = [&](uint32_t match, uint64_t started, bool waiting) {
        RecordingInfo r;
        r.match = match;
        r.started = started;
        r.seconds = 100;
        r.finished = true;
        r.report_waiting = waiting;
        r.accounts = {42};
        put(h.server->recording_path(match), "LKVR");
        h.server->write_recording_info(r);
    };
    const int64_t week = 7 * 86400;
    // It ends at kWall - week, which is the cutoff itself, and must stay. The next one ends a
    // second earlier and must go.
    add(1, uint64_t(kWall - week - 100), false);      // exactly at the cutoff
    add(2, uint64_t(kWall - week - 101), false);      // one second before it
    add(3, uint64_t(kWall - week - 1000), true);      // waits for its report
    test_access(*h.server).prune_recordings();
    EXPECT_EQ(test_access(*h.server).recordings().count(1), 1u);
    EXPECT_EQ(test_access(*h.server).recordings().count(2), 0u);
    // Far older than the one removed, but held back by its waiting report.
    EXPECT_EQ(test_access(*h.server).recordings().count(3), 1u);
    EXPECT_FALSE(fs::exists(h.server->recording_path(2)));
    // One second more puts the end of match 1 before the cutoff.
    h.wall += 1;
    test_access(*h.server).prune_recordings();
    EXPECT_EQ(test_access(*h.server).recordings().count(1), 0u);

    // Keep-times that would put the cutoff before 1970 keep everything.
    test_access(*h.server).options().recordings_days = 1'000'000;
    add(4, 0, false);
    test_access(*h.server).prune_recordings();
    EXPECT_EQ(test_access(*h.server).recordings().count(4), 1u);
}

TEST_F(Recordings, ChunksAreReadAsTheyGo) {
    Harness h;
    h.start();
    h.join(3, 42, "Rook");
    // One full chunk and a single byte, with a different last letter so that the second chunk can
    // be told from the first.
    std::string bytes(24577, 'r');
    bytes[24576] = 'z';
    put(h.server->recording_path(5), bytes);
    // The byte count is left unset here, as the total sent to the client comes from the file and
    // not from the summary.
    RecordingInfo r;
    r.match = 5;
    r.finished = true;
    r.accounts = {42};
    h.server->write_recording_info(r);
    h.sent.clear();
    pr::Request ask;
    ask.op = pr::RequestRecording;
    ask.c = 5;
    h.dispatch(3, bytes_of(ask));
    // The file grows after the request was taken: the total stays what it was.
    put(h.server->recording_path(5), bytes + "more");
    // One tick is enough, since up to four chunks may go in it and only two are needed.
    h.tick();
    std::vector<pr::ReplayChunk> got;
    for (const auto& b : h.to(3)) {
        pr::ReplayChunk c;
        // The first byte tells the kind of message, so others sent to this client are passed over.
        if (b[0] == uint8_t(pr::Msg::ReplayChunk) && pr::decode(b, c)) got.push_back(c);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].offset, 0u);
    EXPECT_EQ(got[0].bytes.size(), 24576u);
    EXPECT_EQ(got[1].offset, 24576u);
    EXPECT_EQ(got[1].bytes, std::vector<uint8_t>{'z'});
    // Still the size at the time of the request, not the 24581 bytes now under that name.
    EXPECT_EQ(got[0].total, 24577u);
    EXPECT_EQ(got[1].total, 24577u);
}

// Changes the file between two ticks of one transfer. Whatever the change, the client must end up
// with the first file's bytes in order, either whole or cut off by one error.
TEST_F(Recordings, ARecordingChangedDuringItsTransferEndsInAnError) {
    constexpr size_t kChunk = pr::ReplayChunk::kBytes;
    // Six chunks are more than the four that one tick can send, so the transfer is still open when
    // the file changes.
    const std::string first(kChunk * 6, 'o');
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool whole;  // the first file's bytes arrive whole; else an error chunk ends the transfer
    } cases[] = {
        {"grown in place", [&](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << first << "more"; }, false},
        {"same size in place, its time set apart", [&](const fs::path& p) {
             // The size stays the same, so only the time can give this change away. It is moved
             // 100 seconds back so that the test does not depend on how finely the file system
             // keeps time.
             const auto when = fs::last_write_time(p);
             std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(first.size(), 'n');
             fs::last_write_time(p, when - std::chrono::seconds(100));
         }, false},
        {"shrunk in place", [&](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << "short"; }, false},
        // A new file under the name: the open one is still whole.
        {"replaced", [&](const fs::path& p) { put(p, std::string(first.size() + 9, 'n')); }, true},
        {"untouched", [](const fs::path&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.start();
        h.join(3, 42, "Rook");
        put(h.server->recording_path(5), first);
        RecordingInfo r;
        r.match = 5;
        r.finished = true;
        r.accounts = {42};
        h.server->write_recording_info(r);
        pr::Request ask;
        ask.op = pr::RequestRecording;
        ask.c = 5;
        h.dispatch(3, bytes_of(ask));
        // Accepting the request sends no chunk, so clearing here loses nothing of the recording.
        h.sent.clear();
        h.tick();  // the first chunks go
        c.change(h.server->recording_path(5));
        // Two chunks are left after the first tick. The further ticks give room for them and would
        // also show anything sent after an error.
        for (int i = 0; i < 4; ++i) h.tick();
        std::vector<uint8_t> got;
        std::string error;
        size_t after_error = 0;
        for (const auto& b : h.to(3)) {
            pr::ReplayChunk chunk;
            if (b[0] != uint8_t(pr::Msg::ReplayChunk) || !pr::decode(b, chunk)) continue;
            // Counts every chunk message that follows an error, a second error included.
            if (!error.empty()) ++after_error;
            if (!chunk.error.empty()) {
                error = chunk.error;
                EXPECT_TRUE(chunk.bytes.empty());
                continue;
            }
            // Each chunk must start where the bytes received so far end, with no gap and no
            // overlap.
            EXPECT_EQ(chunk.offset, got.size());
            got.insert(got.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        EXPECT_EQ(after_error, 0u);
        // Compared as one flag: the bytes are too many to print.
        const bool only_first = got.size() <= first.size() && std::equal(got.begin(), got.end(), first.begin());
        EXPECT_TRUE(only_first) << "a byte that the first file does not hold";
        if (c.whole) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(got.size(), first.size());
        } else {
            EXPECT_EQ(error, "That recording cannot be sent.");
            EXPECT_LT(got.size(), first.size());
        }
        // The transfer must be let go of after an error as well as after the last chunk.
        EXPECT_FALSE(test_access(*h.server).find_peer(3)->replay_send);
    }
}

// Each request fails at a different check: match 8 is in progress, 9 is in the index but has no
// file, 10 belongs to another account and 11 is unknown.
TEST_F(Recordings, Refusals) {
    Harness h;
    h.start();
    h.join(3, 42, "Rook");
    RecordingInfo live;
    live.match = 8;
    live.in_progress = true;
    live.accounts = {42};
    h.server->write_recording_info(live);
    RecordingInfo gone;
    gone.match = 9;
    // The player is listed, so this request passes the check of who played and fails only when the
    // file is opened.
    gone.accounts = {42};
    h.server->write_recording_info(gone);
    RecordingInfo other;
    other.match = 10;
    other.accounts = {43};
    h.server->write_recording_info(other);
    const std::pair<uint32_t, const char*> table[] = {
        {8, "That match is still being played: its recording is yours once it is over."},
        {9, "No recording of match 9 is kept."},
        {10, "You did not play in that match, or its recording is no longer kept."},
        {11, "You did not play in that match, or its recording is no longer kept."},
    };
    for (const auto& [match, text] : table) {
        h.sent.clear();
        pr::Request ask;
        ask.op = pr::RequestRecording;
        ask.c = match;
        h.dispatch(3, bytes_of(ask));
        pr::ReplayChunk c;
        // A refusal is exactly one message, with no chunk before or after it.
        ASSERT_EQ(h.to(3).size(), 1u);
        ASSERT_TRUE(pr::decode(h.to(3)[0], c));
        EXPECT_EQ(c.error, text);
    }
    test_access(*h.server).options().recordings_dir.clear();
    std::string why;
    // Called directly because a request for match 9 is meant to reach the folder check itself,
    // whatever the index says.
    EXPECT_FALSE(test_access(*h.server).send_replay(*test_access(*h.server).find_peer(3), 9, &why));
    EXPECT_EQ(why, "This server does not record matches.");
}

TEST_F(Recordings, TheHundredNewestWithTheirOutcome) {
    Harness h;
    h.start();
    h.join(3, 42, "Rook");
    // No recording files are written: the list is made from the index alone.
    for (uint32_t m = 1; m <= 150; ++m) {
        RecordingInfo r;
        r.match = m;
        // Match 150 alone is unfinished. The winners of the others run through 0, 1 and 2, which
        // for a player in team 1 means lost, won and drawn.
        r.finished = m != 150;
        r.winner = m % 3;
        r.accounts = {42};
        r.teams = {1};
        h.server->write_recording_info(r);
    }
    h.sent.clear();
    pr::Request ask;
    ask.op = pr::RequestListRecordings;
    h.dispatch(3, bytes_of(ask));
    pr::ReplayList list;
    ASSERT_EQ(h.to(3).size(), 1u);
    ASSERT_TRUE(pr::decode(h.to(3)[0], list));
    ASSERT_EQ(list.recordings.size(), 100u);
    EXPECT_EQ(list.recordings[0].match, 150u);
    EXPECT_EQ(list.recordings[0].outcome, 3);  // not finished
    // From 150 down to 51 makes one hundred, so the fifty oldest are left out.
    EXPECT_EQ(list.recordings[99].match, 51u);
    for (const auto& e : list.recordings) {
        if (e.match == 150) continue;
        const uint8_t winner = uint8_t(e.match % 3);
        EXPECT_EQ(e.outcome, winner == 2 ? 2 : winner == 1 ? 1 : 0) << e.match;
    }
}

}  // namespace
}  // namespace lkvs::testing
