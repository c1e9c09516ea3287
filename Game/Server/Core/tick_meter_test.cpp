// The server loop's schedule and its minute line, on a clock the test sets.
#include "Game/Server/Core/tick_meter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Engine/Core/log.h"
#include "Tools/fixtures/temp_folder.h"

namespace lkvs {
namespace {

TEST(TickPacer, EachTickIsDueOnePeriodAfterTheLastWasDue) {
    constexpr double kPeriod = 1.0 / 120;
    TickPacer pacer(kPeriod);
    // A tick's work comes off its wait; a late tick shortens the next wait; a tick more than a
    // period late starts the schedule over instead of rushing ticks after it.
    const struct {
        double began, ended, wait;
    } ticks[] = {
        {10.0, 10.002, kPeriod - 0.002},
        {10.0 + kPeriod, 10.0 + kPeriod + 0.0005, kPeriod - 0.0005},
        {10.0 + 2 * kPeriod, 10.0 + 2.5 * kPeriod, 0.5 * kPeriod},
        {10.0 + 3 * kPeriod, 10.0 + 4.5 * kPeriod, 0},  // overran: the next tick is due at once
        {10.0 + 4.5 * kPeriod, 10.0 + 4.6 * kPeriod, 0.4 * kPeriod},
        {10.0 + 5 * kPeriod, 10.0 + 9 * kPeriod, 0},  // far behind: starts over from now
        {10.0 + 9 * kPeriod, 10.0 + 9.25 * kPeriod, 0.75 * kPeriod},
    };
    for (const auto& t : ticks) EXPECT_NEAR(pacer.wait(t.began, t.ended), t.wait, 1e-9) << t.began;
}

TEST(TickReport, AMinuteOfTicksIsToldOnceWithItsFigures) {
    TickReport report;
    const double start = 1000;
    std::optional<TickMeter::Summary> told;
    int tells = 0;
    // 120 ticks a second for a minute: 1.01 ms each by the clock, 0.51 ms by CPU, but one of
    // 7.5 ms (5 ms by CPU).
    for (int n = 0; n <= 7200; ++n) {
        const bool long_one = n == 4000;
        const double took = long_one ? 0.0075 : 0.00101;
        const double cpu = long_one ? 0.005 : 0.00051;
        if (const auto s = report.add(start + n / 120.0, took, cpu)) {
            told = s;
            ++tells;
        }
    }
    ASSERT_EQ(tells, 1);  // told as the next minute's first tick begins
    EXPECT_EQ(told->ticks, 7200u);
    EXPECT_NEAR(told->mean, (7199 * 0.00101 + 0.0075) / 7200, 1e-12);
    EXPECT_NEAR(told->p99, 0.001025, 1e-12);  // the 25 µs step above 1.01 ms
    EXPECT_DOUBLE_EQ(told->longest, 0.0075);
    EXPECT_NEAR(told->mean_cpu, (7199 * 0.00051 + 0.005) / 7200, 1e-12);
    EXPECT_NEAR(told->p99_cpu, 0.000525, 1e-12);
    EXPECT_DOUBLE_EQ(told->longest_cpu, 0.005);
    // The next minute starts with the tick that told the last.
    for (int n = 7201; n < 14400; ++n) EXPECT_FALSE(report.add(start + n / 120.0, 0.001, 0.001));
    const auto next = report.add(start + 14400 / 120.0, 0.001, 0.001);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->ticks, 7200u);
    EXPECT_DOUBLE_EQ(next->longest, 0.00101);

    kv1::data::fixtures::TempFolder folder("tick-log");
    const std::string path = (folder.path() / "lkvs.log").string();
    eng::log::open(path, false);
    log_tick_summary(*told, 460);
    eng::log::close();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().substr(9),
              "[info ] Server: 7200 ticks in the last minute; by the clock mean 1.011 ms, p99 1.025 ms, longest "
              "7.500 ms; by CPU mean 0.511 ms, p99 0.525 ms, longest 5.000 ms; 460 peers\n");
}

}  // namespace
}  // namespace lkvs
