/*
 * Checks the wire form of the staff, report, vote and replay messages, then drives ReplayDownload
 * with ordered, repeated and misfit chunks. Message tests either encode a record and compare the
 * decoded copy, or hold it against literal bytes; the refusal tests hand bad bytes or bad values
 * to the reader and expect decoding to fail. The cases are tables of named rows, so a failure is
 * traced to its row. The builders at the top fill records up to their declared string caps, which
 * the size-limit test relies on to overflow a message.
 */
#include "Game/Proto/staff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "Game/Proto/test_support.h"

namespace {

using namespace lkv::proto;
using namespace proto_test;

// Gives each field a non-default value, so that one left out by the writer or reader shows up in
// the comparison. sp is negative to prove that the sign survives.
StaffAccountCard full_card() {
    StaffAccountCard c;
    c.account = "#12345";
    c.code_name = "Rook";
    c.clan = "Owls";
    c.role = 2;
    c.xp = 1;
    c.sp = -2;
    c.kills = 3;
    c.deaths = 4;
    c.wins = 5;
    c.losses = 6;
    c.matches = 7;
    c.muted_until = 1700000000;
    c.banned_until = StaffAccountCard::kBannedForGood;
    // 120 is kBanReason, the longest reason the card declares.
    c.ban_reason = std::string(120, 'b');
    c.online = true;
    c.weapons = 8;
    c.forces = 9;
    c.items = 10;
    c.global_chat_muted_until = 11;
    return c;
}

// Map and names are at their caps of 48 and 400, which makes this the largest line a
// StaffRecordingList can carry: 474 bytes, counting the one-byte and two-byte string lengths.
StaffRecording long_recording(uint32_t match) {
    return StaffRecording{match, 1700000000, std::string(48, 'm'), 6, 600, 24, 1 << 20, 3, true, std::string(400, 'n')};
}

// The four strings are at their caps, giving 335 bytes on the wire. Changing a cap changes how
// many reports fit in the long-list test.
StaffReport long_report(uint32_t id) {
    return StaffReport{id, std::string(64, 'r'), std::string(32, 't'), std::string(16, 'n'), 5, 0, 1700000000,
                       std::string(200, 'w'), 9};
}

// A default record is the smallest its type can be on the wire. The "one empty" lists therefore
// fail to decode if the minimum item size given to Reader::count is set too high.
TEST(StaffMessages, RoundTrips) {
    VoteState vote;
    vote.running = true;
    vote.target = 4;
    vote.target_name = "Bad";
    vote.caller_name = "Good";
    vote.yes = 3;
    vote.no = 1;
    vote.needed = 4;
    vote.voters = 7;
    vote.seconds_left = 17.5f;
    vote.may_vote = true;
    ReplayList replays;
    // 100 is ReplayList::kRecordings, so the list is tried exactly at its cap.
    replays.recordings = std::vector<ReplayEntry>(100, ReplayEntry{1, 2, "missile", 3, 4, 5, 6, 0, 1});
    // Texts at full length must come back whole: Writer::string cuts at its cap, and a cut text
    // would compare unequal. A failed ASSERT leaves only its own case, so the later ones still
    // run.
    run_all({
        round_trip("ReportPlayer", ReportPlayer{7, "Bad", 5, std::string(200, 'n')}),
        round_trip("CallVote", CallVote{9}),
        round_trip("CastVote", CastVote{1}),
        round_trip("StaffListReports", StaffListReports{1}),
        round_trip("StaffResolveReport", StaffResolveReport{77, 2}),
        round_trip("StaffAction", StaffAction{"#5", StaffAction::Ban, 86400, 0, "cheating"}),
        round_trip("StaffAction longest", StaffAction{std::string(32, 'x'), StaffAction::GlobalChatUnmute,
                                                      std::numeric_limits<int32_t>::max(), 4, std::string(120, 'y')}),
        round_trip("StaffFindAccount", StaffFindAccount{"roo"}),
        round_trip("StaffEditAccount", StaffEditAccount{"Rook", FieldGrantItem, 30, "x:pack:hat"}),
        round_trip("StaffListRecordings", StaffListRecordings{}),
        round_trip("StaffRequestReplay", StaffRequestReplay{123}),
        round_trip("StaffResult", StaffResult{1, std::string(300, 's')}),
        round_trip("StaffReportList", StaffReportList{{long_report(1), StaffReport{}}}),
        round_trip("StaffReportList one empty", StaffReportList{{StaffReport{}}}),
        round_trip("StaffAccountCard", full_card()),
        round_trip("StaffRecordingList", StaffRecordingList{{long_recording(3), StaffRecording{}}}),
        round_trip("StaffRecordingList one empty", StaffRecordingList{{StaffRecording{}}}),
        round_trip("ReplayChunk", ReplayChunk{5, 100000, 0x6000, Bytes(0x6000, 0xAB), ""}),
        round_trip("ReplayChunk error", ReplayChunk{5, 0, 0, {}, "No recording of match 5 is kept."}),
        round_trip("VoteState", vote),
        round_trip("ReplayList", replays),
        round_trip("ReplayList one empty", ReplayList{{ReplayEntry{}}}),
    });
}

// Pins the layout itself. A round trip still passes when writer and reader swap the same two
// fields or share a wrong byte order; literal bytes do not.
TEST(StaffMessages, GoldenBytes) {
    StaffAccountCard card;
    card.account = "#1";
    card.role = 1;
    card.xp = 2;
    // -1 goes out as FFFFFFFF, which marks clearly where the seven numbers end and the reserved
    // zeros begin.
    card.matches = -1;
    card.muted_until = 3;
    card.banned_until = StaffAccountCard::kBannedForGood;
    card.online = true;
    card.weapons = 4;
    card.forces = 5;
    card.items = 6;
    card.global_chat_muted_until = 7;
    VoteState vote{true, 0x10, "T", "C", 1, 2, 3, 4, 1.0f, true, ""};
    // Reading one row: StaffAction is code 28, then 02 2335 for the two characters "#5", 01 for
    // the action, 58020000 for 600 (0x258, low byte first), 00 for the role and 00 for the empty
    // reason.
    run_all({
        golden("CallVote", CallVote{0x01020304}, hex("24 04030201")),
        golden("CastVote", CastVote{1}, hex("25 01")),
        golden("StaffListReports", StaffListReports{1}, hex("26 01")),
        golden("StaffResolveReport", StaffResolveReport{0x0A, 2}, hex("27 0A000000 02")),
        golden("StaffListRecordings", StaffListRecordings{}, hex("2B")),
        golden("StaffRequestReplay", StaffRequestReplay{0x0100}, hex("2C 00010000")),
        golden("StaffAction", StaffAction{"#5", 1, 600, 0, ""}, hex("28 02 2335 01 58020000 00 00")),
        golden("StaffEditAccount", StaffEditAccount{"R", 8, 7, "k"}, hex("2A 01 52 08 07000000 01 6B")),
        golden("ReportPlayer", ReportPlayer{2, "B", 4, ""}, hex("23 02000000 01 42 04 00")),
        // The reserved uint64 after the seven numbers is always zero.
        golden("StaffAccountCard", card,
               hex("61 02 2331 00 00 01  02000000 00000000 00000000 00000000 00000000 00000000 FFFFFFFF"
                   "  0000000000000000 0300000000000000 FFFFFFFFFFFFFFFF 00 01 0400 0500 0600 0700000000000000")),
        golden("ReplayChunk", ReplayChunk{1, 3, 0, {0xAA, 0xBB, 0xCC}, ""}, hex("63 01000000 03000000 00000000 03 AABBCC 00")),
        golden("VoteState", vote, hex("64 01 10000000 01 54 01 43 01 02 03 04 0000803F 01 00")),
        golden("ReplayList", ReplayList{{ReplayEntry{7, 8, "m", 1, 60, 2, 1000, 1, 0}}},
               hex("72 01  07000000 0800000000000000 01 6D 01 3C00 02 E8030000 01 00")),
        golden("StaffRecordingList", StaffRecordingList{{StaffRecording{7, 8, "m", 1, 60, 2, 1000, 3, true, "A, B"}}},
               hex("62 01  07000000 0800000000000000 01 6D 01 3C00 02 E8030000 0300 01 04 412C2042")),
        golden("StaffReportList", StaffReportList{{StaffReport{1, "System", "#2", "N", 0, 1, 5, "", 0}}},
               hex("60 01  01000000 06 53797374656D 02 2332 01 4E 00 01 0500000000000000 00 00000000")),
    });
}

// The sizes in the names include the code byte. These messages are taken only at their exact
// length, while the range of a report's action is left to the server, so action 3 must still
// decode.
TEST(StaffMessages, AcceptanceCases) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool taken;
    } cases[] = {
        {"CastVote of 3 bytes", hex("25 01 00"), false},
        {"CallVote of 6 bytes", hex("24 01000000 00"), false},
        {"CallVote of 4 bytes", hex("24 010000"), false},
        {"StaffListRecordings with a byte more", hex("2B 00"), false},
        {"StaffRequestReplay of 4 bytes", hex("2C 010000"), false},
        {"StaffResolveReport with action 3 is still read", hex("27 01000000 03"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool taken = false;
        // decodes needs the record type at compile time, so the code byte picks it here. A row
        // with a new code needs its own branch, or FAIL ends the whole test.
        switch (static_cast<Msg>(c.bytes[0])) {
        case Msg::CastVote: taken = decodes<CastVote>(c.bytes); break;
        case Msg::CallVote: taken = decodes<CallVote>(c.bytes); break;
        case Msg::StaffListRecordings: taken = decodes<StaffListRecordings>(c.bytes); break;
        case Msg::StaffRequestReplay: taken = decodes<StaffRequestReplay>(c.bytes); break;
        case Msg::StaffResolveReport: taken = decodes<StaffResolveReport>(c.bytes); break;
        default: FAIL();
        }
        EXPECT_EQ(taken, c.taken);
    }
    // Reader::f32 rejects a value that is not finite, and that refuses the message although its
    // other fields are valid.
    VoteState vote;
    vote.seconds_left = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(decodes<VoteState>(encode(vote)));
}

// Fault mended: the duration and the days are int32 on the wire but used as unsigned, so -1
// became a term of 136 years. The reader refuses negative values, and actions above 7.
TEST(StaffMessages, NegativeTermsAndUnknownActionsAreRefused) {
    // 8 and 255 lie above GlobalChatUnmute, the last action at 7. The smallest int32 is tried
    // beside -1 to cover both ends of the negative range, and 0 marks the first value accepted.
    struct ActionCase {
        uint8_t action;
        int32_t value;
        bool taken;
    } actions[] = {
        {StaffAction::Mute, -1, false},
        {StaffAction::Ban, std::numeric_limits<int32_t>::min(), false},
        {StaffAction::Ban, 0, true},  // 0: the handler's default term, or for good
        {StaffAction::GlobalChatMute, 3600, true},
        {StaffAction::GlobalChatUnmute, 0, true},
        {8, 0, false},
        {255, 10, false},
    };
    for (const ActionCase& c : actions) {
        // The cast prints the action as a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.action) << " " << c.value);
        EXPECT_EQ(decodes<StaffAction>(encode(StaffAction{"Rook", c.action, c.value, 0, ""})), c.taken);
    }
    for (int32_t days : {-1, -30, std::numeric_limits<int32_t>::min()}) {
        EXPECT_FALSE(decodes<StaffEditAccount>(encode(StaffEditAccount{"Rook", FieldGrantItem, days, "x:p:i"})));
    }
    // Zero is the boundary: it is not negative, so it has to pass.
    EXPECT_TRUE(decodes<StaffEditAccount>(encode(StaffEditAccount{"Rook", FieldGrantItem, 0, "x:p:i"})));
    // The bytes of -1 as the old reader took them: 0xFFFFFFFF.
    EXPECT_FALSE(decodes<StaffAction>(hex("28 01 52 01 FFFFFFFF 00 00")));
}

// Fault mended: 200 long recording lines passed the transport's 65,536-byte limit.
TEST(StaffMessages, LongListsStayWithinOneMessage) {
    // 200 lines of 474 bytes make 94,800 bytes, well over the limit, so the writer has to drop
    // some from the end.
    StaffRecordingList recordings;
    // Match numbers fall from 1000 to 801, the newest-first order the list expects.
    for (uint32_t i = 0; i < 200; ++i) recordings.recordings.push_back(long_recording(1000 - i));
    Bytes bytes = encode(recordings);
    EXPECT_LE(bytes.size(), kMaxReliableMessage);
    StaffRecordingList back;
    ASSERT_TRUE(decode(bytes, back));
    // With 65,536 bytes, 138 lines fit: 138 * 474 + 3 = 65,415.
    ASSERT_LT(back.recordings.size(), 200u);
    ASSERT_GT(back.recordings.size(), 100u);
    EXPECT_EQ(back.recordings.front().match, 1000u);  // newest first, and the newest are kept
    // Takes off the code byte and the list count, which needs two varint bytes from 128 upward.
    const size_t line_bytes = bytes.size() - 1 - 2;
    // One more line of average size would pass the limit, so the writer did not stop earlier than
    // it had to.
    EXPECT_GT(bytes.size() + line_bytes / back.recordings.size(), kMaxReliableMessage);

    // 200 reports of 335 bytes make 67,000, only slightly too many, so this covers a cut of just a
    // few records.
    StaffReportList reports;
    for (uint32_t i = 0; i < 200; ++i) reports.reports.push_back(long_report(i));
    bytes = encode(reports);
    EXPECT_LE(bytes.size(), kMaxReliableMessage);
    StaffReportList reports_back;
    ASSERT_TRUE(decode(bytes, reports_back));
    EXPECT_LT(reports_back.reports.size(), 200u);

    // A short list is untouched.
    recordings.recordings.resize(50);
    // back still holds the long list, so equality also shows that decoding replaces old records
    // instead of adding to them.
    ASSERT_TRUE(decode(encode(recordings), back));
    EXPECT_EQ(back, recordings);
}

// Offset and size are not checked against the total, so that a case can build a chunk that does
// not fit.
ReplayChunk chunk(uint32_t match, uint32_t total, uint32_t offset, size_t size, uint8_t fill = 1) {
    return ReplayChunk{match, total, offset, Bytes(size, fill), ""};
}

// Fault mended: the download counted duplicates toward the total and allocated the whole
// announced total at the first chunk.
TEST(ReplayDownload, TakesChunksOnlyInOrder) {
    using Step = ReplayDownload::Step;
    // steps[i] is the expected answer to chunks[i]. "Past the total" offers 4 + 7 = 11 bytes of
    // 10, and 0x10000001 is one above kMaxTotal. An empty recording completes at once, since zero
    // bytes held already equals its total.
    struct Case {
        const char* name;
        std::vector<ReplayChunk> chunks;
        std::vector<Step> steps;
        // Bytes in the buffer after the last step; an ignored chunk must leave it as it was.
        size_t held;
    } cases[] = {
        {"in order", {chunk(5, 10, 0, 4), chunk(5, 10, 4, 6)}, {Step::Progress, Step::Complete}, 10},
        {"a duplicate does not count", {chunk(5, 10, 0, 5), chunk(5, 10, 0, 5)}, {Step::Progress, Step::Ignored}, 5},
        {"a gap is not taken", {chunk(5, 10, 0, 4), chunk(5, 10, 6, 4)}, {Step::Progress, Step::Ignored}, 4},
        {"another match", {chunk(6, 10, 0, 10)}, {Step::Ignored}, 0},
        {"past the total", {chunk(5, 10, 0, 4), chunk(5, 10, 4, 7)}, {Step::Progress, Step::Ignored}, 4},
        {"total over 256 MiB", {chunk(5, 0x10000001, 0, 4)}, {Step::Ignored}, 0},
        {"total of 256 MiB", {chunk(5, 0x10000000, 0, 4)}, {Step::Progress}, 4},
        {"the total may not change", {chunk(5, 10, 0, 4), chunk(5, 8, 4, 4)}, {Step::Progress, Step::Ignored}, 4},
        {"an empty recording", {chunk(5, 0, 0, 0)}, {Step::Complete}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayDownload d;
        d.begin(5);
        // Guards the indexing of steps in the loop below.
        ASSERT_EQ(c.chunks.size(), c.steps.size());
        for (size_t i = 0; i < c.chunks.size(); ++i) EXPECT_EQ(d.take(c.chunks[i]), c.steps[i]) << i;
        EXPECT_EQ(d.data().size(), c.held);
    }
}

TEST(ReplayDownload, GrowsWithTheDataAndEndsOnError) {
    ReplayDownload d;
    EXPECT_EQ(d.take(chunk(5, 10, 0, 10)), ReplayDownload::Step::Ignored);  // not waiting
    d.begin(5);
    EXPECT_EQ(d.take(chunk(5, 0x10000000, 0, 100)), ReplayDownload::Step::Progress);
    EXPECT_LT(d.data().capacity(), 1u << 20);  // not the announced 256 MiB
    // This chunk's total and offset do not match the download in progress, so the error has to be
    // looked at before the order checks, which would ignore it.
    EXPECT_EQ(d.take(ReplayChunk{5, 0, 0, {}, "That recording cannot be sent."}), ReplayDownload::Step::Failed);
    EXPECT_EQ(d.error(), "That recording cannot be sent.");
    EXPECT_FALSE(d.waiting());
    // Failure drops the 100 bytes already taken but keeps the error text.
    EXPECT_TRUE(d.data().empty());

    // The same object must start cleanly after a failure.
    d.begin(7);
    Bytes file;
    // 0x6000 is 24,576, so 50,000 bytes arrive as 24,576, 24,576 and 848. The fills 0, 1 and 2
    // differ, so a chunk put in the wrong place would spoil the final comparison.
    for (uint32_t offset = 0; offset < 50000; offset += 0x6000) {
        const uint32_t n = std::min<uint32_t>(0x6000, 50000 - offset);
        ReplayChunk c = chunk(7, 50000, offset, n, static_cast<uint8_t>(offset / 0x6000));
        file.insert(file.end(), c.bytes.begin(), c.bytes.end());
        const auto step = d.take(c);
        EXPECT_EQ(step, offset + n == 50000 ? ReplayDownload::Step::Complete : ReplayDownload::Step::Progress);
    }
    EXPECT_EQ(d.release(), file);
    EXPECT_FALSE(d.waiting());
}

}  // namespace
