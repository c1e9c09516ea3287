#pragma once
// Options of a server for tests and benchmarks: 127.0.0.1 on a free port, its files in one folder.
#include <cstdint>
#include <filesystem>

#include "Game/Server/Core/server.h"

namespace lkvs::testing {

inline ServerOptions loopback_options(const std::filesystem::path& folder, uint64_t server_id,
                                      const lkv::ServerKey& identity) {
    ServerOptions o;
    o.service_address = "https://kesl.test/";
    o.server_id = server_id;
    o.identity = identity;
    o.bind_address = "127.0.0.1";
    o.port = 0;
    o.accounts_dir = folder / "accounts";
    o.staff_file = folder / "staff.cfg";
    o.channels_file = folder / "channels.cfg";
    o.recordings_dir = folder / "recordings";
    return o;
}

}  // namespace lkvs::testing
