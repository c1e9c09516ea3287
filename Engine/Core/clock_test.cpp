#include "Engine/Core/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

void wait_wall(double seconds) {
    timespec t{0, long(seconds * 1e9)};
    nanosleep(&t, nullptr);
}

// Runs in a freshly started copy of the test program, so nothing has read the clock yet.
TEST(ClockDeathTest, OriginIsTheFirstReadingAndEmptySleepsDoNotSetIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            eng::sleep_precise(0);
            eng::sleep_precise(-1);
            eng::sleep_precise(std::nan(""));
            wait_wall(0.03);
            double first = eng::clock_seconds();
            wait_wall(0.03);
            double second = eng::clock_seconds();
            std::exit(first < 0.01 && second >= 0.03 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Clock, ReadingsNeverDecreaseAcrossThreads) {
    std::vector<std::thread> threads;
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bad, t] {
            double last = eng::clock_seconds();
            for (int i = 0; i < 200000; ++i) {
                double now = eng::clock_seconds();
                if (now < last) ++bad[t];
                last = now;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0);
}

TEST(Clock, SleepPreciseNeverWakesEarly) {
    // Below the spin margin (spin only), just above it, and a real system sleep.
    for (double want : {0.0001, 0.0003, 0.001, 0.004}) {
        double start = eng::clock_seconds();
        eng::sleep_precise(want);
        double took = eng::clock_seconds() - start;
        EXPECT_GE(took, want);
    }
}

TEST(Clock, EmptySleepsReturnAtOnce) {
    double start = eng::clock_seconds();
    for (int i = 0; i < 1000; ++i) {
        eng::sleep_precise(0);
        eng::sleep_precise(-1);
        eng::sleep_precise(-INFINITY);
    }
    // A hang guard: 3000 empty sleeps that each slept a real millisecond would take 3 s.
    EXPECT_LT(eng::clock_seconds() - start, 2.0);
}

}  // namespace
