// Start-up of the game against a bare device, and the cost of one frame on the server list.
//   bench_app_start [rounds]
// Runs, in the same session, `lkv` (a screenshot run on a synthetic client folder) and
// `render_demo` (window, device, UI layer, three frames) several times each, alternating. For
// lkv: process start to its first presented frame (its log line arriving on the pipe); for
// render_demo: process start to its exit, which comes after its first frame. Then lkv's frames
// on the server list: main-thread CPU time and wall time per frame. Medians are printed.
// Draws into a window when DISPLAY is set (run it under xvfb-run), else off-screen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Core/files.h"
#include "Engine/Platform/process.h"
#include "Tools/fixtures/client_folder_writer.h"
#include "Tools/fixtures/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool window = std::getenv("DISPLAY") != nullptr;
    kv1::data::fixtures::TempFolder work("app_start_bench");
    std::string error;
    if (!kv1::data::fixtures::standard_client_folder().write(work / "client", &error)) {
        std::fprintf(stderr, "bench_app_start: %s\n", error.c_str());
        return 1;
    }
    // No vsync, the highest frame limit: the frames run as fast as the machine draws them.
    const std::string settings = "vsync = 0\r\nmax_fps = 360\r\n";

    std::vector<double> lkv_first, lkv_device, demo_exit, demo_device, cpu_ms, present_ms, wall_ms;
    for (int r = 0; r < rounds; ++r) {
        eng::fs::write_atomic(work / "s.cfg", settings.data(), settings.size());
        {
            const std::vector<std::string> args = {
                LKV_PROGRAM, "--console", "--data", (work / "client").string(), "--settings",
                (work / "s.cfg").string(), "--shot", (work / "lkv.png").string(), "--shot-frames", "300"};
            double first = -1, device = -1, cpu = -1, present = -1, wall = -1;
            const Clock::time_point t0 = Clock::now();
            const int rc = eng::run_process_lines(args, [&](const std::string& line) {
                if (device < 0 && contains(line, "] GPU: ")) device = ms_since(t0);
                if (first < 0 && contains(line, "Frame: the first frame is presented")) first = ms_since(t0);
                int frames = 0;
                double c = 0, p = 0, w = 0;
                const size_t at = line.find("Frame: ");
                if (at != std::string::npos &&
                    std::sscanf(line.c_str() + at,
                                "Frame: %d frames on the server list, each %lf ms of main-thread CPU "
                                "(%lf ms of it in the present) and %lf ms in all",
                                &frames, &c, &p, &w) == 4) {
                    cpu = c;
                    present = p;
                    wall = w;
                }
            });
            if (rc != 0 || first < 0) {
                std::fprintf(stderr, "bench_app_start: lkv ended with %d\n", rc);
                return 1;
            }
            lkv_first.push_back(first);
            lkv_device.push_back(device);
            if (cpu >= 0) cpu_ms.push_back(cpu);
            if (present >= 0) present_ms.push_back(present);
            if (wall >= 0) wall_ms.push_back(wall);
        }
        {
            std::vector<std::string> args = {RENDER_DEMO_PROGRAM, "--size", "1600x900", "--out",
                                             (work / "demo.png").string()};
            if (window) args.push_back("--window");
            double device = -1;
            const Clock::time_point t0 = Clock::now();
            const int rc = eng::run_process_lines(args, [&](const std::string& line) {
                if (device < 0 && contains(line, "] GPU: ")) device = ms_since(t0);
            });
            const double end = ms_since(t0);
            if (rc != 0) {
                std::fprintf(stderr, "bench_app_start: render_demo ended with %d\n", rc);
                return 1;
            }
            demo_exit.push_back(end);
            demo_device.push_back(device);
        }
    }
    std::printf("%d rounds, %s, 1600 x 900\n", rounds, window ? "in a window" : "off-screen");
    std::printf("  lkv:          device up %7.1f ms, first frame presented %7.1f ms\n",
                median(lkv_device), median(lkv_first));
    std::printf("  render_demo:  device up %7.1f ms, done (3 frames, PNG written) %7.1f ms\n",
                median(demo_device), median(demo_exit));
    std::printf("  start-up ratio lkv / render_demo: %.2f\n", median(lkv_first) / median(demo_exit));
    std::printf("  server list frame: %.2f ms main-thread CPU (%.1f%% of a 60 Hz frame), of it %.2f ms "
                "in the present; %.2f ms in all\n",
                median(cpu_ms), median(cpu_ms) / (1000.0 / 60.0) * 100.0, median(present_ms),
                median(wall_ms));
    return 0;
}
