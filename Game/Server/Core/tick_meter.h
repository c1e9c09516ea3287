#pragma once
// The server loop's timing: when each tick is due, and what the ticks of each minute took, for
// the operator's log line. Driven by the clock the caller reads, so tests set it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

// The parts of a server tick, in the order the tick runs them.
enum class TickPart : uint8_t {
    receive,   // datagrams read and taken by the transport
    messages,  // joins and the messages and events handed to the handlers
    services,  // web link, account store and file tasks answered
    matches,   // the rooms' matches updated
    timers,    // rooms, social, ready, replay and pack pacing, late joins, web reports
    send,      // the transport's flush: datagrams built and sent
    upkeep,    // account saves, ticket and recording pruning
};
constexpr size_t kTickParts = 7;
const char* tick_part_name(TickPart part);

// Ticks' durations, by the clock and by the thread's CPU time: how many, the mean, the 99th
// percentile (to the next 25 µs step, at most the longest) and the longest. Each part of a tick
// is kept by the clock the same way, and also by the tick's CPU step it came in, so the summary
// tells what the heaviest 1 % of ticks spent their time on.
class TickMeter {
public:
    using Parts = std::array<double, kTickParts>;
    struct PartSummary {
        double mean = 0, p99 = 0, longest = 0;
        double heavy_mean = 0;  // its mean over the heaviest 1 % of ticks by CPU
    };
    struct Summary {
        uint64_t ticks = 0;
        double mean = 0, p99 = 0, longest = 0;
        double mean_cpu = 0, p99_cpu = 0, longest_cpu = 0;
        uint64_t heavy_ticks = 0;  // how many ticks the heavy figures are over
        double heavy_mean_cpu = 0;
        std::array<PartSummary, kTickParts> parts{};
    };

    void add(double took, double cpu_took, const Parts& parts = {});
    Summary summary() const;
    void clear() { *this = TickMeter(); }

private:
    static constexpr double kStep = 25e-6;
    static constexpr size_t kSteps = 512;
    static size_t step_of(double seconds);
    // Ticks in steps of kStep; the last counts everything longer.
    struct Series {
        double total = 0;
        double longest = 0;
        std::array<uint32_t, kSteps> steps{};

        void add(double seconds);
        double p99(uint64_t ticks) const;
    };

    uint64_t ticks_ = 0;
    Series wall_, cpu_;
    std::array<Series, kTickParts> parts_{};
    // By the tick's CPU step: the sum of each part's time and of the tick's CPU time.
    std::array<Parts, kSteps> parts_by_step_{};
    std::array<double, kSteps> cpu_by_step_{};
};

// A minute's ticks, told once the minute is over.
class TickReport {
public:
    static constexpr double kPeriod = 60;

    // One tick that began at `began` on the loop's clock; when it begins a new minute, the
    // summary of the minute before it.
    std::optional<TickMeter::Summary> add(double began, double took, double cpu_took,
                                         const TickMeter::Parts& parts = {});

private:
    TickMeter meter_;
    double since_ = 0;
    bool started_ = false;
};

// The operator's line (info): the ticks, their mean, p99 and longest by the clock and by CPU,
// and the peers connected.
void log_tick_summary(const TickMeter::Summary& summary, size_t peers);
// "receive 0.120 (p99 0.200), ..." in ms: each part's mean over the heaviest 1 % of ticks and
// its own p99, parts that took nothing left out.
std::string heavy_parts_text(const TickMeter::Summary& summary);

}  // namespace lkvs
