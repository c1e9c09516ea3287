/*
 * Builds the list of soldier clip names once, from fixed names, numbered runs, every pairing of a
 * grip code with an action, and the names in the melee table. The table itself is also handed out,
 * as a view of constant data. Callers share one list that stays unchanged after its first use.
 */
#include "Game/Rules/soldier_clips.h"

#include <algorithm>

#include "Engine/Core/strings.h"

namespace lkv {

namespace {

constexpr MeleeClips kMeleeClips[] = {
    {"ax_hatchet", "ax_hatchet", "ax_hatchet"},
    {"shovel", "ax_hatchet", "ax_hatchet"},
    {"flintlock_sword_m", "ax_hatchet", "ax_hatchet"},
    {"flintlock_sword_p", "ax_hatchet", "ax_hatchet"},
    {"dragon_claw", "claw", "claw"},
    {"large_scissors", "scissors", "scissors"},
    {"shark_m10", "shark_m10", "shark_m10"},
    {"7th_knife_2004", "shark_m10", "shark_m10"},
    {"7th_knife_2006", "shark_m10", "shark_m10"},
    {"jungle_machete", "shark_m10", "jungle_machete"},
    {"machete", "shark_m10", "jungle_machete"},
};

std::vector<std::string> build_clip_list() {
    std::vector<std::string> list = {"l_us", "l_ud", "l_ds", "l_uwf_01", "l_urf_01", "l_urb_01", "l_dwf_01",
                                     "l_uj_00", "l_uj_01"};
    // The bounds are inclusive and the number is padded to two digits: a_ud_00 to a_ud_06.
    for (int i = 0; i <= 6; ++i) list.push_back(eng::format("a_ud_%02d", i));
    for (int i = 0; i <= 2; ++i) list.push_back(eng::format("a_dd_%02d", i));
    static constexpr const char* kCodes[] = {"01", "02", "04", "05", "06", "08", "09", "10", "11", "12", "13"};
    static constexpr const char* kActions[] = {"wait",     "take",         "shoot00", "shoot00_stop",
                                               "shoot",    "shoot_stop",   "shoot01", "shoot01_stop",
                                               "shoot_r",  "reload00",     "reload"};
    // Eleven codes by eleven actions give 121 names, such as u_01_wait.
    for (const char* code : kCodes)
        for (const char* action : kActions) list.push_back(std::string("u_") + code + "_" + action);
    // Several melee rows share clips: ax_hatchet and shovel both lead to u_01_wait_ax_hatchet,
    // which must enter the list once.
    auto add_once = [&list](std::string name) {
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(std::move(name));
    };
    for (const MeleeClips& m : kMeleeClips) {
        add_once(std::string("u_01_wait_") + m.take);
        add_once(std::string("u_01_take_") + m.take);
        add_once(std::string("u_01_shoot_") + m.swing);
    }
    return list;
}

}  // namespace

std::span<const MeleeClips> melee_clip_table() { return kMeleeClips; }

const std::vector<std::string>& match_clip_list() {
    // Built on the first call; the returned reference stays valid until the program ends.
    static const std::vector<std::string> list = build_clip_list();
    return list;
}

}  // namespace lkv
