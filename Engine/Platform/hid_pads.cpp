/*
 * Keeps the list of connected pads, their latest state and their rumble. A scanner thread calls
 * scan about every two seconds, which removes pads that have ended and passes new device paths to
 * open_pad; adopt gives each pad its own reader thread. take_report stores decoded reports, and
 * freshest picks the pad that changed last. list_mutex_ guards the list and each pad's state_mutex
 * its state; where both are needed, the list is locked first.
 */
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "Engine/Core/log.h"
#include "Engine/Platform/hid_pads.h"

namespace eng {

const char* pad_family_name(int32_t family) {
    return family == kPadFamilyDualSense ? "DualSense" : "DualShock 4";
}

bool HidPads::adopt(intptr_t handle, std::string path, int32_t family, size_t input_report_length,
                    size_t output_report_length, const char* log_name) {
    auto pad = std::make_unique<HidPad>();
    pad->path = std::move(path);
    pad->handle = handle;
    pad->family = family;
    pad->input_report_length = input_report_length;
    pad->output_report_length = output_report_length;
    // Sony pads send 64-byte input reports over USB; any other length is taken for Bluetooth.
    pad->bluetooth = input_report_length != 64;
    if (!open_wake(*pad)) return false;
    // Stays valid after the move into pads_, since the pad itself lives on the heap and only its
    // owner moves.
    HidPad* raw = pad.get();
    pad->reader = std::thread([raw] { read_loop(raw); });
    log::print(log::info, "Pad: %s by %s", log_name ? log_name : pad_family_name(family),
               pad->bluetooth ? "Bluetooth" : "USB");
    std::lock_guard<std::mutex> lock(list_mutex_);
    pads_.push_back(std::move(pad));
    send_output(*raw, 0, 0);
    return true;
}

void HidPads::take_report(HidPad& pad, std::span<const uint8_t> report) {
    PadState s;
    if (!decode_sony_report(report, pad.family == kPadFamilyDualSense, s)) return;
    std::lock_guard<std::mutex> lock(pad.state_mutex);
    const PadState& o = pad.state;
    // Sums the change since the last report over six axes, so jitter does not make a pad the
    // freshest. Four axes off by 0.01 give 0.04 and do not count; one trigger moved by 0.06 does.
    float moved = std::fabs(s.lx - o.lx) + std::fabs(s.ly - o.ly) + std::fabs(s.rx - o.rx) +
                  std::fabs(s.ry - o.ry) + std::fabs(s.lt - o.lt) + std::fabs(s.rt - o.rt);
    if (s.buttons != o.buttons || moved > 0.05f) {
        pad.changed_at = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                   .count());
    }
    pad.state = s;
}

HidPads::HidPads(bool scan) {
    if (scan) scanner_ = std::thread([this] { scanner_thread(); });
}

HidPads::~HidPads() { stop(); }

void HidPads::scanner_thread() {
    while (!stop_.load()) {
        scan();
        std::unique_lock<std::mutex> lock(wake_mutex_);
        // The predicate ends the wait early on stop and ignores stray wake-ups.
        wake_.wait_for(lock, std::chrono::milliseconds(2000), [this] { return stop_.load(); });
    }
}

void HidPads::stop() {
    {
        // Set under the mutex, or the scanner could test stop_, miss the notify and sleep out its
        // full wait.
        std::lock_guard<std::mutex> lock(wake_mutex_);
        if (stopped_) return;
        stopped_ = true;
        stop_ = true;
    }
    wake_.notify_all();
    // Joined before list_mutex_ is taken: a running scan needs that lock, and could still add pads
    // after the list was emptied.
    if (scanner_.joinable()) scanner_.join();
    std::vector<std::unique_ptr<HidPad>> pads;
    {
        std::lock_guard<std::mutex> lock(list_mutex_);
        for (auto& pad : pads_) close_pad(*pad);
        pads.swap(pads_);
    }
}

std::optional<std::pair<int32_t, PadState>> HidPads::freshest() {
    std::lock_guard<std::mutex> lock(list_mutex_);
    std::optional<std::pair<int32_t, PadState>> best;
    uint64_t best_time = 0;
    for (auto& pad : pads_) {
        if (pad->ended.load()) continue;
        std::lock_guard<std::mutex> state_lock(pad->state_mutex);
        // The first live pad is taken whatever its time; on equal times the earlier one in the
        // list stays.
        if (!best || pad->changed_at > best_time) {
            best = std::make_pair(pad->family, pad->state);
            best_time = pad->changed_at;
        }
    }
    return best;
}

void HidPads::rumble_all(float strong, float weak) {
    std::lock_guard<std::mutex> lock(list_mutex_);
    for (auto& pad : pads_) {
        if (!pad->ended.load()) send_output(*pad, strong, weak);
    }
}

// Includes pads that have ended but that scan has not removed yet.
size_t HidPads::count() {
    std::lock_guard<std::mutex> lock(list_mutex_);
    return pads_.size();
}

void HidPads::scan() {
    {
        std::lock_guard<std::mutex> lock(list_mutex_);
        // Ended pads go first, so a device back under the same path can be opened in this same
        // pass.
        for (auto it = pads_.begin(); it != pads_.end();) {
            HidPad& pad = **it;
            if (!pad.ended.load()) {
                ++it;
                continue;
            }
            log::print(log::info, "Pad: %s let go", pad_family_name(pad.family));
            close_pad(pad);
            it = pads_.erase(it);
        }
    }
    for (const std::string& path : list_hid_devices()) {
        // Checked per device, so stop does not wait for the rest of the list.
        if (stop_.load()) break;
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(list_mutex_);
            for (auto& pad : pads_) {
                if (pad->path == path) {
                    open = true;
                    break;
                }
            }
        }
        // The lock is released by now: adopt takes list_mutex_ itself, and one thread cannot lock
        // a std::mutex twice.
        if (!open) open_pad(path);
    }
}

}  // namespace eng
