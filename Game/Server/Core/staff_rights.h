#pragma once
// Who may do what among staff: one table of (action, rank needed, rule on the target), so that
// every staff command and edit is checked the same way and refused with its own sentence.
#include <cstdint>
#include <string>

#include "Game/Server/Match/soldiers.h"

namespace lkvs {

enum class StaffDo : uint8_t {
    report, vote,
    list_reports, resolve_report, find_account, list_recordings, watch,
    kick, mute, unmute, global_chat_mute, global_chat_unmute,
    ban, unban, set_role, edit_account,
    edit_channels, edit_motd, edit_games,
};

struct StaffCheck {
    enum Verdict : uint8_t { allow, ignore, refuse };
    Verdict verdict = allow;
    std::string text;  // the refusal
    bool allowed() const { return verdict == allow; }
};

// Without a target: what can be told before the target is looked up (staff at all, and the rank
// when the row checks it first). With a target: the whole row in the table's order.
StaffCheck staff_check(const Soldier& actor, StaffDo action, const Soldier* target);

// What a StaffAction action byte names (0 kick .. 7 global chat unmute; the caller checks the range).
StaffDo staff_do_of_action(uint8_t action);

}  // namespace lkvs
