// libFuzzer target: arbitrary bytes as a recording file in the replays folder, through the
// listing (header, its MatchLoad, the row) and watching's checks before a world is made (the
// whole read and the pack plan against an empty content cache). Nothing may read out of bounds
// or name a file outside the cache.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_recordings && build-fuzz/Game/UI/Replay/fuzz_recordings corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Game/Client/App/playback.h"
#include "Game/Client/Session/session.h"
#include "Game/Proto/match_to_client.h"
#include "Game/UI/Replay/recordings.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> head(data, std::min(size, lkv::kListingReadLimit));
    lkv::RecordingRow row;
    if (lkv::recording_row_of(head, row)) {
        check(row.server.size() <= lkv::RecordingHeader::kServerName);
        check(row.players <= lkv::proto::MatchLoad::kPlayers);
        (void)row.key();
        (void)lkv::memo_key(row.key());
        (void)lkv::recording_date_text(row.started);
    }

    lkv::RecordingHeader header;
    std::vector<lkv::TimedMessage> messages;
    bool ended = false;
    if (!lkv::read_recording({data, size}, header, messages, ended)) return 0;
    lkv::proto::MatchLoad load;
    if (!lkv::decode_recorded_match_load(header.match_load, load)) return 0;
    // A cache folder that holds nothing: every well-formed entry is missing, every other one
    // refused before any file is named.
    const lkv::RecordingPackPlan plan =
        lkv::plan_recording_packs(header, "/nonexistent-lkv-cache", "", lkv::Session::Idle);
    check(!plan.mount);
    for (const auto& path : plan.paths) check(path.parent_path() == "/nonexistent-lkv-cache");
    return 0;
}
