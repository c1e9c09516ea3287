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

// The parts of the heaviest 1 % of ticks by CPU: 990 light ticks spend their time receiving, ten
// heavy ones sending; the heavy figures are the heavy ticks' alone, each part's p99 its own.
TEST(TickMeter, ThePartsOfTheHeaviestTicksAreTheirOwn) {
    TickMeter meter;
    TickMeter::Parts light{}, heavy{};
    light[size_t(TickPart::receive)] = 0.00031;
    light[size_t(TickPart::send)] = 0.0001;
    heavy[size_t(TickPart::receive)] = 0.0004;
    heavy[size_t(TickPart::send)] = 0.0016;
    heavy[size_t(TickPart::timers)] = 0.0002;
    for (int n = 0; n < 1000; ++n) {
        const bool is_heavy = n % 100 == 37;
        meter.add(is_heavy ? 0.0022 : 0.0004, is_heavy ? 0.002 : 0.0004, is_heavy ? heavy : light);
    }
    const TickMeter::Summary s = meter.summary();
    EXPECT_EQ(s.heavy_ticks, 10u);
    EXPECT_NEAR(s.heavy_mean_cpu, 0.002, 1e-12);
    const auto& send = s.parts[size_t(TickPart::send)];
    EXPECT_NEAR(send.heavy_mean, 0.0016, 1e-12);
    EXPECT_NEAR(send.mean, (990 * 0.0001 + 10 * 0.0016) / 1000, 1e-12);
    EXPECT_NEAR(send.p99, 0.000125, 1e-12);  // ten in a thousand are past the 99th percentile
    EXPECT_DOUBLE_EQ(send.longest, 0.0016);
    EXPECT_NEAR(s.parts[size_t(TickPart::receive)].heavy_mean, 0.0004, 1e-12);
    EXPECT_NEAR(s.parts[size_t(TickPart::timers)].heavy_mean, 0.0002, 1e-12);
    EXPECT_EQ(s.parts[size_t(TickPart::matches)].longest, 0);
    EXPECT_EQ(heavy_parts_text(s), "receive 0.400 (every tick's p99 0.325), timers 0.200 (every tick's p99 0.025), "
              "send 1.600 (every tick's p99 0.125)");

    // Heavy ticks sharing their CPU step with lighter ones: the step's sums are shared out.
    TickMeter mixed;
    TickMeter::Parts a{}, b{};
    a[size_t(TickPart::matches)] = 0.001;
    b[size_t(TickPart::matches)] = 0.003;
    for (int n = 0; n < 198; ++n) mixed.add(0.0001, 0.0001, {});
    mixed.add(0.0051, 0.00501, a);
    mixed.add(0.0051, 0.00502, b);  // same 25 µs step
    const TickMeter::Summary m = mixed.summary();
    EXPECT_EQ(m.heavy_ticks, 2u);
    EXPECT_NEAR(m.parts[size_t(TickPart::matches)].heavy_mean, 0.002, 1e-12);
    // Fewer than a hundred ticks: the heaviest one stands for them.
    TickMeter few;
    few.add(0.001, 0.001, a);
    few.add(0.003, 0.003, b);
    EXPECT_EQ(few.summary().heavy_ticks, 1u);
    EXPECT_NEAR(few.summary().parts[size_t(TickPart::matches)].heavy_mean, 0.003, 1e-12);
}

}  // namespace
}  // namespace lkvs
