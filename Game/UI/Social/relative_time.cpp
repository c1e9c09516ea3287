// Relative times of the friend, mail and clan rows.
#include "Game/Client/App/app.h"
#include "Game/UI/Social/social.h"

#include <cstdio>

namespace lkv {

std::string relative_time(uint64_t now, uint64_t when) {
    // Zero stands for an unknown time and must be caught before it is taken for a very old one.
    if (when == 0) return "a while ago";
    // Unsigned subtraction would wrap for a time ahead of the clock, so that counts as age 0.
    const uint64_t age = when > now ? 0 : now - when;
    char text[48];
    if (age < 60) return "just now";
    if (age < 3600) {
        std::snprintf(text, sizeof text, "%llu min ago", static_cast<unsigned long long>(age / 60));
    } else if (age < 86400) {
        std::snprintf(text, sizeof text, "%llu h ago", static_cast<unsigned long long>(age / 3600));
    } else {
        std::snprintf(text, sizeof text, "%llu day%s ago",
                      static_cast<unsigned long long>(age / 86400), age < 172800 ? "" : "s");
    }
    return text;
}

std::string relative_time(const App& app, uint64_t when) {
    int64_t now = app.session.service_now();
    // With neither clock known, now stays 0 and any nonzero time reads "just now".
    if (now == 0 && app.session.local_clock) now = app.session.local_clock();
    return relative_time(now > 0 ? uint64_t(now) : 0, when);
}

}  // namespace lkv
