#pragma once
// The replay screens' widget ids, one list a screen: two widgets drawn in one frame must not share
// one (the second would lose its clicks). The recordings page's are its page file's control IDs.
namespace lkv {

// The playback's bar.
enum PlaybackId : int {
    kPlaybackPlay = 9701,
    kPlaybackSpeed = 9702,
    kPlaybackTimeline = 9703,
    kPlaybackLeave = 9704,
};

enum RecordingsId : int {
    kRecordingsBack = 24,
    kRecordingsList = 25,
    kRecordingsMode = 26,
    kRecordingsResult = 27,
    kRecordingsLength = 28,
    kRecordingsSoldiers = 29,
    kRecordingsAbout = 30,
    kRecordingsMemo = 31,
    kRecordingsMap = 32,
    kRecordingsWatch = 33,
    kRecordingsDelete = 34,
    kRecordingsRefresh = 37,
    kRecordingsMemoEdit = 40,
    kRecordingsMemoBox = 9901,  // the edit box over the memo while it is written
};

}  // namespace lkv
