#include "Game/Server/Core/tick_meter.h"

#include <algorithm>

#include "Engine/Core/log.h"

namespace lkvs {

double TickPacer::wait(double began, double now) {
    due_ = started_ ? due_ + period_ : began + period_;
    started_ = true;
    if (due_ < now - period_) due_ = now;
    return std::max(0.0, due_ - now);
}

void TickMeter::Series::add(double seconds) {
    total += seconds;
    longest = std::max(longest, seconds);
    const size_t step = size_t(std::clamp(seconds / kStep, 0.0, double(steps.size() - 1)));
    ++steps[step];
}

double TickMeter::Series::p99(uint64_t ticks) const {
    const uint64_t within = ticks - ticks / 100;
    uint64_t seen = 0;
    for (size_t i = 0; i < steps.size() && ticks; ++i) {
        seen += steps[i];
        if (seen >= within) return std::min(double(i + 1) * kStep, longest);
    }
    return longest;
}

void TickMeter::add(double took, double cpu_took) {
    ++ticks_;
    wall_.add(took);
    cpu_.add(cpu_took);
}

TickMeter::Summary TickMeter::summary() const {
    Summary s;
    s.ticks = ticks_;
    if (ticks_ == 0) return s;
    s.mean = wall_.total / double(ticks_);
    s.p99 = wall_.p99(ticks_);
    s.longest = wall_.longest;
    s.mean_cpu = cpu_.total / double(ticks_);
    s.p99_cpu = cpu_.p99(ticks_);
    s.longest_cpu = cpu_.longest;
    return s;
}

std::optional<TickMeter::Summary> TickReport::add(double began, double took, double cpu_took) {
    std::optional<TickMeter::Summary> minute;
    if (!started_) {
        started_ = true;
        since_ = began;
    } else if (began - since_ >= kPeriod) {
        minute = meter_.summary();
        meter_.clear();
        since_ = began;
    }
    meter_.add(took, cpu_took);
    return minute;
}

void log_tick_summary(const TickMeter::Summary& s, size_t peers) {
    constexpr double ms = 1000;
    eng::log::print(eng::log::info,
                    "Server: %llu ticks in the last minute; by the clock mean %.3f ms, p99 %.3f ms, longest %.3f "
                    "ms; by CPU mean %.3f ms, p99 %.3f ms, longest %.3f ms; %zu peers",
                    (unsigned long long)s.ticks, s.mean * ms, s.p99 * ms, s.longest * ms, s.mean_cpu * ms,
                    s.p99_cpu * ms, s.longest_cpu * ms, peers);
}

}  // namespace lkvs
