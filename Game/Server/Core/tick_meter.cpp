/*
 * Works out how long the server loop sleeps between ticks and turns the ticks' durations into the
 * figures it logs. TickReport passes each tick to its TickMeter and hands out a summary when a
 * later tick opens a new period. The meter keeps totals and counts in fixed 25 µs steps instead of
 * single durations, so its memory does not grow with the ticks and its percentiles are read from
 * the steps.
 */
#include "Game/Server/Core/tick_meter.h"

#include <algorithm>
#include <cstdio>

#include "Engine/Core/log.h"

namespace lkvs {

double TickPacer::wait(double began, double now) {
    due_ = started_ ? due_ + period_ : began + period_;
    started_ = true;
    // A smaller delay keeps the schedule: half a period late returns 0, but the following tick is
    // still due one period after the missed time, so the loop catches up.
    if (due_ < now - period_) due_ = now;
    return std::max(0.0, due_ - now);
}

const char* tick_part_name(TickPart part) {
    switch (part) {
    case TickPart::receive: return "receive";
    case TickPart::messages: return "messages";
    case TickPart::services: return "services";
    case TickPart::matches: return "matches";
    case TickPart::timers: return "timers";
    case TickPart::send: return "send";
    case TickPart::upkeep: return "upkeep";
    }
    return "?";
}

size_t TickMeter::step_of(double seconds) {
    // The clamp comes before the cast because converting a negative double to size_t is undefined.
    // 1.01 ms / 25 µs is 40.4, so it lands in step 40.
    return size_t(std::clamp(seconds / kStep, 0.0, double(kSteps - 1)));
}

void TickMeter::Series::add(double seconds) {
    total += seconds;
    longest = std::max(longest, seconds);
    ++steps[step_of(seconds)];
}

double TickMeter::Series::p99(uint64_t ticks) const {
    // For 7200 ticks this is 7128. If the count is reached in step 40, the answer is that step's
    // upper edge, 41 × 25 µs = 1.025 ms, or the longest if that is less. Below 100 ticks nothing
    // is left out.
    const uint64_t within = ticks - ticks / 100;
    uint64_t seen = 0;
    for (size_t i = 0; i < steps.size() && ticks; ++i) {
        seen += steps[i];
        if (seen >= within) return std::min(double(i + 1) * kStep, longest);
    }
    return longest;
}

void TickMeter::add(double took, double cpu_took, const Parts& parts) {
    ++ticks_;
    wall_.add(took);
    cpu_.add(cpu_took);
    const size_t step = step_of(cpu_took);
    cpu_by_step_[step] += cpu_took;
    for (size_t i = 0; i < kTickParts; ++i) {
        parts_[i].add(parts[i]);
        // Filed under the whole tick's CPU step, not the part's own duration, so that summary()
        // can pick heavy ticks and still know their parts.
        parts_by_step_[step][i] += parts[i];
    }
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
    for (size_t i = 0; i < kTickParts; ++i) {
        s.parts[i].mean = parts_[i].total / double(ticks_);
        s.parts[i].p99 = parts_[i].p99(ticks_);
        s.parts[i].longest = parts_[i].longest;
    }
    // The heaviest 1 % (at least one tick), from the top step down; of the step where the count
    // is reached, its share of that step's sums.
    const uint64_t heavy = std::max<uint64_t>(1, ticks_ / 100);
    uint64_t taken = 0;
    double cpu = 0;
    Parts sums{};
    for (size_t step = kSteps; step-- > 0 && taken < heavy;) {
        const uint32_t here = cpu_.steps[step];
        if (here == 0) continue;
        const uint64_t take = std::min<uint64_t>(here, heavy - taken);
        // A step does not remember single ticks. If one more is needed from a step holding four, a
        // quarter of its sums is taken, which is that step's average.
        const double share = double(take) / double(here);
        cpu += cpu_by_step_[step] * share;
        for (size_t i = 0; i < kTickParts; ++i) sums[i] += parts_by_step_[step][i] * share;
        taken += take;
    }
    s.heavy_ticks = taken;
    if (taken > 0) {
        s.heavy_mean_cpu = cpu / double(taken);
        for (size_t i = 0; i < kTickParts; ++i) s.parts[i].heavy_mean = sums[i] / double(taken);
    }
    return s;
}

std::optional<TickMeter::Summary> TickReport::add(double began, double took, double cpu_took,
                                                  const TickMeter::Parts& parts) {
    std::optional<TickMeter::Summary> minute;
    if (!started_) {
        started_ = true;
        since_ = began;
    } else if (began - since_ >= kPeriod) {
        // The summary is taken and the meter cleared before this tick is added, so the tick that
        // opens a minute counts in the new one.
        minute = meter_.summary();
        meter_.clear();
        since_ = began;
    }
    meter_.add(took, cpu_took, parts);
    return minute;
}

void log_tick_summary(const TickMeter::Summary& s, size_t peers) {
    constexpr double ms = 1000;
    eng::log::print(eng::log::info,
                    "Server: %llu ticks in the last minute; by the clock mean %.3f ms, p99 %.3f ms, longest %.3f "
                    "ms; by CPU mean %.3f ms, p99 %.3f ms, longest %.3f ms; %zu peers",
                    (unsigned long long)s.ticks, s.mean * ms, s.p99 * ms, s.longest * ms, s.mean_cpu * ms,
                    s.p99_cpu * ms, s.longest_cpu * ms, peers);
    const std::string parts = heavy_parts_text(s);
    if (parts.empty()) return;
    eng::log::print(eng::log::info,
                    "Server: the heaviest %llu ticks by CPU took %.3f ms on average; each part's mean in them "
                    "(ms): %s",
                    (unsigned long long)s.heavy_ticks, s.heavy_mean_cpu * ms, parts.c_str());
}

std::string heavy_parts_text(const TickMeter::Summary& s) {
    std::string text;
    char line[128];
    for (size_t i = 0; i < kTickParts; ++i) {
        const TickMeter::PartSummary& p = s.parts[i];
        // Tests the longest over all ticks, so a part that ran in light ticks alone is still
        // listed, with a heavy mean of 0.
        if (p.longest <= 0) continue;
        std::snprintf(line, sizeof line, "%s%s %.3f (every tick's p99 %.3f)", text.empty() ? "" : ", ",
                      tick_part_name(TickPart(i)), p.heavy_mean * 1000, p.p99 * 1000);
        text += line;
    }
    return text;
}

}  // namespace lkvs
