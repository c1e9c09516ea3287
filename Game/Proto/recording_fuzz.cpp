// libFuzzer target: arbitrary bytes as a whole recording and as a header. The readers must stay
// in bounds, allocate only what checked lengths allow, and keep their promises: no messages
// without a header, an end mark only without a damaged block.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_recording && build-fuzz/Game/Proto/fuzz_recording corpus/ -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Game/Proto/recording.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lkv::RecordingHeader header;
    std::vector<lkv::TimedMessage> messages;
    bool ended = true;
    std::string error;
    const bool ok = lkv::read_recording({data, size}, header, messages, ended, &error);
    if (!ok) {
        check(messages.empty() && !ended && error == "Not a match recording.");
    } else {
        check(error.empty() || error == "A block of the recording is damaged.");
        check(!(ended && !error.empty()));
        check(header.server_name.size() <= lkv::RecordingHeader::kServerName);
        check(header.pack_ids.size() <= lkv::RecordingHeader::kPackIds);
    }

    eng::net::Reader in(data, size);
    lkv::RecordingHeader alone;
    const bool header_ok = lkv::read_recording_header(in, alone);
    check(header_ok == ok);
    if (header_ok) {
        check(alone == header);
        // The header the writer would make of it reads back the same.
        const std::vector<uint8_t> bytes = lkv::recording_header_bytes(alone);
        eng::net::Reader again(bytes.data(), bytes.size());
        lkv::RecordingHeader back;
        check(lkv::read_recording_header(again, back) && again.left() == 0);
        check(back == alone);
    }
    return 0;
}
