#pragma once
// The server loop's timing: when each tick is due, and what the ticks of each minute took, for
// the operator's log line. Driven by the clock the caller reads, so tests set it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace lkvs {

// Tick n is due one period after tick n - 1 was due, so a tick's own work does not stretch the
// period. A loop that fell more than a period behind starts over from now rather than rushing
// ticks to catch up.
class TickPacer {
public:
    explicit TickPacer(double period) : period_(period) {}
    // Seconds to sleep after a tick that began at `began`, the clock now being `now`.
    double wait(double began, double now);

private:
    double period_;
    double due_ = 0;
    bool started_ = false;
};

// Ticks' durations, by the clock and by the thread's CPU time: how many, the mean, the 99th
// percentile (to the next 25 µs step, at most the longest) and the longest.
class TickMeter {
public:
    struct Summary {
        uint64_t ticks = 0;
        double mean = 0, p99 = 0, longest = 0;
        double mean_cpu = 0, p99_cpu = 0, longest_cpu = 0;
    };

    void add(double took, double cpu_took);
    Summary summary() const;
    void clear() { *this = TickMeter(); }

private:
    static constexpr double kStep = 25e-6;
    // Ticks in steps of kStep; the last counts everything longer.
    struct Series {
        double total = 0;
        double longest = 0;
        std::array<uint32_t, 512> steps{};

        void add(double seconds);
        double p99(uint64_t ticks) const;
    };

    uint64_t ticks_ = 0;
    Series wall_, cpu_;
};

// A minute's ticks, told once the minute is over.
class TickReport {
public:
    static constexpr double kPeriod = 60;

    // One tick that began at `began` on the loop's clock; when it begins a new minute, the
    // summary of the minute before it.
    std::optional<TickMeter::Summary> add(double began, double took, double cpu_took);

private:
    TickMeter meter_;
    double since_ = 0;
    bool started_ = false;
};

// The operator's line (info): the ticks, their mean, p99 and longest by the clock and by CPU,
// and the peers connected.
void log_tick_summary(const TickMeter::Summary& summary, size_t peers);

}  // namespace lkvs
