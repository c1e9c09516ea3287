#pragma once
// A real game server registered with the stand-in web service and serving the packs folder our
// fixture writer makes, and the stand-in's accounts and tickets, for the cross tests.
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Core/encoding.h"
#include "Game/Server/Core/server.h"
#include "Tools/fixtures/packs_folder_writer.h"
#include "Tools/server_testing/web_stub.h"

namespace lkvs::testing {

struct StubAccount {
    std::string name;
    uint32_t sp = 0;
    uint32_t coins = 0;
    unsigned global_role = 0;
    bool banned = false;
};

// A new account on the stand-in, signing in as "<name>_user" / "password1" unless named plain;
// its id, 0 when the stand-in refused.
inline uint64_t add_stub_account(const WebStub& stub, const StubAccount& a, bool plain_username = false) {
    eng::json::Value v = eng::json::Value::object();
    v["username"] = plain_username ? a.name : a.name + "_user";
    v["password"] = "password1";
    v["code_name"] = a.name;
    v["global_role"] = a.global_role;
    v["sp"] = a.sp;
    v["coins"] = a.coins;
    v["banned"] = a.banned;
    return stub.admin_json("POST", "/_stub/account", v).get("id").as_uint(0);
}

// The server, its listing id with the stand-in, and the folder it keeps its files in.
struct StubServer {
    std::unique_ptr<Server> server;
    uint64_t id = 0;

    // Registers a server key with the stand-in, writes the packs folder into folder / "packs" and
    // starts the server there on 127.0.0.1 and a free port.
    bool start(const WebStub& stub, const std::filesystem::path& folder, std::string* error) {
        std::array<uint8_t, 32> seed{};
        for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(i * 7 + 1);
        const lkv::ServerKey key = lkv::ServerKey::from_seed(seed);
        eng::json::Value s = eng::json::Value::object();
        s["pubkey"] = eng::hex_encode(key.public_key);
        s["name"] = "Cross";
        s["listed"] = true;
        id = stub.admin_json("POST", "/_stub/server", s).get("id").as_uint(0);
        if (id == 0) {
            *error = "the stand-in did not register the server";
            return false;
        }
        if (!kv1::data::fixtures::write_packs_folder(folder / "packs", error)) return false;
        ServerOptions o;
        o.service_address = stub.url();
        o.server_id = id;
        o.identity = key;
        o.bind_address = "127.0.0.1";
        o.port = 0;
        o.accounts_dir = folder / "accounts";
        o.staff_file = folder / "staff.cfg";
        o.channels_file = folder / "channels.cfg";
        o.recordings_dir = folder / "recordings";
        o.packs_dir = folder / "packs";
        o.heartbeat_period = 0.5;
        server = std::make_unique<Server>();
        return server->start(o, error);
    }
    void stop() {
        if (server) server->stop();
        server.reset();
    }
    ~StubServer() { stop(); }

    // A ticket the stand-in issues for the account to join this server.
    std::string ticket_for(const WebStub& stub, uint64_t account) const {
        eng::json::Value t = eng::json::Value::object();
        t["account"] = account;
        t["server"] = id;
        return stub.admin_json("POST", "/_stub/ticket", t).get("ticket").as_string();
    }
};

}  // namespace lkvs::testing
