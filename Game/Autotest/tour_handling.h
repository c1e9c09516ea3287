#pragma once
// The cannon, knife and throws series' scripts and the yaw search the cannon's placings use.
#include <cstdint>

#include "Engine/Core/vec3.h"

namespace lkv {

// One knife moment: how long after the previous row, its picture (null: none) and what the
// test drive does then.
struct AutotestKnifeStep {
    enum Action : uint8_t {
        None = 0,
        PressFire = 1,     // fire on, forward off
        Release = 2,       // forward and fire off
        PressForward = 3,  // forward on, fire off
        ReleaseRun = 4,    // as Release, after a run
        ThirdPerson = 5,   // the third-person view toggled, camera (50, -8)
        CameraFront = 6,   // camera (165, -6)
    };
    double wait = 0;
    const char* shot = nullptr;
    uint8_t action = None;
};

inline constexpr AutotestKnifeStep kKnifeScript[] = {
    {1.6, "K00_knife_at_rest", AutotestKnifeStep::PressFire},
    {0.12, "K01_first_swing_out", AutotestKnifeStep::Release},
    {0.22, "K02_first_swing_through", AutotestKnifeStep::None},
    {0.9, "K03_at_rest_again", AutotestKnifeStep::PressFire},
    {0.12, "K04_second_swing_out", AutotestKnifeStep::Release},
    {0.22, "K05_second_swing_through", AutotestKnifeStep::None},
    {0.9, nullptr, AutotestKnifeStep::PressFire},
    {0.12, "K06_third_swing_out", AutotestKnifeStep::Release},
    {1.2, nullptr, AutotestKnifeStep::PressForward},
    {1.0, "K07_running", AutotestKnifeStep::ReleaseRun},
    {0.5, "K08_stopping", AutotestKnifeStep::None},
    {1.2, nullptr, AutotestKnifeStep::ThirdPerson},
    {0.8, "K09_outside_at_rest", AutotestKnifeStep::PressFire},
    {0.12, "K10_outside_swing_out", AutotestKnifeStep::Release},
    {0.22, "K11_outside_swing_through", AutotestKnifeStep::None},
    {0.9, nullptr, AutotestKnifeStep::PressFire},
    {0.12, "K12_outside_second_swing", AutotestKnifeStep::Release},
    {0.9, nullptr, AutotestKnifeStep::CameraFront},
    {0.6, "K13_front_at_rest", AutotestKnifeStep::PressFire},
    {0.15, "K14_front_swing", AutotestKnifeStep::Release},
    {0.8, nullptr, AutotestKnifeStep::PressForward},
    {0.8, "K15_outside_running", AutotestKnifeStep::ReleaseRun},
};

// One throwables moment: the wait, the picture (null: none, and nothing checked), the action,
// and the cell that must be in hand when it is taken (-1: not checked).
struct AutotestThrowStep {
    enum Action : uint8_t {
        None = 0,
        NextThrowable = 1,  // key 4, the switch timer cleared
        Cell0 = 2,          // key 1 when another cell is in hand, the switch timer cleared
        Throw = 3,
    };
    double wait = 0;
    const char* shot = nullptr;
    uint8_t action = None;
    int32_t wanted = -1;
};

inline constexpr AutotestThrowStep kThrowScript[] = {
    {1.0, "T00_rifle_in_hand", AutotestThrowStep::NextThrowable, 0},
    {0.5, "T01_key4_frag", AutotestThrowStep::NextThrowable, 3},
    {0.5, "T02_key4_flashbang", AutotestThrowStep::NextThrowable, 4},
    {0.5, "T03_key4_smoke", AutotestThrowStep::NextThrowable, 5},
    {0.5, "T04_key4_round_to_frag", AutotestThrowStep::Cell0, 3},
    {0.5, "T05_key1_rifle", AutotestThrowStep::None, 0},
    {2.4, "T06_bar_gone", AutotestThrowStep::NextThrowable, 0},
    {1.0, nullptr, AutotestThrowStep::Throw, -1},
    {2.5, "T07_a_frag_thrown_one_left", AutotestThrowStep::None, 3},
};

// The whole degree 0..359 whose direction (sin a, 0, cos a) has the highest dot product with
// the target; the first of equals wins, and a target nothing scores above -2 with gives 0.
int32_t best_matching_yaw(const eng::Vec3& target);

}  // namespace lkv
