#pragma once
// The words web requests carry for their action codes: one table, sliced per kind of action.
#include <array>
#include <cstddef>
#include <cstdint>

namespace lkv::proto {

enum FriendOp : uint8_t {
    FriendAdd = 0, FriendAccept = 1, FriendDecline = 2, FriendCancel = 3, FriendRemove = 4,
    FriendBlock = 5, FriendUnblock = 6,
};

enum MailOp : uint8_t {
    MailRead = 0, MailDelete = 1, MailReadAll = 2, MailDeleteRead = 3, MailSave = 4,
    MailUnsave = 5, MailReport = 6,
};

enum ClanOp : uint8_t {
    ClanPromote = 0, ClanDemote = 1, ClanTransfer = 2, ClanNotice = 3, ClanApply = 4,
    ClanAccept = 5, ClanDecline = 6, ClanCancelApply = 7, ClanDisband = 8, ClanSetOpen = 9,
};

enum ClaimKind : uint8_t { ClaimSignIn = 0, ClaimPlay = 1, ClaimQuest = 2, ClaimAll = 3 };

// The action of a global staff request; the same numbers as StaffAction's.
enum StaffOp : uint8_t {
    StaffKick = 0, StaffMute = 1, StaffUnmute = 2, StaffBan = 3, StaffUnban = 4, StaffSetRole = 5,
    StaffGlobalChatMute = 6, StaffGlobalChatUnmute = 7,
};

// Friend (7), mail (7), clan (10), claim (4), staff action (8) and account field (14) words, in
// that order.
inline constexpr size_t kFriendWords = 0, kMailWords = 7, kClanWords = 14, kClaimWords = 24,
                        kStaffWords = 28, kFieldWords = 36, kRequestWords = 50;
extern const std::array<const char*, kRequestWords> request_words;

// Each takes the last word of its slice for a value past it.
const char* friend_op_name(FriendOp op);
const char* mail_op_name(MailOp op);
const char* clan_op_name(ClanOp op);
const char* claim_kind_name(ClaimKind kind);
const char* staff_op_name(StaffOp op);

}  // namespace lkv::proto
