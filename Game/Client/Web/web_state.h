#pragma once
// The account and the service status as the client knows them: one record, reset as a unit at
// sign-out (keeping the status group).
#include <cstdint>
#include <string>

namespace lkv {

struct WebState {
    bool signed_in = false;
    bool signing_in = false;
    uint64_t account_id = 0;
    std::string username;
    std::string code_name;
    bool free_rename = false;
    bool must_change = false;
    uint8_t global_role = 0;
    uint32_t xp = 0;
    uint32_t sp = 0;
    uint32_t coins = 0;
    uint32_t account_rev = 0;
    uint8_t levels_left = 25;
    bool xp_limit_reached = false;
    uint64_t xp_limit_resets = 0;
    uint8_t presence = 0;
    uint8_t messages_from = 0;
    bool invites = true;
    // The status group: survives sign-out.
    bool status_received = false;
    bool service_down = false;
    bool registration_open = true;
    uint32_t min_build = 0;
    std::string forgot_password;
    std::string news;
    int64_t clock_offset = 0;  // service clock minus local clock, seconds

    // Back to the defaults, keeping the status group.
    void reset_keeping_status();
};

}  // namespace lkv
