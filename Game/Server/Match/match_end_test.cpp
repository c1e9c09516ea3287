// A match's end with its recording written in the background, as a server on its own thread
// writes it: the tick leaves the end of the file to the writer task, and the host's record and
// the report follow once the file is whole, nothing lost.
#include <gtest/gtest.h>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Proto/recording.h"
#include "Game/Server/Match/match_test_support.h"

namespace {

using namespace lkvs;
using namespace lkvs::testing;

TEST(MatchEndTest, BackgroundRecordingEndsWholeWithItsRecordAndReport) {
    MatchRig rig(1, 50);
    rig.h.background_recordings = true;
    rig.make();
    rig.add(11, 0, 0, 1011);
    rig.add(12, 1, 0, 1012);
    rig.begin();
    Match& m = *rig.match();
    rig.run(0.5);
    const std::filesystem::path path = m.recording_path;
    const uint32_t id = m.match_id;
    m.on_death(*m.find_player(11), *m.find_player(12), weapons::kRifle, 0, rig.now);  // red leads by a kill
    m.end(rig.now);
    rig.run(1.1);
    EXPECT_FALSE(rig.match());

    const auto file = eng::fs::read_file(path);
    ASSERT_TRUE(file);
    lkv::RecordingHeader header;
    std::vector<lkv::TimedMessage> messages;
    bool ended = false;
    ASSERT_TRUE(lkv::read_recording(*file, header, messages, ended));
    EXPECT_TRUE(ended);

    ASSERT_EQ(rig.reports.size(), 1u);
    EXPECT_EQ(rig.reports[0].get("recording").as_string(), eng::hex_encode(eng::crypto::sha256(*file)));

    const RecordingInfo& info = rig.h.recordings.at(id);
    EXPECT_TRUE(info.finished);
    EXPECT_FALSE(info.in_progress);
    EXPECT_FALSE(info.damaged);
    EXPECT_EQ(info.bytes, file->size());
}

}  // namespace
