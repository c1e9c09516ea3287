// The upkeep's save with 512 dirty accounts, as the tick sees it: every file written at once (each
// with its flush to disk) against the texts handed to the store's file task. Each round marks all
// 512 records dirty, then times the save alone; in the background a round starts once the task
// has written the last one. The first round of each mode is not counted: it warms the heap, as a
// server that has run a while has. Prints the save's median and longest time in both modes and
// their ratio, and how long the task took to land a round.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/Core/clock.h"
#include "Engine/Core/json.h"
#include "Game/Server/Core/accounts.h"

namespace {

constexpr uint64_t kAccounts = 512;
constexpr int kRounds = 5;  // counted, after one more that is not

struct Times {
    std::vector<double> save;  // the tick's part
    std::vector<double> save_cpu;
    std::vector<double> landed;  // until every file is on disk
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

Times run(const std::filesystem::path& folder, bool background) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    lkvs::AccountStore store;
    store.load(folder, "");
    if (background) store.write_in_background();
    for (uint64_t id = 1; id <= kAccounts; ++id) {
        eng::json::Value profile = eng::json::Value::object();
        profile["id"] = static_cast<unsigned long long>(id);
        profile["code_name"] = "Saver" + std::to_string(id);
        lkvs::Soldier& s = store.apply_profile(profile, 0);
        s.ban_reason = "a reason long enough to look like one a moderator would type";
        for (int i = 0; i < 4; ++i) s.custom.push_back({"x:bench:item" + std::to_string(i), 1900000000, uint8_t(i % 3)});
        s.parts = {"x:bench:helmet", "x:bench:vest"};
    }
    Times t;
    for (int round = 0; round <= kRounds; ++round) {
        for (uint64_t id = 1; id <= kAccounts; ++id) {
            store.find(id)->server_muted_until = uint64_t(round + 1);
            store.mark_dirty(id);
        }
        const double begun = eng::clock_seconds();
        const double cpu_begun = eng::thread_cpu_seconds();
        store.poll();
        if (!store.save()) std::fprintf(stderr, "a save failed in %s\n", folder.string().c_str());
        const double saved = eng::clock_seconds();
        const double cpu = eng::thread_cpu_seconds() - cpu_begun;
        if (!store.flush()) std::fprintf(stderr, "a write failed in %s\n", folder.string().c_str());
        if (round == 0) continue;
        t.save_cpu.push_back(cpu);
        t.save.push_back(saved - begun);
        t.landed.push_back(eng::clock_seconds() - begun);
    }
    std::filesystem::remove_all(folder, ec);
    return t;
}

}  // namespace

int main() {
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "account_saves_bench";
    const Times at_once = run(base / "at_once", false);
    const Times handed = run(base / "background", true);
    std::error_code ec;
    std::filesystem::remove_all(base, ec);

    std::printf("upkeep save of %llu dirty accounts, %d rounds each\n", (unsigned long long)kAccounts, kRounds);
    const auto line = [](const char* what, const Times& t) {
        std::printf("  %-19s wall median %9.3f ms, longest %9.3f ms; CPU median %7.3f ms, longest %7.3f ms\n", what,
                    percentile(t.save, 0.5) * 1000, percentile(t.save, 1.0) * 1000, percentile(t.save_cpu, 0.5) * 1000,
                    percentile(t.save_cpu, 1.0) * 1000);
    };
    line("written at once:", at_once);
    line("handed to the task:", handed);
    std::printf("  the task had every file on disk after %.1f ms (median)\n", percentile(handed.landed, 0.5) * 1000);
    std::printf("  longest tick, background / at once: wall %.4f, CPU %.4f (budget 8.333 ms)\n",
                percentile(handed.save, 1.0) / std::max(percentile(at_once.save, 1.0), 1e-9),
                percentile(handed.save_cpu, 1.0) / std::max(percentile(at_once.save_cpu, 1.0), 1e-9));
    return 0;
}
