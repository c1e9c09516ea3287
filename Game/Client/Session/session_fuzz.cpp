// libFuzzer target: a game server's messages, in any order and any state, go through the
// session's dispatch. Nothing may crash, read out of bounds or grow without bound. One mode
// stands on the join road with a manifest the server announced (its SHA-256 matching), so
// manifest pieces, the pack plan, chunks and the hand-over to a fake packs callback are reached.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLKV_FUZZ=ON -DLKV_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_session && build-fuzz/Game/Client/Session/fuzz_session -max_total_time=300
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Engine/Core/crypto.h"
#include "Engine/Core/encoding.h"
#include "Engine/Core/files.h"
#include "Game/Client/Session/session.h"

namespace {

// One cache folder for the whole run; its files may come and go between inputs.
const std::filesystem::path& cache_folder() {
    static const std::filesystem::path folder = eng::fs::make_private_temp_folder("lkv-session-fuzz-");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    lkv::Session s;
    // The first byte picks where the session stands: joined, on the join road, or waiting for a
    // manifest; its bit 2 is the packs callback's answer.
    const uint8_t mode = data[0] % 3;
    s.state = mode == 1 ? lkv::Session::OnServer : lkv::Session::Connected;
    s.own_id = 5;
    size_t at = 1;
    std::vector<uint8_t> message;
    // Each message: a length byte, then that many bytes (code first).
    const auto next = [&] {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        message.assign(data + at, data + at + take);
        at += take;
    };
    if (mode == 2 && at < size) {
        // The first block is the manifest the server announced.
        next();
        s.join_step = lkv::JoinJoinSent;
        lkv::proto::ServerInfo info;
        if (!message.empty()) info.manifest_id = eng::hex_encode(eng::crypto::sha256(message));
        s.server_info = info;
        s.cache_folder = cache_folder();
        s.ask_threshold = (data[0] & 8) ? 0 : UINT64_MAX;
        const bool accept = (data[0] & 4) != 0;
        s.packs_callback = [accept](const std::vector<std::filesystem::path>&, const eng::json::Value&,
                                    const std::string&, std::string* error) {
            if (!accept) *error = "refused";
            return accept;
        };
        lkv::proto::ManifestPart part;
        part.bytes = message;
        s.on_manifest_part(part, 0);
        if (s.join_step == lkv::JoinAsking) s.accept_packs();
    }
    while (at < size) {
        next();
        if (!message.empty()) s.dispatch(message);
    }
    // A stall and a disconnection while downloading.
    s.pump(100);
    s.disconnect("fuzz");
    return 0;
}
