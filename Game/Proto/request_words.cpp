/*
 * Turns numeric action codes into the words web requests carry. Every kind of action owns one
 * contiguous slice of a flat table, and a lookup adds the code to the slice's start, so the order
 * of the words is itself the mapping.
 */
#include "Game/Proto/request_words.h"

#include <algorithm>

#include "Game/Proto/staff.h"

namespace lkv::proto {

// A word left out would shift those after it and leave a null at the end, with no compile error.
const std::array<const char*, kRequestWords> request_words = {
    // friends
    "add", "accept", "decline", "cancel", "remove", "block", "unblock",
    // mail
    "read", "delete", "read_all", "delete_read", "save", "unsave", "report",
    // clan members
    "promote", "demote", "transfer", "notice", "apply", "accept", "decline", "cancel_apply",
    "disband", "set_open",
    // reward claims
    "sign_in", "play", "quest", "all",
    // staff actions: global chat is muted with the plain words
    "kick", "mute", "unmute", "ban", "unban", "set_role", "mute", "unmute",
    // account fields
    "code_name", "sp", "xp", "rank", "grant_weapon", "revoke_weapon", "grant_force",
    "revoke_force", "grant_item", "revoke_item", "clear_loadout", "grant_box", "coins",
    "durability",
};

namespace {

// Needs a count of at least 1. Mail code 9 gives 7 + min(9, 6) = 13, "report".
const char* word(size_t first, size_t count, uint8_t value) {
    return request_words[first + std::min<size_t>(value, count - 1)];
}

}  // namespace

const char* friend_op_name(FriendOp op) { return word(kFriendWords, 7, op); }
const char* mail_op_name(MailOp op) { return word(kMailWords, 7, op); }
const char* clan_op_name(ClanOp op) { return word(kClanWords, 10, op); }
const char* claim_kind_name(ClaimKind kind) { return word(kClaimWords, 4, kind); }
const char* staff_op_name(StaffOp op) { return word(kStaffWords, 8, op); }

const char* account_field_name(uint8_t field) {
    // No clamping here: field 13 gives entry 49, "durability", and 14 gives null.
    return field < kRequestWords - kFieldWords ? request_words[kFieldWords + field] : nullptr;
}

}  // namespace lkv::proto
