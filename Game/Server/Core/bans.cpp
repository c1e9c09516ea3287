/*
 * Answers from a soldier's stored end times whether a ban or chat mute still holds, and words the
 * refusal. The caller passes the time, and an end equal to now counts as over. Clearing an ended
 * ban or server mute changes the soldier and marks his account in the store; the notices only
 * read.
 */
#include "Game/Server/Core/bans.h"

#include <algorithm>

#include "Engine/Core/strings.h"

namespace lkvs {

namespace {

using ull = unsigned long long;

// Whole minutes from now to end, a part minute counting as one, at least 1.
uint64_t minutes_to(uint64_t end, uint64_t now) {
    // Compared before subtracting, since an unsigned difference would wrap once the end has
    // passed.
    uint64_t left = end > now ? end - now : 0;
    return std::max<uint64_t>(left / 60 + (left % 60 != 0), 1);
}

}  // namespace

std::string span_text(uint64_t seconds) {
    if (seconds >= 86400) return eng::format("%llu day(s)", static_cast<ull>(seconds / 86400));
    // Rounds down, unlike minutes_to: 119 s is 1 minute here and 2 there.
    if (seconds < 3600) return eng::format("%llu minute(s)", static_cast<ull>(std::max<uint64_t>(seconds / 60, 1)));
    return eng::format("%llu hour(s)", static_cast<ull>(seconds / 3600));
}

std::string ban_text(Soldier& s, AccountStore& store, uint64_t now) {
    if (s.banned_until == 0) return {};
    bool forever = s.banned_until == kBanForever;
    if (forever || now < s.banned_until) {
        std::string time = forever ? "for good" : "for another " + span_text(s.banned_until - now);
        std::string text = "You are banned from this server " + time;
        return s.ban_reason.empty() ? text + "." : text + ": " + s.ban_reason;
    }
    s.banned_until = 0;
    s.ban_reason.clear();
    store.mark_dirty(s.id);
    return {};
}

bool is_muted(Soldier& s, AccountStore& store, uint64_t now) {
    // The web service's mute is only compared, not cleared. While it runs, an ended server mute
    // stays stored.
    if (now < s.muted_until) return true;
    if (s.server_muted_until == 0) return false;
    if (now >= s.server_muted_until) {
        s.server_muted_until = 0;
        store.mark_dirty(s.id);
        return false;
    }
    return true;
}

std::string mute_notice(const Soldier& s, uint64_t now) {
    uint64_t end = std::max(s.muted_until, s.server_muted_until);
    return eng::format("You are muted for another %llu minute(s).", static_cast<ull>(minutes_to(end, now)));
}

std::string global_chat_notice(const Soldier& s, uint64_t now) {
    if (now >= s.global_chat_muted_until) return {};
    return eng::format("You are off global chat for another %llu minute(s).",
                       static_cast<ull>(minutes_to(s.global_chat_muted_until, now)));
}

}  // namespace lkvs
